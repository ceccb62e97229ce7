// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/listload.h"
#include "engine/states.h"
#include "platform/datetime.h"
#include "engine/progress.h"

namespace nsk {

// One missing byte range [Start, End) of a job's file.
struct TMissingRange {
  std::int64_t Start = 0;
  std::int64_t End = 0;
};

// Everything a job list file says of one job, as values.
struct TJobSummary {
  TJobProgress Progress;  // name, target, state, size, done bytes, percent, priority
  std::string Category;
  std::string Comment;
  std::int32_t SkimblerCount = 0;
  bool AutoSkimblers = false;
  TResumeState ResumeState = TResumeState::rsUnknown;
  std::int32_t StartCount = 0;
  TDateTime FileDate = kNoDate;
  std::vector<std::string> URLs;
  // An unfinished job of a known size resumes from its information file; without one it
  // starts over.
  bool ResumesFromInfoFile = false;
  std::vector<TMissingRange> Missing;
};

struct TListContents {
  TListLoadResult Load;
  std::vector<TJobSummary> Jobs;
};

// Reads a job list file (with the jobs' information files) as the program does at start,
// without an engine: for showing what a list holds.
TListContents ReadListFile(const std::string& path);

}  // namespace nsk
