// SPDX-License-Identifier: GPL-2.0-or-later
// The window's queue of the engine's calls: order kept from every thread, nothing lost, high
// rates merged without losing the newest value, and one wake per batch.
#include "ui/viewqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "tests/support/engine/recordingpost.h"
#include "tests/support/engine/recordingview.h"

namespace nsk::ui {
namespace {

// Builds a job-info value whose entry at index 6 holds the given string, so a test can read back
// which of several queued calls reached the view.
TJobInfoValues Info(std::uint64_t job, const std::string& done) {
  TJobInfoValues v;
  v.Job = TJobId{job};
  v.Values[6] = done;
  return v;
}

// Each of 4 threads appends 3000 lines tagged "t:i" under skimbler id t+1, so a line's text alone
// tells which thread sent it and in what place.
TEST(ViewQueue, CallsFromManyThreadsArriveInTheirOrderWhileTheWindowDrains) {
  std::atomic<int> wakes{0};
  TViewQueue queue([&] { ++wakes; });
  test::TRecordingView view;
  test::TRecordingPost post;
  constexpr int kThreads = 4, kEach = 3000;
  std::atomic<bool> producing{true};
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t)
    producers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        queue.AppendLogLine(TSkimblerId{static_cast<std::uint64_t>(t + 1)},
                            TLogLine{std::to_string(t) + ":" + std::to_string(i)});
        // Posts at i = 0, 100, …, 2900, which is 30 per thread and 120 in all, the count checked
        // below.
        if (i % 100 == 0) queue.Post(TJobCountsMessage{t, i, 0});
      }
    });
  // The window's thread drains while the engine's threads still call.
  std::thread window([&] {
    while (producing) queue.Drain(view, post);
  });
  for (auto& p : producers) p.join();
  // Cleared only after every producer has joined, so the window loop cannot stop while calls are
  // still arriving.
  producing = false;
  window.join();
  // Catches calls queued after the window thread's last Drain.
  queue.Drain(view, post);

  // next[t] is the index expected next from thread t; the map starts each thread at 0, so its
  // first line must be i == 0.
  std::map<int, int> next;
  for (const auto& line : view.LogList()) {
    const auto colon = line.Text.find(':');
    const int t = std::stoi(line.Text.substr(0, colon));
    const int i = std::stoi(line.Text.substr(colon + 1));
    // Any lost, duplicated or swapped line from one thread breaks this sequence; the ASSERT stops
    // at the first break.
    ASSERT_EQ(i, next[t]) << "thread " << t << " out of order";
    next[t] = i + 1;
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kEach) << t;
  EXPECT_EQ(post.All<TJobCountsMessage>().size(), static_cast<std::size_t>(kThreads * kEach / 100));
  // Only a lower bound, since how many batches form depends on when the window thread drains.
  EXPECT_GE(wakes.load(), 1);
  EXPECT_EQ(queue.Pending(), 0u);
}

TEST(ViewQueue, OneWakePerBatchUntilTheWindowDrains) {
  int wakes = 0;
  TViewQueue queue([&] { ++wakes; });
  test::TRecordingView view;
  test::TRecordingPost post;
  // The first call of an empty queue wakes; the next 49 join the same batch without waking.
  for (int i = 0; i < 50; ++i) queue.ShowTransferRate(i, i);
  EXPECT_EQ(wakes, 1);
  // Drain returns the number of calls it applied; rates are not merged, so all 50 arrive.
  EXPECT_EQ(queue.Drain(view, post), 50u) << "every second's rate is a bar of its own";
  queue.ShowActivity(true);
  // Once drained, the next call starts a new batch and wakes again.
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(queue.Drain(view, post), 1u);
  EXPECT_EQ(queue.Drain(view, post), 0u);
}

