// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/commands.h"
#include "engine/urltriple.h"
#include "engine/view.h"
#include "engine/windowpost.h"
#include "settings/registryinfo.h"
#include "settings/windowlayout.h"
#include "ui/actions.h"
#include "ui/dialogs/optionsform.h"

class QAction;
class QDBusConnection;
class QActionGroup;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace nsk {
class TBlockMapView;
class TSpeedHistogram;
class TFileExistsDialog;
class TConfirmDeleteDialog;
class TMessageDialog;
class TAddJobDialog;
class TModelessDialog;
class TFindDialog;
class TColumnsDialog;
class TToolbarDialog;
class TURLListDialog;
struct TFindRequest;
}  // namespace nsk

namespace nsk::ui {

// The main window. It shows what the engine tells it (it is the window's view and window
// post, called on the window's thread by the front end's drain) and sends what the user does
// as commands. It holds no job data of its own beyond what is shown.
class TMainWindow final : public QMainWindow, public TView, public TWindowPost {
  Q_OBJECT

 public:
  using TSend = std::function<void(TMonitorCommand)>;

  // settings: the program's settings (the window reads colours, toggles and layout, and
  // writes the toggles); send: how a command reaches the engine.
  TMainWindow(TRegistryInfo& settings, TSend send, QWidget* parent = nullptr);
  ~TMainWindow() override;

  // The numbered action, for tests and the toolbar.
  QAction* Action(int number) const { return actions_[static_cast<std::size_t>(number)]; }
  QTreeWidget* JobTree() const { return tree_; }
  QTreeWidget* InfoList() const { return info_; }
  QTreeWidget* LogList() const { return log_; }
  QLabel* StatusPanel(int i) const { return status_[static_cast<std::size_t>(i)]; }
  TBlockMapView* BlockMap() const { return blockMap_; }
  // The lines the message window has shown (for tests).
  std::vector<std::string> MessageLines() const { return messageLines_; }
  // What the tree's selection is now.
  TTreeSelection Selection() const;
  // The job list file the user chose and the engine has not answered yet.
  const std::string& PendingListFile() const { return pendingListFile_; }

  // The look that survives a restart: applied at start, taken at the end.
  void ApplyLayout(const TWindowLayout& layout);
  TWindowLayout CurrentLayout() const;

  // A URL that came without the user asking for a dialog: with Confirm on it goes to the add
  // job dialog (the open one, or a new one), else straight to AddURLJob.
  void AcceptURL(const std::string& url, const std::string& comment, const std::string& referer);
  // A job of the settings' defaults for the URL goes to the engine (nothing happens when the
  // URL names no file).
  void AddURLJob(const std::string& url, const std::string& comment, const std::string& referer);
  // Many URLs that came from another program: they open the URL list dialog, where the
  // user picks the ones to download.
  void ShowURLList(TURLTriples triples);
  // The links of a page (the page link dialog's result), found off the window's thread, then
  // shown in the URL list.
  void ExtractLinks(std::string page, std::string referer);
  // The add job dialog showing now, if any (for tests).
  TAddJobDialog* AddJobDialog() const;

  // Counted disabling while a modeless dialog shows: the first disable turns the window's
  // menus, bars and panels off, the matching last enable turns them on again. The dialogs
  // stay usable, and so does the tray's menu.
  void DisableMainWindow();
  void EnableMainWindow();
  bool MainWindowEnabled() const { return disableCount_ == 0; }

  // The Tools menu's items for the settings' external tools (after they were loaded or
  // edited); each starts its program with its arguments in its working folder.
  void RebuildToolsMenu();

  // The colours and pictures of the job tree, the info and log lists and the block map, from
  // the settings (a picture file that is missing or unreadable gives none).
  void ApplyViewLooks();

  // To the tray (only minimised when there is no tray), and back.
  void HideToTray();
  void RestoreFromTray();
  // What a double click on the tray icon (or the drop basket) does: back from the tray when
  // the window is there, else to it.
  void ToggleTray();

  // The end the user asks for (the exit action, closing the drop basket): with jobs running
  // or queued it asks "停止所有任务?" first; yes stops them all and ends the program once
  // they have stopped, no keeps everything as it is.
  void RequestExit();

