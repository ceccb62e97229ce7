// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "ui/dialogs/countdown.h"
#include "ui/dialogs/deleteoffers.h"
#include "ui/dialogs/fileexistsquestions.h"
#include "ui/dialogs/messagelines.h"

namespace nsk {
namespace {

// Records one callback call. The defaulted == and the stream operator let gtest compare vectors of
// these and print a failing one.
struct Sent {
  TQuestionId Question;
  TJobId Job;
  TRenameAnswer Answer;
  friend bool operator==(const Sent&, const Sent&) = default;
  friend std::ostream& operator<<(std::ostream& o, const Sent& s) {
    return o << "q" << ToNumber(s.Question) << " job " << ToNumber(s.Job) << " -> "
             << static_cast<int>(s.Answer);
  }
};

// Builds a question from plain numbers: the question id, the job id and the file path.
TFileQuestion Q(std::uint64_t n, std::uint64_t job, const char* file) {
  return {TQuestionId{n}, TJobId{job}, file};
}

constexpr auto kRename = TRenameAnswer::Rename;
constexpr auto kOverwrite = TRenameAnswer::Overwrite;
constexpr auto kCancel = TRenameAnswer::Cancel;

// The questions with a recorder of every answer sent.
struct Asking {
  std::vector<Sent> sent;
  TFileExistsQuestions questions{[this](const TFileQuestion& q, TRenameAnswer a) {
    sent.push_back({q.Question, q.Job, a});
  }};
};

TEST(FileExistsQuestions, OneAnswerCoversEveryJobAskingInArrivalOrder) {
  for (const TRenameAnswer answer : {kRename, kOverwrite, kCancel}) {
    SCOPED_TRACE(static_cast<int>(answer));
    Asking a;
    EXPECT_TRUE(a.questions.Ask(Q(7, 70, "/d/b.zip")));
    EXPECT_TRUE(a.questions.Ask(Q(3, 30, "/d/a.zip")));
    // FileList keeps arrival order, not question id order: 7 comes before 3.
    EXPECT_EQ(a.questions.FileList(), "/d/b.zip\n/d/a.zip");
    a.questions.Answer(answer);
    EXPECT_EQ(a.sent, (std::vector<Sent>{{TQuestionId{7}, TJobId{70}, answer},
                                         {TQuestionId{3}, TJobId{30}, answer}}));
    EXPECT_TRUE(a.questions.Empty());
    // A later click has nobody to answer.
    a.questions.Answer(kOverwrite);
    EXPECT_EQ(a.sent.size(), 2u);
  }
}

TEST(FileExistsQuestions, CountdownAnswersRenameAndRestartsWithEachQuestion) {
  Asking a;
  a.questions.Ask(Q(1, 10, "/d/a"));
  EXPECT_EQ(RenameCountdownText(a.questions.Countdown().Left()), "10秒后,自动改名.");
  // Four ticks leave 6 seconds of the 10 and return false each time, since nothing is answered
  // yet.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(a.questions.Tick());
  EXPECT_EQ(a.questions.Countdown().Left(), 6);
  EXPECT_EQ(a.questions.Countdown().Passed(), 4);

  // Asked four seconds later: both get ten seconds from now.
  a.questions.Ask(Q(2, 20, "/d/b"));
  EXPECT_EQ(a.questions.Countdown().Left(), 10);
  EXPECT_EQ(a.questions.Countdown().Passed(), 0);
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(a.questions.Tick()) << "tick " << i;
  EXPECT_TRUE(a.sent.empty());
  // The tenth tick after the restart reaches zero, answers Rename to both askers in arrival order
  // and returns true.
  EXPECT_TRUE(a.questions.Tick());
  EXPECT_EQ(a.sent, (std::vector<Sent>{{TQuestionId{1}, TJobId{10}, kRename},
                                       {TQuestionId{2}, TJobId{20}, kRename}}));
  EXPECT_TRUE(a.questions.Empty());
  // The spent countdown answers nobody again.
  for (int i = 0; i < 12; ++i) EXPECT_FALSE(a.questions.Tick());
  EXPECT_EQ(a.sent.size(), 2u);
}

TEST(FileExistsQuestions, TicksWithoutAskersAnswerNothingAndKeepTheCount) {
  Asking a;
  // With nobody asking, ticks do not move the countdown: Left is still 10 after 15 ticks.
  for (int i = 0; i < 15; ++i) EXPECT_FALSE(a.questions.Tick());
  EXPECT_EQ(a.questions.Countdown().Left(), 10);
  a.questions.Ask(Q(1, 10, "/d/a"));
  // A question withdrawn before any tick leaves no asker, so the later ticks send nothing.
  a.questions.Withdraw(TQuestionId{1});
  for (int i = 0; i < 15; ++i) EXPECT_FALSE(a.questions.Tick());
  EXPECT_TRUE(a.sent.empty());
}

TEST(FileExistsQuestions, ClosingTheWindowAnswersCancelToEveryAsker) {
  Asking a;
  a.questions.Ask(Q(1, 10, "/d/a"));
  a.questions.Ask(Q(2, 20, "/d/b"));
  a.questions.Tick();
  // Close answers Cancel to everyone waiting, even after a tick has passed.
  a.questions.Close();
  EXPECT_EQ(a.sent, (std::vector<Sent>{{TQuestionId{1}, TJobId{10}, kCancel},
                                       {TQuestionId{2}, TJobId{20}, kCancel}}));
  EXPECT_TRUE(a.questions.Empty());
}

TEST(FileExistsQuestions, WithdrawnQuestionsGetNoAnswerAndTheLastOneEmptiesTheList) {
  Asking a;
  a.questions.Ask(Q(1, 10, "/d/a"));
  a.questions.Ask(Q(2, 20, "/d/b"));
  a.questions.Ask(Q(3, 30, "/d/c"));
  EXPECT_TRUE(a.questions.Withdraw(TQuestionId{2}));
  // Withdraw returns true only for a question still waiting; a repeated or unknown id returns
  // false.
  EXPECT_FALSE(a.questions.Withdraw(TQuestionId{2}));
  EXPECT_FALSE(a.questions.Withdraw(TQuestionId{99}));
  EXPECT_EQ(a.questions.FileList(), "/d/a\n/d/c");
  a.questions.Answer(kOverwrite);
  EXPECT_EQ(a.sent, (std::vector<Sent>{{TQuestionId{1}, TJobId{10}, kOverwrite},
                                       {TQuestionId{3}, TJobId{30}, kOverwrite}}));

  // Every asker withdrawn: nobody left, nothing sent; the window leaves.
  a.sent.clear();
  a.questions.Ask(Q(4, 40, "/d/d"));
  a.questions.Ask(Q(5, 50, "/d/e"));
  EXPECT_TRUE(a.questions.Withdraw(TQuestionId{5}));
  EXPECT_FALSE(a.questions.Empty());
  EXPECT_TRUE(a.questions.Withdraw(TQuestionId{4}));
  // Withdrawing the last asker empties the list, so the Close that follows has nobody to cancel.
  EXPECT_TRUE(a.questions.Empty());
  a.questions.Close();
  EXPECT_TRUE(a.sent.empty());
}

TEST(FileExistsQuestions, EveryQuestionIsAnsweredExactlyOnce) {
  // The same question twice is one asker; a question asked from inside the answer callback
  // is not swept into the answer being sent, but waits for the next one.
  std::vector<Sent> sent;
  TFileExistsQuestions* self = nullptr;
  // The callback asks question 9 while question 1 is being answered. self is set after
  // construction because the lambda needs the object it is handed to.
  TFileExistsQuestions questions([&](const TFileQuestion& q, TRenameAnswer a) {
    sent.push_back({q.Question, q.Job, a});
    if (q.Question == TQuestionId{1}) self->Ask(Q(9, 90, "/d/late"));
  });
  self = &questions;
  EXPECT_TRUE(questions.Ask(Q(1, 10, "/d/a")));
  // Asking the same question id again returns false and adds no second file to the list.
  EXPECT_FALSE(questions.Ask(Q(1, 10, "/d/a")));
  EXPECT_TRUE(questions.Ask(Q(2, 20, "/d/b")));
  EXPECT_EQ(questions.FileList(), "/d/a\n/d/b");
  questions.Answer(kOverwrite);
  EXPECT_EQ(sent, (std::vector<Sent>{{TQuestionId{1}, TJobId{10}, kOverwrite},
                                     {TQuestionId{2}, TJobId{20}, kOverwrite}}));
  // Question 9, asked during the answer, stays waiting alone with a fresh countdown of 10.
  ASSERT_EQ(questions.Askers().size(), 1u);
  EXPECT_EQ(questions.Askers()[0].Question, TQuestionId{9});
  EXPECT_EQ(questions.Countdown().Left(), 10);
  questions.Close();
  // Close sends it Cancel, so each of the three questions got exactly one answer.
  EXPECT_EQ(sent.back(), (Sent{TQuestionId{9}, TJobId{90}, kCancel}));
  EXPECT_EQ(sent.size(), 3u);
}

TEST(Countdown, Texts) {
  struct Case {
    int left;
    const char* rename;
    const char* shutdown;
  };
  const Case cases[] = {
      {10, "10秒后,自动改名.", "剩下10(s)"},
      {3, "3秒后,自动改名.", "剩下3(s)"},
      {0, "0秒后,自动改名.", "剩下0(s)"},
  };
  for (const Case& c : cases) {
    // Both texts show the number as given, 0 included.
    EXPECT_EQ(RenameCountdownText(c.left), c.rename);
    EXPECT_EQ(ShutdownCountdownText(c.left), c.shutdown);
  }
}

TEST(Countdown, ReachesZeroOnceAfterItsStartValue) {
  // A new countdown starts at 10, and Passed counts the ticks so far.
  TCountdown c;
  EXPECT_EQ(c.Left(), 10);
  for (int i = 1; i < 10; ++i) {
    EXPECT_FALSE(c.Tick());
    EXPECT_EQ(c.Passed(), i);
  }
  // The tenth tick returns true once. Further ticks stay at 0 and return false until Restart sets
  // 10 again.
  EXPECT_TRUE(c.Tick());
  EXPECT_EQ(c.Left(), 0);
  EXPECT_FALSE(c.Tick());
  EXPECT_EQ(c.Left(), 0);
  c.Restart();
  EXPECT_EQ(c.Left(), 10);
}

TEST(DeleteOffers, KeepsOfferOrderAndListsAJobOfferedTwiceOnce) {
  TDeleteOffers offers;
  EXPECT_TRUE(offers.Empty());
  EXPECT_TRUE(offers.Offer({TJobId{5}, "http://h/e.zip"}));
  EXPECT_TRUE(offers.Offer({TJobId{2}, "ftp://h/b.zip"}));
  // Offering job 5 again returns false, and the job keeps its first place.
  EXPECT_FALSE(offers.Offer({TJobId{5}, "http://h/e.zip"}));
  EXPECT_TRUE(offers.Offer({TJobId{9}, "http://h/i.zip"}));
  EXPECT_EQ(offers.Jobs(), (std::vector<TJobId>{TJobId{5}, TJobId{2}, TJobId{9}}));
  EXPECT_EQ(offers.URLList(), "http://h/e.zip\nftp://h/b.zip\nhttp://h/i.zip");
}

TEST(MessageLine, DateAndTimeOneBlankThenTheText) {
  const TDateTime when = EncodeDateTime({2026, 3, 4, 5, 6, 7, 0});
  // MessageLine writes the moment as year-month-day and hours:minutes:seconds with two-digit
  // padding, then one space, then the text. An empty text still leaves that trailing space.
  EXPECT_EQ(MessageLine(when, "URL:\"http://h/a.zip\" 存在!"),
            "2026-03-04 05:06:07 URL:\"http://h/a.zip\" 存在!");
  EXPECT_EQ(MessageLine(EncodeDateTime({2026, 12, 31, 23, 59, 59, 0}), ""),
            "2026-12-31 23:59:59 ");
}

}  // namespace
}  // namespace nsk
