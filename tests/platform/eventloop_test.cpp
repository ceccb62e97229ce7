// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/eventloop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace nsk {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Owns a connected pair of non-blocking Unix stream sockets. A byte written to fd[1] makes fd[0]
// readable, and closing one end makes the other report a hang-up.
struct TSocketPair {
  TSocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fd), 0); }
  ~TSocketPair() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void Close(int i) {
    ::close(fd[i]);
    // Setting the slot to -1 keeps the destructor from closing this descriptor number a second
    // time, when it may already belong to another open file.
    fd[i] = -1;
  }
  int fd[2] = {-1, -1};
};

// Runs turns until pred holds or the time is up.
template <class Pred>
bool RunUntil(TEventLoop& loop, Pred pred, std::chrono::milliseconds limit = 5s) {
  // Each RunOnce waits at most 10 ms, so the deadline is checked at least that often. If time runs
  // out, the function returns false without checking pred once more.
  const auto end = Clock::now() + limit;
  while (!pred()) {
    if (Clock::now() > end) return false;
    loop.RunOnce(10ms);
  }
  return true;
}

double ThreadCpuSeconds() {
  rusage ru{};
  ::getrusage(RUSAGE_THREAD, &ru);
  // Adds user and system time for the calling thread only, as seconds plus microseconds over 1e6.
  // For example, 1 s 200000 us of user time and 0 s 300000 us of system time give 1.5.
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

TEST(EventLoop, ReportsReadinessOnlyForWatchedEvents) {
  TEventLoop loop;
  TSocketPair p;
  std::vector<short> seen;
  const auto id = loop.Watch(p.fd[0], POLLIN, [&](short ev) { seen.push_back(ev); });
  // Nothing has been written yet, so a zero-timeout turn calls no handler and returns false.
  EXPECT_FALSE(loop.RunOnce(0ms));
  ASSERT_EQ(::write(p.fd[1], "x", 1), 1);
  EXPECT_TRUE(loop.RunOnce(1s));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0] & POLLIN);

  // Level-triggered until read; with no events the descriptor is left out of the wait.
  loop.SetEvents(id, 0);
  EXPECT_FALSE(loop.RunOnce(0ms));
  loop.SetEvents(id, POLLIN);
  // The byte was never read, so turning POLLIN back on makes the descriptor ready again at once.
  EXPECT_TRUE(loop.RunOnce(0ms));
  EXPECT_EQ(seen.size(), 2u);

  loop.Unwatch(id);
  // The byte is still unread, but after Unwatch it no longer leads to a handler call.
  EXPECT_FALSE(loop.RunOnce(0ms));
  EXPECT_EQ(seen.size(), 2u);
}

TEST(EventLoop, ReportsPeerClose) {
  TEventLoop loop;
  TSocketPair p;
  short got = 0;
  loop.Watch(p.fd[0], POLLRDHUP, [&](short ev) { got = ev; });
  EXPECT_FALSE(loop.RunOnce(0ms));
  p.Close(1);
  ASSERT_TRUE(loop.RunOnce(1s));
  // The test accepts either hang-up flag, since only their union is checked.
  EXPECT_TRUE(got & (POLLRDHUP | POLLHUP)) << got;
}

TEST(EventLoop, ReportsConnectDoneAndIncomingConnection) {
  TEventLoop loop;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is left at 0, so the kernel chooses a free port. getsockname then writes the chosen
  // port back into a, which the connect call below uses.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  ASSERT_EQ(::listen(listener, 4), 0);
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  int accepted = 0, connectReports = 0, connectError = -1;
  loop.Watch(listener, POLLIN, [&](short) {
    const int s = ::accept(listener, nullptr, nullptr);
    if (s >= 0) {
      ++accepted;
      ::close(s);
    }
  });
  // cid is declared before Watch runs, so the handler captures it by reference and sees the id
  // once the assignment completes.
  TEventLoop::TWatchId cid = 0;
  cid = loop.Watch(client, POLLOUT, [&](short) {
    socklen_t l = sizeof connectError;
    ::getsockopt(client, SOL_SOCKET, SO_ERROR, &connectError, &l);
    ++connectReports;
    loop.Unwatch(cid);  // from inside its own handler
  });
  // A non-blocking connect either succeeds at once or returns EINPROGRESS. The socket becoming
  // writable marks the end of the attempt, and SO_ERROR gives its result, with 0 meaning it
  // connected.
  const int r = ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ASSERT_TRUE(r == 0 || errno == EINPROGRESS);
  EXPECT_TRUE(RunUntil(loop, [&] { return accepted == 1 && connectReports == 1; }));
  // The client socket stays writable, so this extra turn shows that a watch removed inside its own
  // handler is not called again.
  loop.RunOnce(20ms);
  EXPECT_EQ(connectReports, 1);
  EXPECT_EQ(connectError, 0);
  ::close(client);
  ::close(listener);
}

