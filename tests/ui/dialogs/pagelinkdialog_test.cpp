// SPDX-License-Identifier: GPL-2.0-or-later
// The page link dialog: its sources and their controls, a page fetched from nginx while the
// dialog stays responsive, abort and close during a fetch, a page from a file.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "tests/support/net/nginx.h"
#include "tests/support/net/scriptedserver.h"
#include "tests/support/tempdir.h"
#include "tests/ui/dialogs/dialogtest.h"
#include "ui/dialogs/pagelinkdialog.h"

namespace nsk {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::Click;
using test::U;

// Builds the dialog from its own settings and the given history, then shows it, as a user sees it.
struct Fixture {
  explicit Fixture(std::vector<std::string> history = {})
      : dialog(new TPageLinkDialog(settings, std::move(history))) {
    dialog->show();
  }
  // Deletes the dialog unless it is already gone; data() is null then.
  ~Fixture() { delete dialog.data(); }

  template <class T>
  T* C(const char* name) {
    return Child<T>(dialog, name);
  }
  bool Enabled(const char* name) { return C<QWidget>(name)->isEnabled(); }
  // Ctrl+A selects whatever the edit holds, so the typed URL replaces it.
  void TypeURL(const std::string& url) {
    QLineEdit* edit = C<QComboBox>("HomepageEdit")->lineEdit();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, U(url.c_str()));
  }
  QString Status() { return C<QLabel>("StatusLabel")->text(); }
  // Polls the status label until it shows the text or `ms` runs out.
  bool WaitForStatus(const char* text, int ms = 10000) {
    return QTest::qWaitFor([&] { return Status() == U(text); }, ms);
  }

  // Declared before `dialog`, so it is built before the dialog's constructor receives it.
  TRegistryInfo settings;
  QPointer<TPageLinkDialog> dialog;
};

// Checks the titles, the history in the box, and the controls for each source. The URL source is
// on at start, and switching to the file source swaps which controls are enabled.
TEST(PageLinkDialog, ControlsFollowTheSource) {
  Fixture f({"http://old/page.html"});
  EXPECT_EQ(f.dialog->windowTitle(), U("主页链接下载"));
  for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>>{
           {"BrowseBtn", "浏览..."}, {"GetBtn", "获取页面"}, {"AbortBtn", "中止"},
           {"OKBtn", "确定"}, {"CancelBtn", "取消"}})
    EXPECT_EQ(f.C<QPushButton>(name)->text(), U(text)) << name;
  EXPECT_EQ(f.C<QRadioButton>("URLBtn")->text(), U("从URL导入"));
  EXPECT_EQ(f.C<QRadioButton>("FileBtn")->text(), U("从文件导入"));
  EXPECT_TRUE(test::HasLabel(f.dialog, "提交者"));
  auto* box = f.C<QComboBox>("HomepageEdit");
  ASSERT_EQ(box->count(), 1);
  EXPECT_EQ(box->itemText(0), U("http://old/page.html"));
  EXPECT_TRUE(f.C<QPlainTextEdit>("PageMemo")->isReadOnly());

  EXPECT_TRUE(f.C<QRadioButton>("URLBtn")->isChecked());
  EXPECT_FALSE(f.Enabled("BrowseBtn"));
  EXPECT_TRUE(f.Enabled("GetBtn"));
  EXPECT_TRUE(f.Enabled("HomepageEdit"));
  QTest::mouseClick(f.C<QRadioButton>("FileBtn"), Qt::LeftButton);
  EXPECT_TRUE(f.Enabled("BrowseBtn"));
  EXPECT_FALSE(f.Enabled("GetBtn"));
  EXPECT_FALSE(f.Enabled("HomepageEdit"));
  QTest::mouseClick(f.C<QRadioButton>("URLBtn"), Qt::LeftButton);
  EXPECT_FALSE(f.Enabled("BrowseBtn"));
  EXPECT_TRUE(f.Enabled("GetBtn"));

  // Only http:// pages are fetched.
  f.TypeURL("ftp://h/page.html");
  Click(f.dialog, "GetBtn");
  EXPECT_TRUE(f.Enabled("GetBtn"));
  EXPECT_EQ(box->count(), 1);
  EXPECT_EQ(f.C<QLineEdit>("RefererEdit")->text(), QString());
}

