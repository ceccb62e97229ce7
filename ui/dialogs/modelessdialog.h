// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>

namespace nsk {

// A dialog that shows beside the main window without blocking it. It tells when it is
// shown and hidden, so that the window can count how many such dialogs are open; it frees
// itself when it is closed.
class TModelessDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TModelessDialog(QWidget* parent = nullptr);

 signals:
  void Shown();
  void Hidden();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
};

}  // namespace nsk
