// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/frontend.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <variant>
#include <vector>

#include "engine/commands.h"
#include "platform/fileops.h"
#include "platform/paths.h"

namespace nsk::cli {
namespace {

using namespace std::chrono_literals;

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Blocked here, before the engine's threads exist, the stop signals reach only the
// descriptor that this thread's loop watches.
int BlockStopSignals() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  const int fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  // Without the descriptor the signals keep their default action: the process ends as a
  // kill would end it, which the job files survive.
  if (fd < 0) pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  return fd;
}

const char* AnswerText(TRenameAnswer a) {
  switch (a) {
    case TRenameAnswer::Rename: return "rename automatically";
    case TRenameAnswer::Overwrite: return "overwrite";
    case TRenameAnswer::Cancel: return "cancel";
  }
  return "cancel";
}

}  // namespace

TFrontEnd::TFrontEnd(TRegistryInfo engineSettings, TRenameAnswer onExists)
    : signalFd_(BlockStopSignals()),
      loop_(TEventLoop::ForThisThread()),
      queue_(loop_),
      view_(queue_.Id()),
      post_(queue_.Id()),
      engine_(TEngineServices{view_, post_, clock_, launcher_, ProgramFolder()},
              std::move(engineSettings)),
      onExists_(onExists) {
  if (signalFd_ >= 0) {
    signalWatch_ = loop_.Watch(signalFd_, POLLIN, [this](short) {
      signalfd_siginfo info{};
      while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        OnSignal(static_cast<int>(info.ssi_signo));
    });
  }
}

