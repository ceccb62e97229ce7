// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

namespace nsk::test {

// Records the paint events a widget receives: how many and the region they covered.
class TPaintWatch final : public QObject {
 public:
  explicit TPaintWatch(QWidget* widget) { widget->installEventFilter(this); }
  void Reset() {
    Count = 0;
    Painted = QRegion();
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++Count;
      Painted += static_cast<QPaintEvent*>(event)->region();
    }
    return false;
  }
  int Count = 0;
  QRegion Painted;
};

}  // namespace nsk::test
