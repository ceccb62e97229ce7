// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/dialogs/findjob.h"
#include "ui/dialogs/modelessdialog.h"

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace nsk {

struct TFindRequest {
  std::string Text;
  TFindDirection Direction = TFindDirection::Down;
  bool Whole = false;
};
// Selects the job the request finds; false when there is none.
using TFindFn = std::function<bool(const TFindRequest&)>;

// "寻找任务": finds jobs by name, one "寻找下一个" after another, up or down the tree; it stays
// open for further searches. The searched texts of this run are kept by the window and
// offered in the text box. Create it with new; it frees itself when it closes.
class TFindDialog final : public TModelessDialog {
  Q_OBJECT

 public:
  TFindDialog(std::vector<std::string>& history, TFindFn find, QWidget* parent = nullptr);

 private:
  void FindNext();

  std::vector<std::string>& history_;
  TFindFn find_;
  QComboBox* findBox_;
  QRadioButton* up_;
  QCheckBox* whole_;
};

}  // namespace nsk
