// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/threadpriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

namespace nsk {
namespace {

// The nice value a new thread ends up with after it set the priority.
int NiceAfter(TThreadPriority priority) {
  int nice = 0;
  std::thread([&] {
    SetThreadPriority(priority);
    nice = ThreadNiceValue();
  }).join();
  return nice;
}

TEST(ThreadPriority, StepsBelowTheProcessAndNotTheCaller) {
  const int base = ThreadNiceValue();
  if (base > 17) GTEST_FAIL() << "the tests run at nice " << base << ": no room below";
  EXPECT_EQ(NiceAfter(TThreadPriority::tpNormal), base);
  EXPECT_EQ(NiceAfter(TThreadPriority::tpLower), base + 1);
  EXPECT_EQ(NiceAfter(TThreadPriority::tpLowest), base + 2);

  // A thread made by a lowest one asks for one step: the step counts from the process.
  int inner = 0;
  std::thread([&] {
    SetThreadPriority(TThreadPriority::tpLowest);
    std::thread([&] {
      SetThreadPriority(TThreadPriority::tpLower);
      inner = ThreadNiceValue();
    }).join();
  }).join();
  rlimit limit{};
  ::getrlimit(RLIMIT_NICE, &limit);
  // Raising a thread's priority back takes privilege; without it the thread stays lower.
  const bool mayRaise = ::geteuid() == 0 || limit.rlim_cur >= static_cast<rlim_t>(20 - (base + 1));
  EXPECT_EQ(inner, mayRaise ? base + 1 : base + 2);
  EXPECT_EQ(ThreadNiceValue(), base) << "the calling thread is left as it was";
}

}  // namespace
}  // namespace nsk
