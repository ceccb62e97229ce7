// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/toolbardialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/windowlayout.h"
#include "ui/actions.h"
#include "ui/dialogs/addjobrules.h"
#include "ui/dialogs/dialogparts.h"
#include "ui/dialogs/listedit.h"
#include "ui/widgets/icons.h"

namespace nsk {
namespace {

// A row for an action number; numbers that are no action stand for a separator.
QListWidgetItem* ActionRow(std::uint8_t number) {
  // Any number above kLastActionNumber is shown as action 0's row, e.g. a stored 255 appears as
  // that row.
  const int action = number <= kLastActionNumber ? number : 0;
  const auto& info = ui::Actions()[static_cast<std::size_t>(action)];
  return new QListWidgetItem(ActionIcon(action), Q(std::string(info.Caption)));
}

int SelectedRow(const QListWidget* list) {
  // currentRow() can point at a row that is not selected, so the selection is checked first and -1
  // means none.
  return list->selectedItems().isEmpty() ? -1 : list->currentRow();
}

}  // namespace

// The dialog edits its own copy of the button list and hands every new list to apply right away.
TToolbarDialog::TToolbarDialog(std::vector<std::uint8_t> buttons, TApplyFn apply, QWidget* parent)
    : TModelessDialog(parent), buttons_(std::move(buttons)), apply_(std::move(apply)) {
  setWindowTitle(QStringLiteral("定制工具条"));
  source_ = Named(new QListWidget(this), "SourceView");
  // Every action from 0 to kLastActionNumber gets a row in order, so a source row's index is its
  // action number, which the add button relies on.
  for (int n = 0; n <= kLastActionNumber; ++n) source_->addItem(ActionRow(static_cast<std::uint8_t>(n)));
  target_ = Named(new QListWidget(this), "TargetView");
  for (QListWidget* list : {source_, target_}) list->setIconSize(QSize(16, 16));

  add_ = Named(new QPushButton(QStringLiteral("加入"), this), "AddBtn");
  remove_ = Named(new QPushButton(QStringLiteral("移去"), this), "RemoveBtn");
  up_ = Named(new QPushButton(QStringLiteral("上移"), this), "UpBtn");
  down_ = Named(new QPushButton(QStringLiteral("下移"), this), "DownBtn");
  auto* close = Named(new QPushButton(QStringLiteral("关闭"), this), "OKBtn");
  auto* reset = Named(new QPushButton(QStringLiteral("复位"), this), "ResetBtn");
  close->setDefault(true);

  connect(add_, &QPushButton::clicked, this, [this] {
    const int source = SelectedRow(source_);
    if (source < 0) return;
    // The chosen action goes before the selected target row (-1 when none is selected), and the
    // row that InsertRowBefore returns becomes the selection.
    Changed(InsertRowBefore(buttons_, SelectedRow(target_), static_cast<std::uint8_t>(source)));
  });
  connect(remove_, &QPushButton::clicked, this,
          [this] { Changed(RemoveRowAt(buttons_, SelectedRow(target_))); });
  connect(up_, &QPushButton::clicked, this,
          [this] { Changed(MoveRowBy(buttons_, SelectedRow(target_), -1)); });
  connect(down_, &QPushButton::clicked, this,
          [this] { Changed(MoveRowBy(buttons_, SelectedRow(target_), 1)); });
  connect(reset, &QPushButton::clicked, this, [this] {
    // Reset replaces the whole list with the defaults; -1 leaves no row selected.
    buttons_ = DefaultToolBarButtons();
    Changed(-1);
  });
  connect(close, &QPushButton::clicked, this, &TToolbarDialog::accept);
  connect(source_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(target_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });

  auto* middle = new QVBoxLayout;
  middle->addStretch();
  for (QPushButton* b : {add_, remove_, up_, down_}) middle->addWidget(b);
  middle->addStretch();
  middle->addWidget(reset);
  middle->addWidget(close);
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("可用的工具条按钮:"), this), 0, 0);
  layout->addWidget(new QLabel(QStringLiteral("当前的工具条按钮:"), this), 0, 2);
  layout->addWidget(source_, 1, 0);
  layout->addLayout(middle, 1, 1);
  layout->addWidget(target_, 1, 2);
  resize(520, 400);
  // The list as it is, without applying it again.
  for (const std::uint8_t b : buttons_) target_->addItem(ActionRow(b));
  UpdateButtons();
}

// The target list is rebuilt from buttons_ each time; a selection of -1 or past the end selects
// nothing, and apply_ then gets the new list so the toolbar follows each edit at once.
void TToolbarDialog::Changed(int selected) {
  target_->clear();
  for (const std::uint8_t b : buttons_) target_->addItem(ActionRow(b));
  if (selected >= 0 && selected < target_->count()) target_->setCurrentRow(selected);
  UpdateButtons();
  apply_(buttons_);
}

void TToolbarDialog::UpdateButtons() {
  // Remove, up and down follow RowButtonsFor from the target's row count and selection; add needs
  // only a selected source row.
  const TRowButtons b = RowButtonsFor(target_->count(), SelectedRow(target_));
  add_->setEnabled(SelectedRow(source_) >= 0);
  remove_->setEnabled(b.Delete);
  up_->setEnabled(b.Up);
  down_->setEnabled(b.Down);
}

}  // namespace nsk
