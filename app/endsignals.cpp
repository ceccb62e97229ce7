// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/endsignals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace nsk {
namespace {

sigset_t EndSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

TEndSignals::TEndSignals() {
  const sigset_t set = EndSignalSet();
  // Blocked before the descriptor is made, so the signals stay pending for signalfd instead of
  // ending the process.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  fd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  // Without a descriptor they are unblocked again, so a kill still ends the process rather than
  // staying pending forever.
  if (fd_ < 0) pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

TEndSignals::~TEndSignals() {
  if (fd_ >= 0) ::close(fd_);
}

void TEndSignals::Unblock() const {
  const sigset_t set = EndSignalSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace nsk