  // The tray's menu, also the drop basket's context menu.
  QMenu* TrayMenu() const { return trayMenu_; }
  // The toolbar button of the drop basket's action, if the toolbar has one and shows.
  QWidget* BasketButton() const;
  // The running jobs, one line each, for the tray's and the drop basket's hints.
  QString RunningHintsText() const;

  // The bus that the hang-up and the power-off after the last job go to: the system bus
  // unless a test gives one of its own.
  void UseBus(const QDBusConnection& bus);

  // Called after the window changed a setting the engine runs on (the check actions).
  void SetSettingsChanged(std::function<void(const TRegistryInfo&)> changed) {
    settingsChanged_ = std::move(changed);
  }

  // The list file dialogs' choice, for the window and for tests: sends the command.
  void ChooseListFile(TMonitorCode command, const std::string& path);

  // --- TWindowPost (the window's thread) ---
  void Post(TWindowMessage message) override;

  // --- TView (the window's thread) ---
  void BeginTreeUpdate() override;
  void EndTreeUpdate() override;
  void ClearTree() override;
  void AddJobNode(TJobNodeView node) override;
  void RemoveJobNode(TJobId job) override;
  void RemoveSkimblerNodes(TJobId job) override;
  void UpdateJobNode(TJobNodeView node) override;
  void RefreshJobNode(TJobNodeView node) override;
  void ShowJobPriority(TJobId job, int priority) override;
  void AddSkimblerNode(TSkimblerNodeView node) override;
  void RemoveSkimblerNode(TSkimblerId skimbler) override;
  void UpdateSkimblerNode(TSkimblerNodeView node) override;
  void ShowJobInfo(TJobInfoValues info) override;
  void ClearJobInfo() override;
  void CheckPriorityItem(int priority) override;
  void RebuildCopyURLMenu(std::vector<std::string> urls) override;
  void ShowSkimblerLog(TSkimblerId skimbler, std::vector<TLogLine> lines) override;
  void AppendLogLine(TSkimblerId skimbler, TLogLine line) override;
  void ShowInfoPage() override;
  void LoadBlockMap(TJobId job, std::vector<std::uint8_t> map) override;
  void ClearBlockMap() override;
  void MarkSkimblerCells(TJobId job, std::vector<TBlockCell> cells) override;
  void SetBlockCell(TJobId job, std::int64_t index, TCellValue value) override;
  void SetBlockCells(TJobId job, std::int64_t from, std::int64_t to, TCellValue value) override;
  void ShowTransferRate(std::int64_t bytesLastSecond, std::int64_t totalReceived) override;
  void ShowActivity(bool active) override;
  void SetActionFlags(TActionFlags flags) override;
  void ShowRunningHints(std::vector<std::string> lines) override;
  void ShowProgress(TProgressSnapshot progress) override;
  void ShowJobEnd(TJobProgress end) override;
  void AskFileExists(TFileQuestion question) override;
  void WithdrawQuestion(TQuestionId question) override;
  void ShowEditJobDialog(TJobEdit job) override;
  void CopyToClipboard(std::string text) override;
  void OpenFile(std::string path) override;
  void ExploreFolder(std::string folder) override;

 signals:
  // The program is to end now (the user confirmed, or the last job stopped after a stop-all
  // that was to end it).
  void ExitRequested();
  // The drop basket is to show or to hide (its action).
  void BasketVisibilityRequested(bool visible);
  // Jobs run or wait (the tray and the drop basket animate), or none does.
  void ActivityChanged(bool active);
  // The running jobs' lines changed.
  void RunningHintsChanged(const QString& text);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildActions();
  void BuildMenus();
  void BuildToolbar(const std::vector<std::uint8_t>& buttons);
  void BuildCentre();
  void BuildStatusBar();
  void BuildTray();
  // Status panels 2 and 3 follow the scheduled start and stop.
  void UpdateSchedulePanels();
  void RebuildInfoRows();
  void OnAction(int number);
  // The add job dialog: the open one in add mode, or a new one.
  TAddJobDialog* OpenAddJobDialog();
  void OnSelectionChanged();
  void SetFilter(int filter);
  // The top bar's two bands: which comes first and whether the second starts a row.
  void ArrangeBands(const TBarLayout& bar);
  TBarLayout CurrentBands() const;
  // The info list or the log list in the info panel, with its header button down.
  void ShowInfoPanelPage(bool log);
  void SetPartsEnabled(bool enabled);
  // Keeps the window disabled while the dialog shows.
  void CountWhileShown(TModelessDialog* dialog);
  void ShowMessage(const std::string& line);
  // A change of the clipboard: a URL of the listed file types becomes a job.
  void OnClipboardChanged();
  void ApplyFlags();
  void SortTree(int key, bool ascending);
  void OpenFindDialog();
  void OpenUserGuide();

