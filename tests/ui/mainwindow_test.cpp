// SPDX-License-Identifier: GPL-2.0-or-later
// The main window with the real engine behind it: a download from nginx as the user sees it,
// and the window's actions as the user clicks them.
#include "ui/mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

#include <functional>
#include <random>
#include <tuple>

#include "engine/engine.h"
#include "platform/fileops.h"
#include "tests/support/net/nginx.h"
#include "tests/support/tempdir.h"
#include "ui/dialogs/addjobdialog.h"
#include "ui/dialogs/fileexistsdialog.h"
#include "ui/dialogs/messagedialog.h"
#include "ui/dialogs/optionsdialog.h"
#include "ui/dialogs/proxydialog.h"
#include "ui/qtfrontend.h"
#include "ui/widgets/blockmapview.h"

namespace nsk::ui {
namespace {

// The fixed seed 7 gives the same bytes on every run. Each char takes the low eight bits of one
// generator output.
std::string RandomBytes(std::size_t n) {
  std::mt19937 rng(7);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// A window, its front end and an engine, as the program puts them together.
class WindowTest : public ::testing::Test {
 protected:
  // Eight connections, no automatic count, immediate start, no confirmation, no retry delay, and
  // one category in the temporary home. The command sink records each command's code and the
  // command itself, and forwards it only once an engine exists, so tests that never call
  // StartEngine just record.
  WindowTest() {
    settings.SkimblerNumber = 8;
    settings.AutoSet = false;
    settings.DownNow = true;
    settings.Confirm = false;
    settings.RetryDelay = 0;
    TCategoryInfo downloads;
    downloads.Description = "test";
    downloads.Directory = home.Path();
    settings.Categories = {downloads};
    window = std::make_unique<TMainWindow>(settings, [this](TMonitorCommand c) {
      sent.push_back(CodeOf(c));
      commands.push_back(c);
      if (engine) engine->Send(std::move(c));
    });
    front = std::make_unique<TQtFrontEnd>(*window, *window);
  }
  // Stops all jobs and the monitor, then drains the front end before any member is destroyed.
  ~WindowTest() override {
    if (engine) {
      engine->Send(mcStopAll{false});
      engine->StopMonitor();
      front->DrainNow();
    }
  }
  // The engine posts through the front end and keeps its list file in home. The settings-changed
  // hook is set before the monitor starts, so changes made in dialogs reach the engine.
  void StartEngine() {
    engine = std::make_unique<TEngine>(
        TEngineServices{front->EngineView(), front->EnginePost(), clock, launcher, home.Path()},
        settings);
    engine->OpenList(home.File("list.mjl"));
    window->SetSettingsChanged([this](const TRegistryInfo& changed) { engine->TakeSettings(changed); });
    engine->StartMonitor();
  }
  // Job rows keep an int at UserRole+1 of column 0. These tests treat 1 as running, 4 as ended in
  // error and 5 as finished.
  int StateImageOf(QTreeWidgetItem* item) const { return item->data(0, Qt::UserRole + 1).toInt(); }
  // Returns column 1 of the first info row whose column 0 equals label. The fallback "(no row)"
  // matches none of the expected values, so a missing row fails the comparison.
  QString InfoValue(const char* label) const {
    for (int i = 0; i < window->InfoList()->topLevelItemCount(); ++i)
      if (window->InfoList()->topLevelItem(i)->text(0) == label)
        return window->InfoList()->topLevelItem(i)->text(1);
    return "(no row)";
  }

  test::THomeDir home;
  TRegistryInfo settings;
  TSystemClock clock;
  TDetachedLauncher launcher;
  std::vector<TMonitorCode> sent;
  std::vector<TMonitorCommand> commands;
  std::unique_ptr<TMainWindow> window;
  std::unique_ptr<TQtFrontEnd> front;
  // Declared last, the engine is destroyed first, before the front end and window it posts to.
  std::unique_ptr<TEngine> engine;
};

TEST_F(WindowTest, ADownloadShowsRunningThenFinishedWithEveryCellStored) {
  test::TNginxOptions o;
  o.Site.Extra = "limit_rate 256k;";  // about three seconds with eight connections
  test::TNginx nginx(o);
  const std::string data = RandomBytes(6 * 1024 * 1024 + 777);
  nginx.AddFile("big.bin", data);
  StartEngine();
  window->show();
  // The URL arrives (a drop, the clipboard); with confirmation on the add job dialog shows
  // it, and the user chooses the folder and eight connections and clicks OK.
  settings.Confirm = true;
  window->AcceptURL(nginx.Url("big.bin"), "", "");
  TAddJobDialog* dialog = window->AddJobDialog();
  ASSERT_NE(dialog, nullptr);
  auto* folder = dialog->findChild<QLineEdit*>("DirectoryEdit");
  auto* count = dialog->findChild<QSpinBox*>("NumEdit");
  auto* ok = dialog->findChild<QPushButton*>("OKBtn");
  ASSERT_TRUE(folder && count && ok);
  folder->selectAll();
  QTest::keyClicks(folder, QString::fromStdString(home.Path()));
  count->selectAll();
  QTest::keyClicks(count, "8");
  QTest::mouseClick(ok, Qt::LeftButton);

  QTreeWidget* tree = window->JobTree();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->topLevelItemCount() == 1; }, 10000));
  QTreeWidgetItem* job = tree->topLevelItem(0);
  EXPECT_EQ(job->text(1), "big.bin");
  // Selected as a user clicks it, so that the info list and the block map follow it.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(job).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return StateImageOf(job) == 1; }, 10000)) << "running";
  // One child node per connection: eight, as typed into NumEdit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return job->childCount() == 8; }, 10000))
      << "eight connection nodes";
  ASSERT_TRUE(QTest::qWaitFor([&] { return StateImageOf(job) == 5; }, 60000)) << "finished";
  ASSERT_TRUE(QTest::qWaitFor([&] { return InfoValue("Ratio") == "100%"; }, 5000))
      << InfoValue("Ratio").toStdString();
  // The size shown must be the exact byte count, 6 MiB plus 777.
  EXPECT_EQ(InfoValue("File Size").toStdString(), std::to_string(data.size()));
  // The counts follow the end; the bytes received come with the next second's tick.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return window->StatusPanel(1)->text().toStdString() == "共1个任务(0个运行中;0个队列中)";
  }, 5000)) << window->StatusPanel(1)->text().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return window->StatusPanel(4)->text().toStdString() ==
           "收到字节数:" + std::to_string(data.size());
  }, 5000)) << window->StatusPanel(4)->text().toStdString();

  TBlockMapView* map = window->BlockMap();
  ASSERT_GT(map->CellCount(), 0);
  int stored = 0;
  // Counts cells whose value is 1, which the test takes as stored. All of them must be, for a
  // finished job.
  for (std::int64_t i = 0; i < map->CellCount(); ++i) stored += map->CellValue(i) == 1 ? 1 : 0;
  EXPECT_EQ(stored, map->CellCount()) << "every cell of the map is stored";
  EXPECT_EQ(ReadWholeFile(home.File("big.bin")), data) << "the file is the server's, byte for byte";
}

