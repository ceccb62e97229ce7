// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>

#include <array>

#include "settings/proxyinfo.h"
#include "settings/registryinfo.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace nsk {

// "代理服务器设置": one proxy's title, address, port, type, cache, PASV and login. The first
// proxy's type is fixed. Nothing is checked: empty texts are accepted. Run it modally.
class TProxyDialog final : public QDialog {
  Q_OBJECT

 public:
  // editing: the proxy to edit, or null to add one; first: it is the first proxy.
  TProxyDialog(const TProxyInfo* editing, bool first, QWidget* parent = nullptr);
  TProxyInfo Proxy() const;

 private:
  void UpdateControls();
  TProxyType Type() const;

  bool first_;
  QLineEdit* title_;
  QLineEdit* address_;
  QLineEdit* port_;
  QGroupBox* typeGroup_;
  std::array<QRadioButton*, 7> types_{};
  QCheckBox* noCache_;
  QCheckBox* pasv_;
  QCheckBox* auth_;
  QLineEdit* user_;
  QLineEdit* password_;
};

// "类别设置": one download category's description and folder. Run it modally.
class TCategoryDialog final : public QDialog {
  Q_OBJECT

 public:
  TCategoryDialog(const TCategoryInfo* editing, QWidget* parent = nullptr);
  TCategoryInfo Category() const;

 private:
  QLineEdit* description_;
  QLineEdit* directory_;
};

}  // namespace nsk
