// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

// The caller's environment, passed unchanged to execve.
extern char** environ;

namespace nsk {

std::string FindInPath(const std::string& program) {
  if (program.empty()) return {};
  // Any slash, as in "./tool", makes the name a path relative to the working folder, with no PATH
  // search.
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  // An unset or empty PATH falls back to a fixed list of folders.
  std::string_view rest = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const auto colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    // An empty entry (a leading or trailing colon, or "::") stands for the working folder.
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + program;
    // Only a file the process may execute is taken; access checks with the real user and group
    // ids.
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

int StartDetached(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workdir) {
  const std::string path = FindInPath(program);
  if (path.empty()) return ENOENT;
  // Everything the children need is prepared here: between fork and exec only
  // async-signal-safe calls are made.
  std::vector<std::string> argStore;
  argStore.reserve(args.size() + 1);
  // argv[0] is the name as given, not the path that was found.
  argStore.push_back(program);
  for (const auto& a : args) argStore.push_back(a);
  std::vector<char*> argv;
  // These are pointers into argStore, which must live until the exec.
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  int report[2];
  // Close-on-exec means the grandchild's write end closes on a successful exec, so the parent's
  // read then ends with no data.
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t child = ::fork();
  if (child < 0) {
    const int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return err;
  }
  if (child == 0) {
    ::close(report[0]);
    // Double fork: the intermediate child exits at once, so the grandchild is reparented and the
    // caller never reaps it.
    const pid_t grandchild = ::fork();
    if (grandchild != 0) {
      if (grandchild < 0) {
        const int err = errno;
        [[maybe_unused]] ssize_t n = ::write(report[1], &err, sizeof err);
      }
      ::_exit(0);
    }
    if (!workdir.empty() && ::chdir(workdir.c_str()) != 0) {
      const int err = errno;
      [[maybe_unused]] ssize_t n = ::write(report[1], &err, sizeof err);
      ::_exit(127);
    }
    ::setsid();
    // Blocked signals and a SIGPIPE that is ignored would carry over into the new program, so both
    // are reset.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);
    // Standard input becomes /dev/null; if the open fails, standard input stays as inherited.
    const int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0 && in != 0) {
      ::dup2(in, 0);
      ::close(in);
    }
    ::execve(path.c_str(), argv.data(), environ);
    const int err = errno;
    [[maybe_unused]] ssize_t n = ::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  // Reaps the intermediate child, retrying when a signal interrupts the wait.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes on a successful exec (close-on-exec) or carries the failure's errno.
  int err = 0;
  ssize_t n;
  while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  // The read returns only once the grandchild has exec'd or exited; no data means the program
  // started, while a full int is an errno from one of the children.
  return n == static_cast<ssize_t>(sizeof err) ? err : 0;
}

}  // namespace nsk