TEST_F(WindowTest, ActionsFollowTheFlagsAndSendTheirCommands) {
  StartEngine();
  window->show();
  // Nothing selected, nothing running: only the actions of the whole list are on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Action(1)->isEnabled(); }, 5000));
  EXPECT_FALSE(window->Action(10)->isEnabled());
  EXPECT_FALSE(window->Action(13)->isEnabled());

  // The window reads this change at once, so the job is added stopped.
  settings.DownNow = false;  // the job waits stopped
  window->AddURLJob("http://127.0.0.1:9/idle.bin", "", "");
  QTreeWidget* tree = window->JobTree();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->topLevelItemCount() == 1; }, 5000));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualItemRect(tree->topLevelItem(0)).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Action(10)->isEnabled(); }, 5000))
      << "a stopped job selected: start is on";
  // With a stopped job selected, actions 16 and 17 are on and 11 is off.
  EXPECT_TRUE(window->Action(16)->isEnabled());
  EXPECT_TRUE(window->Action(17)->isEnabled());
  EXPECT_FALSE(window->Action(11)->isEnabled());

  // Cleared so that exactly the one command from the trigger is counted.
  sent.clear();
  window->Action(10)->trigger();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], TMonitorCode::mcStartSelected);
  // The job queues and tries its mirror, which refuses: it ends in error.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return tree->topLevelItem(0)->data(0, Qt::UserRole + 1).toInt() == 4;
  }, 30000));
}

