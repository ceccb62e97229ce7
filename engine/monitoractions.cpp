// SPDX-License-Identifier: GPL-2.0-or-later
// The scheduler's commands. Each runs on the scheduler thread under the job list's lock,
// taking one job's lock at a time inside it. Commands carry the jobs and connections they act
// on; the front end's selection only decides what is streamed to its views.
#include <algorithm>
#include <functional>
#include <optional>

#include "engine/history.h"
#include "engine/infofile.h"
#include "engine/jobthread.h"
#include "engine/monitorthread.h"
#include "engine/overload.h"
#include "engine/urlintake.h"
#include "engine/viewcalls.h"
#include "engine/viewdata.h"
#include "platform/fileops.h"

namespace nsk {
namespace {

// Refusal lines of commands that cannot act.
constexpr char kTextJobGone[] = "任务已不存在.";                       // the job is gone
constexpr char kTextEditWhileRunning[] = "任务正在运行,修改没有保存.";  // edit not applied
constexpr char kTextCannotRestart[] = "任务正在运行或排队,不能重新开始.";
constexpr char kTextCannotRunSkimbler[] = "不能启动这个连接.";
constexpr char kTextCannotAddSkimbler[] =
    "不能增加连接:任务没有运行,或服务器不支持断点续传,或已有20个连接.";
constexpr char kTextCannotDeleteSkimbler[] = "不能删除这个连接.";
constexpr char kTextNotFinished[] = "任务没有完成.";                   // explore/launch

}  // namespace

// Dispatches each command to its handler with std::visit over the variant. TOverload must hold one
// lambda per alternative, so a new command kind does not compile until it has a handler here. The
// commands that add a job save the list only when AddJob reports that it took the job, so a
// refused or duplicate job causes no write.
void TMonitorThread::Command(TMonitorCommand& command) {
  std::visit(
      TOverload{
          [&](mcSetFilter& c) { SetFilter(c.Filter); },
          [&](mcAddJob& c) {
            if (AddJob(std::move(c.Job), true)) Save();
          },
          [&](mcStartNext& c) { StartNext(c.ReportAllDone); },
          [&](mcAddJobs& c) { AddJobs(std::move(c.Jobs)); },
          [&](mcSelectionChanged& c) { SelectionChanged(c); },
          [&](mcStartSelected& c) { StartJobs(context_.JobList.FindAll(c.Jobs)); },
          [&](mcStopSelected& c) { StopJobs(context_.JobList.FindAll(c.Jobs)); },
          [&](mcDeleteSelected& c) { DeleteSelected(c.Jobs); },
          [&](mcStartAll&) { StartJobs(AllJobs()); },
          [&](mcStopAll& c) {
            // Set before the stops, so the flag is already in place when the mcStartNext that
            // StopJobs posts to this thread is handled later.
            ExitWhenIdle = c.ThenExit;
            StopJobs(AllJobs());
          },
          [&](mcRestartJob& c) { RestartJob(c.Job); },
          [&](mcSetPriority& c) { SetPriority(c.Job, c.Priority); },
          [&](mcCopyURL& c) { CopyURL(c.Job, c.Index); },
          [&](mcDeleteJob& c) { DeleteJobs({c.Job}, c.KeepFiles); },
          [&](mcDeleteJobs& c) { DeleteJobs(c.Jobs, c.KeepFiles); },
          [&](mcEditJob& c) { EditJob(c.Job); },
          [&](mcJobEdited& c) { JobEdited(c.Edit); },
          [&](mcExplore& c) { ExploreOrLaunch(c.Job, false); },
          [&](mcLaunch& c) { ExploreOrLaunch(c.Job, true); },
          [&](mcRunSkimbler& c) { RunSkimbler(c.Job, c.Skimbler); },
          [&](mcStopSkimbler& c) { StopSkimbler(c.Job, c.Skimbler); },
          [&](mcAddSkimbler& c) { AddSkimbler(c.Job); },
          [&](mcDeleteSkimbler& c) { DeleteSkimbler(c.Job, c.Skimbler); },
          [&](mcNewList& c) { NewList(c.Path); },
          [&](mcOpenList& c) { OpenList(c.Path); },
          [&](mcSaveListAs& c) { SaveListAs(c.Path); },
          [&](mcClearHistory&) { ClearHistoryPage(); },
          [&](mcSaveList&) { Save(); },
          [&](mcAnswerFileExists& c) { AnswerFileExists(c); },
          [&](mcImportJob& c) {
            // A null job means the file could not be imported, and the front end hears it as a
            // file error with no path. Otherwise the job goes the same way as with mcAddJob.
            auto job = ImportJob(c.Path);
            if (!job)
              context_.Post.Post(TFileErrorMessage{TFileProblem::ImportFailed, {}});
            else if (AddJob(std::move(job), true))
              Save();
          },
      },
      command);
}

// ---- helpers ----

std::vector<std::shared_ptr<TJob>> TMonitorThread::AllJobs() const {
  // The caller gets its own vector of shared pointers. It can walk the jobs after the list lock is
  // released, and none of them is freed while it holds them.
  auto lg = context_.JobList.Guard();
  return context_.JobList.Jobs();
}

void TMonitorThread::HideNode(TJob& job) {
  // Filter 0 shows every job. A filter f above 0 shows only the state with ToInt(state) + 1 == f;
  // for example, f = 3 matches the state whose ToInt is 2. HideNode is called before a state
  // change: the node goes only when the job was in the filtered state, and ShowNode adds it back
  // after the change if the new state passes. The job lock is held.
  const std::uint8_t f = context_.JobList.ViewFilter.load();
  if (f != 0 && f == ToInt(job.State) + 1) RemoveJobNode(context_.View, job);
}

void TMonitorThread::ShowNode(TJob& job) {
  // Updates the existing node or makes one, so a job never gets a second node. A job that fails
  // the filter is left untouched.
  if (!context_.JobList.PassesFilter(job)) return;
  if (job.TreeNode)
    UpdateJobNode(context_.View, job);
  else
    AddJobNode(context_.View, job);
}

void TMonitorThread::PruneSelection() {
  TJobList& list = context_.JobList;
  // Callers such as DeleteSelected already hold the list lock, so this guard is taken again on the
  // same thread. A selected connection is dropped when its handle no longer resolves, its job is
  // no longer listed, or the job no longer has it. Each job's lock is taken only for its own
  // check.
  auto lg = list.Guard();
  std::erase_if(list.SelectedJobs, [&](const JobHandle& h) { return !list.Find(h); });
  std::erase_if(list.SelectedSkimblers, [&](const SkimblerHandle& h) {
    const auto s = h.Resolve();
    const auto job = s ? list.Find(s->Job()) : nullptr;
    if (!job) return true;
    auto jg = job->Guard();
    return !job->FindSkimbler(h);
  });
  // Runs after pruning, so the focus is chosen only from the selection that remains.
  list.ComputeFocus();
}

std::shared_ptr<TJob> TMonitorThread::FocusedJob() const {
  const TJobList& list = context_.JobList;
  // Null when nothing is focused or the focused job has left the list.
  return list.FocusedJob ? list.Find(list.FocusedJob) : nullptr;
}

void TMonitorThread::RefreshFocusMenus() {
  TJobList& list = context_.JobList;
  const auto job = FocusedJob();
  if (!job) return;
  auto jg = job->Guard();
  // Only the menus of enabled actions are rebuilt, from the focused job's values read under its
  // lock.
  if (list.IsEnabled(TAction::SetPriority)) context_.View.CheckPriorityItem(job->Priority);
  if (list.IsEnabled(TAction::CopyURL)) {
    std::vector<std::string> urls;
    for (const auto& u : job->URLs) urls.push_back(u.URL);
    context_.View.RebuildCopyURLMenu(std::move(urls));
  }
}

std::shared_ptr<TJob> TMonitorThread::TargetJob(TMonitorCode code, TJobId id) {
  auto job = context_.JobList.Find(id);
  // Every command that names a job goes through here. A job deleted between the click and the
  // command therefore gives the job-gone refusal instead of silence.
  if (!job) Refuse(code, kTextJobGone);
  return job;
}

void TMonitorThread::Refuse(TMonitorCode code, std::string text) {
  context_.Post.Post(TCommandRefusedMessage{static_cast<std::int32_t>(code), std::move(text)});
}

// ---- commands ----

void TMonitorThread::SetFilter(std::uint8_t filter) {
  // Filters above 5 are ignored: 0 shows all jobs, and 1 to 5 each show one state (see HideNode).
  // Every node is dropped and the passing jobs are re-added in list order, all inside one tree
  // update.
  if (filter > 5) return;
  TJobList& list = context_.JobList;
  TView& view = context_.View;
  auto lg = list.Guard();
  view.BeginTreeUpdate();
  list.ViewFilter.store(filter);
  for (const auto& job : list.Jobs()) {
    auto jg = job->Guard();
    // Each job forgets its node references before ClearTree, so no job keeps pointing at a node
    // the tree has dropped.
    ForgetTreeNodes(*job);
  }
  view.ClearTree();
  for (const auto& job : list.Jobs()) {
    auto jg = job->Guard();
    if (list.PassesFilter(*job)) AddJobNode(view, *job);
  }
  view.EndTreeUpdate();
}

bool TMonitorThread::AddJob(TNewJob newJob, bool startNext) {
  std::shared_ptr<TJob> job;
  // An edit from the front end is checked and turned into a job; a job object is taken as it is.
  // Either way, a job already listed under the same handle is dropped silently. A job whose URL
  // the list already has is reported to the front end and not added.
  if (auto* edit = std::get_if<TJobEdit>(&newJob)) {
    // Values from outside the engine pass the one check every URL passes before it can
    // reach the wire.
    if (const auto problem = JobEditProblem(*edit); !problem.empty()) {
      Refuse(TMonitorCode::mcAddJob, problem);
      return false;
    }
    if (context_.JobList.Find(edit->Job)) return false;  // handed over twice
    job = JobFromEdit(*edit);
  } else {
    job = std::move(std::get<std::shared_ptr<TJob>>(newJob));
  }
  if (!job) return false;
  TJobList& list = context_.JobList;
  if (list.Find(job->Handle())) return false;  // handed over twice
  if (list.HasURL(job->Handle())) {
    std::string url;
    {
      auto jg = job->Guard();
      url = job->FirstURL();
    }
    // The first URL was read under the job's lock for this message. Nothing is added, and the
    // caller does not save.
    context_.Post.Post(TDuplicateJobMessage{job->Handle().Number(), url});
    return false;
  }
  bool queue = false;
  {
    auto lg = list.Guard();
    {
      auto jg = job->Guard();
      // A new job has no thread: one handed over as running waits in the queue instead.
      if (job->State == TJobState::jsRunning) job->State = TJobState::jsQueued;
      job->Thread.reset();
      // queue is true for every state except stopped and finished. So a queued job, including one
      // turned queued just above, makes the scheduler look for the next job to start.
      queue = job->State != TJobState::jsStopped && job->State != TJobState::jsFinished;
      if (queue) idleReported_ = false;
    }
    list.Add(job);
    {
      auto jg = job->Guard();
      ShowNode(*job);
    }
    list.PostCounts(context_.Post, context_.View);
  }
  // Posted to this thread's own queue, so it runs after the current command. AddJobs passes false
  // and posts once for the whole batch.
  if (queue && startNext) PostCommand(Id(), mcStartNext{false});
  return true;
}

void TMonitorThread::AddJobs(std::vector<TNewJob> jobs) {
  bool anyStopped = false;
  context_.View.BeginTreeUpdate();
  for (auto& job : jobs) {
    // The state is read before the job is moved into AddJob.
    const bool stopped = std::visit(
        TOverload{
            [](const TJobEdit& e) { return e.State == TJobState::jsStopped; },
            [](const std::shared_ptr<TJob>& j) {
              if (!j) return false;
              auto jg = j->Guard();
              return j->State == TJobState::jsStopped;
            },
        },
        job);
    // Duplicates go to the window one by one; the queue runs once for the whole list.
    const bool added = AddJob(std::move(job), false);
    anyStopped = anyStopped || (added && stopped);
  }
  context_.View.EndTreeUpdate();
  // The queue is started once for the batch, and only when none of the added jobs was stopped. The
  // list is saved either way.
  if (!anyStopped) PostCommand(Id(), mcStartNext{false});
  Save();
}

void TMonitorThread::SelectionChanged(const mcSelectionChanged& selection) {
  TJobList& list = context_.JobList;
  auto lg = list.Guard();
  // The order matters. The selection is rebuilt and stripped of jobs and connections that are
  // gone. Only then are the focus, the action flags and the focused job's menus derived from what
  // is left.
  list.RebuildSelection(selection);
  PruneSelection();
  ShowFocus();
  list.UpdateActionFlags(context_.View);
  RefreshFocusMenus();
}

void TMonitorThread::ShowFocus() {
  TJobList& list = context_.JobList;
  TView& view = context_.View;
  auto lg = list.Guard();
  // The block map is loaded only when the focus moved to another job. A new focus on the same job
  // keeps its map and only has its connection cells marked again.
  const bool newJob = list.FocusedJob != list.ShownJob;
  // The connections learn that the job is shown before its map is taken: a chunk stored
  // after the snapshot is then sent as a cell, and one stored before is in the snapshot.
  list.SetShown(list.FocusedJob, list.FocusedSkimbler);
  if (const auto job = FocusedJob()) {
    auto jg = job->Guard();
    view.ShowJobInfo(JobInfoOf(*job));
    if (newJob) view.LoadBlockMap(job->Handle().Number(), job->BlockMapForView());
    view.MarkSkimblerCells(job->Handle().Number(), SkimblerCellsOf(*job, list.FocusedSkimbler));
    const auto s = list.FocusedSkimbler ? job->FindSkimbler(list.FocusedSkimbler) : nullptr;
    // With a focused connection of this job, its log is shown. A focused connection that the job
    // no longer has falls back to the info page.
    if (s)
      view.ShowSkimblerLog(s->Handle().Number(), s->Log);
    else
      view.ShowInfoPage();
  } else {
    view.ClearJobInfo();
    view.ClearBlockMap();
    view.ShowInfoPage();
  }
}

void TMonitorThread::StartJobs(const std::vector<std::shared_ptr<TJob>>& jobs) {
  TJobList& list = context_.JobList;
  {
    auto lg = list.Guard();
    for (const auto& job : jobs) {
      auto jg = job->Guard();
      // Only stopped or failed jobs with a priority above 0 are queued. Priority 0 keeps a job out
      // of the queue, and running, queued and finished jobs are left alone. HideNode before and
      // ShowNode after the change keep the node in line with the filter.
      if ((job->State == TJobState::jsStopped || job->State == TJobState::jsError) &&
          job->Priority > 0) {
        HideNode(*job);
        job->State = TJobState::jsQueued;
        ShowNode(*job);
        idleReported_ = false;
      }
    }
    list.UpdateActionFlags(context_.View);
    list.PostCounts(context_.Post, context_.View);
  }
  // Posted after the list lock is released; StartNext then chooses among the queued jobs.
  PostCommand(Id(), mcStartNext{false});
}

void TMonitorThread::StopJobs(const std::vector<std::shared_ptr<TJob>>& jobs) {
  TJobList& list = context_.JobList;
  {
    auto lg = list.Guard();
    for (const auto& job : jobs) {
      auto jg = job->Guard();
      // A queued job has no thread and stops here at once. A running job is only asked to stop,
      // and its thread reports the end later. A running job without a thread is left as it is.
      if (job->State == TJobState::jsQueued) {
        HideNode(*job);
        job->State = TJobState::jsStopped;
        ShowNode(*job);
        context_.View.ShowJobEnd(ProgressOf(*job));
      } else if (job->State == TJobState::jsRunning && job->Thread) {
        job->Thread->RequestStop();
      }
    }
    list.UpdateActionFlags(context_.View);
    list.PostCounts(context_.Post, context_.View);
  }
  // true asks StartNext to report when nothing is left to run.
  PostCommand(Id(), mcStartNext{true});
}

void TMonitorThread::DeleteSelected(const std::vector<TJobId>& ids) {
  TJobList& list = context_.JobList;
  {
    auto lg = list.Guard();
    for (const auto& job : list.FindAll(ids)) {
      TJobState state;
      std::string url;
      {
        auto jg = job->Guard();
        state = job->State;
        url = job->FirstURL();
        // Finished jobs leave the list at once with no question, and their files stay. Stopped and
        // failed jobs ask the user first. Running and queued jobs stay in place.
        if (state == TJobState::jsFinished) RemoveJobNode(context_.View, *job);
      }
      if (state == TJobState::jsFinished)
        list.Remove(job->Handle());  // no file is touched
      else if (state == TJobState::jsStopped || state == TJobState::jsError)
        context_.Post.Post(TConfirmDeleteMessage{job->Handle().Number(), url});
    }
    PruneSelection();
    list.PostCounts(context_.Post, context_.View);
  }
  Save();
}

void TMonitorThread::DeleteJobs(const std::vector<TJobId>& ids, bool keepFiles) {
  TJobList& list = context_.JobList;
  {
    auto lg = list.Guard();
    // Walks the ids from last to first; an id whose job is gone is skipped.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
      const auto job = list.Find(*it);
      if (!job) continue;
      std::string part, info;
      {
        auto jg = job->Guard();
        // A job that was started after the user chose to delete it stays: its threads work
        // on it.
        if (job->State == TJobState::jsRunning) continue;
        RemoveJobNode(context_.View, *job);
        // The file names are copied under the job's lock. The files are removed after the job has
        // left the list, outside the job's lock but still under the list lock.
        part = job->PartFileName();
        info = job->InfoFileName();
      }
      list.Remove(job->Handle());
      if (!keepFiles) {
        // The target file itself is never deleted.
        RemoveFile(part);
        RemoveFile(info);
      }
    }
    PruneSelection();
    list.PostCounts(context_.Post, context_.View);
  }
  Save();
}

