// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/optionsdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <tuple>

#include "ui/dialogs/addjobrules.h"
#include "ui/dialogs/dialogparts.h"
#include "ui/dialogs/proxydialog.h"
#include "ui/widgets/icons.h"

namespace nsk {
namespace {

// The twelve colour pickers: caption, object name; the first four are the histogram's, then
// the log lines' and the views' backgrounds in the settings' order.
struct TColorPicker {
  // Caption is the button's UTF-8 text; Name becomes its object name through Named in Button.
  const char* Caption;
  const char* Name;
};
// The index into this table is also the index into colorButtons_ and the slot number ColorSlot
// takes, so all three must keep the same order.
constexpr std::array<TColorPicker, 12> kColorPickers = {{
    {"背景", "BackBtn"}, {"刻度", "ScaleBtn"}, {"绘图", "PlotBtn"}, {"字体", "FontBtn"},
    {"状态行", "StateBtn"}, {"命令行", "CommandBtn"}, {"错误行", "ErrorBtn"},
    {"服务器行", "ServerBtn"}, {"任务视图", "JobBtn"}, {"信息视图", "InfoBtn"},
    {"日志视图", "LogBtn"}, {"文件块视图", "BlockBtn"},
}};

// Maps a picker index to the colour field it edits: 0 to 3 are the histogram's four fields, and 4
// to 11 land in ViewColors at i - 4, so picker 7 edits ViewColors[3].
TColor& ColorSlot(TRegistryInfo& v, int i) {
  switch (i) {
    case 0: return v.BackgroundColor;
    case 1: return v.ScaleColor;
    case 2: return v.PlotColor;
    case 3: return v.FontColor;
    default: return v.ViewColors[static_cast<std::size_t>(i - 4)];
  }
}

// 0x00BBGGRR; a system colour (top bit) shows as the palette's window colour.
QColor ToQColor(TColor c, const QPalette& palette) {
  // Any set bit in the top byte counts as a system colour, so the swatch and the colour picker
  // both start from the palette's Base colour instead.
  if (c & 0xFF000000u) return palette.color(QPalette::Base);
  // Unpacks the low three bytes: 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}
// Packs in the same order and leaves the top byte zero, so a colour picked here is never a system
// colour; red 0x99, green 0x66 and blue 0x33 give 0x00336699.
TColor FromQColor(const QColor& c) {
  return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) |
         (static_cast<TColor>(c.blue()) << 16);
}

// Settings keep a time of day as a fraction of 86400 seconds: 0.75 rounds to 64800 s, which is
// 18:00:00, and a full 1.0 wraps through the modulo to 00:00:00.
QTime TimeOfDay(double fraction) {
  const int seconds = static_cast<int>(std::lround(fraction * 86400.0)) % 86400;
  return QTime(0, 0).addSecs(seconds);
}
// Inverse of TimeOfDay: 18:00:00 is 64800 whole seconds, giving 0.75.
double FractionOf(const QTime& t) { return QTime(0, 0).secsTo(t) / 86400.0; }

// A push button with a UTF-8 caption, named through Named so it can be found by object name.
QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  return Named(new QPushButton(QString::fromUtf8(caption), parent), name);
}

}  // namespace