TEST(PageLinkDialog, FetchesAPageFromNginxAndGivesItsLinks) {
  // Slow enough that the dialog is seen working while the page arrives.
  test::TNginx nginx(test::TNginxOptions{.Site = {.Extra = "limit_rate 20k;"}});
  // The links cover a relative path, a fragment, a mailto link and a rooted path.
  std::string page = R"(<html><body><A HREF="Files/Setup.EXE">安装</A>
<a href="#x">skip</a><a href="mailto:a@b">skip</a><a href="/Top.ZIP">top</a>)";
  // The 30000-dot comment makes the page large enough that the receiving status can be seen.
  page += "<!-- " + std::string(30000, '.') + " --></body></html>";
  nginx.AddFile("site/index.html", page);
  const std::string url = nginx.Url("site/index.html");
  // The page's directory URL, expected as the referer and as the base of the links.
  const std::string base = nginx.Url("site/");

  Fixture f({"HTTP://127.0.0.1/OTHER.html"});
  f.TypeURL(url);
  Click(f.dialog, "GetBtn");
  // The referer is set as soon as Get is clicked.
  EXPECT_EQ(f.C<QLineEdit>("RefererEdit")->text(), U(base.c_str()));
  // While the fetch runs, the controls that could start another fetch or accept the dialog are
  // off.
  for (const char* name : {"GetBtn", "OKBtn", "URLBtn", "FileBtn"})
    EXPECT_FALSE(f.Enabled(name)) << name;
  // The window's thread keeps serving while the page arrives.
  EXPECT_TRUE(f.WaitForStatus("接收中..."));
  ASSERT_TRUE(f.WaitForStatus("完成"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.Enabled("GetBtn"); }));
  for (const char* name : {"OKBtn", "URLBtn", "FileBtn"}) EXPECT_TRUE(f.Enabled(name)) << name;
  EXPECT_EQ(f.C<QPlainTextEdit>("PageMemo")->toPlainText(), U(page.c_str()));
  auto* box = f.C<QComboBox>("HomepageEdit");
  // The fetched URL is added after the old entry.
  ASSERT_EQ(box->count(), 2);
  EXPECT_EQ(box->itemText(1), U(url.c_str()));

  Click(f.dialog, "OKBtn");
  EXPECT_EQ(f.dialog->result(), QDialog::Accepted);
  // Each triple is the link, its text and the referer. The fragment and mailto links are left out,
  // and both remaining links are joined to `base`.
  EXPECT_EQ(f.dialog->Triples(), (TURLTriples{{base + "Files/Setup.EXE", "安装", base},
                                              {base + "Top.ZIP", "top", base}}));
  // The old entry keeps the letter case it was given.
  EXPECT_EQ(f.dialog->PageHistory(),
            (std::vector<std::string>{"HTTP://127.0.0.1/OTHER.html", url}));
}

TEST(PageLinkDialog, AbortAndCloseDuringAFetch) {
  // The server reads the request, sends headers and one link, then stalls without closing, so the
  // fetch never ends on its own.
  test::TScriptedServer server(test::TPeerScript()
                                   .ReadHead()
                                   .Send("HTTP/1.1 200 OK\r\n\r\n<a href=x.zip>x</a>")
                                   .Stall());
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/p.html";
  {
    Fixture f;
    f.TypeURL(url);
    Click(f.dialog, "GetBtn");
    ASSERT_TRUE(f.WaitForStatus("接收中..."));
    Click(f.dialog, "AbortBtn");
    ASSERT_TRUE(f.WaitForStatus("完成", 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Enabled("GetBtn"); }));
    // Aborting finishes with what had arrived: the partial body and its one link.
    EXPECT_EQ(f.C<QPlainTextEdit>("PageMemo")->toPlainText(), U("<a href=x.zip>x</a>"));
    EXPECT_EQ(f.dialog->Triples().size(), 1u);
  }
  {
    // Closing aborts; the dialog goes at once, however long the time-outs.
    Fixture f;
    // A long data time-out, so only the abort can explain a quick close.
    f.settings.DataTimeout = 600;
    f.TypeURL(url);
    Click(f.dialog, "GetBtn");
    ASSERT_TRUE(f.WaitForStatus("接收中..."));
    const auto start = std::chrono::steady_clock::now();
    QTest::keyClick(f.dialog, Qt::Key_Escape);
    // Escape rejects the dialog, and deleting it must take under three seconds.
    EXPECT_EQ(f.dialog->result(), QDialog::Rejected);
    delete f.dialog.data();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  }
}

// The file source reads a saved page. The hand-typed referer becomes each triple's third part, and
// the link is used as written.
TEST(PageLinkDialog, PageFromAFile) {
  test::TTempDir dir;
  std::ofstream(dir.File("saved.htm")) << R"(<a href="http://h/Saved.ZIP">saved</a>)";
  Fixture f;
  QTest::mouseClick(f.C<QRadioButton>("FileBtn"), Qt::LeftButton);
  f.C<QLineEdit>("RefererEdit")->setText(U("http://typed/"));
  // Queued before the click, because the click blocks in the chooser's modal loop. The timer runs
  // inside that loop, checks the filters, picks the file and accepts.
  QTimer::singleShot(0, [&] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->nameFilters(),
              (QStringList{U("HTML File(*.htm *.html)"), U("All Files(*.*)")}));
    chooser->selectFile(U(dir.File("saved.htm").c_str()));
    QMetaObject::invokeMethod(chooser, "accept");
  });
  Click(f.dialog, "BrowseBtn");
  EXPECT_EQ(f.C<QPlainTextEdit>("PageMemo")->toPlainText(),
            U(R"(<a href="http://h/Saved.ZIP">saved</a>)"));
  EXPECT_EQ(f.dialog->Triples(), (TURLTriples{{"http://h/Saved.ZIP", "saved", "http://typed/"}}));
}

}  // namespace
}  // namespace nsk
