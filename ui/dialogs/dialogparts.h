// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QPlainTextEdit>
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

// The read-only list box of the dialogs: both scroll bars, no wrapping, text selectable and
// copyable.
QPlainTextEdit* NewListBox(QWidget* parent);

}  // namespace nsk
