// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/dialogparts.h"

namespace nsk {

QPlainTextEdit* NewListBox(QWidget* parent) {
  auto* edit = new QPlainTextEdit(parent);
  edit->setObjectName(QStringLiteral("MsgEdit"));
  edit->setReadOnly(true);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return edit;
}

}  // namespace nsk
