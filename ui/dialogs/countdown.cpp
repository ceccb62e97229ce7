// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/countdown.h"

namespace nsk {

// Example with start 10: ticks one to nine return false, the tenth leaves 0 and returns true, and
// every later tick returns false at once. A start of 0 or less never returns true.
bool TCountdown::Tick() {
  if (left_ <= 0) return false;
  --left_;
  return left_ == 0;
}

std::string RenameCountdownText(int secondsLeft) {
  return std::to_string(secondsLeft) + "秒后,自动改名.";
}

std::string ShutdownCountdownText(int secondsLeft) {
  return "剩下" + std::to_string(secondsLeft) + "(s)";
}

}  // namespace nsk