// The outcome depends on the desktop, so the test asserts only the branch that
// isQSystemTrayAvailable picks.
TEST_F(WindowTest, CloseHidesOrMinimisesButNeverLosesTheWindow) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->close();
  QTest::qWait(50);
  // Without a tray the window only minimises: it can always be found again.
  if (!QSystemTrayIcon::isSystemTrayAvailable())
    EXPECT_TRUE(window->isVisible());
  else
    EXPECT_FALSE(window->isVisible());
}

// The menu and its items are found by their exact captions. Each part must start visible and
// checked, then hide and show again as its item is triggered twice.
TEST_F(WindowTest, TheViewMenuHidesAndShowsThePartsOfTheWindow) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QMenu* view = nullptr;
  for (QAction* a : window->menuBar()->actions())
    if (a->text() == QString::fromUtf8("视图(&V)")) view = a->menu();
  ASSERT_NE(view, nullptr);
  const std::pair<const char*, QWidget*> parts[] = {
      {"工具条(&T)", window->findChild<QToolBar*>("toolbar")},
      {"直方图(&H)", window->findChild<QToolBar*>("histogram")},
      {"文件块面板(&F)", window->BlockMap()},
      {"状态条(&S)", window->statusBar()},
  };
  for (const auto& [caption, part] : parts) {
    SCOPED_TRACE(caption);
    ASSERT_NE(part, nullptr);
    QAction* toggle = nullptr;
    for (QAction* a : view->actions())
      if (a->text() == QString::fromUtf8(caption)) toggle = a;
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(part->isVisible());
    toggle->trigger();
    EXPECT_FALSE(part->isVisible());
    toggle->trigger();
    EXPECT_TRUE(part->isVisible());
  }
}

// Six toolbar slots, three tree widths, two widths each for the info and log lists, and the
// Priority column hidden. RepairColumns is run on the columns and InfoRowOfColumn before applying,
// and each field must read back unchanged.
TEST_F(WindowTest, ALayoutComesBackAsItWasApplied) {
  window->show();
  TWindowLayout l;
  l.ToolBarButtons = {10, 0, 11, 200, 37, 38};  // 200 and 38 are no actions: separators
  l.TreeViewWidths = {40, 210, 150};
  l.InfoListWidths = {100, 220};
  l.LogListWidths = {130, 170};
  l.Columns[4].Visible = false;  // "Priority" hidden
  RepairColumns(l.Columns, l.InfoRowOfColumn);
  window->ApplyLayout(l);
  const TWindowLayout got = window->CurrentLayout();
  EXPECT_EQ(got.ToolBarButtons, l.ToolBarButtons);
  EXPECT_EQ(got.TreeViewWidths, l.TreeViewWidths);
  EXPECT_EQ(got.InfoListWidths, l.InfoListWidths);
  EXPECT_EQ(got.LogListWidths, l.LogListWidths);
  EXPECT_EQ(got.Columns, l.Columns);
  // With one column hidden, the info list shows one row fewer than kInfoValueCount.
  EXPECT_EQ(window->InfoList()->topLevelItemCount(), kInfoValueCount - 1);
  // The toolbar holds exactly the three actions; the other slots are separators.
  QToolBar* bar = window->findChild<QToolBar*>("toolbar");
  ASSERT_NE(bar, nullptr);
  int buttons = 0, separators = 0;
  for (QAction* a : bar->actions()) (a->isSeparator() ? separators : buttons) += 1;
  EXPECT_EQ(buttons, 3);
  EXPECT_EQ(separators, 3);
}

