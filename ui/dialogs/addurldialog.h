// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>

#include <QDialog>

#include "engine/urlinfo.h"
#include "settings/registryinfo.h"
#include "ui/dialogs/addjobrules.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace nsk {

// Opens the proxy page of the options dialog; true when the settings' proxies were replaced.
using TEditSettingsFn = std::function<bool(QWidget* parent)>;

// "增加URL" / "编辑URL": one URL row of the add-job dialog with its login, time-outs, proxy,
// referer and user agent. Modal, opened only by the add-job dialog, which reads Record()
// after an accepted run. The settings must outlive the dialog.
class TAddURLDialog final : public QDialog {
  Q_OBJECT

 public:
  // editing is the row to edit (caption "编辑URL"), or null for a new row.
  TAddURLDialog(const TRegistryInfo& settings, const TURLInfo* editing,
                TEditSettingsFn editProxies = {}, QWidget* parent = nullptr);

  // The values of the controls.
  TURLForm Form() const;
  // The row's record; previous (when editing) keeps its run statistics.
  TURLInfo Record(const TURLInfo* previous) const;

 public slots:
  // Takes the values only when they pass the checks; otherwise says why and stays open.
  void accept() override;

 private:
  void OnURLChanged();
  void OnAuthChanged();
  void OnEditProxies();

  const TRegistryInfo& settings_;
  TEditSettingsFn editProxies_;
  QComboBox* urlBox_;
  QCheckBox* authBox_;
  QLineEdit* userEdit_;
  QLineEdit* passwordEdit_;
  QSpinBox* connectionEdit_;
  QSpinBox* dataEdit_;
  QComboBox* proxyBox_;
  QLineEdit* refererEdit_;
  QComboBox* userAgentBox_;
  QPushButton* okButton_;
};

// A warning box over parent that does not block the caller (it frees itself when closed).
void ShowDialogProblem(QWidget* parent, const std::string& text);

}  // namespace nsk
