// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTest>

#include "tests/ui/dialogs/dialogtest.h"
#include "ui/dialogs/fileexistsdialog.h"

namespace nsk {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::Click;
using test::Freed;
using test::U;

// One answer as the dialog's callback receives it, cut down to the question id, the job id and the
// answer. A whole run of answers can then be checked with a single EXPECT_EQ on a vector, and the
// defaulted == compares all three fields.
struct Sent {
  TQuestionId Question;
  TJobId Job;
  TRenameAnswer Answer;
  friend bool operator==(const Sent&, const Sent&) = default;
};

// Lets gtest print a Sent when an expectation fails, as "q<question> job <job> -> <answer as
// int>", with ToNumber giving the ids' numbers.
std::ostream& operator<<(std::ostream& o, const Sent& s) {
  return o << "q" << ToNumber(s.Question) << " job " << ToNumber(s.Job) << " -> "
           << static_cast<int>(s.Answer);
}

// Builds a question from plain numbers. For example, Q(1, 10, "/d/a") is question 1, asked by job
// 10, about the file /d/a.
TFileQuestion Q(std::uint64_t n, std::uint64_t job, const char* file) {
  return {TQuestionId{n}, TJobId{job}, file};
}

// A dialog with a recorder of the answers; a countdown second of `tick`.
struct Fixture {
  // The default tick of an hour keeps the countdown from answering anything while a test clicks or
  // closes. The timing tests pass a few milliseconds instead. The recorder captures this fixture
  // and writes into its `sent`, so the fixture has to stay where it is while the dialog lives.
  explicit Fixture(std::chrono::milliseconds tick = 1h)
      : dialog(new TFileExistsDialog(
            [this](const TFileQuestion& q, TRenameAnswer a) {
              sent.push_back({q.Question, q.Job, a});
            },
            nullptr, tick)) {}
  // The dialog may already have deleted itself. In that case the QPointer is null, and deleting
  // null does nothing.
  ~Fixture() { delete dialog.data(); }
  // Label and Bar read the countdown's text and its progress.
  QString Label() { return Child<QLabel>(dialog, "TimeLabel")->text(); }
  int Bar() { return Child<QProgressBar>(dialog, "TimeBar")->value(); }