TEST(EventLoop, HandlersMayAddAndRemoveWatchesDuringATurn) {
  TEventLoop loop;
  TSocketPair a, b;
  ASSERT_EQ(::write(a.fd[1], "x", 1), 1);
  ASSERT_EQ(::write(b.fd[1], "y", 1), 1);
  int calledA = 0, calledB = 0, calledC = 0;
  TEventLoop::TWatchId idB = 0;
  // Both are ready in the same turn; A removes B before B's turn comes and adds C.
  loop.Watch(a.fd[0], POLLIN, [&](short) {
    ++calledA;
    loop.Unwatch(idB);
    loop.Watch(b.fd[0], POLLIN, [&](short) { ++calledC; });
  });
  idB = loop.Watch(b.fd[0], POLLIN, [&](short) { ++calledB; });
  loop.RunOnce(1s);
  EXPECT_EQ(calledA, 1);
  // B was removed before its turn came, so it is skipped. C was added during the turn and is not
  // called in that same turn.
  EXPECT_EQ(calledB, 0);
  EXPECT_EQ(calledC, 0);
  loop.RunOnce(1s);
  // b.fd[0] still holds its unread byte, so C runs in the next turn.
  EXPECT_EQ(calledC, 1);
}

TEST(EventLoop, NestedTurnsFromAHandlerAreSafe) {
  TEventLoop loop;
  TSocketPair p;
  ASSERT_EQ(::write(p.fd[1], "x", 1), 1);
  int outer = 0, timer = 0;
  TEventLoop::TWatchId id = 0;
  id = loop.Watch(p.fd[0], POLLIN, [&](short) {
    ++outer;
    // Removing the watch before the nested turn matters: the byte stays unread, so the nested turn
    // would otherwise call this same handler again.
    loop.Unwatch(id);
    loop.StartTimer(0ms, [&] { ++timer; });
    loop.RunOnce(100ms);
  });
  loop.RunOnce(1s);
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(timer, 1);
}

TEST(EventLoop, TimersFireOnceInDeadlineOrder) {
  TEventLoop loop;
  std::vector<int> order;
  // Taken before the timers start: a timer is due its time after its own start.
  const auto start = Clock::now();
  loop.StartTimer(60ms, [&] { order.push_back(60); });
  loop.StartTimer(20ms, [&] { order.push_back(20); });
  loop.StartTimer(40ms, [&] { order.push_back(40); });
  // Equal deadlines keep the order of starting: both are due when the turn looks.
  loop.StartTimer(0ms, [&] { order.push_back(1); });
  loop.StartTimer(0ms, [&] { order.push_back(2); });
  EXPECT_TRUE(RunUntil(loop, [&] { return order.size() >= 5; }));
  // A timer is due only once its delay has passed, so collecting all five takes at least the
  // longest delay, 60 ms.
  EXPECT_GE(Clock::now() - start, 60ms);
  // One more turn, after every timer has fired, shows that none of them fires twice.
  loop.RunOnce(80ms);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 20, 40, 60}));
}

