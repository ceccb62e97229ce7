// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/commands.h"
#include "engine/engineservices.h"
#include "engine/listload.h"
#include "engine/progress.h"
#include "engine/sharedsettings.h"
#include "platform/threadqueue.h"

namespace nsk {

class TJobList;
class TMonitorThread;
struct TEngineContext;

// What opening the first job list gave: the load's result and every job of the list as a
// value.
struct TListOpened {
  TListLoadResult Load;
  bool Exists = false;  // false: no file there yet; the list starts empty and is saved there
  std::vector<TJobProgress> Jobs;
};

// The download engine of one front end. It owns its state: the job list, the current list
// file and the settings it runs on, with the scheduler thread and the job threads and
// connection workers it starts. A front end
//   1. makes its view and window post and the engine with them,
//   2. opens the current job list (OpenList) before StartMonitor,
//   3. sends commands (Send) and receives the view calls and window messages of the engine,
//      on its own thread, in the order the engine made them,
//   4. before StopMonitor, stops the jobs (mcStopAll) and waits until none runs (3033, or the
//      counts of 3031).
// A front end never takes an engine lock and never holds a record: it names jobs and
// connections by the numbers it received. Nothing the engine starts outlives StopMonitor.
class TEngine final {
 public:
  TEngine(TEngineServices services, TRegistryInfo settings);
  ~TEngine();  // StopMonitor
  TEngine(const TEngine&) = delete;
  TEngine& operator=(const TEngine&) = delete;

  // Before StartMonitor: loads the job list file and makes it the current list. A file that
  // does not exist gives an empty list saved there later. A file that exists but is not a
  // complete job list (damaged, of another format, not a file) is not made the current list,
  // so no save can overwrite it: the list stays empty and unsaved. A list that breaks off
  // after some jobs keeps those.
  TListOpened OpenList(const std::string& path);

  // Starts the scheduler (nothing when it runs already).
  void StartMonitor();
  // Ends the scheduler and waits for it (see TMonitorThread::Terminate).
  void StopMonitor();
  bool Running() const { return monitor_ != nullptr; }
  // Queues the command for the scheduler and returns at once; false when the scheduler does
  // not run.
  bool Send(TMonitorCommand command);

  // The settings the engine runs on; a front end replaces them as one value.
  TSharedSettings& Settings() { return settings_; }
  // A front end's settings after the user changed them: they replace the engine's in one
  // step, except the list file, which only the list-file commands switch.
  void TakeSettings(const TRegistryInfo& changed);

  // --- for the engine's own tests ---
  TJobList& List() { return *list_; }
  // Before StartMonitor: other clocks (tests shorten the tick).
  void SetTiming(TEngineTiming timing);
  TThreadId MonitorId() const;

 private:
  TSharedSettings settings_;
  std::unique_ptr<TJobList> list_;
  std::unique_ptr<TEngineContext> context_;
  std::unique_ptr<TMonitorThread> monitor_;
};

}  // namespace nsk
