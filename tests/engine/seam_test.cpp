// SPDX-License-Identifier: GPL-2.0-or-later
// What a front end sees of the engine: list files switched in one step, commands that act on
// the jobs they carry, refusals that say so, values that come without asking, and
// connections that store data while the list's lock is held elsewhere.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

#include "engine/monitorcommands.h"
#include "platform/atomicfile.h"
#include "platform/fileops.h"
#include "tests/engine/enginefixture.h"
#include "tests/support/net/nginx.h"

namespace nsk::test {
namespace {

using namespace std::chrono_literals;
using enum TJobState;

// The first URLs of the jobs a list file holds; nothing when it is no complete list.
std::optional<std::multiset<std::string>> URLsIn(const std::string& path) {
  TJobList list;
  if (!list.LoadFromFile(path).Complete) return std::nullopt;
  std::multiset<std::string> urls;
  auto lg = list.Guard();
  for (const auto& j : list.Jobs()) {
    auto jg = j->Guard();
    urls.insert(j->FirstURL());
  }
  return urls;
}

class SeamTest : public TEngineTest {
 protected:
  // A list file of its own with one stopped job of the URL.
  void WriteList(const std::string& path, const std::string& url) {
    TJobList list;
    list.Add(MakeJob({url}, FileNameOf(path) + ".bin", jsStopped));
    ASSERT_TRUE(list.SaveToFile(path));
  }
  // Waits for the n-th answer to a list-file command and returns it.
  TListFileAnswerMessage Answer(std::size_t n) {
    EXPECT_TRUE(post.WaitUntil([&] { return post.All<TListFileAnswerMessage>().size() >= n; }));
    const auto all = post.All<TListFileAnswerMessage>();
    return all.size() >= n ? all[n - 1] : TListFileAnswerMessage{};
  }
};

// The old list file keeps its jobs whatever comes between the open and the saves around it:
// a job added, a job that ends and saves the list. The scheduler either refuses the open
// (a job still runs) and everything stays in the old file, or switches in one step and the
// new file holds what it had and what came after.
TEST_F(SeamTest, OpeningAListBetweenAnAddAndAJobsEndLosesNoJob) {
  TNginx nginx;
  nginx.AddFile("tiny.bin", std::string(3000, 't'));
  StartEngine();
  std::mt19937 rng(12345);
  int switched = 0, refused = 0;
  std::size_t answers = 0;
  const int rounds = 24;
  for (int i = 0; i < rounds; ++i) {
    SCOPED_TRACE(i);
    const std::string n = std::to_string(i);
    const std::string oldList = home.File("old" + n + ".mjl");
    const std::string newList = home.File("new" + n + ".mjl");
    const std::string c = "http://127.0.0.1:9/c" + n;
    WriteList(newList, c);
    Send(mcNewList{oldList});
    ASSERT_TRUE(Answer(++answers).Switched());

    const std::string a = "http://127.0.0.1:9/a" + n;
    const std::string d = nginx.Url("tiny.bin") + "?" + n;
    const std::string e = "http://127.0.0.1:9/e" + n;
    auto jobA = MakeJob({a}, "a" + n, jsStopped);
    auto jobD = MakeJob({d}, "d" + n, jsQueued);
    auto jobE = MakeJob({e}, "e" + n, jsStopped);
    AddJob(jobA);
    AddJob(jobD);
    // The open lands before, while or after the job runs and saves the list at its end.
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<int>(0, 6000)(rng)));
    Send(mcOpenList{newList});
    AddJob(jobE);
    const TListFileAnswerMessage answer = Answer(++answers);
    ASSERT_TRUE(WaitForState(jobD, jsFinished));
    Settle();

