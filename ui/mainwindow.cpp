// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/mainwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QFileInfo>
#include <QPixmap>

#include <algorithm>
#include <QClipboard>
#include <QDBusConnection>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QTreeWidgetItemIterator>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "engine/urlintake.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "settings/windowlayout.h"
#include "ui/completion.h"
#include "ui/desktopurls.h"
#include "platform/commandline.h"
#include "platform/process.h"
#include "engine/pagelinks.h"
#include "engine/urllistfile.h"
#include "ui/dialogs/aboutbox.h"
#include "ui/dialogs/batchdialog.h"
#include "ui/dialogs/pagelinkdialog.h"
#include "ui/dialogs/urllistdialog.h"
#include "ui/dialogs/addjobdialog.h"
#include "ui/dialogs/columnsdialog.h"
#include "ui/dialogs/finddialog.h"
#include "ui/dialogs/optionsdialog.h"
#include "ui/dialogs/toolbardialog.h"
#include "ui/dialogs/toolsdialog.h"
#include "ui/dialogs/confirmdeletedialog.h"
#include "ui/dialogs/fileexistsdialog.h"
#include "ui/dialogs/messagedialog.h"
#include "ui/widgets/blockmapview.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/speedhistogram.h"
#include "ui/widgets/traymenu.h"

namespace nsk::ui {
namespace {

QString Q(std::string_view text) {
  // The explicit length means a string_view need not end in a null. The substrings of log lines in
  // AppendLogLine rely on this.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// This is the window's title at start and the title of the exit question's message box.
constexpr char kCaption[] = "Lumo下载器 1.10";
constexpr char kTrayHint[] = "Lumo下载器";
// The same filter serves the new, open and save-as file choosers for job lists.
constexpr char kListFilter[] = "Net Skimbler Job List File(*.mjl);;All Files(*.*)";

// Item data roles: the record's number and whether the node is a job's.
constexpr int kNumberRole = Qt::UserRole;

// These are the tooltips of the six filter buttons. Each index is also the filter number that
// SetFilter sends.
constexpr std::array<const char*, 6> kFilterHints = {
    "显示所有任务", "显示运行中的任务", "显示队列中的任务",
    "显示停止的任务", "显示出错的任务", "显示完成的任务",
};

// The tree's pictures are drawn once: a list of a thousand jobs would otherwise draw two
// thousand of them while it fills.
const QIcon& CachedJobState(int state) {
  static const std::array<QIcon, 5> icons = [] {
    std::array<QIcon, 5> a;
    for (int i = 0; i < 5; ++i) a[static_cast<std::size_t>(i)] = JobStateIcon(i);
    return a;
  }();
  static const QIcon none;
  // States outside 0..4 give the shared empty icon. SetJobNode passes StateImage - 1, so
  // StateImage 1 picks the first picture and 0 picks none.
  return state >= 0 && state < 5 ? icons[static_cast<std::size_t>(state)] : none;
}
const QIcon& CachedResumeState(int state) {
  static const std::array<QIcon, 3> icons = [] {
    std::array<QIcon, 3> a;
    for (int i = 0; i < 3; ++i) a[static_cast<std::size_t>(i)] = ResumeStateIcon(i);
    return a;
  }();
  static const QIcon none;
  // SetJobNode subtracts 6 from ResumeImage, so the values 6, 7 and 8 pick the three pictures and
  // any other value shows none.
  return state >= 0 && state < 3 ? icons[static_cast<std::size_t>(state)] : none;
}
const QIcon& CachedConnectionState(int state) {
  static const std::array<QIcon, 7> icons = [] {
    std::array<QIcon, 7> a;
    for (int i = 0; i < 7; ++i) a[static_cast<std::size_t>(i)] = ConnectionStateIcon(i);
    return a;
  }();
  static const QIcon none;
  // SetSkimblerNode subtracts 11, so connection images 11 to 17 pick the seven pictures and any
  // other value shows none.
  return state >= 0 && state < 7 ? icons[static_cast<std::size_t>(state)] : none;
}

QColor ColorOf(TColor c) {
  // Settings colours are stored as 0x00BBGGRR.
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

// A view's background: its colour unless that names a colour of the desktop's own (high byte
// set), which the view's palette already has, and the picture of the file tiled over it when
// the file exists and loads.
QBrush ViewBackground(const QPalette& palette, TColor color, const std::string& image) {
  // Any bit in the high byte selects the palette's Base colour. For example, 0x80000005 takes the
  // palette colour, while 0x00FFFFFF is white.
  const QColor base = (color & 0xFF000000u) ? palette.color(QPalette::Base) : ColorOf(color);
  QPixmap picture;
  // A missing file is skipped without trying to load it. A file that exists but fails to load
  // leaves the picture null, which gives the plain colour.
  if (!image.empty() && QFileInfo::exists(QString::fromStdString(image)))
    picture.load(QString::fromStdString(image));
  if (picture.isNull()) return QBrush(base);
  QBrush brush(base);
  brush.setTexture(picture);
  return brush;
}

// Keeps the main window disabled while the dialog is open; a dialog freed while open enables
// it again.
class TDisableWhileShown final : public QObject {
 public:
  // The helper's parent is the dialog, so it is destroyed with the dialog. Its destructor then
  // ends any disable it still holds.
  TDisableWhileShown(TModelessDialog* dialog, TMainWindow& window)
      : QObject(dialog), window_(window) {
    connect(dialog, &TModelessDialog::Shown, this, [this] { Open(true); });
    connect(dialog, &TModelessDialog::Hidden, this, [this] { Open(false); });
    // A dialog that is already visible will not emit Shown for the showing that has passed, so it
    // is counted at once.
    if (dialog->isVisible()) Open(true);
  }
  ~TDisableWhileShown() override { Open(false); }

 private:
  void Open(bool open) {
    // open_ makes repeated signals harmless: two Shown in a row disable only once, which keeps the
    // window's disable count balanced.
    if (open == open_) return;
    open_ = open;
    open ? window_.DisableMainWindow() : window_.EnableMainWindow();
  }
  TMainWindow& window_;
  bool open_ = false;
};

// A flat button of a panel's header.
QToolButton* HeaderButton(QWidget* parent, const char* name, const QIcon& icon,
                          const QString& text, const QString& hint) {
  // A button with an icon shows only the icon, and one without shows only its text. Having no
  // focus means clicking a header button does not take focus from the tree.
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  if (!icon.isNull()) {
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
  }
  if (!text.isEmpty()) b->setText(text);
  b->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
  b->setToolTip(hint);
  return b;
}

// A panel: a header strip above its view.
QWidget* Panel(QWidget* parent, QHBoxLayout*& header, QWidget* view) {
  // header is an out-parameter that receives the strip's layout for the caller to fill.
  // BuildCentre reuses one variable for all three panels, filling each header before building the
  // next panel.
  auto* panel = new QWidget(parent);
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* strip = new QFrame(panel);
  strip->setFrameShape(QFrame::StyledPanel);
  strip->setAutoFillBackground(true);
  strip->setBackgroundRole(QPalette::Button);
  header = new QHBoxLayout(strip);
  header->setContentsMargins(2, 0, 2, 0);
  header->setSpacing(1);
  v->addWidget(strip);
  // A null view gives a panel that is only its header strip.
  if (view) v->addWidget(view, 1);
  return panel;
}

}  // namespace

TMainWindow::TMainWindow(TRegistryInfo& settings, TSend send, QWidget* parent)
    : QMainWindow(parent), settings_(settings), send_(std::move(send)) {
  setWindowTitle(Q(kCaption));
  setWindowIcon(ApplicationIcon());
  setMinimumSize(kMinWindowWidth, kMinWindowHeight);
  resize(kDesignedWindowWidth, kDesignedWindowHeight);
  // -1 marks an info value that has no row; RebuildInfoRows assigns the rows.
  rowOfColumn_.fill(-1);
  // The build order matters. Actions come first, since the menus, toolbar and tray take their
  // pointers from actions_. The centre's views and the histogram made by BuildToolbar must exist
  // before ApplyViewLooks and RebuildInfoRows, and the menus must exist before RebuildToolsMenu
  // and ApplyFlags.
  BuildActions();
  BuildMenus();
  BuildCentre();
  // An empty saved list gets the default buttons. BuildToolbar then writes whichever list it shows
  // back into the settings.
  BuildToolbar(settings_.ToolBarButtons.empty() ? DefaultToolBarButtons()
                                                : settings_.ToolBarButtons);
  ArrangeBands(bands_);
  BuildStatusBar();
  BuildTray();
  ApplyViewLooks();
  RebuildInfoRows();
  RebuildToolsMenu();
  ApplyFlags();
}

TMainWindow::~TMainWindow() {
  // A link extraction still running ends before the window it reports to.
  for (QThread* worker : findChildren<QThread*>(Qt::FindDirectChildrenOnly)) worker->wait();
  // The dialogs go first, while the window they enable again is whole.
  const auto dialogs = findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
  // The list is taken before the loop starts, so deleting dialogs does not disturb it. Each
  // deletion also destroys that dialog's TDisableWhileShown.
  for (QDialog* d : dialogs) delete d;
}

// ---- building ----

void TMainWindow::BuildActions() {
  // actions_ is indexed by action number, and each action passes its own number to OnAction when
  // triggered.
  for (const TActionInfo& a : Actions()) {
    auto* action = new QAction(ActionIcon(a.Number), Q(a.Caption), this);
    action->setToolTip(Q(ActionHint(a)));
    action->setStatusTip(Q(ActionHint(a)));
    action->setCheckable(a.Checkable);
    const int number = a.Number;
    connect(action, &QAction::triggered, this, [this, number] { OnAction(number); });
    actions_[static_cast<std::size_t>(a.Number)] = action;
  }
  // The checkable actions start from the stored settings. setChecked does not emit triggered, so
  // OnAction does not run here.
  actions_[28]->setChecked(settings_.BasketVisible);
  actions_[30]->setChecked(settings_.ClipboardMonitor);
  actions_[31]->setChecked(settings_.ShutAfter);
  actions_[32]->setChecked(settings_.HangAfter);
  actions_[33]->setChecked(settings_.StartSchedule);
  actions_[34]->setChecked(settings_.StopSchedule);
}

void TMainWindow::BuildMenus() {
  // A negative number in a list adds a separator; any other number adds that action.
  const auto add = [this](QMenu* m, std::initializer_list<int> numbers) {
    for (int n : numbers) {
      if (n < 0)
        m->addSeparator();
      else
        m->addAction(actions_[static_cast<std::size_t>(n)]);
    }
  };
  QMenu* file = menuBar()->addMenu(Q("文件(&F)"));
  add(file, {1, 2, 3});
  // Import has no action number. It is therefore not in actions_, cannot be placed on the toolbar,
  // and is left alone by ApplyFlags.
  auto* import = file->addAction(Q("导入任务(&I)..."));
  import->setToolTip(Q("导入任务"));
  import->setStatusTip(Q("导入任务"));
  connect(import, &QAction::triggered, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, Q("导入任务"), QString(),
                                                      Q("Job Information(*.ji);;All Files(*.*)"));
    // An empty path means the chooser was cancelled.
    if (!path.isEmpty()) send_(mcImportJob{path.toStdString()});
  });
  add(file, {-1, 4, -1, 5, 6, -1, 7, 8, -1, 9});

