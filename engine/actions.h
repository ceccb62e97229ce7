// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstddef>

namespace nsk {

// The job and connection actions of the main window whose enable state the engine decides.
enum class TAction : int {
  StartJob = 0,
  StopJob = 1,
  StartAll = 2,
  StopAll = 3,  // the list-file actions are enabled exactly when this is not
  RestartJob = 4,
  EditJob = 5,
  DeleteJob = 6,
  Explore = 7,
  Launch = 8,
  RunSkimbler = 9,
  StopSkimbler = 10,
  AddSkimbler = 11,
  DeleteSkimbler = 12,
  CopyURL = 13,
  SetPriority = 14,
};
inline constexpr std::size_t kActionFlagCount = 15;

// One enable flag per action, indexed by TAction.
struct TActionFlags {
  std::array<bool, kActionFlagCount> Enabled{};

  bool operator[](TAction a) const { return Enabled[static_cast<std::size_t>(a)]; }
  bool& operator[](TAction a) { return Enabled[static_cast<std::size_t>(a)]; }
  friend bool operator==(const TActionFlags&, const TActionFlags&) = default;
};

}  // namespace nsk