void TMonitorThread::RestartJob(TJobId id) {
  TJobList& list = context_.JobList;
  {
    auto lg = list.Guard();
    const auto job = TargetJob(TMonitorCode::mcRestartJob, id);
    if (!job) return;
    auto jg = job->Guard();
    using enum TJobState;
    // Finished jobs may restart too; only running and queued jobs are refused.
    if (job->State != jsStopped && job->State != jsError && job->State != jsFinished) {
      Refuse(TMonitorCode::mcRestartJob, kTextCannotRestart);
      return;
    }
    HideNode(*job);
    job->State = jsQueued;
    ShowNode(*job);
    idleReported_ = false;
    // The size, file date, every figure, the block map, the blocks and each URL's statistics are
    // reset, so the run starts from nothing. If the job is focused, its info and its empty map are
    // shown at once.
    job->FileSize = 0;
    job->FileDate = kNoDate;
    job->Percent = 0;
    job->DoneBytes = 0;
    job->CurrentSpeed = 0;
    job->AverageSpeed = 0;
    job->Elapsed = 0;
    job->Remaining = 0;
    job->Errors = 0;
    job->ResumeState = TResumeState::rsUnknown;
    job->ReleaseBlockMap();
    job->ClearBlocks();
    for (auto& u : job->URLs) u.ClearRunStatistics();
    RefreshJobNode(context_.View, *job);
    if (list.FocusedJob == job->Handle()) {
      context_.View.ShowJobInfo(JobInfoOf(*job));
      context_.View.LoadBlockMap(job->Handle().Number(), job->BlockMapForView());
    }
    list.UpdateActionFlags(context_.View);
    list.PostCounts(context_.Post, context_.View);
  }
  PostCommand(Id(), mcStartNext{false});
  // Saved after the lock is released, like the other commands that change the list.
  Save();
}

