// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/columnsdialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/addjobrules.h"
#include "ui/dialogs/dialogparts.h"

namespace nsk {
namespace {
// Each item carries its column id under this role, so Rows() can read the ids back in whatever
// order the user has moved the items into. The label text is only for display.
constexpr int kIdRole = Qt::UserRole;
}  // namespace

// The list starts in the settings' order, taken from ColumnRows. The callback is stored and called
// only from accept(), so closing the window any other way hands nothing back.
TColumnsDialog::TColumnsDialog(const std::array<TInfoColumn, kInfoColumnCount>& columns,
                               TChosenFn chosen, QWidget* parent)
    : TModelessDialog(parent), chosen_(std::move(chosen)) {
  setWindowTitle(QStringLiteral("栏目"));
  list_ = Named(new QListWidget(this), "ColumnsListBox");
  for (const TColumnRow& row : ColumnRows(columns)) {
    auto* item = new QListWidgetItem(Q(std::string(InfoColumnLabel(row.Id))), list_);
    item->setData(kIdRole, row.Id);
    // List items are not checkable by default. Adding the flag is what puts the check box beside
    // each label.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(row.Checked ? Qt::Checked : Qt::Unchecked);
  }
  up_ = Named(new QPushButton(QStringLiteral("上移"), this), "MoveUpBtn");
  down_ = Named(new QPushButton(QStringLiteral("下移"), this), "MoveDownBtn");
  auto* ok = Named(new QPushButton(QStringLiteral("确定"), this), "OKBtn");
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton(QStringLiteral("取消"), this), "CancelBtn");
  connect(up_, &QPushButton::clicked, this, [this] { Move(-1); });
  connect(down_, &QPushButton::clicked, this, [this] { Move(1); });
  connect(ok, &QPushButton::clicked, this, &TColumnsDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &TColumnsDialog::reject);
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  // Called once here so the move buttons match the empty starting selection before the first
  // selection signal arrives.
  UpdateButtons();

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {up_, down_}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  resize(300, 380);
}

// Walks the items top to bottom, which is the order the user sees. Each item's id comes from
// kIdRole and its check state becomes Checked.
std::vector<TColumnRow> TColumnsDialog::Rows() const {
  std::vector<TColumnRow> rows;
  for (int i = 0; i < list_->count(); ++i)
    rows.push_back({list_->item(i)->data(kIdRole).toInt(),
                    list_->item(i)->checkState() == Qt::Checked});
  return rows;
}

void TColumnsDialog::UpdateButtons() {
  // The current row can still point at an item after the selection is cleared, so an empty
  // selection is passed on as -1 rather than trusting currentRow().
  const int selected = list_->selectedItems().isEmpty() ? -1 : list_->currentRow();
  const TRowButtons b = RowButtonsFor(list_->count(), selected);
  up_->setEnabled(b.Up);
  down_->setEnabled(b.Down);
}

// Taking the item out and putting it back moves it. Example: current row 2, delta -1: the item is
// taken from 2 and inserted at 1. The guard stops the top row moving up and the bottom row moving
// down. Making the moved item current again lets repeated clicks keep moving the same row, and the
// buttons are refreshed for its new place.
void TColumnsDialog::Move(int delta) {
  const int from = list_->currentRow();
  const int to = from + delta;
  if (from < 0 || to < 0 || to >= list_->count()) return;
  QListWidgetItem* item = list_->takeItem(from);
  list_->insertItem(to, item);
  list_->setCurrentItem(item);
  UpdateButtons();
}

// The choice is built from the rows as they stand at OK and handed over before the base class
// closes the window.
void TColumnsDialog::accept() {
  chosen_(ApplyColumnRows(Rows()));
  TModelessDialog::accept();
}

}  // namespace nsk
