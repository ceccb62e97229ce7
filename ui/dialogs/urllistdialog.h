// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/commands.h"
#include "engine/urllistjobs.h"
#include "engine/urltriple.h"
#include "settings/registryinfo.h"
#include "ui/dialogs/modelessdialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTreeWidget;

namespace nsk {

// Where the jobs of an accepted URL list go: one mcAddJobs for the window to send.
using TAddJobsFn = std::function<void(mcAddJobs)>;
// Records a URL in the settings' URLHistory (the window owns the settings).
using TRememberListURLFn = std::function<void(const std::string& url)>;

// "URL列表": URLs that arrived many at once, one row each, to be ticked for download, with
// the settings every new job gets. Modeless; create it with new, it frees itself when it
// closes. OK hands one job per ticked row to addJobs in a single mcAddJobs (nothing when no
// row is ticked) and closes. The settings must outlive the dialog.
class TURLListDialog final : public TModelessDialog {
  Q_OBJECT

 public:
  TURLListDialog(const TRegistryInfo& settings, TAddJobsFn addJobs, TRememberListURLFn remember,
                 QWidget* parent = nullptr);

  // Appends a row for each item whose URL is taken, not ticked.
  void AddTriples(const TURLTriples& items);

  // The rows with their ticks, and the values of the "高级" page.
  std::vector<TURLListRow> Rows() const;
  TURLListJobForm Form() const;

 public slots:
  void accept() override;

 private:
  void ShowForm(const TURLListJobForm& form);
  void SelectRows(bool tick);
  void Export();

  const TRegistryInfo& settings_;
  TAddJobsFn addJobs_;
  TRememberListURLFn remember_;

  QLabel* urlLabel_;
  QTreeWidget* listView_;
  QComboBox* suffixBox_;
  QComboBox* categoryBox_;
  QLineEdit* directoryEdit_;
  QCheckBox* autoBox_;
  QSpinBox* numEdit_;
  QSpinBox* maxEdit_;
  QCheckBox* alwaysBox_;
  QSpinBox* delayEdit_;
  QCheckBox* nowBox_;
  QSpinBox* priorityEdit_;
};

}  // namespace nsk
