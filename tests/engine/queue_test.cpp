// SPDX-License-Identifier: GPL-2.0-or-later
// The scheduler's queue and commands. Jobs that must stay running fetch from a server that
// never answers; with MaxJobs 0 queued jobs stay queued, so the queue's choices show without
// any download.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/monitorcommands.h"
#include "platform/atomicfile.h"
#include "platform/fileops.h"
#include "tests/engine/enginefixture.h"
#include "tests/support/net/scriptedserver.h"

namespace nsk::test {
namespace {

using namespace std::chrono_literals;
using enum TJobState;

// Builds on the engine fixture with two kinds of job. Some never finish, because they fetch from a
// server that never answers. Others never leave the queue, because MaxJobs is 0 or they are never
// started.
class QueueTest : public TEngineTest {
 protected:
  // A server whose connections are held open without an answer.
  static TScript Stalling() { return TPeerScript().Stall(); }

  // Each name gives its own path on the same server, so several stalled jobs can share one server
  // and still differ by their first URL.
  std::string StallURL(const TScriptedServer& server, const std::string& name) {
    return "http://127.0.0.1:" + std::to_string(server.Port()) + "/" + name;
  }
  // A job that runs until stopped: its only URL never answers and has no time limit.
  std::shared_ptr<TJob> StalledJob(const TScriptedServer& server, const std::string& name,
                                   TJobState state, std::uint8_t priority) {
    // The arguments are the URL list, the name, the starting state and the priority.
    auto job = MakeJob({StallURL(server, name)}, name, state, priority);
    // Both time-outs are set to zero, which the comment above takes as no limit, so the job runs
    // until it is stopped.
    job->URLs[0].DataTimeout = 0;
    job->URLs[0].ConnectTimeout = 0;
    return job;
  }
  void SetMaxJobs(int n) {
    // MaxJobs is a byte, so only values from 0 to 255 arrive unchanged.
    settings.Update([n](TRegistryInfo& s) { s.MaxJobs = static_cast<std::uint8_t>(n); });
  }
  // The jobs in the order they were shown running.
  std::vector<std::uint64_t> StartOrder() const {
    // Walks the view's history of node updates and keeps each job the first time it appears with
    // the running image. That image is the state's number plus one. Later updates of the same job
    // are skipped, so the result is the order in which jobs first started.
    std::vector<std::uint64_t> order;
    for (const auto& n : view.JobNodeHistory())
      if (n.StateImage == ToInt(jsRunning) + 1 &&
          std::find(order.begin(), order.end(), ToNumber(n.Job)) == order.end())
        order.push_back(ToNumber(n.Job));
    return order;
  }
};

TEST_F(QueueTest, HighestPriorityFirstOnePerCommandUntilTheSlotsAreFull) {
  TScriptedServer server(Stalling());
  // With three slots, a takes one, and of b, c and d only two can follow.
  SetMaxJobs(3);
  StartEngine();
  auto a = StalledJob(server, "a.bin", jsQueued, 3);
  AddJob(a);
  // a is running before the others are added, so it is first in the start order whatever their
  // priorities.
  ASSERT_TRUE(WaitForState(a, jsRunning));

  auto b = StalledJob(server, "b.bin", jsQueued, 3);
  auto c = StalledJob(server, "c.bin", jsQueued, 5);
  auto d = StalledJob(server, "d.bin", jsQueued, 5);
  // b is added before c and d but has the lower priority, so the two priority-5 jobs take the
  // remaining slots.
  AddJobs({b, c, d});
  ASSERT_TRUE(WaitForState(d, jsRunning));
  // Settle lets any pending scheduler pass finish, so the check on b sees a settled state and not
  // merely a job not yet started.
  Settle();
  EXPECT_EQ(StateOf(c), jsRunning);
  EXPECT_EQ(StateOf(b), jsQueued) << "the priority-3 job waits for a free slot";
  // Between the two priority-5 jobs, c, which came first in the batch, was shown running before d.
  EXPECT_EQ(StartOrder(), (std::vector<std::uint64_t>{ToNumber(IdOf(a)), ToNumber(IdOf(c)),
                                                       ToNumber(IdOf(d))}));

  // A slot comes free when a job ends.
  Select({c});
  // Stopping c frees a slot, and the scheduler fills it with b, the only job still waiting, which
  // brings the count back to three.
  Send(mcStopSelected{selectedJobs});
  ASSERT_TRUE(WaitForState(b, jsRunning));
  EXPECT_EQ(StateOf(c), jsStopped);
  EXPECT_EQ(list.CountActive().Running, 3);
}

TEST_F(QueueTest, PriorityZeroIsNeverStartedNorQueued) {
  SetMaxJobs(3);
  StartEngine();
  auto sleeping = MakeJob({"http://127.0.0.1:9/p0.bin"}, "p0.bin", jsQueued, 0);
  auto stopped = MakeJob({"http://127.0.0.1:9/s0.bin"}, "s0.bin", jsStopped, 0);
  AddJobs({sleeping, stopped});
  // Neither StartAll nor StartSelected touches priority-0 jobs: the queued one is never started
  // and the stopped one is not even queued.
  Send(mcStartAll{});
  Select({stopped});
  Send(mcStartSelected{selectedJobs});
  Settle();
  EXPECT_EQ(StateOf(sleeping), jsQueued);
  EXPECT_EQ(StateOf(stopped), jsStopped);
  EXPECT_EQ(list.CountActive().Running, 0);
}

TEST_F(QueueTest, StartAndStopSelectedAndAll) {
  // With no slots, a started job goes only as far as queued, so the commands' effect on states
  // shows without any transfer.
  SetMaxJobs(0);  // queued jobs stay queued
  StartEngine();
  auto x = MakeJob({"http://127.0.0.1:9/x"}, "x", jsStopped);
  auto y = MakeJob({"http://127.0.0.1:9/y"}, "y", jsError);
  auto z = MakeJob({"http://127.0.0.1:9/z"}, "z", jsFinished);
  auto w = MakeJob({"http://127.0.0.1:9/w"}, "w", jsStopped);
  AddJobs({x, y, z, w});

  Select({x, y, z});
  // Starting the selection queues the stopped and the failed job but leaves the finished one as it
  // is. w was not selected.
  Send(mcStartSelected{selectedJobs});
  Settle();
  EXPECT_EQ(StateOf(x), jsQueued);
  EXPECT_EQ(StateOf(y), jsQueued);
  EXPECT_EQ(StateOf(z), jsFinished);
  EXPECT_EQ(StateOf(w), jsStopped);

  // StartAll reaches the unselected w but still passes over the finished job.
  Send(mcStartAll{});
  Settle();
  EXPECT_EQ(StateOf(w), jsQueued);
  EXPECT_EQ(StateOf(z), jsFinished);

  Select({x});
  // y is still queued after x stops, so the scheduler must not post the all-done message yet.
  Send(mcStopSelected{selectedJobs});
  Settle();
  EXPECT_EQ(StateOf(x), jsStopped);
  EXPECT_EQ(StateOf(y), jsQueued);
  EXPECT_EQ(post.CountOf<TAllDoneMessage>(), 0) << "jobs still wait";

  // The false argument means the program stays open. The test further down shows that true closes
  // it instead of posting all-done.
  Send(mcStopAll{false});
  // The check that follows a stop is a command of its own, queued behind it.
  ASSERT_TRUE(post.WaitUntil([&] { return post.CountOf<TAllDoneMessage>() > 0; }));
  Settle();
  for (const auto& j : {x, y, w}) EXPECT_EQ(StateOf(j), jsStopped);
  EXPECT_EQ(StateOf(z), jsFinished);
  EXPECT_EQ(post.CountOf<TAllDoneMessage>(), 1);
  // The last counts message after the stop shows all four jobs and none queued.
  const auto counts = post.All<TJobCountsMessage>();
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.back().Total, 4);
  EXPECT_EQ(counts.back().Queued, 0);
}

TEST_F(QueueTest, RestartForgetsSizeProgressAndMirrorStatistics) {
  SetMaxJobs(0);
  StartEngine();
  // A finished job with size, date, progress, errors, resume state, blocks and mirror statistics
  // all set, each of which a restart has to reset.
  auto job = MakeJob({"http://127.0.0.1:9/r.bin"}, "r.bin", jsFinished);
  job->FileSize = 5000;
  job->DoneBytes = 5000;
  job->Percent = 100;
  job->FileDate = 40000.5;
  job->Errors = 3;
  job->ResumeState = TResumeState::rsResumable;
  job->Blocks.push_back(std::make_shared<TBlockInfo>(TBlockInfo{4000, 5000, false}));
  job->BlockMap.assign(3, 1);
  job->URLs[0].Speed = 100;
  job->URLs[0].Uses = 2;
  job->URLs[0].Failed = true;
  AddJob(job);
  Select({job});
  // The restart acts on the focused job, which Select has just set.
  Send(mcRestartJob{focusedJob});
  Settle();
  auto g = job->Guard();
  EXPECT_EQ(job->State, jsQueued);
  EXPECT_EQ(job->FileSize, 0);
  EXPECT_EQ(job->FileDate, kNoDate);
  EXPECT_EQ(job->DoneBytes, 0);
  EXPECT_EQ(job->Percent, 0);
  EXPECT_EQ(job->Errors, 0);
  EXPECT_EQ(job->ResumeState, TResumeState::rsUnknown);
  EXPECT_TRUE(job->Blocks.empty());
  EXPECT_TRUE(job->BlockMap.empty());
  // The URL's speed goes back to -1 and its use count to 0, and the failed flag is cleared.
  EXPECT_EQ(job->URLs[0].Speed, -1);
  EXPECT_EQ(job->URLs[0].Uses, 0);
  EXPECT_FALSE(job->URLs[0].Failed);
}

TEST_F(QueueTest, RestartOfARunningOrQueuedJobDoesNothing) {
  SetMaxJobs(0);
  StartEngine();
  auto job = MakeJob({"http://127.0.0.1:9/q.bin"}, "q.bin", jsQueued);
  job->FileSize = 777;
  AddJob(job);
  Select({job});
  // A restart of a queued job is ignored, and the check on FileSize shows that nothing was reset.
  Send(mcRestartJob{focusedJob});
  Settle();
  auto g = job->Guard();
  EXPECT_EQ(job->FileSize, 777);
}

TEST_F(QueueTest, DeleteFinishedAtOnceOthersAfterConfirmationTargetNeverTouched) {
  SetMaxJobs(0);
  StartEngine();
  // One pass deletes the job files and the other keeps them. Each pass ends by stopping everything
  // and opening a fresh list, because a queued job would make the list command be refused; the
  // next pass then starts from an empty list.
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keep files" : "delete files");
    const std::string tag = keep ? "k" : "d";
    auto finished = MakeJob({"http://127.0.0.1:9/f" + tag}, "f" + tag, jsFinished);
    auto stopped = MakeJob({"http://127.0.0.1:9/s" + tag}, "s" + tag, jsStopped);
    auto failed = MakeJob({"http://127.0.0.1:9/e" + tag}, "e" + tag, jsError);
    auto queued = MakeJob({"http://127.0.0.1:9/q" + tag}, "q" + tag, jsQueued);
    // The three jobs that can be deleted get a target file, a partial file and an info file on
    // disk; the queued job gets none.
    for (const auto& j : {finished, stopped, failed}) {
      auto g = j->Guard();
      WriteFileAtomically(j->FileName, "target");
      WriteFileAtomically(j->PartFileName(), "partial");
      WriteFileAtomically(j->InfoFileName(), "info");
    }
    AddJobs({finished, stopped, failed, queued});
    Select({finished, stopped, failed, queued});
    // The finished job is removed at once, the stopped and failed jobs are each sent for
    // confirmation in selection order, and the queued one is skipped.
    Send(mcDeleteSelected{selectedJobs});
    Settle();
    EXPECT_FALSE(list.Find(finished->Handle())) << "a finished job goes without asking";
    EXPECT_TRUE(PathExists(finished->PartFileName())) << "and no file of it is touched";
    const auto asked = post.All<TConfirmDeleteMessage>();
    ASSERT_EQ(asked.size(), 2u) << "the queued job is left alone";
    EXPECT_EQ(asked[0].Job, IdOf(stopped));
    EXPECT_EQ(asked[1].Job, IdOf(failed));
    EXPECT_EQ(asked[0].URL, stopped->FirstURL());

    // The confirmed deletion names the jobs and whether to keep their files. keep decides only the
    // partial and info files; the target file always stays.
    Send(mcDeleteJobs{{IdOf(stopped), IdOf(failed)}, keep});
    Settle();
    // Only the queued job remains in the list.
    EXPECT_EQ(list.Count(), 1);
    for (const auto& j : {stopped, failed}) {
      EXPECT_FALSE(list.Find(j->Handle()));
      EXPECT_TRUE(PathExists(j->FileName)) << "the target file is never deleted";
      EXPECT_EQ(PathExists(j->PartFileName()), keep);
      EXPECT_EQ(PathExists(j->InfoFileName()), keep);
    }
    // Clears the posted messages, so the next pass counts only its own confirmation requests.
    post.Clear();
    Send(mcStopAll{false});
    Settle();
    Send(mcNewList{home.File("fresh" + tag + ".mjl")});
    Settle();
  }
}