// The working copy starts already clamped by OptionsFormFrom, so every spin box below can take its
// field's value as it is; the pages bind to form_ only, and the settings passed in are left as
// they were.
TOptionsDialog::TOptionsDialog(const TRegistryInfo& settings, TOptionsScope scope,
                               QWidget* parent, TEditors editors)
    : QDialog(parent), form_(OptionsFormFrom(settings)), scope_(scope), editors_(std::move(editors)) {
  setWindowTitle(QStringLiteral("选项"));
  // Editors the caller left empty get the real dialogs; each returns nullopt when the user
  // cancels, and the callers below then change nothing.
  if (!editors_.Proxy)
    editors_.Proxy = [this](const TProxyInfo* editing, bool first) -> std::optional<TProxyInfo> {
      TProxyDialog d(editing, first, this);
      if (d.exec() != QDialog::Accepted) return std::nullopt;
      return d.Proxy();
    };
  if (!editors_.Category)
    editors_.Category = [this](const TCategoryInfo* editing) -> std::optional<TCategoryInfo> {
      TCategoryDialog d(editing, this);
      if (d.exec() != QDialog::Accepted) return std::nullopt;
      return d.Category();
    };
  if (!editors_.Color)
    editors_.Color = [this](const QColor& current) -> std::optional<QColor> {
      // QColorDialog::getColor returns an invalid colour when the user cancels, which maps to
      // nullopt here.
      const QColor c = QColorDialog::getColor(current, this);
      if (!c.isValid()) return std::nullopt;
      return c;
    };

  pages_ = Named(new QTabWidget(this), "Pages");
  // The order matters: the scope code below counts on the proxy page being at index 2 and the
  // category page at index 3.
  const std::pair<QWidget*, const char*> pages[] = {
      {JobDefaultsPage(), "任务缺省"}, {ConnectionPage(), "连接"}, {ProxyPage(), "代理服务器"},
      {CategoryPage(), "类别"},        {AutomationPage(), "自动化"}, {SystemPage(), "系统"},
      {ViewPage(), "视图"},            {ProtocolPage(), "协议"},     {SchedulePage(), "定时"},
  };
  for (const auto& [page, caption] : pages) pages_->addTab(page, QString::fromUtf8(caption));
  // Opened for one list, the dialog shows that page alone.
  if (scope_ != TOptionsScope::All) {
    // CategoriesOnly keeps index 3, the category page; ProxiesOnly, or any other scope that isn't
    // All, keeps index 2, the proxy page. The hidden pages are still built, so Form() still
    // carries every value.
    const int keep = scope_ == TOptionsScope::CategoriesOnly ? 3 : 2;
    for (int i = pages_->count() - 1; i >= 0; --i) pages_->setTabVisible(i, i == keep);
    pages_->setCurrentIndex(keep);
  }

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addLayout(OkCancelRow(this));
  // Runs once every page exists, so the dependent controls start enabled or disabled to match the
  // loaded settings.
  ApplyEnables();
  resize(560, 440);
}

// The file type text is read from its editor here rather than on each keystroke; every other field
// is already current in form_ through the signal handlers.
TOptionsForm TOptionsDialog::Form() const {
  TOptionsForm form = form_;
  if (fileTypes_) form.FileTypeText = S(fileTypes_->toPlainText());
  return form;
}

// The box is set before it is connected, so its starting state writes nothing. After that, each
// toggle writes the field and refreshes the enables, because some boxes gate other controls.
QCheckBox* TOptionsDialog::Check(QWidget* parent, const char* name, const char* caption,
                                 bool TRegistryInfo::*field) {
  auto* box = Named(new QCheckBox(QString::fromUtf8(caption), parent), name);
  box->setChecked(form_.Values.*field);
  connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
    form_.Values.*field = on;
    ApplyEnables();
  });
  return box;
}

// The range is set before the value: a new QSpinBox accepts only 0 to 99, so a field of 500 set
// first would be cut to 99. The field's type T is cast to int for display and back to T on each
// change.
template <class T>
QSpinBox* TOptionsDialog::Spin(QWidget* parent, const char* name, TOptionRange range,
                               T TRegistryInfo::*field) {
  auto* spin = Named(new QSpinBox(parent), name);
  spin->setRange(range.Min, range.Max);
  spin->setValue(static_cast<int>(form_.Values.*field));
  connect(spin, &QSpinBox::valueChanged, this,
          [this, field](int value) { form_.Values.*field = static_cast<T>(value); });
  return spin;
}

// ---- pages ----