  // The job menu has no entry in the menu bar. It pops up from the tree's context menu and from
  // the job panel's "任务" header button.
  jobMenu_ = new QMenu(this);
  add(jobMenu_, {10, 11, 12, 13, 14, -1, 15, 16, 17, -1, 22, 23, 24, 25, -1, 18, 19, -1});
  copyURLMenu_ = jobMenu_->addMenu(Q("复制URL(&C)"));
  QMenu* priority = jobMenu_->addMenu(Q("设置优先级(&i)"));
  priorityGroup_ = new QActionGroup(this);
  const std::array<const char*, 6> names = {"0 - 睡眠", "1 - 很低", "2 - 低",
                                            "3 - 普通", "4 - 高",   "5 - 很高"};
  // Priorities are listed from 5 down to 0, with a separator before 0, and 3 starts checked. The
  // group makes the entries exclusive.
  for (int p = 5; p >= 0; --p) {
    if (p == 0) priority->addSeparator();
    auto* item = priority->addAction(Q(names[static_cast<std::size_t>(p)]));
    item->setCheckable(true);
    item->setChecked(p == 3);
    priorityGroup_->addAction(item);
    priorityItems_[static_cast<std::size_t>(p)] = item;
    connect(item, &QAction::triggered, this, [this, p] {
      // The priority goes to FocusedJob. That job is set only when exactly one job, or exactly one
      // connection, is selected.
      const TTreeSelection s = Selection();
      send_(mcSetPriority{s.FocusedJob, static_cast<std::uint8_t>(p)});
    });
  }

  QMenu* jobs = menuBar()->addMenu(Q("任务(&J)"));
  add(jobs, {10, 11, 12, 13, 14, -1, 15, 16, 17, -1, 18, 19, -1, 20});
  QMenu* sort = sortMenu_ = jobs->addMenu(Q("排序(&S)"));
  const std::array<std::pair<const char*, const char*>, 4> sorts = {{
      {"根据名字升序排列(&S)", "根据名字降序排列(&D)"},
      {"根据任务状态升序排列(&o)", "根据任务状态降序排列(&e)"},
      {"根据续传状态升序排列(&r)", "根据续传状态降序排列(&c)"},
      {"根据优先级升序排列(&t)", "根据优先级降序排列(&n)"},
  }};
  // Sort keys 0 to 3 go to SortTree. The first four entries sort ascending, and the four after the
  // separator sort descending.
  for (int k = 0; k < 4; ++k)
    connect(sort->addAction(Q(sorts[static_cast<std::size_t>(k)].first)), &QAction::triggered,
            this, [this, k] { SortTree(k, true); });
  sort->addSeparator();
  for (int k = 0; k < 4; ++k)
    connect(sort->addAction(Q(sorts[static_cast<std::size_t>(k)].second)), &QAction::triggered,
            this, [this, k] { SortTree(k, false); });
  jobs->addSeparator();
  jobs->addAction(actions_[21]);

  QMenu* download = menuBar()->addMenu(Q("下载(&M)"));
  add(download, {22, 23, -1, 24, 25});
  QMenu* view = menuBar()->addMenu(Q("视图(&V)"));
  // The parts of the window the user may hide; the widgets exist by the time one toggles.
  const auto toggle = [&](const char* caption, const char* hint, auto target) {
    // All five view entries start checked, matching the parts shown at start. A getter that
    // returns null makes the toggle do nothing.
    auto* a = view->addAction(Q(caption));
    a->setCheckable(true);
    a->setChecked(true);
    a->setToolTip(Q(hint));
    a->setStatusTip(Q(hint));
    connect(a, &QAction::toggled, this, [target](bool on) {
      if (QWidget* w = target()) w->setVisible(on);
    });
    return a;
  };
  toggle("工具条(&T)", "显示/隐藏工具条", [this]() -> QWidget* { return toolbar_; });
  toggle("直方图(&H)", "显示/隐藏直方图", [this]() -> QWidget* { return histogramBar_; });
  // The two panel toggles are kept so the panels' own hide buttons can uncheck them. Unchecking
  // hides the panel through the same toggled handler and keeps the menu's check in step.
  showInfoPanel_ =
      toggle("信息面板(&I)", "显示/隐藏信息面板", [this]() -> QWidget* { return infoPanel_; });
  showBlockPanel_ =
      toggle("文件块面板(&F)", "显示/隐藏文件块面板", [this]() -> QWidget* { return blockPanel_; });
  toggle("状态条(&S)", "显示/隐藏状态条", [this]() -> QWidget* { return statusBar(); });
  add(view, {26, 27, -1, 28});
  QMenu* options = menuBar()->addMenu(Q("设置(&S)"));
  add(options, {29, -1, 30, 31, 32, 33, 34});
  toolsMenu_ = menuBar()->addMenu(Q("工具(&T)"));
  add(toolsMenu_, {35, -1});
  QMenu* help = menuBar()->addMenu(Q("帮助(&H)"));
  add(help, {36, -1});
  const auto link = [&](const char* caption, const char* target) {
    auto* a = help->addAction(Q(caption));
    QString hint = Q(caption);
    // The accelerator marker is stripped for the hint. For example, "发信给我(&S)" becomes "发信给我".
    hint.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    connect(a, &QAction::triggered, this,
            [target] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(target))); });
  };
  link("Lumo下载主页(&N)", kHomePageURL);
  link("发信给我(&S)", kMakerMailURL);
  help->addSeparator();
  add(help, {37});
}

void TMainWindow::BuildToolbar(const std::vector<std::uint8_t>& buttons) {
  // The toolbar is created on the first call only. Later calls, from ApplyLayout and the toolbar
  // dialog, replace only its contents.
  if (!toolbar_) {
    toolbar_ = addToolBar(Q("工具条"));
    toolbar_->setObjectName("toolbar");
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(24, 24));
  }
  toolbar_->clear();
  // Bytes from 1 to kLastActionNumber add that action. Any other byte, such as 0, adds a
  // separator.
  for (const std::uint8_t b : buttons) {
    if (b >= 1 && b <= kLastActionNumber)
      toolbar_->addAction(actions_[b]);
    else
      toolbar_->addSeparator();
  }
  // The list shown is stored on every call, including the default list at start and each change
  // made in the toolbar dialog.
  settings_.ToolBarButtons = buttons;
  // The speed histogram's band of the top bar.
  if (!histogramBar_) {
    histogram_ = new TSpeedHistogram(this);
    histogram_->setToolTip(Q("点击改变类型"));
    histogram_->setMinimumWidth(180);
    histogram_->setMinimumHeight(30);
    connect(histogram_, &TSpeedHistogram::TypeChanged, this,
            [this](int type) { settings_.HistogramType = type; });
    histogramBar_ = addToolBar(Q("直方图"));
    histogramBar_->setObjectName("histogram");
    histogramBar_->addWidget(histogram_);
    // Both bands move only within the top bar, where the user may reorder and wrap them.
    for (QToolBar* band : {toolbar_, histogramBar_}) {
      band->setMovable(true);
      band->setFloatable(false);
      band->setAllowedAreas(Qt::TopToolBarArea);
    }
  }
}

