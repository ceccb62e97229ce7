// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/job.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "net/urlparts.h"

namespace nsk {

// Speed goes to -1, not 0, so it differs from any measured speed of 0; the counters and the failed
// mark restart.
void TURLInfo::ClearRunStatistics() {
  Speed = -1;
  Users = 0;
  Failed = false;
  Uses = 0;
}

// Returns false and changes nothing when CutURLLogin finds no login; an empty user name in the
// login keeps the User already set.
bool TURLInfo::TakeLoginFromURL() {
  const auto login = CutURLLogin(URL);
  if (!login) return false;
  Auth = true;
  if (!login->User.empty()) User = login->User;
  // An FTP URL with a user only keeps the login's password (the default placeholder); over
  // http no password is a password of its own.
  const bool http = !URL.empty() && (URL[0] == 'h' || URL[0] == 'H');
  // The http test reads only the first character, so any URL starting with h or H counts;
  // otherwise Password changes only when the login carries one.
  if (login->HasPassword || http) Password = login->Password;
  return true;
}

std::shared_ptr<TJob> TJob::Create() { return Create(NewHandleId()); }

// The handle is made after make_shared because it is given the job's own pointer; the private
// TPassKey lets only these factories build a TJob.
std::shared_ptr<TJob> TJob::Create(std::uint64_t id) {
  auto job = std::make_shared<TJob>(TPassKey{});
  job->handle_ = JobHandle(id, job);
  return job;
}

TJob::TJob(TPassKey) {}

std::string TJob::FirstURL() const { return URLs.empty() ? std::string() : URLs.front().URL; }

bool TJob::OpenPartFile() {
  if (!PartFile.Open(PartFileName(), FileSize)) {
    PartFile.Close();
    return false;
  }
  return true;
}

void TJob::AddReceived(std::int64_t n) {
  if (n > 0) Received += n;
}

void TJob::UpdatePercent() {
  if (FileSize <= 0) {
    Percent = 0;
    return;
  }
  // Rounded to the nearest percent: 1 of 3 bytes gives 33, 2 of 3 gives 67; the clamp keeps a
  // DoneBytes outside 0..FileSize within 0..100.
  const long p = std::lround(static_cast<double>(DoneBytes) / FileSize * 100.0);
  Percent = static_cast<std::uint8_t>(std::clamp<long>(p, 0, 100));
}

void TJob::UpdateRates() {
  CurrentSpeed = Received - ReceivedAtTick;
  ReceivedAtTick = Received;
  int h = 0, m = 0, s = 0;
  // Elapsed is read as a time of day; a value that is no time counts as 0 seconds.
  const std::int64_t seconds = TryDecodeTime(Elapsed, h, m, s) ? h * 3600 + m * 60 + s : 0;
  // With no whole elapsed second, AverageSpeed keeps its previous value, which ResetForStart sets
  // to 0.
  if (seconds > 0) AverageSpeed = Received / seconds;
  if (FileSize > 0 && AverageSpeed > 0) {
    // Example: 6,000,000 bytes left at 100,000 B/s gives r = 60, encoded as 0:01:00. While
    // AverageSpeed is 0, Remaining is left alone.
    const std::int64_t r = (FileSize - DoneBytes) / AverageSpeed;
    TDateTime t = 0;
    // 24 hours or more is no time of day: 0.
    Remaining = r >= 0 && r < 86400 &&
                        TryEncodeTime(static_cast<int>(r / 3600), static_cast<int>(r % 3600 / 60),
                                      static_cast<int>(r % 60), 0, t)
                    ? t
                    : 0;
  }
}

void TJob::CountDone() {
  if (State == TJobState::jsFinished) {
    Percent = 100;
    DoneBytes = FileSize;
    return;
  }
  if (FileSize <= 0) return;
  // DoneBytes is the size less every missing range: 1000 bytes with blocks [0,100) and [500,700)
  // leave 700, so Percent is 70. With the size unknown, both fields stay as they were.
  std::int64_t done = FileSize;
  for (const auto& b : Blocks)
    if (b->Length() > 0) done -= b->Length();
  DoneBytes = std::clamp<std::int64_t>(done, 0, FileSize);
  UpdatePercent();
}

std::vector<std::uint8_t> TJob::MapOfBlocks() const {
  // Every cell starts as stored, and each cell a missing range touches, even by one byte, becomes
  // 0; EndPos - 1 is the range's last byte.
  std::vector<std::uint8_t> map(static_cast<std::size_t>(CellCount(FileSize)), 1);
  const auto last = static_cast<std::int64_t>(map.size()) - 1;
  for (const auto& b : Blocks) {
    if (b->Length() <= 0) continue;
    const std::int64_t from = std::max<std::int64_t>(0, MapCellOf(b->StartPos));
    // The clamp stops a range that reaches past FileSize from writing beyond the map; an empty map
    // gives last = -1, so no loop runs.
    const std::int64_t to = std::min(last, MapCellOf(b->EndPos - 1));
    for (std::int64_t c = from; c <= to; ++c) map[static_cast<std::size_t>(c)] = 0;
  }
  return map;
}

void TJob::BuildBlockMap() {
  CountDone();
  if (State == TJobState::jsFinished) {
    ReleaseBlockMap();
    return;
  }
  if (FileSize <= 0) return;
  BlockMap = MapOfBlocks();
}

void TJob::ReleaseBlockMap() { std::vector<std::uint8_t>().swap(BlockMap); }

std::vector<std::uint8_t> TJob::BlockMapForView() const {
  if (State == TJobState::jsFinished)
    return std::vector<std::uint8_t>(static_cast<std::size_t>(CellCount(FileSize)), 1);
  // A job that is not running holds no BlockMap, so one is built from Blocks on every call; with
  // the size unknown the empty map is returned.
  if (BlockMap.empty() && FileSize > 0) return MapOfBlocks();
  return BlockMap;
}

std::shared_ptr<TSkimbler> TJob::FindSkimbler(TSkimblerId id) const {
  for (const auto& s : Skimblers)
    if (s->Handle().Id() == ToNumber(id)) return s;
  return nullptr;
}

void TJob::ResetForStart(TDateTime now) {
  for (auto& u : URLs) {
    u.ClearRunStatistics();
    u.ResumeState = TResumeState::rsUnknown;
  }
  AllStarted = false;
  Errors = 0;
  BeginTime = now;
  if (StartCount < std::numeric_limits<std::int32_t>::max()) ++StartCount;
  Elapsed = 0;
  Remaining = 0;
  CurrentSpeed = 0;
  AverageSpeed = 0;
  ResumeState = TResumeState::rsUnknown;
  // Blocks, DoneBytes and FileSize are not touched, so stored progress carries into the new run.
  Received = 0;
  ReceivedAtTick = 0;
}

std::shared_ptr<TSkimbler> TJob::FindSkimbler(const SkimblerHandle& h) const {
  for (const auto& s : Skimblers)
    if (s->Handle() == h) return s;
  return nullptr;
}

std::shared_ptr<TSkimbler> TJob::RemoveSkimbler(const SkimblerHandle& h) {
  const auto it = std::find_if(Skimblers.begin(), Skimblers.end(),
                               [&](const auto& s) { return s->Handle() == h; });
  if (it == Skimblers.end()) return nullptr;
  // The pointer is moved out before erase; the other connections keep their order.
  auto s = std::move(*it);
  Skimblers.erase(it);
  return s;
}

}  // namespace nsk
