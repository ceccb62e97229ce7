// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/engine.h"

#include "engine/enginecontext.h"
#include "engine/joblist.h"
#include "engine/monitorcommands.h"
#include "engine/monitorthread.h"
#include "engine/viewdata.h"
#include "platform/fileops.h"
#include "platform/process.h"

namespace nsk {

// Only a zero result from StartDetached counts as a started program; any other value reports
// failure.
bool TDetachedLauncher::Launch(const std::string& program, const std::vector<std::string>& args) {
  return StartDetached(program, args) == 0;
}

// The context binds to settings_ and *list_, which are declared before context_ and so are already
// built; CurrentList starts empty until OpenList sets it.
TEngine::TEngine(TEngineServices services, TRegistryInfo settings)
    : settings_(std::move(settings)),
      list_(std::make_unique<TJobList>()),
      context_(std::make_unique<TEngineContext>(TEngineContext{*list_,
                                                               services.View,
                                                               services.Post,
                                                               settings_,
                                                               services.Clock,
                                                               services.Launcher,
                                                               std::move(services.ProgramFolder),
                                                               services.Timing,
                                                               {}})) {}

TEngine::~TEngine() { StopMonitor(); }

TListOpened TEngine::OpenList(const std::string& path) {
  TListOpened opened;
  opened.Load.Title = ListTitle(path);
  opened.Exists = PathExists(path);
  // The previous list and its path are dropped first, so a failed load leaves no current list
  // behind.
  context_->CurrentList.clear();
  list_->TakeAll();
  if (!opened.Exists) {
    opened.Load.Complete = true;
  } else {
    opened.Load = list_->LoadFromFile(path);
    if (!opened.Load.Complete) {
      // An incomplete load takes its jobs out again and returns before CurrentList is set, so
      // opened.Jobs is empty and no later save writes over that file.
      list_->TakeAll();
      return opened;
    }
  }
  context_->CurrentList = path;
  settings_.Update([&](TRegistryInfo& s) { s.CurListFile = path; });
  // The list lock is held for the whole walk, and each job's own lock while that job is copied
  // into a value.
  auto lg = list_->Guard();
  for (const auto& job : list_->Jobs()) {
    auto jg = job->Guard();
    opened.Jobs.push_back(ProgressOf(*job));
  }
  return opened;
}

void TEngine::StartMonitor() {
  if (!monitor_) monitor_ = std::make_unique<TMonitorThread>(*context_);
}

void TEngine::StopMonitor() {
  if (!monitor_) return;
  monitor_->Terminate();
  monitor_.reset();
}

bool TEngine::Send(TMonitorCommand command) {
  // Without a scheduler nothing is posted and the result is false; otherwise it is whatever
  // PostCommand returns.
  return monitor_ && PostCommand(monitor_->Id(), std::move(command));
}

void TEngine::SetTiming(TEngineTiming timing) { context_->Timing = timing; }

TThreadId TEngine::MonitorId() const { return monitor_ ? monitor_->Id() : 0; }

void TEngine::TakeSettings(const TRegistryInfo& changed) {
  settings_.Update([&](TRegistryInfo& s) {
    // The current list path is moved out, the whole value is replaced, and the path is put back,
    // so a settings change never switches the list file.
    std::string list = std::move(s.CurListFile);
    s = changed;
    s.CurListFile = std::move(list);
  });
}

}  // namespace nsk