// Covers all four combinations of band order and of the second band on a new row. The first band's
// width is set to 300 or 260.
TEST_F(WindowTest, TheTopBarsBandsComeBackInTheirOrderAndRows) {
  window->resize(1000, 600);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QToolBar* toolbar = window->findChild<QToolBar*>("toolbar");
  QToolBar* chart = window->findChild<QToolBar*>("histogram");
  ASSERT_TRUE(toolbar && chart);
  // Few buttons, so that both bands fit one row of the wide window.
  const std::vector<std::uint8_t> buttons = {10, 11, 0, 15};
  const TBarLayout cases[] = {
      {true, false, 300}, {true, true, 300}, {false, false, 260}, {false, true, 260}};
  for (const TBarLayout& bar : cases) {
    SCOPED_TRACE(testing::Message() << "toolbar first " << bar.ToolbarFirst << ", new row "
                                    << bar.SecondBandNewRow);
    TWindowLayout l;
    l.Width = 1000;
    l.Height = 600;
    l.ToolBarButtons = buttons;
    l.Bar = bar;
    window->ApplyLayout(l);
    // Processing events lets the bars take their geometry before it is compared.
    QApplication::processEvents();
    const TBarLayout got = window->CurrentLayout().Bar;
    EXPECT_EQ(got.ToolbarFirst, bar.ToolbarFirst);
    EXPECT_EQ(got.SecondBandNewRow, bar.SecondBandNewRow);
    const QToolBar* first = bar.ToolbarFirst ? toolbar : chart;
    const QToolBar* second = bar.ToolbarFirst ? chart : toolbar;
    // On a new row, the first band's bottom lies above the second's top. On a shared row, the
    // first's right edge lies left of the second's left edge.
    if (bar.SecondBandNewRow)
      EXPECT_LT(first->geometry().bottom(), second->geometry().top());
    else
      EXPECT_LT(first->geometry().right(), second->geometry().left());
    // The chart leading a shared row keeps its stored width.
    if (!bar.ToolbarFirst && !bar.SecondBandNewRow) {
      EXPECT_EQ(got.FirstBandWidth, bar.FirstBandWidth);
    }
  }
}

