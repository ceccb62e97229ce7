// SPDX-License-Identifier: GPL-2.0-or-later
// The URL list dialog driven as a user drives it: ticking by suffix, the job settings, export
// and the one mcAddJobs of OK.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "engine/urllistfile.h"
#include "tests/support/tempdir.h"
#include "tests/ui/dialogs/dialogtest.h"
#include "ui/dialogs/urllistdialog.h"

namespace nsk {
namespace {

using test::Child;
using test::Click;
using test::Freed;
using test::U;

// Two proxies with the HTTP default at index 1, and two categories with the first current. The job
// count 4, the error limit 20, the delay 2 and DownNow are read back by the advanced page and
// copied into every job that OK sends.
TRegistryInfo Settings() {
  TRegistryInfo s;
  TProxyInfo direct, web;
  direct.Title = "Direct Connection";
  web.Title = "web";
  web.ProxyType = TProxyType::Http;
  s.Proxies = {direct, web};
  s.DefaultHttp = 1;
  TCategoryInfo a, b;
  a.Description = "一般";
  a.Directory = "/home/u/下载";
  b.Description = "软件";
  b.Directory = "/srv/soft";
  s.Categories = {a, b};
  s.CurrentCategory = 0;
  s.SkimblerNumber = 4;
  s.MaxErrors = 20;
  s.RetryDelay = 2;
  s.DownNow = true;
  s.Referer = "http://settings-referer/";
  return s;
}

// Five triples, but the directory URL ending in a slash gets no row, so the list holds a.ZIP,
// b.htm, readme and c.zip as rows 0 to 3.
const TURLTriples kItems = {
    {"http://h/a.ZIP", "甲", "http://page/"},
    {"http://h/b.htm", "乙", ""},
    {"http://h/dir/", "a folder", ""},  // not taken
    {"ftp://h/readme", "丙", ""},
    {"http://h/c.zip", "丁", "http://page/"},
};

// Builds the dialog over the settings with two callbacks: one collects each mcAddJobs that OK
// sends, and the other each URL handed over to be remembered. Both are read after the clicks.
struct Fixture {
  Fixture()
      : dialog(new TURLListDialog(
            settings, [this](mcAddJobs c) { sent.push_back(std::move(c)); },
            [this](const std::string& url) { remembered.push_back(url); })) {
    // The triples go in before show(), so every test starts with the same four unticked rows.
    dialog->AddTriples(kItems);
    dialog->show();
  }
  ~Fixture() { delete dialog.data(); }

  template <class T>
  T* C(const char* name) {
    return Child<T>(dialog, name);
  }
  QTreeWidget* List() { return C<QTreeWidget>("URLListView"); }
  // Reads the check state of column 0 row by row, in list order, so the vectors compare directly
  // with the expected patterns.
  std::vector<bool> Ticks() {
    std::vector<bool> t;
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
      t.push_back(List()->topLevelItem(i)->checkState(0) == Qt::Checked);
    return t;
  }
  void Suffixes(const char* text) {
    // Ctrl+A and Delete empty the editable line first, so the box then holds exactly the typed
    // text, or nothing when the text is empty.
    QLineEdit* edit = C<QComboBox>("SuffixBox")->lineEdit();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, U(text));
  }
  // Ticks or unticks row i as the keyboard does: the row made current, then the space bar.
  void Toggle(int row) {
    // The list needs focus for the space bar to reach it and toggle the current row.
    List()->setFocus();
    List()->setCurrentItem(List()->topLevelItem(row));
    QTest::keyClick(List(), Qt::Key_Space);
  }

  // Declared before dialog, so it is fully built when the dialog's constructor reads it.
  TRegistryInfo settings = Settings();
  std::vector<mcAddJobs> sent;
  std::vector<std::string> remembered;
  QPointer<TURLListDialog> dialog;
};

TEST(URLListDialog, ShowsRowsAndTheSettings) {
  Fixture f;
  EXPECT_EQ(f.dialog->windowTitle(), U("URL列表"));
  auto* pages = f.C<QTabWidget>("Pages");
  ASSERT_EQ(pages->count(), 2);
  EXPECT_EQ(pages->tabText(0), U("常规"));
  EXPECT_EQ(pages->tabText(1), U("高级"));
  QTreeWidget* list = f.List();
  const QStringList headers = {U("URL"), U("后缀"), U("备注"), U("提交者")};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(list->headerItem()->text(c), headers[c]);
  EXPECT_EQ(list->columnWidth(0), 160);
  EXPECT_EQ(list->columnWidth(2), 150);
  ASSERT_EQ(list->topLevelItemCount(), 4);
  const QStringList row0 = {U("http://h/a.ZIP"), U("ZIP"), U("甲"), U("http://page/")};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(list->topLevelItem(0)->text(c), row0[c]);
  EXPECT_EQ(list->topLevelItem(2)->text(1), QString());  // no dot, no suffix
  EXPECT_EQ(f.Ticks(), (std::vector<bool>{false, false, false, false}));
  for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>>{
           {"SelectBtn", "选择+"}, {"DeselectBtn", "不选择-"}, {"ExportBtn", "导出..."},
           {"OKBtn", "确定"}, {"CancelBtn", "取消"}})
    EXPECT_EQ(f.C<QPushButton>(name)->text(), U(text)) << name;
  auto* suffix = f.C<QComboBox>("SuffixBox");
  EXPECT_EQ(suffix->count(), 8);
  EXPECT_EQ(suffix->itemText(0), U("htm html"));
  EXPECT_EQ(suffix->itemText(7), U("rm"));

