// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/handle.h"
#include "engine/logline.h"
#include "engine/states.h"
#include "engine/threadlinks.h"
#include "platform/logtype.h"
#include "platform/datetime.h"

namespace nsk {

struct TBlockInfo;

// The receive rate of one connection's current attempt, measured over windows of kWindow:
// what it receives now rather than its average since the start, so a connection that slows
// down shows it within half a window after the window it slowed in, and one that stalls
// shows 0 after one.
class TRateMeter final {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kWindow{1000};

  // An attempt begins: nothing is known of it yet.
  void Start(Clock::time_point now);
  void Count(std::int64_t bytes, Clock::time_point now);
  // The attempt ended: the rate it had last stands until the next Start.
  void Stop(Clock::time_point now);
  bool Active() const { return active_; }
  // Bytes per second; -1 while nothing is known (an attempt younger than one window).
  std::int64_t Rate(Clock::time_point now) const;

 private:
  bool active_ = false;
  Clock::time_point windowStart_{};
  std::int64_t windowBytes_ = 0;
  std::int64_t lastRate_ = -1;  // of the last whole window, or of the ended attempt
};

// One connection of a job. Every field except Handle, Job and Number is guarded by the job's
// lock.
class TSkimbler final {
  struct TPassKey {};

 public:
  static std::shared_ptr<TSkimbler> Create(JobHandle job, std::int32_t number);
  TSkimbler(TPassKey, JobHandle job, std::int32_t number);
  TSkimbler(const TSkimbler&) = delete;
  TSkimbler& operator=(const TSkimbler&) = delete;

  const SkimblerHandle& Handle() const { return handle_; }
  // The job it belongs to; fixed at creation, readable without a lock.
  const JobHandle& Job() const { return job_; }

  const std::int32_t Number;  // 1-based, shown as "#" + Number
  TSkimblerState State = TSkimblerState::ssStopped;
  bool TreeNode = false;  // the view shows a node for this connection
  std::shared_ptr<TSkimblerThreadLink> Thread;  // the worker while one runs
  std::vector<TLogLine> Log;
  std::int32_t URLIndex = -1;  // index into the job's URLs of the current attempt
  // The block this connection works on (marked Busy), or null. It is one of the job's Blocks.
  std::shared_ptr<TBlockInfo> Block;
  // The current request asked for the block up to its end only (an HTTP range with its end
  // named); false while it runs on to the file's end (from byte 0, or FTP).
  bool BoundedRequest = false;
  // How fast this connection receives; the end game compares the connections by it.
  TRateMeter Meter;

  // Appends a time-stamped line to Log and returns it.
  const TLogLine& AddLog(std::string_view text, TLogType type, TDateTime when = Now());

 private:
  SkimblerHandle handle_;
  JobHandle job_;
};

}  // namespace nsk
