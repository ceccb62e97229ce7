// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "engine/urlintake.h"
#include "tests/ui/dialogs/dialogtest.h"
#include "ui/dialogs/addjobdialog.h"
#include "ui/dialogs/addurldialog.h"

namespace nsk {
namespace {

using test::Child;
using test::Click;
using test::Freed;
using test::U;

// Only the title and type are set; every other proxy field keeps the TProxyInfo defaults, so tests
// compare whole entries taken from Proxies.
TProxyInfo Proxy(const char* title, TProxyType type) {
  TProxyInfo p;
  p.Title = title;
  p.ProxyType = type;
  return p;
}

// DefaultHttp and DefaultFtp index into Proxies: 2 is the Http proxy "squid" and 1 is the FtpSite
// proxy "ftpgate". The checks below expect these, the category folders, the counts 4, 20 and 2,
// and the timeout 45 to reappear in the dialogs.
TRegistryInfo Settings() {
  TRegistryInfo s;
  s.Proxies = {Proxy("Direct Connection", TProxyType::Direct),
               Proxy("ftpgate", TProxyType::FtpSite), Proxy("squid", TProxyType::Http)};
  s.DefaultHttp = 2;
  s.DefaultFtp = 1;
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
  s.ConnectionTimeout = 45;
  // The add-URL dialog's URL box lists these two entries, so it starts with a count of 2.
  s.URLHistory = {"http://old/1.zip", "http://old/2.zip"};
  return s;
}

// Types text that keyClicks cannot (characters beyond Latin-1), one key event a character.
void TypeText(QWidget* widget, const char* text) {
  for (const QChar c : U(text))
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A dialog over settings with recorders of what it sends.
struct Fixture {
  // settings is declared before dialog, so it is built before the dialog is constructed over it.
  // The first recorder collects each job the dialog sends; the second collects each URL it asks to
  // remember.
  Fixture()
      : dialog(new TAddJobDialog(
            settings, [this](TJobEdit e) { sent.push_back(std::move(e)); },
            [this](const std::string& url) { remembered.push_back(url); })) {
    dialog->show();
  }
  // If the dialog has already deleted itself, the QPointer has gone null and this delete does
  // nothing.
  ~Fixture() { delete dialog.data(); }

  // Looks up a child of the dialog by its object name through the shared test helper.
  template <class T>
  T* C(const char* name) {
    return Child<T>(dialog, name);
  }
  // Ctrl+A then Delete empties the widget first, so the text replaces rather than extends the old
  // one; this works for line edits and spin boxes alike. Use it only for Latin-1 text, because it
  // relies on keyClicks.
  void TypeInto(QWidget* edit, const char* text) {
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, U(text));
  }
  // The add-URL dialog opened by a click, once it shows.
  TAddURLDialog* URLDialog() {
    // qWaitFor runs with its default timeout here. On a timeout the pointer is null, the EXPECT
    // records the failure, and callers stop with ASSERT_NE.
    TAddURLDialog* d = nullptr;
    QTest::qWaitFor([&] {
      d = dialog->findChild<TAddURLDialog*>();
      return d && d->isVisible();
    });
    EXPECT_NE(d, nullptr);
    return d;
  }
  // The dialog's refusal box is found by its object name, not by its text.
  QMessageBox* Problem() { return dialog->findChild<QMessageBox*>(QStringLiteral("ProblemBox")); }
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    auto* list = C<QListWidget>("URLList");
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
  }

