// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include "tests/ui/dialogs/dialogtest.h"
#include "ui/dialogs/messagedialog.h"

namespace nsk {
namespace {

using test::Child;
using test::Click;
using test::Freed;
using test::U;

// A clock the test moves by hand.
struct Clock {
  // A fixed starting time, so that the stamps in the list are known in advance.
  TDateTime now = EncodeDateTime({2026, 5, 6, 7, 8, 9, 0});
  // The returned function reads `now` through this pointer, so the clock must outlive the dialog.
  // A change to `now` affects only lines added after it.
  TMessageDialog::TNowFn Fn() {
    return [this] { return now; };
  }
};

// Each line is stamped "YYYY-MM-DD hh:mm:ss " with the clock's time when it was added. The first
// line shows the dialog, and OK frees it.
TEST(MessageDialog, StampsEachLineWithTheTimeItArrived) {
  Clock clock;
  QPointer<TMessageDialog> dialog = new TMessageDialog(nullptr, clock.Fn());
  dialog->AddLine("URL:\"http://h/a.zip\" 存在!");
  // The clock moves only for the second line, so the first line keeps its stamp.
  clock.now = EncodeDateTime({2026, 5, 6, 17, 0, 1, 0});
  dialog->AddLine("有任务在运行,先停止他们.");
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), U("消息"));
  EXPECT_EQ(Child<QPushButton>(dialog, "OkBtn")->text(), U("确定"));
  auto* list = Child<QPlainTextEdit>(dialog, "MsgEdit");
  EXPECT_TRUE(list->isReadOnly());
  EXPECT_EQ(list->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(list->toPlainText(), U("2026-05-06 07:08:09 URL:\"http://h/a.zip\" 存在!\n"
                                   "2026-05-06 17:00:01 有任务在运行,先停止他们."));
  Click(dialog, "OkBtn");
  EXPECT_TRUE(Freed(dialog));
}

TEST(MessageDialog, LinesCanBeCopied) {
  Clock clock;
  // The dialog lives on the stack, so its delete-on-close is turned off.
  TMessageDialog dialog(nullptr, clock.Fn());
  dialog.setAttribute(Qt::WA_DeleteOnClose, false);
  dialog.AddLine("文件:\"/d/a.zip\" 不存在!");
  auto* list = Child<QPlainTextEdit>(&dialog, "MsgEdit");
  // Clearing the clipboard first stops earlier content from passing the check.
  QApplication::clipboard()->clear();
  list->setFocus();
  // Select-all and copy work even though the list is read-only, and they copy the stamped line.
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), U("2026-05-06 07:08:09 文件:\"/d/a.zip\" 不存在!"));
}

}  // namespace
}  // namespace nsk
