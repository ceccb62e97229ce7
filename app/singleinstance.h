// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace nsk {

// Where the lock of the running instance lives: NetSkimbler.lock in $XDG_RUNTIME_DIR, else in
// the data folder (ProgramFolder()).
std::string InstanceLockPath();

// The claim of being the one running instance: an exclusive flock on the lock file, held for
// as long as the object lives. The kernel drops the lock with the process however it ends, so
// the lock of a killed instance is free again at once. The descriptor is close-on-exec: a
// program started from here (a virus scanner, a tool) that outlives the process must not keep
// the claim alive.
class TSingleInstance final {
 public:
  // Tries the lock once, without waiting. A lock file that cannot be opened or locked for
  // another reason than a running instance does not keep the program from starting.
  explicit TSingleInstance(const std::string& lockPath);
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // False when another instance holds the lock.
  bool Owned() const { return owned_; }

 private:
  int fd_ = -1;
  bool owned_ = true;
};

}  // namespace nsk