  TRegistryInfo settings = Settings();
  std::vector<TJobEdit> sent;
  std::vector<std::string> remembered;
  // A QPointer lets Freed tell whether the dialog deleted itself after OK.
  QPointer<TAddJobDialog> dialog;
};

TEST(AddJobDialog, AddModeShowsItsControlsWithTheSettings) {
  Fixture f;
  EXPECT_EQ(f.dialog->windowTitle(), U("增加任务"));
  for (const char* label : {"类别", "路径", "改名为", "下载数量", "最大错误数", "重试延时",
                            "优先级", "备注"})
    EXPECT_TRUE(test::HasLabel(f.dialog, label)) << label;
  // The group box is the dialog's only one with an empty object name.
  EXPECT_EQ(f.C<QGroupBox>("")->title(), U("可选URL"));
  struct Text {
    const char* name;
    const char* text;
  } texts[] = {{"AddURLBtn", "增加URL..."}, {"EditURLBtn", "编辑URL..."},
               {"DeleteURLBtn", "删除URL"}, {"OKBtn", "确定"}, {"CancelBtn", "取消"}};
  for (const auto& t : texts) EXPECT_EQ(f.C<QPushButton>(t.name)->text(), U(t.text)) << t.name;
  EXPECT_TRUE(f.C<QPushButton>("OKBtn")->isDefault());
  EXPECT_EQ(f.C<QCheckBox>("AutoBox")->text(), U("自动设置"));
  EXPECT_EQ(f.C<QCheckBox>("AlwaysBox")->text(), U("一直重试"));
  EXPECT_EQ(f.C<QCheckBox>("NowBox")->text(), U("立即下载"));
  EXPECT_EQ(f.C<QToolButton>("EditCateBtn")->toolTip(), U("编辑类别"));
  // With no rows yet, the row buttons that need a selection start greyed.
  for (const char* name : {"EditURLBtn", "DeleteURLBtn"})
    EXPECT_FALSE(f.C<QPushButton>(name)->isEnabled()) << name;
  for (const char* name : {"UpBtn", "DownBtn"})
    EXPECT_FALSE(f.C<QToolButton>(name)->isEnabled()) << name;

  auto* category = f.C<QComboBox>("CategoryBox");
  ASSERT_EQ(category->count(), 2);
  // A category appears as description, "-->" and its folder in brackets.
  EXPECT_EQ(category->itemText(1), U("软件-->[/srv/soft]"));
  EXPECT_EQ(category->currentIndex(), 0);
  EXPECT_EQ(f.C<QLineEdit>("DirectoryEdit")->text(), U("/home/u/下载"));
  struct Spin {
    const char* name;
    int low, high, value;
  } spins[] = {{"NumEdit", 1, 20, 4}, {"MaxEdit", 1, 10000, 20}, {"DelayEdit", 0, 30, 2},
               {"PriorityEdit", 0, 5, 3}};
  for (const auto& s : spins) {
    auto* spin = f.C<QSpinBox>(s.name);
    EXPECT_EQ(spin->minimum(), s.low) << s.name;
    EXPECT_EQ(spin->maximum(), s.high) << s.name;
    EXPECT_EQ(spin->value(), s.value) << s.name;
  }
  EXPECT_TRUE(f.C<QCheckBox>("NowBox")->isChecked());

  // Choosing the other category by keyboard puts its folder into the path.
  QTest::keyClick(category, Qt::Key_Down);
  EXPECT_EQ(f.C<QLineEdit>("DirectoryEdit")->text(), U("/srv/soft"));
  // The automatic boxes grey the values they replace.
  QTest::mouseClick(f.C<QCheckBox>("AutoBox"), Qt::LeftButton);
  EXPECT_FALSE(f.C<QSpinBox>("NumEdit")->isEnabled());
  QTest::mouseClick(f.C<QCheckBox>("AlwaysBox"), Qt::LeftButton);
  EXPECT_FALSE(f.C<QSpinBox>("MaxEdit")->isEnabled());
  // Unchecking AutoBox gives the count back; AlwaysBox stays checked, so MaxEdit stays greyed.
  QTest::mouseClick(f.C<QCheckBox>("AutoBox"), Qt::LeftButton);
  EXPECT_TRUE(f.C<QSpinBox>("NumEdit")->isEnabled());
}

TEST(AddJobDialog, AUserTypesAURLAFolderAndACountAndOKSendsTheJob) {
  Fixture f;
  Click(f.dialog, "AddURLBtn");
  TAddURLDialog* url = f.URLDialog();
  ASSERT_NE(url, nullptr);
  auto* box = Child<QComboBox>(url, "URLBox");
  EXPECT_EQ(box->count(), 2);  // the recent URLs
  EXPECT_EQ(box->currentText(), U(""));
  // OK stays disabled until the URL box holds a valid URL.
  EXPECT_FALSE(Child<QPushButton>(url, "OKBtn")->isEnabled());
  // The Chinese file name needs TypeText, because keyClicks cannot send it.
  TypeText(box->lineEdit(), "http://host.example/pub/工具.zip");
  EXPECT_TRUE(Child<QPushButton>(url, "OKBtn")->isEnabled());
  Click(url, "OKBtn");
  EXPECT_EQ(f.Rows(), std::vector<std::string>{"http://host.example/pub/工具.zip"});

  f.TypeInto(f.C<QLineEdit>("DirectoryEdit"), "/tmp/dl");
  // TypeInto works on spin boxes too: the key clicks reach their inner line edit.
  f.TypeInto(f.C<QSpinBox>("NumEdit"), "7");
  f.TypeInto(f.C<QSpinBox>("PriorityEdit"), "0");
  TypeText(f.C<QPlainTextEdit>("CommentEdit"), "备注一");
  // The comment box mirrors its text into its tool tip.
  EXPECT_EQ(f.C<QPlainTextEdit>("CommentEdit")->toolTip(), U("备注一"));
  Click(f.dialog, "OKBtn");

  ASSERT_EQ(f.sent.size(), 1u);
  const TJobEdit& e = f.sent[0];
  EXPECT_NE(e.Job, TJobId::None);
  ASSERT_EQ(e.URLs.size(), 1u);
  EXPECT_EQ(e.URLs[0].URL, "http://host.example/pub/工具.zip");
  // The http URL takes the http default proxy, Proxies[2], and the connection timeout of 45 from
  // the settings.
  EXPECT_EQ(e.URLs[0].Proxy, f.settings.Proxies[2]);
  EXPECT_EQ(e.URLs[0].ConnectTimeout, 45);
  // With no rename, the name is the URL's last segment and FileName joins it to the typed folder.
  EXPECT_EQ(e.Name, "工具.zip");
  EXPECT_EQ(e.FileName, "/tmp/dl/工具.zip");
  // The category is still the first one, because only the path text was changed.
  EXPECT_EQ(e.Category, "一般");
  EXPECT_EQ(e.Comment, "备注一");
  EXPECT_EQ(e.SkimblerCount, 7);
  EXPECT_EQ(e.MaxErrors, 20);
  EXPECT_EQ(e.Priority, 0);
  EXPECT_EQ(e.State, TJobState::jsStopped);  // "now", but priority 0
  EXPECT_EQ(f.remembered, std::vector<std::string>{"http://host.example/pub/工具.zip"});
  // After a successful OK the dialog deletes itself.
  EXPECT_TRUE(Freed(f.dialog));
}

TEST(AddJobDialog, TheURLDecidesProxiesAndAuthentication) {
  Fixture f;
  Click(f.dialog, "AddURLBtn");
  TAddURLDialog* url = f.URLDialog();
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(url->windowTitle(), U("增加URL"));
  for (const char* label : {"URL", "用户名", "口令", "连接", "数据", "代理服务器", "提交者",
                            "用户代理"})
    EXPECT_TRUE(test::HasLabel(url, label)) << label;
  auto* auth = Child<QCheckBox>(url, "AuthBox");
  auto* proxy = Child<QComboBox>(url, "ProxyBox");
  auto* user = Child<QLineEdit>(url, "UserEdit");
  EXPECT_EQ(auth->text(), U("身份验证"));
  EXPECT_EQ(Child<QLineEdit>(url, "PasswordEdit")->echoMode(), QLineEdit::Password);
  // Before any URL is typed, authentication, user and proxy stay disabled.
  EXPECT_FALSE(auth->isEnabled());
  EXPECT_FALSE(user->isEnabled());
  EXPECT_FALSE(proxy->isEnabled());
  EXPECT_EQ(Child<QSpinBox>(url, "ConnectionEdit")->value(), 45);
  EXPECT_EQ(Child<QSpinBox>(url, "DataEdit")->maximum(), 10000);
  auto* agent = Child<QComboBox>(url, "UserAgentBox");
  ASSERT_EQ(agent->count(), 5);
  EXPECT_EQ(agent->itemText(4), U("Mozilla/3.0 (compatible; Opera/3.0; Windows 95/NT4) 3.21"));
  EXPECT_EQ(Child<QPushButton>(url, "EditProxyBtn")->text(), U("编辑代理服务器..."));

  auto* line = Child<QComboBox>(url, "URLBox")->lineEdit();
  QTest::keyClicks(line, U("http://h/a.zip"));
  EXPECT_TRUE(auth->isEnabled());
  EXPECT_FALSE(auth->isChecked());
  EXPECT_FALSE(user->isEnabled());
  // For an http URL the FtpSite proxy is left out, leaving 2 of the 3, with "squid" preselected as
  // the http default.
  ASSERT_EQ(proxy->count(), 2);  // no FTP-only proxy for http
  EXPECT_EQ(proxy->currentText(), U("squid"));
  // Space toggles the focused check box, enabling the user field.
  QTest::keyClick(auth, Qt::Key_Space);
  EXPECT_TRUE(user->isEnabled());

  // The same URL typed as ftp: every proxy, the FTP default, authentication forced.
  f.TypeInto(line, "ftp://h/a.zip");
  EXPECT_FALSE(auth->isEnabled());
  EXPECT_TRUE(auth->isChecked());
  EXPECT_TRUE(user->isEnabled());
  EXPECT_EQ(proxy->count(), 3);
  EXPECT_EQ(proxy->currentText(), U("ftpgate"));

  // A control character makes the text no URL.
  line->insert(QStringLiteral("\x01"));
  EXPECT_FALSE(Child<QPushButton>(url, "OKBtn")->isEnabled());
  EXPECT_FALSE(proxy->isEnabled());
  EXPECT_EQ(proxy->count(), 0);
}

TEST(AddJobDialog, RowButtonsMoveAndDeleteRows) {
  Fixture f;
  // The row without a URL is dropped. Only the first comment reaches the comment box; the later
  // "ignored" one leaves it unchanged.
  f.dialog->AppendURL("http://a/x.zip", "first comment", "");
  f.dialog->AppendURL("no url at all", "", "");
  f.dialog->AppendURL("ftp://b/x.zip", "ignored", "");
  f.dialog->AppendURL("http://c/x.zip", "", "");
  EXPECT_EQ(f.Rows(), (std::vector<std::string>{"http://a/x.zip", "ftp://b/x.zip", "http://c/x.zip"}));
  EXPECT_EQ(f.C<QPlainTextEdit>("CommentEdit")->toPlainText(), U("first comment"));

  auto* list = f.C<QListWidget>("URLList");
  auto* up = f.C<QToolButton>("UpBtn");
  auto* down = f.C<QToolButton>("DownBtn");
  // On the first row "up" is disabled and "down" enabled; each move keeps the moved row selected.
  list->setCurrentRow(0);
  EXPECT_FALSE(up->isEnabled());
  EXPECT_TRUE(down->isEnabled());
  EXPECT_TRUE(f.C<QPushButton>("EditURLBtn")->isEnabled());
  QTest::mouseClick(down, Qt::LeftButton);
  EXPECT_EQ(f.Rows(), (std::vector<std::string>{"ftp://b/x.zip", "http://a/x.zip", "http://c/x.zip"}));
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_TRUE(up->isEnabled());
  QTest::mouseClick(up, Qt::LeftButton);
  EXPECT_EQ(f.Rows(), (std::vector<std::string>{"http://a/x.zip", "ftp://b/x.zip", "http://c/x.zip"}));
  EXPECT_EQ(list->currentRow(), 0);

  // Deleting a row clears the rename field as well.
  f.TypeInto(f.C<QLineEdit>("RenameEdit"), "mine.zip");
  list->setCurrentRow(2);
  EXPECT_FALSE(down->isEnabled());
  Click(f.dialog, "DeleteURLBtn");
  EXPECT_EQ(f.Rows(), (std::vector<std::string>{"http://a/x.zip", "ftp://b/x.zip"}));
  EXPECT_EQ(f.C<QLineEdit>("RenameEdit")->text(), U(""));

  // The records moved with their rows.
  Click(f.dialog, "OKBtn");
  ASSERT_EQ(f.sent.size(), 1u);
  // The ftp row, now second, still carries its forced authentication and the ftp default proxy, so
  // each record moves with its row.
  EXPECT_TRUE(f.sent[0].URLs[1].Auth);
  EXPECT_EQ(f.sent[0].URLs[1].Proxy, f.settings.Proxies[1]);
  EXPECT_EQ(f.sent[0].Comment, "first comment");
}

// Each case needs its own fixture, because a refusal leaves the dialog open with its message box.
TEST(AddJobDialog, OKIsRefusedWithoutURLsOrFolder) {
  struct Case {
    const char* what;
    bool withURL;
    const char* folder;
    const char* message;
  } cases[] = {
      {"no rows", false, "/tmp", "无效的URL"},
      {"empty folder", true, "", "请指定保存文件的路径!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    if (c.withURL) f.dialog->AppendURL("http://a/x.zip", "", "");
    auto* folder = f.C<QLineEdit>("DirectoryEdit");
    // clear() comes first because keyClicks of an empty string types nothing, leaving the folder
    // empty.
    folder->clear();
    QTest::keyClicks(folder, U(c.folder));
    Click(f.dialog, "OKBtn");
    QMessageBox* box = f.Problem();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), U(c.message));
    box->close();
    EXPECT_TRUE(f.sent.empty());
    EXPECT_TRUE(f.remembered.empty());
    // A refusal sends nothing, records no history, and keeps the dialog open for correction.
    EXPECT_TRUE(f.dialog->isVisible());
  }
}

