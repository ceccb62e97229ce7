// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/resolver.h"

#include <dirent.h>
#include <netdb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/eventloop.h"
#include "tests/support/net/manualresolver.h"

namespace nsk {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ::testing::Contains;
using ::testing::ElementsAre;

std::vector<std::string> Texts(const TLookupResult& r) {
  std::vector<std::string> out;
  for (const auto& a : r.Addresses) out.push_back(a.Text());
  return out;
}

std::optional<TLookupResult> LookUpThroughLoop(TEventLoop& loop, const std::string& host) {
  std::optional<TLookupResult> answer;
  const std::thread::id owner = std::this_thread::get_id();
  loop.LookUp(host, [&](TLookupResult r) {
    EXPECT_EQ(std::this_thread::get_id(), owner);  // delivered on the loop's own thread
    answer = std::move(r);
  });
  const auto end = Clock::now() + 20s;
  while (!answer && Clock::now() < end) loop.RunOnce(TEventLoop::kNoTimeout);
  return answer;
}

// Threads of this process, as the kernel counts them.
std::size_t ProcessThreads() {
  std::size_t n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
  }
  return n;
}

template <class Pred>
bool WaitUntil(Pred done, std::chrono::milliseconds limit = 10s) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// A look-up function that holds every look-up until the test opens the gate, as a name
// server that does not answer would; it counts how many run at once. Shared with the pool's
// threads, which may outlive the test's variables.
struct TGate {
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Open = false;
  int Running = 0;
  int MostAtOnce = 0;
  std::vector<std::string> Hosts;

  void Release() {
    std::lock_guard lock(Mutex);
    Open = true;
    Changed.notify_all();
  }
  bool WaitRunning(int n) {
    std::unique_lock lock(Mutex);
    return Changed.wait_for(lock, 10s, [&] { return Running >= n; });
  }
  std::vector<std::string> HostsAsked() {
    std::lock_guard lock(Mutex);
    return Hosts;
  }
};

TPooledResolver::TLookUpFunction Gated(const std::shared_ptr<TGate>& gate) {
  return [gate](const std::string& host) {
    std::unique_lock lock(gate->Mutex);
    gate->Hosts.push_back(host);
    gate->MostAtOnce = std::max(gate->MostAtOnce, ++gate->Running);
    gate->Changed.notify_all();
    gate->Changed.wait(lock, [&] { return gate->Open; });
    --gate->Running;
    return test::TManualResolver::Address("10.0.0.1");
  };
}

TEST(Resolver, SystemLookUpsAreAnsweredOnTheLoopThread) {
  struct Case {
    const char* host;
    bool ok;
    const char* address;  // the address the answer must hold
  };
  // Only local names: "localhost" from the hosts file (IPv4, IPv6 or both, as the machine
  // has it), addresses written out, and names of the reserved "invalid" domain that fail
  // without asking a name server.
  const Case cases[] = {{"localhost", true, nullptr},   {"127.0.0.1", true, "127.0.0.1"},
                        {"::1", true, "::1"},           {"nosuch.invalid", false, nullptr},
                        {"NoSuch.Invalid.", false, nullptr}, {"invalid", false, nullptr},
                        {"", false, nullptr}};
  TEventLoop loop;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    auto r = LookUpThroughLoop(loop, c.host);
    ASSERT_TRUE(r);
    if (!c.ok) {
      EXPECT_NE(r->Error, 0);
      EXPECT_TRUE(r->Addresses.empty());
      continue;
    }
    EXPECT_EQ(r->Error, 0);
    ASSERT_FALSE(r->Addresses.empty());
    if (c.address) {
      EXPECT_THAT(Texts(*r), ElementsAre(c.address));
    } else {
      for (const auto& text : Texts(*r)) EXPECT_TRUE(text == "127.0.0.1" || text == "::1") << text;
    }
  }
}

