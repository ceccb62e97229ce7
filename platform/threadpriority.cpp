// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/threadpriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace nsk {
namespace {

// On Linux a nice value belongs to a thread: PRIO_PROCESS with a thread id addresses one.
int NiceOf(pid_t task) {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(task));
  return errno == 0 ? nice : 0;
}

}  // namespace

void SetThreadPriority(TThreadPriority priority) {
  const int steps = priority == TThreadPriority::tpLowest  ? 2
                    : priority == TThreadPriority::tpLower ? 1
                                                            : 0;
  // The main thread's id is the process id: its nice value is the process's.
  const int wanted = NiceOf(::getpid()) + steps;
  // A failure (lowering without the privilege) leaves the thread as it is.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), wanted);
}

int ThreadNiceValue() { return NiceOf(::gettid()); }

}  // namespace nsk
