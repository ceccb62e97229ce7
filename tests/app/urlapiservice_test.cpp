// SPDX-License-Identifier: GPL-2.0-or-later
// The URL service on a private session bus, called as other programs call it: what reaches
// the window's intake and URL list, the reading of the list array, and the bounds on bad and
// oversized input.
#include "app/urlapiservice.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/privatebus.h"
#include "tests/support/tempdir.h"
#include "ui/dialogs/addjobdialog.h"
#include "ui/mainwindow.h"

namespace nsk {
namespace {

struct TAccepted {
  std::string URL, Comment, Referer;
  bool OnWindowThread = false;
  friend bool operator==(const TAccepted&, const TAccepted&) = default;
};

// The service on one connection of a private bus, and a caller on another.
class URLAPIServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus_.Started());
    static std::atomic<int> serial{0};
    const int n = ++serial;
    serviceName_ = QStringLiteral("service-%1").arg(n);
    callerName_ = QStringLiteral("caller-%1").arg(n);
    service_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(bus_.Address()), serviceName_));
    caller_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(bus_.Address()), callerName_));
    ASSERT_TRUE(service_->isConnected() && caller_->isConnected());
  }

  void TearDown() override {
    api_.reset();
    service_.reset();
    caller_.reset();
    QDBusConnection::disconnectFromBus(serviceName_);
    QDBusConnection::disconnectFromBus(callerName_);
  }

  // The service with recording targets.
  void StartRecording() {
    Start(
        [this](const std::string& url, const std::string& comment, const std::string& referer) {
          accepted_.push_back(
              {url, comment, referer, QThread::currentThread() == qApp->thread()});
        },
        [this](TURLTriples triples) { lists_.push_back(std::move(triples)); });
  }

  void Start(TURLAPIService::TAcceptURL accept, TURLAPIService::TShowURLList show) {
    api_ = std::make_unique<TURLAPIService>(std::move(accept), std::move(show));
    ASSERT_TRUE(api_->Register(*service_));
  }

  // Calls a method as another program does and waits for the answer.
  QDBusMessage Call(const QString& method, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        "NetSkimbler.URLAPI", "/URLAPI", "NetSkimbler.IURLAPI", method);
    call.setArguments(args);
    QDBusPendingCall pending = caller_->asyncCall(call, 20000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 20000));
    return pending.reply();
  }

  QDBusMessage AddURL(const QString& url, const QString& comment, const QString& referer) {
    return Call("AddURL", {url, comment, referer});
  }

  // An av argument: each element travels in a variant of its own type.
  QDBusMessage AddURLList(const QVariantList& elements) {
    return Call("AddURLList", {QVariant::fromValue(elements)});
  }

  static QVariantList Strings(std::initializer_list<const char*> texts) {
    QVariantList list;
    for (const char* t : texts) list << QString::fromUtf8(t);
    return list;
  }

  test::TTempDir serviceDir_;
  test::TPrivateBus bus_{serviceDir_.Path(), {}};
  QString serviceName_, callerName_;
  std::unique_ptr<QDBusConnection> service_, caller_;
  std::unique_ptr<TURLAPIService> api_;
  std::vector<TAccepted> accepted_;
  std::vector<TURLTriples> lists_;
};

