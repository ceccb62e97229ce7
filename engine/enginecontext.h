// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "engine/engineservices.h"
#include "engine/joblist.h"
#include "engine/sharedsettings.h"

namespace nsk {

// Everything the engine's threads use besides the job records. The job list and the
// settings are the engine's own (TEngine); the rest comes from the front end.
struct TEngineContext {
  TJobList& JobList;
  TView& View;
  TWindowPost& Post;
  TSharedSettings& Settings;
  const TClock& Clock;
  TProcessLauncher& Launcher;
  std::string ProgramFolder;
  TEngineTiming Timing{};
  // The job list file the list is saved to; empty: none (the list is not saved). Set before
  // the scheduler starts, then changed only by the scheduler's list-file commands.
  std::string CurrentList;
};

}  // namespace nsk
