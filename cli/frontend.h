// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "cli/headlessview.h"
#include "cli/progress.h"
#include "engine/engine.h"
#include "platform/threadqueue.h"

namespace nsk::cli {

// The engine without a window, run from the command's own thread, which plays the part of
// the window's thread: it prints the message lines of the engine's window messages, answers
// the file-exists question, draws the progress of the running jobs once a second and turns
// Ctrl-C into a stop of every job.
//
// It knows the engine only by what the engine sends it: the view calls and window messages
// that its view and window post queue for this thread. It holds no record and takes no lock
// of the engine.
//
// Use: make it (before any other thread exists: it blocks SIGINT and SIGTERM so that they
// reach this thread only), open the job list (OpenJobList), Start(), Send() commands, Run(),
// Stop().
class TFrontEnd final {
 public:
  TFrontEnd(TRegistryInfo engineSettings, TRenameAnswer onExists);
  ~TFrontEnd();
  TFrontEnd(const TFrontEnd&) = delete;
  TFrontEnd& operator=(const TFrontEnd&) = delete;

  TConsole& Console() { return console_; }

  // Opens the job list file as the program does at start; a file that does not exist is an
  // empty list. Nothing, with the reason on standard error, when the file exists but is not a
  // complete job list: saving over it would lose its jobs. A list that breaks off after some
  // jobs keeps those, with a warning.
  std::optional<TListOpened> OpenJobList(const std::string& path, const std::string& command);

  // Starts the scheduler and waits until its first pass is through.
  void Start();
  // Sends a command; Run() and Stop() return only once the scheduler has handled it.
  void Send(TMonitorCommand command);
  // Serves the engine until no job runs or waits any more. A first SIGINT or SIGTERM stops
  // every job (they stay resumable) and the run goes on until they have ended; a second one
  // ends the process at once with 128 + the signal, as a kill would, which the job files
  // survive as well.
  void Run();
  // Lets the scheduler handle what is still queued, then ends it.
  void Stop();

  // The signal that stopped the jobs, 0 when none came.
  int StopSignal() const { return stopSignal_; }
  // True when the scheduler refused the job as a duplicate (message 3026).
  bool Refused(TJobId job) const { return refused_.count(ToNumber(job)) > 0; }
  // The values the job had when it last stopped running or waiting, if it did.
  std::optional<TJobProgress> EndOf(TJobId job) const;

 private:
  void CommandsPosted();
  void Serve(std::chrono::steady_clock::duration timeout);
  void Drain();
  void OnWindowMessage(const TWindowMessage& m);
  void OnSignal(int signal);
  void DrawProgress(const TProgressSnapshot& progress);

  TConsole console_;
  int signalFd_ = -1;
  TEventLoop& loop_;
  TThreadQueue queue_;
  THeadlessView view_;
  THeadlessPost post_;
  TSystemClock clock_;
  TDetachedLauncher launcher_;
  TEngine engine_;
  TEventLoop::TWatchId signalWatch_ = 0;
  TRenameAnswer onExists_;

  int passes_ = 0;    // filter passes the scheduler finished
  int expected_ = 0;  // filter passes asked for
  int stopSignal_ = 0;
  int signals_ = 0;
  std::set<std::uint64_t> refused_;
  std::map<std::uint64_t, TJobProgress> ends_;
  // Jobs running and queued, as the last counts (3031) told.
  std::int32_t active_ = 0;
};

// The settings the engine of a command runs with: the user's, with at least one job slot.
TRegistryInfo EngineSettings(const TRegistryInfo& user);

// "dir/name" made absolute against the current folder.
std::string AbsolutePath(const std::string& path);

}  // namespace nsk::cli