void TMonitorThread::SetPriority(TJobId id, std::uint8_t priority) {
  {
    auto lg = context_.JobList.Guard();
    const auto job = TargetJob(TMonitorCode::mcSetPriority, id);
    if (!job) return;
    auto jg = job->Guard();
    // Clamped to 5; for example, a request for 9 stores 5. A priority of 0 makes StartJobs skip
    // the job.
    job->Priority = std::min<std::uint8_t>(priority, 5);
    nsk::ShowJobPriority(context_.View, *job);
  }
  Save();
}

void TMonitorThread::CopyURL(TJobId id, std::int32_t index) {
  auto lg = context_.JobList.Guard();
  const auto job = TargetJob(TMonitorCode::mcCopyURL, id);
  // A negative index, or one past the end of the URL list, does nothing and sends no refusal. The
  // cast to size_t is made only after the sign check.
  if (!job || index < 0) return;
  std::string url;
  {
    auto jg = job->Guard();
    if (static_cast<std::size_t>(index) >= job->URLs.size()) return;
    url = job->URLs[static_cast<std::size_t>(index)].URL;
  }
  context_.View.CopyToClipboard(std::move(url));
}

void TMonitorThread::EditJob(TJobId id) {
  auto lg = context_.JobList.Guard();
  const auto job = TargetJob(TMonitorCode::mcEditJob, id);
  if (!job) return;
  auto jg = job->Guard();
  // The dialog gets values taken under the job's lock. The user's answer returns as mcJobEdited
  // and is checked again there.
  context_.View.ShowEditJobDialog(JobEditOf(*job));
}

