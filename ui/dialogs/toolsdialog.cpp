// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/toolsdialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/dialogs/addjobrules.h"
#include "ui/dialogs/dialogparts.h"
#include "ui/dialogs/listedit.h"

namespace nsk {

// The dialog edits its own line edits, filled from the tool passed in; that tool is never written
// to, and the edits reach the caller only through Tool().
TToolDialog::TToolDialog(const TExeFileInfo& tool, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("工具属性"));
  title_ = Named(new QLineEdit(Q(tool.Title), this), "TitleEdit");
  program_ = Named(new QLineEdit(Q(tool.ProgramFile), this), "ProgramEdit");
  workdir_ = Named(new QLineEdit(Q(tool.Workdir), this), "DirEdit");
  params_ = Named(new QLineEdit(Q(tool.Params), this), "ParaEdit");
  auto* browse = Named(new QPushButton(QStringLiteral("浏览..."), this), "BrowseBtn");
  // Browsing sets both the program and the working folder, which becomes the program's own folder.
  // For example, picking /opt/x/run.exe gives the working folder /opt/x. A cancelled file dialog
  // returns an empty string and leaves both fields as they were.
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(
        this, QString(), program_->text(), QStringLiteral("Executable File(*.exe);;All Files(*)"));
    if (file.isEmpty()) return;
    program_->setText(file);
    workdir_->setText(QFileInfo(file).absolutePath());
  });
  auto* program = new QHBoxLayout;
  program->addWidget(program_, 1);
  program->addWidget(browse);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("标题"), title_);
  form->addRow(QStringLiteral("程序"), program);
  form->addRow(QStringLiteral("工作目录"), workdir_);
  form->addRow(QStringLiteral("参数"), params_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(OkCancelRow(this));
  // The width is fixed at 420 and the height is whatever the form asks for, so the four rows are
  // not stretched vertically.
  resize(420, sizeHint().height());
}

// The values go in the order title, program, working folder, parameters. This is the same order in
// which the constructor reads Title, ProgramFile, Workdir and Params.
TExeFileInfo TToolDialog::Tool() const {
  return {S(title_->text()), S(program_->text()), S(workdir_->text()), S(params_->text())};
}

TToolsDialog::TToolsDialog(std::vector<TExeFileInfo> tools, QWidget* parent, TEditToolFn edit)
    : QDialog(parent), tools_(std::move(tools)), edit_(std::move(edit)) {
  setWindowTitle(QStringLiteral("工具选项"));
  // When no editor is given, each add or edit runs a modal TToolDialog owned by this dialog. A
  // rejected run returns an empty optional, which both handlers below treat as a cancel.
  if (!edit_)
    edit_ = [this](const TExeFileInfo& tool) -> std::optional<TExeFileInfo> {
      TToolDialog dialog(tool, this);
      if (dialog.exec() != QDialog::Accepted) return std::nullopt;
      return dialog.Tool();
    };
  list_ = Named(new QListWidget(this), "ToolListBox");
  auto* add = Named(new QPushButton(QStringLiteral("增加..."), this), "AddBtn");
  editButton_ = Named(new QPushButton(QStringLiteral("编辑..."), this), "EditBtn");
  delete_ = Named(new QPushButton(QStringLiteral("删除"), this), "DeleteBtn");
  up_ = Named(new QToolButton(this), "UpBtn");
  up_->setArrowType(Qt::UpArrow);
  down_ = Named(new QToolButton(this), "DownBtn");
  down_->setArrowType(Qt::DownArrow);
  auto* ok = Named(new QPushButton(QStringLiteral("确定"), this), "OKBtn");
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton(QStringLiteral("取消"), this), "CancelBtn");

  connect(add, &QPushButton::clicked, this, [this] {
    // Adding starts from an empty tool. An accepted tool goes to the end of the list and becomes
    // the selected row.
    if (auto tool = edit_(TExeFileInfo{})) {
      tools_.push_back(std::move(*tool));
      Show(static_cast<int>(tools_.size()) - 1);
    }
  });
  connect(editButton_, &QPushButton::clicked, this, [this] {
    const int i = Selected();
    // With no selected row, Selected() gives -1 and the edit button does nothing.
    if (i < 0) return;
    if (auto tool = edit_(tools_[static_cast<std::size_t>(i)])) {
      tools_[static_cast<std::size_t>(i)] = std::move(*tool);
      Show(i);
    }
  });
  // RemoveRowAt and MoveRowBy change tools_ and give back the row that Show then selects. Show
  // rebuilds the list from tools_, so the list widget keeps no rows of its own.
  connect(delete_, &QPushButton::clicked, this, [this] { Show(RemoveRowAt(tools_, Selected())); });
  connect(up_, &QToolButton::clicked, this, [this] { Show(MoveRowBy(tools_, Selected(), -1)); });
  connect(down_, &QToolButton::clicked, this, [this] { Show(MoveRowBy(tools_, Selected(), 1)); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });

  auto* arrows = new QHBoxLayout;
  arrows->addWidget(up_);
  arrows->addWidget(down_);
  auto* side = new QVBoxLayout;
  for (QPushButton* b : {add, editButton_, delete_}) side->addWidget(b);
  side->addLayout(arrows);
  side->addStretch();
  side->addWidget(ok);
  side->addWidget(cancel);
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("工具"), this));
  left->addWidget(list_, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(side);
  resize(380, 300);
  // The dialog opens with no row selected, so the buttons start in the state RowButtonsFor gives
  // for no selection.
  Show(-1);
}

int TToolsDialog::Selected() const {
  // currentRow can still name a row when nothing is selected, so the selection list decides
  // whether there is a selected row.
  return list_->selectedItems().isEmpty() ? -1 : list_->currentRow();
}

void TToolsDialog::Show(int selected) {
  list_->clear();
  for (const TExeFileInfo& tool : tools_) list_->addItem(Q(tool.Title));
  // A row outside 0..count-1, such as -1 after the last tool is removed, leaves nothing selected.
  if (selected >= 0 && selected < list_->count()) list_->setCurrentRow(selected);
  UpdateButtons();
}

void TToolsDialog::UpdateButtons() {
  // The enabled states depend only on the row count and the selected row. This also runs on every
  // selection change made by the user.
  const TRowButtons b = RowButtonsFor(list_->count(), Selected());
  editButton_->setEnabled(b.Edit);
  delete_->setEnabled(b.Delete);
  up_->setEnabled(b.Up);
  down_->setEnabled(b.Down);
}

}  // namespace nsk