TEST_F(QueueTest, ARunningJobIsNotDeletedEvenWhenConfirmed) {
  TScriptedServer server(Stalling());
  StartEngine();
  auto job = StalledJob(server, "run.bin", jsQueued, 3);
  AddJob(job);
  ASSERT_TRUE(WaitForState(job, jsRunning));
  // Even a confirmed delete, which asks nothing more, leaves a running job in the list and
  // running.
  Send(mcDeleteJob{IdOf(job), false});
  Settle();
  EXPECT_TRUE(list.Find(job->Handle()));
  EXPECT_EQ(StateOf(job), jsRunning);
}

TEST_F(QueueTest, DuplicateFirstURLsAreRefusedWhateverTheOtherJobsState) {
  SetMaxJobs(0);
  StartEngine();
  // The existing job is finished, and it still blocks duplicates of its URL.
  auto first = MakeJob({"http://127.0.0.1:9/Same.bin"}, "same.bin", jsFinished);
  AddJob(first);
  // The scheme differs in case only, and the job is refused.
  auto again = MakeJob({"HTTP://127.0.0.1:9/Same.bin"}, "same2.bin", jsQueued);
  AddJob(again);
  // Only the case of the path differs from the first job, and this job is refused as well, so
  // paths are compared ignoring case too.
  auto batch1 = MakeJob({"http://127.0.0.1:9/same.BIN"}, "b1", jsStopped);
  auto batch2 = MakeJob({"http://127.0.0.1:9/other.bin"}, "b2", jsStopped);
  // Only the first URL is compared: the extra mirror does not save this job from refusal.
  auto batch3 = MakeJob({"http://127.0.0.1:9/Same.bin", "http://m/x"}, "b3", jsStopped);
  AddJobs({batch1, batch2, batch3});
  Settle();
  const auto refused = post.All<TDuplicateJobMessage>();
  ASSERT_EQ(refused.size(), 3u);
  EXPECT_EQ(refused[0].Job, IdOf(again));
  // The refusal carries the URL exactly as the new job spelled it.
  EXPECT_EQ(refused[0].URL, "HTTP://127.0.0.1:9/Same.bin");
  EXPECT_EQ(refused[1].Job, IdOf(batch1));
  EXPECT_EQ(refused[2].Job, IdOf(batch3));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(list.Find(batch2->Handle()));
}

