// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QPlainTextEdit>

namespace nsk {

// The read-only list box of the dialogs: both scroll bars, no wrapping, text selectable and
// copyable.
QPlainTextEdit* NewListBox(QWidget* parent);

}  // namespace nsk