  // Selecting a row shows its whole URL.
  list->setCurrentItem(list->topLevelItem(3));
  EXPECT_EQ(f.C<QLabel>("URLLabel")->text(), U("http://h/c.zip"));

  // "高级".
  for (const char* label : {"类别", "路径", "下载数量", "最大错误数", "重试延时", "优先级"})
    EXPECT_TRUE(test::HasLabel(f.dialog, label)) << label;
  auto* category = f.C<QComboBox>("CateBox");
  ASSERT_EQ(category->count(), 2);
  EXPECT_EQ(category->itemText(1), U("软件-->[/srv/soft]"));
  EXPECT_EQ(f.C<QLineEdit>("DirEdit")->text(), U("/home/u/下载"));
  EXPECT_EQ(f.C<QSpinBox>("NumEdit")->value(), 4);
  EXPECT_EQ(f.C<QSpinBox>("MaxEdit")->value(), 20);
  EXPECT_EQ(f.C<QSpinBox>("DelayEdit")->value(), 2);
  // Settings() gives no priority, so the 3 comes from the dialog itself.
  EXPECT_EQ(f.C<QSpinBox>("PriorityEdit")->value(), 3);
  EXPECT_TRUE(f.C<QCheckBox>("NowBox")->isChecked());
  pages->setCurrentIndex(1);
  // Down on the category box moves to the second category, and the folder edit follows that
  // category's directory.
  QTest::keyClick(category, Qt::Key_Down);
  EXPECT_EQ(f.C<QLineEdit>("DirEdit")->text(), U("/srv/soft"));
  // AutoBox disables the connection count and AlwaysBox the error limit.
  QTest::mouseClick(f.C<QCheckBox>("AutoBox"), Qt::LeftButton);
  EXPECT_FALSE(f.C<QSpinBox>("NumEdit")->isEnabled());
  QTest::mouseClick(f.C<QCheckBox>("AlwaysBox"), Qt::LeftButton);
  EXPECT_FALSE(f.C<QSpinBox>("MaxEdit")->isEnabled());
}

// Matching ignores case: "zip" ticks a.ZIP and c.zip, and "HTM" then adds b.htm without clearing
// earlier ticks. Deselecting "Zip" unticks both zip rows and leaves only b.htm ticked.
TEST(URLListDialog, SelectAndDeselectBySuffix) {
  Fixture f;
  f.Suffixes("zip");
  Click(f.dialog, "SelectBtn");
  EXPECT_EQ(f.Ticks(), (std::vector<bool>{true, false, false, true}));
  f.Suffixes("HTM");
  Click(f.dialog, "SelectBtn");
  EXPECT_EQ(f.Ticks(), (std::vector<bool>{true, true, false, true}));
  f.Suffixes("Zip");
  Click(f.dialog, "DeselectBtn");
  EXPECT_EQ(f.Ticks(), (std::vector<bool>{false, true, false, false}));
  // An empty box ticks every row, the one without a suffix too, and unticks every row.
  f.Suffixes("");
  Click(f.dialog, "SelectBtn");
  EXPECT_EQ(f.Ticks(), (std::vector<bool>{true, true, true, true}));
  Click(f.dialog, "DeselectBtn");
  EXPECT_EQ(f.Ticks(), (std::vector<bool>{false, false, false, false}));
  // A preset of the list.
  f.C<QComboBox>("SuffixBox")->setCurrentIndex(0);
  Click(f.dialog, "SelectBtn");
  EXPECT_EQ(f.Ticks(), (std::vector<bool>{false, true, false, false}));
  // And by hand.
  f.Toggle(2);
  EXPECT_EQ(f.Ticks(), (std::vector<bool>{false, true, true, false}));
}