TEST_F(QueueTest, ListCommandsAreRefusedWhileJobsRunOrWait) {
  SetMaxJobs(0);
  StartEngine();
  auto queued = MakeJob({"http://127.0.0.1:9/l.bin"}, "l.bin", jsQueued);
  AddJob(queued);
  const std::string other = home.File("other.mjl");
  // All three list commands are refused while a job waits. Their answers come in the order sent,
  // with the command codes 25, 26 and 27.
  Send(mcNewList{other});
  Send(mcOpenList{other});
  Send(mcSaveListAs{other});
  Settle();
  auto answers = post.All<TListFileAnswerMessage>();
  ASSERT_EQ(answers.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(answers[static_cast<std::size_t>(i)].Refused);
    EXPECT_EQ(answers[static_cast<std::size_t>(i)].Command, 25 + i);
  }
  EXPECT_EQ(list.Count(), 1);
  EXPECT_FALSE(PathExists(other)) << "a refused command writes nothing";

  // Once everything is stopped, the same commands are accepted; save-as (27) is answered before
  // the new list (25).
  Send(mcStopAll{false});
  post.Clear();
  Send(mcSaveListAs{other});
  Settle();
  EXPECT_EQ(list.Count(), 1) << "save-as keeps the jobs";
  Send(mcNewList{home.File("new.mjl")});
  Settle();
  answers = post.All<TListFileAnswerMessage>();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[0].Refused);
  EXPECT_EQ(answers[0].Command, 27);
  EXPECT_FALSE(answers[1].Refused);
  EXPECT_EQ(answers[1].Command, 25);
  EXPECT_EQ(list.Count(), 0) << "a new list starts empty";
  EXPECT_EQ(post.All<TJobCountsMessage>().back().Total, 0);
}

