// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QFrame>

namespace nsk {

// The window shown while the program starts: borderless, on top, centred on the screen, with
// a raised bevel, the program's picture, "Lumo下载器" in large bold blue and "1.10版".
class TSplashWindow final : public QFrame {
 public:
  explicit TSplashWindow(QWidget* parent = nullptr);

  // Shows it centred and paints it before returning, so that it is seen while the windows
  // are made.
  void ShowNow();
};

}  // namespace nsk