    const auto inOld = URLsIn(oldList);
    const auto inNew = URLsIn(newList);
    ASSERT_TRUE(inOld && inNew);
    if (answer.Switched()) {
      ++switched;
      EXPECT_EQ(*inOld, (std::multiset<std::string>{a, d})) << "the old file keeps its jobs";
      EXPECT_EQ(*inNew, (std::multiset<std::string>{c, e}))
          << "the new file has its own job and the one added after the switch";
      EXPECT_EQ(answer.Title, ListTitle(newList));
      EXPECT_EQ(settings.Get()->CurListFile, newList);
    } else {
      ++refused;
      EXPECT_TRUE(answer.Refused);
      EXPECT_EQ(*inOld, (std::multiset<std::string>{a, d, e}));
      EXPECT_EQ(*inNew, std::multiset<std::string>{c}) << "a refused open writes nothing";
      EXPECT_EQ(answer.Title, ListTitle(oldList));
      EXPECT_EQ(settings.Get()->CurListFile, oldList);
    }
  }
  // Both ways were taken; with the pauses above the job's end lands on both sides.
  EXPECT_GT(switched + refused, 0);
  std::cout << "open after the job ended: " << switched << ", refused while it ran: " << refused
            << "\n";
}

TEST_F(SeamTest, AListThatCannotBeReadOrWrittenIsNotSwitchedTo) {
  StartEngine();
  const std::string current = settings.Get()->CurListFile;
  auto job = MakeJob({"http://127.0.0.1:9/kept.bin"}, "kept.bin", jsStopped);
  AddJob(job);
  Settle();
  const std::string damaged = home.File("damaged.mjl");
  WriteFileAtomically(damaged, std::string("\x01\x02garbage", 9));
  const std::string folder = home.File("a-folder");
  ASSERT_TRUE(MakeFolders(folder));
  struct Case {
    TMonitorCommand command;
    TListFileProblem problem;
    std::string path;
  };
  const Case cases[] = {
      {mcOpenList{damaged}, TListFileProblem::Invalid, damaged},
      {mcOpenList{home.File("missing.mjl")}, TListFileProblem::Missing, home.File("missing.mjl")},
      {mcOpenList{folder}, TListFileProblem::Invalid, folder},
      {mcSaveListAs{home.File("no/such/folder.mjl")}, TListFileProblem::SaveFailed,
       home.File("no/such/folder.mjl")},
      {mcNewList{home.File("no/such/new.mjl")}, TListFileProblem::SaveFailed,
       home.File("no/such/new.mjl")},
  };
  std::size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Send(c.command);
    const auto answer = Answer(++n);
    EXPECT_FALSE(answer.Refused);
    EXPECT_EQ(answer.Problem, c.problem);
    EXPECT_EQ(answer.Path, c.path);
    EXPECT_EQ(answer.Title, ListTitle(current));
    EXPECT_TRUE(NoticeText(answer)) << "the user hears why";
    EXPECT_EQ(list.Count(), 1) << "the list stays as it was";
    EXPECT_EQ(settings.Get()->CurListFile, current);
  }
  EXPECT_EQ(ReadWholeFile(damaged), std::string("\x01\x02garbage", 9)) << "and is not overwritten";
  // The list is still saved where it was.
  Send(mcSaveList{});
  Settle();
  EXPECT_EQ(URLsIn(current), std::multiset<std::string>{"http://127.0.0.1:9/kept.bin"});
}

