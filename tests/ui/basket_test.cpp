// SPDX-License-Identifier: GPL-2.0-or-later
// The drop basket and the clipboard as a user meets them: links dropped in each format, into
// the category under the pointer; copies of URLs taken by their file types; the question
// before the program ends while jobs run.
#include "ui/basket.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "engine/commands.h"
#include "ui/mainwindow.h"

namespace nsk::ui {
namespace {

class BasketTest : public ::testing::Test {
 protected:
  BasketTest() {
    settings.Confirm = false;
    settings.DownNow = false;
    for (const char* name : {"软件", "音乐", "视频"}) {
      TCategoryInfo c;
      c.Description = name;
      c.Directory = std::string("/tmp/") + name;
      settings.Categories.push_back(c);
    }
    settings.CurrentCategory = 0;
    window = std::make_unique<TMainWindow>(settings, [this](TMonitorCommand c) { sent.push_back(c); });
    basket = std::make_unique<TBasketWindow>(settings, *window);
    basket->move(100, 100);
    basket->show();
  }

  // The jobs the window handed to the engine: their first URL and their target.
  std::vector<std::pair<std::string, std::string>> Jobs() const {
    std::vector<std::pair<std::string, std::string>> jobs;
    for (const auto& c : sent)
      if (const auto* add = std::get_if<mcAddJob>(&c))
        if (const auto* edit = std::get_if<TJobEdit>(&add->Job))
          jobs.push_back({edit->URLs.at(0).URL, edit->FileName});
    return jobs;
  }

