// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>

#include <QTimer>

#include "ui/dialogs/fileexistsquestions.h"
#include "ui/dialogs/modelessdialog.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace nsk {

// "文件存在": jobs whose target file exists ask whether to rename automatically, overwrite
// or cancel. One click answers every job asking at that moment; after ten seconds without
// a click they are answered "rename"; closing the window answers "cancel". The window
// leaves once nobody asks any more. Create it with new; it frees itself when it closes.
// Further questions go to the open window through Ask.
class TFileExistsDialog final : public TModelessDialog {
  Q_OBJECT

 public:
  // tick is the length of one countdown second (shorter in tests).
  explicit TFileExistsDialog(TFileAnswerFn answer, QWidget* parent = nullptr,
                             std::chrono::milliseconds tick = std::chrono::seconds(1));

  // Lists the question, restarts the countdown and shows the window.
  void Ask(TFileQuestion question);
  // The asking job stopped: its question leaves the list unanswered, and the window closes
  // when it was the last.
  void Withdraw(TQuestionId question);

  const TFileExistsQuestions& Questions() const { return questions_; }

 public slots:
  // Escape and the close box: every asker is answered "cancel".
  void reject() override;

 private:
  void AnswerAll(TRenameAnswer answer);
  void OnTick();
  // True when nobody asks any more and the window may close.
  bool Done();
  void ShowList();
  void ShowCountdown();

  TFileExistsQuestions questions_;
  QTimer timer_;
  QPlainTextEdit* list_;
  QLabel* timeLabel_;
  QProgressBar* timeBar_;
  QPushButton* renameButton_;
};

}  // namespace nsk
