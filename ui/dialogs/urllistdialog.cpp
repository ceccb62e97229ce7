// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/urllistdialog.h"

#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/urllistfile.h"
#include "ui/dialogs/addjobrules.h"
#include "ui/dialogs/dialogparts.h"

namespace nsk {
namespace {

// The column order matches the header labels set in the constructor and the QStringList order in
// RowItem. Rows() reads the texts back through these indexes.
enum TColumn { kURLColumn = 0, kSuffixColumn, kCommentColumn, kRefererColumn };

// The whole row's texts are kept in the item; the tick is its check box.
QTreeWidgetItem* RowItem(const TURLListRow& row) {
  // An item can be selected and ticked but not edited. The tick is therefore the only part of a
  // row the user can change.
  auto* item = new QTreeWidgetItem(
      QStringList{Q(row.URL), Q(row.Suffix), Q(row.Comment), Q(row.Referer)});
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(kURLColumn, row.Ticked ? Qt::Checked : Qt::Unchecked);
  return item;
}

}  // namespace

TURLListDialog::TURLListDialog(const TRegistryInfo& settings, TAddJobsFn addJobs,
                               TRememberListURLFn remember, QWidget* parent)
    : TModelessDialog(parent),
      settings_(settings),
      addJobs_(std::move(addJobs)),
      remember_(std::move(remember)) {
  // The dialog builds both pages and wires them. It then fills the "高级" page from
  // NewURLListJobForm, so each new dialog starts from values derived from the settings.
  setWindowTitle(QStringLiteral("URL列表"));
  auto* pages = Named(new QTabWidget(this), "Pages");

  // "常规": the rows and their selection.
  auto* general = new QWidget(pages);
  urlLabel_ = Named(new QLabel(general), "URLLabel");
  urlLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  listView_ = Named(new QTreeWidget(general), "URLListView");
  listView_->setRootIsDecorated(false);
  listView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  listView_->setSelectionMode(QAbstractItemView::SingleSelection);
  // No editing is allowed because Rows() rebuilds every row from the item texts. Those texts must
  // stay as AddTriples set them.
  listView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listView_->setHeaderLabels({QStringLiteral("URL"), QStringLiteral("后缀"),
                              QStringLiteral("备注"), QStringLiteral("提交者")});
  listView_->setColumnWidth(kURLColumn, 160);
  listView_->setColumnWidth(kCommentColumn, 150);
  listView_->setColumnWidth(kRefererColumn, 150);
  suffixBox_ = Named(new QComboBox(general), "SuffixBox");
  suffixBox_->setEditable(true);
  // The suffix box is editable but uses NoInsert. A typed suffix is used by SelectRows and is
  // never added to the list.
  suffixBox_->setInsertPolicy(QComboBox::NoInsert);
  suffixBox_->addItems({QStringLiteral("htm html"), QStringLiteral("jpg jpeg"),
                        QStringLiteral("exe"), QStringLiteral("zip"), QStringLiteral("pdf"),
                        QStringLiteral("gif"), QStringLiteral("mp3"), QStringLiteral("rm")});
  // The box starts blank, so no suffix is chosen until the user picks or types one.
  suffixBox_->setCurrentText(QString());
  auto* select = Named(new QPushButton(QStringLiteral("选择+"), general), "SelectBtn");
  auto* deselect = Named(new QPushButton(QStringLiteral("不选择-"), general), "DeselectBtn");
  auto* exportButton = Named(new QPushButton(QStringLiteral("导出..."), general), "ExportBtn");
  auto* selectRow = new QHBoxLayout;
  selectRow->addWidget(new QLabel(QStringLiteral("后缀"), general));
  selectRow->addWidget(suffixBox_, 1);
  selectRow->addWidget(select);
  selectRow->addWidget(deselect);
  selectRow->addStretch();
  selectRow->addWidget(exportButton);
  auto* generalLayout = new QVBoxLayout(general);
  generalLayout->addWidget(urlLabel_);
  generalLayout->addWidget(listView_, 1);
  generalLayout->addLayout(selectRow);
  pages->addTab(general, QStringLiteral("常规"));

  // "高级": the settings of every job made.
  auto* advanced = new QWidget(pages);
  categoryBox_ = Named(new QComboBox(advanced), "CateBox");
  // Categories are added in settings_.Categories order. A combo index is therefore also a category
  // index, which both CategoryDirectory and Form() rely on.
  for (const TCategoryInfo& c : settings_.Categories) categoryBox_->addItem(Q(CategoryItemText(c)));
  directoryEdit_ = Named(new QLineEdit(advanced), "DirEdit");
  auto* browse = Named(new QToolButton(advanced), "DirBtn");
  browse->setText(QStringLiteral("..."));
  autoBox_ = Named(new QCheckBox(QStringLiteral("自动设置"), advanced), "AutoBox");
  numEdit_ = NumberEdit(advanced, "NumEdit", 1, 20, 5);
  maxEdit_ = NumberEdit(advanced, "MaxEdit", 1, 10000, 10);
  alwaysBox_ = Named(new QCheckBox(QStringLiteral("一直重试"), advanced), "AlwaysBox");
  delayEdit_ = NumberEdit(advanced, "DelayEdit", 0, 30, 5);
  nowBox_ = Named(new QCheckBox(QStringLiteral("立即下载"), advanced), "NowBox");
  priorityEdit_ = NumberEdit(advanced, "PriorityEdit", 0, 5, 3);

  auto* pathGroup = new QGroupBox(QStringLiteral("下载路径"), advanced);
  auto* directoryRow = new QHBoxLayout;
  directoryRow->addWidget(directoryEdit_, 1);
  directoryRow->addWidget(browse);
  auto* pathForm = new QFormLayout(pathGroup);
  pathForm->addRow(QStringLiteral("类别"), categoryBox_);
  pathForm->addRow(QStringLiteral("路径"), directoryRow);
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(numEdit_);
  countRow->addWidget(autoBox_);
  countRow->addStretch();
  auto* errorGroup = new QGroupBox(QStringLiteral("错误处理"), advanced);
  auto* errorRow = new QHBoxLayout;
  errorRow->addWidget(maxEdit_);
  errorRow->addWidget(alwaysBox_);
  errorRow->addStretch();
  auto* errorForm = new QFormLayout(errorGroup);
  errorForm->addRow(QStringLiteral("最大错误数"), errorRow);
  errorForm->addRow(QStringLiteral("重试延时"), delayEdit_);
  auto* jobForm = new QFormLayout;
  jobForm->addRow(QStringLiteral("下载数量"), countRow);
  jobForm->addRow(QStringLiteral("优先级"), priorityEdit_);
  jobForm->addRow(nowBox_);
  auto* advancedLayout = new QVBoxLayout(advanced);
  advancedLayout->addWidget(pathGroup);
  advancedLayout->addLayout(jobForm);
  advancedLayout->addWidget(errorGroup);
  advancedLayout->addStretch();
  pages->addTab(advanced, QStringLiteral("高级"));

  auto* ok = Named(new QPushButton(QStringLiteral("确定"), this), "OKBtn");
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton(QStringLiteral("取消"), this), "CancelBtn");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages, 1);
  layout->addLayout(buttons);
  resize(640, 440);

  // When the list changes its current item, the label shows that row's URL. A null current item,
  // for example when there are no rows, clears the label.
  connect(listView_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    urlLabel_->setText(current ? current->text(kURLColumn) : QString());
  });
  connect(select, &QPushButton::clicked, this, [this] { SelectRows(true); });
  connect(deselect, &QPushButton::clicked, this, [this] { SelectRows(false); });
  connect(exportButton, &QPushButton::clicked, this, &TURLListDialog::Export);
  // activated is emitted only for a choice the user makes, not for setCurrentIndex in ShowForm.
  // Loading a form therefore keeps its own directory instead of the category's.
  connect(categoryBox_, &QComboBox::activated, this, [this](int index) {
    directoryEdit_->setText(Q(CategoryDirectory(settings_, index)));
  });
  connect(browse, &QToolButton::clicked, this, [this] {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QString(), directoryEdit_->text());
    // A cancelled folder chooser returns an empty string, which leaves the path unchanged.
    if (!folder.isEmpty()) directoryEdit_->setText(folder);
  });
  // These connections keep each box in step with its check box. ShowForm still sets the disabled
  // states itself, because setChecked emits toggled only when the state actually changes.
  connect(autoBox_, &QCheckBox::toggled, numEdit_, &QSpinBox::setDisabled);
  connect(alwaysBox_, &QCheckBox::toggled, maxEdit_, &QSpinBox::setDisabled);
  connect(ok, &QPushButton::clicked, this, &TURLListDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &TURLListDialog::reject);

  ShowForm(NewURLListJobForm(settings_));
}

