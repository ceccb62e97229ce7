// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/jobedit.h"
#include "settings/registryinfo.h"
#include "ui/dialogs/addjobrules.h"
#include "ui/dialogs/addurldialog.h"
#include "ui/dialogs/modelessdialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace nsk {

// Where the values of an accepted dialog go: a new job (its number already drawn) for the
// window to send as mcAddJob, or in edit mode the edited job (same number) for mcJobEdited.
using TJobEditFn = std::function<void(TJobEdit)>;
// Records a URL in the settings' URLHistory (the window owns the settings).
using TRememberURLFn = std::function<void(const std::string& url)>;

// "增加任务" / "编辑任务": the URLs of a job, one row each with its own settings, and the
// job's settings. Modeless; create it with new, it frees itself when it closes. OK hands the
// job to done and closes; a refusal says why and keeps the dialog open. The settings must
// outlive the dialog.
class TAddJobDialog final : public TModelessDialog {
  Q_OBJECT

 public:
  TAddJobDialog(const TRegistryInfo& settings, TJobEditFn done, TRememberURLFn remember,
                QWidget* parent = nullptr);

  // Before showing: edit this job (its values, rows and number) instead of making a new one.
  void EditJob(const TJobEdit& job);
  // Appends a URL that arrived from outside with the default per-URL settings; the comment
  // is taken for the first row only. A text that is not a URL is dropped silently.
  void AppendURL(const std::string& url, const std::string& comment, const std::string& referer);

  // The options dialog's category page and proxy page; each returns true when the settings
  // were replaced. Without them the buttons are disabled.
  void SetEditCategories(TEditSettingsFn edit);
  void SetEditProxies(TEditSettingsFn edit) { editProxies_ = std::move(edit); }

  // The values of the controls.
  TJobForm Form() const;

 public slots:
  void accept() override;

 private:
  void ShowForm(const TJobForm& form);
  void FillCategories(int selected);
  void OnCategoryChanged(int index);
  void UpdateRowButtons();
  void MoveSelected(int delta);
  void DeleteSelected();
  void OpenURLDialog(bool edit);
  void OnEditCategories();

  const TRegistryInfo& settings_;
  TJobEditFn done_;
  TRememberURLFn remember_;
  TEditSettingsFn editCategories_;
  TEditSettingsFn editProxies_;
  std::optional<TJobEdit> editing_;
  std::vector<TURLInfo> rows_;  // one per list row, in the same order

  QListWidget* urlList_;
  QToolButton* upButton_;
  QToolButton* downButton_;
  QPushButton* editURLButton_;
  QPushButton* deleteURLButton_;
  QComboBox* categoryBox_;
  QToolButton* editCateButton_;
  QLineEdit* directoryEdit_;
  QLineEdit* renameEdit_;
  QCheckBox* autoBox_;
  QSpinBox* numEdit_;
  QSpinBox* maxEdit_;
  QCheckBox* alwaysBox_;
  QSpinBox* delayEdit_;
  QSpinBox* priorityEdit_;
  QCheckBox* nowBox_;
  QPlainTextEdit* commentEdit_;
};

}  // namespace nsk