TEST_F(WindowTest, PanelHeadersSwitchTheInfoPageHidePanelsAndOpenTheirMenus) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  auto* infoButton = window->findChild<QToolButton*>("InfoButton");
  auto* logButton = window->findChild<QToolButton*>("LogButton");
  ASSERT_TRUE(infoButton && logButton);
  EXPECT_TRUE(infoButton->isChecked());
  EXPECT_TRUE(window->InfoList()->isVisible());
  QTest::mouseClick(logButton, Qt::LeftButton);
  EXPECT_TRUE(window->LogList()->isVisible());
  EXPECT_FALSE(window->InfoList()->isVisible());
  EXPECT_FALSE(infoButton->isChecked());
  QTest::mouseClick(infoButton, Qt::LeftButton);
  EXPECT_TRUE(window->InfoList()->isVisible());
  // The engine shows a connection's log: the header follows.
  window->ShowSkimblerLog(TSkimblerId{5}, {});
  EXPECT_TRUE(logButton->isChecked());
  window->ShowInfoPage();
  EXPECT_TRUE(infoButton->isChecked());

  // A hide button hides its panel and unchecks the view menu's item, which shows it again.
  QMenu* view = nullptr;
  for (QAction* a : window->menuBar()->actions())
    if (a->text() == QString::fromUtf8("视图(&V)")) view = a->menu();
  ASSERT_NE(view, nullptr);
  const std::tuple<const char*, const char*, QWidget*> panels[] = {
      {"HideInfoButton", "信息面板(&I)", window->InfoList()},
      {"HideBlockButton", "文件块面板(&F)", window->BlockMap()}};
  for (const auto& [name, caption, inside] : panels) {
    SCOPED_TRACE(name);
    auto* hide = window->findChild<QToolButton*>(name);
    ASSERT_NE(hide, nullptr);
    QAction* toggle = nullptr;
    for (QAction* a : view->actions())
      if (a->text() == QString::fromUtf8(caption)) toggle = a;
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(hide, Qt::LeftButton);
    EXPECT_FALSE(inside->isVisible());
    EXPECT_FALSE(hide->isVisible()) << "the header goes with its panel";
    EXPECT_FALSE(toggle->isChecked()) << "the view menu's item follows";
    toggle->trigger();
    EXPECT_TRUE(inside->isVisible());
  }

  // "任务" opens the job menu and the sort button the sort menu, below the button.
  const std::pair<const char*, const char*> menus[] = {{"JobsButton", "开始任务(&t)"},
                                                        {"SortButton", "根据名字升序排列(&S)"}};
  for (const auto& [name, firstItem] : menus) {
    SCOPED_TRACE(name);
    auto* button = window->findChild<QToolButton*>(name);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QMenu* popup = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      return popup != nullptr;
    }, 2000));
    ASSERT_FALSE(popup->actions().isEmpty());
    EXPECT_EQ(popup->actions().front()->text(), QString::fromUtf8(firstItem));
    // The popup's top must not be above the button's bottom edge in screen coordinates, with one
    // pixel of tolerance.
    EXPECT_GE(popup->pos().y(), button->mapToGlobal(QPoint(0, button->height())).y() - 1);
    popup->close();
  }
  auto* find = window->findChild<QToolButton*>("FindButton");
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(find->toolTip(), QString::fromUtf8("寻找任务"));
}

// The add job dialog and the message window each keep the main window disabled. It comes back only
// when both are gone, while the dialogs stay usable.
TEST_F(WindowTest, ModelessDialogsDisableTheWindowUntilTheLastOneCloses) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_TRUE(window->MainWindowEnabled());
  settings.Confirm = true;
  window->AcceptURL("http://127.0.0.1:9/a.bin", "", "");
  TAddJobDialog* add = window->AddJobDialog();
  ASSERT_NE(add, nullptr);
  EXPECT_FALSE(window->MainWindowEnabled());
  EXPECT_FALSE(window->menuBar()->isEnabled());
  EXPECT_FALSE(window->JobTree()->isEnabled());
  EXPECT_TRUE(add->isEnabled()) << "the dialog itself stays usable";
  // A notice opens the message window beside it.
  window->Post(TFileErrorMessage{TFileProblem::Invalid, "/nowhere/x.mjl"});
  auto* messages = window->findChild<TMessageDialog*>();
  ASSERT_NE(messages, nullptr);
  EXPECT_TRUE(messages->isEnabled());
  // Rejecting one dialog is not enough while the message window stays open.
  add->reject();
  QApplication::processEvents();
  EXPECT_FALSE(window->MainWindowEnabled()) << "the message window is still open";
  messages->close();
  QApplication::processEvents();
  EXPECT_TRUE(window->MainWindowEnabled());
  EXPECT_TRUE(window->menuBar()->isEnabled());
  EXPECT_TRUE(window->JobTree()->isEnabled());
  // Explicitly disabled parts stay so: the scheduled-start panel is off by the settings.
  EXPECT_FALSE(window->StatusPanel(2)->isEnabled());
}

