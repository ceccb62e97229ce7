// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/dialogparts.h"

#include <QPushButton>

namespace nsk {

// The range is set before the value; set the other way round, a value outside QSpinBox's default 0
// to 99 would be clamped.
QSpinBox* NumberEdit(QWidget* parent, const char* name, int low, int high, int value) {
  auto* edit = Named(new QSpinBox(parent), name);
  edit->setRange(low, high);
  edit->setValue(value);
  return edit;
}

// The buttons belong to the dialog, but the returned layout has no parent. The caller must add it
// to a layout, which then owns it.
QHBoxLayout* OkCancelRow(QDialog* dialog) {
  auto* ok = Named(new QPushButton(QStringLiteral("确定"), dialog), "OKBtn");
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton(QStringLiteral("取消"), dialog), "CancelBtn");
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

// Every list box made here has the object name MsgEdit. Read-only plus the selection flags lets
// the user select and copy the text but not change it.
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
