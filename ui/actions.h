// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/actions.h"
#include "engine/commands.h"
#include "engine/ids.h"

namespace nsk::ui {

// The numbered actions of the main window (their numbers are stored in the toolbar layout).
inline constexpr int kActionCount = 38;  // numbered actions 0..37

// When an action is enabled.
enum class TEnableRule : std::uint8_t {
  Always,
  Flag,     // the engine's flag of the action
  NotFlag,  // the opposite of the engine's flag (the list-file actions: no job runs or waits)
};

struct TActionInfo {
  int Number = 0;
  std::string_view Name;     // e.g. "StartJobAction"
  std::string_view Caption;  // with its accelerator, e.g. "开始任务(&t)"
  std::string_view Hint;     // empty: the caption without accelerator and dots
  TEnableRule Rule = TEnableRule::Always;
  TAction Flag = TAction::StartJob;  // for Flag and NotFlag
  bool Checkable = false;            // a check button on the toolbar
};

// The table of the 38 actions, by number.
const std::array<TActionInfo, kActionCount>& Actions();
const TActionInfo& ActionInfo(int number);
// The hint of an action: its own, or its caption without "(&x)" and "...".
std::string ActionHint(const TActionInfo& action);

// What the user has selected in the job tree, in selection order, and what is in focus
// (exactly one node selected: that job, or that connection and its job).
struct TTreeSelection {
  std::vector<TJobId> Jobs;
  std::vector<TSkimblerId> Skimblers;
  TJobId FocusedJob = TJobId::None;
  TSkimblerId FocusedSkimbler = TSkimblerId::None;
};

// Whether the action is enabled by these flags.
bool ActionEnabled(const TActionInfo& action, const TActionFlags& flags);
// The command an action sends for this selection, or nothing for the actions that open a
// dialog, change a setting or act in the window only.
std::optional<TMonitorCommand> ActionCommand(int number, const TTreeSelection& selection);

}  // namespace nsk::ui
