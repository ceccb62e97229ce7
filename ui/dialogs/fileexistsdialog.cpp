// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/fileexistsdialog.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/dialogparts.h"

namespace nsk {

// The timer gets its interval here but starts only when a question arrives in Ask. The first
// ShowCountdown shows the full count with an empty bar.
TFileExistsDialog::TFileExistsDialog(TFileAnswerFn answer, QWidget* parent,
                                     std::chrono::milliseconds tick)
    : TModelessDialog(parent), questions_(std::move(answer)) {
  setWindowTitle(QStringLiteral("文件存在"));

  list_ = NewListBox(this);
  auto* heading = new QLabel(QStringLiteral("这些文件存在!"), this);
  timeLabel_ = new QLabel(this);
  timeLabel_->setObjectName(QStringLiteral("TimeLabel"));
  timeBar_ = new QProgressBar(this);
  timeBar_->setObjectName(QStringLiteral("TimeBar"));
  // The bar's value is Countdown().Passed(), so it fills as seconds go. After three ticks it reads
  // 3 of 10.
  timeBar_->setRange(0, TCountdown::kStart);
  timeBar_->setTextVisible(false);

  renameButton_ = new QPushButton(QStringLiteral("自动改名"), this);
  renameButton_->setObjectName(QStringLiteral("RenBtn"));
  // Rename is the default button, so Enter gives the same answer as letting the countdown run out.
  renameButton_->setDefault(true);
  auto* overwrite = new QPushButton(QStringLiteral("覆盖"), this);
  overwrite->setObjectName(QStringLiteral("OverwriteBtn"));
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  connect(renameButton_, &QPushButton::clicked, this,
          [this] { AnswerAll(TRenameAnswer::Rename); });
  connect(overwrite, &QPushButton::clicked, this,
          [this] { AnswerAll(TRenameAnswer::Overwrite); });
  // Cancel goes through reject(), which answers every asker "cancel".
  connect(cancel, &QPushButton::clicked, this, &TFileExistsDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(renameButton_);
  buttons->addWidget(overwrite);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(list_, 1);
  layout->addWidget(timeLabel_);
  layout->addWidget(timeBar_);
  layout->addLayout(buttons);
  resize(460, 260);

  timer_.setInterval(tick);
  connect(&timer_, &QTimer::timeout, this, &TFileExistsDialog::OnTick);
  ShowCountdown();
}

void TFileExistsDialog::Ask(TFileQuestion question) {
  // A repeated question number is not added. In that case the timer and countdown carry on
  // untouched and the window is only shown and raised.
  if (questions_.Ask(std::move(question))) {
    // A new question gets its full ten seconds.
    timer_.start();
    ShowList();
    ShowCountdown();
  }
  if (!isVisible()) show();
  raise();
}

void TFileExistsDialog::Withdraw(TQuestionId question) {
  // An id that is not asking is ignored. When other askers remain, the timer keeps running and the
  // countdown is not restarted.
  if (!questions_.Withdraw(question)) return;
  ShowList();
  if (questions_.Empty()) {
    timer_.stop();
    close();  // nobody left to answer: reject() finds no asker
  }
}

// The timer stops first so no tick can answer "rename" after "cancel" has gone out. If a callback
// asked anew, Done() keeps the window open, and Ask has started the timer for that question.
void TFileExistsDialog::reject() {
  timer_.stop();
  questions_.Close();
  if (Done()) TModelessDialog::reject();
}

// The buttons answer everyone at once. The window is accepted only when no question arrived during
// the callbacks.
void TFileExistsDialog::AnswerAll(TRenameAnswer answer) {
  timer_.stop();
  questions_.Answer(answer);
  if (Done()) accept();
}

// A true Tick means the askers have just been answered "rename". Otherwise only the label and the
// bar move on.
void TFileExistsDialog::OnTick() {
  if (questions_.Tick()) {
    timer_.stop();
    if (Done()) accept();
    return;
  }
  ShowCountdown();
}

// When it returns false, it also refreshes the list to show the askers that arrived.
bool TFileExistsDialog::Done() {
  if (questions_.Empty()) return true;
  // A question came in while the answers went out (from inside the answer callback): it
  // was not answered, so the window stays for it. Ask has restarted the countdown.
  ShowList();
  return false;
}

// The whole text is replaced from the askers' file names, so withdrawn and answered questions
// disappear from view.
void TFileExistsDialog::ShowList() {
  list_->setPlainText(QString::fromStdString(questions_.FileList()));
}

// Label and bar read the same countdown. Example: 7 seconds left gives the label 7 and a bar at 3.
void TFileExistsDialog::ShowCountdown() {
  const TCountdown& countdown = questions_.Countdown();
  timeLabel_->setText(QString::fromStdString(RenameCountdownText(countdown.Left())));
  timeBar_->setValue(countdown.Passed());
}

}  // namespace nsk
