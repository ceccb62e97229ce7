// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qtfrontend.h"

#include <QMetaObject>
#include <QTimer>

namespace nsk::ui {
namespace {

constexpr qint64 kFrameMs = 16;

}  // namespace

TQtFrontEnd::TQtFrontEnd(TView& view, TWindowPost& post, QObject* parent)
    : QObject(parent), view_(view), post_(post), queue_([this] {
        // An engine thread: one queued invocation per batch; the queue calls this only when
        // it turns from empty to not empty.
        if (!scheduled_.exchange(true))
          QMetaObject::invokeMethod(this, [this] { Schedule(); }, Qt::QueuedConnection);
      }) {
  sinceDrain_.start();
}

TQtFrontEnd::~TQtFrontEnd() = default;

void TQtFrontEnd::Schedule() {
  // At most one drain per frame: a batch that comes sooner waits for the frame's end.
  const qint64 elapsed = sinceDrain_.elapsed();
  if (elapsed < kFrameMs) {
    QTimer::singleShot(static_cast<int>(kFrameMs - elapsed), this, [this] { DrainNow(); });
    return;
  }
  DrainNow();
}

void TQtFrontEnd::DrainNow() {
  // Cleared before the drain: a call that arrives during it schedules the next one.
  scheduled_.store(false);
  sinceDrain_.restart();
  queue_.Drain(view_, post_);
}

}  // namespace nsk::ui