void TMonitorThread::JobEdited(const TJobEdit& edit) {
  TJobList& list = context_.JobList;
  {
    auto lg = list.Guard();
    const auto job = TargetJob(TMonitorCode::mcJobEdited, edit.Job);
    if (!job) return;
    {
      auto jg = job->Guard();
      // A running job's files and URLs are its threads': an edit that arrives after the job
      // was started is not applied, and the user hears so.
      if (job->State == TJobState::jsRunning) {
        Refuse(TMonitorCode::mcJobEdited, kTextEditWhileRunning);
        return;
      }
      // The same check AddJob applies to a new job. Only when it names no problem is the edit
      // applied. Then the tree node, the info panel of a focused job and the focus menus are
      // refreshed.
      if (const auto problem = JobEditProblem(edit); !problem.empty()) {
        Refuse(TMonitorCode::mcJobEdited, problem);
        return;
      }
      ApplyJobEdit(*job, edit);
      RefreshJobNode(context_.View, *job);
      if (list.FocusedJob == job->Handle()) context_.View.ShowJobInfo(JobInfoOf(*job));
    }
    RefreshFocusMenus();
  }
  Save();
}

void TMonitorThread::ExploreOrLaunch(TJobId id, bool launch) {
  const TMonitorCode code = launch ? TMonitorCode::mcLaunch : TMonitorCode::mcExplore;
  auto lg = context_.JobList.Guard();
  const auto job = TargetJob(code, id);
  if (!job) return;
  std::string path;
  {
    auto jg = job->Guard();
    // Only a finished job has a target file to open or show. The path is copied under the job's
    // lock, and the view call is made after that lock is released.
    if (job->State != TJobState::jsFinished) {
      Refuse(code, kTextNotFinished);
      return;
    }
    path = job->FileName;
  }
  if (launch)
    context_.View.OpenFile(path);
  else
    context_.View.ExploreFolder(FolderOf(path));
}

