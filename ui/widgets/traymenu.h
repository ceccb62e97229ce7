// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QMenu>

namespace nsk {

// The tray's menu (also the drop basket's): a 30-pixel band down its left side, shaded from
// blue to dark blue, with the program's name written up the band in large white letters.
class TTrayMenu final : public QMenu {
 public:
  static constexpr int kBandWidth = 30;

  explicit TTrayMenu(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace nsk