// Two questions share one dialog. A single Rename click answers both, in the order they were
// asked, and leaves the window enabled.
TEST_F(WindowTest, OneClickAnswersEveryAskingJobAndAStopWithdrawsTheQuestion) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->AskFileExists({TQuestionId{1}, TJobId{10}, "/tmp/a.bin"});
  window->AskFileExists({TQuestionId{2}, TJobId{11}, "/tmp/b.bin"});
  auto* dialog = window->findChild<TFileExistsDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(window->MainWindowEnabled());
  commands.clear();
  QTest::mouseClick(dialog->findChild<QPushButton*>("RenBtn"), Qt::LeftButton);
  std::vector<std::pair<TQuestionId, TRenameAnswer>> answers;
  for (const auto& c : commands)
    if (const auto* a = std::get_if<mcAnswerFileExists>(&c)) answers.push_back({a->Question, a->Answer});
  EXPECT_EQ(answers, (std::vector<std::pair<TQuestionId, TRenameAnswer>>{
                         {TQuestionId{1}, TRenameAnswer::Rename},
                         {TQuestionId{2}, TRenameAnswer::Rename}}));
  QApplication::processEvents();
  EXPECT_TRUE(window->MainWindowEnabled()) << "nobody asks any more: the window is free";

  // A job that stops while it asks takes its question back: the window leaves unanswered.
  commands.clear();
  window->AskFileExists({TQuestionId{3}, TJobId{12}, "/tmp/c.bin"});
  QPointer<TFileExistsDialog> again = window->findChild<TFileExistsDialog*>();
  ASSERT_FALSE(again.isNull());
  EXPECT_TRUE(again->isVisible());
  // Withdrawing the only open question closes the dialog without sending any command.
  window->WithdrawQuestion(TQuestionId{3});
  ASSERT_TRUE(QTest::qWaitFor([&] { return again.isNull() || !again->isVisible(); }, 2000));
  EXPECT_TRUE(commands.empty());
  EXPECT_TRUE(window->MainWindowEnabled());
}

TEST_F(WindowTest, ViewsTakeTheirColoursAndPicturesFromTheSettings) {
  test::TTempDir dir;
  const std::string picture = dir.File("paper.png");
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(QColor(10, 20, 30));
  ASSERT_TRUE(image.save(QString::fromStdString(picture)));
  const std::string junk = dir.File("junk.png");
  QFile f(QString::fromStdString(junk));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a picture");
  f.close();

  // Colours are stored as 0x00BBGGRR. 0x0000FF gives QColor(255,0,0), and 0x00FF00 is green in
  // either order.
  auto color = [&](TViewColor v) -> TColor& { return settings.ViewColors[static_cast<std::size_t>(v)]; };
  color(TViewColor::Job) = 0x0000FF;  // 0x00BBGGRR: red
  color(TViewColor::Info) = 0x00FF00;
  settings.InfoBkImage = picture;
  settings.LogBkImage = junk;  // unreadable: no picture, no message
  settings.BlockBkImage = dir.File("missing.png");
  window->ApplyViewLooks();

  const auto base = [](QWidget* w) { return w->palette().brush(QPalette::Base); };
  EXPECT_EQ(base(window->JobTree()).color(), QColor(255, 0, 0));
  EXPECT_TRUE(base(window->JobTree()).texture().isNull());
  EXPECT_EQ(base(window->InfoList()).color(), QColor(0, 255, 0));
  // The info list's base brush carries the saved 8x8 picture, so an inner pixel has the filled
  // colour 10,20,30.
  EXPECT_EQ(base(window->InfoList()).texture().toImage().pixelColor(3, 3), QColor(10, 20, 30));
  EXPECT_TRUE(base(window->LogList()).texture().isNull());
  // Neither the unreadable file nor the missing one adds a message line.
  EXPECT_TRUE(window->MessageLines().empty());
}

TEST_F(WindowTest, TheScheduleItemsSwitchTheirStatusPanelsAndHints) {
  struct TCase {
    int action;
    int panel;
    const char* hint;
  };
  // The settings' times: start at 22:00, stop at 03:00.
  for (const TCase& c : {TCase{33, 2, "开始于 22:00:00"}, TCase{34, 3, "停止于 03:00:00"}}) {
    SCOPED_TRACE(c.hint);
    QLabel* panel = window->StatusPanel(c.panel);
    EXPECT_FALSE(panel->isEnabled());
    EXPECT_TRUE(panel->toolTip().isEmpty());
    // Triggering the item once enables its panel and sets the hint; triggering it again undoes
    // both.
    window->Action(c.action)->trigger();
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_EQ(panel->toolTip().toStdString(), c.hint);
    window->Action(c.action)->trigger();
    EXPECT_FALSE(panel->isEnabled());
    EXPECT_TRUE(panel->toolTip().isEmpty());
  }
}