  // A drag that enters the basket, moves over a category row and drops there.
  void DropOnCategory(QMimeData* data, int row) {
    const QPoint entry(basket->width() / 2, 5);
    QDragEnterEvent enter(entry, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(basket.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    ASSERT_TRUE(basket->Expanded());
    ASSERT_EQ(basket->size(), TBasketWindow::kExpanded);
    QListWidget* list = basket->CategoryList();
    ASSERT_EQ(list->count(), 3);
    const QPoint over = list->viewport()->mapTo(
        basket.get(), list->visualItemRect(list->item(row)).center());
    QDragMoveEvent move(over, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(basket.get(), &move);
    EXPECT_EQ(list->currentRow(), row) << "the category under the pointer is chosen";
    QDropEvent drop(QPointF(over), Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(basket.get(), &drop);
    EXPECT_FALSE(basket->Expanded());
    EXPECT_EQ(basket->size(), TBasketWindow::kCollapsed);
  }

  TRegistryInfo settings;
  std::vector<TMonitorCommand> sent;
  std::unique_ptr<TMainWindow> window;
  std::unique_ptr<TBasketWindow> basket;
};

QByteArray Utf16(const QString& s) {
  return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

TEST_F(BasketTest, ALinkDroppedInEachFormatBecomesAJobInTheCategoryUnderThePointer) {
  const struct {
    const char* mime;
    QByteArray data;
    int row;
    const char* url;
  } cases[] = {
      {"text/uri-list", "# dragged\r\nhttp://127.0.0.1/a.zip\r\n", 1, "http://127.0.0.1/a.zip"},
      {"text/x-moz-url", Utf16("http://127.0.0.1/b.iso\nThe title"), 2, "http://127.0.0.1/b.iso"},
      {"text/plain", "ftp://127.0.0.1/pub/c.tgz\n", 0, "ftp://127.0.0.1/pub/c.tgz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mime);
    sent.clear();
    QMimeData data;
    data.setData(c.mime, c.data);
    DropOnCategory(&data, c.row);
    EXPECT_EQ(settings.CurrentCategory, c.row) << "the category stays the current one";
    const std::string folder = settings.Categories[static_cast<std::size_t>(c.row)].Directory.Str();
    const std::string name = std::string(c.url).substr(std::string(c.url).rfind('/') + 1);
    EXPECT_EQ(Jobs(), (std::vector<std::pair<std::string, std::string>>{{c.url, folder + "/" + name}}));
  }
}

TEST_F(BasketTest, UnsafeOrForeignDropsMakeNoJob) {
  // A text that would end the request line and add a header of its own.
  QMimeData onlyText;
  onlyText.setText("http://127.0.0.1/a\r\nHost: evil/b.zip");
  DropOnCategory(&onlyText, 1);
  EXPECT_TRUE(Jobs().empty());

  // Data without a link is not even taken in.
  QMimeData image;
  image.setData("image/png", "\x89PNG");
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &image, Qt::LeftButton, {});
  QApplication::sendEvent(basket.get(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_FALSE(basket->Expanded());
}

TEST_F(BasketTest, ACurrentCategoryBeyondTheListFallsBackToTheFirst) {
  settings.CurrentCategory = 7;  // categories were deleted since
  basket->Expand();
  EXPECT_EQ(basket->CategoryList()->currentRow(), 0);
  basket->Collapse();
  settings.CurrentCategory = 2;
  basket->Expand();
  EXPECT_EQ(basket->CategoryList()->currentRow(), 2);
}

TEST_F(BasketTest, TheClipboardCapturesURLsOfTheFileTypesButNotTheProgramsOwnCopy) {
  settings.FileType = {"ZIP", "EXE"};
  QClipboard* clipboard = QApplication::clipboard();
  const auto copy = [&](const char* text) {
    clipboard->setText(QString::fromUtf8(text));
    QApplication::processEvents();
  };
  copy("http://127.0.0.1/a.zip");
  copy("HTTP://127.0.0.1/B.ZiP");
  copy("http://127.0.0.1/c.zip?x=1");
  copy("http://127.0.0.1/dir/");
  copy("http://127.0.0.1/d.iso");
  // The copy-URL command's copy is the program's own; the next user copy counts again.
  window->CopyToClipboard("http://127.0.0.1/own.exe");
  QApplication::processEvents();
  copy("ftp://127.0.0.1/e.exe");
  std::vector<std::string> urls;
  for (const auto& [url, target] : Jobs()) urls.push_back(url);
  EXPECT_EQ(urls, (std::vector<std::string>{"http://127.0.0.1/a.zip", "HTTP://127.0.0.1/B.ZiP",
                                            "ftp://127.0.0.1/e.exe"}));

  sent.clear();
  window->Action(30)->trigger();  // capture off
  ASSERT_FALSE(settings.ClipboardMonitor);
  copy("http://127.0.0.1/f.zip");
  EXPECT_TRUE(Jobs().empty());
}

TEST_F(BasketTest, EndingWithJobsRunningAsksFirst) {
  int exits = 0;
  QObject::connect(window.get(), &TMainWindow::ExitRequested, [&] { ++exits; });
  // Nothing runs: the program ends at once.
  window->RequestExit();
  EXPECT_EQ(exits, 1);

  TActionFlags running;
  running[TAction::StopAll] = true;
  window->SetActionFlags(running);
  const auto answer = [](QMessageBox::StandardButton button) {
    QTimer::singleShot(0, [button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->text(), QString::fromUtf8("停止所有任务?"));
      box->button(button)->click();
    });
  };
  answer(QMessageBox::No);
  basket->close();  // the basket's close is the same request
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(sent.empty()) << "no keeps everything running";

  answer(QMessageBox::Yes);
  window->Action(9)->trigger();
  EXPECT_EQ(exits, 1) << "the program waits for the jobs to stop";
  ASSERT_EQ(sent.size(), 1u);
  const auto* stop = std::get_if<mcStopAll>(&sent[0]);
  ASSERT_NE(stop, nullptr);
  EXPECT_TRUE(stop->ThenExit);
  // The engine says when the last has stopped.
  window->Post(TCloseProgramMessage{});
  EXPECT_EQ(exits, 2);
}

TEST_F(BasketTest, ItsActionShowsAndHidesItAndItAnimatesWhileJobsRun) {
  ASSERT_TRUE(basket->isVisible());
  window->Action(28)->setChecked(false);
  window->Action(28)->trigger();  // checked again: shown
  EXPECT_TRUE(settings.BasketVisible);
  window->Action(28)->trigger();
  EXPECT_FALSE(settings.BasketVisible);
  EXPECT_FALSE(basket->isVisible());
  window->Action(28)->trigger();
  EXPECT_TRUE(basket->isVisible());

  EXPECT_FALSE(basket->Animating());
  window->ShowActivity(true);
  EXPECT_TRUE(basket->Animating());
  window->ShowActivity(false);
  EXPECT_FALSE(basket->Animating());
}

}  // namespace
}  // namespace nsk::ui
