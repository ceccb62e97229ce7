// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/threadqueue.h"

#include <atomic>
#include <chrono>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace nsk {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Counts how many of its kind are alive, to see who frees a payload.
struct TTracked {
  // Each construction adds one to the shared counter, and each destruction of an object that still
  // holds the pointer takes one off. The counter is therefore the number of live payload objects.
  explicit TTracked(std::atomic<int>& c) : count(&c) { ++*count; }
  // The move nulls the source's pointer, so the moved-from temporary handed to MakePayload is
  // never counted off. Without this, one object would be subtracted twice.
  TTracked(TTracked&& o) noexcept : count(o.count) { o.count = nullptr; }
  ~TTracked() {
    if (count) --*count;
  }
  std::atomic<int>* count;
};

TEST(ThreadQueue, MessagesArriveInOrderWithTheirPayloads) {
  TThreadQueue q;
  // Ids are nonzero; the test below expects a post to id 0 to fail.
  EXPECT_NE(q.Id(), 0u);
  // Constructing a queue makes it the one ForThisThread returns on the constructing thread.
  EXPECT_EQ(TThreadQueue::ForThisThread(), &q);
  // Post takes the id, a message number, WParam, LParam and an optional payload, and returns
  // whether the message was queued.
  EXPECT_TRUE(TThreadQueue::Post(q.Id(), 3024, 0, 29));
  EXPECT_TRUE(TThreadQueue::Post(q.Id(), 3029, 7, 4, MakePayload(std::string("text"))));
  // Peek removes messages in posting order and returns an empty result once the queue is drained.
  auto a = q.Peek();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Message, 3024u);
  EXPECT_EQ(a->LParam, 29);
  EXPECT_EQ(a->Payload, nullptr);
  auto b = q.Peek();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Message, 3029u);
  EXPECT_EQ(b->WParam, 7);
  ASSERT_NE(b->PayloadAs<std::string>(), nullptr);
  EXPECT_EQ(*b->PayloadAs<std::string>(), "text");
  // PayloadAs checks the stored type: asking a string payload for an int gives null, not a
  // reinterpretation.
  EXPECT_EQ(b->PayloadAs<int>(), nullptr);
  EXPECT_FALSE(q.Peek());
}

TEST(ThreadQueue, PostingToAGoneQueueFailsAndFreesThePayload) {
  std::atomic<int> alive = 0;
  TThreadId id = 0;
  {
    TThreadQueue q;
    id = q.Id();
    // Undelivered payloads are freed with the queue.
    EXPECT_TRUE(TThreadQueue::Post(id, 1, 0, 0, MakePayload(TTracked(alive))));
    EXPECT_TRUE(TThreadQueue::Post(id, 2, 0, 0, MakePayload(TTracked(alive))));
    EXPECT_EQ(alive, 2);
  }
  EXPECT_EQ(alive, 0);
  // Once the queue is gone, Post returns false and still destroys the payload it was handed, so
  // the count stays 0.
  EXPECT_FALSE(TThreadQueue::Post(id, 3, 0, 0, MakePayload(TTracked(alive))));
  EXPECT_EQ(alive, 0);
  EXPECT_FALSE(TThreadQueue::Post(0, 3));
  EXPECT_FALSE(TThreadQueue::Post(0xFFFFFFF0u, 3));
}

TEST(ThreadQueue, IdsAreNotReused) {
  TThreadId first;
  { first = TThreadQueue().Id(); }
  TThreadQueue second;
  EXPECT_NE(second.Id(), first);
  EXPECT_FALSE(TThreadQueue::Post(first, 1));
}

TEST(ThreadQueue, AMessageEndsAWaitAtOnce) {
  TThreadQueue q;
  const TThreadId id = q.Id();
  std::thread sender([id] {
    // The 50 ms delay lets the main thread block in Wait before the message arrives.
    std::this_thread::sleep_for(50ms);
    TThreadQueue::Post(id, 3025, 0, 1);
  });
  const auto start = Clock::now();
  EXPECT_TRUE(q.Wait(30s));
  // A bound of 10 s, far under the 30 s timeout, shows Wait woke for the message rather than
  // timing out, with room for a slow machine.
  EXPECT_LT(Clock::now() - start, 10s);
  sender.join();
  auto m = q.Peek();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Message, 3025u);
}

