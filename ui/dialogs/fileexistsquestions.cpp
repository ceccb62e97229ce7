// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/fileexistsquestions.h"

#include <algorithm>
#include <utility>

namespace nsk {

TFileExistsQuestions::TFileExistsQuestions(TFileAnswerFn answer) : answer_(std::move(answer)) {}

// Questions are told apart only by their Question number. A duplicate leaves the countdown where
// it was.
bool TFileExistsQuestions::Ask(TFileQuestion question) {
  const auto same = [&](const TFileQuestion& q) { return q.Question == question.Question; };
  if (std::any_of(askers_.begin(), askers_.end(), same)) return false;
  askers_.push_back(std::move(question));
  countdown_.Restart();
  return true;
}

// Only the first matching asker is removed. The countdown keeps its value for the askers that
// remain.
bool TFileExistsQuestions::Withdraw(TQuestionId question) {
  const auto it = std::find_if(askers_.begin(), askers_.end(),
                               [&](const TFileQuestion& q) { return q.Question == question; });
  if (it == askers_.end()) return false;
  askers_.erase(it);
  return true;
}

void TFileExistsQuestions::Answer(TRenameAnswer answer) {
  // The loop walks the taken-out copy, so an Ask or Withdraw made from a callback changes the new
  // askers_ and not the list being answered.
  const std::vector<TFileQuestion> asked = std::exchange(askers_, {});
  for (const TFileQuestion& q : asked) answer_(q, answer);
}

bool TFileExistsQuestions::Tick() {
  // The check for askers comes first and short-circuits, so an empty list never ticks the
  // countdown. Example: one Ask, then ten ticks: the tenth answers "rename" and returns true.
  if (askers_.empty() || !countdown_.Tick()) return false;
  Answer(TRenameAnswer::Rename);
  return true;
}

std::string TFileExistsQuestions::FileList() const {
  std::string out;
  for (const TFileQuestion& q : askers_) {
    if (!out.empty()) out += '\n';
    out += q.FileName;
  }
  return out;
}

}  // namespace nsk