void TMainWindow::ArrangeBands(const TBarLayout& bar) {
  bands_ = bar;
  // Both bands are taken out and added back in the chosen order, because the main window orders a
  // toolbar area by the order in which bands are added.
  QToolBar* first = bar.ToolbarFirst ? toolbar_ : histogramBar_;
  QToolBar* second = bar.ToolbarFirst ? histogramBar_ : toolbar_;
  // Taking a band out hides it; it comes back as the view menu left it.
  const bool toolbarShown = !toolbar_->isHidden(), histogramShown = !histogramBar_->isHidden();
  for (QToolBar* band : {toolbar_, histogramBar_}) {
    // A break from an earlier arrangement is removed first. Without this, every call that asks for
    // a new row would add one more break.
    if (toolBarBreak(band)) removeToolBarBreak(band);
    removeToolBar(band);
  }
  addToolBar(Qt::TopToolBarArea, first);
  if (bar.SecondBandNewRow) addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, second);
  toolbar_->setVisible(toolbarShown);
  histogramBar_->setVisible(histogramShown);
  // The toolbar is as wide as its buttons. The chart takes the stored width when it leads a
  // shared row; else it fills what its row leaves.
  const bool chartSized = !bar.ToolbarFirst && !bar.SecondBandNewRow;
  histogram_->SetPreferredWidth(chartSized ? bar.FirstBandWidth : 0);
  histogram_->setSizePolicy(chartSized ? QSizePolicy::Preferred : QSizePolicy::Expanding,
                            QSizePolicy::Preferred);
}

TBarLayout TMainWindow::CurrentBands() const {
  // Where the user dragged the bands, when both show; else as they were arranged.
  if (toolbar_->isHidden() || histogramBar_->isHidden() || !isVisible()) return bands_;
  // Activating the layout brings the bands' geometry up to date before it is read.
  if (QLayout* l = layout()) l->activate();
  const QRect t = toolbar_->geometry(), h = histogramBar_->geometry();
  TBarLayout bar;
  bar.SecondBandNewRow = t.top() != h.top();
  // The bands are on separate rows when their tops differ, and then the higher one leads. On a
  // shared row the one further left leads. For example, both tops at 0 with the toolbar at x 0 and
  // the chart at x 300 give a shared row with the toolbar first.
  bar.ToolbarFirst = bar.SecondBandNewRow ? t.top() < h.top() : t.left() < h.left();
  // The width recorded is the toolbar's when it leads and the chart's otherwise. ArrangeBands uses
  // this width only when the chart leads a shared row.
  bar.FirstBandWidth = bar.ToolbarFirst ? t.width() : histogram_->width();
  return bar;
}

void TMainWindow::BuildCentre() {
  // The job panel: a header with the job menu, find and sort buttons; the six filter buttons
  // beside the job tree.
  auto* jobBody = new QWidget(this);
  auto* jobLayout = new QHBoxLayout(jobBody);
  jobLayout->setContentsMargins(0, 0, 0, 0);
  jobLayout->setSpacing(0);
  auto* filters = new QToolBar(jobBody);
  filters->setOrientation(Qt::Vertical);
  filters->setIconSize(QSize(16, 16));
  auto* filterGroup = new QActionGroup(this);
  for (int f = 0; f < 6; ++f) {
    auto* button = filters->addAction(FilterIcon(f), Q(kFilterHints[static_cast<std::size_t>(f)]));
    button->setCheckable(true);
    // Filter 0, which shows all jobs, is checked at start. The action group lets only one filter
    // be checked at a time.
    button->setChecked(f == 0);
    filterGroup->addAction(button);
    filterButtons_[static_cast<std::size_t>(f)] = button;
    connect(button, &QAction::triggered, this, [this, f] { SetFilter(f); });
  }
  jobLayout->addWidget(filters);
  tree_ = new QTreeWidget(jobBody);
  tree_->setColumnCount(3);
  tree_->setHeaderLabels({"!", "Description", "Working URL"});
  tree_->setColumnWidth(0, 30);
  tree_->setColumnWidth(1, 160);
  tree_->setColumnWidth(2, 160);
  // The expand arrows go in the Description column, which leaves column 0 for the priority digit
  // alone.
  tree_->setTreePosition(1);
  // Extended selection lets jobs and connections be selected together; Selection() sorts them into
  // their two lists.
  tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  tree_->setRootIsDecorated(true);
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  connect(tree_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { jobMenu_->popup(tree_->viewport()->mapToGlobal(at)); });
  jobLayout->addWidget(tree_);

  QHBoxLayout* header = nullptr;
  QWidget* jobPanel = Panel(this, header, jobBody);
  const auto below = [](QToolButton* b, QMenu* menu) {
    // A menu pops up just below the header button that opened it.
    menu->popup(b->mapToGlobal(QPoint(0, b->height())));
  };
  auto* jobs = HeaderButton(jobPanel, "JobsButton", {}, Q("任务"), {});
  connect(jobs, &QToolButton::clicked, this, [jobs, below, this] { below(jobs, jobMenu_); });
  auto* find = HeaderButton(jobPanel, "FindButton", ActionIcon(20), {}, Q("寻找任务"));
  // The find button runs the same handler as the menu's find entry, by triggering action 20.
  connect(find, &QToolButton::clicked, this, [this] { actions_[20]->trigger(); });
  auto* sort = HeaderButton(jobPanel, "SortButton", SortIcon(), {}, Q("排序"));
  connect(sort, &QToolButton::clicked, this, [sort, below, this] { below(sort, sortMenu_); });
  header->addWidget(jobs);
  header->addStretch(1);
  header->addWidget(find);
  header->addWidget(sort);

  // The info panel: the info list and the log list in one place, chosen by the header's
  // two buttons.
  info_ = new QTreeWidget(this);
  info_->setColumnCount(2);
  info_->setHeaderLabels({"Parameter", "Value"});
  info_->setColumnWidth(0, 120);
  info_->setRootIsDecorated(false);
  info_->setAlternatingRowColors(false);
  log_ = new QTreeWidget(this);
  log_->setColumnCount(2);
  log_->setHeaderLabels({"Time", "Infomation"});
  log_->setColumnWidth(0, 120);
  log_->setRootIsDecorated(false);
  log_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(log_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The log's menu is built on each request and exists only while exec runs.
    QMenu menu;
    auto* copy = menu.addAction(Q("复制到剪贴板(&C)"));
    copy->setToolTip(Q("复制日志到剪贴板"));
    connect(copy, &QAction::triggered, this, [this] { CopyLog(); });
    menu.exec(log_->viewport()->mapToGlobal(at));
  });
  infoPages_ = new QStackedWidget(this);
  infoPages_->addWidget(info_);
  infoPages_->addWidget(log_);
  infoPanel_ = Panel(this, header, infoPages_);
  infoButton_ = HeaderButton(infoPanel_, "InfoButton", {}, Q("信息"), {});
  logButton_ = HeaderButton(infoPanel_, "LogButton", {}, Q("日志"), {});
  // The button group makes the info and log buttons exclusive.
  auto* pages = new QButtonGroup(infoPanel_);
  for (QToolButton* b : {infoButton_, logButton_}) {
    b->setCheckable(true);
    pages->addButton(b);
    header->addWidget(b);
  }
  infoButton_->setChecked(true);
  connect(infoButton_, &QToolButton::clicked, this, [this] { ShowInfoPanelPage(false); });
  connect(logButton_, &QToolButton::clicked, this, [this] { ShowInfoPanelPage(true); });
  header->addStretch(1);
  auto* hideInfo =
      HeaderButton(infoPanel_, "HideInfoButton", HidePanelIcon(), {}, Q("显示/隐藏信息面板"));
  // The panel is hidden through the view menu's toggle, so the menu's check follows it.
  connect(hideInfo, &QToolButton::clicked, this, [this] { showInfoPanel_->setChecked(false); });
  header->addWidget(hideInfo);

  panels_ = new QSplitter(Qt::Horizontal, this);
  panels_->addWidget(jobPanel);
  panels_->addWidget(infoPanel_);
  panels_->setStretchFactor(0, 1);
  panels_->setStretchFactor(1, 0);
  // Children are not collapsible, and the info panel has a minimum width, so dragging the splitter
  // cannot shrink the panel below kMinInfoPanelWidth.
  panels_->setChildrenCollapsible(false);
  infoPanel_->setMinimumWidth(kMinInfoPanelWidth);

  // The block panel: its header and the block map.
  blockMap_ = new TBlockMapView(this);
  blockPanel_ = Panel(this, header, blockMap_);
  blockPanel_->setMinimumHeight(kMinBlockPanelHeight);
  header->addWidget(new QLabel(Q("文件块"), blockPanel_));
  header->addStretch(1);
  auto* hideBlocks =
      HeaderButton(blockPanel_, "HideBlockButton", HidePanelIcon(), {}, Q("显示/隐藏文件块面板"));
  connect(hideBlocks, &QToolButton::clicked, this, [this] { showBlockPanel_->setChecked(false); });
  header->addWidget(hideBlocks);

  client_ = new QSplitter(Qt::Vertical, this);
  client_->addWidget(panels_);
  client_->addWidget(blockPanel_);
  client_->setStretchFactor(0, 1);
  client_->setStretchFactor(1, 0);
  client_->setChildrenCollapsible(false);
  setCentralWidget(client_);
}

