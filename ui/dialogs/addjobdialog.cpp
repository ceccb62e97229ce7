// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/addjobdialog.h"

#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/dialogs/dialogparts.h"

namespace nsk {
namespace {

// A named tool button that shows only an arrow, used for moving URL rows up and down.
QToolButton* ArrowButton(QWidget* parent, const char* name, Qt::ArrowType arrow) {
  auto* button = Named(new QToolButton(parent), name);
  button->setArrowType(arrow);
  return button;
}

}  // namespace

// Builds the form, wires it, and shows the blank new-job form derived from the settings; settings_
// is kept as a reference, so the settings must outlive the dialog.
TAddJobDialog::TAddJobDialog(const TRegistryInfo& settings, TJobEditFn done,
                             TRememberURLFn remember, QWidget* parent)
    : TModelessDialog(parent),
      settings_(settings),
      done_(std::move(done)),
      remember_(std::move(remember)) {
  setWindowTitle(QStringLiteral("增加任务"));

  // The alternative URLs.
  urlList_ = Named(new QListWidget(this), "URLList");
  urlList_->setSelectionMode(QAbstractItemView::SingleSelection);
  upButton_ = ArrowButton(this, "UpBtn", Qt::UpArrow);
  downButton_ = ArrowButton(this, "DownBtn", Qt::DownArrow);
  auto* addURL = Named(new QPushButton(QStringLiteral("增加URL..."), this), "AddURLBtn");
  editURLButton_ = Named(new QPushButton(QStringLiteral("编辑URL..."), this), "EditURLBtn");
  deleteURLButton_ = Named(new QPushButton(QStringLiteral("删除URL"), this), "DeleteURLBtn");
  auto* urlGroup = new QGroupBox(QStringLiteral("可选URL"), this);
  auto* arrows = new QVBoxLayout;
  arrows->addStretch();
  arrows->addWidget(upButton_);
  arrows->addWidget(downButton_);
  arrows->addStretch();
  auto* rowButtons = new QHBoxLayout;
  rowButtons->addWidget(addURL);
  rowButtons->addWidget(editURLButton_);
  rowButtons->addWidget(deleteURLButton_);
  rowButtons->addStretch();
  auto* urlLayout = new QGridLayout(urlGroup);
  urlLayout->addWidget(urlList_, 0, 0);
  urlLayout->addLayout(arrows, 0, 1);
  urlLayout->addLayout(rowButtons, 1, 0, 1, 2);

  // The job's settings.
  categoryBox_ = Named(new QComboBox(this), "CategoryBox");
  editCateButton_ = Named(new QToolButton(this), "EditCateBtn");
  editCateButton_->setText(QStringLiteral("..."));
  editCateButton_->setAutoRaise(true);
  editCateButton_->setToolTip(QStringLiteral("编辑类别"));
  // Stays disabled until SetEditCategories supplies a callback.
  editCateButton_->setEnabled(false);
  directoryEdit_ = Named(new QLineEdit(this), "DirectoryEdit");
  auto* browse = Named(new QToolButton(this), "DirectoryBtn");
  browse->setText(QStringLiteral("..."));
  renameEdit_ = Named(new QLineEdit(this), "RenameEdit");
  autoBox_ = Named(new QCheckBox(QStringLiteral("自动设置"), this), "AutoBox");
  numEdit_ = NumberEdit(this, "NumEdit", 1, 20, 3);
  maxEdit_ = NumberEdit(this, "MaxEdit", 1, 10000, 10);
  alwaysBox_ = Named(new QCheckBox(QStringLiteral("一直重试"), this), "AlwaysBox");
  delayEdit_ = NumberEdit(this, "DelayEdit", 0, 30, 5);
  priorityEdit_ = NumberEdit(this, "PriorityEdit", 0, 5, 3);
  nowBox_ = Named(new QCheckBox(QStringLiteral("立即下载"), this), "NowBox");
  commentEdit_ = Named(new QPlainTextEdit(this), "CommentEdit");
  // Room for two text lines plus 12 pixels of frame and margin.
  commentEdit_->setFixedHeight(commentEdit_->fontMetrics().lineSpacing() * 2 + 12);

  auto* categoryRow = new QHBoxLayout;
  categoryRow->addWidget(categoryBox_, 1);
  categoryRow->addWidget(editCateButton_);
  auto* directoryRow = new QHBoxLayout;
  directoryRow->addWidget(directoryEdit_, 1);
  directoryRow->addWidget(browse);
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(numEdit_);
  countRow->addWidget(autoBox_);
  countRow->addStretch();
  auto* errorRow = new QHBoxLayout;
  errorRow->addWidget(maxEdit_);
  errorRow->addWidget(alwaysBox_);
  errorRow->addStretch();
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("类别"), categoryRow);
  form->addRow(QStringLiteral("路径"), directoryRow);
  form->addRow(QStringLiteral("改名为"), renameEdit_);
  form->addRow(QStringLiteral("下载数量"), countRow);
  form->addRow(QStringLiteral("最大错误数"), errorRow);
  form->addRow(QStringLiteral("重试延时"), delayEdit_);
  form->addRow(QStringLiteral("优先级"), priorityEdit_);
  form->addRow(nowBox_);
  form->addRow(QStringLiteral("备注"), commentEdit_);

