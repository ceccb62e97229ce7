// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include "tests/ui/dialogs/dialogtest.h"
#include "ui/dialogs/confirmdeletedialog.h"

namespace nsk {
namespace {

using test::Child;
using test::Click;
using test::Freed;
using test::U;

// Records one call of the dialog's callback: the job ids it received and whether the keep-files
// box was ticked.
struct Answer {
  std::vector<TJobId> Jobs;
  bool KeepFiles = false;
};

struct Fixture {
  // The callback appends to answers, so a test can count how often OK reported. The constructor
  // offers job 8 twice.
  Fixture()
      : dialog(new TConfirmDeleteDialog([this](std::vector<TJobId> jobs, bool keep) {
          answers.push_back({std::move(jobs), keep});
        })) {
    dialog->Offer({TJobId{8}, "http://h/a.zip"});
    dialog->Offer({TJobId{3}, "ftp://h/b.iso"});
    dialog->Offer({TJobId{8}, "http://h/a.zip"});  // deleted again while the window shows
    dialog->Offer({TJobId{5}, "http://h/中文.rar"});
  }
  // The QPointer becomes null once the dialog has freed itself, and deleting a null pointer does
  // nothing, so teardown works whether or not the dialog is still alive.
  ~Fixture() { delete dialog.data(); }

  std::vector<Answer> answers;
  QPointer<TConfirmDeleteDialog> dialog;
};

TEST(ConfirmDeleteDialog, ListsTheOfferedJobsByURLInItsOwnWords) {
  Fixture f;
  EXPECT_TRUE(f.dialog->isVisible());
  EXPECT_EQ(f.dialog->windowTitle(), U("确认"));
  EXPECT_TRUE(test::HasLabel(f.dialog, "这些任务没有完成,删除他们吗?"));
  auto* list = Child<QPlainTextEdit>(f.dialog, "MsgEdit");
  EXPECT_TRUE(list->isReadOnly());
  // Job 8, offered twice, appears once, in the order of its first offer.
  EXPECT_EQ(list->toPlainText(), U("http://h/a.zip\nftp://h/b.iso\nhttp://h/中文.rar"));
  auto* keep = Child<QCheckBox>(f.dialog, "JustBox");
  EXPECT_EQ(keep->text(), U("仅从任务列表中删除"));
  EXPECT_FALSE(keep->isChecked());
  EXPECT_EQ(Child<QPushButton>(f.dialog, "OkBtn")->text(), U("确定"));
  EXPECT_EQ(Child<QPushButton>(f.dialog, "CancelBtn")->text(), U("取消"));
}

TEST(ConfirmDeleteDialog, OkSendsTheJobsInOfferOrderWithTheKeepChoice) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    Fixture f;
    if (keep) QTest::mouseClick(Child<QCheckBox>(f.dialog, "JustBox"), Qt::LeftButton);
    Click(f.dialog, "OkBtn");
    ASSERT_EQ(f.answers.size(), 1u);
    EXPECT_EQ(f.answers[0].Jobs, (std::vector<TJobId>{TJobId{8}, TJobId{3}, TJobId{5}}));
    EXPECT_EQ(f.answers[0].KeepFiles, keep);
    // After OK the dialog frees itself, which Freed checks through the QPointer.
    EXPECT_TRUE(Freed(f.dialog));
  }
}

TEST(ConfirmDeleteDialog, CancelEscapeAndCloseBoxSendNothing) {
  enum How { kCancel, kEscape, kCloseBox };
  for (const How how : {kCancel, kEscape, kCloseBox}) {
    SCOPED_TRACE(how);
    Fixture f;
    // The keep box is ticked first, so each way of dismissing still sends nothing even with a
    // changed choice.
    QTest::mouseClick(Child<QCheckBox>(f.dialog, "JustBox"), Qt::LeftButton);
    if (how == kCancel) Click(f.dialog, "CancelBtn");
    if (how == kEscape) QTest::keyClick(f.dialog, Qt::Key_Escape);
    if (how == kCloseBox) f.dialog->close();
    EXPECT_TRUE(Freed(f.dialog));
    EXPECT_TRUE(f.answers.empty());
  }
}

}  // namespace
}  // namespace nsk
