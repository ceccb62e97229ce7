// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers of the dialog tests: controls found by their object names, labels by their texts,
// and a wait for a dialog to free itself.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>

namespace nsk::test {

template <class T>
T* Child(QWidget* dialog, const char* name) {
  T* child = dialog->findChild<T*>(QString::fromUtf8(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

inline bool HasLabel(QWidget* dialog, const char* text) {
  for (QLabel* label : dialog->findChildren<QLabel*>())
    if (label->text() == QString::fromUtf8(text)) return true;
  return false;
}

inline void Click(QWidget* dialog, const char* button) {
  QTest::mouseClick(Child<QPushButton>(dialog, button), Qt::LeftButton);
}

// Waits until the object is deleted (the dialogs free themselves when closed).
template <class T>
bool Freed(const QPointer<T>& p, int ms = 2000) {
  return QTest::qWaitFor([&] { return p.isNull(); }, ms);
}

inline QString U(const char* text) { return QString::fromUtf8(text); }

}  // namespace nsk::test