TEST(Resolver, AddressesAreReadAndWrittenInBothFamilies) {
  struct Case {
    const char* text;
    int family;      // 0: not an address
    const char* back;  // Text() of what was read
    bool unspecified;
  };
  const Case cases[] = {
      {"127.0.0.1", AF_INET, "127.0.0.1", false},
      {"127.1", AF_INET, "127.0.0.1", false},  // short forms stay addresses
      {"0.0.0.0", AF_INET, "0.0.0.0", true},
      {"::1", AF_INET6, "::1", false},
      {"2001:DB8:0:0::5", AF_INET6, "2001:db8::5", false},
      {"::ffff:10.0.0.1", AF_INET6, "::ffff:10.0.0.1", false},
      {"::", AF_INET6, "::", true},
      {"localhost", 0, nullptr, false},
      {"[::1]", 0, nullptr, false},
      {"1.2.3.4.5", 0, nullptr, false},
      {"", 0, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto a = TIpAddress::FromText(c.text);
    ASSERT_EQ(a.has_value(), c.family != 0);
    if (!a) continue;
    EXPECT_EQ(a->Family, c.family);
    EXPECT_EQ(a->Text(), c.back);
    EXPECT_EQ(a->Unspecified(), c.unspecified);
    // Through a socket address and back, with the port.
    sockaddr_storage sa{};
    const socklen_t length = a->ToSockaddr(8080, sa);
    EXPECT_EQ(sa.ss_family, c.family);
    EXPECT_EQ(TIpAddress::From(reinterpret_cast<const sockaddr*>(&sa), length), a);
    const auto port = c.family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(sa).sin6_port
                                           : reinterpret_cast<sockaddr_in&>(sa).sin_port;
    EXPECT_EQ(ntohs(port), 8080);
  }
}

TEST(Resolver, ManyLookUpsNeverRunOnMoreThreadsThanThePoolHas) {
  auto gate = std::make_shared<TGate>();
  TPooledResolver pool(4, Gated(gate));
  // A thread sanitizer starts a helper thread of its own with the process's first thread:
  // one thread is made and ended first, so that the count before holds the helper.
  std::thread([] {}).join();
  const std::size_t before = ProcessThreads();
  TEventLoop loop;
  loop.SetResolver(std::shared_ptr<TPooledResolver>(&pool, [](TPooledResolver*) {}));
  constexpr int kLookUps = 40;
  int answered = 0;
  for (int i = 0; i < kLookUps; ++i)
    loop.LookUp("host" + std::to_string(i) + ".example", [&](TLookupResult r) {
      EXPECT_EQ(r.Error, 0);
      ++answered;
    });

  // Four look-ups hang in the name service; the others wait their turn in the queue.
  ASSERT_TRUE(gate->WaitRunning(4));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(pool.Threads(), 4u);
  EXPECT_EQ(pool.Queued(), static_cast<std::size_t>(kLookUps - 4));
  EXPECT_LE(ProcessThreads(), before + 4);

  gate->Release();
  const auto end = Clock::now() + 10s;
  while (answered < kLookUps && Clock::now() < end) loop.RunOnce(100ms);
  EXPECT_EQ(answered, kLookUps);
  EXPECT_EQ(pool.PeakThreads(), 4u);
  std::lock_guard lock(gate->Mutex);
  EXPECT_EQ(gate->MostAtOnce, 4);
  EXPECT_EQ(gate->Hosts.size(), static_cast<std::size_t>(kLookUps));
}

TEST(Resolver, TheSystemResolverRunsOnAFewThreadsOnly) {
  auto pool = std::dynamic_pointer_cast<TPooledResolver>(SystemResolver());
  ASSERT_TRUE(pool);
  constexpr int kLookUps = 100;
  std::vector<std::thread> requesters;
  std::atomic<int> answered = 0;
  // Several threads, each with its own loop, ask at the same time.
  for (int t = 0; t < 4; ++t)
    requesters.emplace_back([&] {
      TEventLoop& loop = TEventLoop::ForThisThread();
      int mine = 0;
      for (int i = 0; i < kLookUps / 4; ++i)
        loop.LookUp(i % 2 ? "localhost" : "127.0.0.1", [&](TLookupResult r) {
          EXPECT_EQ(r.Error, 0);
          ++mine;
        });
      const auto end = Clock::now() + 20s;
      while (mine < kLookUps / 4 && Clock::now() < end) loop.RunOnce(100ms);
      answered += mine;
    });
  for (auto& t : requesters) t.join();
  EXPECT_EQ(answered, kLookUps);
  EXPECT_GE(pool->PeakThreads(), 1u);
  EXPECT_LE(pool->PeakThreads(), TPooledResolver::kDefaultThreads);
}

TEST(Resolver, IdleThreadsEndAndComeBackWhenNeeded) {
  auto gate = std::make_shared<TGate>();
  gate->Open = true;
  TPooledResolver pool(2, Gated(gate), 50ms);
  TEventLoop loop;
  loop.SetResolver(std::shared_ptr<TPooledResolver>(&pool, [](TPooledResolver*) {}));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::optional<TLookupResult> answer;
    loop.LookUp("again.example", [&](TLookupResult r) { answer = std::move(r); });
    const auto end = Clock::now() + 10s;
    while (!answer && Clock::now() < end) loop.RunOnce(100ms);
    EXPECT_TRUE(answer);
    EXPECT_TRUE(WaitUntil([&] { return pool.Threads() == 0; }));
  }
}