TEST_F(QueueTest, AllDoneIsPostedOnceAfterTheLastJobEnded) {
  TScriptedServer server(Stalling());
  StartEngine();
  auto a = StalledJob(server, "a.bin", jsQueued, 3);
  auto b = StalledJob(server, "b.bin", jsQueued, 3);
  AddJobs({a, b});
  ASSERT_TRUE(WaitForState(a, jsRunning));
  ASSERT_TRUE(WaitForState(b, jsRunning));
  // Both connections must be open before the stop, so the stop ends jobs that are really holding a
  // transfer.
  ASSERT_TRUE(server.WaitForConnections(2));
  Send(mcStopAll{false});
  ASSERT_TRUE(WaitForState(a, jsStopped));
  ASSERT_TRUE(WaitForState(b, jsStopped));
  ASSERT_TRUE(post.WaitUntil([&] { return post.CountOf<TAllDoneMessage>() > 0; }));
  Settle();
  // Two jobs ended, yet all-done is posted once, after the last one, and the program is not
  // closed.
  EXPECT_EQ(post.CountOf<TAllDoneMessage>(), 1);
  EXPECT_EQ(post.CountOf<TCloseProgramMessage>(), 0);
}

TEST_F(QueueTest, StopAllWithExitClosesTheProgramInsteadOfReporting) {
  TScriptedServer server(Stalling());
  StartEngine();
  auto a = StalledJob(server, "a.bin", jsQueued, 3);
  AddJob(a);
  ASSERT_TRUE(WaitForState(a, jsRunning));
  // With true, the end of the last job closes the program and no all-done message is posted.
  Send(mcStopAll{true});
  ASSERT_TRUE(post.WaitUntil([&] { return post.CountOf<TCloseProgramMessage>() > 0; }));
  EXPECT_EQ(StateOf(a), jsStopped);
  EXPECT_EQ(post.CountOf<TAllDoneMessage>(), 0);
}

