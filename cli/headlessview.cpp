// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/headlessview.h"

namespace nsk::cli {

// The exchange reads and resets the flag in one step, so a ClearTree followed by two EndTreeUpdate
// calls posts a single FilterPass, and that message carries no payload.
void THeadlessView::EndTreeUpdate() {
  // Only a filter pass clears the tree; other batches end without a clear.
  if (cleared_.exchange(false))
    TThreadQueue::Post(frontEnd_, static_cast<std::uint32_t>(TFrontMessage::FilterPass));
}

// Each of these forwards moves its value into the payload of a thread message of its own kind.
void THeadlessView::ShowProgress(TProgressSnapshot progress) {
  Send(TFrontMessage::Progress, std::move(progress));
}

void THeadlessView::ShowJobEnd(TJobProgress end) { Send(TFrontMessage::JobEnd, std::move(end)); }

void THeadlessView::AskFileExists(TFileQuestion question) {
  Send(TFrontMessage::FileExists, std::move(question));
}

void THeadlessView::WithdrawQuestion(TQuestionId question) {
  Send(TFrontMessage::Withdrawn, question);
}

// Window messages travel to the same thread queue as the view's messages, under the Window kind.
void THeadlessPost::Post(TWindowMessage message) {
  TThreadQueue::Post(frontEnd_, static_cast<std::uint32_t>(TFrontMessage::Window), 0, 0,
                     MakePayload(std::move(message)));
}

}  // namespace nsk::cli
