// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QString>

#include <string>

namespace nsk {

// UTF-8 texts of the settings and jobs to Qt's strings and back.
inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline std::string S(const QString& text) { return text.toStdString(); }

// The widget with its object name (tests and style find controls by it).
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// A spin box of the range, showing the value.
QSpinBox* NumberEdit(QWidget* parent, const char* name, int low, int high, int value);

// The "确定" and "取消" buttons at the right of a row: OK accepts the dialog (and is its
// default button), Cancel rejects it.
QHBoxLayout* OkCancelRow(QDialog* dialog);

// The read-only list box of the dialogs: both scroll bars, no wrapping, text selectable and
// copyable.
QPlainTextEdit* NewListBox(QWidget* parent);

}  // namespace nsk