TEST(ThreadQueue, AMessageEndsAnyWaitOfTheThreadLoop) {
  // A socket operation waiting in the thread's loop returns as soon as a message comes; the
  // message stays queued for the thread's own loop.
  TThreadQueue q;
  const TThreadId id = q.Id();
  std::thread sender([id] {
    std::this_thread::sleep_for(50ms);
    TThreadQueue::Post(id, 3024);
  });
  // With kNoTimeout, RunOnce returns only when something wakes the loop; the expected true shows
  // that a post to this thread's queue does.
  EXPECT_TRUE(TEventLoop::ForThisThread().RunOnce(TEventLoop::kNoTimeout));
  sender.join();
  EXPECT_FALSE(q.Empty());
  // A zero timeout still returns true because the message was left queued.
  EXPECT_TRUE(q.Wait(0ms));
}

TEST(ThreadQueue, WaitEndsAfterItsTimeout) {
  TThreadQueue q;
  const auto start = Clock::now();
  EXPECT_FALSE(q.Wait(40ms));
  EXPECT_GE(Clock::now() - start, 40ms);
}

TEST(ThreadQueue, ManySendersLoseNothingAndKeepTheirOrder) {
  // 8 senders post 2000 messages each, 16000 in all. WParam carries the sender's index and LParam
  // its running count, so the receiver can check order per sender.
  constexpr int kSenders = 8, kEach = 2000;
  std::atomic<TThreadId> id = 0;
  std::latch ready(1);
  std::vector<std::vector<std::intptr_t>> got(kSenders);
  std::thread receiver([&] {
    TThreadQueue q;
    id = q.Id();
    // The senders wait on the latch until the id is stored; before that they would post to id 0
    // and fail.
    ready.count_down();
    int total = 0;
    while (total < kSenders * kEach) {
      // The 10 s wait ends the loop if messages stop coming, so a lost message fails the size
      // checks below instead of hanging the test.
      if (!q.Wait(10s)) break;
      while (auto m = q.Peek()) {
        got[m->WParam].push_back(m->LParam);
        ++total;
      }
    }
  });
  ready.wait();
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s)
    senders.emplace_back([&, s] {
      for (int i = 0; i < kEach; ++i)
        ASSERT_TRUE(TThreadQueue::Post(id, 3024, s, i, s % 2 ? MakePayload(i) : nullptr));
    });
  for (auto& t : senders) t.join();
  receiver.join();
  for (int s = 0; s < kSenders; ++s) {
    ASSERT_EQ(got[s].size(), std::size_t(kEach)) << "sender " << s;
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(got[s][i], i);
  }
}

TEST(ThreadQueue, PostsRacingWithTheQueueEndingAreSafe) {
  std::atomic<int> alive = 0;
  std::atomic<TThreadId> id = 0;
  std::latch ready(1);
  std::thread owner([&] {
    {
      TThreadQueue q;
      id = q.Id();
      ready.count_down();
      // The queue lives about 20 ms while the senders post, so later posts race with its
      // destruction.
      std::this_thread::sleep_for(20ms);
    }
  });
  ready.wait();
  std::vector<std::thread> senders;
  std::atomic<int> failed = 0;
  // Each sender posts until a post fails, which it must once the queue has ended, however
  // late a loaded machine lets the sender run.
  for (int s = 0; s < 4; ++s)
    senders.emplace_back([&] {
      for (;;)
        if (!TThreadQueue::Post(id, 1, 0, 0, MakePayload(TTracked(alive)))) {
          ++failed;
          return;
        }
    });
  owner.join();
  for (auto& t : senders) t.join();
  // A count of 0 shows every payload was freed, whether its post succeeded before the queue ended
  // or failed after it.
  EXPECT_EQ(alive, 0);
  // Each of the 4 senders stops at its first failed post, so the count is exactly 4.
  EXPECT_EQ(failed, 4);
}

}  // namespace
}  // namespace nsk