void TURLListDialog::ShowForm(const TURLListJobForm& form) {
  // A category index past the list shows no category rather than a wrong one. For example, 3 with
  // two categories gives -1, which Form() then reads back.
  categoryBox_->setCurrentIndex(form.Category < categoryBox_->count() ? form.Category : -1);
  directoryEdit_->setText(Q(form.Directory));
  autoBox_->setChecked(form.AutoSkimblers);
  numEdit_->setValue(form.SkimblerCount);
  numEdit_->setDisabled(form.AutoSkimblers);
  maxEdit_->setValue(form.MaxErrors);
  alwaysBox_->setChecked(form.AlwaysRetry);
  maxEdit_->setDisabled(form.AlwaysRetry);
  delayEdit_->setValue(form.RetryDelay);
  nowBox_->setChecked(form.Now);
  priorityEdit_->setValue(form.Priority);
}

void TURLListDialog::AddTriples(const TURLTriples& items) {
  // URLListRows turns the items into rows, with SecureHttp passed along. Each row is appended
  // after those already shown, so lists that arrive while the dialog is open add up.
  for (const TURLListRow& row : URLListRows(items, settings_.SecureHttp)) listView_->addTopLevelItem(RowItem(row));
}

std::vector<TURLListRow> TURLListDialog::Rows() const {
  std::vector<TURLListRow> rows;
  // The view is the only store of rows and ticks. Rows are read back in display order, one per
  // top-level item.
  for (int i = 0; i < listView_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = listView_->topLevelItem(i);
    rows.push_back({S(item->text(kURLColumn)), S(item->text(kSuffixColumn)),
                    S(item->text(kCommentColumn)), S(item->text(kRefererColumn)),
                    item->checkState(kURLColumn) == Qt::Checked});
  }
  return rows;
}

