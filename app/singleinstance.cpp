// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/singleinstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/paths.h"

namespace nsk {

std::string InstanceLockPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The XDG rule: a relative value is not a runtime folder.
  if (runtime && runtime[0] == '/') return WithSlash(runtime) + "NetSkimbler.lock";
  return ProgramFolder() + "NetSkimbler.lock";
}

TSingleInstance::TSingleInstance(const std::string& lockPath) {
  // Mode 0600 applies only when the file is created.
  fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  int rc;
  // A signal interrupting flock retries it; the call itself never waits.
  do {
    rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  // Only EWOULDBLOCK, a lock held elsewhere, clears owned_. An open failure or any other error
  // leaves owned_ true, so the program still starts.
  if (rc != 0 && errno == EWOULDBLOCK) owned_ = false;
}

TSingleInstance::~TSingleInstance() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace nsk