QWidget* TOptionsDialog::JobDefaultsPage() {
  auto* page = new QWidget(this);
  auto* login = new QGroupBox(QStringLiteral("身份验证"), page);
  // Both login fields write straight into the working copy on every textChanged.
  auto* user = Named(new QLineEdit(Q(form_.Values.User), login), "UserEdit");
  auto* password = Named(new QLineEdit(Q(form_.Values.Password), login), "PasswordEdit");
  // The masked echo only hides the text on screen; form_ still holds the password as typed.
  password->setEchoMode(QLineEdit::Password);
  connect(user, &QLineEdit::textChanged, this, [this](const QString& t) { form_.Values.User = S(t); });
  connect(password, &QLineEdit::textChanged, this,
          [this](const QString& t) { form_.Values.Password = S(t); });
  auto* loginForm = new QFormLayout(login);
  loginForm->addRow(QStringLiteral("用户名"), user);
  loginForm->addRow(QStringLiteral("口令"), password);

  // Kept as members because ApplyEnables switches these two with the AutoSet box.
  skimblerNumber_ = Spin(page, "MosNumEdit", kSkimblerNumberRange, &TRegistryInfo::SkimblerNumber);
  everySkimbler_ = Spin(page, "EveryEdit", kEverySkimblerRange, &TRegistryInfo::EverySkimbler);
  auto* every = new QHBoxLayout;
  every->addWidget(new QLabel(QStringLiteral("每"), page));
  every->addWidget(everySkimbler_);
  every->addWidget(new QLabel(QStringLiteral("K一个Skimbler"), page));
  every->addStretch();
  auto* form = new QFormLayout;
  // AutoSet flips the two Skimbler spins: on enables the interval, off enables the plain count.
  form->addRow(Check(page, "AutoBox", "自动设置", &TRegistryInfo::AutoSet));
  form->addRow(QStringLiteral("下载数量"), skimblerNumber_);
  form->addRow(every);
  form->addRow(QStringLiteral("最大下载任务数"),
               Spin(page, "MaxJobsEdit", kMaxJobsRange, &TRegistryInfo::MaxJobs));
  form->addRow(Check(page, "NowBox", "立即下载", &TRegistryInfo::DownNow));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(login);
  layout->addLayout(form);
  layout->addStretch();
  return page;
}

QWidget* TOptionsDialog::ConnectionPage() {
  auto* page = new QWidget(this);
  auto* errors = new QGroupBox(QStringLiteral("错误处理"), page);
  // Kept for ApplyEnables, which disables it while AlwaysRetry is checked.
  maxErrors_ = Spin(errors, "ErrorsEdit", kMaxErrorsRange, &TRegistryInfo::MaxErrors);
  auto* errorForm = new QFormLayout(errors);
  errorForm->addRow(QStringLiteral("最大错误数"), maxErrors_);
  errorForm->addRow(Check(errors, "AlwaysBox", "一直重试", &TRegistryInfo::AlwaysRetry));
  auto* timeouts = new QGroupBox(QStringLiteral("超时"), page);
  auto* timeoutForm = new QFormLayout(timeouts);
  timeoutForm->addRow(QStringLiteral("连接"),
                      Spin(timeouts, "ConnectionEdit", kTimeoutRange, &TRegistryInfo::ConnectionTimeout));
  timeoutForm->addRow(QStringLiteral("数据"),
                      Spin(timeouts, "DataEdit", kTimeoutRange, &TRegistryInfo::DataTimeout));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("重试延时"),
               Spin(page, "DelayEdit", kRetryDelayRange, &TRegistryInfo::RetryDelay));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(errors);
  layout->addWidget(timeouts);
  layout->addLayout(form);
  layout->addStretch();
  return page;
}