void TMainWindow::ShowInfoPanelPage(bool log) {
  // This also checks the matching header button, so a page chosen by code, as in ShowSkimblerLog,
  // shows in the header too.
  infoPages_->setCurrentWidget(log ? static_cast<QWidget*>(log_) : info_);
  (log ? logButton_ : infoButton_)->setChecked(true);
}

void TMainWindow::ApplyViewLooks() {
  // All looks are rebuilt from the settings on each call. The constructor calls it, and so does
  // OpenOptions after the options are stored.
  histogram_->SetScale(settings_.Scale);
  histogram_->SetType(settings_.HistogramType);
  histogram_->SetBackgroundColor(ColorOf(settings_.BackgroundColor));
  histogram_->SetScaleColor(ColorOf(settings_.ScaleColor));
  histogram_->SetPlotColor(ColorOf(settings_.PlotColor));
  histogram_->SetFontColor(ColorOf(settings_.FontColor));
  const auto look = [](QAbstractItemView* view, TColor color, const std::string& image) {
    QPalette p = view->palette();
    // The Base brush carries both the colour and the tiled picture, so the view's empty area shows
    // the picture too.
    p.setBrush(QPalette::Base, ViewBackground(p, color, image));
    view->setPalette(p);
  };
  look(tree_, settings_.ViewColors[static_cast<std::size_t>(TViewColor::Job)], settings_.JobBkImage);
  look(info_, settings_.ViewColors[static_cast<std::size_t>(TViewColor::Info)], settings_.InfoBkImage);
  look(log_, settings_.ViewColors[static_cast<std::size_t>(TViewColor::Log)], settings_.LogBkImage);
  const QBrush block = ViewBackground(
      blockMap_->palette(), settings_.ViewColors[static_cast<std::size_t>(TViewColor::Block)],
      settings_.BlockBkImage);
  // The block map takes the colour and the texture apart from the same brush. With no picture, the
  // texture is a null pixmap.
  blockMap_->SetBackgroundColor(block.color());
  blockMap_->SetBackgroundImage(block.texture());
}

void TMainWindow::DisableMainWindow() {
  // Disables nest. With three dialogs open, the parts are disabled once and enabled only when the
  // third closes.
  if (disableCount_++ == 0) SetPartsEnabled(false);
}

void TMainWindow::EnableMainWindow() {
  // An enable that arrives when the count is already zero is ignored, so the count never goes
  // below zero.
  if (disableCount_ > 0 && --disableCount_ == 0) SetPartsEnabled(true);
}

void TMainWindow::SetPartsEnabled(bool enabled) {
  // The parts, not the window: a disabled window would disable its dialogs too.
  const std::array<QWidget*, 5> parts = {menuBar(), toolbar_, histogramBar_, centralWidget(),
                                         statusBar()};
  // Turning each part on or off also covers that part's children.
  for (QWidget* part : parts) part->setEnabled(enabled);
}

void TMainWindow::UseBus(const QDBusConnection& bus) {
  // The copy is kept for Post, which uses it for completion messages in place of the system bus.
  bus_ = std::make_unique<QDBusConnection>(bus);
}

void TMainWindow::CountWhileShown(TModelessDialog* dialog) {
  // The helper is owned by the dialog through its QObject parent, so nothing here keeps it.
  new TDisableWhileShown(dialog, *this);
}

void TMainWindow::BuildStatusBar() {
  // The panels' widths are what they ask for; below that a narrow window clips their text
  // instead of drawing the panels over each other.
  for (std::size_t i = 0; i < status_.size(); ++i) {
    status_[i] = new QLabel(this);
    // Panels 2 and 3 hold 16-pixel icons, so they keep at least 20 pixels. The other panels may
    // shrink to 1.
    status_[i]->setMinimumWidth(i == 2 || i == 3 ? 20 : 1);
  }
  status_[1]->setText(Q(JobCountsText({0, 0, 0})));
  status_[4]->setText(Q("收到字节数:0"));
  status_[2]->setPixmap(StatusPanelIcon(2).pixmap(16, 16));
  status_[3]->setPixmap(StatusPanelIcon(3).pixmap(16, 16));
  // This runs after the labels exist, because it writes to status_[2] and status_[3].
  UpdateSchedulePanels();
  statusBar()->addWidget(status_[0]);
  // Panel 0 is the normal message area on the left. The others are permanent widgets on the right.
  for (std::size_t i = 1; i < status_.size(); ++i) statusBar()->addPermanentWidget(status_[i]);
}

void TMainWindow::UpdateSchedulePanels() {
  // On exactly while the schedule is; the hint names its time, and none while off.
  const auto panel = [](QLabel* label, bool on, const char* prefix, double time) {
    label->setEnabled(on);
    // For example, an enabled start schedule shows the hint "开始于 " followed by
    // FormatDuration(StartTime).
    label->setToolTip(on ? Q(prefix) + Q(FormatDuration(time)) : QString());
  };
  panel(status_[2], settings_.StartSchedule, "开始于 ", settings_.StartTime);
  panel(status_[3], settings_.StopSchedule, "停止于 ", settings_.StopTime);
}

void TMainWindow::BuildTray() {
  trayCycle_ = new QTimer(this);
  // The timer steps the tray's animation every half second while ShowActivity reports activity.
  trayCycle_->setInterval(500);
  // The menu serves the drop basket too, with or without a tray.
  trayMenu_ = new TTrayMenu(this);
  connect(trayMenu_->addAction(Q("显示主窗口")), &QAction::triggered, this,
          [this] { RestoreFromTray(); });
  // These actions are shared with the menus and the toolbar, so ApplyFlags sets their enabled
  // state in all of them.
  for (int n : {28, 15, 4, 6, 29, 12, 13})
    trayMenu_->addAction(actions_[static_cast<std::size_t>(n)]);
  trayMenu_->addSeparator();
  trayMenu_->addAction(actions_[37]);
  trayMenu_->addAction(actions_[9]);
  // The program's own copies are marked before they reach the clipboard.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
          [this] { OnClipboardChanged(); });
  // Without a system tray, tray_ stays null. The menu and the clipboard watch still work, and
  // ShowActivity never starts the timer.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  tray_ = new QSystemTrayIcon(TrayIdleIcon(), this);
  tray_->setToolTip(Q(kTrayHint));
  tray_->setContextMenu(trayMenu_);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger) ToggleTray();
  });
  connect(trayCycle_, &QTimer::timeout, this, [this] {
    const auto frames = TrayActivityFrames();
    if (frames.isEmpty()) return;
    // The frame number wraps around the frame list. With four frames it runs 1, 2, 3, 0, 1, and so
    // on.
    trayFrame_ = (trayFrame_ + 1) % static_cast<int>(frames.size());
    tray_->setIcon(frames[trayFrame_]);
  });
  tray_->show();
}

void TMainWindow::ApplyLayout(const TWindowLayout& layout) {
  setGeometry(layout.X, layout.Y, layout.Width, layout.Height);
  settings_.Columns = layout.Columns;
  settings_.InfoRowOfColumn = layout.InfoRowOfColumn;
  // The info rows are rebuilt from the layout's columns before the column widths are set.
  RebuildInfoRows();
  BuildToolbar(layout.ToolBarButtons);
  ArrangeBands(layout.Bar);
  for (int i = 0; i < 3; ++i) tree_->setColumnWidth(i, layout.TreeViewWidths[static_cast<std::size_t>(i)]);
  for (int i = 0; i < 2; ++i) {
    info_->setColumnWidth(i, layout.InfoListWidths[static_cast<std::size_t>(i)]);
    log_->setColumnWidth(i, layout.LogListWidths[static_cast<std::size_t>(i)]);
  }
  // The splitters are sized from the window size, raised to the minimum. For example, a width of
  // 900 with an info panel of 250 gives 650 and 250. The floor of 1 keeps the first part positive
  // when the panel is wider than the window.
  const int width = std::max(layout.Width, kMinWindowWidth);
  const int height = std::max(layout.Height, kMinWindowHeight);
  panels_->setSizes({std::max(width - layout.InfoPanelWidth, 1), layout.InfoPanelWidth});
  client_->setSizes({std::max(height - layout.BlockPanelHeight, 1), layout.BlockPanelHeight});
}