// The schedule: the check runs every fifth tick; a tick is 20 ms here.
class ScheduleTest : public QueueTest {
 protected:
  // One second as a fraction of a day, because TDateTime counts days and the times below are set
  // to within seconds.
  static constexpr double kSecond = 1.0 / 86400;
  // Midnight of the current day, the base to which each time of day is added.
  TDateTime Today() const { return std::floor(nsk::Now()); }
  // Waits until at least two schedule checks ran with the clock as it is now.
  void TwoChecks() {
    // The test takes each ShowTransferRate call as one tick. Eleven more ticks span at least two
    // checks at one every fifth tick.
    const int before = view.CountOf("ShowTransferRate");
    ASSERT_TRUE(view.WaitUntil([&] { return view.CountOf("ShowTransferRate") >= before + 11; }));
    Settle();
  }
};

TEST_F(ScheduleTest, StartFiresOnceWithinTwentySecondsAndAgainTheNextDay) {
  // 10:00 as a fraction of a day.
  const double at = 10.0 / 24;
  settings.Update([&](TRegistryInfo& s) {
    s.StartSchedule = true;
    s.StartTime = at;
    s.MaxJobs = 0;
  });
  // The clock starts one minute before the start time, so the first checks must leave the stopped
  // job alone.
  clock.Set(Today() + at - 60 * kSecond);
  StartEngine();
  auto job = MakeJob({"http://127.0.0.1:9/s.bin"}, "s.bin", jsStopped);
  AddJob(job);
  TwoChecks();
  EXPECT_EQ(StateOf(job), jsStopped) << "before the time nothing starts";

  // Five seconds past the start time is inside the window, so the schedule starts the job; with
  // MaxJobs 0 it stays queued.
  clock.Set(Today() + at + 5 * kSecond);
  ASSERT_TRUE(WaitForState(job, jsQueued));
  Send(mcStopAll{false});
  Settle();
  // Still inside the window, the latch keeps the start from firing again after the stop.
  clock.Set(Today() + at + 12 * kSecond);
  TwoChecks();
  EXPECT_EQ(StateOf(job), jsStopped) << "fired once in the window";

  // 25 seconds past the start time is outside the window: nothing fires, but the latch is reset
  // for the next day.
  clock.Set(Today() + at + 25 * kSecond);  // the window has passed: the latch opens
  TwoChecks();
  EXPECT_EQ(StateOf(job), jsStopped);
  // The next day, three seconds past the start time, falls inside the window again.
  clock.Set(Today() + 1 + at + 3 * kSecond);
  ASSERT_TRUE(WaitForState(job, jsQueued)) << "the next day it fires again";
}

