// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "engine/joblist.h"
#include "tests/support/engine/recordingpost.h"
#include "tests/support/engine/recordingview.h"

namespace nsk {
namespace {

using enum TJobState;

// Exercises TJobList through a few helpers that build its state by hand. AddJob and AddSkimbler
// create records and attach them. Select feeds a selection message through RebuildSelection,
// ComputeFocus and UpdateActionFlags in that order, and Flags renders the resulting action flags
// as fifteen digits. Expected flags are written as such strings, under a ruler with hex indices.
// Flags 2 and 3 are set by PostCounts, not by the selection steps, so a test that never posts
// counts sees them as zero. Running hints, duplicate URLs, queue picking, filtering and the byte
// counter are checked against the list with a recording view and a recording post.
std::shared_ptr<TJob> AddJob(TJobList& list, TJobState state, std::uint8_t priority = 3,
                             const std::string& url = "") {
  auto job = TJob::Create();
  job->State = state;
  job->Priority = priority;
  // The name comes from the count before Add, so the first job is job0 and the second job1;
  // distinct names give distinct default URLs, so HasURL finds no duplicates among them.
  job->Name = "job" + std::to_string(list.Count());
  TURLInfo u;
  u.URL = url.empty() ? "http://127.0.0.1/" + job->Name : url;
  job->URLs.push_back(u);
  list.Add(job);
  return job;
}

std::shared_ptr<TSkimbler> AddSkimbler(TJob& job, TSkimblerState state) {
  // The second argument counts up from 1 as connections are added: the first gets 1, the second 2.
  auto s = TSkimbler::Create(job.Handle(), static_cast<std::int32_t>(job.Skimblers.size()) + 1);
  s->State = state;
  job.AddSkimbler(s);
  return s;
}

// The flags as a string of 15 digits, index 0 first.
std::string Flags(const TJobList& list) {
  std::string f;
  // Each index is cast to TAction in turn, so position i of the string is action i.
  for (std::size_t i = 0; i < kActionFlagCount; ++i) f += list.IsEnabled(static_cast<TAction>(i)) ? '1' : '0';
  return f;
}

// Reduces handles to their numbers, the form a selection message carries; RebuildSelection has to
// find the records again from these numbers.
mcSelectionChanged SelectionOf(const std::vector<JobHandle>& jobs,
                               const std::vector<SkimblerHandle>& skimblers) {
  mcSelectionChanged c;
  for (const auto& j : jobs) c.Jobs.push_back(j.Number());
  for (const auto& s : skimblers) c.Skimblers.push_back(s.Number());
  return c;
}

// Runs the three steps in the order the list needs: the selection first, then the focus drawn from
// it, then the flags from both. The view is thrown away afterwards; only the list's own state is
// checked.
void Select(TJobList& list, std::vector<JobHandle> jobs, std::vector<SkimblerHandle> skimblers) {
  test::TRecordingView view;
  list.RebuildSelection(SelectionOf(jobs, skimblers));
  list.ComputeFocus();
  list.UpdateActionFlags(view);
}

TEST(JobList, AFreshListHasNoRunningJobHint) {
  TJobList list;
  test::TRecordingView view;
  // A list with no running job still shows one placeholder line, not an empty list.
  list.RebuildRunningHints(view);
  EXPECT_EQ(view.RunningHints(), std::vector<std::string>{"没有运行中的任务"});
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(Flags(list), "000000000000000");
  EXPECT_EQ(list.ViewFilter, 0);
}

TEST(JobList, RunningHintsNameEveryRunningJobInListOrder) {
  TJobList list;
  auto a = AddJob(list, jsRunning);
  AddJob(list, jsQueued);
  auto c = AddJob(list, jsRunning);
  a->Name = "a.zip";
  a->Percent = 42;
  c->Name = "下载.iso";
  c->Percent = 100;
  test::TRecordingView view;
  list.RebuildRunningHints(view);
  // Each running job gives one line, name-->[percent%], in list order; the queued job between them
  // gives none.
  EXPECT_EQ(view.RunningHints(), (std::vector<std::string>{"a.zip-->[42%]", "下载.iso-->[100%]"}));
  // Rebuilding with the same lines does not call the view again, so ShowRunningHints stays at one
  // call.
  list.RebuildRunningHints(view);
  EXPECT_EQ(view.CountOf("ShowRunningHints"), 1) << "unchanged lines are not sent again";
  // With both jobs stopped the lines change back to the placeholder, which is sent, making two
  // calls.
  a->State = c->State = jsStopped;
  list.RebuildRunningHints(view);
  EXPECT_EQ(view.RunningHints(), std::vector<std::string>{"没有运行中的任务"});
  EXPECT_EQ(view.CountOf("ShowRunningHints"), 2);
}

TEST(JobList, AJobAndOneOfItsConnectionsTogetherDisableEverythingAndFocusNothing) {
  TJobList list;
  auto job = AddJob(list, jsRunning);
  job->ResumeState = TResumeState::rsResumable;
  job->FileSize = 1000;
  auto s = AddSkimbler(*job, TSkimblerState::ssStopped);
  AddSkimbler(*job, TSkimblerState::ssIdle);
  Select(list, {job->Handle()}, {});
  // Proves that the job alone enables something, so the zeros below come from mixing a job with
  // one of its connections.
  ASSERT_NE(Flags(list), "000000000000000");
  Select(list, {job->Handle()}, {s->Handle()});
  EXPECT_EQ(Flags(list), "000000000000000");
  EXPECT_TRUE(list.FocusedJob.IsNone());
  EXPECT_TRUE(list.FocusedSkimbler.IsNone());
  // An empty selection enables nothing as well.
  Select(list, {}, {});
  EXPECT_EQ(Flags(list), "000000000000000");
}

TEST(JobList, FlagsForOneSelectedJob) {
  struct Case {
    TJobState state;
    TResumeState resume;
    const char* flags;  // index 0 .. 14; 2 and 3 belong to the counts
  };
  using enum TResumeState;
  // Single-job expectations, e.g. a running job enables index 1 and the last two, plus index 11
  // with rsResumable; a finished job enables what a stopped one does, except index 0, and adds 7
  // and 8.
  const Case cases[] = {
      //                       0123456789ABCDE
      {jsStopped, rsUnknown, "100011100000011"},
      {jsError, rsUnknown, "100011100000011"},
      {jsFinished, rsUnknown, "000011111000011"},
      {jsQueued, rsUnknown, "010000000000011"},
      {jsRunning, rsUnknown, "010000000000011"},
      {jsRunning, rsResumable, "010000000001011"},
      {jsStopped, rsResumable, "100011100000011"},
  };
  for (const auto& c : cases) {
    TJobList list;
    auto job = AddJob(list, c.state);
    job->ResumeState = c.resume;
    Select(list, {job->Handle()}, {});
    EXPECT_EQ(Flags(list), c.flags) << ToInt(c.state) << " " << ToInt(c.resume);
    // A single selected job becomes the focused job, and no connection is focused.
    EXPECT_EQ(list.FocusedJob, job->Handle());
    EXPECT_TRUE(list.FocusedSkimbler.IsNone());
  }
}

TEST(JobList, FlagsForOneSelectedConnection) {
  struct Case {
    const char* what;
    TJobState job;
    TResumeState resume;
    std::int32_t size;
    TSkimblerState state;
    int connections;
    const char* flags;
  };
  using enum TResumeState;
  using enum TSkimblerState;
  // E.g. a stopped connection of a running resumable 100-byte job enables 9, 11 and 12 when it has
  // a sibling, and loses 12 when it is the only one; an unknown size or rsNoResume leaves just 10,
  // and a stopped job leaves nothing.
  const Case cases[] = {
      //                                                                 0123456789ABCDE
      {"stopped, running job, two connections", jsRunning, rsResumable, 100, ssStopped, 2, "000000000101100"},
      {"stopped, the only connection", jsRunning, rsResumable, 100, ssStopped, 1, "000000000101000"},
      {"working", jsRunning, rsResumable, 100, ssReceiving, 2, "000000000011000"},
      {"size unknown", jsRunning, rsResumable, 0, ssIdle, 2, "000000000010000"},
      {"not resumable", jsRunning, rsNoResume, 100, ssIdle, 2, "000000000010000"},
      {"job stopped", jsStopped, rsResumable, 100, ssStopped, 2, "000000000000000"},
  };
  for (const auto& c : cases) {
    TJobList list;
    auto job = AddJob(list, c.job);
    job->ResumeState = c.resume;
    job->FileSize = c.size;
    auto s = AddSkimbler(*job, c.state);
    // Adds connections minus one idle siblings after the connection that is selected.
    for (int i = 1; i < c.connections; ++i) AddSkimbler(*job, ssIdle);
    Select(list, {}, {s->Handle()});
    EXPECT_EQ(Flags(list), c.flags) << c.what;
    // Selecting a connection focuses it and also focuses its job.
    EXPECT_EQ(list.FocusedSkimbler, s->Handle()) << c.what;
    EXPECT_EQ(list.FocusedJob, job->Handle()) << c.what;
  }
}

TEST(JobList, FlagsForSeveralSelectedJobs) {
  struct Case {
    std::vector<TJobState> states;
    const char* flags;
  };
  // Several jobs enable less than each would alone: stopped with finished keeps only index 6,
  // although 4, 5, 13 and 14 are on for each of them singly.
  const Case cases[] = {
      //                              0123456789ABCDE
      {{jsStopped, jsFinished}, "000000100000000"},
      {{jsStopped, jsError}, "100000100000000"},
      {{jsRunning, jsQueued}, "010000000000000"},
      {{jsRunning, jsStopped}, "000000000000000"},
  };
  for (const auto& c : cases) {
    TJobList list;
    std::vector<JobHandle> selected;
    for (auto s : c.states) selected.push_back(AddJob(list, s)->Handle());
    Select(list, selected, {});
    EXPECT_EQ(Flags(list), c.flags);
    // With more than one job selected, no job is focused.
    EXPECT_TRUE(list.FocusedJob.IsNone());
  }
}

TEST(JobList, SeveralConnectionsSelectedEnableNothing) {
  TJobList list;
  auto job = AddJob(list, jsRunning);
  auto a = AddSkimbler(*job, TSkimblerState::ssStopped);
  auto b = AddSkimbler(*job, TSkimblerState::ssStopped);
  // Two connections, even of the same job, enable nothing.
  Select(list, {}, {a->Handle(), b->Handle()});
  EXPECT_EQ(Flags(list), "000000000000000");
}

TEST(JobList, AFreedSelectedRecordEnablesNothing) {
  TJobList list;
  auto stopped = AddJob(list, jsStopped);
  JobHandle gone;
  SkimblerHandle goneConnection;
  {
    auto j = TJob::Create();
    gone = j->Handle();
    goneConnection = AddSkimbler(*j, TSkimblerState::ssStopped)->Handle();
  }
  Select(list, {gone}, {});
  EXPECT_EQ(Flags(list), "000000000000000");
  // A number whose job is gone selects nothing: the rest of the selection stands alone.
  Select(list, {stopped->Handle()}, {});
  const std::string alone = Flags(list);
  // The freed job's number is dropped, so the flags equal those of the stopped job alone.
  Select(list, {stopped->Handle(), gone}, {});
  EXPECT_EQ(Flags(list), alone);
  Select(list, {}, {goneConnection});
  EXPECT_EQ(Flags(list), "000000000000000");
  EXPECT_TRUE(list.FocusedJob.IsNone());
  EXPECT_TRUE(list.FocusedSkimbler.IsNone());
}

TEST(JobList, RebuildSelectionTakesTheListedNodesInOrder) {
  TJobList list;
  auto a = AddJob(list, jsStopped);
  auto b = AddJob(list, jsStopped);
  auto s = AddSkimbler(*a, TSkimblerState::ssIdle);
  const auto gone = TJob::Create();  // never listed
  // The message lists b before a, with an unlisted job between them; the selection keeps b, then
  // a.
  auto selection = SelectionOf({b->Handle(), gone->Handle(), a->Handle()}, {s->Handle()});
  // A fresh id that never named a connection is dropped like the unlisted job.
  selection.Skimblers.push_back(TSkimblerId{NewHandleId()});
  list.RebuildSelection(selection);
  EXPECT_EQ(list.SelectedJobs, (std::vector<JobHandle>{b->Handle(), a->Handle()}))
      << "numbers of jobs that are not listed select nothing";
  EXPECT_EQ(list.SelectedSkimblers, std::vector<SkimblerHandle>{s->Handle()});
  // An empty message clears both selections.
  list.RebuildSelection({});
  EXPECT_TRUE(list.SelectedJobs.empty());
  EXPECT_TRUE(list.SelectedSkimblers.empty());
}

TEST(JobList, HasURLIgnoresLetterCase) {
  TJobList list;
  auto listed = AddJob(list, jsFinished, 3, "http://Example.COM/File.zip");
  auto other = TJob::Create();
  TURLInfo u;
  u.URL = "HTTP://example.com/file.ZIP";
  other->URLs.push_back(u);
  // URLs are compared without regard to letter case, so scheme, host and path in another case
  // still match.
  EXPECT_TRUE(list.HasURL(other->Handle()));
  other->URLs[0].URL = "http://example.com/file.zip2";
  EXPECT_FALSE(list.HasURL(other->Handle()));
  EXPECT_FALSE(list.HasURL(listed->Handle())) << "a job is no duplicate of itself";
  // A plain string is checked the same way; an empty one matches nothing.
  EXPECT_TRUE(list.HasURL("http://EXAMPLE.com/file.zip"));
  EXPECT_FALSE(list.HasURL(""));
  EXPECT_FALSE(list.HasURL(TJob::Create()->Handle())) << "a job without URL";
  // Only the first URL of a listed job counts.
  TURLInfo mirror;
  mirror.URL = "http://mirror/file.zip";
  listed->URLs.push_back(mirror);
  EXPECT_FALSE(list.HasURL("http://mirror/file.zip"));
}

TEST(JobList, PostCountsSendsTotalRunningAndQueued) {
  struct Case {
    std::vector<TJobState> states;
    std::int64_t wParam, lParam;
    bool startAll, stopAll;
  };
  // wParam is the total count; lParam puts the running count in the high 16 bits and the queued
  // count in the low ones, e.g. one of each gives 1<<16 | 1 = 65537, two running give 131072.
  const Case cases[] = {
      {{jsRunning, jsQueued, jsStopped}, 3, 65537, true, true},
      {{}, 0, 0, false, false},
      {{jsRunning, jsRunning}, 2, 2 << 16, false, true},
      {{jsFinished, jsError, jsQueued}, 3, 1, true, true},
      {{jsFinished}, 1, 0, true, false},
  };
  for (const auto& c : cases) {
    TJobList list;
    for (auto s : c.states) AddJob(list, s);
    test::TRecordingPost post;
    test::TRecordingView view;
    // Exactly one message is posted, with code 3031, and the flags are also passed to the view.
    list.PostCounts(post, view);
    EXPECT_EQ(view.Flags(), list.Flags()) << "the view hears of the flags";
    const auto messages = post.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(MessageCode(messages[0]), 3031u);
    EXPECT_EQ(WParamOf(messages[0]), c.wParam);
    EXPECT_EQ(LParamOf(messages[0]), c.lParam);
    // In these cases StopAll is on exactly when some job is running or queued.
    EXPECT_EQ(list.IsEnabled(TAction::StartAll), c.startAll);
    EXPECT_EQ(list.IsEnabled(TAction::StopAll), c.stopAll);
    const TActiveCounts n = list.CountActive();
    // CountActive yields the same numbers, packed the same way.
    EXPECT_EQ((static_cast<std::int64_t>(n.Running) << 16) | n.Queued, c.lParam);
  }
}

TEST(JobList, UpdateActionFlagsLeavesTheCountFlagsAlone) {
  TJobList list;
  AddJob(list, jsQueued);
  test::TRecordingPost post;
  test::TRecordingView view;
  list.PostCounts(post, view);
  // The count flag at index 3, set by PostCounts for the queued job, survives an empty selection,
  // while every other flag stays zero.
  Select(list, {}, {});
  EXPECT_EQ(Flags(list), "000100000000000");
}

TEST(JobList, PickNextJobChoosesByPriorityThenListOrder) {
  struct J {
    TJobState state;
    std::uint8_t priority;
  };
  struct Case {
    const char* what;
    std::vector<J> jobs;
    std::int32_t maxJobs;
    int chosen;  // index, -1 = none
    bool more;
  };
  // Only queued jobs with a priority above 0 are candidates; the highest priority wins and ties go
  // to the earliest listed. The free slots are maxJobs minus the running jobs, and More is set
  // when a further candidate and a further slot remain after the pick, as in "earliest of equals"
  // with two slots and two queued jobs.
  const Case cases[] = {
      {"highest priority", {{jsQueued, 2}, {jsQueued, 4}, {jsQueued, 3}}, 5, 1, true},
      {"earliest of equals", {{jsQueued, 5}, {jsStopped, 5}, {jsQueued, 5}}, 2, 0, true},
      {"priority 0 never starts", {{jsQueued, 0}}, 3, -1, false},
      {"priority 0 is no candidate", {{jsQueued, 0}, {jsQueued, 1}}, 3, 1, false},
      {"no free slot", {{jsRunning, 3}, {jsRunning, 3}, {jsQueued, 5}}, 2, -1, false},
      {"one free slot: no more", {{jsRunning, 3}, {jsQueued, 5}, {jsQueued, 4}}, 2, 1, false},
      {"one candidate: no more", {{jsQueued, 1}}, 3, 0, false},
      {"only queued jobs are candidates", {{jsStopped, 5}, {jsError, 5}, {jsFinished, 5}}, 3, -1, false},
      {"MaxJobs 0", {{jsQueued, 5}}, 0, -1, false},
      {"more running than MaxJobs", {{jsRunning, 1}, {jsRunning, 1}, {jsQueued, 5}}, 1, -1, false},
  };
  for (const auto& c : cases) {
    TJobList list;
    std::vector<std::shared_ptr<TJob>> jobs;
    for (const auto& j : c.jobs) jobs.push_back(AddJob(list, j.state, j.priority));
    const TNextJob next = list.PickNextJob(c.maxJobs);
    if (c.chosen < 0) {
      EXPECT_TRUE(next.Job.IsNone()) << c.what;
    } else {
      EXPECT_EQ(next.Job, jobs[static_cast<std::size_t>(c.chosen)]->Handle()) << c.what;
    }
    EXPECT_EQ(next.More, c.more) << c.what;
  }
}

TEST(JobList, TheQueueFillsItsSlotsOneJobAtATime) {
  TJobList list;
  AddJob(list, jsRunning, 3);
  auto p3 = AddJob(list, jsQueued, 3);
  auto p5a = AddJob(list, jsQueued, 5);
  auto p5b = AddJob(list, jsQueued, 5);
  // One job running out of three slots leaves two free, and there are two candidates of priority
  // 5, so the first of them is picked with More set.
  TNextJob next = list.PickNextJob(3);
  EXPECT_EQ(next.Job, p5a->Handle());
  EXPECT_TRUE(next.More);
  p5a->State = jsRunning;
  next = list.PickNextJob(3);
  // Two jobs now run, leaving one slot for p5b, so More is false.
  EXPECT_EQ(next.Job, p5b->Handle());
  EXPECT_FALSE(next.More);
  p5b->State = jsRunning;
  next = list.PickNextJob(3);
  EXPECT_TRUE(next.Job.IsNone());
  // The finished job frees a slot, so the lower-priority p3 is picked next.
  p5a->State = jsFinished;
  EXPECT_EQ(list.PickNextJob(3).Job, p3->Handle());
}

TEST(JobList, MembershipAndFilter) {
  TJobList list;
  auto a = AddJob(list, jsStopped);
  auto b = AddJob(list, jsRunning);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Find(b->Handle()), b);
  // Find returns nullptr for a job that was never added; Remove hands back the job it removed.
  EXPECT_EQ(list.Find(TJob::Create()->Handle()), nullptr);
  EXPECT_EQ(list.Remove(a->Handle()), a);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Jobs().front(), b);
  // Adding nullptr is ignored, and the count stays 1.
  list.Add(nullptr);
  EXPECT_EQ(list.Count(), 1);
  struct Case {
    std::uint8_t filter;
    bool passes;
  };
  for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{3, false}}) {
    list.ViewFilter = c.filter;
    // For the running job b, filters 0 and 1 pass and filters 2 and 3 do not.
    EXPECT_EQ(list.PassesFilter(*b), c.passes) << int(c.filter);
  }
}

TEST(JobList, TheByteCounterTicks) {
  TJobList list;
  list.Counter.Add(1000);
  list.Counter.Add(24);
  // TakeTick gives the bytes since the previous tick as Delta and the running sum as Total: 1000 +
  // 24 = 1024 for both on the first tick.
  TByteCounter::TTick t = list.Counter.TakeTick();
  EXPECT_EQ(t.Delta, 1024);
  EXPECT_EQ(t.Total, 1024);
  list.Counter.Add(3LL << 30);  // beyond 2 GiB in all
  t = list.Counter.TakeTick();
  EXPECT_EQ(t.Delta, 3LL << 30);
  EXPECT_EQ(t.Total, 1024 + (3LL << 30));
  // A tick with nothing added since the last one has a Delta of 0.
  EXPECT_EQ(list.Counter.TakeTick().Delta, 0);
}

}  // namespace
}  // namespace nsk