void TMonitorThread::RunSkimbler(TJobId id, TSkimblerId skimblerId) {
  auto lg = context_.JobList.Guard();
  const auto job = TargetJob(TMonitorCode::mcRunSkimbler, id);
  if (!job) return;
  auto jg = job->Guard();
  const auto s = job->FindSkimbler(skimblerId);
  const auto thread = JobThreadOf(*job);
  // Starting needs a running job, a stopped connection of that job and a live job thread.
  // StartWorker may still refuse once the run is stopping or ending. The connection and its node
  // are then put back to stopped, so no connection stays idle without a worker.
  if (job->State != TJobState::jsRunning || !s || s->State != TSkimblerState::ssStopped ||
      !thread || !job->Thread) {
    Refuse(TMonitorCode::mcRunSkimbler, kTextCannotRunSkimbler);
    return;
  }
  s->State = TSkimblerState::ssIdle;
  UpdateSkimblerNode(context_.View, *job, *s);
  if (!thread->StartWorker(s)) {
    s->State = TSkimblerState::ssStopped;
    UpdateSkimblerNode(context_.View, *job, *s);
    Refuse(TMonitorCode::mcRunSkimbler, kTextCannotRunSkimbler);
  }
}

void TMonitorThread::StopSkimbler(TJobId id, TSkimblerId skimblerId) {
  auto lg = context_.JobList.Guard();
  const auto job = TargetJob(TMonitorCode::mcStopSkimbler, id);
  if (!job) return;
  auto jg = job->Guard();
  const auto s = job->FindSkimbler(skimblerId);
  // A connection that has stopped already needs nothing.
  if (job->State == TJobState::jsRunning && s && s->State != TSkimblerState::ssStopped && s->Thread)
    s->Thread->RequestStop();
}