TEST(AddJobDialog, EditModeShowsTheJobAndSendsItsNumberBack) {
  Fixture f;
  TJobEdit job;
  job.Job = TJobId{777};
  // DefaultURLInfo gives each URL record its defaults from the settings, such as the "squid" proxy
  // seen below for the http row.
  job.URLs = {DefaultURLInfo(f.settings, "http://h/a.zip", ""),
              DefaultURLInfo(f.settings, "ftp://m/a.zip", "")};
  // Run statistics and a user name that the edit dialog must keep.
  job.URLs[0].Speed = 4096;
  job.URLs[0].Uses = 3;
  job.URLs[0].User = "carol";
  job.Name = "renamed.zip";
  job.FileName = "/data/jobs/renamed.zip";
  // The category is matched by its description, which selects index 1.
  job.Category = "软件";
  job.Comment = "old note";
  job.SkimblerCount = 9;
  job.MaxErrors = 55;
  job.Priority = 1;
  job.AlwaysRetry = true;
  job.RetryDelay = 17;
  job.State = TJobState::jsError;
  f.dialog->EditJob(job);

  EXPECT_EQ(f.dialog->windowTitle(), U("编辑任务"));
  EXPECT_EQ(f.Rows(), (std::vector<std::string>{"http://h/a.zip", "ftp://m/a.zip"}));
  EXPECT_EQ(f.C<QComboBox>("CategoryBox")->currentIndex(), 1);
  // The path box shows FileName's folder, and the rename box its file name.
  EXPECT_EQ(f.C<QLineEdit>("DirectoryEdit")->text(), U("/data/jobs"));
  EXPECT_EQ(f.C<QLineEdit>("RenameEdit")->text(), U("renamed.zip"));
  EXPECT_EQ(f.C<QSpinBox>("NumEdit")->value(), 9);
  EXPECT_EQ(f.C<QSpinBox>("MaxEdit")->value(), 55);
  // With AlwaysRetry on, the error limit is shown but greyed.
  EXPECT_FALSE(f.C<QSpinBox>("MaxEdit")->isEnabled());  // "always retry" is on
  EXPECT_EQ(f.C<QSpinBox>("DelayEdit")->value(), 17);
  EXPECT_EQ(f.C<QSpinBox>("PriorityEdit")->value(), 1);
  EXPECT_EQ(f.C<QPlainTextEdit>("CommentEdit")->toPlainText(), U("old note"));
  // In edit mode the "download now" choice cannot be changed.
  EXPECT_FALSE(f.C<QCheckBox>("NowBox")->isEnabled());

  // Edit the first row: the URL dialog shows its values; the run statistics survive.
  f.C<QListWidget>("URLList")->setCurrentRow(0);
  Click(f.dialog, "EditURLBtn");
  TAddURLDialog* url = f.URLDialog();
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(url->windowTitle(), U("编辑URL"));
  EXPECT_EQ(Child<QLineEdit>(url, "UserEdit")->text(), U("carol"));
  EXPECT_EQ(Child<QComboBox>(url, "ProxyBox")->currentText(), U("squid"));
  auto* line = Child<QComboBox>(url, "URLBox")->lineEdit();
  EXPECT_EQ(line->text(), U("http://h/a.zip"));
  // End plus three backspaces remove "zip"; "iso" then replaces it.
  QTest::keyClick(line, Qt::Key_End);
  for (int i = 0; i < 3; ++i) QTest::keyClick(line, Qt::Key_Backspace);
  QTest::keyClicks(line, U("iso"));
  Click(url, "OKBtn");
  EXPECT_EQ(f.Rows(), (std::vector<std::string>{"http://h/a.iso", "ftp://m/a.zip"}));
  // Changing a URL clears the rename, so the name follows the new URL.
  EXPECT_EQ(f.C<QLineEdit>("RenameEdit")->text(), U(""));

  Click(f.dialog, "OKBtn");
  ASSERT_EQ(f.sent.size(), 1u);
  const TJobEdit& e = f.sent[0];
  EXPECT_EQ(e.Job, TJobId{777});
  // An edit keeps the job's number and state.
  EXPECT_EQ(e.State, TJobState::jsError);
  EXPECT_EQ(e.URLs[0].URL, "http://h/a.iso");
  EXPECT_EQ(e.URLs[0].Speed, 4096);
  EXPECT_EQ(e.URLs[0].Uses, 3);
  // With the rename cleared, the name and file name come from the edited URL inside the job's
  // folder.
  EXPECT_EQ(e.Name, "a.iso");
  EXPECT_EQ(e.FileName, "/data/jobs/a.iso");
  EXPECT_EQ(e.Category, "软件");
  EXPECT_EQ(e.MaxErrors, 55);
  EXPECT_TRUE(e.AlwaysRetry);
  EXPECT_TRUE(f.remembered.empty());  // an edit records no history
}

}  // namespace
}  // namespace nsk