  // The options dialog; on OK the settings, the window's looks and the engine follow.
  void OpenOptions();
  // The options dialog on one page, for the add job and add URL dialogs.
  std::function<bool(QWidget*)> EditSettingsPage(TOptionsScope scope);
  // Selects the job node the search finds; false when there is none.
  bool FindJobNode(const TFindRequest& request);
  void CopyLog();
  QTreeWidgetItem* JobItem(TJobId job) const;
  QTreeWidgetItem* SkimblerItem(TSkimblerId skimbler) const;
  void SetJobNode(QTreeWidgetItem* item, const TJobNodeView& node, bool images, bool texts);
  void SetSkimblerNode(QTreeWidgetItem* item, const TSkimblerNodeView& node);

  TRegistryInfo& settings_;
  TSend send_;
  std::function<void(const TRegistryInfo&)> settingsChanged_;

  std::array<QAction*, kActionCount> actions_{};
  std::array<QAction*, 6> priorityItems_{};
  QActionGroup* priorityGroup_ = nullptr;
  QMenu* copyURLMenu_ = nullptr;
  QMenu* jobMenu_ = nullptr;
  QMenu* sortMenu_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QToolBar* histogramBar_ = nullptr;
  std::array<QAction*, 6> filterButtons_{};
  QTreeWidget* tree_ = nullptr;
  QTreeWidget* info_ = nullptr;
  QTreeWidget* log_ = nullptr;
  QStackedWidget* infoPages_ = nullptr;
  QWidget* infoPanel_ = nullptr;   // header and pages
  QWidget* blockPanel_ = nullptr;  // header and block map
  QToolButton* infoButton_ = nullptr;
  QToolButton* logButton_ = nullptr;
  QAction* showInfoPanel_ = nullptr;
  QAction* showBlockPanel_ = nullptr;
  TBarLayout bands_;
  int disableCount_ = 0;
  std::unique_ptr<QDBusConnection> bus_;
  QSplitter* panels_ = nullptr;  // job panel | info panel
  QSplitter* client_ = nullptr;  // panels above the block map
  TBlockMapView* blockMap_ = nullptr;
  TSpeedHistogram* histogram_ = nullptr;
  std::array<QLabel*, 5> status_{};
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* trayMenu_ = nullptr;
  // The program's own copy (of a job's URL) is not captured from the clipboard.
  bool ignoreClipboard_ = false;
  QTimer* trayCycle_ = nullptr;
  int trayFrame_ = 0;
  // The question and message windows free themselves when they close.
  QPointer<TMessageDialog> messages_;
  QPointer<TFileExistsDialog> fileExists_;
  QPointer<TConfirmDeleteDialog> confirmDelete_;
  QPointer<TAddJobDialog> addJob_;
  QPointer<TFindDialog> findDialog_;
  QPointer<TColumnsDialog> columnsDialog_;
  QPointer<TToolbarDialog> toolbarDialog_;
  QPointer<TURLListDialog> urlList_;
  // The searched texts of this run.
  std::vector<std::string> findHistory_;
  QMenu* toolsMenu_ = nullptr;
  std::vector<QAction*> toolItems_;

  std::map<std::uint64_t, QTreeWidgetItem*> jobItems_;
  std::map<std::uint64_t, QTreeWidgetItem*> skimblerItems_;
  std::array<int, kInfoValueCount> rowOfColumn_{};  // -1: hidden
  TActionFlags flags_{};
  int filter_ = 0;
  int treeUpdates_ = 0;
  bool wasMaximized_ = false;
  std::string pendingListFile_;
  TSkimblerId shownLog_ = TSkimblerId::None;
  TJobId shownInfo_ = TJobId::None;
  std::vector<std::string> runningHints_;
  std::vector<std::string> messageLines_;
};

}  // namespace nsk::ui