void TMonitorThread::AddSkimbler(TJobId id) {
  bool added = false;
  {
    auto lg = context_.JobList.Guard();
    const auto job = TargetJob(TMonitorCode::mcAddSkimbler, id);
    if (!job) return;
    auto jg = job->Guard();
    const auto thread = JobThreadOf(*job);
    // A job has at most 20 connections.
    if (job->State != TJobState::jsRunning || job->ResumeState != TResumeState::rsResumable ||
        !job->AllStarted || !thread || !job->Thread || job->Skimblers.size() >= 20) {
      Refuse(TMonitorCode::mcAddSkimbler, kTextCannotAddSkimbler);
      return;
    }
    // The number comes from the job thread's counter, so connection numbers do not repeat within
    // one run.
    auto s = TSkimbler::Create(job->Handle(), thread->NextSkimblerNumber());
    s->State = TSkimblerState::ssIdle;
    // The worker waits for the job's lock, held here, before it touches the record.
    if (!thread->StartWorker(s)) {
      Refuse(TMonitorCode::mcAddSkimbler, kTextCannotAddSkimbler);
      return;
    }
    // The record is added to the job only after its worker started, so a failed start leaves the
    // job unchanged.
    job->AddSkimbler(s);
    nsk::AddSkimblerNode(context_.View, *job, *s);
    // Kept at 20 at most, so 20 stays 20. The stored connection count grows with the added
    // connection.
    job->SkimblerCount = std::min(job->SkimblerCount + 1, 20);
    if (context_.JobList.FocusedJob == job->Handle()) context_.View.ShowJobInfo(JobInfoOf(*job));
    added = true;
  }
  if (added) Save();
}

