// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ui/dialogs/modelessdialog.h"

class QListWidget;
class QPushButton;

namespace nsk {

// "定制工具条": the toolbar's buttons, taken from the list of every action. Each change
// applies at once through the callback (there is nothing to cancel); "复位" gives the
// toolbar of a first start. Create it with new; it frees itself when it closes.
class TToolbarDialog final : public TModelessDialog {
  Q_OBJECT

 public:
  using TApplyFn = std::function<void(const std::vector<std::uint8_t>&)>;

  TToolbarDialog(std::vector<std::uint8_t> buttons, TApplyFn apply, QWidget* parent = nullptr);

  const std::vector<std::uint8_t>& Buttons() const { return buttons_; }

 private:
  // Shows the buttons with the row selected, updates the button states and applies them.
  void Changed(int selected);
  void UpdateButtons();

  std::vector<std::uint8_t> buttons_;
  TApplyFn apply_;
  QListWidget* source_;
  QListWidget* target_;
  QPushButton* add_;
  QPushButton* remove_;
  QPushButton* up_;
  QPushButton* down_;
};

}  // namespace nsk
