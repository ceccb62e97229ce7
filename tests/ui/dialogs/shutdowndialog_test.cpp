// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <chrono>

#include <QPointer>
#include <QProgressBar>
#include <QTest>

#include "tests/ui/dialogs/dialogtest.h"
#include "ui/dialogs/shutdowndialog.h"

namespace nsk {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::Click;
using test::Freed;
using test::U;

// Owns one shown dialog whose shutdown callback only counts its calls. The default one-hour tick
// keeps the countdown still for a whole test, while 20ms lets it run out within the test's waits.
struct Fixture {
  explicit Fixture(std::chrono::milliseconds tick = 1h)
      : dialog(new TShutdownDialog([this] { ++shutDowns; }, nullptr, tick)) {
    dialog->show();
  }
  // Deleting through data() does no harm when the dialog has already freed itself, since the
  // QPointer then holds null.
  ~Fixture() { delete dialog.data(); }

  int shutDowns = 0;
  QPointer<TShutdownDialog> dialog;
};

TEST(ShutdownDialog, StartsAtTenSecondsInItsOwnWords) {
  Fixture f;
  EXPECT_TRUE(f.dialog->isModal());
  EXPECT_EQ(f.dialog->windowTitle(), U("关闭计算机"));
  EXPECT_EQ(Child<QLabel>(f.dialog, "TimeLabel")->text(), U("剩下10(s)"));
  auto* bar = Child<QProgressBar>(f.dialog, "TimeBar");
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(bar->maximum(), 10);
  EXPECT_EQ(Child<QPushButton>(f.dialog, "OkBtn")->text(), U("确定"));
  EXPECT_EQ(Child<QPushButton>(f.dialog, "CancelBtn")->text(), U("取消"));
}

TEST(ShutdownDialog, CountdownShutsDownOnceWhenItRunsOut) {
  Fixture f(20ms);
  auto* label = Child<QLabel>(f.dialog, "TimeLabel");
  // The bar counts up from 0 to a maximum of 10, so a label at 7 seconds left means three ticks
  // have passed and the bar must read 3.
  ASSERT_TRUE(QTest::qWaitFor([&] { return label->text() == U("剩下7(s)"); }, 2000));
  EXPECT_EQ(Child<QProgressBar>(f.dialog, "TimeBar")->value(), 3);
  EXPECT_EQ(f.shutDowns, 0);
  EXPECT_TRUE(Freed(f.dialog, 5000));
  EXPECT_EQ(f.shutDowns, 1);
}

TEST(ShutdownDialog, OkShutsDownAtOnceAndCancelNever) {
  struct Case {
    const char* button;
    int shutDowns;
  };
  // OK must call the callback once and Cancel never. The 400ms wait after that, twenty 20ms ticks,
  // shows that a closed dialog's countdown calls nothing more.
  for (const Case c : {Case{"OkBtn", 1}, Case{"CancelBtn", 0}}) {
    SCOPED_TRACE(c.button);
    Fixture f(20ms);
    Click(f.dialog, c.button);
    EXPECT_EQ(f.shutDowns, c.shutDowns);
    EXPECT_TRUE(Freed(f.dialog));
    // Well past the countdown's end: nothing more happens.
    QTest::qWait(400);
    EXPECT_EQ(f.shutDowns, c.shutDowns);
  }
}

TEST(ShutdownDialog, EscapeAndEnterDoNotShutDown) {
  for (const auto key : {Qt::Key_Escape, Qt::Key_Return}) {
    SCOPED_TRACE(key);
    Fixture f;
    QTest::keyClick(f.dialog, key);
    EXPECT_EQ(f.shutDowns, 0);
    EXPECT_TRUE(Freed(f.dialog));
  }
}

}  // namespace
}  // namespace nsk