QWidget* TOptionsDialog::ProxyPage() {
  auto* page = new QWidget(this);
  proxies_ = Named(new QTreeWidget(page), "ProxyList");
  proxies_->setHeaderLabels({QStringLiteral("标题"), QStringLiteral("地址"), QStringLiteral("端口")});
  proxies_->setRootIsDecorated(false);
  proxies_->setColumnWidth(0, 160);
  proxies_->setColumnWidth(1, 150);
  auto* add = Button(page, "AddProxyBtn", "增加...");
  editProxy_ = Button(page, "EditProxyBtn", "编辑...");
  deleteProxy_ = Button(page, "DeleteProxyBtn", "删除");
  httpDefault_ = Named(new QCheckBox(QStringLiteral("HTTP缺省"), page), "HttpBox");
  ftpDefault_ = Named(new QCheckBox(QStringLiteral("FTP缺省"), page), "FtpBox");
  connect(proxies_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateProxyButtons(); });
  connect(add, &QPushButton::clicked, this, [this] {
    // A new proxy never goes in as the first, so first is false; after push_back the list is
    // rebuilt with the new last row selected.
    if (auto p = editors_.Proxy(nullptr, false)) {
      form_.Values.Proxies.push_back(*p);
      ShowProxies(static_cast<int>(form_.Values.Proxies.size()) - 1);
    }
  });
  connect(editProxy_, &QPushButton::clicked, this, [this] {
    const int i = SelectedProxy();
    if (i < 0) return;
    // A reference into the working copy: the editor starts from the current entry, and its result
    // replaces the entry only on OK.
    auto& proxy = form_.Values.Proxies[static_cast<std::size_t>(i)];
    // i == 0 tells the editor that the top entry is being edited.
    if (auto p = editors_.Proxy(&proxy, i == 0)) {
      proxy = *p;
      ShowProxies(i);
    }
  });
  connect(deleteProxy_, &QPushButton::clicked, this, [this] {
    // DeleteProxy ignores index 0 and no selection, and after a removal it resets both defaults to
    // 0; the rebuilt list has no selection, which disables edit and delete again.
    DeleteProxy(form_.Values, SelectedProxy());
    ShowProxies(-1);
  });
  // The boxes show the rule's answer, whatever the click did to them.
  connect(httpDefault_, &QCheckBox::clicked, this, [this] {
    // MakeHttpDefault returns whether the selected row is the HTTP default after the click:
    // clicking to uncheck a default leaves it checked, and an FTP-only proxy or no selection
    // unchecks it.
    httpDefault_->setChecked(MakeHttpDefault(form_.Values, SelectedProxy()));
  });
  connect(ftpDefault_, &QCheckBox::clicked, this, [this] {
    // Any selected proxy can become the FTP default; with nothing selected the box unchecks.
    ftpDefault_->setChecked(MakeFtpDefault(form_.Values, SelectedProxy()));
  });
  auto* side = new QVBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{add, editProxy_, deleteProxy_, httpDefault_, ftpDefault_})
    side->addWidget(w);
  side->addStretch();
  auto* layout = new QHBoxLayout(page);
  layout->addWidget(proxies_, 1);
  layout->addLayout(side);
  // The list is filled from the working copy with nothing selected, so Add is the only button that
  // starts enabled.
  ShowProxies(-1);
  return page;
}

QWidget* TOptionsDialog::CategoryPage() {
  auto* page = new QWidget(this);
  categories_ = Named(new QTreeWidget(page), "CategoryView");
  categories_->setHeaderLabels({QStringLiteral("描述"), QStringLiteral("路径")});
  categories_->setRootIsDecorated(false);
  categories_->setColumnWidth(0, 140);
  auto* add = Button(page, "AddCateBtn", "增加...");
  editCategory_ = Button(page, "EditCateBtn", "编辑...");
  deleteCategory_ = Button(page, "DeleteCateBtn", "删除");
  connect(categories_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateCategoryButtons(); });
  connect(add, &QPushButton::clicked, this, [this] {
    // A new category goes to the end of the list and becomes the selected row.
    if (auto c = editors_.Category(nullptr)) {
      form_.Values.Categories.push_back(*c);
      ShowCategories(static_cast<int>(form_.Values.Categories.size()) - 1);
    }
  });
  connect(editCategory_, &QPushButton::clicked, this, [this] {
    const int i = SelectedCategory();
    if (i < 0) return;
    auto& category = form_.Values.Categories[static_cast<std::size_t>(i)];
    // The editor starts from the selected entry, and its result replaces that entry only on OK.
    if (auto c = editors_.Category(&category)) {
      category = *c;
      ShowCategories(i);
    }
  });
  connect(deleteCategory_, &QPushButton::clicked, this, [this] {
    const int i = SelectedCategory();
    // The rule that enables the delete button decides here too: there must be a valid selection
    // and more than one category, so the last category can never be removed.
    if (!CategoryButtonsFor(static_cast<int>(form_.Values.Categories.size()), i).Delete) return;
    // The current category index may now point past the end; StoreOptions resets it to 0 when the
    // settings are stored.
    form_.Values.Categories.erase(form_.Values.Categories.begin() + i);
    ShowCategories(-1);
  });
  auto* side = new QVBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{add, editCategory_, deleteCategory_}) side->addWidget(w);
  side->addStretch();
  auto* layout = new QHBoxLayout(page);
  layout->addWidget(categories_, 1);
  layout->addLayout(side);
  ShowCategories(-1);
  return page;
}