TEST(EventLoop, CancelledTimersNeverFire) {
  TEventLoop loop;
  int fired = 0, other = 0;
  const auto t = loop.StartTimer(10ms, [&] { ++fired; });
  TEventLoop::TTimerId second = 0;
  // A timer due in the same turn can cancel one that comes after it.
  loop.StartTimer(5ms, [&] { EXPECT_TRUE(loop.CancelTimer(second)); });
  // second gets its id before any turn runs, so the 5 ms handler cancels the right timer.
  second = loop.StartTimer(6ms, [&] { ++other; });
  EXPECT_TRUE(loop.CancelTimer(t));
  EXPECT_FALSE(loop.CancelTimer(t));
  std::this_thread::sleep_for(15ms);
  loop.RunOnce(0ms);
  // The sleep lets all three deadlines pass, so the 5 ms and 6 ms timers fall due in the same
  // turn. The 5 ms one runs first and cancels the other.
  loop.RunOnce(20ms);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(other, 0);

  const auto done = loop.StartTimer(0ms, [&] { ++fired; });
  loop.RunOnce(10ms);
  EXPECT_EQ(fired, 1);
  // A timer that has already fired can no longer be cancelled, so CancelTimer returns false.
  EXPECT_FALSE(loop.CancelTimer(done));
}

TEST(EventLoop, ATimerStartedByAHandlerWaitsForTheNextTurn) {
  TEventLoop loop;
  int chain = 0;
  // again captures itself by reference, and each call starts a fresh 0 ms timer until chain
  // reaches 3.
  std::function<void()> again = [&] {
    if (++chain < 3) loop.StartTimer(0ms, again);
  };
  loop.StartTimer(0ms, again);
  loop.RunOnce(10ms);
  EXPECT_EQ(chain, 1);
  loop.RunOnce(10ms);
  loop.RunOnce(10ms);
  // Three turns give three calls, one per turn.
  EXPECT_EQ(chain, 3);
}

TEST(EventLoop, WaitReturnsAfterItsTimeoutWhenNothingHappens) {
  TEventLoop loop;
  for (auto timeout : {0ms, 2ms, 30ms}) {
    const auto start = Clock::now();
    EXPECT_FALSE(loop.RunOnce(timeout));
    const auto took = Clock::now() - start;
    EXPECT_GE(took, timeout);
    // The upper bound is loose. The check only asks that the wait ends and is not left hanging.
    EXPECT_LT(took, timeout + 1s);
  }
}

TEST(EventLoop, WakeFromAnotherThreadEndsAnUnlimitedWaitAtOnce) {
  TEventLoop loop;
  // The waker is a separate handle, copied by value into the other thread.
  const TLoopWaker waker = loop.Waker();
  std::thread t([waker] {
    std::this_thread::sleep_for(50ms);
    waker.Wake();
  });
  const auto start = Clock::now();
  // Without the wake this wait would have no limit. Waking counts as activity, so RunOnce returns
  // true.
  EXPECT_TRUE(loop.RunOnce(TEventLoop::kNoTimeout));
  EXPECT_LT(Clock::now() - start, 5s);
  t.join();
  // The wake-up was consumed: the next wait is quiet again.
  EXPECT_FALSE(loop.RunOnce(0ms));
}

TEST(EventLoop, AWakerOutlivesItsLoop) {
  TLoopWaker waker;
  {
    TEventLoop loop;
    waker = loop.Waker();
  }
  // After its loop is destroyed, the waker still tests true, and calling Wake must still return
  // normally.
  ASSERT_TRUE(waker);
  waker.Wake();
}

TEST(EventLoop, AnIdleWaitUsesNoCpu) {
  // A blocked wait costs no processor time however long it lasts. The bound is loose so that
  // a loaded machine or a sanitizer cannot make it fail; a spinning wait would use ~1 s.
  TEventLoop loop;
  const double before = ThreadCpuSeconds();
  const auto start = Clock::now();
  while (Clock::now() - start < 1s) loop.RunOnce(1s);
  EXPECT_LT(ThreadCpuSeconds() - before, 0.2);
}

TEST(EventLoop, ThreadLoopIsPerThread) {
  // Repeated calls on one thread return the same loop, while another thread gets a loop of its
  // own.
  TEventLoop* mine = &TEventLoop::ForThisThread();
  EXPECT_EQ(mine, &TEventLoop::ForThisThread());
  TEventLoop* other = nullptr;
  std::thread([&] { other = &TEventLoop::ForThisThread(); }).join();
  EXPECT_NE(mine, other);
}

}  // namespace
}  // namespace nsk