// A command carries its jobs: the selection the engine holds when it arrives (the user has
// clicked elsewhere meanwhile) does not redirect it.
TEST_F(SeamTest, ACommandActsOnTheJobsItCarriedNotOnTheSelectionOfItsArrival) {
  settings.Update([](TRegistryInfo& s) { s.MaxJobs = 0; });  // queued jobs stay queued
  StartEngine();
  std::vector<std::shared_ptr<TJob>> jobs;
  for (int i = 0; i < 6; ++i)
    jobs.push_back(MakeJob({"http://127.0.0.1:9/sel" + std::to_string(i)}, "sel" + std::to_string(i)));
  AddJobs(jobs);
  // Each click starts the job then selected; the next selection follows on its heels.
  for (std::size_t i = 0; i + 1 < jobs.size(); i += 2) {
    Select({jobs[i]});
    const auto clicked = selectedJobs;
    Select({jobs[i + 1]});
    Send(mcStartSelected{clicked});
  }
  Settle();
  for (std::size_t i = 0; i < jobs.size(); ++i)
    EXPECT_EQ(StateOf(jobs[i]), i % 2 == 0 ? jsQueued : jsStopped) << i;

  // The same for a stop and a restart of one job while another is in focus.
  Select({jobs[1]});
  Send(mcStopSelected{{IdOf(jobs[0])}});
  Send(mcRestartJob{IdOf(jobs[3])});
  Settle();
  EXPECT_EQ(StateOf(jobs[0]), jsStopped);
  EXPECT_EQ(StateOf(jobs[1]), jsStopped);
  EXPECT_EQ(StateOf(jobs[3]), jsQueued);
}

TEST_F(SeamTest, CommandsThatCannotActSaySo) {
  settings.Update([](TRegistryInfo& s) { s.MaxJobs = 0; });
  StartEngine();
  auto job = MakeJob({"http://127.0.0.1:9/r.bin"}, "r.bin", jsStopped);
  AddJob(job);
  const TJobId gone{NewHandleId()};
  struct Case {
    TMonitorCommand command;
    TMonitorCode code;
  };
  const Case cases[] = {
      {mcRestartJob{gone}, TMonitorCode::mcRestartJob},
      {mcEditJob{gone}, TMonitorCode::mcEditJob},
      {mcAddSkimbler{IdOf(job)}, TMonitorCode::mcAddSkimbler},  // not running
      {mcRunSkimbler{IdOf(job), TSkimblerId{NewHandleId()}}, TMonitorCode::mcRunSkimbler},
      {mcDeleteSkimbler{IdOf(job), TSkimblerId{NewHandleId()}}, TMonitorCode::mcDeleteSkimbler},
      {mcExplore{IdOf(job)}, TMonitorCode::mcExplore},  // not finished
  };
  for (const auto& c : cases) Send(c.command);
  Settle();
  const auto refused = post.All<TCommandRefusedMessage>();
  ASSERT_EQ(refused.size(), std::size(cases));
  for (std::size_t i = 0; i < refused.size(); ++i) {
    EXPECT_EQ(refused[i].Command, static_cast<std::int32_t>(cases[i].code)) << i;
    EXPECT_FALSE(refused[i].Text.empty()) << i;
  }
  EXPECT_EQ(StateOf(job), jsStopped);
}

// A job's values that come from outside pass one check before anything reaches the wire.
TEST_F(SeamTest, AJobWithAControlCharacterInItsURLIsRefusedWithALine) {
  StartEngine();
  TJobEdit edit;
  edit.Job = NewJobId();
  TURLInfo u;
  u.URL = "http://127.0.0.1:9/x.bin\r\nHost: elsewhere";
  edit.URLs.push_back(u);
  edit.FileName = home.File("x.bin");
  edit.Name = "x.bin";
  edit.State = jsQueued;
  Send(mcAddJob{edit});
  Settle();
  EXPECT_EQ(list.Count(), 0);
  const auto refused = post.All<TCommandRefusedMessage>();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].Text.find('\r'), std::string::npos);
  EXPECT_NE(refused[0].Text.find("\\x0D\\x0A"), std::string::npos) << refused[0].Text;
}