QWidget* TOptionsDialog::AutomationPage() {
  auto* page = new QWidget(this);
  // Starts from the space-joined FileTypeText, which Form() reads back when asked.
  fileTypes_ = Named(new QPlainTextEdit(Q(form_.FileTypeText), page), "FileTypeEdit");
  // Two text lines tall plus 12 pixels.
  fileTypes_->setFixedHeight(fileTypes_->fontMetrics().lineSpacing() * 2 + 12);
  scanner_ = Named(new QLineEdit(Q(form_.Values.VirusScanner), page), "ScannerEdit");
  connect(scanner_, &QLineEdit::textChanged, this,
          [this](const QString& t) { form_.Values.VirusScanner = S(t); });
  scannerBrowse_ = Button(page, "ScannerBrowseBtn", "浏览...");
  connect(scannerBrowse_, &QPushButton::clicked, this, [this] {
    // The file dialog opens at the current path; a cancel returns an empty string and the field
    // keeps its text.
    const QString file = QFileDialog::getOpenFileName(this, QString(), scanner_->text());
    // setText raises textChanged, which stores the path in the working copy.
    if (!file.isEmpty()) scanner_->setText(file);
  });
  scannerArgs_ = Named(new QLineEdit(Q(form_.Values.ScannerArgs), page), "ArgsEdit");
  connect(scannerArgs_, &QLineEdit::textChanged, this,
          [this](const QString& t) { form_.Values.ScannerArgs = S(t); });
  auto* scanner = new QHBoxLayout;
  scanner->addWidget(scanner_, 1);
  scanner->addWidget(scannerBrowse_);
  auto* form = new QFormLayout;
  // Clipboard monitoring gates the file types box, and the virus scan box gates the scanner path,
  // its browse button and the arguments, all through ApplyEnables.
  form->addRow(Check(page, "ClipMonitorBox", "剪贴板监视", &TRegistryInfo::ClipboardMonitor));
  form->addRow(QStringLiteral("抓取文件类型"), fileTypes_);
  form->addRow(Check(page, "VirusScanBox", "使用病毒扫描程序", &TRegistryInfo::VirusCheck));
  form->addRow(scanner);
  form->addRow(QStringLiteral("参数"), scannerArgs_);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  layout->addStretch();
  return page;
}

QWidget* TOptionsDialog::SystemPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  // Seven plain boxes from one table: the object name, the caption and the bool field each box
  // writes.
  const std::tuple<const char*, const char*, bool TRegistryInfo::*> boxes[] = {
      {"StartMinBox", "开始运行时主窗口最小化", &TRegistryInfo::StartMin},
      {"DeleteAfterBox", "完成后从列表中删除任务", &TRegistryInfo::DeleteComplete},
      {"StartAfterBox", "运行后开始所有任务", &TRegistryInfo::StartRunning},
      {"AlwaysShowBox", "一直显示增加任务对话框", &TRegistryInfo::Confirm},
      {"AutoShutBox", "下载完成后关闭计算机", &TRegistryInfo::ShutAfter},
      {"HangupBox", "下载完成后挂断", &TRegistryInfo::HangAfter},
      {"ExitBox", "下载完成后退出", &TRegistryInfo::ExitAfter},
  };
  for (const auto& [name, caption, field] : boxes) layout->addWidget(Check(page, name, caption, field));
  // Kept for ApplyEnables, which enables it only while AutoSave is checked.
  everyBytes_ = Spin(page, "AutoSaveEdit", kEveryBytesRange, &TRegistryInfo::EveryBytes);
  auto* save = new QHBoxLayout;
  save->addWidget(Check(page, "AutoSaveBox", "自动保存", &TRegistryInfo::AutoSave));
  save->addWidget(new QLabel(QStringLiteral("每"), page));
  save->addWidget(everyBytes_);
  save->addWidget(new QLabel(QStringLiteral("K"), page));
  save->addStretch();
  layout->addLayout(save);
  auto* scale = new QFormLayout;
  scale->addRow(QStringLiteral("直方图比例(k/s)"), Spin(page, "ScaleEdit", kScaleRange, &TRegistryInfo::Scale));
  layout->addLayout(scale);
  layout->addStretch();
  return page;
}