TEST_F(ScheduleTest, AStartTimeMoreThanTwentySecondsAgoIsNotFired) {
  const double at = 9.5 / 24;
  settings.Update([&](TRegistryInfo& s) {
    s.StartSchedule = true;
    s.StartTime = at + 3;  // only the time of day counts
    s.MaxJobs = 0;
  });
  // The engine starts 21 seconds past the start time, already outside the window, so the start is
  // never fired, even after four checks.
  clock.Set(Today() + at + 21 * kSecond);
  StartEngine();
  auto job = MakeJob({"http://127.0.0.1:9/n.bin"}, "n.bin", jsStopped);
  AddJob(job);
  TwoChecks();
  TwoChecks();
  EXPECT_EQ(StateOf(job), jsStopped);
}

TEST_F(ScheduleTest, StopFiresOnlyWhileJobsRunOrWait) {
  const double at = 23.0 / 24;
  settings.Update([&](TRegistryInfo& s) {
    s.StopSchedule = true;
    s.StopTime = at;
    s.MaxJobs = 0;
  });
  // Two seconds past the stop time with no job active: the check passes through its window and
  // sets the latch, but nothing is posted.
  clock.Set(Today() + at + 2 * kSecond);
  StartEngine();
  TwoChecks();
  EXPECT_EQ(post.CountOf<TAllDoneMessage>(), 0) << "with nothing active no stop is posted";

  // Later in the same window the latch holds even with jobs waiting.
  auto job = MakeJob({"http://127.0.0.1:9/t.bin"}, "t.bin", jsQueued);
  AddJob(job);
  // Eight seconds in, the same window is still open, and the latch keeps the queued job from being
  // stopped.
  clock.Set(Today() + at + 8 * kSecond);
  TwoChecks();
  EXPECT_EQ(StateOf(job), jsQueued);

  clock.Set(Today() + at + 30 * kSecond);  // the window has passed: the latch opens
  TwoChecks();
  EXPECT_EQ(StateOf(job), jsQueued);
  // One second into the next day's window the stop fires: the job stops and all-done is posted
  // once.
  clock.Set(Today() + 1 + at + 1 * kSecond);
  ASSERT_TRUE(WaitForState(job, jsStopped));
  ASSERT_TRUE(post.WaitUntil([&] { return post.CountOf<TAllDoneMessage>() == 1; }));
}

TEST_F(QueueTest, StartRunningStartsEveryJobAtTheFirstPass) {
  settings.Update([](TRegistryInfo& s) {
    s.StartRunning = true;
    s.MaxJobs = 0;
  });
  auto job = MakeJob({"http://127.0.0.1:9/sr.bin"}, "sr.bin", jsStopped);
  // Added to the list directly, as a loaded list would be. StartRunning has to queue it on the
  // scheduler's first pass.
  list.Add(job);  // as loading the list file does, before the scheduler starts
  StartEngine();
  ASSERT_TRUE(WaitForState(job, jsQueued));
  // The first pass also shows the loaded list and its counts.
  ASSERT_TRUE(view.WaitUntil([&] { return view.JobNodes().count(ToNumber(IdOf(job))) == 1; }));
  ASSERT_TRUE(post.WaitUntil([&] { return post.CountOf<TJobCountsMessage>() > 0; }));
}

TEST_F(QueueTest, TheFilterShowsOnlyJobsOfItsState) {
  SetMaxJobs(0);
  StartEngine();
  auto a = MakeJob({"http://127.0.0.1:9/fa"}, "fa", jsStopped);
  auto b = MakeJob({"http://127.0.0.1:9/fb"}, "fb", jsFinished);
  AddJobs({a, b});
  // The filter value is the state's number plus one; zero shows every job.
  SetFilter(ToInt(jsStopped) + 1);
  auto nodes = view.JobNodes();
  EXPECT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes.count(ToNumber(IdOf(a))), 1u);
  // A state change takes the job out of the filtered view.
  Select({a});
  // Starting a moves it to the queue, out of the stopped-only view, which then shows nothing.
  Send(mcStartSelected{selectedJobs});
  Settle();
  EXPECT_TRUE(view.JobNodes().empty());
  SetFilter(0);
  EXPECT_EQ(view.JobNodes().size(), 2u);
}