TWindowLayout TMainWindow::CurrentLayout() const {
  TWindowLayout layout;
  // The normal geometry: a maximised window comes back at the size it had before.
  const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
  layout.X = r.x();
  layout.Y = r.y();
  layout.Width = r.width();
  layout.Height = r.height();
  layout.Bar = CurrentBands();
  layout.ToolBarButtons = settings_.ToolBarButtons;
  for (int i = 0; i < 3; ++i) layout.TreeViewWidths[static_cast<std::size_t>(i)] = tree_->columnWidth(i);
  for (int i = 0; i < 2; ++i) {
    layout.InfoListWidths[static_cast<std::size_t>(i)] = info_->columnWidth(i);
    layout.LogListWidths[static_cast<std::size_t>(i)] = log_->columnWidth(i);
  }
  const QList<int> panels = panels_->sizes();
  // A panel that is hidden or has size 0 leaves the field as TWindowLayout starts it, so the
  // stored width is never zero.
  if (panels.size() == 2 && panels[1] > 0) layout.InfoPanelWidth = panels[1];
  const QList<int> client = client_->sizes();
  if (client.size() == 2 && client[1] > 0) layout.BlockPanelHeight = client[1];
  layout.Columns = settings_.Columns;
  layout.InfoRowOfColumn = settings_.InfoRowOfColumn;
  return layout;
}

void TMainWindow::RebuildInfoRows() {
  info_->clear();
  rowOfColumn_.fill(-1);
  int row = 0;
  for (const TInfoColumn& c : settings_.Columns) {
    // Hidden columns and ids outside 0..kInfoValueCount-1 get no row. Rows are numbered in
    // settings order among the visible columns. For example, columns 3 (shown), 1 (hidden) and 0
    // (shown) give row 0 to id 3 and row 1 to id 0.
    if (!c.Visible || c.Id < 0 || c.Id >= kInfoValueCount) continue;
    // The value cell stays empty until ShowJobInfo fills it.
    auto* item = new QTreeWidgetItem(info_, {Q(InfoColumnLabel(c.Id)), QString()});
    item->setIcon(0, MainImageIcon(40));
    rowOfColumn_[static_cast<std::size_t>(c.Id)] = row++;
  }
}

// ---- what the user does ----

TTreeSelection TMainWindow::Selection() const {
  TTreeSelection s;
  for (QTreeWidgetItem* item : tree_->selectedItems()) {
    const auto number = item->data(0, kNumberRole).toULongLong();
    // Top-level items are jobs and child items are their connections. Each item's number is stored
    // under kNumberRole when it is added.
    if (!item->parent())
      s.Jobs.push_back(TJobId{number});
    else
      s.Skimblers.push_back(TSkimblerId{number});
  }
  // A job is focused only when exactly one job and no connection is selected, or when exactly one
  // connection is selected, in which case its job is focused. Two jobs, or a mix of jobs and
  // connections, leave both focused ids unset.
  if (s.Jobs.size() == 1 && s.Skimblers.empty()) s.FocusedJob = s.Jobs.front();
  if (s.Jobs.empty() && s.Skimblers.size() == 1) {
    s.FocusedSkimbler = s.Skimblers.front();
    if (QTreeWidgetItem* item = SkimblerItem(s.FocusedSkimbler); item && item->parent())
      s.FocusedJob = TJobId{item->parent()->data(0, kNumberRole).toULongLong()};
  }
  return s;
}

void TMainWindow::OnSelectionChanged() {
  const TTreeSelection s = Selection();
  send_(mcSelectionChanged{s.Jobs, s.Skimblers});
}

void TMainWindow::SetFilter(int filter) {
  // The filter already in force posts nothing.
  if (filter == filter_) return;
  filter_ = filter;
  send_(mcSetFilter{static_cast<std::uint8_t>(filter)});
}

void TMainWindow::ChooseListFile(TMonitorCode command, const std::string& path) {
  // The path is kept until the engine answers; TListFileAnswerMessage clears it.
  pendingListFile_ = path;
  // Only these three codes send a command. Any other code only records the path.
  if (command == TMonitorCode::mcNewList) send_(mcNewList{path});
  if (command == TMonitorCode::mcOpenList) send_(mcOpenList{path});
  if (command == TMonitorCode::mcSaveListAs) send_(mcSaveListAs{path});
}

TAddJobDialog* TMainWindow::AddJobDialog() const { return addJob_; }

TAddJobDialog* TMainWindow::OpenAddJobDialog() {
  // Only one add-job dialog exists at a time. Later calls bring the same dialog forward.
  if (!addJob_) {
    addJob_ = new TAddJobDialog(
        settings_, [this](TJobEdit job) { send_(mcAddJob{std::move(job)}); },
        [this](const std::string& url) { RememberURL(settings_, url); }, this);
    // The dialog can open the category or proxy options pages, which store and report changed
    // settings.
    addJob_->SetEditCategories(EditSettingsPage(TOptionsScope::CategoriesOnly));
    addJob_->SetEditProxies(EditSettingsPage(TOptionsScope::ProxiesOnly));
    CountWhileShown(addJob_);
    addJob_->show();
  }
  addJob_->raise();
  addJob_->activateWindow();
  return addJob_;
}

void TMainWindow::AcceptURL(const std::string& url, const std::string& comment,
                            const std::string& referer) {
  // A URL or referer that fails the acceptance check is dropped as one naming no file is;
  // with confirmation the dialog still opens, without its row.
  const bool urlOk = URLInputProblem(url) == TInputProblem::None;
  // A referer that fails the check is dropped on its own, and an acceptable URL still goes ahead
  // without it.
  const std::string safeReferer =
      TextInputProblem(referer) == TInputProblem::None ? referer : std::string();
  if (settings_.Confirm) {
    TAddJobDialog* dialog = OpenAddJobDialog();
    if (urlOk) dialog->AppendURL(url, comment, safeReferer);
  } else if (urlOk) {
    AddURLJob(url, comment, safeReferer);
  }
}

void TMainWindow::OnClipboardChanged() {
  // std::exchange reads the flag and clears it in one step, so only the one change caused by
  // CopyToClipboard is skipped.
  const bool own = std::exchange(ignoreClipboard_, false);
  if (own || !settings_.ClipboardMonitor) return;
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data || !data->hasText()) return;
  const std::string text = data->text().toStdString();
  // The clipboard's whole text is offered as a single URL, and only when ClipboardCaptures accepts
  // it.
  if (ClipboardCaptures(text, settings_.FileType, settings_.SecureHttp)) AcceptURL(text, "", "");
}

