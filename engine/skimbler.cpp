// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/skimbler.h"

#include <algorithm>

namespace nsk {
namespace {

// Bytes per second, timed to the millisecond: 500 bytes over 250 ms give 2000, and a span under 1
// ms counts as 1 ms.
std::int64_t PerSecond(std::int64_t bytes, TRateMeter::Clock::duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return ms > 0 ? bytes * 1000 / ms : bytes * 1000;
}

}  // namespace

void TRateMeter::Start(Clock::time_point now) {
  active_ = true;
  windowStart_ = now;
  windowBytes_ = 0;
  lastRate_ = -1;
}

void TRateMeter::Count(std::int64_t bytes, Clock::time_point now) {
  windowBytes_ += bytes;
  // A window closes only on a Count at least kWindow after its start: 1000 bytes at each of 0, 600
  // and 1100 ms give 3000 * 1000 / 1100 = 2727.
  if (now - windowStart_ >= kWindow) {
    lastRate_ = PerSecond(windowBytes_, now - windowStart_);
    windowStart_ = now;
    windowBytes_ = 0;
  }
}

void TRateMeter::Stop(Clock::time_point now) {
  // A second Stop keeps the rate that the first one fixed.
  if (!active_) return;
  active_ = false;
  // A short last window says little when a whole one stands before it.
  if (lastRate_ < 0 || now - windowStart_ >= kWindow / 4)
    lastRate_ = PerSecond(windowBytes_, now - windowStart_);
}

std::int64_t TRateMeter::Rate(Clock::time_point now) const {
  if (!active_) return lastRate_;
  const auto age = now - windowStart_;
  // With no Count, the open window ages and its rate falls: 0 bytes for 1.2 s give 0.
  if (age >= kWindow) return PerSecond(windowBytes_, age);
  // Half a window that is slower than the last whole one already counts.
  if (lastRate_ >= 0 && age >= kWindow / 2)
    return std::min(lastRate_, PerSecond(windowBytes_, age));
  // Below half a window, or before any whole window, the last known rate stands, -1 at first.
  return lastRate_;
}


TLogLine MakeLogLine(std::string_view text, TLogType type, TDateTime when) {
  std::string line = FormatDateTime(when);
  line += ' ';
  line += text;
  return {std::move(line), type};
}

std::shared_ptr<TSkimbler> TSkimbler::Create(JobHandle job, std::int32_t number) {
  auto s = std::make_shared<TSkimbler>(TPassKey{}, std::move(job), number);
  // The handle takes the shared pointer itself, so it can only be made once make_shared has
  // returned.
  s->handle_ = SkimblerHandle(NewHandleId(), s);
  return s;
}

TSkimbler::TSkimbler(TPassKey, JobHandle job, std::int32_t number)
    : Number(number), job_(std::move(job)) {}

const TLogLine& TSkimbler::AddLog(std::string_view text, TLogType type, TDateTime when) {
  // The reference stays valid only until Log next grows or is cleared.
  Log.push_back(MakeLogLine(text, type, when));
  return Log.back();
}

}  // namespace nsk
