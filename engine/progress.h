// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ids.h"
#include "engine/states.h"
#include "platform/datetime.h"

namespace nsk {

// What a front end shows of one job's progress or end: a value the engine takes under the
// job's lock.
struct TJobProgress {
  TJobId Job = TJobId::None;
  std::string Name;
  std::string FileName;
  TJobState State = TJobState::jsStopped;
  std::uint8_t Priority = 3;
  std::int64_t FileSize = 0;  // 0 = not known yet
  std::int64_t DoneBytes = 0;
  std::int64_t Received = 0;  // in this run
  std::int32_t Percent = 0;
  std::int64_t CurrentSpeed = 0;  // bytes per second
  std::int64_t AverageSpeed = 0;
  TDateTime Elapsed = 0;
  TDateTime Remaining = 0;
  double RunSeconds = 0;  // from the run's begin to its end; 0 while it runs
  std::int32_t ActiveConnections = 0;  // connections with a worker that is not idle
  std::int32_t Connections = 0;        // connection records of the run
  std::int32_t Errors = 0;
  std::string LastError;  // the newest error line of the connections' logs (without time)

  friend bool operator==(const TJobProgress&, const TJobProgress&) = default;
};

// The once-a-second progress of the list: every running job, in list order, and how many
// wait in the queue.
struct TProgressSnapshot {
  std::vector<TJobProgress> Running;
  std::int32_t Queued = 0;

  friend bool operator==(const TProgressSnapshot&, const TProgressSnapshot&) = default;
};

}  // namespace nsk