void TMonitorThread::DeleteSkimbler(TJobId id, TSkimblerId skimblerId) {
  {
    auto lg = context_.JobList.Guard();
    const auto job = TargetJob(TMonitorCode::mcDeleteSkimbler, id);
    if (!job) return;
    {
      auto jg = job->Guard();
      const auto s = job->FindSkimbler(skimblerId);
      // Only a stopped connection of a running job may be removed, and never the last one counted.
      // SkimblerCount must be at least 2, so the job keeps one.
      if (job->State != TJobState::jsRunning || !s || s->State != TSkimblerState::ssStopped ||
          job->SkimblerCount <= 1) {
        Refuse(TMonitorCode::mcDeleteSkimbler, kTextCannotDeleteSkimbler);
        return;
      }
      job->RemoveSkimbler(s->Handle());
      nsk::RemoveSkimblerNode(context_.View, *s);
      job->SkimblerCount -= 1;
      if (context_.JobList.FocusedJob == job->Handle())
        context_.View.ShowJobInfo(JobInfoOf(*job));
    }
    // Runs after the removal, so a selected handle of the deleted connection leaves the selection.
    PruneSelection();
  }
  Save();
}

// ---- the list-file commands ----
// Each either does nothing (jobs run, or the file cannot be read or written) or clears,
// loads or saves the list and makes the file the current list in the same step: no save can
// come between them and reach the wrong file.

void TMonitorThread::RemoveAllJobs() {
  TJobList& list = context_.JobList;
  auto lg = list.Guard();
  context_.View.BeginTreeUpdate();
  // The jobs are copied first because Remove changes the list. They go from last to first, and
  // each node is removed under its job's lock before the job leaves the list.
  const auto jobs = list.Jobs();
  for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) {
    {
      auto jg = (*it)->Guard();
      RemoveJobNode(context_.View, **it);
    }
    list.Remove((*it)->Handle());
  }
  context_.View.EndTreeUpdate();
  PruneSelection();
}

