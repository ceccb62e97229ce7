// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace nsk {

// Whole seconds counted down from a start value, one Tick a second; the dialogs show the
// seconds left and, as a bar, the seconds passed.
class TCountdown {
 public:
  static constexpr int kStart = 10;

  explicit TCountdown(int start = kStart) : start_(start), left_(start) {}

  void Restart() { left_ = start_; }
  // One second passed; true only on the tick that reaches 0. Later ticks do nothing.
  bool Tick();
  int Left() const { return left_; }
  int Passed() const { return start_ - left_; }
  int Start() const { return start_; }

 private:
  int start_;
  int left_;
};

// "%d秒后,自动改名." (auto-rename in %d seconds)
std::string RenameCountdownText(int secondsLeft);
// "剩下%d(s)" (%d s left)
std::string ShutdownCountdownText(int secondsLeft);

}  // namespace nsk
