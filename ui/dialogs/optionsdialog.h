// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QColor>
#include <QDialog>

#include <array>
#include <functional>
#include <optional>

#include "ui/dialogs/optionsform.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QTreeWidget;

namespace nsk {

// "选项": every setting on nine pages, edited on a working copy; OK leaves the copy in Form()
// for the caller to store, Cancel drops it with every proxy and category edit. Opened on the
// category or proxy page alone by the add job and add URL dialogs. Run it modally.
class TOptionsDialog final : public QDialog {
  Q_OBJECT

 public:
  // The proxy and category dialogs, and the colour picker; tests give their own.
  struct TEditors {
    std::function<std::optional<TProxyInfo>(const TProxyInfo* editing, bool first)> Proxy;
    std::function<std::optional<TCategoryInfo>(const TCategoryInfo* editing)> Category;
    std::function<std::optional<QColor>(const QColor& current)> Color;
  };

  TOptionsDialog(const TRegistryInfo& settings, TOptionsScope scope, QWidget* parent = nullptr,
                 TEditors editors = {});

  // The pages' values as they stand.
  TOptionsForm Form() const;
  TOptionsScope Scope() const { return scope_; }

 private:
  QWidget* JobDefaultsPage();
  QWidget* ConnectionPage();
  QWidget* ProxyPage();
  QWidget* CategoryPage();
  QWidget* AutomationPage();
  QWidget* SystemPage();
  QWidget* ViewPage();
  QWidget* ProtocolPage();
  QWidget* SchedulePage();

  // Check boxes and spin boxes bound to a field of the working copy.
  QCheckBox* Check(QWidget* parent, const char* name, const char* caption, bool TRegistryInfo::*field);
  template <class T>
  QSpinBox* Spin(QWidget* parent, const char* name, TOptionRange range, T TRegistryInfo::*field);

  void ApplyEnables();
  void ShowProxies(int selected);
  void ShowCategories(int selected);
  void UpdateProxyButtons();
  void UpdateCategoryButtons();
  void ShowColors();
  void ShowPicture();
  int SelectedProxy() const;
  int SelectedCategory() const;
  std::string& PictureOf(int view);

  TOptionsForm form_;
  TOptionsScope scope_;
  TEditors editors_;
  QTabWidget* pages_ = nullptr;
  QSpinBox* skimblerNumber_ = nullptr;
  QSpinBox* everySkimbler_ = nullptr;
  QSpinBox* maxErrors_ = nullptr;
  QPlainTextEdit* fileTypes_ = nullptr;
  QLineEdit* scanner_ = nullptr;
  QPushButton* scannerBrowse_ = nullptr;
  QLineEdit* scannerArgs_ = nullptr;
  QSpinBox* everyBytes_ = nullptr;
  QTimeEdit* startTime_ = nullptr;
  QTimeEdit* stopTime_ = nullptr;
  QTreeWidget* proxies_ = nullptr;
  QPushButton* editProxy_ = nullptr;
  QPushButton* deleteProxy_ = nullptr;
  QCheckBox* httpDefault_ = nullptr;
  QCheckBox* ftpDefault_ = nullptr;
  QTreeWidget* categories_ = nullptr;
  QPushButton* editCategory_ = nullptr;
  QPushButton* deleteCategory_ = nullptr;
  std::array<QPushButton*, 12> colorButtons_{};
  QComboBox* pictureView_ = nullptr;
  QLineEdit* pictureFile_ = nullptr;
  QLabel* preview_ = nullptr;
};

}  // namespace nsk
