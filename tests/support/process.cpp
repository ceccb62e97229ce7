// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace nsk::test {

int SpawnProgram(pid_t& pid, const std::vector<std::string>& argv,
                 const std::vector<std::string>& extraEnv,
                 const posix_spawn_file_actions_t* actions) {
  // A name given in extraEnv replaces the test's own value: the C library reads the first
  // entry of a name, so both would leave the test's value in force.
  const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  // The environment is rebuilt by copying each entry of environ whose name no extraEnv entry
  // shares. An entry without '=' counts as a name in full. With extraEnv {"LANG=C"}, the test's
  // "LANG=en_US.UTF-8" is dropped and "LANG=C" is appended.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const bool replaced = std::any_of(extraEnv.begin(), extraEnv.end(), [&](const std::string& x) {
      return nameOf(x) == nameOf(entry);
    });
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& e : extraEnv) env.push_back(e);
  // envp and args point into env and argCopy. Those vectors must stay alive until posix_spawn
  // returns, which they do as locals.
  std::vector<char*> envp, args;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The arguments are copied because posix_spawn takes non-const char pointers, which the const
  // strings of argv cannot give.
  std::vector<std::string> argCopy = argv;
  for (auto& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);
  // args[0] is used as a path with no PATH search. The result is an error number (0 on success),
  // not -1 with errno.
  return ::posix_spawn(&pid, args[0], actions, nullptr, args.data(), envp.data());
}

TProgramResult RunProgram(const std::vector<std::string>& argv,
                          const std::vector<std::string>& extraEnv) {
  // O_CLOEXEC closes the child's copies of the pipe ends at exec, so only the dup2'd descriptors 1
  // and 2 stay open there. Closing the write ends in the parent afterwards lets the reads see end
  // of file once the child and its descendants close them.
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = 0;
  const int rc = SpawnProgram(pid, argv, extraEnv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  // When the spawn fails, the read ends are closed before raising, and no child is waited for.
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }

  TProgramResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.Out, &result.Err};
  int open = 2;
  while (open > 0) {
    // Both streams are drained together so the child never blocks on a full pipe. A poll error
    // other than EINTR ends collection with whatever was read so far.
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      // A read of 0 (end of file) or an error other than EINTR closes that stream. fd -1 makes
      // poll and the loop skip it.
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  // waitpid is retried when a signal interrupts it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by signal 9 gives ExitCode 137.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace nsk::test
