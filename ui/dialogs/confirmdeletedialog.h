// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <vector>

#include "engine/ids.h"
#include "engine/windowpost.h"
#include "ui/dialogs/deleteoffers.h"
#include "ui/dialogs/modelessdialog.h"

class QCheckBox;
class QPlainTextEdit;

namespace nsk {

// Where the confirmed jobs go, in the order they were offered, with "keep the job's files"
// (the window sends them as mcDeleteJobs).
using TDeleteAnswerFn = std::function<void(std::vector<TJobId> jobs, bool keepFiles)>;

// "确认": unfinished jobs offered for deletion, listed by their first URL. OK sends all of
// them; Cancel, Escape and the close box send nothing and the jobs stay as they are. Create
// it with new; it frees itself when it closes. Further jobs go to the open window through
// Offer.
class TConfirmDeleteDialog final : public TModelessDialog {
  Q_OBJECT

 public:
  explicit TConfirmDeleteDialog(TDeleteAnswerFn answer, QWidget* parent = nullptr);

  // Lists the job and shows the window.
  void Offer(const TConfirmDeleteMessage& message);

  const TDeleteOffers& Offers() const { return offers_; }

 public slots:
  void accept() override;

 private:
  TDeleteAnswerFn answer_;
  TDeleteOffers offers_;
  QPlainTextEdit* list_;
  QCheckBox* keepFiles_;
};

}  // namespace nsk