TEST(ViewQueue, InfoValuesMergeToTheNewestButNeverAcrossAClearOrAnotherJob) {
  TViewQueue queue([] {});
  test::TRecordingView view;
  test::TRecordingPost post;
  // 1001 values for job 7 merge into one delivered call carrying the last, "1000".
  for (int i = 0; i <= 1000; ++i) queue.ShowJobInfo(Info(7, std::to_string(i)));
  EXPECT_EQ(queue.Drain(view, post), 1u);
  EXPECT_EQ(view.LastInfo().Values[6], "1000") << "the end state is never dropped";

  // Empties the view's record, so Calls() below lists only the next batch.
  view.ClearCalls();
  queue.ShowJobInfo(Info(7, "a"));
  queue.ClearJobInfo();
  queue.ShowJobInfo(Info(7, "b"));
  queue.ShowJobInfo(Info(8, "c"));
  // "b" and "d" are both job 7, but job 8's "c" lies between them, so none of the five merge.
  queue.ShowJobInfo(Info(7, "d"));
  queue.Drain(view, post);
  EXPECT_EQ(view.Calls(), (std::vector<std::string>{"ShowJobInfo", "ClearJobInfo", "ShowJobInfo",
                                                    "ShowJobInfo", "ShowJobInfo"}));
  EXPECT_EQ(view.LastInfo().Values[6], "d");
}

TEST(ViewQueue, CellChangesOfAJobBatchUpAndLeaveTheSameMap) {
  TViewQueue queue([] {});
  test::TRecordingView direct, queued;
  test::TRecordingPost post;
  const TJobId a{1}, b{2};
  // The same calls straight to a view and through the queue give the same map.
  const auto script = [&](TView& v) {
    // Runs on a plain view and on the queue, which is also a TView; cell 39 is marked
    // OtherConnection and then Stored by the range, so a batch must keep that order to match.
    v.LoadBlockMap(a, std::vector<std::uint8_t>(64, 0));
    for (int i = 0; i < 64; i += 3) v.SetBlockCell(a, i, TCellValue::OtherConnection);
    v.SetBlockCells(a, 10, 40, TCellValue::Stored);
    v.SetBlockCells(b, 0, 64, TCellValue::Stored);  // another job's cells: not this map's
    v.SetBlockCell(a, 41, TCellValue::FocusedConnection);
    v.SetBlockCells(a, 50, 50, TCellValue::Stored);  // empty
  };
  script(direct);
  script(queue);
  // The load, then job a's cells (including cell 41, past job b's range) and job b's cells as one
  // batch each; the empty range adds nothing.
  EXPECT_EQ(queue.Drain(queued, post), 3u) << "the map, then one batch per job";
  EXPECT_EQ(queued.BlockMap(), direct.BlockMap());

  // A map loaded in between ends the batch: later cells are not painted on the old map.
  queue.SetBlockCell(a, 1, TCellValue::Missing);
  queue.LoadBlockMap(b, std::vector<std::uint8_t>(8, 0));
  queue.SetBlockCell(a, 2, TCellValue::Stored);
  queue.SetBlockCell(b, 3, TCellValue::Stored);
  // Nothing merges across the load, so four calls arrive; job a's cell 2 finds no map of a and
  // leaves index 2 at 0.
  EXPECT_EQ(queue.Drain(queued, post), 4u);
  EXPECT_EQ(queued.BlockMap(), (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 0, 0, 0}));
}

TEST(ViewQueue, StateLikeValuesKeepOnlyTheNewestWhileTheyWait) {
  TViewQueue queue([] {});
  test::TRecordingView view;
  test::TRecordingPost post;
  for (int i = 0; i < 100; ++i) {
    TActionFlags f;
    f[TAction::StartJob] = i % 2 == 0;
    queue.SetActionFlags(f);
    queue.ShowRunningHints({"job-->[" + std::to_string(i) + "%]"});
    queue.ShowActivity(i % 2 == 1);
    TProgressSnapshot p;
    p.Queued = i;
    queue.ShowProgress(p);
  }
  // 400 calls of four kinds leave one call of each; the last round, i = 99, sets StartJob false,
  // activity true and Queued 99.
  EXPECT_EQ(queue.Drain(view, post), 4u);
  EXPECT_FALSE(view.Flags()[TAction::StartJob]);
  EXPECT_EQ(view.RunningHints(), std::vector<std::string>{"job-->[99%]"});
  EXPECT_TRUE(view.Activity());
  // One progress call means the 99 earlier snapshots never reached the view.
  ASSERT_EQ(view.ProgressShown().size(), 1u);
  EXPECT_EQ(view.ProgressShown()[0].Queued, 99);
}

}  // namespace
}  // namespace nsk::ui