TFrontEnd::~TFrontEnd() {
  // Normally Stop() has ended the scheduler; on an early way out its end stops the jobs.
  engine_.StopMonitor();
  if (signalWatch_) loop_.Unwatch(signalWatch_);
  if (signalFd_ >= 0) ::close(signalFd_);
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void TFrontEnd::Start() {
  engine_.StartMonitor();
  // The scheduler's first pass applies the view filter.
  ++expected_;
  while (passes_ < expected_) Serve(1s);
}

void TFrontEnd::Send(TMonitorCommand command) {
  if (engine_.Send(std::move(command))) CommandsPosted();
}

void TFrontEnd::CommandsPosted() {
  // Commands are handled in order and only a filter pass clears the tree: once the pass
  // asked for now is through, everything posted before it was handled. The command line
  // shows every job (filter 0).
  if (engine_.Send(mcSetFilter{0})) ++expected_;
}

void TFrontEnd::Run() {
  // The scheduler tells the counts after every change, before the pass that follows the
  // commands that made it: once that pass is through, the counts are current.
  while (passes_ < expected_ || active_ > 0) Serve(1s);
  console_.ClearProgress();
}

std::optional<TJobProgress> TFrontEnd::EndOf(TJobId job) const {
  const auto it = ends_.find(ToNumber(job));
  if (it == ends_.end()) return std::nullopt;
  return it->second;
}

std::optional<TListOpened> TFrontEnd::OpenJobList(const std::string& path,
                                                  const std::string& command) {
  TListOpened opened = engine_.OpenList(path);
  if (!opened.Load.Complete) {
    std::fprintf(stderr,
                 "netskimbler-cli %s: \"%s\" is not a complete job list (damaged, of another "
                 "format, or not a file); nothing was changed. Move it away to start with an "
                 "empty list.\n",
                 command.c_str(), path.c_str());
    return std::nullopt;
  }
  if (opened.Load.JobsRefused > 0)
    std::fprintf(stderr,
                 "netskimbler-cli %s: \"%s\": %d job%s left out: a URL, referer, user agent, "
                 "login or file name holds a control character\n",
                 command.c_str(), path.c_str(), opened.Load.JobsRefused,
                 opened.Load.JobsRefused == 1 ? "" : "s");
  if (opened.Load.JobsLoaded + opened.Load.JobsRefused < opened.Load.JobsInFile)
    std::fprintf(stderr,
                 "netskimbler-cli %s: \"%s\" breaks off after %d of its %d jobs; the rest are "
                 "lost\n",
                 command.c_str(), path.c_str(), opened.Load.JobsLoaded + opened.Load.JobsRefused, opened.Load.JobsInFile);
  return opened;
}

void TFrontEnd::Stop() {
  if (!engine_.Running()) return;
  // What the scheduler posted to itself at the end of the last job (a deletion of a finished
  // job, the queue's last pass) is handled before it ends.
  CommandsPosted();
  while (passes_ < expected_) Serve(1s);
  engine_.StopMonitor();
  Drain();
}

void TFrontEnd::Serve(std::chrono::steady_clock::duration timeout) {
  loop_.RunOnce(timeout);
  Drain();
}

void TFrontEnd::Drain() {
  while (auto m = queue_.Peek()) {
    switch (static_cast<TFrontMessage>(m->Message)) {
      case TFrontMessage::Window:
        if (const auto* w = m->PayloadAs<TWindowMessage>()) OnWindowMessage(*w);
        break;
      case TFrontMessage::FileExists:
        if (const auto* q = m->PayloadAs<TFileQuestion>()) {
          console_.Notice(MessageLine("file exists: \"" + q->FileName + "\"; answer: " +
                                      AnswerText(onExists_) + " (--on-exists)"));
          engine_.Send(mcAnswerFileExists{q->Question, q->Job, onExists_});
        }
        break;
      case TFrontMessage::Withdrawn:
        // The job was stopped while it asked; the answer above went to nobody, and the
        // engine dropped it.
        break;
      case TFrontMessage::FilterPass:
        ++passes_;
        break;
      case TFrontMessage::Progress:
        if (const auto* p = m->PayloadAs<TProgressSnapshot>()) DrawProgress(*p);
        break;
      case TFrontMessage::JobEnd:
        if (const auto* e = m->PayloadAs<TJobProgress>()) ends_[ToNumber(e->Job)] = *e;
        break;
    }
  }
}

void TFrontEnd::OnWindowMessage(const TWindowMessage& m) {
  if (const auto* d = std::get_if<TDuplicateJobMessage>(&m)) refused_.insert(ToNumber(d->Job));
  if (const auto* c = std::get_if<TJobCountsMessage>(&m)) active_ = c->Running + c->Queued;
  if (auto text = NoticeText(m)) {
    console_.Notice(MessageLine(*text));
  } else if (const auto* c = std::get_if<TConfirmDeleteMessage>(&m)) {
    // The command line deletes no job; should the engine ask all the same, nothing is
    // deleted.
    console_.Notice(MessageLine("URL:\"" + c->URL + "\" not deleted"));
  }
  // Counts (3031) and the all-done notice (3033) need no line: progress and the end state
  // come with the view's calls. The completion actions of 3033 (hang up, shut down, exit)
  // belong to the window and are not taken here.
}

void TFrontEnd::OnSignal(int signal) {
  if (++signals_ > 1) {
    console_.Notice("netskimbler-cli: quitting at once; the jobs resume from their information "
                    "files with \"netskimbler-cli run\"");
    std::_Exit(128 + signal);
  }
  stopSignal_ = signal;
  console_.Notice("netskimbler-cli: stopping every job (Ctrl-C again quits at once)");
  if (engine_.Running()) Send(mcStopAll{false});
}

void TFrontEnd::DrawProgress(const TProgressSnapshot& progress) {
  std::vector<std::string> lines;
  for (const auto& job : progress.Running) lines.push_back(ProgressLine(job));
  if (progress.Queued > 0)
    lines.push_back(std::to_string(progress.Queued) + " more waiting in the queue");
  if (!lines.empty()) console_.Progress(lines);
}

TRegistryInfo EngineSettings(const TRegistryInfo& user) {
  TRegistryInfo s = user;
  if (s.MaxJobs < 1) s.MaxJobs = 1;
  return s;
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> buf(4096);
  while (!::getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return path;
    buf.resize(buf.size() * 2);
  }
  std::string cwd(buf.data());
  if (path.empty() || path == ".") return cwd;
  return WithSlash(cwd) + (path.rfind("./", 0) == 0 ? path.substr(2) : path);
}

}  // namespace nsk::cli
