// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/job.h"

namespace nsk {
namespace {

using enum TResumeState;

// Describes one mirror of a test case; the defaults make an untried URL (unknown resume state,
// speed -1 for never measured, no users, no uses, not failed), so each case sets with designated
// initializers only what differs.
struct U {
  TResumeState Resume = rsUnknown;
  std::int32_t Speed = -1;
  std::uint8_t Users = 0;
  std::int32_t Uses = 0;
  bool Failed = false;
  std::string Name = {};
};

// Builds a job with one TURLInfo per entry, in the given order; User is derived from the URL so
// that Names can later check that reordering moved whole records and not just the URL strings.
std::shared_ptr<TJob> JobWithURLs(const std::vector<U>& urls) {
  auto job = TJob::Create();
  int n = 0;
  for (const auto& u : urls) {
    TURLInfo info;
    info.URL = u.Name.empty() ? "http://h/" + std::to_string(n) : u.Name;
    info.User = "user of " + info.URL;
    info.ResumeState = u.Resume;
    info.Speed = u.Speed;
    info.Users = u.Users;
    info.Uses = u.Uses;
    info.Failed = u.Failed;
    job->URLs.push_back(info);
    ++n;
  }
  return job;
}

// ChooseURL gives an index into the job's URLs, or -1 when no URL may take a connection now. The
// cases read as a ladder: an idle untried URL at once, then the least used tried unknown one, then
// resumable mirrors by speed, then idle non-resuming ones; failed URLs never.
TEST(ChooseURL, PrefersUntriedThenResumableMirrors) {
  struct Case {
    const char* what;
    std::vector<U> urls;
    std::int32_t chosen;
  };
  // Worked numbers for sharing: a busy mirror at 90 beats an idle one at 100, but an idle one at
  // 120 beats a busy one at 100 with one user; with two users, a busy 100 still beats an idle 140.
  const Case cases[] = {
      {"no URL", {}, -1},
      {"every URL failed", {{.Failed = true}, {.Resume = rsResumable, .Speed = 9, .Failed = true}}, -1},
      {"an untried URL at once", {{.Resume = rsResumable, .Speed = 100}, {}}, 1},
      {"an untried URL in use is not untried", {{.Users = 1}}, -1},
      {"the least used tried unknown URL", {{.Speed = 50, .Uses = 2}, {.Speed = 10, .Uses = 1}}, 1},
      {"the first of equally used unknown URLs", {{.Speed = 50, .Uses = 1}, {.Speed = 10, .Uses = 1}}, 0},
      {"an idle resumable URL never measured is not taken", {{.Resume = rsResumable}}, -1},
      {"an idle resumable URL of speed 0 is", {{.Resume = rsResumable, .Speed = 0}}, 0},
      {"the fastest idle resumable URL",
       {{.Resume = rsResumable, .Speed = 5}, {.Resume = rsResumable, .Speed = 7},
        {.Resume = rsResumable, .Speed = 7}}, 1},
      {"a busy mirror beats a slower idle one",
       {{.Resume = rsResumable, .Speed = 100}, {.Resume = rsResumable, .Speed = 90, .Users = 1}}, 1},
      {"an idle mirror as fast as 1.2 times the busy one wins",
       {{.Resume = rsResumable, .Speed = 120}, {.Resume = rsResumable, .Speed = 100, .Users = 1}}, 0},
      {"each user of the busy mirror counts",
       {{.Resume = rsResumable, .Speed = 100, .Users = 2}, {.Resume = rsResumable, .Speed = 140}}, 0},
      {"a busy mirror never measured is shared", {{.Resume = rsResumable, .Users = 1}}, 0},
      {"the fastest busy resumable mirror",
       {{.Resume = rsResumable, .Speed = 10, .Users = 3}, {.Resume = rsResumable, .Speed = 30, .Users = 1}}, 1},
      {"a busy non-resuming mirror is never shared", {{.Resume = rsNoResume, .Speed = 50, .Users = 1}}, -1},
      {"the fastest idle non-resuming mirror",
       {{.Resume = rsNoResume, .Speed = 50}, {.Resume = rsNoResume, .Speed = 80}}, 1},
      {"non-resuming before tried unknown",
       {{.Speed = 5}, {.Resume = rsNoResume, .Speed = 1}}, 1},
      {"resumable before non-resuming",
       {{.Resume = rsNoResume, .Speed = 500}, {.Resume = rsResumable, .Speed = 1, .Users = 1}}, 1},
      {"failed URLs take no part", {{.Failed = true}, {.Speed = 3}}, 1},
  };
  // Each case gets a fresh job, so no Users or Uses count carries over from one case to the next.
  for (const auto& c : cases) EXPECT_EQ(JobWithURLs(c.urls)->ChooseURL(), c.chosen) << c.what;
}

// Returns the URLs in their current order and fails the test if any User no longer matches its
// URL.
std::vector<std::string> Names(const TJob& job) {
  std::vector<std::string> n;
  for (const auto& u : job.URLs) {
    n.push_back(u.URL);
    EXPECT_EQ(u.User, "user of " + u.URL) << "a URL and its record move together";
  }
  return n;
}

// RankURLs reorders the job's URLs in place. From the mixture case: untried U first, resumable R,
// non-resuming N, tried Z at speed 0, and failed F last even though its speed is 500.
TEST(RankURLs, PutsTheBestMirrorOfTheRunFirst) {
  struct Case {
    const char* what;
    std::vector<U> urls;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"failed behind usable",
       {{.Resume = rsResumable, .Speed = 500, .Failed = true, .Name = "F"},
        {.Resume = rsResumable, .Speed = 1, .Name = "R"}},
       {"R", "F"}},
      {"resumable by falling speed",
       {{.Resume = rsResumable, .Speed = 50, .Name = "A"},
        {.Resume = rsResumable, .Speed = 100, .Name = "B"},
        {.Resume = rsResumable, .Speed = 70, .Name = "C"}},
       {"B", "C", "A"}},
      {"resumable before non-resuming",
       {{.Resume = rsNoResume, .Speed = 100, .Name = "N"}, {.Resume = rsResumable, .Speed = 10, .Name = "R"}},
       {"R", "N"}},
      {"non-resuming by falling speed",
       {{.Resume = rsNoResume, .Speed = 10, .Name = "A"}, {.Resume = rsNoResume, .Speed = 20, .Name = "B"}},
       {"B", "A"}},
      {"untried first, zero speed last",
       {{.Speed = 0, .Name = "A"}, {.Resume = rsResumable, .Speed = 10, .Name = "B"}, {.Name = "C"}},
       {"C", "B", "A"}},
      {"the usual mixture",
       {{.Resume = rsResumable, .Speed = 500, .Failed = true, .Name = "F"},
        {.Resume = rsNoResume, .Speed = 5, .Name = "N"},
        {.Name = "U"},
        {.Resume = rsResumable, .Speed = 9, .Name = "R"},
        {.Speed = 0, .Name = "Z"}},
       {"U", "R", "N", "Z", "F"}},
      {"one URL", {{.Name = "A"}}, {"A"}},
  };
  for (const auto& c : cases) {
    auto job = JobWithURLs(c.urls);
    job->RankURLs();
    EXPECT_EQ(Names(*job), c.order) << c.what;
  }
}

// Each job starts as rsResumable, so every case shows the state being recomputed, both as the
// return value and as the stored field.
TEST(UpdateResumeState, FollowsTheURLsThatHaveNotFailed) {
  struct Case {
    std::vector<U> urls;
    TResumeState state;
  };
  // Only non-failed URLs vote: any resumable one gives rsResumable, an unknown one does not
  // outvote rsNoResume, and with none left the result is rsUnknown.
  const Case cases[] = {
      {{}, rsUnknown},
      {{{.Resume = rsNoResume}, {.Resume = rsResumable}}, rsResumable},
      {{{.Resume = rsResumable, .Failed = true}, {.Resume = rsNoResume}}, rsNoResume},
      {{{.Resume = rsResumable, .Failed = true}}, rsUnknown},
      {{{}, {.Resume = rsNoResume}}, rsNoResume},
  };
  for (const auto& c : cases) {
    auto job = JobWithURLs(c.urls);
    job->ResumeState = rsResumable;
    EXPECT_EQ(job->UpdateResumeState(), c.state);
    EXPECT_EQ(job->ResumeState, c.state);
  }
}

TEST(URLState, AllFailedAndInUse) {
  // An empty URL list counts as all failed.
  EXPECT_TRUE(JobWithURLs({})->AllURLsFailed());
  EXPECT_TRUE(JobWithURLs({{.Failed = true}, {.Failed = true}})->AllURLsFailed());
  EXPECT_FALSE(JobWithURLs({{.Failed = true}, {}})->AllURLsFailed());
  EXPECT_FALSE(JobWithURLs({{}, {}})->AnyURLInUse());
  EXPECT_TRUE(JobWithURLs({{}, {.Users = 1}})->AnyURLInUse());
}

// UsesHttp is true for an http scheme in any letter case, or for ftp through an Http proxy; an
// index outside the URL list gives false.
TEST(UsesHttp, HttpURLsAndFtpURLsThroughAnHttpProxy) {
  struct Case {
    const char* url;
    TProxyType proxy;
    std::int32_t index;
    bool http;
  };
  const Case cases[] = {
      {"http://h/f", TProxyType::Direct, 0, true},
      {"HTTP://h/f", TProxyType::FtpOpen, 0, true},
      {"ftp://h/f", TProxyType::Direct, 0, false},
      {"ftp://h/f", TProxyType::Http, 0, true},
      {"ftp://h/f", TProxyType::FtpUserAtHostPort, 0, false},
      {"", TProxyType::Direct, 0, false},
      {"http://h/f", TProxyType::Direct, 1, false},
      {"http://h/f", TProxyType::Direct, -1, false},
  };
  for (const auto& c : cases) {
    auto job = TJob::Create();
    TURLInfo u;
    u.URL = c.url;
    u.Proxy.ProxyType = c.proxy;
    job->URLs.push_back(u);
    EXPECT_EQ(job->UsesHttp(c.index), c.http) << c.url << " " << c.index;
  }
}

// URL 1 has two users, so one failing connection leaves it usable; URL 0 has one, so it is marked
// failed and the resume state drops to rsNoResume because only the non-resuming URL remains.
TEST(MarkURLFailed, OnlyWhenTheFailingConnectionWasItsOnlyUser) {
  auto job = JobWithURLs({{.Resume = rsResumable, .Users = 1}, {.Resume = rsNoResume, .Users = 2}});
  job->MarkURLFailed(1);
  EXPECT_FALSE(job->URLs[1].Failed);
  EXPECT_EQ(job->ResumeState, rsResumable);
  job->MarkURLFailed(0);
  EXPECT_TRUE(job->URLs[0].Failed);
  EXPECT_EQ(job->ResumeState, rsNoResume);
  job->MarkURLFailed(7);  // no such URL: only the resume state is recomputed
  EXPECT_EQ(job->ResumeState, rsNoResume);
}

// The span of one BlockMap entry: the test below holds a 10*K file in a 10-entry map.
constexpr std::int32_t K = 2048;

// A job of unknown size gets a LearnSize attempt: no block is taken, yet the URL counts one user
// and one use.
TEST(Attempt, AJobOfUnknownSizeIsProbedFromByteZeroWithoutABlock) {
  auto job = JobWithURLs({{}});
  auto s = TSkimbler::Create(job->Handle(), 1);
  const TAttempt a = job->BeginAttempt(*s);
  EXPECT_EQ(a.Kind, TAttemptKind::LearnSize);
  EXPECT_EQ(a.URLIndex, 0);
  EXPECT_EQ(a.StartPos, 0);
  EXPECT_EQ(s->URLIndex, 0);
  EXPECT_EQ(s->Block, nullptr);
  EXPECT_EQ(job->URLs[0].Users, 1);
  EXPECT_EQ(job->URLs[0].Uses, 1);
  s->State = TSkimblerState::ssReceiving;
  // With no block held there is nothing to free, so EndAttempt returns nullopt; it drops the user
  // but keeps the use count, and resets the connection to idle with URLIndex -1.
  EXPECT_EQ(job->EndAttempt(*s), std::nullopt);
  EXPECT_EQ(job->URLs[0].Users, 0);
  EXPECT_EQ(job->URLs[0].Uses, 1);
  EXPECT_EQ(s->URLIndex, -1);
  EXPECT_EQ(s->State, TSkimblerState::ssIdle);
}

// One free block 0..40K: the first connection takes it whole; the second splits it at the middle,
// so the first block's end becomes 20K and the second starts at 20K.
TEST(Attempt, ConnectionsShareAResumableMirrorAndSplitTheWork) {
  auto job = JobWithURLs({{.Resume = rsResumable, .Speed = 100}});
  job->ResumeState = rsResumable;
  job->FileSize = 40 * K;
  job->Blocks.push_back(std::make_shared<TBlockInfo>(TBlockInfo{0, 40 * K, false}));
  auto s1 = TSkimbler::Create(job->Handle(), 1);
  auto s2 = TSkimbler::Create(job->Handle(), 2);
  const TAttempt a1 = job->BeginAttempt(*s1);
  ASSERT_EQ(a1.Kind, TAttemptKind::Block);
  EXPECT_EQ(a1.StartPos, 0);
  EXPECT_TRUE(s1->Block->Busy);
  const TAttempt a2 = job->BeginAttempt(*s2);
  ASSERT_EQ(a2.Kind, TAttemptKind::Block);
  EXPECT_EQ(a2.URLIndex, 0);
  EXPECT_EQ(a2.StartPos, 20 * K);
  EXPECT_EQ(s1->Block->EndPos, 20 * K);
  EXPECT_EQ(job->URLs[0].Users, 2);
  EXPECT_EQ(job->URLs[0].Uses, 2);
  // The second connection gives up at once: the first one asked its server up to its own
  // end only, so the range stays free for the next connection that asks.
  EXPECT_EQ(job->EndAttempt(*s2), 20 * K);
  ASSERT_EQ(job->Blocks.size(), 2u);
  EXPECT_EQ(job->Blocks[0], s1->Block);
  EXPECT_EQ(s1->Block->EndPos, 20 * K);
  EXPECT_FALSE(job->Blocks[1]->Busy);
  EXPECT_EQ(job->Blocks[1]->StartPos, 20 * K);
  EXPECT_EQ(job->URLs[0].Users, 1);
}

// A mirror that cannot resume must start at byte zero, so the earlier progress (4K done, 40
// percent, two map entries) is thrown away and one block spans the whole 10K.
TEST(Attempt, ANonResumingMirrorServesOneConnectionFromByteZero) {
  auto job = JobWithURLs({{.Resume = rsNoResume, .Speed = 100}});
  job->ResumeState = rsNoResume;
  job->FileSize = 10 * K;
  job->DoneBytes = 4 * K;
  job->Percent = 40;
  job->Blocks.push_back(std::make_shared<TBlockInfo>(TBlockInfo{4 * K, 10 * K, false}));
  job->BlockMap = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  auto s1 = TSkimbler::Create(job->Handle(), 1);
  auto s2 = TSkimbler::Create(job->Handle(), 2);
  const TAttempt a1 = job->BeginAttempt(*s1);
  EXPECT_EQ(a1.Kind, TAttemptKind::Restart);
  EXPECT_EQ(a1.StartPos, 0);
  ASSERT_EQ(job->Blocks.size(), 1u);
  EXPECT_EQ(job->Blocks[0], s1->Block);
  EXPECT_EQ(s1->Block->StartPos, 0);
  EXPECT_EQ(s1->Block->EndPos, 10 * K);
  EXPECT_TRUE(s1->Block->Busy);
  EXPECT_EQ(job->DoneBytes, 0);
  EXPECT_EQ(job->Percent, 0);
  EXPECT_EQ(job->BlockMap, std::vector<std::uint8_t>(10, 0));

  // The only mirror is non-resuming and busy, so the second connection gets no work and the user
  // count stays 1.
  const TAttempt a2 = job->BeginAttempt(*s2);
  EXPECT_EQ(a2.Kind, TAttemptKind::NoWork);
  EXPECT_EQ(s2->URLIndex, -1);
  EXPECT_EQ(job->URLs[0].Users, 1);
}

// In each case no attempt is made: no block is taken, URLIndex stays -1, and neither Users nor
// Uses changes.
TEST(Attempt, NoWorkLeavesTheMirrorsAsTheyWere) {
  struct Case {
    const char* what;
    std::vector<U> urls;
    std::vector<TBlockInfo> blocks;
  };
  const Case cases[] = {
      {"no usable URL", {{.Failed = true}}, {{0, 40 * K, false}}},
      {"every range busy and short", {{.Resume = rsResumable, .Speed = 1, .Users = 1}},
       {{0, 9 * K, true}}},
      {"nothing missing", {{.Resume = rsResumable, .Speed = 1}}, {}},
  };
  for (const auto& c : cases) {
    auto job = JobWithURLs(c.urls);
    job->ResumeState = rsResumable;
    job->FileSize = 40 * K;
    for (const auto& b : c.blocks) job->Blocks.push_back(std::make_shared<TBlockInfo>(b));
    auto s = TSkimbler::Create(job->Handle(), 1);
    EXPECT_EQ(job->BeginAttempt(*s).Kind, TAttemptKind::NoWork) << c.what;
    EXPECT_EQ(s->Block, nullptr) << c.what;
    EXPECT_EQ(s->URLIndex, -1) << c.what;
    EXPECT_EQ(job->URLs[0].Users, c.urls[0].Users) << c.what;
    EXPECT_EQ(job->URLs[0].Uses, 0) << c.what;
  }
}

}  // namespace
}  // namespace nsk