QWidget* TOptionsDialog::ViewPage() {
  auto* page = new QWidget(this);
  auto* colorTabs = Named(new QTabWidget(page), "ColorPageCtrl");
  // Each tab takes the half-open picker range [first, second): 0 to 3, 4 to 7 and 8 to 11.
  const std::pair<const char*, std::pair<int, int>> tabs[] = {
      {"直方图颜色", {0, 4}}, {"日志颜色", {4, 8}}, {"窗口背景色", {8, 12}}};
  for (const auto& [caption, range] : tabs) {
    auto* tab = new QWidget(colorTabs);
    auto* grid = new QGridLayout(tab);
    for (int i = range.first; i < range.second; ++i) {
      const auto& picker = kColorPickers[static_cast<std::size_t>(i)];
      auto* button = Button(tab, picker.Name, picker.Caption);
      colorButtons_[static_cast<std::size_t>(i)] = button;
      // The handler captures the picker index and looks its slot up on each click, so it always
      // edits the working copy as it stands.
      connect(button, &QPushButton::clicked, this, [this, i] {
        TColor& slot = ColorSlot(form_.Values, i);
        if (auto c = editors_.Color(ToQColor(slot, palette()))) {
          slot = FromQColor(*c);
          ShowColors();
        }
      });
      // Two buttons per grid row: picker 6 in the tab for 4 to 8 sits at row 1, column 0.
      grid->addWidget(button, (i - range.first) / 2, (i - range.first) % 2);
    }
    colorTabs->addTab(tab, QString::fromUtf8(caption));
  }
  auto* reset = Button(page, "ResetColorBtn", "复位颜色");
  connect(reset, &QPushButton::clicked, this, [this] {
    // Puts back the default colours of all twelve pickers and repaints their swatches; the
    // histogram type and the pictures stay as they are.
    ResetColors(form_.Values);
    ShowColors();
  });
  // The first swatches are painted once all twelve buttons exist.
  ShowColors();

  auto* barType = Named(new QGroupBox(QStringLiteral("直方图类型"), page), "BarTypeGrp");
  auto* bar = Named(new QRadioButton(QStringLiteral("Bar"), barType), "BarBtn");
  auto* line = Named(new QRadioButton(QStringLiteral("Line"), barType), "LineBtn");
  (form_.Values.HistogramType == 1 ? line : bar)->setChecked(true);
  // Bar and Line share one group box, so Qt keeps them exclusive; watching Line alone covers both,
  // writing 1 when it turns on and 0 when Bar takes over.
  connect(line, &QRadioButton::toggled, this, [this](bool on) { form_.Values.HistogramType = on ? 1 : 0; });
  auto* types = new QHBoxLayout(barType);
  types->addWidget(bar);
  types->addWidget(line);

  auto* pictures = new QGroupBox(QStringLiteral("背景图"), page);
  pictureView_ = Named(new QComboBox(pictures), "SelectViewBox");
  // Entries 0 to 3 match the cases in PictureOf.
  for (const char* view : {"任务视图", "信息视图", "日志视图", "文件块视图"})
    pictureView_->addItem(QString::fromUtf8(view));
  pictureFile_ = Named(new QLineEdit(pictures), "FileEdit");
  auto* browse = Button(pictures, "PictureBrowseBtn", "浏览...");
  preview_ = Named(new QLabel(QStringLiteral("无"), pictures), "Preview");
  preview_->setFixedSize(96, 72);
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setFrameShape(QFrame::StyledPanel);
  connect(pictureView_, &QComboBox::currentIndexChanged, this, [this](int view) {
    // The combo has already moved, so PictureOf(currentIndex) would name the new view anyway; the
    // blocker only keeps this setText from writing the same path back and previewing twice.
    const QSignalBlocker quiet(pictureFile_);
    pictureFile_->setText(Q(PictureOf(view)));
    ShowPicture();
  });
  connect(pictureFile_, &QLineEdit::textChanged, this, [this](const QString& t) {
    // Each edit goes to the picture field of the view currently chosen in the combo box.
    PictureOf(pictureView_->currentIndex()) = S(t);
    ShowPicture();
  });
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(
        this, QString(), pictureFile_->text(),
        QStringLiteral("Bitmaps(*.bmp);;Pictures(*.bmp *.png *.jpg *.jpeg);;All Files(*)"));
    if (!file.isEmpty()) pictureFile_->setText(file);
  });
  // The combo starts on entry 0, so the field starts with the job view's picture; ShowPicture runs
  // again below in case setText changed nothing and raised no signal.
  pictureFile_->setText(Q(form_.Values.JobBkImage));
  ShowPicture();
  auto* pictureForm = new QFormLayout;
  pictureForm->addRow(pictureView_);
  auto* file = new QHBoxLayout;
  file->addWidget(pictureFile_, 1);
  file->addWidget(browse);
  pictureForm->addRow(QStringLiteral("图片文件名"), file);
  auto* pictureLayout = new QHBoxLayout(pictures);
  pictureLayout->addLayout(pictureForm, 1);
  pictureLayout->addWidget(preview_);

  auto* colorsRow = new QHBoxLayout;
  colorsRow->addWidget(colorTabs, 1);
  auto* side = new QVBoxLayout;
  side->addWidget(reset);
  side->addWidget(barType);
  side->addStretch();
  colorsRow->addLayout(side);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(colorsRow);
  layout->addWidget(pictures);
  layout->addStretch();
  return page;
}

