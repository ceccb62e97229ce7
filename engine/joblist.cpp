// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/joblist.h"

#include <algorithm>

#include "platform/fileops.h"
#include "platform/utf8.h"

namespace nsk {
namespace {

bool IsOneOf(TJobState s, std::initializer_list<TJobState> states) {
  return std::find(states.begin(), states.end(), s) != states.end();
}

using TFlags = TActionFlags;

// Returns a reference, so chained assignments such as a = b = value set both flags.
bool& Flag(TFlags& f, TAction a) { return f[a]; }

}  // namespace

// A fixed prefix followed by the file-name part of path.
std::string ListTitle(const std::string& path) { return "Lumo下载 1.10 - " + FileNameOf(path); }

TJobList::TJobList() = default;

TJobList::~TJobList() = default;

// A null job is ignored; count_ is refreshed under the lock after every change to jobs_.
void TJobList::Add(std::shared_ptr<TJob> job) {
  if (!job) return;
  auto g = Guard();
  jobs_.push_back(std::move(job));
  count_.store(static_cast<std::int32_t>(jobs_.size()), std::memory_order_relaxed);
}

// The record is handed back rather than freed, so the caller decides when it goes; null when the
// handle is not in the list.
std::shared_ptr<TJob> TJobList::Remove(const JobHandle& job) {
  auto g = Guard();
  const auto it = std::find_if(jobs_.begin(), jobs_.end(),
                               [&](const auto& j) { return j->Handle() == job; });
  if (it == jobs_.end()) return nullptr;
  auto removed = std::move(*it);
  jobs_.erase(it);
  count_.store(static_cast<std::int32_t>(jobs_.size()), std::memory_order_relaxed);
  return removed;
}

std::shared_ptr<TJob> TJobList::Find(const JobHandle& job) const {
  auto g = Guard();
  for (const auto& j : jobs_)
    if (j->Handle() == job) return j;
  return nullptr;
}

std::shared_ptr<TJob> TJobList::Find(TJobId job) const {
  if (job == TJobId::None) return nullptr;
  auto g = Guard();
  for (const auto& j : jobs_)
    if (j->Handle().Id() == ToNumber(job)) return j;
  return nullptr;
}

// Keeps the order of the request and drops unknown ids and repeats; Find takes the list lock again
// while this call holds it.
std::vector<std::shared_ptr<TJob>> TJobList::FindAll(const std::vector<TJobId>& jobs) const {
  auto g = Guard();
  std::vector<std::shared_ptr<TJob>> out;
  for (const auto id : jobs)
    if (auto j = Find(id); j && std::find(out.begin(), out.end(), j) == out.end())
      out.push_back(std::move(j));
  return out;
}

std::vector<std::shared_ptr<TJob>> TJobList::TakeAll() {
  auto g = Guard();
  auto out = std::move(jobs_);
  // The moved-from vector's contents are unspecified, so it is cleared explicitly.
  jobs_.clear();
  count_.store(0, std::memory_order_relaxed);
  return out;
}

void TJobList::SetShown(JobHandle job, SkimblerHandle skimbler) {
  auto g = Guard();
  ShownJob = std::move(job);
  ShownSkimbler = std::move(skimbler);
  // The ids are mirrored in atomics with release stores, for reading without the list lock.
  ShownJobId.store(ShownJob.Id(), std::memory_order_release);
  ShownSkimblerId.store(ShownSkimbler.Id(), std::memory_order_release);
}

bool TJobList::PassesFilter(const TJob& job) const {
  const std::uint8_t f = ViewFilter.load(std::memory_order_relaxed);
  // 0 shows every job; any other value is a state's number plus one, so 1 shows only the state
  // numbered 0.
  return f == 0 || f == ToInt(job.State) + 1;
}

TActiveCounts TJobList::CountActive() const {
  auto g = Guard();
  TActiveCounts c;
  for (const auto& j : jobs_) {
    // The list lock is held before each job's lock, the order every caller keeps.
    auto jg = j->Guard();
    if (j->State == TJobState::jsRunning) ++c.Running;
    else if (j->State == TJobState::jsQueued) ++c.Queued;
  }
  return c;
}

TNextJob TJobList::PickNextJob(std::int32_t maxJobs) const {
  auto g = Guard();
  std::int32_t running = 0, candidates = 0, bestPriority = 0;
  JobHandle best;
  for (const auto& j : jobs_) {
    auto jg = j->Guard();
    if (j->State == TJobState::jsRunning) {
      ++running;
    } else if (j->State == TJobState::jsQueued && j->Priority > 0) {
      ++candidates;
      // The strict comparison gives a tie to the earlier job in the list; priority 0 is never
      // picked.
      if (j->Priority > bestPriority) {
        bestPriority = j->Priority;
        best = j->Handle();
      }
    }
  }
  const std::int64_t free = static_cast<std::int64_t>(maxJobs) - running;
  if (free <= 0 || candidates == 0) return {};
  // Example: maxJobs 3 with 1 running and 2 queued gives free 2, so the answer is the best job and
  // true, as another candidate and another slot remain.
  return {best, candidates > 1 && free > 1};
}

bool TJobList::HasURL(const JobHandle& job) const {
  const auto j = job.Resolve();
  if (!j) return false;
  std::string url;
  {
    // The URL is copied and the job lock released before the list lock is taken; holding the job
    // lock first would reverse the lock order.
    auto jg = j->Guard();
    url = j->FirstURL();
  }
  return HasURL(url, job);
}

bool TJobList::HasURL(std::string_view firstURL, const JobHandle& except) const {
  if (firstURL.empty()) return false;
  // ASCII case is ignored, and only each job's first URL is compared; an empty URL never matches.
  const std::string wanted = UpperAscii(firstURL);
  auto g = Guard();
  for (const auto& j : jobs_) {
    if (j->Handle() == except) continue;
    auto jg = j->Guard();
    if (!j->URLs.empty() && UpperAscii(j->URLs.front().URL) == wanted) return true;
  }
  return false;
}

void TJobList::RebuildSelection(const mcSelectionChanged& selection) {
  auto g = Guard();
  SelectedJobs.clear();
  SelectedSkimblers.clear();
  for (const auto id : selection.Jobs)
    if (const auto j = Find(id)) SelectedJobs.push_back(j->Handle());
  for (const auto id : selection.Skimblers) {
    for (const auto& j : jobs_) {
      auto jg = j->Guard();
      // A connection id is looked up across all jobs and taken from the first job that has it; ids
      // found nowhere are dropped.
      if (const auto s = j->FindSkimbler(id)) {
        SelectedSkimblers.push_back(s->Handle());
        break;
      }
    }
  }
}

void TJobList::ComputeFocus() {
  auto g = Guard();
  FocusedJob = {};
  FocusedSkimbler = {};
  // Focus exists only when exactly one job or one connection is selected.
  if (SelectedJobs.size() + SelectedSkimblers.size() != 1) return;
  if (!SelectedJobs.empty()) {
    FocusedJob = SelectedJobs.front();
    return;
  }
  // A connection's job is fixed when the record is made; a freed record focuses nothing.
  if (const auto s = SelectedSkimblers.front().Resolve()) {
    FocusedSkimbler = s->Handle();
    FocusedJob = s->Job();
  }
}

void TJobList::PostCounts(TWindowPost& post, TView& view) {
  TActiveCounts c;
  std::int32_t total = 0;
  {
    auto g = Guard();
    // The counts and the total are read under one hold of the lock so they agree; the message is
    // posted after it is released.
    c = CountActive();
    total = Count();
    TActionFlags next = flags_;
    // Example: 5 jobs, 2 running and 1 queued give Sum 3, so StartAll and StopAll are both
    // enabled.
    next[TAction::StartAll] = c.Sum() < total;
    next[TAction::StopAll] = c.Sum() > 0;
    SendFlags(next, view);
  }
  post.Post(TJobCountsMessage{total, c.Running, c.Queued});
}

void TJobList::SendFlags(const TActionFlags& next, TView& view) {
  // The first call always sends; later calls send only a changed set.
  if (flagsSent_ && next == flags_) return;
  flags_ = next;
  flagsSent_ = true;
  view.SetActionFlags(flags_);
}

void TJobList::UpdateActionFlags(TView& view) {
  auto g = Guard();
  // All flags start off; a selection that mixes jobs and connections, or is empty, enables none.
  TFlags f{};
  if (SelectedJobs.empty() && SelectedSkimblers.size() == 1) {
    const auto s = SelectedSkimblers.front().Resolve();
    const auto j = s ? s->Job().Resolve() : nullptr;
    if (s && j) {
      auto jg = j->Guard();
      const bool running = j->State == TJobState::jsRunning;
      const bool stopped = s->State == TSkimblerState::ssStopped;
      Flag(f, TAction::RunSkimbler) = stopped && running;
      Flag(f, TAction::StopSkimbler) = !stopped;
      // Unlike the single-job case below, adding a connection here also needs a known size.
      Flag(f, TAction::AddSkimbler) =
          running && j->ResumeState == TResumeState::rsResumable && j->FileSize > 0;
      // At least two connections are needed, so a job's last connection cannot be deleted.
      Flag(f, TAction::DeleteSkimbler) = stopped && running && j->Skimblers.size() >= 2;
    }
  } else if (SelectedSkimblers.empty() && SelectedJobs.size() == 1) {
    if (const auto j = SelectedJobs.front().Resolve()) {
      auto jg = j->Guard();
      const TJobState st = j->State;
      using enum TJobState;
      Flag(f, TAction::StartJob) = IsOneOf(st, {jsStopped, jsError});
      Flag(f, TAction::StopJob) = IsOneOf(st, {jsRunning, jsQueued});
      Flag(f, TAction::RestartJob) = Flag(f, TAction::EditJob) =
          IsOneOf(st, {jsStopped, jsError, jsFinished});
      Flag(f, TAction::DeleteJob) = IsOneOf(st, {jsStopped, jsError, jsFinished});
      Flag(f, TAction::Explore) = Flag(f, TAction::Launch) = st == jsFinished;
      Flag(f, TAction::CopyURL) = Flag(f, TAction::SetPriority) = true;
      Flag(f, TAction::AddSkimbler) =
          st == jsRunning && j->ResumeState == TResumeState::rsResumable;
    }
  } else if (SelectedSkimblers.empty() && SelectedJobs.size() > 1) {
    // Each action is enabled only when every selected job allows it.
    bool start = true, stop = true, del = true;
    for (const auto& h : SelectedJobs) {
      const auto j = h.Resolve();
      if (!j) {  // a freed job can be neither started, stopped nor deleted
        start = stop = del = false;
        break;
      }
      auto jg = j->Guard();
      using enum TJobState;
      start = start && IsOneOf(j->State, {jsStopped, jsError});
      stop = stop && IsOneOf(j->State, {jsRunning, jsQueued});
      del = del && IsOneOf(j->State, {jsStopped, jsError, jsFinished});
    }
    Flag(f, TAction::StartJob) = start;
    Flag(f, TAction::StopJob) = stop;
    Flag(f, TAction::DeleteJob) = del;
  }
  // These two are set only by PostCounts; this method carries the last sent values over.
  f[TAction::StartAll] = flags_[TAction::StartAll];
  f[TAction::StopAll] = flags_[TAction::StopAll];
  SendFlags(f, view);
}

void TJobList::RebuildRunningHints(TView& view) {
  std::vector<std::string> lines;
  {
    auto g = Guard();
    for (const auto& j : jobs_) {
      auto jg = j->Guard();
      if (j->State == TJobState::jsRunning)
        lines.push_back(j->Name + "-->[" + std::to_string(j->Percent) + "%]");
    }
  }
  // Lines read like "name-->[42%]"; the view is called only when the lines changed, and after both
  // locks were released.
  if (lines.empty()) lines.emplace_back(kNoRunningJobHint);
  if (lines == runningHints_) return;
  runningHints_ = lines;
  view.ShowRunningHints(std::move(lines));
}

}  // namespace nsk
