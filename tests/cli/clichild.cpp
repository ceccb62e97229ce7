// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/cli/clichild.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/fileops.h"
#include "tests/support/process.h"


namespace nsk::test {

TCliChild::TCliChild(const std::vector<std::string>& argv,
                     const std::vector<std::string>& extraEnv, const std::string& folder)
    : outFile_(folder + "child.out"), errFile_(folder + "child.err") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  const int rc = SpawnProgram(pid_, argv, extraEnv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
}

TCliChild::~TCliChild() {
  if (status_ || pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

void TCliChild::Signal(int signal) const {
  if (!status_) ::kill(pid_, signal);
}

std::optional<int> TCliChild::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

std::string TCliChild::Out() const { return ReadWholeFile(outFile_).value_or(""); }
std::string TCliChild::Err() const { return ReadWholeFile(errFile_).value_or(""); }

}  // namespace nsk::test