TEST(Resolver, DestroyingThePoolDoesNotWaitForAHangingLookUp) {
  auto gate = std::make_shared<TGate>();
  // What the answers reach; the test watches when the pool has let go of it.
  auto answers = std::make_shared<std::atomic<int>>(0);
  auto pool = std::make_unique<TPooledResolver>(2, Gated(gate));
  for (int i = 0; i < 6; ++i)
    pool->Start("hang" + std::to_string(i) + ".example",
                [answers](TLookupResult) { ++*answers; }, nullptr);
  ASSERT_TRUE(gate->WaitRunning(2));

  const auto start = Clock::now();
  pool.reset();
  EXPECT_LT(Clock::now() - start, 1s);

  // The two look-ups under way end when the name service answers; the queued four are gone.
  gate->Release();
  EXPECT_TRUE(WaitUntil([&] { return answers.use_count() == 1; }));
  EXPECT_EQ(*answers, 2);
  EXPECT_EQ(gate->HostsAsked().size(), 2u);
}

TEST(Resolver, LookUpsNobodyWantsAnyMoreAreNotMade) {
  auto gate = std::make_shared<TGate>();
  TPooledResolver pool(1, Gated(gate));
  auto shared = std::shared_ptr<TPooledResolver>(&pool, [](TPooledResolver*) {});
  auto loop = std::make_unique<TEventLoop>();
  loop->SetResolver(shared);
  int answered = 0;
  loop->LookUp("first.example", [&](TLookupResult) { ++answered; });
  const auto cancelled = loop->LookUp("cancelled.example", [&](TLookupResult) { ++answered; });
  loop->LookUp("orphan.example", [&](TLookupResult) { ++answered; });
  ASSERT_TRUE(gate->WaitRunning(1));
  EXPECT_TRUE(loop->CancelLookUp(cancelled));
  // The loop's end gives up what it still waits for.
  loop.reset();
  gate->Release();
  EXPECT_TRUE(WaitUntil([&] { return pool.Queued() == 0; }));
  // A later look-up on the same pool shows that the dropped ones were passed over, not made.
  TEventLoop other;
  other.SetResolver(shared);
  std::optional<TLookupResult> answer;
  other.LookUp("later.example", [&](TLookupResult r) { answer = std::move(r); });
  const auto end = Clock::now() + 10s;
  while (!answer && Clock::now() < end) other.RunOnce(100ms);
  EXPECT_TRUE(answer);
  EXPECT_THAT(gate->HostsAsked(), ElementsAre("first.example", "later.example"));
  EXPECT_EQ(answered, 0);
}

TEST(Resolver, CancelledLookUpIsDroppedWhenItsAnswerComes) {
  auto resolver = std::make_shared<test::TManualResolver>();
  TEventLoop loop;
  loop.SetResolver(resolver);
  int calls = 0;
  const auto id = loop.LookUp("slow.example", [&](TLookupResult) { ++calls; });
  loop.LookUp("other.example", [&](TLookupResult) { calls += 10; });
  EXPECT_TRUE(loop.CancelLookUp(id));
  EXPECT_FALSE(loop.CancelLookUp(id));
  std::thread([&] {
    resolver->Complete(test::TManualResolver::Address("10.0.0.1"));
    resolver->Complete(test::TManualResolver::Address("10.0.0.2"));
  }).join();
  for (int i = 0; i < 3; ++i) loop.RunOnce(10ms);
  EXPECT_EQ(calls, 10);
}

TEST(Resolver, AnswerAfterTheLoopIsGoneTouchesNothing) {
  auto resolver = std::make_shared<test::TManualResolver>();
  {
    auto loop = std::make_unique<TEventLoop>();
    loop->SetResolver(resolver);
    auto requester = std::make_unique<int>(0);
    loop->LookUp("slow.example", [p = requester.get()](TLookupResult) { ++*p; });
    requester.reset();
    loop.reset();
  }
  std::thread([&] { EXPECT_TRUE(resolver->Complete(test::TManualResolver::Failure())); }).join();
}

TEST(Resolver, ThreadEndingDuringASystemLookUpIsSafe) {
  // The thread and its loop end while getaddrinfo may still run; the late answer reaches
  // nobody.
  for (int i = 0; i < 5; ++i)
    std::thread([] { TEventLoop::ForThisThread().LookUp("localhost", [](TLookupResult) {}); })
        .join();
  std::this_thread::sleep_for(100ms);
}

}  // namespace
}  // namespace nsk
