// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include "settings/registryinfo.h"
#include "settings/windowlayout.h"

class QListWidget;
class QListWidgetItem;
class QMimeData;
class QToolButton;

namespace nsk::ui {

class TMainWindow;

// The drop basket: a small frameless window that stays on top, onto which links are dropped
// from a browser. While a link is dragged over it, it opens its list of download categories;
// the link goes into the category under the pointer (which becomes the current one) through
// the main window's URL intake. Its strip animates while jobs run or wait; a double click on
// it sends the main window to the tray and back; its context menu is the tray's. Closing it
// is the user's request to end the program.
class TBasketWindow final : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize kCollapsed{44, 38};
  static constexpr QSize kExpanded{134, 180};
  // The basket's drop panel colour.
  static constexpr QRgb kPanelColor = 0xC0DCC0;

  TBasketWindow(TRegistryInfo& settings, TMainWindow& window);
  ~TBasketWindow() override;

  // Where it was and whether it showed, and back.
  void Place(const TBasketPlacement& placement);
  TBasketPlacement Placement() const;

  // The category list hidden, the window small; or the list filled from the settings with
  // the current category selected (the first when the current one is no more), shown.
  void Collapse();
  void Expand();
  bool Expanded() const { return expanded_; }
  // Shows or hides the basket; from or into the toolbar's basket button when the main
  // window shows one, the main window disabled meanwhile.
  void ShowAnimated(bool visible);

  QListWidget* CategoryList() const { return list_; }
  bool Animating() const { return frames_.isActive(); }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetActive(bool active);
  // The category row under a point of the list's viewport, or the nearest one.
  QListWidgetItem* CategoryAt(const QPoint& viewportPoint) const;
  void Select(QListWidgetItem* item);

  TRegistryInfo& settings_;
  TMainWindow& window_;
  QWidget* strip_ = nullptr;
  QWidget* categories_ = nullptr;  // the scroll buttons around the list
  QToolButton* up_ = nullptr;
  QToolButton* down_ = nullptr;
  QListWidget* list_ = nullptr;
  bool expanded_ = false;
  QTimer frames_;
  int frame_ = 0;
  // Moving the basket by hand where the window system leaves it to the program.
  bool dragging_ = false;
  QPoint pressPoint_;
};

}  // namespace nsk::ui