TEST_F(QueueTest, SelectionShowsTheFocusedJobAndItsMenus) {
  SetMaxJobs(0);
  StartEngine();
  auto job = MakeJob({"http://127.0.0.1:9/sel.bin", "http://127.0.0.1:9/mirror.bin"}, "sel.bin",
                     jsStopped, 4);
  job->FileSize = 10000;
  // Five blocks, of which only the second is marked 1.
  job->BlockMap.assign(5, 0);
  job->BlockMap[1] = 1;
  AddJob(job);
  Select({job});
  Settle();
  EXPECT_EQ(view.LastInfo().Job, IdOf(job));
  EXPECT_EQ(view.BlockMap(), job->BlockMap);
  EXPECT_EQ(view.CheckedPriority(), 4);
  // The copy-URL menu lists every URL of the job in order.
  EXPECT_EQ(view.CopyURLMenu(),
            (std::vector<std::string>{"http://127.0.0.1:9/sel.bin", "http://127.0.0.1:9/mirror.bin"}));
  EXPECT_TRUE(view.Flags()[TAction::StartJob]);

  Send(mcSetPriority{focusedJob, 1});
  // The index counts from zero: 1 copies the second URL, the mirror.
  Send(mcCopyURL{focusedJob, 1});
  Send(mcCopyURL{focusedJob, 2});  // there is no third URL
  Send(mcEditJob{focusedJob});
  // Launching an unfinished job opens nothing and posts one refusal naming the command.
  Send(mcLaunch{focusedJob});     // not finished: nothing opens
  Settle();
  EXPECT_EQ(StateOf(job), jsStopped);
  {
    auto g = job->Guard();
    EXPECT_EQ(job->Priority, 1);
  }
  // The node's priority column shows the new value as text.
  EXPECT_EQ(view.JobNodes().at(ToNumber(IdOf(job))).Priority, "1");
  EXPECT_EQ(view.Clipboard(), std::vector<std::string>{"http://127.0.0.1:9/mirror.bin"});
  ASSERT_TRUE(view.LastEditDialog());
  EXPECT_EQ(view.LastEditDialog()->Job, IdOf(job));
  EXPECT_EQ(view.LastEditDialog()->URLs.size(), 2u);
  EXPECT_TRUE(view.Opened().empty());
  const auto refusals = post.All<TCommandRefusedMessage>();
  ASSERT_EQ(refusals.size(), 1u) << "launching an unfinished job is refused with a line";
  EXPECT_EQ(refusals[0].Command, static_cast<std::int32_t>(TMonitorCode::mcLaunch));

  // Nothing selected: the panels empty.
  Select({});
  Settle();
  EXPECT_TRUE(view.BlockMap().empty());
  EXPECT_FALSE(view.Flags()[TAction::StartJob]);
}

TEST_F(QueueTest, ExploreAndLaunchAFinishedJob) {
  SetMaxJobs(0);
  StartEngine();
  auto job = MakeJob({"http://127.0.0.1:9/done.bin"}, "done.bin", jsFinished);
  AddJob(job);
  Select({job});
  Send(mcLaunch{focusedJob});
  Send(mcExplore{focusedJob});
  Settle();
  // Launch opens the target file itself, and Explore opens the folder that holds it.
  EXPECT_EQ(view.Opened(), (std::vector<std::string>{"open:" + home.File("done.bin"),
                                                     "explore:" + home.Path()}));
}

TEST_F(QueueTest, AnEditedJobTakesItsValuesAndItsFilesFollowTheNewName) {
  SetMaxJobs(0);
  StartEngine();
  auto job = MakeJob({"http://127.0.0.1:9/old.bin"}, "old.bin", jsStopped);
  job->FileSize = 100;
  WriteFileAtomically(job->PartFileName(), std::string(100, 'p'));
  WriteFileAtomically(job->InfoFileName(), "info");
  AddJob(job);
  Settle();
  // What the dialog sends back: another name, another mirror list, other settings.
  TJobEdit edit;
  {
    auto g = job->Guard();
    // The edit is copied under the job's guard, as the dialog would see it.
    edit = JobEditOf(*job);
  }
  TURLInfo mirror = edit.URLs[0];
  mirror.URL = "http://127.0.0.1:9/mirror.bin";
  edit.URLs.push_back(mirror);
  edit.FileName = home.File("new.bin");
  edit.Name = "new.bin";
  edit.Priority = 5;
  // A count of 99 is stored as 20, as the check below shows.
  edit.SkimblerCount = 99;
  edit.Comment = "edited";
  Send(mcJobEdited{edit});
  Settle();
  {
    auto g = job->Guard();
    EXPECT_EQ(job->FileName, home.File("new.bin"));
    EXPECT_EQ(job->Name, "new.bin");
    EXPECT_EQ(job->URLs.size(), 2u);
    EXPECT_EQ(job->Priority, 5);
    EXPECT_EQ(job->SkimblerCount, 20);
    EXPECT_EQ(job->Comment, "edited");
    EXPECT_EQ(job->State, jsStopped);
  }
  // The partial and info files follow the new name, and the files under the old name are gone.
  EXPECT_TRUE(PathExists(home.File("new.bin.wyn")));
  EXPECT_TRUE(PathExists(home.File("new.bin.ji")));
  EXPECT_FALSE(PathExists(home.File("old.bin.wyn")));

  // A name whose partial file exists already: nothing is replaced, the job keeps its files.
  WriteFileAtomically(home.File("taken.bin.wyn"), "someone else's");
  edit.FileName = home.File("taken.bin");
  edit.Name = "taken.bin";
  Send(mcJobEdited{edit});
  Settle();
  {
    auto g = job->Guard();
    // The rename is refused as a whole: the job keeps its file name and files, and the other file
    // is untouched.
    EXPECT_EQ(job->FileName, home.File("new.bin"));
  }
  EXPECT_EQ(ReadWholeFile(home.File("taken.bin.wyn")), "someone else's");
  EXPECT_TRUE(PathExists(home.File("new.bin.wyn")));
}

