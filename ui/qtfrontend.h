// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <atomic>

#include "ui/viewqueue.h"

namespace nsk::ui {

// This is where the engine's threads cross to the window's thread, and the only place. The
// engine calls the queue's view operations and posts its window messages from its threads;
// the queue keeps them as values and wakes this object with a queued invocation, and this
// object applies them, in order, to the window's own view and window post on the window's
// thread, at most once per frame (16 ms), so that twenty connections never flood the window.
class TQtFrontEnd final : public QObject {
  Q_OBJECT

 public:
  // view and post are the window's, called on this object's thread only.
  TQtFrontEnd(TView& view, TWindowPost& post, QObject* parent = nullptr);
  ~TQtFrontEnd() override;

  // What the engine is given as its view and window post.
  TView& EngineView() { return queue_; }
  TWindowPost& EnginePost() { return queue_; }
  // Applies everything waiting now (the window's thread; also at the end of the program).
  void DrainNow();

 private:
  void Schedule();

  TView& view_;
  TWindowPost& post_;
  TViewQueue queue_;
  std::atomic<bool> scheduled_{false};
  QElapsedTimer sinceDrain_;
};

}  // namespace nsk::ui
