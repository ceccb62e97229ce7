// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/modelessdialog.h"

#include <QHideEvent>
#include <QShowEvent>

namespace nsk {

TModelessDialog::TModelessDialog(QWidget* parent) : QDialog(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
}

void TModelessDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous events come from the window system (a restore from minimised), not from
  // show() and hide(); only the latter change whether the dialog is open.
  if (!event->spontaneous()) emit Shown();
}

void TModelessDialog::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous()) emit Hidden();
}

}  // namespace nsk
