// SPDX-License-Identifier: GPL-2.0-or-later
// The batch dialog: a pattern typed, generated, and its URLs after OK.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>

#include "tests/ui/dialogs/dialogtest.h"
#include "ui/dialogs/batchdialog.h"

namespace nsk {
namespace {

using test::Child;
using test::Click;
using test::U;

// Selects the widget's whole content with Ctrl+A before typing, so the typed text replaces what
// the field or spin box held instead of being added to it.
void Type(QWidget* edit, const QString& text) {
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, text);
}

TEST(BatchDialog, GeneratesTheNumberedURLs) {
  TBatchDialog dialog(true);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), U("批量下载"));
  for (const char* label : {"URL", "(*)", "从", "到", "通配符"})
    EXPECT_TRUE(test::HasLabel(&dialog, label)) << label;
  EXPECT_EQ(Child<QPushButton>(&dialog, "GenerateBtn")->text(), U("生成"));
  struct Spin {
    const char* name;
    int low, high, value;
  } spins[] = {{"FromEdit", 0, 10000, 0}, {"ToEdit", 0, 10000, 0}, {"WildEdit", 1, 100, 1}};
  for (const auto& s : spins) {
    auto* spin = Child<QSpinBox>(&dialog, s.name);
    EXPECT_EQ(spin->minimum(), s.low) << s.name;
    EXPECT_EQ(spin->maximum(), s.high) << s.name;
    EXPECT_EQ(spin->value(), s.value) << s.name;
  }
  auto* memo = Child<QPlainTextEdit>(&dialog, "ListMemo");
  EXPECT_TRUE(memo->isReadOnly());

  // OK before any generation gives no URLs.
  EXPECT_TRUE(dialog.Triples().empty());

  Type(Child<QLineEdit>(&dialog, "ForeEdit"), U("http://h/img"));
  Type(Child<QLineEdit>(&dialog, "BackEdit"), U(".jpg"));
  // A wildcard width of 2 pads each number with zeros to two digits, so 8 becomes "08" while 10
  // and 11 stay as they are.
  Type(Child<QSpinBox>(&dialog, "WildEdit"), U("2"));
  // Both directions give the same list.
  for (const auto& [from, to] : {std::pair{"8", "11"}, std::pair{"11", "8"}}) {
    Type(Child<QSpinBox>(&dialog, "FromEdit"), U(from));
    Type(Child<QSpinBox>(&dialog, "ToEdit"), U(to));
    Click(&dialog, "GenerateBtn");
    EXPECT_EQ(memo->toPlainText(),
              U("http://h/img08.jpg\nhttp://h/img09.jpg\nhttp://h/img10.jpg\nhttp://h/img11.jpg"))
        << from << ".." << to;
    // Each triple is the URL, its file name part, and an empty third field.
    EXPECT_EQ(dialog.Triples(), (TURLTriples{{"http://h/img08.jpg", "img08.jpg", ""},
                                             {"http://h/img09.jpg", "img09.jpg", ""},
                                             {"http://h/img10.jpg", "img10.jpg", ""},
                                             {"http://h/img11.jpg", "img11.jpg", ""}}));
  }
  // A pattern that names no file: nothing, and the earlier list is gone.
  Type(Child<QLineEdit>(&dialog, "BackEdit"), U("/"));
  // The trailing "/" leaves the URLs with no file name, so generation clears both the memo and
  // Triples rather than keeping the earlier list.
  Click(&dialog, "GenerateBtn");
  EXPECT_EQ(memo->toPlainText(), QString());
  EXPECT_TRUE(dialog.Triples().empty());

  Click(&dialog, "OKBtn");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The dialog makes https:// URLs as the SecureHttp setting it was given allows.
TEST(BatchDialog, HttpsPatternsFollowTheSecureSetting) {
  for (const bool secure : {false, true}) {
    // With secure false the https pattern yields an empty list. With true it yields p0 and p1,
    // from 0 to 1 at width 1.
    TBatchDialog dialog(secure);
    dialog.show();
    Type(Child<QLineEdit>(&dialog, "ForeEdit"), U("https://h/p"));
    Type(Child<QLineEdit>(&dialog, "BackEdit"), U(".png"));
    Type(Child<QSpinBox>(&dialog, "ToEdit"), U("1"));
    Click(&dialog, "GenerateBtn");
    EXPECT_EQ(Child<QPlainTextEdit>(&dialog, "ListMemo")->toPlainText(),
              secure ? U("https://h/p0.png\nhttps://h/p1.png") : QString())
        << secure;
  }
}

}  // namespace
}  // namespace nsk