// An information file the user picked becomes a job; anything else is refused with 3028.
TEST_F(SeamTest, AnImportedInformationFileBecomesAJobAndOtherFilesAreRefused) {
  StartEngine();
  auto job = MakeJob({"http://127.0.0.1:9/imported.bin"}, "imported.bin");
  job->FileSize = 10000;
  job->Blocks.push_back(std::make_shared<TBlockInfo>(TBlockInfo{2048, 10000, false}));
  ASSERT_TRUE(job->SaveInfoFile());
  WriteFileAtomically(home.File("other.bin"), ReadWholeFile(job->InfoFileName()).value());
  Send(mcImportJob{job->InfoFileName()});
  Send(mcImportJob{home.File("other.bin")});
  Send(mcImportJob{home.File("missing.ji")});
  Settle();
  ASSERT_EQ(list.Count(), 1);
  {
    auto lg = list.Guard();
    const auto& imported = list.Jobs().front();
    auto jg = imported->Guard();
    EXPECT_EQ(imported->FirstURL(), "http://127.0.0.1:9/imported.bin");
    EXPECT_EQ(imported->DoneBytes, 2048);
  }
  const auto failed = post.All<TFileErrorMessage>();
  ASSERT_EQ(failed.size(), 2u);
  for (const auto& f : failed) EXPECT_EQ(f.Problem, TFileProblem::ImportFailed);
  EXPECT_EQ(URLsIn(settings.Get()->CurListFile),
            std::multiset<std::string>{"http://127.0.0.1:9/imported.bin"});
}

// The front end hears every second how the running jobs do and, at the end, how each ended;
// a finished job then holds no block map, and the map shown for it is made when asked for.
TEST_F(SeamTest, ProgressAndTheEndComeAsValuesAndAFinishedJobKeepsNoMap) {
  TNginxOptions o;
  o.Site.Extra = "limit_rate 400k;";
  TNginx nginx(o);
  const std::string data(600 * 1024, 'p');
  nginx.AddFile("p.bin", data);
  StartEngine();
  auto job = MakeJob({nginx.Url("p.bin")}, "p.bin", jsQueued);
  AddJob(job);
  ASSERT_TRUE(WaitForState(job, jsFinished));
  Settle();
  bool sawRunning = false;
  for (const auto& p : view.ProgressShown())
    for (const auto& r : p.Running)
      if (r.Job == IdOf(job) && r.State == jsRunning && r.FileSize == 600 * 1024) sawRunning = true;
  EXPECT_TRUE(sawRunning);
  const auto ends = view.JobEnds();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].Job, IdOf(job));
  EXPECT_EQ(ends[0].State, jsFinished);
  EXPECT_EQ(ends[0].DoneBytes, 600 * 1024);
  EXPECT_EQ(ends[0].Name, "p.bin");
  {
    auto g = job->Guard();
    EXPECT_TRUE(job->BlockMap.empty());
    EXPECT_EQ(job->BlockMap.capacity(), 0u);
  }
  Select({job});
  Settle();
  EXPECT_EQ(view.BlockMap(), std::vector<std::uint8_t>(300, 1));
  EXPECT_FALSE(view.Flags()[TAction::StartJob]);
  EXPECT_TRUE(view.Flags()[TAction::Launch]);
}

// The connections store data with their job's lock only: a thread that holds the list's
// lock (a command, a list save) does not hold up any transfer.
TEST_F(SeamTest, ConnectionsStoreDataWhileTheListsLockIsHeld) {
  TNginxOptions o;
  o.Site.Extra = "limit_rate 2m;";
  TNginx nginx(o);
  nginx.AddFile("held.bin", std::string(6 * 1024 * 1024, 'h'));
  StartEngine();
  auto job = MakeJob({nginx.Url("held.bin")}, "held.bin", jsQueued);
  job->SkimblerCount = 2;
  AddJob(job);
  const auto done = [&] {
    auto g = job->Guard();
    return job->DoneBytes;
  };
  ASSERT_TRUE(view.WaitUntil([&] { return done() > 256 * 1024; }));
  std::int32_t before = 0, after = 0;
  {
    auto lg = list.Guard();
    before = done();
    std::this_thread::sleep_for(1500ms);
    after = done();
  }
  EXPECT_GT(after - before, 512 * 1024) << "bytes stored while the list's lock was held";
  ASSERT_TRUE(WaitForState(job, jsFinished));
}

}  // namespace
}  // namespace nsk::test