QWidget* TOptionsDialog::ProtocolPage() {
  auto* page = new QWidget(this);
  auto* http = new QGroupBox(QStringLiteral("HTTP"), page);
  auto* referer = Named(new QLineEdit(Q(form_.Values.Referer), http), "RefererEdit");
  connect(referer, &QLineEdit::textChanged, this, [this](const QString& t) { form_.Values.Referer = S(t); });
  auto* agent = Named(new QComboBox(http), "UserAgentBox");
  agent->setEditable(true);
  // The presets fill the editable list, then the stored agent is set as the current text, even
  // when it matches none of them.
  for (const std::string& preset : UserAgentPresets()) agent->addItem(Q(preset));
  agent->setCurrentText(Q(form_.Values.UserAgent));
  // currentTextChanged covers both typing and picking a preset; it is connected after the initial
  // text is set, so loading writes nothing.
  connect(agent, &QComboBox::currentTextChanged, this,
          [this](const QString& t) { form_.Values.UserAgent = S(t); });
  auto* form = new QFormLayout(http);
  form->addRow(QStringLiteral("提交者"), referer);
  form->addRow(QStringLiteral("用户代理"), agent);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(http);
  layout->addStretch();
  return page;
}

QWidget* TOptionsDialog::SchedulePage() {
  auto* page = new QWidget(this);
  // Builds one bound time editor. The reference capture is only used during this call, while the
  // signal handler captures this and the field.
  const auto picker = [&](const char* name, double TRegistryInfo::*field) {
    auto* t = Named(new QTimeEdit(TimeOfDay(form_.Values.*field), page), name);
    t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // Each change is stored back as a fraction of a day through FractionOf.
    connect(t, &QTimeEdit::timeChanged, this,
            [this, field](const QTime& time) { form_.Values.*field = FractionOf(time); });
    return t;
  };
  startTime_ = picker("StartTimePicker", &TRegistryInfo::StartTime);
  stopTime_ = picker("StopTimePicker", &TRegistryInfo::StopTime);
  auto* form = new QFormLayout;
  form->addRow(Check(page, "StartScheduleBox", "开始下载定时", &TRegistryInfo::StartSchedule));
  form->addRow(QStringLiteral("开始下载于"), startTime_);
  form->addRow(Check(page, "StopScheduleBox", "停止下载定时", &TRegistryInfo::StopSchedule));
  form->addRow(QStringLiteral("停止下载于"), stopTime_);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  layout->addStretch();
  return page;
}

// ---- state shown ----

void TOptionsDialog::ApplyEnables() {
  // stopTime_ is set by the last page built, so once it is non-null every control switched below
  // exists.
  if (!stopTime_) return;  // still building the pages
  const TOptionsEnables e = OptionsEnablesFor(form_.Values);
  skimblerNumber_->setEnabled(e.SkimblerNumber);
  everySkimbler_->setEnabled(e.EverySkimbler);
  maxErrors_->setEnabled(e.MaxErrors);
  fileTypes_->setEnabled(e.FileTypes);
  scanner_->setEnabled(e.Scanner);
  // The browse button and the arguments follow the scanner path's enable.
  scannerBrowse_->setEnabled(e.Scanner);
  scannerArgs_->setEnabled(e.Scanner);
  everyBytes_->setEnabled(e.EveryBytes);
  startTime_->setEnabled(e.StartTime);
  stopTime_->setEnabled(e.StopTime);
}