  auto* ok = Named(new QPushButton(QStringLiteral("确定"), this), "OKBtn");
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton(QStringLiteral("取消"), this), "CancelBtn");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(urlGroup, 1);
  layout->addLayout(form);
  layout->addLayout(buttons);
  resize(520, 560);

  // Both signals are watched because the selection can clear while the current row stays, and the
  // row buttons depend on both.
  connect(urlList_, &QListWidget::currentRowChanged, this, &TAddJobDialog::UpdateRowButtons);
  connect(urlList_, &QListWidget::itemSelectionChanged, this, &TAddJobDialog::UpdateRowButtons);
  connect(upButton_, &QToolButton::clicked, this, [this] { MoveSelected(-1); });
  connect(downButton_, &QToolButton::clicked, this, [this] { MoveSelected(+1); });
  connect(addURL, &QPushButton::clicked, this, [this] { OpenURLDialog(false); });
  connect(editURLButton_, &QPushButton::clicked, this, [this] { OpenURLDialog(true); });
  connect(deleteURLButton_, &QPushButton::clicked, this, &TAddJobDialog::DeleteSelected);
  // activated fires only on the user's choice, not on setCurrentIndex, so refilling the box never
  // overwrites the directory.
  connect(categoryBox_, &QComboBox::activated, this, &TAddJobDialog::OnCategoryChanged);
  connect(editCateButton_, &QToolButton::clicked, this, &TAddJobDialog::OnEditCategories);
  connect(browse, &QToolButton::clicked, this, [this] {
    // An empty answer means the chooser was cancelled and the typed path stays.
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), directoryEdit_->text());
    if (!folder.isEmpty()) directoryEdit_->setText(folder);
  });
  // A checked box greys the spin box it overrides.
  connect(autoBox_, &QCheckBox::toggled, numEdit_, &QSpinBox::setDisabled);
  connect(alwaysBox_, &QCheckBox::toggled, maxEdit_, &QSpinBox::setDisabled);
  // The hint shows the whole comment when it does not fit.
  connect(commentEdit_, &QPlainTextEdit::textChanged, this,
          [this] { commentEdit_->setToolTip(commentEdit_->toPlainText()); });
  // OK goes through the overridden accept, which validates before closing.
  connect(ok, &QPushButton::clicked, this, &TAddJobDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &TAddJobDialog::reject);

  // The row buttons are updated after the form because ShowForm rebuilds the URL list.
  ShowForm(NewJobForm(settings_));
  UpdateRowButtons();
}

// A copy of the job is kept so that accept builds an edit of it rather than a new job; the
// download-now box stays greyed while editing.
void TAddJobDialog::EditJob(const TJobEdit& job) {
  editing_ = job;
  setWindowTitle(QStringLiteral("编辑任务"));
  ShowForm(JobFormOf(settings_, job));
  nowBox_->setEnabled(false);
  UpdateRowButtons();
}

// Works on a copy of the rows and comment; when AppendURLRow refuses the URL, nothing in the
// dialog changes.
void TAddJobDialog::AppendURL(const std::string& url, const std::string& comment,
                              const std::string& referer) {
  TJobForm form;
  form.Rows = rows_;
  form.Comment = S(commentEdit_->toPlainText());
  if (!AppendURLRow(form, settings_, url, comment, referer)) return;
  rows_ = std::move(form.Rows);
  // Only the new last row is added to the list, keeping list row i equal to rows_[i].
  urlList_->addItem(Q(rows_.back().URL));
  // The comment box is refreshed only for the first URL, so URLs added later leave an edited
  // comment alone.
  if (rows_.size() == 1) commentEdit_->setPlainText(Q(form.Comment));
}

void TAddJobDialog::SetEditCategories(TEditSettingsFn edit) {
  editCategories_ = std::move(edit);
  // An empty callback disables the button again.
  editCateButton_->setEnabled(static_cast<bool>(editCategories_));
}

// Reads the widgets back into a form; Category is the combo index, -1 when none is selected.
TJobForm TAddJobDialog::Form() const {
  TJobForm form;
  form.Rows = rows_;
  form.Category = categoryBox_->currentIndex();
  form.Directory = S(directoryEdit_->text());
  form.Rename = S(renameEdit_->text());
  form.AutoSkimblers = autoBox_->isChecked();
  form.SkimblerCount = numEdit_->value();
  form.MaxErrors = maxEdit_->value();
  form.AlwaysRetry = alwaysBox_->isChecked();
  form.RetryDelay = delayEdit_->value();
  form.Priority = priorityEdit_->value();
  form.Now = nowBox_->isChecked();
  form.Comment = S(commentEdit_->toPlainText());
  return form;
}

