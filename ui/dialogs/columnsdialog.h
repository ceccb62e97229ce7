// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>

#include "ui/dialogs/columnsedit.h"
#include "ui/dialogs/modelessdialog.h"

class QListWidget;
class QPushButton;

namespace nsk {

// "栏目": which information rows show, and in which order. OK hands the choice back; Cancel
// changes nothing. Create it with new; it frees itself when it closes.
class TColumnsDialog final : public TModelessDialog {
  Q_OBJECT

 public:
  using TChosenFn = std::function<void(const TColumnsChoice&)>;

  TColumnsDialog(const std::array<TInfoColumn, kInfoColumnCount>& columns, TChosenFn chosen,
                 QWidget* parent = nullptr);

  void accept() override;

 private:
  std::vector<TColumnRow> Rows() const;
  void Move(int delta);
  void UpdateButtons();

  TChosenFn chosen_;
  QListWidget* list_;
  QPushButton* up_;
  QPushButton* down_;
};

}  // namespace nsk
