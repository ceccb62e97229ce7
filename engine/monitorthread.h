// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "engine/enginecontext.h"
#include "engine/monitorcommands.h"
#include "platform/queuethread.h"
#include "platform/threadqueue.h"

namespace nsk {

class TJobThread;

// The scheduler: the one thread that changes job membership and job states. It executes the
// commands posted to it (monitorcommands.h) one at a time under the job list's lock, runs the
// queue (at most MaxJobs jobs, highest priority first), creates the job threads and joins each
// after its end report, finishes completed jobs, keeps the job list file saved, fires the
// start and stop schedule, drives the speed display once a second, and tells the window when
// everything is done (3033) or, after mcStopAll with 1, asks it to close.
class TMonitorThread final {
 public:
  // Starts the thread; returns once its queue takes commands. The context must outlive it.
  explicit TMonitorThread(TEngineContext& context);
  // Terminate.
  ~TMonitorThread();
  TMonitorThread(const TMonitorThread&) = delete;
  TMonitorThread& operator=(const TMonitorThread&) = delete;

  TThreadId Id() const { return thread_.Id(); }
  // Ends the thread and waits for it. Running jobs are not stopped by the scheduler's end in
  // the normal course (the front end stops them first with mcStopAll and waits for 3033 or the
  // counts); should any still run, they are stopped and their end is handled before the thread
  // ends, so that no thread outlives the scheduler. Messages posted afterwards are freed
  // unread.
  void Terminate();
 private:
  void Run(TThreadQueue& queue, TEventLoop& loop);
  void Handle(TThreadMessage& m);
  void Command(TMonitorCommand& command);
  void ArmTick(TEventLoop& loop);
  void Tick();
  void ScheduleCheck();
  void StopJobThreads(TThreadQueue& queue, TEventLoop& loop);

  // --- the queue and the end of a run (monitorthread.cpp) ---
  void StartNext(bool reportAllDone);
  void JobEnded(const JobHandle& handle, TJobState state);
  void Save();
  // The once-a-second progress of the running jobs.
  void ShowProgress();

  // --- commands (monitoractions.cpp) ---
  void SetFilter(std::uint8_t filter);
  // True when the job was added; startNext: run the queue when the job waits in it.
  bool AddJob(TNewJob job, bool startNext);
  void AddJobs(std::vector<TNewJob> jobs);
  void SelectionChanged(const mcSelectionChanged& selection);
  // Streams the focused job to the info list, block map and log list.
  void ShowFocus();
  void StartJobs(const std::vector<std::shared_ptr<TJob>>& jobs);
  void StopJobs(const std::vector<std::shared_ptr<TJob>>& jobs);
  void DeleteSelected(const std::vector<TJobId>& jobs);
  void DeleteJobs(const std::vector<TJobId>& jobs, bool keepFiles);
  void RestartJob(TJobId id);
  void SetPriority(TJobId id, std::uint8_t priority);
  void CopyURL(TJobId id, std::int32_t index);
  void EditJob(TJobId id);
  void JobEdited(const TJobEdit& edit);
  void ExploreOrLaunch(TJobId id, bool launch);
  void RunSkimbler(TJobId id, TSkimblerId skimbler);
  void StopSkimbler(TJobId id, TSkimblerId skimbler);
  void AddSkimbler(TJobId id);
  void DeleteSkimbler(TJobId id, TSkimblerId skimbler);
  void NewList(const std::string& path);
  void OpenList(const std::string& path);
  void SaveListAs(const std::string& path);
  void AnswerFileExists(const mcAnswerFileExists& answer);
  void ClearHistoryPage();

  // --- helpers; list lock held (and the job's lock for the node ones) ---
  void HideNode(TJob& job);
  void ShowNode(TJob& job);
  // Drops selected jobs and connections that are gone, then recomputes the focus.
  void PruneSelection();
  std::shared_ptr<TJob> FocusedJob() const;
  std::vector<std::shared_ptr<TJob>> AllJobs() const;
  // The priority tick and the copy-URL menu of the focused job, where their actions are on.
  void RefreshFocusMenus();
  // The job, or null with a refusal line for the command when it is gone.
  std::shared_ptr<TJob> TargetJob(TMonitorCode code, TJobId id);
  void Refuse(TMonitorCode code, std::string text);
  // Removes every job (nodes, selection) and tells the counts; list lock taken inside.
  void RemoveAllJobs();
  // Makes path the current list file (the settings follow); with jobs, the list's jobs are
  // replaced by them first and the views shown anew.
  void SwitchList(const std::string& path,
                  std::optional<std::vector<std::shared_ptr<TJob>>> jobs);
  // A list-file command: refused while jobs run or wait, else act() does it and says what
  // went wrong; the answer (3032) follows either way.
  void ListFileCommand(TMonitorCode code, const std::string& path,
                       const std::function<TListFileProblem()>& act);
  std::shared_ptr<TJobThread> JobThreadOf(const TJob& job) const;

  TEngineContext& context_;
  std::atomic<bool> terminate_{false};
  std::atomic<bool> PendingRefresh{true};
  bool lastProgressEmpty_ = true;  // the last snapshot sent had no running or queued job
  std::atomic<bool> PendingAutoStart{true};

  bool ExitWhenIdle = false;
  // The window was told that nothing runs or waits (3033, or the close for ExitWhenIdle);
  // cleared when a job is queued or runs again, so that one idle spell is told once.
  bool idleReported_ = false;
  std::int32_t TickCount = 0;
  bool StartLatch = false;
  bool StopLatch = false;
  TEventLoop::TTimerId timer_ = 0;
  // The job threads by job handle id; each is joined after its end report.
  std::map<std::uint64_t, std::shared_ptr<TJobThread>> jobThreads_;

  TQueueThread thread_;
};

}  // namespace nsk