void TAddJobDialog::accept() {
  // The stored job is passed only while editing; a non-empty problem is shown and the dialog stays
  // open.
  const TJobFormResult result = BuildJobEdit(settings_, Form(), editing_ ? &*editing_ : nullptr);
  if (!result.Problem.empty()) {
    ShowDialogProblem(this, result.Problem);
    return;
  }
  // URLs are remembered only for new jobs, and only after validation succeeded.
  if (!editing_ && remember_)
    for (const TURLInfo& row : rows_) remember_(row.URL);
  // The result is handed over before the dialog closes.
  if (done_) done_(result.Edit);
  TModelessDialog::accept();
}

void TAddJobDialog::ShowForm(const TJobForm& form) {
  FillCategories(form.Category);
  directoryEdit_->setText(Q(form.Directory));
  renameEdit_->setText(Q(form.Rename));
  // Set the boxes so that their toggled signal greys the spin boxes as a click would.
  autoBox_->setChecked(form.AutoSkimblers);
  // setChecked emits toggled only when the state changes, so the spin box is set directly for the
  // case where it does not.
  numEdit_->setDisabled(form.AutoSkimblers);
  numEdit_->setValue(form.SkimblerCount);
  alwaysBox_->setChecked(form.AlwaysRetry);
  maxEdit_->setDisabled(form.AlwaysRetry);
  maxEdit_->setValue(form.MaxErrors);
  delayEdit_->setValue(form.RetryDelay);
  priorityEdit_->setValue(form.Priority);
  nowBox_->setChecked(form.Now);
  commentEdit_->setPlainText(Q(form.Comment));
  // The rows are replaced and the list rebuilt from them so both stay in step.
  rows_ = form.Rows;
  urlList_->clear();
  for (const TURLInfo& row : rows_) urlList_->addItem(Q(row.URL));
}

void TAddJobDialog::FillCategories(int selected) {
  categoryBox_->clear();
  for (const TCategoryInfo& category : settings_.Categories)
    categoryBox_->addItem(Q(CategoryItemText(category)));
  // An index at or past the number of categories leaves no category selected.
  categoryBox_->setCurrentIndex(selected < categoryBox_->count() ? selected : -1);
}

// Choosing a category replaces whatever path was typed with that category's directory.
void TAddJobDialog::OnCategoryChanged(int index) {
  directoryEdit_->setText(Q(CategoryDirectory(settings_, index)));
}

void TAddJobDialog::UpdateRowButtons() {
  // -1 when nothing is selected, even though a current row may remain.
  const int selected = urlList_->selectedItems().isEmpty() ? -1 : urlList_->currentRow();
  const TRowButtons state = RowButtonsFor(static_cast<int>(rows_.size()), selected);
  editURLButton_->setEnabled(state.Edit);
  deleteURLButton_->setEnabled(state.Delete);
  upButton_->setEnabled(state.Up);
  downButton_->setEnabled(state.Down);
}

void TAddJobDialog::MoveSelected(int delta) {
  const int from = urlList_->currentRow();
  // MoveRow gives back the row's new index; the same index means it could not move (an edge or no
  // selection).
  const int to = MoveRow(rows_, from, delta);
  if (to == from) return;
  // The two list texts are rewritten from the swapped rows instead of moving items, since the
  // items are only labels of rows_.
  urlList_->item(from)->setText(Q(rows_[static_cast<std::size_t>(from)].URL));
  urlList_->item(to)->setText(Q(rows_[static_cast<std::size_t>(to)].URL));
  urlList_->setCurrentRow(to);
  UpdateRowButtons();
}

void TAddJobDialog::DeleteSelected() {
  const int row = urlList_->currentRow();
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  rows_.erase(rows_.begin() + row);
  delete urlList_->takeItem(row);
  UpdateRowButtons();
  // A chosen name belonged to the old set of URLs, so it is cleared.
  renameEdit_->clear();
}

void TAddJobDialog::OpenURLDialog(bool edit) {
  // -1 marks a new URL; editing needs a valid current row.
  const int row = edit ? urlList_->currentRow() : -1;
  if (edit && (row < 0 || row >= static_cast<int>(rows_.size()))) return;
  auto* dialog = new TAddURLDialog(settings_, edit ? &rows_[static_cast<std::size_t>(row)] : nullptr,
                                   editProxies_, this);
  // The dialog deletes itself once closed, after the accepted handler has run.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog, row] {
    if (row < 0) {
      rows_.push_back(dialog->Record(nullptr));
      urlList_->addItem(Q(rows_.back().URL));
    } else if (row < static_cast<int>(rows_.size())) {
      TURLInfo& target = rows_[static_cast<std::size_t>(row)];
      // The record is built from the old row, so fields the URL dialog does not show can carry
      // over.
      target = dialog->Record(&target);
      urlList_->item(row)->setText(Q(target.URL));
    }
    UpdateRowButtons();
    // The chosen name belonged to the old URLs.
    renameEdit_->clear();
  });
  dialog->open();
}

void TAddJobDialog::OnEditCategories() {
  // A false return means the categories were not changed and the form is left as it is.
  if (!editCategories_ || !editCategories_(this)) return;
  // After a change the box is refilled, the settings' current category selected, and its directory
  // replaces the path.
  FillCategories(settings_.CurrentCategory);
  OnCategoryChanged(settings_.CurrentCategory);
}

}  // namespace nsk
