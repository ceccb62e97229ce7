// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ids.h"
#include "engine/states.h"
#include "engine/urlinfo.h"

namespace nsk {

// The fields of a job that the add-job dialog edits. The scheduler hands the dialog a
// snapshot of the focused job (mcEditJob); the dialog sends the edited values back with
// mcJobEdited, and the scheduler applies them under its locks. The dialog never touches the
// job itself.
struct TJobEdit {
  TJobId Job = TJobId::None;
  std::vector<TURLInfo> URLs;  // in row order; the first is the job's primary URL
  std::string FileName;        // the full target path (folder + Name)
  std::string Name;
  std::string Category;
  std::string Comment;
  bool AutoSkimblers = false;
  std::int32_t SkimblerCount = 3;
  std::uint8_t Priority = 3;
  bool AlwaysRetry = false;
  std::int32_t MaxErrors = 10;
  std::uint8_t RetryDelay = 5;
  // For the dialog's information only: an edit never changes the state. A new job
  // (mcAddJob) starts in this state, jsStopped or jsQueued.
  TJobState State = TJobState::jsStopped;
};

class TJob;

// A snapshot of the job's editable fields; call with the job's lock held.
TJobEdit JobEditOf(const TJob& job);

// Applies an edit to a job that is not running; call with the job's lock held. When the
// target path changes, the job's files that exist follow it: the partial file, the target
// file and the information file, in this order, each only onto a free name (an existing file
// is never replaced). When the partial file cannot follow, the job keeps its old path, so that
// it still finds the data it has. Values out of range are brought into range; an edit
// without URLs changes nothing.
void ApplyJobEdit(TJob& job, const TJobEdit& edit);

// A new job record of the values (and of their number, when one was given); values out of
// range are brought into range as by ApplyJobEdit, but no file is moved.
std::shared_ptr<TJob> JobFromEdit(const TJobEdit& edit);

}  // namespace nsk