void TMainWindow::RequestExit() {
  // The StopAll flag is on only when there is something to stop. With nothing to stop, the exit
  // goes ahead at once.
  if (!flags_[TAction::StopAll]) {
    emit ExitRequested();
    return;
  }
  // Jobs run or wait: stopping them all ends the program once they have stopped.
  if (QMessageBox::question(this, Q(kCaption), Q("停止所有任务?"),
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
    send_(mcStopAll{true});
}

QWidget* TMainWindow::BasketButton() const {
  // The result is null when the toolbar does not hold the basket action or its button is hidden.
  QWidget* button = toolbar_->widgetForAction(actions_[28]);
  return button && button->isVisible() ? button : nullptr;
}

QString TMainWindow::RunningHintsText() const {
  QStringList lines;
  for (const auto& l : runningHints_) lines << Q(l);
  // The engine sends a line saying so when nothing runs.
  return lines.join('\n');
}

void TMainWindow::ShowURLList(TURLTriples triples) {
  // Lists that come while the dialog is open join it: one dialog, however many callers.
  if (!urlList_) {
    urlList_ = new TURLListDialog(
        settings_, [this](mcAddJobs jobs) { send_(std::move(jobs)); },
        [this](const std::string& url) { RememberURL(settings_, url); }, this);
    CountWhileShown(urlList_);
    urlList_->show();
  }
  // AddTriples appends, so the triples add to whatever rows the open dialog already has.
  urlList_->AddTriples(triples);
  urlList_->raise();
  urlList_->activateWindow();
}

void TMainWindow::AddURLJob(const std::string& url, const std::string& comment,
                            const std::string& referer) {
  auto job = BuildURLJob(settings_, url, comment, referer);
  // BuildURLJob gives nothing when no job can be built, and then nothing is sent.
  if (!job) return;
  send_(mcAddJob{std::move(*job)});
}

void TMainWindow::OnAction(int number) {
  // Actions that ActionCommand maps to an engine command for the selection are sent and end here.
  // The switch handles the actions that need the window.
  if (const auto command = ActionCommand(number, Selection())) {
    send_(*command);
    return;
  }
  switch (number) {
    case 1:
    case 3: {
      // Action 1 makes a new list and suggests "Untitled.mjl". Action 3 saves under a new name and
      // starts with no name.
      const QString path = QFileDialog::getSaveFileName(
          this, Q("保存任务列表为"), number == 1 ? QStringLiteral("Untitled.mjl") : QString(),
          Q(kListFilter));
      if (!path.isEmpty())
        ChooseListFile(number == 1 ? TMonitorCode::mcNewList : TMonitorCode::mcSaveListAs,
                       path.toStdString());
      break;
    }
    case 2: {
      const QString path =
          QFileDialog::getOpenFileName(this, Q("打开任务列表"), QString(), Q(kListFilter));
      if (!path.isEmpty()) ChooseListFile(TMonitorCode::mcOpenList, path.toStdString());
      break;
    }
    case 7:
      // This opens history.htm from the program's folder with the desktop's handler for local
      // files.
      QDesktopServices::openUrl(
          QUrl::fromLocalFile(QString::fromStdString(ProgramFolder() + "history.htm")));
      break;
    case 9:
      RequestExit();
      break;
    case 15:
      // The clipboard's text comes as the first URL when it is one.
      OpenAddJobDialog()->AppendURL(QApplication::clipboard()->text().trimmed().toStdString(), "",
                                    "");
      break;
    case 21: {
      // Every job node; connection nodes stay unselected.
      tree_->clearSelection();
      for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        // The first job becomes current without changing the selection, and then every job is
        // selected in turn.
        if (i == 0) tree_->setCurrentItem(tree_->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
        tree_->topLevelItem(i)->setSelected(true);
      }
      break;
    }
    case 28:
      // By the time triggered fires, the check state has already flipped, so it is read as the new
      // value.
      settings_.BasketVisible = actions_[28]->isChecked();
      emit BasketVisibilityRequested(settings_.BasketVisible);
      break;
    case 30: settings_.ClipboardMonitor = actions_[30]->isChecked(); break;
    case 31: settings_.ShutAfter = actions_[31]->isChecked(); break;
    case 32: settings_.HangAfter = actions_[32]->isChecked(); break;
    case 33:
      settings_.StartSchedule = actions_[33]->isChecked();
      UpdateSchedulePanels();
      break;
    case 34:
      settings_.StopSchedule = actions_[34]->isChecked();
      UpdateSchedulePanels();
      break;
    case 4: {
      TPageLinkDialog dialog(settings_, settings_.PageHistory, this);
      const int result = dialog.exec();
      // The page history is stored even when the dialog is cancelled.
      settings_.PageHistory = dialog.PageHistory();
      if (result == QDialog::Accepted) ExtractLinks(dialog.Page(), dialog.Referer());
      return;
    }
    case 5: {
      const QString path = QFileDialog::getOpenFileName(
          this, Q("打开URL列表"), QString(), QStringLiteral("URL List File(*.lst);;All Files(*.*)"));
      if (path.isEmpty()) return;
      // ReadURLListFile gives nothing for a file it cannot use, and the user then gets a message
      // naming the file.
      if (auto items = ReadURLListFile(path.toStdString(), settings_.SecureHttp))
        ShowURLList(std::move(*items));
      else
        ShowMessage("文件:\"" + path.toStdString() + "\" 无效!");
      return;
    }
    case 6: {
      TBatchDialog dialog(settings_.SecureHttp, this);
      if (dialog.exec() == QDialog::Accepted) ShowURLList(dialog.Triples());
      return;
    }
    case 20:
      OpenFindDialog();
      return;
    case 26:
      // Only one toolbar dialog exists at a time. Each change it makes rebuilds the toolbar at
      // once through BuildToolbar, which also stores the buttons.
      if (!toolbarDialog_) {
        toolbarDialog_ = new TToolbarDialog(
            settings_.ToolBarButtons,
            [this](const std::vector<std::uint8_t>& buttons) { BuildToolbar(buttons); }, this);
        CountWhileShown(toolbarDialog_);
        toolbarDialog_->show();
      }
      toolbarDialog_->raise();
      return;
    case 27:
      if (!columnsDialog_) {
        columnsDialog_ = new TColumnsDialog(
            settings_.Columns,
            [this](const TColumnsChoice& choice) {
              settings_.Columns = choice.Columns;
              settings_.InfoRowOfColumn = choice.InfoRowOfColumn;
              RebuildInfoRows();
              // The engine sends the shown job's values again into the new rows.
              OnSelectionChanged();
            },
            this);
        CountWhileShown(columnsDialog_);
        columnsDialog_->show();
      }
      columnsDialog_->raise();
      return;
    case 29:
      OpenOptions();
      return;
    case 35: {
      // The modal dialog works on a copy of the list. Only an accepted run replaces the settings
      // and rebuilds the menu, and that run then reaches the settings report below.
      TToolsDialog dialog(settings_.ExtToolMenu, this);
      if (dialog.exec() != QDialog::Accepted) return;
      settings_.ExtToolMenu = dialog.Tools();
      RebuildToolsMenu();
      break;
    }
    case 36:
      OpenUserGuide();
      return;
    case 37: {
      TAboutBox about(this);
      about.exec();
      return;
    }
    default:
      return;
  }
  // Only the cases that break get this far. Of those, 28, 30 to 34 and 35 report the changed
  // settings. Cases 1, 2, 3, 7, 9, 15 and 21 also break, but they change no setting and so report
  // nothing.
  if ((number >= 28 || number == 35) && settingsChanged_) settingsChanged_(settings_);
}

void TMainWindow::OpenOptions() {
  TOptionsDialog dialog(settings_, TOptionsScope::All, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The form is stored for every scope before the window applies it.
  StoreOptions(dialog.Form(), settings_, TOptionsScope::All);
  // The window takes the new looks and check states at once.
  ApplyViewLooks();
  UpdateSchedulePanels();
  const std::pair<int, bool> checks[] = {{30, settings_.ClipboardMonitor}, {31, settings_.ShutAfter},
                                         {32, settings_.HangAfter}, {33, settings_.StartSchedule},
                                         {34, settings_.StopSchedule}};
  // setChecked does not emit triggered, so the settings just stored are not written again through
  // OnAction.
  for (const auto& [number, on] : checks) actions_[static_cast<std::size_t>(number)]->setChecked(on);
  // The engine takes the settings as one value, then shows the selection again and starts
  // what the new limits allow.
  if (settingsChanged_) settingsChanged_(settings_);
  OnSelectionChanged();
  send_(mcStartNext{});
}

std::function<bool(QWidget*)> TMainWindow::EditSettingsPage(TOptionsScope scope) {
  // The callable keeps this and the scope. It returns true only after an accepted dialog has been
  // stored and reported, so the caller learns whether the settings changed.
  return [this, scope](QWidget* parent) {
    TOptionsDialog dialog(settings_, scope, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    StoreOptions(dialog.Form(), settings_, scope);
    if (settingsChanged_) settingsChanged_(settings_);
    return true;
  };
}

void TMainWindow::ExtractLinks(std::string page, std::string referer) {
  // The parser can take long over a hostile page; the window goes on meanwhile and the URL
  // list opens when the links are there.
  auto links = std::make_shared<TURLTriples>();
  // The page and referer are moved into the thread and SecureHttp is copied, so the worker reads
  // nothing of the window while it runs.
  QThread* worker = QThread::create([page = std::move(page), referer = std::move(referer), links,
                                     secureHttp = settings_.SecureHttp] {
    *links = ExtractPageLinks(page, referer, secureHttp);
  });
  // Having this window as parent lets the destructor find the thread and wait for it.
  worker->setParent(this);
  // The finished signal arrives on the window's thread through the context object, so ShowURLList
  // runs where the widgets live.
  connect(worker, &QThread::finished, this, [this, worker, links] {
    // deleteLater is used because the thread object is still delivering its finished signal.
    worker->deleteLater();
    ShowURLList(std::move(*links));
  });
  worker->start();
}

void TMainWindow::OpenUserGuide() {
  // The guide lives in the share folder beside the program's bin folder (installed, or the
  // build tree's copy); a guide that is not there opens nothing.
  const QString guide = QCoreApplication::applicationDirPath() +
                        QStringLiteral("/../share/netskimbler/guide/index.html");
  // canonicalFilePath resolves the ".." in the path before it is opened.
  if (QFileInfo::exists(guide)) QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(guide).canonicalFilePath()));
}

void TMainWindow::OpenFindDialog() {
  if (!findDialog_) {
    findDialog_ = new TFindDialog(
        findHistory_, [this](const TFindRequest& r) { return FindJobNode(r); }, this);
    CountWhileShown(findDialog_);
    findDialog_->show();
  }
  findDialog_->raise();
  findDialog_->activateWindow();
}

bool TMainWindow::FindJobNode(const TFindRequest& request) {
  // The tree in its order, jobs and their connections; the search starts at the selected
  // node.
  std::vector<TFindNode> nodes;
  std::vector<QTreeWidgetItem*> items;
  std::optional<std::size_t> start;
  QTreeWidgetItem* current = tree_->currentItem();
  // A current item that is not selected does not count. The first selected item is used instead,
  // and with nothing selected the search has no start.
  if (current && !current->isSelected()) current = nullptr;
  if (!current && !tree_->selectedItems().isEmpty()) current = tree_->selectedItems().front();
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    if (*it == current) start = items.size();
    // A node counts as a job when it is top-level. Its text is the Description column.
    nodes.push_back({(*it)->parent() == nullptr, (*it)->text(1).toStdString()});
    items.push_back(*it);
  }
  // found is an index into nodes, and items shares the same indexes.
  const auto found = FindJob(nodes, start, request.Text, request.Direction, request.Whole);
  if (!found) return false;
  QTreeWidgetItem* item = items[*found];
  // The found node replaces the whole selection and becomes the current item.
  tree_->clearSelection();
  tree_->setCurrentItem(item);
  item->setSelected(true);
  tree_->scrollToItem(item);
  return true;
}

void TMainWindow::RebuildToolsMenu() {
  // Only the tool entries are removed and deleted. Action 35 and its separator stay.
  for (QAction* a : toolItems_) {
    toolsMenu_->removeAction(a);
    delete a;
  }
  toolItems_.clear();
  for (const TExeFileInfo& tool : settings_.ExtToolMenu) {
    auto* item = toolsMenu_->addAction(Q(tool.Title));
    item->setToolTip(Q(tool.Title));
    item->setStatusTip(Q(tool.Title));
    // The tool is captured by value, so an entry keeps its program until the menu is rebuilt.
    connect(item, &QAction::triggered, this, [this, tool] {
      // A program with its arguments, never a command line for a shell.
      if (StartDetached(tool.ProgramFile, SplitCommandLine(tool.Params), tool.Workdir) != 0)
        ShowMessage("程序:\"" + tool.ProgramFile + "\" 无法运行!");
    });
    toolItems_.push_back(item);
  }
}

void TMainWindow::SortTree(int key, bool ascending) {
  const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
  switch (key) {
    // Priorities are single digits, 0 to 5, so sorting the text of column 0 gives numeric order.
    case 0: tree_->sortItems(1, order); break;  // name
    case 3: tree_->sortItems(0, order); break;  // priority
    default: {
      // Job state (1) or resume state (2): the node's images, kept in the item's data.
      const int role = key == 1 ? kNumberRole + 1 : kNumberRole + 2;
      QList<QTreeWidgetItem*> items;
      while (tree_->topLevelItemCount() > 0) items.push_back(tree_->takeTopLevelItem(0));
      std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const int x = a->data(0, role).toInt(), y = b->data(0, role).toInt();
        return ascending ? x < y : x > y;
      });
      tree_->addTopLevelItems(items);
      break;
    }
  }
}

