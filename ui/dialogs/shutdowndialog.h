// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <functional>

#include <QDialog>
#include <QTimer>

#include "ui/dialogs/countdown.h"

class QLabel;
class QProgressBar;

namespace nsk {

// "关闭计算机": counts ten seconds down and then shuts the computer down; OK shuts it down at
// once, Cancel (or Escape, or the close box) closes the window and nothing happens. The
// dialog runs the shut-down itself, exactly once, whichever way it comes: the window only
// shows it (modal) and does nothing when it closes. Create it with new; it frees itself
// when it closes.
class TShutdownDialog final : public QDialog {
  Q_OBJECT

 public:
  // shutDown saves the settings and shuts the computer down; tick is the length of one
  // countdown second (shorter in tests). The countdown starts when the window shows.
  explicit TShutdownDialog(std::function<void()> shutDown, QWidget* parent = nullptr,
                           std::chrono::milliseconds tick = std::chrono::seconds(1));

  const TCountdown& Countdown() const { return countdown_; }

 public slots:
  // OK: shut down now.
  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnTick();

  std::function<void()> shutDown_;
  TCountdown countdown_;
  QTimer timer_;
  QLabel* timeLabel_;
  QProgressBar* timeBar_;
};

}  // namespace nsk