TEST_F(URLAPIServiceTest, AddURLReachesTheIntakeOnTheWindowsThreadAndRefusedURLsAreDropped) {
  StartRecording();
  EXPECT_EQ(AddURL("http://127.0.0.1:1/a.bin", "c", "").type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(AddURL("ftp://127.0.0.1:1/文件.zip", "注释", "http://127.0.0.1:1/page.html").type(),
            QDBusMessage::ReplyMessage);
  // A control character would end a request line early: the URL or referer is refused, the
  // caller still gets its empty answer.
  EXPECT_EQ(AddURL("http://127.0.0.1:1/x\r\nHost: evil", "", "").type(),
            QDBusMessage::ReplyMessage);
  AddURL("http://127.0.0.1:1/y.bin", "", "http://a/\nX-Injected: 1");
  AddURL("http://127.0.0.1:1/..", "", "");

  EXPECT_EQ(accepted_, (std::vector<TAccepted>{
                           {"http://127.0.0.1:1/a.bin", "c", "", true},
                           {"ftp://127.0.0.1:1/文件.zip", "注释", "http://127.0.0.1:1/page.html", true},
                       }));
}

TEST_F(URLAPIServiceTest, AListIsReadAsRefererThenPairsOfURLAndComment) {
  StartRecording();
  struct TCase {
    const char* Name;
    QVariantList Elements;
    TURLTriples Triples;
  };
  QVariantList unreadLast = Strings({"r", "http://h/1", "c1"});
  unreadLast << QVariant::fromValue(QStringList{"not", "text"});  // has no comment: not read
  QVariantList numbers = Strings({"r", "http://h/1"});
  numbers << 42;
  const TCase cases[] = {
      {"five", Strings({"r", "http://h/1", "c1", "http://h/2", "c2"}),
       {{"http://h/1", "c1", "r"}, {"http://h/2", "c2", "r"}}},
      {"four", Strings({"r", "http://h/1", "c1", "http://h/2"}), {{"http://h/1", "c1", "r"}}},
      {"one", Strings({"r"}), {}},
      {"a refused URL drops its pair",
       Strings({"r", "http://h/\x01", "c1", "http://h/2", "c2"}),
       {{"http://h/2", "c2", "r"}}},
      {"an unpaired last element is not read", unreadLast, {{"http://h/1", "c1", "r"}}},
      {"numbers are text", numbers, {{"http://h/1", "42", "r"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    lists_.clear();
    EXPECT_EQ(AddURLList(c.Elements).type(), QDBusMessage::ReplyMessage);
    // One element still opens the (empty) URL list.
    ASSERT_EQ(lists_.size(), 1u);
    EXPECT_EQ(lists_[0], c.Triples);
  }
}

TEST_F(URLAPIServiceTest, BadListsGiveNoListAndTheServiceGoesOn) {
  StartRecording();
  QVariantList nested = Strings({"r", "http://h/1"});
  nested << QVariant::fromValue(QDBusVariant(QString("inside a variant")));
  QVariantList array = Strings({"r"});
  array << QVariant::fromValue(QStringList{"http://h/1"}) << QString("c");
  QVariantList badReferer = Strings({"http://a/\r\nX: 1", "http://h/1", "c"});
  for (const QVariantList& bad : {nested, array, badReferer, QVariantList{}})
    EXPECT_EQ(AddURLList(bad).type(), QDBusMessage::ReplyMessage);
  // Not an array at all: the bus answers that there is no such method; nothing happens.
  EXPECT_EQ(Call("AddURLList", {QString("http://h/1")}).type(), QDBusMessage::ErrorMessage);
  EXPECT_TRUE(lists_.empty());

  AddURLList(Strings({"r", "http://h/1", "c"}));
  ASSERT_EQ(lists_.size(), 1u);
  EXPECT_EQ(lists_[0].size(), 1u);
}

TEST_F(URLAPIServiceTest, AHugeListIsCutAtTheLimit) {
  StartRecording();
  QVariantList huge;
  huge << QString("r");
  for (int i = 1; i < 20000; ++i) huge << QString("http://h/%1").arg(i);
  ASSERT_EQ(huge.size(), 20000);
  EXPECT_EQ(AddURLList(huge).type(), QDBusMessage::ReplyMessage);
  ASSERT_EQ(lists_.size(), 1u);
  // Elements 0..9999 are read: the referer and 4999 pairs; element 9999 has no comment.
  ASSERT_EQ(lists_[0].size(), 4999u);
  EXPECT_EQ(lists_[0].front(), (TURLTriple{"http://h/1", "http://h/2", "r"}));
  EXPECT_EQ(lists_[0].back(), (TURLTriple{"http://h/9997", "http://h/9998", "r"}));
  // And the service still answers.
  AddURL("http://h/after.bin", "", "");
  EXPECT_EQ(accepted_.size(), 1u);
}

TEST_F(URLAPIServiceTest, TheNameIsNotTakenFromAnotherOwner) {
  StartRecording();
  auto other = std::make_unique<TURLAPIService>(nullptr, nullptr);
  EXPECT_FALSE(other->Register(*caller_));
  other.reset();
  AddURL("http://h/still-first.bin", "", "");
  ASSERT_EQ(accepted_.size(), 1u);
}

// With confirmation on, URLs that arrive while the add job dialog shows join it as further
// rows of the same job; the comment of the first call is kept.
TEST_F(URLAPIServiceTest, WithConfirmTwoCallsGiveOneAddJobDialogWithTwoRows) {
  test::THomeDir home;
  TRegistryInfo settings;
  settings.Confirm = true;
  TCategoryInfo downloads;
  downloads.Description = "test";
  downloads.Directory = home.Path();
  settings.Categories = {downloads};
  std::vector<TMonitorCommand> sent;
  ui::TMainWindow window(settings, [&](TMonitorCommand c) { sent.push_back(std::move(c)); });
  window.show();
  Start([&](const std::string& url, const std::string& comment,
            const std::string& referer) { window.AcceptURL(url, comment, referer); },
        [&](TURLTriples triples) { window.ShowURLList(std::move(triples)); });

  AddURL("http://127.0.0.1:1/a.bin", "first", "");
  AddURL("http://127.0.0.1:2/a.bin", "second", "");

  EXPECT_EQ(window.findChildren<TAddJobDialog*>().size(), 1);
  TAddJobDialog* dialog = window.AddJobDialog();
  ASSERT_NE(dialog, nullptr);
  auto* rows = dialog->findChild<QListWidget*>("URLList");
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->count(), 2);
  EXPECT_EQ(rows->item(0)->text(), "http://127.0.0.1:1/a.bin");
  EXPECT_EQ(rows->item(1)->text(), "http://127.0.0.1:2/a.bin");
  EXPECT_EQ(dialog->findChild<QPlainTextEdit*>("CommentEdit")->toPlainText(), "first");
  EXPECT_TRUE(sent.empty()) << "no job before OK";
  dialog->close();
}

}  // namespace
}  // namespace nsk