void TMainWindow::CopyLog() {
  QStringList lines;
  for (int i = 0; i < log_->topLevelItemCount(); ++i)
    lines << log_->topLevelItem(i)->text(0) + ' ' + log_->topLevelItem(i)->text(1);
  // The lines are joined with CR LF, and each line is the time and the message separated by a
  // blank.
  QApplication::clipboard()->setText(lines.join("\r\n"));
}

void TMainWindow::ApplyFlags() {
  for (const TActionInfo& a : Actions())
    actions_[static_cast<std::size_t>(a.Number)]->setEnabled(ActionEnabled(a, flags_));
  copyURLMenu_->setEnabled(flags_[TAction::CopyURL]);
  for (QAction* item : priorityItems_) item->setEnabled(flags_[TAction::SetPriority]);
}

void TMainWindow::HideToTray() {
  // The maximised state is recorded so that RestoreFromTray brings the window back maximised.
  wasMaximized_ = isMaximized();
  // Without a tray the window only minimises, so that it can always be found again.
  if (tray_ && tray_->isVisible())
    hide();
  else
    showMinimized();
}

void TMainWindow::ToggleTray() {
  if (isHidden() || isMinimized())
    RestoreFromTray();
  else
    HideToTray();
}

void TMainWindow::RestoreFromTray() {
  if (wasMaximized_)
    showMaximized();
  else
    showNormal();
  raise();
  activateWindow();
}

void TMainWindow::closeEvent(QCloseEvent* event) {
  // Closing only hides the window; the exit action ends the program.
  event->ignore();
  HideToTray();
}

void TMainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Minimising while the tray shows also hides the window. singleShot(0) delays the hide until the
  // state change has finished being handled.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_ && tray_->isVisible())
    QTimer::singleShot(0, this, [this] { hide(); });
}

void TMainWindow::ShowMessage(const std::string& line) {
  // messageLines_ keeps every line, and the dialog is created once, on the first message.
  messageLines_.push_back(line);
  if (!messages_) {
    messages_ = new TMessageDialog(this);
    CountWhileShown(messages_);
  }
  messages_->AddLine(line);
  // The notice came without the user asking: the program comes to the front with it.
  messages_->raise();
  messages_->activateWindow();
}

// ---- the engine's window messages ----

void TMainWindow::Post(TWindowMessage message) {
  // A message can have a notice text and its own handling as well. The notice is shown first.
  if (auto text = NoticeText(message)) ShowMessage(*text);
  if (const auto* c = std::get_if<TJobCountsMessage>(&message)) {
    status_[1]->setText(Q(JobCountsText(*c)));
  } else if (const auto* d = std::get_if<TConfirmDeleteMessage>(&message)) {
    if (!confirmDelete_) {
      confirmDelete_ = new TConfirmDeleteDialog(
          [this](std::vector<TJobId> jobs, bool keep) {
            send_(mcDeleteJobs{std::move(jobs), keep});
          },
          this);
      CountWhileShown(confirmDelete_);
    }
    confirmDelete_->Offer(*d);
  } else if (const auto* a = std::get_if<TListFileAnswerMessage>(&message)) {
    // The title changes when the answer switched lists or was not refused. The pending path is
    // cleared in every case.
    if (a->Switched() || !a->Refused) setWindowTitle(Q(a->Title));
    pendingListFile_.clear();
  } else if (std::holds_alternative<TCloseProgramMessage>(message)) {
    emit ExitRequested();
  } else {
    // All jobs done (hang-up, shut-down countdown, exit) and the countdown's own message.
    HandleCompletionMessage(*this, *this, message,
                            {settings_.HangAfter, settings_.ShutAfter, settings_.ExitAfter},
                            [this] { emit ExitRequested(); },
                            bus_ ? *bus_ : QDBusConnection::systemBus());
  }
}

// ---- the engine's view calls ----

QTreeWidgetItem* TMainWindow::JobItem(TJobId job) const {
  const auto it = jobItems_.find(ToNumber(job));
  return it == jobItems_.end() ? nullptr : it->second;
}

QTreeWidgetItem* TMainWindow::SkimblerItem(TSkimblerId skimbler) const {
  const auto it = skimblerItems_.find(ToNumber(skimbler));
  return it == skimblerItems_.end() ? nullptr : it->second;
}

void TMainWindow::SetJobNode(QTreeWidgetItem* item, const TJobNodeView& node, bool images,
                             bool texts) {
  // The two flags let an update change one side only: UpdateJobNode changes the images and
  // RefreshJobNode changes the texts.
  if (texts) {
    item->setText(0, Q(node.Priority));
    item->setText(1, Q(node.Name));
  }
  if (images) {
    // The state beside the name; the resume state in the column a job node leaves empty,
    // so that the "!" column keeps its digit.
    item->setIcon(1, CachedJobState(node.StateImage - 1));
    item->setIcon(2, CachedResumeState(node.ResumeImage - 6));
    item->setData(0, kNumberRole + 1, node.StateImage);
  }
  // The resume number is stored on every call, even when images is false.
  item->setData(0, kNumberRole + 2, node.ResumeImage);
}

void TMainWindow::SetSkimblerNode(QTreeWidgetItem* item, const TSkimblerNodeView& node) {
  item->setText(1, Q(node.Text));
  item->setText(2, Q(node.WorkingURL));
  item->setToolTip(1, Q(node.WorkingURL));
  item->setToolTip(2, Q(node.WorkingURL));
  item->setIcon(1, CachedConnectionState(node.StateImage - 11));
}

void TMainWindow::BeginTreeUpdate() {
  // Begin and end calls nest, and drawing resumes only when the outermost pair ends.
  if (treeUpdates_++ == 0) tree_->setUpdatesEnabled(false);
}
void TMainWindow::EndTreeUpdate() {
  if (treeUpdates_ > 0 && --treeUpdates_ == 0) tree_->setUpdatesEnabled(true);
}
void TMainWindow::ClearTree() {
  // Signals are blocked so that clearing the tree does not send a selection change.
  const QSignalBlocker quiet(tree_);
  tree_->clear();
  jobItems_.clear();
  skimblerItems_.clear();
}
void TMainWindow::AddJobNode(TJobNodeView node) {
  // A job that is already shown is not added again.
  if (JobItem(node.Job)) return;
  auto* item = new QTreeWidgetItem(tree_);
  item->setData(0, kNumberRole, static_cast<qulonglong>(ToNumber(node.Job)));
  SetJobNode(item, node, true, true);
  jobItems_[ToNumber(node.Job)] = item;
}
void TMainWindow::RemoveJobNode(TJobId job) {
  QTreeWidgetItem* item = JobItem(job);
  if (!item) return;
  // The children's ids leave the map before the job item is deleted, and deleting it deletes its
  // children. Neither map then points at a deleted item.
  for (int i = 0; i < item->childCount(); ++i)
    skimblerItems_.erase(item->child(i)->data(0, kNumberRole).toULongLong());
  jobItems_.erase(ToNumber(job));
  delete item;
}
void TMainWindow::RemoveSkimblerNodes(TJobId job) {
  QTreeWidgetItem* item = JobItem(job);
  if (!item) return;
  // The first child is taken each time because deleting a child shifts the rest down.
  while (item->childCount() > 0) {
    QTreeWidgetItem* child = item->child(0);
    skimblerItems_.erase(child->data(0, kNumberRole).toULongLong());
    delete child;
  }
}
void TMainWindow::UpdateJobNode(TJobNodeView node) {
  if (QTreeWidgetItem* item = JobItem(node.Job)) SetJobNode(item, node, true, false);
}
void TMainWindow::RefreshJobNode(TJobNodeView node) {
  if (QTreeWidgetItem* item = JobItem(node.Job)) SetJobNode(item, node, false, true);
}
void TMainWindow::ShowJobPriority(TJobId job, int priority) {
  if (QTreeWidgetItem* item = JobItem(job)) item->setText(0, QString::number(priority));
  const int row = rowOfColumn_[static_cast<std::size_t>(TInfoColumnId::Priority)];
  // The info row changes too, but only when the priority column is visible and this job is the one
  // shown.
  if (row >= 0 && job == shownInfo_) info_->topLevelItem(row)->setText(1, QString::number(priority));
}
void TMainWindow::AddSkimblerNode(TSkimblerNodeView node) {
  QTreeWidgetItem* parent = JobItem(node.Job);
  // A connection whose job is not shown, or that is already shown, is ignored.
  if (!parent || SkimblerItem(node.Skimbler)) return;
  auto* item = new QTreeWidgetItem(parent);
  item->setData(0, kNumberRole, static_cast<qulonglong>(ToNumber(node.Skimbler)));
  SetSkimblerNode(item, node);
  skimblerItems_[ToNumber(node.Skimbler)] = item;
}
void TMainWindow::RemoveSkimblerNode(TSkimblerId skimbler) {
  QTreeWidgetItem* item = SkimblerItem(skimbler);
  if (!item) return;
  skimblerItems_.erase(ToNumber(skimbler));
  delete item;
}
void TMainWindow::UpdateSkimblerNode(TSkimblerNodeView node) {
  if (QTreeWidgetItem* item = SkimblerItem(node.Skimbler)) SetSkimblerNode(item, node);
}