// Runs work on the next modal dialog of type D once it shows.
template <class D>
void OnNextDialog(std::function<void(D*)> work) {
  // Queued before the action that opens a modal dialog, the timer runs inside that dialog's loop.
  // It waits up to 5000ms for a modal widget of type D. A failed ASSERT there returns only from
  // this lambda.
  QTimer::singleShot(0, [work] {
    D* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      dialog = qobject_cast<D*>(QApplication::activeModalWidget());
      return dialog != nullptr;
    }, 5000));
    work(dialog);
  });
}

// One job and one connection at a time, over a single proxy with default settings.
TEST_F(WindowTest, OptionsReachTheRunningEngine) {
  test::TNginxOptions o;
  o.Site.Extra = "limit_rate 64k;";  // the jobs stay running while the test looks
  test::TNginx nginx(o);
  for (const char* name : {"one.bin", "two.bin", "three.bin"}) nginx.AddFile(name, RandomBytes(2 * 1024 * 1024));
  settings.MaxJobs = 1;
  settings.SkimblerNumber = 1;
  TProxyInfo direct;
  settings.Proxies = {direct};
  StartEngine();
  window->show();
  window->AddURLJob(nginx.Url("one.bin"), "", "");
  window->AddURLJob(nginx.Url("two.bin"), "", "");
  QTreeWidget* tree = window->JobTree();
  const auto running = [&] {
    int n = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) n += StateImageOf(tree->topLevelItem(i)) == 1;
    return n;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->topLevelItemCount() == 2 && running() == 1; }, 10000));
  // The 300ms pause shows the second job stays queued, rather than only being slow to start.
  QTest::qWait(300);
  EXPECT_EQ(running(), 1) << "one job at a time";

  // The user raises the limit to two and moves the category's folder.
  const std::string folder = home.File("elsewhere");
  MakeFolders(folder);
  OnNextDialog<TOptionsDialog>([&](TOptionsDialog* options) {
    auto* jobs = options->findChild<QSpinBox*>("MaxJobsEdit");
    jobs->setValue(2);
    options->findChild<QTabWidget*>("Pages")->setCurrentIndex(3);
    auto* categories = options->findChild<QTreeWidget*>("CategoryView");
    categories->setCurrentItem(categories->topLevelItem(0));
    // Registered before EditCateBtn is clicked, because that click opens the category dialog
    // modally. The options OK is queued so it runs after the category dialog has closed.
    OnNextDialog<TCategoryDialog>([&, options](TCategoryDialog* category) {
      auto* dir = category->findChild<QLineEdit*>("DirEdit");
      dir->clear();
      QTest::keyClicks(dir, QString::fromStdString(folder));
      QTest::mouseClick(category->findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
      QTimer::singleShot(0, [options] {
        QTest::mouseClick(options->findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
      });
    });
    QTest::mouseClick(options->findChild<QPushButton*>("EditCateBtn"), Qt::LeftButton);
  });
  // Action 29 opens the options dialog. Once it returns, the test's settings hold the new limit,
  // and the settings-changed hook has passed them to the engine.
  window->Action(29)->trigger();
  EXPECT_EQ(settings.MaxJobs, 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return running() == 2; }, 10000)) << "the queued job starts";

  // The next job goes into the new folder.
  commands.clear();
  window->AddURLJob(nginx.Url("three.bin"), "", "");
  std::string target;
  // The command is recorded as AddURLJob sends it, so its target folder is read without waiting
  // for the engine.
  for (const auto& c : commands)
    if (const auto* add = std::get_if<mcAddJob>(&c))
      if (const auto* edit = std::get_if<TJobEdit>(&add->Job)) target = edit->FileName;
  EXPECT_EQ(target, folder + "/three.bin");
}

}  // namespace
}  // namespace nsk::ui
