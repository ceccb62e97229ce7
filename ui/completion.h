// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include <QDBusConnection>
#include <QObject>

#include "engine/windowpost.h"

class QThread;
class QWidget;

namespace nsk::ui {

// ---- the system's services over D-Bus ----

// How long a call to a system service may take: each call at most PerCall, all of them
// together at most Whole, so that a service that hangs never holds the caller longer.
struct TBusBounds {
  std::chrono::milliseconds PerCall{1000};
  std::chrono::milliseconds Whole{5000};
};

// Whether an active network connection of the given NetworkManager type ("gsm", "pppoe",
// ...) is a dial-up link that the hang-up ends. Bluetooth counts only as a dial-up (DUN)
// link: bluetoothType is the connection's bluetooth.type setting, empty when unknown.
bool IsDialUpConnection(const QString& type, const QString& bluetoothType);

// Ends every active dial-up connection (modem, PPPoE, ADSL, bluetooth DUN) through
// NetworkManager. Blocks for at most bounds.Whole; every failure (no bus, no service, an
// error or no answer) is ignored.
void HangUp(const QDBusConnection& bus = QDBusConnection::systemBus(), TBusBounds bounds = {});

// Asks logind to power the computer off (not interactive). Blocks for at most timeout; a
// failure is ignored.
void PowerOff(const QDBusConnection& bus = QDBusConnection::systemBus(),
              std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

// ---- what runs when the last job has ended ----

struct TCompletionFlags {
  bool HangAfter = false;
  bool ShutAfter = false;
  bool ExitAfter = false;
};

enum class TCompletionStep { HangUp, ShutDown, Exit };

// The steps, in the order they run: the hang-up first; then the shut-down, which takes
// precedence over the exit.
std::vector<TCompletionStep> CompletionSteps(TCompletionFlags flags);

// Runs the steps for one "all jobs done" notice. The hang-up runs on a thread of its own,
// so that the window keeps handling its events; the later steps run on the window's thread
// once it has ended. A notice that comes while a run is still hanging up is ignored, so
// each step runs once.
class TCompletion final : public QObject {
  Q_OBJECT

 public:
  struct TActions {
    std::function<void()> HangUp;    // blocking and bounded; runs off the window's thread
    std::function<void()> ShutDown;  // asks for the shut-down dialog
    std::function<void()> Exit;
  };

  explicit TCompletion(QObject* parent = nullptr);
  // Waits for work still running in the background (bounded by that work's own bounds).
  ~TCompletion() override;

  void AllDone(TCompletionFlags flags, TActions actions);
  // Whether a run is still waiting for its hang-up.
  bool Running() const { return running_; }

  // Runs work on a thread of its own and then, on this object's thread, done (when given).
  void InBackground(std::function<void()> work, std::function<void()> done = nullptr);

 private:
  void Next();

  TActions actions_;
  std::vector<TCompletionStep> steps_;
  std::size_t next_ = 0;
  bool running_ = false;
  std::vector<QThread*> workers_;
};

// The window's end of the completion: handles "all jobs done" (runs the steps with the
// flags; the shut-down step posts the shut-down message to the window later, the exit step
// calls exit) and the shut-down message (opens the shut-down countdown, whose end powers the
// computer off, unless it is showing already). Returns false for every other message.
bool HandleCompletionMessage(QWidget& window, TWindowPost& post, const TWindowMessage& message,
                             TCompletionFlags flags, std::function<void()> exit,
                             const QDBusConnection& bus = QDBusConnection::systemBus());

}  // namespace nsk::ui
