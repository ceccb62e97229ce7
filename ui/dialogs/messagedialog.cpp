// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/messagedialog.h"

#include <utility>

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/dialogs/dialogparts.h"
#include "ui/dialogs/messagelines.h"

namespace nsk {

TMessageDialog::TMessageDialog(QWidget* parent, TNowFn now)
    : TModelessDialog(parent), now_(std::move(now)) {
  setWindowTitle(QStringLiteral("消息"));
  // A notice arrives while the user works elsewhere: show it in front, leave the focus.
  setAttribute(Qt::WA_ShowWithoutActivating);

  list_ = NewListBox(this);
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("OkBtn"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &TMessageDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  resize(460, 220);
}

void TMessageDialog::AddLine(const std::string& text) {
  list_->appendPlainText(QString::fromStdString(MessageLine(now_(), text)));
  // The newest line in view, at the start of the line.
  list_->verticalScrollBar()->setValue(list_->verticalScrollBar()->maximum());
  list_->horizontalScrollBar()->setValue(0);
  if (!isVisible()) show();
  raise();
}

}  // namespace nsk
