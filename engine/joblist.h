// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/actions.h"
#include "engine/bytecounter.h"
#include "engine/commands.h"
#include "engine/handle.h"
#include "engine/job.h"
#include "engine/listload.h"
#include "engine/view.h"
#include "engine/windowpost.h"

namespace nsk {

struct TActiveCounts {
  std::int32_t Running = 0;
  std::int32_t Queued = 0;
  std::int32_t Sum() const { return Running + Queued; }
};

// The queue's choice: the job to start (none when nothing is to start) and whether another
// start should follow at once.
struct TNextJob {
  JobHandle Job;
  bool More = false;
};

inline constexpr std::string_view kNoRunningJobHint = "没有运行中的任务";

// "Lumo下载 1.10 - " + the file-name part of path.
std::string ListTitle(const std::string& path);

// All jobs of the open list, the tree selection and focus, the byte counter, the engine's
// outer lock and the action flags. Lock order: Lock first, then at most one job's lock; the
// byte counter's lock is a leaf. The scheduler thread owns itself and is not held here.
class TJobList final {
 public:
  TJobList();
  ~TJobList();
  TJobList(const TJobList&) = delete;
  TJobList& operator=(const TJobList&) = delete;

  // The outer lock of the engine; re-entrant. Every method below that reads the list or the
  // selection takes it itself, so none may be called while a job lock is held.
  mutable std::recursive_mutex Lock;
  void Enter() const { Lock.lock(); }
  void Leave() const { Lock.unlock(); }
  [[nodiscard]] std::unique_lock<std::recursive_mutex> Guard() const {
    return std::unique_lock(Lock);
  }

  // TotalReceived and LastTotalReceived with their own lock (CounterLock).
  TByteCounter Counter;
  void EnterCounter() { Counter.Enter(); }
  void LeaveCounter() { Counter.Leave(); }

  // --- membership (changed only by the scheduler, or while loading a list) ---
  // All jobs in the order they were added or loaded; read under Lock.
  const std::vector<std::shared_ptr<TJob>>& Jobs() const { return jobs_; }
  // Number of jobs; any thread, without a lock.
  std::int32_t Count() const { return count_.load(std::memory_order_relaxed); }
  void Add(std::shared_ptr<TJob> job);
  // Takes the job out of the list; the caller frees it by dropping the pointer.
  std::shared_ptr<TJob> Remove(const JobHandle& job);
  // The listed job of that handle or number, or null.
  std::shared_ptr<TJob> Find(const JobHandle& job) const;
  std::shared_ptr<TJob> Find(TJobId job) const;
  // The listed jobs of the numbers, in their order; numbers of jobs gone are passed over.
  std::vector<std::shared_ptr<TJob>> FindAll(const std::vector<TJobId>& jobs) const;
  // Takes every job out of the list and returns them.
  std::vector<std::shared_ptr<TJob>> TakeAll();

  // --- the front end's selection and the focus derived from it (guarded by Lock) ---
  // They decide which job the engine streams to the info list, log list and block map, and
  // the action flags; commands carry the jobs they act on themselves.
  std::vector<JobHandle> SelectedJobs;
  std::vector<SkimblerHandle> SelectedSkimblers;
  JobHandle FocusedJob;
  SkimblerHandle FocusedSkimbler;
  JobHandle ShownJob;
  SkimblerHandle ShownSkimbler;
  // The numbers of ShownJob and ShownSkimbler, for the connection workers, which ask whether
  // their job is shown without taking the list's lock.
  std::atomic<std::uint64_t> ShownJobId{0};
  std::atomic<std::uint64_t> ShownSkimblerId{0};
  void SetShown(JobHandle job, SkimblerHandle skimbler);

  // Job tree filter: 0 = all jobs, else only jobs whose State + 1 equals it.
  std::atomic<std::uint8_t> ViewFilter{0};
  bool PassesFilter(const TJob& job) const;  // call with the job's lock held

  // The action flags as last sent to the view (guarded by Lock).
  const TActionFlags& Flags() const { return flags_; }
  bool IsEnabled(TAction a) const { return flags_[a]; }

  // --- operations ---
  // Jobs in jsRunning and in jsQueued, each read under its job's lock.
  TActiveCounts CountActive() const;
  // The highest-priority queued job with Priority > 0 (earliest on ties), when fewer than
  // maxJobs jobs run; More when there were several candidates and several free slots.
  TNextJob PickNextJob(std::int32_t maxJobs) const;
  // True when a listed job (other than the given one) has the given job's first URL,
  // ignoring ASCII letter case. Call without holding the given job's lock.
  bool HasURL(const JobHandle& job) const;
  bool HasURL(std::string_view firstURL, const JobHandle& except = {}) const;
  // Selection lists := the listed jobs and connections of the front end's selection.
  void RebuildSelection(const mcSelectionChanged& selection);
  // FocusedJob / FocusedSkimbler from a selection of exactly one node; otherwise none.
  void ComputeFocus();
  // CountActive, the start-all and stop-all flags, then message 3031.
  void PostCounts(TWindowPost& post, TView& view);
  // Every flag but start-all and stop-all from the selection.
  void UpdateActionFlags(TView& view);
  // One line Name + "-->[" + Percent + "%]" per running job, or the no-running-job line;
  // the view hears of them when they changed.
  void RebuildRunningHints(TView& view);

  // --- job list file (listfile.cpp) ---
  // Appends the jobs of the list file; see listfile.cpp.
  TListLoadResult LoadFromFile(const std::string& path);
  // Writes every job to the list file and every job's information file. False when the list
  // file could not be written (the previous file then stays as it was). The records are read
  // under their locks; the files are written with no lock held. Only the thread that changes
  // the list's membership (the scheduler, or the owner before it starts) may call it.
  bool SaveToFile(const std::string& path);

 private:
  std::vector<std::shared_ptr<TJob>> jobs_;
  std::atomic<std::int32_t> count_{0};
  // Sends the flags when they differ from the ones sent last (Lock held).
  void SendFlags(const TActionFlags& next, TView& view);

  TActionFlags flags_{};
  bool flagsSent_ = false;
  std::vector<std::string> runningHints_;  // as last sent; scheduler thread only
};

}  // namespace nsk