void TMainWindow::ShowJobInfo(TJobInfoValues info) {
  // Values of a job the window does not show are old news of the selection before.
  const TTreeSelection s = Selection();
  // With a focused job, values for any other job are dropped. With no focused job, because none or
  // several are selected, any job's values are shown.
  if (s.FocusedJob != TJobId::None && info.Job != s.FocusedJob) return;
  shownInfo_ = info.Job;
  for (int id = 0; id < kInfoValueCount; ++id) {
    const int row = rowOfColumn_[static_cast<std::size_t>(id)];
    if (row < 0) continue;
    QTreeWidgetItem* item = info_->topLevelItem(row);
    const QString text = Q(info.Values[static_cast<std::size_t>(id)]);
    // Only what changed is written: the list does not flicker at once a second.
    if (item->text(1) != text) {
      // The tooltip carries the full text of a value that the column may cut off.
      item->setText(1, text);
      item->setToolTip(1, text);
    }
  }
}
void TMainWindow::ClearJobInfo() {
  shownInfo_ = TJobId::None;
  for (int i = 0; i < info_->topLevelItemCount(); ++i) info_->topLevelItem(i)->setText(1, {});
}
void TMainWindow::CheckPriorityItem(int priority) {
  // A priority outside 0..5 is ignored. Checking one entry unchecks the others through the action
  // group.
  if (priority >= 0 && priority <= 5) priorityItems_[static_cast<std::size_t>(priority)]->setChecked(true);
}
void TMainWindow::RebuildCopyURLMenu(std::vector<std::string> urls) {
  copyURLMenu_->clear();
  for (std::size_t i = 0; i < urls.size(); ++i) {
    // index is the URL's position in the list received. The focused job is read when the entry is
    // clicked, not when it is built.
    const auto index = static_cast<std::int32_t>(i);
    connect(copyURLMenu_->addAction(Q(urls[i])), &QAction::triggered, this, [this, index] {
      send_(mcCopyURL{Selection().FocusedJob, index});
    });
  }
}

void TMainWindow::ShowSkimblerLog(TSkimblerId skimbler, std::vector<TLogLine> lines) {
  // shownLog_ is set before any lines are appended, because AppendLogLine drops lines for any
  // other connection.
  shownLog_ = skimbler;
  log_->clear();
  for (auto& line : lines) AppendLogLine(skimbler, std::move(line));
  ShowInfoPanelPage(true);
}
void TMainWindow::AppendLogLine(TSkimblerId skimbler, TLogLine line) {
  if (skimbler != shownLog_) return;
  // "yyyy-mm-dd hh:nn:ss" is the time column; the message follows the blank after it.
  const std::string& t = line.Text;
  auto* item = new QTreeWidgetItem(
      log_, {Q(std::string_view(t).substr(0, 19)), t.size() > 20 ? Q(std::string_view(t).substr(20)) : QString()});
  // The line's type selects its colour from the settings, and both columns use that colour.
  const QColor color = ColorOf(settings_.LogLineColor(line.Type));
  item->setForeground(0, color);
  item->setForeground(1, color);
  log_->scrollToItem(item);
}
void TMainWindow::ShowInfoPage() {
  shownLog_ = TSkimblerId::None;
  log_->clear();
  ShowInfoPanelPage(false);
}

void TMainWindow::LoadBlockMap(TJobId job, std::vector<std::uint8_t> map) {
  const TTreeSelection s = Selection();
  // This follows the same rule as ShowJobInfo: a map for another job than the focused one is
  // dropped.
  if (s.FocusedJob != TJobId::None && job != s.FocusedJob) return;
  blockMap_->Load(ToNumber(job), std::move(map));
}
void TMainWindow::ClearBlockMap() { blockMap_->Clear(); }
void TMainWindow::MarkSkimblerCells(TJobId job, std::vector<TBlockCell> cells) {
  std::vector<TBlockMapView::Cell> marks;
  // Each cell is narrowed to a byte for the map view.
  for (const auto& c : cells) marks.push_back({c.Index, static_cast<std::uint8_t>(c.Value)});
  blockMap_->Mark(ToNumber(job), marks);
}
void TMainWindow::SetBlockCell(TJobId job, std::int64_t index, TCellValue value) {
  blockMap_->SetCell(ToNumber(job), index, static_cast<std::uint8_t>(value));
}
void TMainWindow::SetBlockCells(TJobId job, std::int64_t from, std::int64_t to, TCellValue value) {
  blockMap_->SetCells(ToNumber(job), from, to, static_cast<std::uint8_t>(value));
}

void TMainWindow::ShowTransferRate(std::int64_t bytesLastSecond, std::int64_t totalReceived) {
  histogram_->AddSample(bytesLastSecond);
  // The total is shown in bytes as a plain decimal number.
  status_[4]->setText(Q("收到字节数:" + std::to_string(totalReceived)));
}
void TMainWindow::ShowActivity(bool active) {
  emit ActivityChanged(active);
  if (!tray_) return;
  // The timer starts and stops only on a change. Stopping also puts back the idle icon over the
  // frame last shown.
  if (active && !trayCycle_->isActive()) {
    trayCycle_->start();
  } else if (!active && trayCycle_->isActive()) {
    trayCycle_->stop();
    tray_->setIcon(TrayIdleIcon());
  }
}
void TMainWindow::SetActionFlags(TActionFlags flags) {
  flags_ = flags;
  ApplyFlags();
}
void TMainWindow::ShowRunningHints(std::vector<std::string> lines) {
  runningHints_ = std::move(lines);
  const QString text = RunningHintsText();
  emit RunningHintsChanged(text);
  // The tray's tooltip is the program's name, followed by the hint lines.
  if (tray_) tray_->setToolTip(Q(kTrayHint) + "\n" + text);
}
// Progress snapshots and job ends are accepted and ignored by this window.
void TMainWindow::ShowProgress(TProgressSnapshot) {}
void TMainWindow::ShowJobEnd(TJobProgress) {}

void TMainWindow::AskFileExists(TFileQuestion question) {
  if (!fileExists_) {
    // One file-exists dialog takes every question through Ask. Withdraw removes a question that
    // the engine no longer needs answered.
    fileExists_ = new TFileExistsDialog(
        [this](const TFileQuestion& q, TRenameAnswer a) {
          send_(mcAnswerFileExists{q.Question, q.Job, a});
        },
        this);
    CountWhileShown(fileExists_);
  }
  fileExists_->Ask(std::move(question));
}
void TMainWindow::WithdrawQuestion(TQuestionId question) {
  if (fileExists_) fileExists_->Withdraw(question);
}
void TMainWindow::ShowEditJobDialog(TJobEdit job) {
  // Each job edit opens its own dialog. Edited URLs are not remembered, because the remember
  // callback does nothing.
  auto* dialog = new TAddJobDialog(
      settings_, [this](TJobEdit edited) { send_(mcJobEdited{std::move(edited)}); },
      [](const std::string&) {}, this);
  dialog->SetEditCategories(EditSettingsPage(TOptionsScope::CategoriesOnly));
  dialog->SetEditProxies(EditSettingsPage(TOptionsScope::ProxiesOnly));
  dialog->EditJob(job);
  CountWhileShown(dialog);
  dialog->show();
}
void TMainWindow::CopyToClipboard(std::string text) {
  // The flag is set before setText, so the dataChanged that setText causes is skipped by
  // OnClipboardChanged.
  ignoreClipboard_ = true;
  QApplication::clipboard()->setText(Q(text));
}
void TMainWindow::OpenFile(std::string path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}
void TMainWindow::ExploreFolder(std::string folder) {
  // A folder opens in the desktop's handler for a local folder URL, just as OpenFile does for a
  // file.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

}  // namespace nsk::ui
