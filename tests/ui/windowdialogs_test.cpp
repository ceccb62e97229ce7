// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's small dialogs as a user drives them: find, columns, toolbar, external
// tools and the about box.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <chrono>
#include <thread>

#include "platform/atomicfile.h"
#include "platform/fileops.h"
#include "tests/support/tempdir.h"
#include "ui/dialogs/aboutbox.h"
#include "ui/dialogs/columnsdialog.h"
#include "ui/dialogs/finddialog.h"
#include "ui/dialogs/toolbardialog.h"
#include "ui/dialogs/toolsdialog.h"
#include "ui/dialogs/urllistdialog.h"
#include "ui/mainwindow.h"

namespace nsk::ui {
namespace {

// Finds the child of type T with this object name anywhere below parent. When there is none, a
// non-fatal failure naming it is recorded and null is returned.
template <class T>
T* Child(QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromUtf8(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Clicks the named button with the left mouse button through QTest, so its clicked signal fires as
// it would for a user.
void Click(QWidget* parent, const char* name) {
  QTest::mouseClick(Child<QAbstractButton>(parent, name), Qt::LeftButton);
}


// Each test gets a shown main window built on a fresh settings object. Every command the window
// emits is collected in sent, so tests can check what left the window.
class WindowDialogsTest : public ::testing::Test {
 protected:
  WindowDialogsTest() {
    // The lambda captures this and writes to sent. window is declared last, so it is destroyed
    // before sent and settings, which it was built from.
    window = std::make_unique<TMainWindow>(settings, [this](TMonitorCommand c) { sent.push_back(c); });
    window->show();
  }
  // Adds a job node, then the given number of connection nodes under it. Connection ids are
  // id*100+i: job 1 with 2 connections gets ids 100 and 101, named "#1" and "#2".
  void AddJob(std::uint64_t id, const char* name, int connections = 0) {
    window->AddJobNode({TJobId{id}, "3", name, 3, 6});
    for (int i = 0; i < connections; ++i)
      window->AddSkimblerNode({TSkimblerId{id * 100 + static_cast<std::uint64_t>(i)}, TJobId{id},
                               "#" + std::to_string(i + 1), "", 17});
  }
  // Returns column 1 of the only selected item, or a "(n selected)" marker. A wrong selection
  // count then shows in the failure message instead of as a name mismatch.
  std::string Selected() const {
    const auto items = window->JobTree()->selectedItems();
    return items.size() == 1 ? items.front()->text(1).toStdString() : "(" + std::to_string(items.size()) + " selected)";
  }

  TRegistryInfo settings;
  std::vector<TMonitorCommand> sent;
  std::unique_ptr<TMainWindow> window;
};

// Searching down for "ALPHA" finds "Alpha.zip" first, so case is ignored. The next search skips
// the connection rows and "beta.iso" and lands on "alphabet.txt".
TEST_F(WindowDialogsTest, FindSelectsTheNextJobEachWayAndSaysWhenThereIsNone) {
  AddJob(1, "Alpha.zip", 2);
  AddJob(2, "beta.iso");
  AddJob(3, "alphabet.txt");
  // Action 20 opens the find dialog, which disables the main window until the dialog closes.
  window->Action(20)->trigger();
  auto* dialog = window->findChild<TFindDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(window->MainWindowEnabled());
  auto* box = Child<QComboBox>(dialog, "FindBox");
  QTest::keyClicks(box->lineEdit(), "ALPHA");
  Click(dialog, "FindBtn");
  EXPECT_EQ(Selected(), "Alpha.zip");
  Click(dialog, "FindBtn");
  EXPECT_EQ(Selected(), "alphabet.txt") << "the next one, past the connections";

  // At the end: nothing further down, no wrap; the selection stays.
  QString said;
  // The not-found box is modal, so the click below blocks inside its event loop. This zero-delay
  // timer runs in that loop, reads the text and accepts the box, which lets the click return.
  QTimer::singleShot(0, [&] {
    auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(message, nullptr);
    said = message->text();
    message->accept();
  });
  Click(dialog, "FindBtn");
  EXPECT_EQ(said.toStdString(), "\"ALPHA\" 没有找到!");
  EXPECT_EQ(Selected(), "alphabet.txt");

  // Up, whole names only.
  QTest::mouseClick(Child<QRadioButton>(dialog, "UpBtn"), Qt::LeftButton);
  // With MatchBox ticked only a whole name matches; the search runs upward from "alphabet.txt".
  Child<QCheckBox>(dialog, "MatchBox")->setChecked(true);
  box->lineEdit()->clear();
  QTest::keyClicks(box->lineEdit(), "BETA.ISO");
  Click(dialog, "FindBtn");
  EXPECT_EQ(Selected(), "beta.iso");
  // Both texts searched for, "ALPHA" and "BETA.ISO", are now kept in the combo's list.
  EXPECT_EQ(box->count(), 2) << "both texts are offered again";
  dialog->close();
  // The main window is enabled again only once the close's pending events are processed.
  QApplication::processEvents();
  EXPECT_TRUE(window->MainWindowEnabled());
}

// Action 27 opens the columns dialog. Up and Down stay disabled until a row is current, and Up is
// disabled again on row 0.
TEST_F(WindowDialogsTest, ColumnsUntickedLeaveNoRowsAndComeBackInTheLayout) {
  window->Action(27)->trigger();
  auto* dialog = window->findChild<TColumnsDialog*>();
  ASSERT_NE(dialog, nullptr);
  auto* list = Child<QListWidget>(dialog, "ColumnsListBox");
  ASSERT_EQ(list->count(), kInfoColumnCount);
  auto* up = Child<QPushButton>(dialog, "MoveUpBtn");
  auto* down = Child<QPushButton>(dialog, "MoveDownBtn");
  EXPECT_FALSE(up->isEnabled());
  EXPECT_FALSE(down->isEnabled());
  // "Priority" (row 4) one up, then every row unticked.
  list->setCurrentRow(4);
  EXPECT_TRUE(up->isEnabled() && down->isEnabled());
  // Row 4 moves to row 3 and stays current; after OK, settings.Columns[3].Id is 4.
  QTest::mouseClick(up, Qt::LeftButton);
  EXPECT_EQ(list->currentRow(), 3);
  list->setCurrentRow(0);
  EXPECT_FALSE(up->isEnabled());
  // With every column unticked, the info list has no rows and every column maps to row -1.
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
  // Clearing sent first leaves only what OK sends: exactly one selection-changed command.
  sent.clear();
  Click(dialog, "OKBtn");
  EXPECT_EQ(window->InfoList()->topLevelItemCount(), 0);
  for (const auto row : settings.InfoRowOfColumn) EXPECT_EQ(row, -1);
  EXPECT_EQ(settings.Columns[3].Id, 4);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<mcSelectionChanged>(sent[0]));
  // What the layout saves at the end is what comes back at the next start.
  const TWindowLayout saved = window->CurrentLayout();
  EXPECT_EQ(saved.Columns, settings.Columns);
  EXPECT_EQ(saved.InfoRowOfColumn, settings.InfoRowOfColumn);
}

TEST_F(WindowDialogsTest, ToolbarChangesApplyAtOnceAndResetGivesTheDefault) {
  // Maps each toolbar action back to its number by comparing it with window->Action(n) for n from
  // 1. An action not found, such as a separator, gives 0.
  const auto shown = [&] {
    std::vector<std::uint8_t> out;
    for (QAction* a : window->findChild<QToolBar*>("toolbar")->actions()) {
      int number = 0;
      for (int n = 1; n < kActionCount; ++n)
        if (window->Action(n) == a) number = n;
      out.push_back(static_cast<std::uint8_t>(number));
    }
    return out;
  };
  // A layout whose toolbar holds only actions 10 and 11.
  TWindowLayout l;
  l.ToolBarButtons = {10, 11};
  window->ApplyLayout(l);
  window->Action(26)->trigger();
  auto* dialog = window->findChild<TToolbarDialog*>();
  ASSERT_NE(dialog, nullptr);
  auto* source = Child<QListWidget>(dialog, "SourceView");
  auto* target = Child<QListWidget>(dialog, "TargetView");
  // The source lists all 38 numbered actions and the target the two on the toolbar. Add stays
  // disabled until a source row is chosen.
  EXPECT_EQ(source->count(), kActionCount);
  EXPECT_EQ(target->count(), 2);
  EXPECT_FALSE(Child<QPushButton>(dialog, "AddBtn")->isEnabled());
  // Source row 37 with target row 1 inserts 37 before that row, giving 10, 37, 11. This is applied
  // to the toolbar and to settings at once.
  source->setCurrentRow(37);  // about
  target->setCurrentRow(1);
  Click(dialog, "AddBtn");
  EXPECT_EQ(shown(), (std::vector<std::uint8_t>{10, 37, 11})) << "before the selected row";
  EXPECT_EQ(settings.ToolBarButtons, (std::vector<std::uint8_t>{10, 37, 11}));
  target->setCurrentRow(0);
  Click(dialog, "RemoveBtn");
  EXPECT_EQ(shown(), (std::vector<std::uint8_t>{37, 11}));
  // Reset gives DefaultToolBarButtons, which fills the target with 23 entries.
  Click(dialog, "ResetBtn");
  EXPECT_EQ(settings.ToolBarButtons, DefaultToolBarButtons());
  EXPECT_EQ(target->count(), 23);
  // Changes are already applied, so OK only closes the dialog and leaves settings as they are.
  Click(dialog, "OKBtn");  // "关闭" only closes
  EXPECT_EQ(settings.ToolBarButtons, DefaultToolBarButtons());
}

// The parameters are split into arguments as quoting dictates, but no shell runs them. So ";touch"
// and "x" arrive as plain arguments, and no file x is created.
TEST_F(WindowDialogsTest, ToolsAreEditedOnACopyAndStartWithoutAShell) {
  test::TTempDir dir;
  const std::string work = dir.File("work");
  MakeFolders(work);
  const std::string script = dir.File("record.sh");
  // The script writes its working folder and each argument in brackets to out.tmp, then renames it
  // to out.txt. The poll below therefore never reads a half-written file.
  WriteFileAtomically(script,
                      "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"" +
                          dir.File("out.tmp") + "\"\nmv \"" + dir.File("out.tmp") + "\" \"" +
                          dir.File("out.txt") + "\"\n",
                      0755);
  // Caption, program, working folder and parameters; the parameters mix a single-quoted pair with
  // shell syntax.
  const TExeFileInfo tool{"记录", script, work, "--name 'two words' ;touch x"};
  // The edit of the tool dialog, as the user fills it.
  TToolsDialog dialog({}, window.get(), [&](const TExeFileInfo&) { return std::optional(tool); });
  auto* list = Child<QListWidget>(&dialog, "ToolListBox");
  EXPECT_FALSE(Child<QPushButton>(&dialog, "EditBtn")->isEnabled());
  Click(&dialog, "AddBtn");
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text().toStdString(), "记录");
  EXPECT_TRUE(Child<QPushButton>(&dialog, "DeleteBtn")->isEnabled());
  // Add changes only the dialog's own copy of the tools; settings stay empty until a caller takes
  // Tools().
  EXPECT_TRUE(settings.ExtToolMenu.empty()) << "nothing changes before OK";
  EXPECT_EQ(dialog.Tools(), std::vector<TExeFileInfo>{tool});

  // Copies the tools into settings as a caller would after OK, then rebuilds the tools menu from
  // them.
  settings.ExtToolMenu = dialog.Tools();
  window->RebuildToolsMenu();
  QAction* item = nullptr;
  for (QAction* menu : window->menuBar()->actions())
    if (menu->text() == QString::fromUtf8("工具(&T)"))
      for (QAction* a : menu->menu()->actions())
        if (a->text() == QString::fromUtf8("记录")) item = a;
  ASSERT_NE(item, nullptr);
  item->trigger();
  std::optional<std::string> out;
  // The tool runs apart from the test, so its output is polled up to 2000 times at 5 ms, about ten
  // seconds.
  for (int i = 0; i < 2000 && !(out = ReadWholeFile(dir.File("out.txt"))); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(out);
  // The first line shows the tool ran in its working folder, and the quoted pair stayed one
  // argument.
  EXPECT_EQ(*out, work + "\n[--name]\n[two words]\n[;touch]\n[x]\n");
  EXPECT_FALSE(IsRegularFile(work + "/x"));
  EXPECT_TRUE(window->MessageLines().empty());

  // A program that is not there says so.
  settings.ExtToolMenu = {{"缺少", dir.File("missing"), "", ""}};
  window->RebuildToolsMenu();
  for (QAction* menu : window->menuBar()->actions())
    if (menu->text() == QString::fromUtf8("工具(&T)")) menu->menu()->actions().back()->trigger();
  ASSERT_EQ(window->MessageLines().size(), 1u);
  EXPECT_EQ(window->MessageLines()[0], "程序:\"" + dir.File("missing") + "\" 无法运行!");
}

TEST_F(WindowDialogsTest, TheAboutBoxNamesTheProgramAndLinksTurnBlueUnderTheMouse) {
  TAboutBox about(window.get());
  about.show();
  EXPECT_EQ(Child<QLabel>(&about, "ProductName")->text().toStdString(), "Lumo下载器 1.10");
  auto* home = Child<QLabel>(&about, "HomeLink");
  EXPECT_TRUE(home->styleSheet().contains("purple"));
  // Enter and leave events are sent straight to the label, so no real pointer movement is needed.
  // The link is blue only between them.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(home, &enter);
  EXPECT_TRUE(home->styleSheet().contains("blue"));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(home, &leave);
  EXPECT_TRUE(home->styleSheet().contains("purple"));
}

TEST_F(WindowDialogsTest, ListsFromOutsideJoinTheOpenURLListAndOKSendsOneCommand) {
  // Two lists reach one dialog. Of the four URLs, the one holding CR LF is refused, leaving three
  // rows.
  window->ShowURLList({{"http://127.0.0.1/a.zip", "a", "http://page/"},
                       {"http://127.0.0.1/b.iso", "b", "http://page/"}});
  window->ShowURLList({{"http://127.0.0.1/c.zip", "c", ""}, {"http://127.0.0.1/\r\n.zip", "", ""}});
  const auto dialogs = window->findChildren<TURLListDialog*>();
  ASSERT_EQ(dialogs.size(), 1u) << "one dialog however many lists";
  TURLListDialog* list = dialogs.front();
  EXPECT_EQ(list->Rows().size(), 3u) << "the refused URL makes no row";
  EXPECT_FALSE(window->MainWindowEnabled());
  auto* suffix = list->findChild<QComboBox*>("SuffixBox");
  ASSERT_NE(suffix, nullptr);
  // Suffix "zip" with Select picks a.zip and c.zip; OK then sends both in a single mcAddJobs
  // command.
  suffix->setEditText("zip");
  Click(list, "SelectBtn");
  sent.clear();
  Click(list, "OKBtn");
  ASSERT_EQ(sent.size(), 1u);
  const auto* add = std::get_if<mcAddJobs>(&sent[0]);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->Jobs.size(), 2u) << "the two zip rows";
  QApplication::processEvents();
  EXPECT_TRUE(window->MainWindowEnabled());
}

// 15000 nested divs keep the parser busy. A 20 ms timer counts ticks to show the window's event
// loop kept running while the links were extracted.
TEST_F(WindowDialogsTest, LinksOfAPageAreFoundWhileTheWindowGoesOn) {
  // Deeply nested blocks keep the parser busy for a while.
  std::string page;
  for (int i = 0; i < 15000; ++i) page += "<div>";
  page += "<a href=\"files/A.zip\">first</a><a href=\"http://127.0.0.1/b.iso\">second</a>";
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(20);
  // ExtractLinks returns before the dialog exists. qWaitFor spins the event loop for up to 60 s
  // until the dialog appears.
  window->ExtractLinks(page, "http://127.0.0.1/site/");
  TURLListDialog* list = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (list = window->findChild<TURLListDialog*>()) != nullptr; },
                              60000));
  EXPECT_GT(ticks, 0) << "the window's events went on while the page was read";
  const auto rows = list->Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].URL, "http://127.0.0.1/site/files/A.zip");
}

}  // namespace
}  // namespace nsk::ui