// Traced: "zip" ticks rows 0 and 3, row 3 is unticked and row 2 ticked. Of the two late triples
// only late.bin becomes row 4, since the count rises from 4 to 5. So three jobs go out, in row
// order. Each takes the typed priority 5, the current category's folder plus the URL's last part
// as its file name, and its own triple's referer rather than the settings' referer. With NowBox
// off, each job is jsStopped.
TEST(URLListDialog, OKSendsOneCommandWithAJobPerTickedRow) {
  Fixture f;
  f.Suffixes("zip");
  Click(f.dialog, "SelectBtn");
  f.Toggle(3);  // c.zip unticked again
  f.Toggle(2);  // readme ticked
  // More URLs arrive while the dialog is open.
  f.dialog->AddTriples({{"http://h/late.bin", "晚", ""}, {"mailto:x", "", ""}});
  ASSERT_EQ(f.List()->topLevelItemCount(), 5);
  f.Toggle(4);
  f.C<QTabWidget>("Pages")->setCurrentIndex(1);
  auto* priority = f.C<QSpinBox>("PriorityEdit");
  priority->selectAll();
  QTest::keyClicks(priority, QStringLiteral("5"));
  // Off, clicked on its box (the row is wider than box and caption).
  auto* now = f.C<QCheckBox>("NowBox");
  QTest::mouseClick(now, Qt::LeftButton, {}, QPoint(6, now->height() / 2));
  Click(f.dialog, "OKBtn");

  ASSERT_EQ(f.sent.size(), 1u);
  const auto& jobs = f.sent[0].Jobs;
  ASSERT_EQ(jobs.size(), 3u);
  std::vector<std::string> urls, comments, referers, files;
  for (const auto& j : jobs) {
    const TJobEdit& e = std::get<TJobEdit>(j);
    urls.push_back(e.URLs.at(0).URL);
    comments.push_back(e.Comment);
    referers.push_back(e.URLs.at(0).Referer);
    files.push_back(e.FileName);
    EXPECT_EQ(e.Priority, 5);
    EXPECT_EQ(e.State, TJobState::jsStopped);
    EXPECT_EQ(e.Category, "一般");
    EXPECT_EQ(e.SkimblerCount, 4);
    EXPECT_EQ(e.MaxErrors, 20);
  }
  EXPECT_EQ(urls, (std::vector<std::string>{"http://h/a.ZIP", "ftp://h/readme",
                                            "http://h/late.bin"}));
  EXPECT_EQ(comments, (std::vector<std::string>{"甲", "丙", "晚"}));
  EXPECT_EQ(referers, (std::vector<std::string>{"http://page/", "", ""}));
  EXPECT_EQ(files, (std::vector<std::string>{"/home/u/下载/a.ZIP", "/home/u/下载/readme",
                                             "/home/u/下载/late.bin"}));
  // Each sent URL is also passed, in the same order, to the remembering callback.
  EXPECT_EQ(f.remembered, urls);
  EXPECT_TRUE(Freed(f.dialog));
}

TEST(URLListDialog, OKWithNothingTickedOrCancelSendsNothing) {
  for (const char* button : {"OKBtn", "CancelBtn"}) {
    Fixture f;
    // Cancel is tried with every row ticked, so that nothing sent cannot come from an empty
    // selection. OK is tried with nothing ticked.
    if (std::string(button) == "CancelBtn") {
      f.Suffixes("");
      Click(f.dialog, "SelectBtn");
    }
    Click(f.dialog, button);
    EXPECT_TRUE(f.sent.empty()) << button;
    EXPECT_TRUE(f.remembered.empty()) << button;
    EXPECT_TRUE(Freed(f.dialog)) << button;
  }
}

TEST(URLListDialog, ExportWritesEveryRow) {
  test::TTempDir dir;
  Fixture f;
  f.Toggle(1);
  // The save dialog, answered as a user answers it: a name without extension.
  QTimer::singleShot(0, [&] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->objectName(), U("ExportDialog"));
    EXPECT_EQ(chooser->nameFilters(), (QStringList{U("URL List File(*.lst)"), U("All Files(*.*)")}));
    // The name is typed without an extension, yet the file is read back as list.lst, so the .lst
    // filter's extension is added.
    chooser->selectFile(U((dir.Path() + "list").c_str()));
    QMetaObject::invokeMethod(chooser, "accept");
  });
  Click(f.dialog, "ExportBtn");
  const auto written = ReadURLListFile(dir.File("list.lst"), true);
  ASSERT_TRUE(written);
  TURLTriples want = kItems;
  // Only the unshown directory triple is missing from the file. Row 1, ticked above, shows that
  // ticks do not limit the export.
  want.erase(want.begin() + 2);
  EXPECT_EQ(*written, want);
  // Exporting leaves the dialog open.
  EXPECT_TRUE(f.dialog->isVisible());
}

}  // namespace
}  // namespace nsk
