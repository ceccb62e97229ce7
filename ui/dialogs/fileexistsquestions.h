// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/commands.h"
#include "engine/view.h"
#include "ui/dialogs/countdown.h"

namespace nsk {

// Where an answer to a file-exists question goes (the window sends it as mcAnswerFileExists).
using TFileAnswerFn = std::function<void(const TFileQuestion&, TRenameAnswer)>;

// The rules of the file-exists window: the jobs asking now, in arrival order, and the
// countdown that answers "rename" for them. Every question asked gets exactly one answer
// unless it is withdrawn first: a click, the countdown and closing the window each answer
// all askers at once, so no job thread is left waiting.
class TFileExistsQuestions {
 public:
  explicit TFileExistsQuestions(TFileAnswerFn answer);

  // The question joins the askers and the countdown starts again. A question number that
  // is already asking is not added a second time (false).
  bool Ask(TFileQuestion question);
  // The job stopped and no longer waits: its question leaves without an answer. False when
  // it was not asking.
  bool Withdraw(TQuestionId question);
  // Answers every asker, in arrival order; afterwards nobody is asking. The askers are
  // taken out before the first answer is sent, so a question asked from inside the answer
  // callback waits for the next answer.
  void Answer(TRenameAnswer answer);
  // One second passed; when the countdown runs out the askers are answered "rename". True
  // when this tick answered them. Without askers the countdown does not move.
  bool Tick();
  // The window is closed without a button: the askers are answered "cancel".
  void Close() { Answer(TRenameAnswer::Cancel); }

  const std::vector<TFileQuestion>& Askers() const { return askers_; }
  bool Empty() const { return askers_.empty(); }
  // The file names of the askers, one a line.
  std::string FileList() const;
  const TCountdown& Countdown() const { return countdown_; }

 private:
  TFileAnswerFn answer_;
  std::vector<TFileQuestion> askers_;
  TCountdown countdown_;
};

}  // namespace nsk
