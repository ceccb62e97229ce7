// SPDX-License-Identifier: GPL-2.0-or-later
// The end game of a job: the rate each connection is measured at, the take-over of a much
// slower connection's range, and the hand-back of a range from a much slower mirror.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/job.h"
#include "platform/fileops.h"
#include "tests/support/tempdir.h"

namespace nsk {
namespace {

using namespace std::chrono_literals;
using Clock = TRateMeter::Clock;
using enum TResumeState;

constexpr std::int64_t K = 2048;
const Clock::time_point t0 = Clock::time_point{} + 1h;

// A connection that has received at perSecond for one whole window; "now" is a quarter of a
// window later. A negative rate: the connection received nothing at all (a stall).
void Receiving(TSkimbler& s, std::int64_t perSecond) {
  s.Meter.Start(t0);
  if (perSecond >= 0)
    s.Meter.Count(perSecond * TRateMeter::kWindow.count() / 1000, t0 + TRateMeter::kWindow);
}
constexpr auto kNow = TRateMeter::kWindow + TRateMeter::kWindow / 4;

TEST(RateMeter, MeasuresWhatArrivesNowNotTheAverageSinceTheStart) {
  static_assert(TRateMeter::kWindow == 1s, "the figures below assume one-second windows");
  TRateMeter m;
  EXPECT_EQ(m.Rate(t0), -1) << "never started";
  m.Start(t0);
  m.Count(1'000'000, t0 + 100ms);
  EXPECT_EQ(m.Rate(t0 + 500ms), -1) << "younger than a window";
  m.Count(1'000'000, t0 + 1s);
  EXPECT_EQ(m.Rate(t0 + 1200ms), 2'000'000) << "the first whole window";
  // Then it trickles: half a window shows it.
  m.Count(500, t0 + 1500ms);
  EXPECT_EQ(m.Rate(t0 + 1600ms), 833);
  m.Count(500, t0 + 2s);
  EXPECT_EQ(m.Rate(t0 + 2s), 1000);
  // A stall shows as 0 once a window has passed without a byte.
  EXPECT_EQ(m.Rate(t0 + 5s), 0);
  m.Stop(t0 + 5s);
  EXPECT_FALSE(m.Active());
  EXPECT_EQ(m.Rate(t0 + 60s), 0) << "the ended attempt's rate stands";
  m.Start(t0 + 60s);
  EXPECT_EQ(m.Rate(t0 + 60200ms), -1) << "a new attempt starts unknown";
  // A short attempt without a whole window is measured over what it had.
  m.Count(500'000, t0 + 60500ms);
  m.Stop(t0 + 60500ms);
  EXPECT_EQ(m.Rate(t0 + 70s), 1'000'000);
}

struct TEndGame {
  std::shared_ptr<TJob> job = TJob::Create();
  std::shared_ptr<TSkimbler> slow, fast, asker;

  // slow fetches [slowStart, slowEnd), fast [fastStart, fastEnd); nothing else is missing.
  TEndGame(std::int64_t slowStart, std::int64_t slowEnd, std::int64_t fastStart,
           std::int64_t fastEnd) {
    TURLInfo u;
    u.URL = "http://h/f";
    u.ResumeState = rsResumable;
    u.Speed = 1000;
    job->URLs.push_back(u);
    job->ResumeState = rsResumable;
    job->FileSize = 1000 * K;
    slow = Add(1, slowStart, slowEnd);
    fast = Add(2, fastStart, fastEnd);
    asker = TSkimbler::Create(job->Handle(), 3);
    job->AddSkimbler(asker);
  }
  std::shared_ptr<TSkimbler> Add(std::int32_t n, std::int64_t start, std::int64_t end) {
    auto s = TSkimbler::Create(job->Handle(), n);
    s->Block = std::make_shared<TBlockInfo>(TBlockInfo{start, end, true});
    job->Blocks.push_back(s->Block);
    job->SortBlocks();
    job->AddSkimbler(s);
    return s;
  }
};

TEST(TakeOver, AMuchSlowerConnectionGivesTheRestOfItsRangeToAnIdleOne) {
  struct Case {
    const char* what;
    std::int64_t slowRate;   // -1: nothing arrived
    std::int64_t fastRate;   // -1: not receiving
    std::int64_t askerRate;  // the asker's last attempt; -1: none
    std::int64_t slowLeft;   // bytes left in the slow range
    bool taken;
    std::int64_t keptEnd;    // the slow range's new end (its start when nothing is kept)
  };
  constexpr std::int64_t S = 100 * K;  // the slow range's start
  const Case cases[] = {
      {"a trickle below the split limit loses all", 1024, 1 << 20, -1, 9 * K, true, S},
      {"a stall loses all", -1, 1 << 20, -1, 300 * K, true, S},
      {"at a fifth it keeps what it fetches meanwhile", 200 * K, 1000 * K, -1, 600 * K, true,
       S + 100 * K},
      {"the asker's own last rate is the reference", 1024, -1, 1 << 20, 9 * K, true, S},
      {"at a third it is left alone", 300 * K, 900 * K, -1, 9 * K, false, 0},
      {"what it finishes within a second stays", 1024, 1 << 20, -1, 1000, false, 0},
      {"without a faster connection nothing happens", 1024, -1, -1, 9 * K, false, 0},
      {"a range just begun is not judged", -2, 1 << 20, -1, 9 * K, false, 0},
  };
  for (const auto& c : cases) {
    TEndGame g(S, S + c.slowLeft, 900 * K, 920 * K);
    if (c.slowRate == -2)
      g.slow->Meter.Start(t0 + TRateMeter::kWindow);  // a quarter of a window before now
    else
      Receiving(*g.slow, c.slowRate);
    if (c.fastRate >= 0) Receiving(*g.fast, c.fastRate);
    if (c.askerRate >= 0) {
      Receiving(*g.asker, c.askerRate);
      g.asker->Meter.Stop(t0 + TRateMeter::kWindow);
    }
    const auto slowBlock = g.slow->Block;
    const TAttempt a = g.job->BeginAttempt(*g.asker, t0 + kNow);
    if (!c.taken) {
      EXPECT_EQ(a.TakenFrom, nullptr) << c.what;
      EXPECT_EQ(g.slow->Block, slowBlock) << c.what;
      continue;
    }
    ASSERT_EQ(a.Kind, TAttemptKind::Block) << c.what;
    EXPECT_EQ(a.TakenFrom, g.slow) << c.what;
    ASSERT_NE(g.asker->Block, nullptr) << c.what;
    EXPECT_EQ(a.StartPos, c.keptEnd) << c.what;
    EXPECT_EQ(g.asker->Block->StartPos, c.keptEnd) << c.what;
    EXPECT_EQ(g.asker->Block->EndPos, S + c.slowLeft) << c.what;
    EXPECT_TRUE(g.asker->Block->Busy) << c.what;
    EXPECT_EQ(c.keptEnd % K, 0) << c.what;
    if (c.keptEnd == S) {
      EXPECT_EQ(g.slow->Block, nullptr) << c.what;
      EXPECT_EQ(std::count(g.job->Blocks.begin(), g.job->Blocks.end(), slowBlock), 0) << c.what;
    } else {
      ASSERT_EQ(g.slow->Block, slowBlock) << c.what;
      EXPECT_EQ(slowBlock->EndPos, c.keptEnd) << c.what;
    }
    // The missing ranges still cover exactly what was missing, without overlap.
    std::int64_t missing = 0, last = -1;
    for (const auto& b : g.job->Blocks) {
      EXPECT_GE(b->StartPos, last) << c.what;
      last = b->EndPos;
      missing += b->Length();
    }
    EXPECT_EQ(missing, c.slowLeft + 20 * K) << c.what;
  }
}

TEST(TakeOver, TheSlowestToFinishIsRelievedFirstAndTheRelievedOneMayNotTakeItBack) {
  TEndGame g(100 * K, 109 * K, 500 * K, 509 * K);
  Receiving(*g.slow, 512);
  Receiving(*g.fast, 4096);  // slow too, but finishes sooner
  Receiving(*g.asker, 1 << 20);
  g.asker->Meter.Stop(t0 + TRateMeter::kWindow);
  EXPECT_TRUE(g.job->CanTakeOver(*g.asker, t0 + kNow));
  const TAttempt a = g.job->BeginAttempt(*g.asker, t0 + kNow);
  EXPECT_EQ(a.TakenFrom, g.slow);
  // The new owner has not been measured yet: the relieved connection, back for work, finds
  // nothing to take from it.
  g.job->EndAttempt(*g.slow, t0 + kNow);
  EXPECT_FALSE(g.job->CanTakeOver(*g.slow, t0 + kNow));
}

TEST(TakeOver, NotWhenTheMirrorsServeNoRanges) {
  TEndGame g(100 * K, 109 * K, 500 * K, 509 * K);
  g.job->ResumeState = rsNoResume;
  Receiving(*g.slow, 512);
  Receiving(*g.fast, 1 << 20);
  EXPECT_FALSE(g.job->CanTakeOver(*g.asker, t0 + kNow));
}

// Bytes the slow connection still had in flight when its range was cut are not written past
// the new end: the other connection's bytes there stay as they are.
TEST(TakeOver, TheCutConnectionWritesNothingBeyondItsNewEnd) {
  test::TTempDir dir;
  TEndGame g(100 * K, 400 * K, 500 * K, 520 * K);
  g.job->FileName = dir.File("f");
  g.job->BlockMap.assign(1000, 0);
  ASSERT_TRUE(g.job->OpenPartFile());
  Receiving(*g.slow, 200 * K);
  Receiving(*g.fast, 1000 * K);
  const TAttempt a = g.job->BeginAttempt(*g.asker, t0 + kNow);
  ASSERT_EQ(a.TakenFrom, g.slow);
  const std::int64_t at = g.asker->Block->StartPos;
  ASSERT_GT(at, 100 * K);
  const std::string taker(static_cast<std::size_t>(K), 'T');
  ASSERT_TRUE(g.job->CommitData(*g.asker, taker.data(), static_cast<std::int32_t>(K), nullptr).Stored());
  // The slow one's packet runs past the cut.
  const std::string late(static_cast<std::size_t>(at - 100 * K + 3 * K), 'S');
  const TCommitResult r =
      g.job->CommitData(*g.slow, late.data(), static_cast<std::int32_t>(late.size()), nullptr);
  EXPECT_EQ(r.Outcome, TCommitResult::TOutcome::BlockDone);
  EXPECT_EQ(r.Bytes, at - 100 * K);
  g.job->PartFile.Close();
  const auto disk = ReadWholeFile(dir.File("f.wyn"));
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->substr(static_cast<std::size_t>(100 * K), static_cast<std::size_t>(at - 100 * K)),
            std::string(static_cast<std::size_t>(at - 100 * K), 'S'));
  EXPECT_EQ(disk->substr(static_cast<std::size_t>(at), static_cast<std::size_t>(K)), taker);
  EXPECT_EQ(disk->substr(static_cast<std::size_t>(at + K), static_cast<std::size_t>(2 * K)),
            std::string(static_cast<std::size_t>(2 * K), '\0'));
  // And once its whole range is gone, a late packet stores nothing at all.
  TEndGame h(100 * K, 109 * K, 500 * K, 509 * K);
  Receiving(*h.slow, 100);
  Receiving(*h.fast, 1 << 20);
  ASSERT_EQ(h.job->BeginAttempt(*h.asker, t0 + kNow).TakenFrom, h.slow);
  EXPECT_EQ(h.job->CommitData(*h.slow, late.data(), 100, nullptr).Outcome,
            TCommitResult::TOutcome::NoBlock);
}

TEST(HandBack, AConnectionOnAMuchSlowerMirrorGivesItsRangeBack) {
  struct Case {
    const char* what;
    std::int32_t ownSpeed, otherSpeed;
    TResumeState otherResume;
    bool otherFailed;
    std::int64_t ownRate;  // the connection's measured rate; -2: not yet a whole window
    std::int64_t left;
    bool handBack;
  };
  const Case cases[] = {
      {"a tenth of the other mirror", 100 * K, 1000 * K, rsResumable, false, 100 * K, 500 * K, true},
      {"a third of it", 300 * K, 900 * K, rsResumable, false, 300 * K, 500 * K, false},
      {"the other mirror's ranges are not known", 100 * K, 1000 * K, rsUnknown, false, 100 * K,
       500 * K, false},
      {"the other mirror failed", 100 * K, 1000 * K, rsResumable, true, 100 * K, 500 * K, false},
      {"the other mirror serves no ranges", 100 * K, 1000 * K, rsNoResume, false, 100 * K,
       500 * K, false},
      {"the connection itself is fast", 100 * K, 1000 * K, rsResumable, false, 800 * K, 500 * K,
       false},
      {"not measured for a whole window", 100 * K, 1000 * K, rsResumable, false, -2, 500 * K,
       false},
      {"done within a second anyway", 100 * K, 1000 * K, rsResumable, false, 100 * K, 50 * K,
       false},
  };
  for (const auto& c : cases) {
    auto job = TJob::Create();
    TURLInfo slow, other;
    slow.URL = "http://slow/f";
    slow.ResumeState = rsResumable;
    slow.Speed = c.ownSpeed;
    slow.Users = 1;
    other.URL = "http://fast/f";
    other.ResumeState = c.otherResume;
    other.Speed = c.otherSpeed;
    other.Failed = c.otherFailed;
    job->URLs = {slow, other};
    auto s = TSkimbler::Create(job->Handle(), 1);
    s->URLIndex = 0;
    s->Block = std::make_shared<TBlockInfo>(TBlockInfo{0, c.left, true});
    job->Blocks.push_back(s->Block);
    if (c.ownRate == -2)
      s->Meter.Start(t0 + TRateMeter::kWindow);
    else
      Receiving(*s, c.ownRate);
    EXPECT_EQ(job->ShouldHandBack(*s, t0 + kNow), c.handBack) << c.what;
  }
}

}  // namespace
}  // namespace nsk