TURLListJobForm TURLListDialog::Form() const {
  TURLListJobForm form;
  form.Category = categoryBox_->currentIndex();
  form.Directory = S(directoryEdit_->text());
  form.AutoSkimblers = autoBox_->isChecked();
  form.SkimblerCount = numEdit_->value();
  form.MaxErrors = maxEdit_->value();
  form.AlwaysRetry = alwaysBox_->isChecked();
  form.RetryDelay = delayEdit_->value();
  form.Now = nowBox_->isChecked();
  form.Priority = priorityEdit_->value();
  return form;
}

void TURLListDialog::SelectRows(bool tick) {
  // SelectRows works by a round trip: it reads every row, lets SelectBySuffix change the ticks in
  // that copy, and writes each tick back by index. The indexes line up because the copy was just
  // made from the same items in the same order.
  std::vector<TURLListRow> rows = Rows();
  SelectBySuffix(rows, S(suffixBox_->currentText()), tick);
  for (std::size_t i = 0; i < rows.size(); ++i)
    listView_->topLevelItem(static_cast<int>(i))
        ->setCheckState(kURLColumn, rows[i].Ticked ? Qt::Checked : Qt::Unchecked);
}

void TURLListDialog::Export() {
  QFileDialog chooser(this, QString(), QString(),
                      QStringLiteral("URL List File(*.lst);;All Files(*.*)"));
  chooser.setObjectName(QStringLiteral("ExportDialog"));
  chooser.setAcceptMode(QFileDialog::AcceptSave);
  chooser.setDefaultSuffix(QStringLiteral("lst"));
  // A cancelled chooser, or one with no file chosen, writes nothing.
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
  const QString path = chooser.selectedFiles().constFirst();
  // Every row from Rows() goes to URLListItems before writing. A failed write shows a warning
  // naming the path and leaves the dialog open.
  if (!WriteURLListFile(S(path), URLListItems(Rows())))
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("无法写入文件\"%1\"!").arg(path));
}

void TURLListDialog::accept() {
  // BuildURLListJobs turns the rows and the "高级" values into jobs. An empty result sends nothing,
  // but the dialog still closes below.
  std::vector<TJobEdit> jobs = BuildURLListJobs(settings_, Rows(), Form());
  if (!jobs.empty()) {
    mcAddJobs command;
    for (TJobEdit& job : jobs) {
      // Each job's first URL is the one remembered; front() needs every built job to carry at
      // least one URL.
      if (remember_) remember_(job.URLs.front().URL);
      command.Jobs.emplace_back(std::move(job));
    }
    // All jobs travel in one mcAddJobs, so the receiver gets them as a single command. A null
    // callback drops them.
    if (addJobs_) addJobs_(std::move(command));
  }
  // The base accept closes the dialog after any jobs have gone, whether or not any were built.
  TModelessDialog::accept();
}

}  // namespace nsk