  // The answers in the order the callback got them.
  std::vector<Sent> sent;
  // A QPointer turns null once the dialog deletes itself, which is what Freed waits for.
  QPointer<TFileExistsDialog> dialog;
};

// With two questions asked, the list shows one file per line in asking order. The countdown starts
// at 10 with an empty bar.
TEST(FileExistsDialog, ShowsTheQuestionsInItsOwnWords) {
  Fixture f;
  f.dialog->Ask(Q(1, 10, "/home/u/下载/a.zip"));
  f.dialog->Ask(Q(2, 20, "/home/u/b.iso"));
  EXPECT_TRUE(f.dialog->isVisible());
  EXPECT_EQ(f.dialog->windowTitle(), U("文件存在"));
  EXPECT_TRUE(test::HasLabel(f.dialog, "这些文件存在!"));
  // The label starts at 10 seconds, matching the bar's maximum of 10 and its value of 0.
  EXPECT_EQ(f.Label(), U("10秒后,自动改名."));
  EXPECT_EQ(f.Bar(), 0);
  EXPECT_EQ(Child<QProgressBar>(f.dialog, "TimeBar")->maximum(), 10);
  auto* list = Child<QPlainTextEdit>(f.dialog, "MsgEdit");
  EXPECT_TRUE(list->isReadOnly());
  EXPECT_EQ(list->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(list->toPlainText(), U("/home/u/下载/a.zip\n/home/u/b.iso"));
  auto* rename = Child<QPushButton>(f.dialog, "RenBtn");
  EXPECT_EQ(rename->text(), U("自动改名"));
  EXPECT_TRUE(rename->isDefault());
  EXPECT_EQ(Child<QPushButton>(f.dialog, "OverwriteBtn")->text(), U("覆盖"));
  EXPECT_EQ(Child<QPushButton>(f.dialog, "CancelBtn")->text(), U("取消"));
}

// For each of the three buttons, a single click sends that button's answer for every open
// question, and then the dialog deletes itself.
TEST(FileExistsDialog, OneClickAnswersEveryAskingJobAndTheWindowLeaves) {
  struct Case {
    const char* button;
    TRenameAnswer answer;
  };
  const Case cases[] = {{"RenBtn", TRenameAnswer::Rename},
                        {"OverwriteBtn", TRenameAnswer::Overwrite},
                        {"CancelBtn", TRenameAnswer::Cancel}};
  for (const Case& c : cases) {
    // Names the button in any failure from this pass of the loop.
    SCOPED_TRACE(c.button);
    Fixture f;
    f.dialog->Ask(Q(4, 40, "/d/a"));
    f.dialog->Ask(Q(2, 20, "/d/b"));
    Click(f.dialog, c.button);
    // The answers come in asking order, 4 before 2, not sorted by id.
    EXPECT_EQ(f.sent, (std::vector<Sent>{{TQuestionId{4}, TJobId{40}, c.answer},
                                         {TQuestionId{2}, TJobId{20}, c.answer}}));
    EXPECT_TRUE(Freed(f.dialog));
  }
}

// Return presses the default button, which the first test shows to be the rename button.
TEST(FileExistsDialog, EnterAnswersRename) {
  Fixture f;
  f.dialog->Ask(Q(1, 10, "/d/a"));
  QTest::keyClick(f.dialog, Qt::Key_Return);
  EXPECT_EQ(f.sent, (std::vector<Sent>{{TQuestionId{1}, TJobId{10}, TRenameAnswer::Rename}}));
}

TEST(FileExistsDialog, ClosingWithoutAButtonAnswersCancel) {
  // The close box and Escape: no job is left waiting for an answer that never comes.
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "escape" : "close box");
    Fixture f;
    f.dialog->Ask(Q(1, 10, "/d/a"));
    f.dialog->Ask(Q(2, 20, "/d/b"));
    if (escape)
      QTest::keyClick(f.dialog, Qt::Key_Escape);
    else
      f.dialog->close();
    // Both open questions get Cancel, in the order they were asked.
    EXPECT_EQ(f.sent, (std::vector<Sent>{{TQuestionId{1}, TJobId{10}, TRenameAnswer::Cancel},
                                         {TQuestionId{2}, TJobId{20}, TRenameAnswer::Cancel}}));
    EXPECT_TRUE(Freed(f.dialog));
  }
}

// With a 20 ms tick, the ten steps run out in about 200 ms. At that point both questions are
// answered Rename, and the dialog frees itself.
TEST(FileExistsDialog, CountdownAnswersRenameWhenItRunsOut) {
  Fixture f(20ms);
  f.dialog->Ask(Q(1, 10, "/d/a"));
  f.dialog->Ask(Q(2, 20, "/d/b"));
  // Waits until the countdown is visibly under way, with at least three steps on the bar.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.Bar() >= 3; }, 2000));
  // Partway through the countdown nothing has been sent yet.
  EXPECT_TRUE(f.sent.empty());
  EXPECT_TRUE(Freed(f.dialog, 5000));
  EXPECT_EQ(f.sent, (std::vector<Sent>{{TQuestionId{1}, TJobId{10}, TRenameAnswer::Rename},
                                       {TQuestionId{2}, TJobId{20}, TRenameAnswer::Rename}}));
}

// The first question's countdown runs five steps. A second Ask then resets the label to 10 and the
// bar to 0.
TEST(FileExistsDialog, ANewQuestionRestartsTheCountdown) {
  Fixture f(30ms);
  f.dialog->Ask(Q(1, 10, "/d/a"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.Bar() >= 5; }, 3000));
  // After five ticks the label no longer shows its starting text.
  EXPECT_NE(f.Label(), U("10秒后,自动改名."));
  f.dialog->Ask(Q(2, 20, "/d/b"));
  EXPECT_EQ(f.Label(), U("10秒后,自动改名."));
  EXPECT_EQ(f.Bar(), 0);
  EXPECT_TRUE(Freed(f.dialog, 5000));
  // When the restarted countdown runs out, it answers the old question and the new one, each once.
  EXPECT_EQ(f.sent.size(), 2u);
}

