// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/confirmdeletedialog.h"

#include <utility>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/dialogparts.h"

namespace nsk {

// The window starts with nothing offered; Offer fills the job list and the text box together.
TConfirmDeleteDialog::TConfirmDeleteDialog(TDeleteAnswerFn answer, QWidget* parent)
    : TModelessDialog(parent), answer_(std::move(answer)) {
  setWindowTitle(QStringLiteral("确认"));

  auto* heading = new QLabel(QStringLiteral("这些任务没有完成,删除他们吗?"), this);
  list_ = NewListBox(this);
  keepFiles_ = new QCheckBox(QStringLiteral("仅从任务列表中删除"), this);
  keepFiles_->setObjectName(QStringLiteral("JustBox"));

  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("OkBtn"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  connect(ok, &QPushButton::clicked, this, &TConfirmDeleteDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &TConfirmDeleteDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(keepFiles_);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  resize(460, 260);
}

void TConfirmDeleteDialog::Offer(const TConfirmDeleteMessage& message) {
  // The URL is appended only when the job is new, so the text box keeps one line per offered job.
  // A repeated offer still brings the window forward.
  if (offers_.Offer(message))
    list_->appendPlainText(QString::fromStdString(message.URL));
  // Shown only when hidden, but raised on every offer so a window buried behind others comes to
  // the front.
  if (!isVisible()) show();
  raise();
}

void TConfirmDeleteDialog::accept() {
  // Sent once: the list is emptied as it goes, so a second OK before the window is gone
  // sends nothing.
  TDeleteOffers offered = std::exchange(offers_, {});
  // The check box is read at the moment of OK and passed as keepFiles. reject() is not overridden,
  // so Cancel and the close box never call answer_ and the offers are dropped with the window.
  if (!offered.Empty()) answer_(offered.Jobs(), keepFiles_->isChecked());
  TModelessDialog::accept();
}

}  // namespace nsk