void TMonitorThread::SwitchList(const std::string& path,
                                std::optional<std::vector<std::shared_ptr<TJob>>> jobs) {
  // jobs is nullopt for SaveListAs, where the jobs stay and only the current path changes. An
  // empty vector, as from NewList, clears the list. In every case the new path is recorded in the
  // context and in the settings.
  if (jobs) {
    RemoveAllJobs();
    auto lg = context_.JobList.Guard();
    context_.View.BeginTreeUpdate();
    for (auto& job : *jobs) {
      context_.JobList.Add(job);
      auto jg = job->Guard();
      ShowNode(*job);
    }
    context_.View.EndTreeUpdate();
  }
  context_.CurrentList = path;
  context_.Settings.Update([&](TRegistryInfo& s) { s.CurListFile = path; });
  if (jobs) {
    ShowFocus();
    context_.JobList.UpdateActionFlags(context_.View);
    context_.JobList.PostCounts(context_.Post, context_.View);
  }
}

void TMonitorThread::ListFileCommand(TMonitorCode code, const std::string& path,
                                     const std::function<TListFileProblem()>& act) {
  TListFileAnswerMessage answer{false, static_cast<std::int32_t>(code), TListFileProblem::None,
                                path, {}};
  // Refused while any job is active (CountActive().Sum() above 0), and then nothing is read or
  // written. StartLatch is set before act runs. The title is taken from the current list after
  // act, so it still names the old list when act failed.
  if (context_.JobList.CountActive().Sum() > 0) {
    answer.Refused = true;
  } else {
    StartLatch = true;
    answer.Problem = act();
  }
  answer.Title = ListTitle(context_.CurrentList);
  context_.Post.Post(std::move(answer));
}

void TMonitorThread::NewList(const std::string& path) {
  ListFileCommand(TMonitorCode::mcNewList, path, [&] {
    // The new file is written before anything changes: a folder that cannot take it leaves
    // the current list as it was.
    if (!TJobList().SaveToFile(path)) return TListFileProblem::SaveFailed;
    SwitchList(path, std::vector<std::shared_ptr<TJob>>{});
    return TListFileProblem::None;
  });
}

void TMonitorThread::OpenList(const std::string& path) {
  ListFileCommand(TMonitorCode::mcOpenList, path, [&] {
    if (!PathExists(path)) return TListFileProblem::Missing;
    // Read into a list of its own first: a file that is not a complete job list is not
    // switched to, since the next save would overwrite it with what could be read.
    TJobList loaded;
    // Complete is set once the file's header and job count have been read. Only then are the
    // loaded jobs taken out and handed to SwitchList.
    if (!loaded.LoadFromFile(path).Complete) return TListFileProblem::Invalid;
    SwitchList(path, loaded.TakeAll());
    return TListFileProblem::None;
  });
}

void TMonitorThread::SaveListAs(const std::string& path) {
  ListFileCommand(TMonitorCode::mcSaveListAs, path, [&] {
    // The same jobs are written to the new path and only the path is switched; nothing is removed
    // or re-added.
    if (!context_.JobList.SaveToFile(path)) return TListFileProblem::SaveFailed;
    SwitchList(path, std::nullopt);
    return TListFileProblem::None;
  });
}

void TMonitorThread::AnswerFileExists(const mcAnswerFileExists& answer) {
  // An answer to a question that was withdrawn (its job stopped meanwhile) finds no thread,
  // or a thread that waits for another question, and is dropped.
  const auto job = context_.JobList.Find(answer.Job);
  if (!job) return;
  // The reply goes to the job's own thread by its id. A job without a thread gets nothing.
  if (const auto thread = JobThreadOf(*job))
    PostRenameReply(thread->Id(), answer.Question, answer.Answer);
}

// Clears the history kept under the program folder held by the context.
void TMonitorThread::ClearHistoryPage() { ClearHistory(context_.ProgramFolder); }

}  // namespace nsk
