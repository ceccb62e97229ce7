// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>

#include "platform/datetime.h"
#include "ui/dialogs/modelessdialog.h"

class QPlainTextEdit;

namespace nsk {

// "消息": the notices of the engine, one line each behind the date and time it arrived. It
// comes to the front without taking the keyboard from the window the user is typing in;
// the lines can be selected and copied. OK closes it and the lines are gone. Create it
// with new; it frees itself when it closes. Further lines go to the open window through
// AddLine.
class TMessageDialog final : public TModelessDialog {
  Q_OBJECT

 public:
  using TNowFn = std::function<TDateTime()>;

  // now gives the time stamp of each line (a fixed clock in tests).
  explicit TMessageDialog(QWidget* parent = nullptr, TNowFn now = &nsk::Now);

  // Appends "yyyy-mm-dd hh:nn:ss " + text at the end and shows the window.
  void AddLine(const std::string& text);

 private:
  TNowFn now_;
  QPlainTextEdit* list_;
};

}  // namespace nsk