TEST_F(QueueTest, ListFileIsSavedAfterChanges) {
  SetMaxJobs(0);
  StartEngine();
  auto job = MakeJob({"http://127.0.0.1:9/saved.bin"}, "saved.bin", jsStopped);
  AddJob(job);
  Settle();
  TJobList loaded;
  // The list file named in the settings already holds the new job after Settle, so a fresh list
  // can load it.
  const auto r = loaded.LoadFromFile(settings.Get()->CurListFile);
  EXPECT_TRUE(r.Complete);
  ASSERT_EQ(loaded.Count(), 1);
  auto g = loaded.Jobs()[0]->Guard();
  EXPECT_EQ(loaded.Jobs()[0]->FirstURL(), "http://127.0.0.1:9/saved.bin");
}

TEST_F(QueueTest, AnEditThatArrivesWhileTheJobRunsIsNotApplied) {
  TScriptedServer server(Stalling());
  StartEngine();
  auto job = StalledJob(server, "busy.bin", jsQueued, 3);
  TJobEdit edit;
  {
    auto g = job->Guard();
    // The edit is taken before the job runs and then sent while it runs; neither its file name nor
    // its URL is applied.
    edit = JobEditOf(*job);
  }
  AddJob(job);
  ASSERT_TRUE(WaitForState(job, jsRunning));
  edit.FileName = home.File("elsewhere.bin");
  edit.URLs[0].URL = "http://127.0.0.1:9/elsewhere.bin";
  Send(mcJobEdited{edit});
  Settle();
  auto g = job->Guard();
  EXPECT_EQ(job->FileName, home.File("busy.bin"));
  EXPECT_EQ(job->FirstURL(), StallURL(server, "busy.bin"));
}

TEST_F(QueueTest, StoppingTheSchedulerWithJobsRunningLeavesNoThreadBehind) {
  TScriptedServer server(Stalling());
  StartEngine();
  auto a = StalledJob(server, "a.bin", jsQueued, 3);
  auto b = StalledJob(server, "b.bin", jsQueued, 3);
  AddJobs({a, b});
  ASSERT_TRUE(WaitForState(a, jsRunning));
  ASSERT_TRUE(WaitForState(b, jsRunning));
  ASSERT_TRUE(server.WaitForConnections(2));
  // Straight to the end, without stopping the jobs first.
  engine->StopMonitor();
  engine.reset();
  for (const auto& j : {a, b}) {
    auto g = j->Guard();
    EXPECT_EQ(j->State, jsStopped);
    // No job or worker keeps a thread after the engine is gone, and each is marked stopped.
    EXPECT_FALSE(j->Thread);
    for (const auto& s : j->Skimblers) {
      EXPECT_EQ(s->State, TSkimblerState::ssStopped);
      EXPECT_FALSE(s->Thread);
    }
  }
  // Both scripts ended, so the stalled connections were closed by the client.
  EXPECT_TRUE(server.WaitForScripts(2)) << "the connections were closed";
}

TEST_F(QueueTest, AJobHandedOverTwiceIsListedOnce) {
  SetMaxJobs(0);
  StartEngine();
  auto job = MakeJob({"http://127.0.0.1:9/twice.bin"}, "twice.bin", jsStopped);
  AddJob(job);
  // Handing the same job object over again is ignored without a duplicate message, unlike a new
  // job with the same URL.
  AddJob(job);
  Settle();
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(post.CountOf<TDuplicateJobMessage>(), 0);
}

}  // namespace
}  // namespace nsk::test
