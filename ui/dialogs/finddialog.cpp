// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/finddialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/dialogs/dialogparts.h"

namespace nsk {

// history is held by reference and must outlive the dialog. Its texts fill the box, and the
// current text is then cleared so the box starts empty rather than showing the first entry.
TFindDialog::TFindDialog(std::vector<std::string>& history, TFindFn find, QWidget* parent)
    : TModelessDialog(parent), history_(history), find_(std::move(find)) {
  setWindowTitle(QStringLiteral("寻找任务"));
  findBox_ = Named(new QComboBox(this), "FindBox");
  findBox_->setEditable(true);
  // With NoInsert, Qt does not add typed text on Enter. Only FindNext adds items, so the box and
  // history_ stay the same list.
  findBox_->setInsertPolicy(QComboBox::NoInsert);
  for (const std::string& text : history_) findBox_->addItem(Q(text));
  findBox_->setCurrentText(QString());
  findBox_->setMinimumWidth(220);

  auto* direction = Named(new QGroupBox(QStringLiteral("方向"), this), "DirectionGrp");
  up_ = Named(new QRadioButton(QStringLiteral("Up"), direction), "UpBtn");
  auto* down = Named(new QRadioButton(QStringLiteral("Down"), direction), "DownBtn");
  // Down starts checked, matching the request's default direction. The two radio buttons share the
  // group box as parent, so checking one unchecks the other.
  down->setChecked(true);
  auto* directions = new QHBoxLayout(direction);
  directions->addWidget(up_);
  directions->addWidget(down);
  whole_ = Named(new QCheckBox(QStringLiteral("匹配整个字符串"), this), "MatchBox");

  auto* findButton = Named(new QPushButton(QStringLiteral("寻找下一个"), this), "FindBtn");
  findButton->setDefault(true);
  auto* cancel = Named(new QPushButton(QStringLiteral("取消"), this), "CancelBtn");
  // Finding does not accept the dialog; it stays open for the next click.
  connect(findButton, &QPushButton::clicked, this, [this] { FindNext(); });
  connect(cancel, &QPushButton::clicked, this, &TFindDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(new QLabel(QStringLiteral("寻找什么"), this), findBox_);
  auto* options = new QHBoxLayout;
  options->addWidget(whole_);
  options->addWidget(direction);
  auto* left = new QVBoxLayout;
  left->addLayout(form);
  left->addLayout(options);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(findButton);
  buttons->addWidget(cancel);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(buttons);
}

// history_ grows only when RememberFindText took the text, and only then does the box get an item.
// Example: "abc" after "ABC" adds nothing. An empty text is not remembered but is still passed to
// find_.
void TFindDialog::FindNext() {
  const std::string text = S(findBox_->currentText());
  const std::size_t before = history_.size();
  RememberFindText(history_, text);
  if (history_.size() > before) findBox_->addItem(Q(text));
  // Only up_ is read: any state other than Up checked searches down.
  const TFindRequest request{text, up_->isChecked() ? TFindDirection::Up : TFindDirection::Down,
                             whole_->isChecked()};
  // The message uses the dialog's title. The typed text stays in the box for another try.
  if (!find_(request))
    QMessageBox::information(this, windowTitle(), Q(NotFoundText(text)));
}

}  // namespace nsk