int TOptionsDialog::SelectedProxy() const {
  // The index of the first selected row, or -1 when no row is selected.
  const auto items = proxies_->selectedItems();
  return items.isEmpty() ? -1 : proxies_->indexOfTopLevelItem(items.front());
}

int TOptionsDialog::SelectedCategory() const {
  const auto items = categories_->selectedItems();
  return items.isEmpty() ? -1 : categories_->indexOfTopLevelItem(items.front());
}

void TOptionsDialog::ShowProxies(int selected) {
  // The list is rebuilt from the working copy after each change, so row numbers and vector indices
  // always line up.
  proxies_->clear();
  // Title, address and port only: a password never shows in the list.
  for (const TProxyInfo& p : form_.Values.Proxies)
    new QTreeWidgetItem(proxies_, {Q(p.Title.Str()), Q(p.Address.Str()), Q(p.Port.Str())});
  // A negative or out-of-range selected leaves no row selected; callers pass -1 to get that.
  if (selected >= 0 && selected < proxies_->topLevelItemCount())
    proxies_->setCurrentItem(proxies_->topLevelItem(selected));
  // Called directly so the buttons and boxes match the new rows even if no selection signal fired.
  UpdateProxyButtons();
}

void TOptionsDialog::UpdateProxyButtons() {
  const TProxyPage p = ProxyPageFor(form_.Values, SelectedProxy());
  editProxy_->setEnabled(p.Edit);
  deleteProxy_->setEnabled(p.Delete);
  // setChecked emits toggled but not clicked, and the boxes are wired to clicked, so this refresh
  // doesn't run the default rules again.
  httpDefault_->setChecked(p.HttpDefault);
  ftpDefault_->setChecked(p.FtpDefault);
}

void TOptionsDialog::ShowCategories(int selected) {
  categories_->clear();
  // One icon is fetched before the loop and shared by every row.
  const QIcon folder = MainImageIcon(38);
  for (const TCategoryInfo& c : form_.Values.Categories) {
    auto* item = new QTreeWidgetItem(categories_, {Q(c.Description.Str()), Q(c.Directory.Str())});
    item->setIcon(0, folder);
  }
  if (selected >= 0 && selected < categories_->topLevelItemCount())
    categories_->setCurrentItem(categories_->topLevelItem(selected));
  UpdateCategoryButtons();
}

void TOptionsDialog::UpdateCategoryButtons() {
  const TCategoryButtons b =
      CategoryButtonsFor(static_cast<int>(form_.Values.Categories.size()), SelectedCategory());
  editCategory_->setEnabled(b.Edit);
  deleteCategory_->setEnabled(b.Delete);
}

void TOptionsDialog::ShowColors() {
  for (std::size_t i = 0; i < colorButtons_.size(); ++i) {
    // Entries not yet created are skipped.
    if (!colorButtons_[i]) continue;
    QPixmap swatch(14, 14);
    // System colours paint as the palette's Base colour, as ToQColor decides.
    swatch.fill(ToQColor(ColorSlot(form_.Values, static_cast<int>(i)), palette()));
    colorButtons_[i]->setIcon(QIcon(swatch));
  }
}

// Returns a reference so the text handler can write into the field; any index other than 1 to 3,
// including -1 from an empty combo, falls to the job view's picture.
std::string& TOptionsDialog::PictureOf(int view) {
  switch (view) {
    case 1: return form_.Values.InfoBkImage;
    case 2: return form_.Values.LogBkImage;
    case 3: return form_.Values.BlockBkImage;
    default: return form_.Values.JobBkImage;
  }
}

void TOptionsDialog::ShowPicture() {
  const QString file = pictureFile_->text();
  QPixmap picture;
  // Only an existing, non-empty path is loaded; a failed load leaves the pixmap null, just like a
  // missing file.
  if (!file.isEmpty() && QFileInfo::exists(file)) picture.load(file);
  if (picture.isNull()) {
    // The pixmap is cleared first so the label shows its text again.
    preview_->setPixmap(QPixmap());
    preview_->setText(QStringLiteral("无"));
  } else {
    // Stretched to the label's fixed 96 by 72 size, ignoring the picture's proportions.
    preview_->setPixmap(picture.scaled(preview_->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
}

}  // namespace nsk
