// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

#include "settings/registryinfo.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace nsk {

// "工具属性": one external tool's title, program, working folder and parameters. Nothing is
// checked here; a tool that cannot start says so when it is used.
class TToolDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit TToolDialog(const TExeFileInfo& tool, QWidget* parent = nullptr);
  TExeFileInfo Tool() const;

 private:
  QLineEdit* title_;
  QLineEdit* program_;
  QLineEdit* workdir_;
  QLineEdit* params_;
};

// "工具选项": the Tools menu's external programs, edited on a copy; OK keeps the copy, Cancel
// drops it. Run it modally and take Tools() after an accepted run.
class TToolsDialog final : public QDialog {
  Q_OBJECT

 public:
  // Edits one tool; nothing when the user cancels. By default the tool properties dialog.
  using TEditToolFn = std::function<std::optional<TExeFileInfo>(const TExeFileInfo&)>;

  explicit TToolsDialog(std::vector<TExeFileInfo> tools, QWidget* parent = nullptr,
                        TEditToolFn edit = nullptr);

  const std::vector<TExeFileInfo>& Tools() const { return tools_; }

 private:
  void Show(int selected);
  void UpdateButtons();
  int Selected() const;

  std::vector<TExeFileInfo> tools_;
  TEditToolFn edit_;
  QListWidget* list_;
  QPushButton* editButton_;
  QPushButton* delete_;
  QToolButton* up_;
  QToolButton* down_;
};

}  // namespace nsk
