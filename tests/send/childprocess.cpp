// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/send/childprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

// The test process's own environment, from which the child's environment is built.
extern char** environ;

namespace nsk::test {
namespace {

// An entry with no '=' is its own name: find returns npos and substr then takes the whole text.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Each inherited entry is kept unless Unset holds its name or some Set entry has the same name.
// All of Set is then appended, so a Set entry replaces an inherited variable instead of
// duplicating it.
std::vector<std::string> Environment(const TChildInput& input) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e), name = NameOf(entry);
    const auto named = [&](const std::string& other) { return NameOf(other) == name; };
    if (std::ranges::find(input.Unset, name) != input.Unset.end()) continue;
    if (std::ranges::any_of(input.Set, named)) continue;
    env.push_back(entry);
  }
  env.insert(env.end(), input.Set.begin(), input.Set.end());
  return env;
}

}  // namespace

TProgramResult RunChild(const std::vector<std::string>& argv, const TChildInput& input) {
  // A child that leaves before reading everything must not end the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // All ends are close-on-exec. The dup2 actions give the child copies on descriptors 0, 1 and 2
  // that survive exec, and the originals close in the child.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
      ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // Copies are made because posix_spawn wants non-const char pointers; env and args must outlive
  // the spawn call.
  std::vector<std::string> env = Environment(input), args = argv;
  std::vector<char*> envp, argp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  pid_t pid = 0;
  // argp[0] is passed as the path, and posix_spawn does not search PATH, so argv[0] must name the
  // program's file.
  const int rc = ::posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  // The parent then closes its copies of the child's ends; if it kept the write ends of out and
  // err, its reads would never see end-of-file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }

  TProgramResult result;
  std::size_t written = 0;
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);
  // The input end was made non-blocking just above, so writing a large input cannot block while
  // the child is itself blocked writing output that the loop has not read yet.
  int inFd = in[1];
  // With no input the pipe closes at once so the child sees end-of-file; a descriptor of -1 makes
  // poll skip that slot.
  if (input.Stdin.empty()) {
    ::close(inFd);
    inFd = -1;
  }
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
  std::string* sinks[2] = {&result.Out, &result.Err};
  // The loop runs until both output streams have ended or failed; pending input alone does not
  // keep it going.
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    // EINTR simply polls again; any other poll failure stops collecting with what was read so far.
    if (::poll(fds, 3, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR also lead to a read, which drains what is left; the read of 0 bytes
      // that follows then closes the stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n =
          ::write(fds[2].fd, input.Stdin.data() + written, input.Stdin.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // The input end closes once everything is written or a write fails for a real reason, such
      // as EPIPE when the child has left, which SIGPIPE being ignored allows. EAGAIN waits for the
      // next POLLOUT.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.Stdin.size()) {
        ::close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  // Input still unwritten when both outputs have ended is given up here.
  if (fds[2].fd >= 0) ::close(fds[2].fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal is reported as 128 plus the signal number, so SIGKILL (9) gives
  // 137.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace nsk::test