// Withdrawing removes a question without answering it, and an id that is not open is ignored.
// Withdrawing the last open question closes and frees the dialog with nothing sent.
TEST(FileExistsDialog, WithdrawnQuestionsLeaveAndTheLastOneClosesTheWindow) {
  Fixture f;
  f.dialog->Ask(Q(1, 10, "/d/a"));
  f.dialog->Ask(Q(2, 20, "/d/b"));
  f.dialog->Ask(Q(3, 30, "/d/c"));
  f.dialog->Withdraw(TQuestionId{2});
  f.dialog->Withdraw(TQuestionId{77});  // not asking: nothing changes
  EXPECT_EQ(Child<QPlainTextEdit>(f.dialog, "MsgEdit")->toPlainText(), U("/d/a\n/d/c"));
  // After this, only question 3 remains, and the window stays open for it.
  f.dialog->Withdraw(TQuestionId{1});
  EXPECT_TRUE(f.dialog->isVisible());
  Click(f.dialog, "OverwriteBtn");
  // Only question 3 is answered; the withdrawn questions 1 and 2 get nothing.
  EXPECT_EQ(f.sent, (std::vector<Sent>{{TQuestionId{3}, TJobId{30}, TRenameAnswer::Overwrite}}));

  // A second dialog whose questions are all withdrawn.
  Fixture g;
  g.dialog->Ask(Q(5, 50, "/d/e"));
  g.dialog->Ask(Q(6, 60, "/d/f"));
  g.dialog->Withdraw(TQuestionId{6});
  g.dialog->Withdraw(TQuestionId{5});
  EXPECT_TRUE(Freed(g.dialog));
  EXPECT_TRUE(g.sent.empty());
}

// The callback asks a new question while the answer to question 1 is going out. The dialog must
// stay open for that late question rather than free itself.
TEST(FileExistsDialog, AQuestionAskedWhileTheAnswersGoOutKeepsTheWindowForIt) {
  std::vector<Sent> sent;
  QPointer<TFileExistsDialog> dialog;
  // The fixture is not used here because the callback needs the dialog pointer itself. Both locals
  // are captured by reference.
  dialog = new TFileExistsDialog([&](const TFileQuestion& q, TRenameAnswer a) {
    sent.push_back({q.Question, q.Job, a});
    if (q.Question == TQuestionId{1}) dialog->Ask(Q(9, 90, "/d/late"));
  });
  dialog->Ask(Q(1, 10, "/d/a"));
  Click(dialog, "OverwriteBtn");
  // Lets pending events run, such as a queued deletion, before checking that the dialog still
  // exists.
  QTest::qWait(20);
  ASSERT_FALSE(dialog.isNull());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(Child<QPlainTextEdit>(dialog, "MsgEdit")->toPlainText(), U("/d/late"));
  // Closing answers the late question Cancel, as with any other close.
  dialog->close();
  EXPECT_TRUE(Freed(dialog));
  EXPECT_EQ(sent, (std::vector<Sent>{{TQuestionId{1}, TJobId{10}, TRenameAnswer::Overwrite},
                                     {TQuestionId{9}, TJobId{90}, TRenameAnswer::Cancel}}));
}

// Two questions emit Shown once, not once per question. The answer click emits Hidden once.
TEST(FileExistsDialog, TellsWhenItShowsAndHides) {
  Fixture f;
  int shown = 0, hidden = 0;
  // Connected before the first Ask, so that the first showing is counted.
  QObject::connect(f.dialog, &TModelessDialog::Shown, [&] { ++shown; });
  QObject::connect(f.dialog, &TModelessDialog::Hidden, [&] { ++hidden; });
  f.dialog->Ask(Q(1, 10, "/d/a"));
  f.dialog->Ask(Q(2, 20, "/d/b"));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(hidden, 0);
  Click(f.dialog, "RenBtn");
  EXPECT_EQ(hidden, 1);
}

}  // namespace
}  // namespace nsk
