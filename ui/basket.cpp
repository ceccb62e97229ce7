// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/basket.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <limits>

#include "ui/desktopurls.h"
#include "ui/mainwindow.h"
#include "ui/widgets/icons.h"

namespace nsk::ui {
namespace {

QString Q(std::string_view text) {
  // Converts by explicit length, so a string_view not ended by a null converts correctly.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The strip along the basket's top: the program's picture in its middle, one of the
// activity frames while jobs run.
class TStrip final : public QWidget {
 public:
  // The activity frames are loaded once here; the still picture is the application icon.
  explicit TStrip(QWidget* parent) : QWidget(parent), frames_(TrayActivityFrames()) {
    setFixedHeight(32);
    setMinimumWidth(kStripWidth);
  }
  // -1: the still picture.
  void SetFrame(int frame) {
    frame_ = frame;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Any index outside the loaded frames, -1 included, draws the still picture.
    const QIcon& icon = frame_ >= 0 && frame_ < frames_.size() ? frames_[frame_] : still_;
    // The icon is centred and at most 28 pixels square: at the fixed height of 32 it is 28.
    const int side = std::min(height() - 4, 28);
    icon.paint(&p, QRect((width() - side) / 2, (height() - side) / 2, side, side));
  }

 private:
  static constexpr int kStripWidth = 32;
  QList<QIcon> frames_;
  QIcon still_ = ApplicationIcon();
  int frame_ = -1;
};

// The formats a drop's link may come in, in the order they are tried.
std::optional<std::string> LinkOf(const QMimeData& data) {
  const TDropFormat formats[] = {TDropFormat::UriList, TDropFormat::MozUrl,
                                 TDropFormat::PlainText};
  // Formats are tried in the order listed. The first one present whose text DroppedURL accepts
  // wins, so a refused URI list still lets plain text succeed.
  for (const TDropFormat f : formats) {
    const QString mime = Q(kDropMimeTypes[static_cast<int>(f)]);
    if (!data.hasFormat(mime)) continue;
    const QByteArray bytes = data.data(mime);
    // A link of Mozilla's kind comes in UTF-16; the others in UTF-8.
    const QString text =
        f == TDropFormat::MozUrl
            ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                 bytes.size() / 2)
            : QString::fromUtf8(bytes);
    if (auto url = DroppedURL(f, text.toStdString())) return url;
  }
  return std::nullopt;
}

// True when any known drop type is present; whether a link can actually be read is decided later
// in dropEvent.
bool CarriesLink(const QMimeData* data) {
  if (!data) return false;
  for (const std::string_view mime : kDropMimeTypes)
    if (data->hasFormat(Q(mime))) return true;
  return false;
}

}  // namespace

TBasketWindow::TBasketWindow(TRegistryInfo& settings, TMainWindow& window)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      settings_(settings),
      window_(window) {
  setObjectName("DropBasket");
  // The basket has no parent window, so it is kept from quitting the application when it closes.
  setAttribute(Qt::WA_QuitOnClose, false);
  setAcceptDrops(true);
  setAutoFillBackground(true);
  // The panel colour is set for both Window and Base, so the list, which paints on Base, matches
  // the basket.
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(kPanelColor));
  p.setColor(QPalette::Base, QColor(kPanelColor));
  setPalette(p);

  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panel);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(0);

  auto* strip = new TStrip(panel);
  strip_ = strip;
  // The strip's mouse events go to eventFilter, which handles moving, double-click and the context
  // menu.
  strip_->installEventFilter(this);
  strip_->setToolTip(window_.RunningHintsText());
  layout->addWidget(strip_);

  categories_ = new QWidget(panel);
  auto* column = new QVBoxLayout(categories_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The thin arrow buttons scroll the list by 5 pixels per click, which ScrollPerPixel makes
  // possible.
  const auto scrollButton = [&](Qt::ArrowType arrow, const char* name) {
    auto* b = new QToolButton(categories_);
    b->setObjectName(name);
    b->setArrowType(arrow);
    b->setAutoRaise(true);
    b->setFixedHeight(9);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
  };
  up_ = scrollButton(Qt::UpArrow, "ScrollUp");
  list_ = new QListWidget(categories_);
  list_->setObjectName("Categories");
  list_->setFrameShape(QFrame::NoFrame);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setIconSize(QSize(16, 16));
  list_->setPalette(p);
  down_ = scrollButton(Qt::DownArrow, "ScrollDown");
  const auto scroll = [this](int pixels) {
    QScrollBar* bar = list_->verticalScrollBar();
    bar->setValue(bar->value() + pixels);
  };
  connect(up_, &QToolButton::clicked, this, [scroll] { scroll(-5); });
  connect(down_, &QToolButton::clicked, this, [scroll] { scroll(5); });
  column->addWidget(up_);
  column->addWidget(list_, 1);
  column->addWidget(down_);
  layout->addWidget(categories_, 1);

  frames_.setInterval(150);
  // Every 150 ms the next frame index, wrapping from kTrayFrameCount-1 back to 0, is shown on the
  // strip.
  connect(&frames_, &QTimer::timeout, this, [this, strip] {
    frame_ = (frame_ + 1) % kTrayFrameCount;
    strip->SetFrame(frame_);
  });
  // The main window drives activity, tooltip and visibility. The basket reports back only through
  // AcceptURL, RequestExit and ToggleTray.
  connect(&window_, &TMainWindow::ActivityChanged, this, [this](bool on) { SetActive(on); });
  connect(&window_, &TMainWindow::RunningHintsChanged, this,
          [this](const QString& text) { strip_->setToolTip(text); });
  connect(&window_, &TMainWindow::BasketVisibilityRequested, this,
          [this](bool visible) { ShowAnimated(visible); });
  // The basket starts collapsed, showing only the strip.
  Collapse();
}

TBasketWindow::~TBasketWindow() = default;

void TBasketWindow::Place(const TBasketPlacement& placement) {
  move(placement.X, placement.Y);
  // The visibility is stored in settings as well, because Placement reads it from there.
  settings_.BasketVisible = placement.Visible;
  setVisible(placement.Visible);
}

TBasketPlacement TBasketWindow::Placement() const {
  // Visibility is taken from settings as last set by Place or ShowAnimated, not from isVisible.
  return {x(), y(), settings_.BasketVisible};
}

// Hides the categories and fixes the small size. expanded_ tells dragMoveEvent not to pick
// categories.
void TBasketWindow::Collapse() {
  expanded_ = false;
  categories_->hide();
  setFixedSize(kCollapsed);
}

void TBasketWindow::Expand() {
  // The list is rebuilt from settings each time, so categories changed meanwhile appear. Each item
  // shows icon 38 normally and 39 when selected.
  list_->clear();
  for (const TCategoryInfo& c : settings_.Categories) {
    auto* item = new QListWidgetItem(Q(c.Description.Str()), list_);
    QIcon icon;
    icon.addPixmap(MainImageIcon(38).pixmap(16, 16), QIcon::Normal);
    icon.addPixmap(MainImageIcon(39).pixmap(16, 16), QIcon::Selected);
    item->setIcon(icon);
  }
  // A current category beyond the list (categories were deleted) falls back to the first.
  const int current = settings_.CurrentCategory;
  Select(list_->item(current >= 0 && current < list_->count() ? current : 0));
  categories_->show();
  setFixedSize(kExpanded);
  expanded_ = true;
}

void TBasketWindow::Select(QListWidgetItem* item) {
  if (!item) return;
  list_->setCurrentItem(item);
  list_->scrollToItem(item);
}

QListWidgetItem* TBasketWindow::CategoryAt(const QPoint& at) const {
  // Falls back to the item nearest by vertical distance: to its top when above, to its bottom when
  // below. A point at y=100 under a last item ending at 90 gives 10. Ties keep the earlier item,
  // and null comes only from an empty list.
  if (QListWidgetItem* item = list_->itemAt(at)) return item;
  QListWidgetItem* nearest = nullptr;
  int best = std::numeric_limits<int>::max();
  for (int i = 0; i < list_->count(); ++i) {
    const QRect r = list_->visualItemRect(list_->item(i));
    const int d = at.y() < r.top() ? r.top() - at.y() : std::max(at.y() - r.bottom(), 0);
    if (d < best) {
      best = d;
      nearest = list_->item(i);
    }
  }
  return nearest;
}

void TBasketWindow::SetActive(bool active) {
  // A call with the current state does nothing. Stopping shows the still picture, but frame_ keeps
  // its value, so the next start continues from it.
  if (active == frames_.isActive()) return;
  if (active) {
    frames_.start();
  } else {
    frames_.stop();
    static_cast<TStrip*>(strip_)->SetFrame(-1);
  }
}

void TBasketWindow::ShowAnimated(bool visible) {
  settings_.BasketVisible = visible;
  // Animates only when the main window is shown, not minimized, and visibility really changes;
  // otherwise the basket shows or hides at once.
  QWidget* button = window_.isVisible() && !window_.isMinimized() ? window_.BasketButton() : nullptr;
  if (!button || visible == isVisible()) {
    setVisible(visible);
    return;
  }
  // Out of the button or into it, the main window held still meanwhile.
  const QRect point(button->mapToGlobal(QPoint(0, 0)), QSize(22, 22));
  const QRect whole(pos(), size());
  auto* grow = new QPropertyAnimation(this, "geometry", this);
  grow->setDuration(200);
  grow->setStartValue(visible ? point : whole);
  grow->setEndValue(visible ? whole : point);
  // The minimum is lowered so the geometry can shrink to 22x22. The main window is disabled for
  // the 200 ms run.
  setMinimumSize(22, 22);
  window_.DisableMainWindow();
  if (visible) {
    setGeometry(point);
    show();
  }
  // The basket returns to its full rectangle, hidden if closing. It then takes back the fixed size
  // of its current state, and the main window is enabled again.
  connect(grow, &QPropertyAnimation::finished, this, [this, visible, whole] {
    if (!visible) hide();
    setGeometry(whole);
    setFixedSize(expanded_ ? kExpanded : kCollapsed);
    window_.EnableMainWindow();
  });
  grow->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- a link dragged over the basket ----

void TBasketWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Drags without a known link type are refused; accepted ones expand so a category can be chosen.
  if (!CarriesLink(event->mimeData())) return event->ignore();
  event->acceptProposedAction();
  Expand();
}

void TBasketWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (!CarriesLink(event->mimeData())) return event->ignore();
  event->acceptProposedAction();
  if (!expanded_) return;
  const QPoint at = event->position().toPoint();
  // Over the list, the category under the pointer, or the nearest one, becomes current. Over an
  // arrow button, each move event scrolls the list by 5 pixels.
  const QPoint inList = list_->viewport()->mapFrom(this, at);
  if (list_->viewport()->rect().contains(inList)) {
    Select(CategoryAt(inList));
  } else {
    const auto over = [&](QWidget* w) { return w->rect().contains(w->mapFrom(this, at)); };
    QScrollBar* bar = list_->verticalScrollBar();
    if (over(up_)) bar->setValue(bar->value() - 5);
    if (over(down_)) bar->setValue(bar->value() + 5);
  }
}

// Leaving collapses the basket without touching the stored category.
void TBasketWindow::dragLeaveEvent(QDragLeaveEvent*) { Collapse(); }

void TBasketWindow::dropEvent(QDropEvent* event) {
  // The row is read before Collapse; the next Expand rebuilds the list anyway.
  const int row = list_->currentRow();
  Collapse();
  const auto url = event->mimeData() ? LinkOf(*event->mimeData()) : std::nullopt;
  if (!url) return event->ignore();
  event->acceptProposedAction();
  // The category the link went to stays the current one; with none under the pointer the
  // first category takes it.
  if (!settings_.Categories.empty())
    settings_.CurrentCategory =
        row >= 0 && row < static_cast<int>(settings_.Categories.size()) ? row : 0;
  // The link goes to the main window with two empty strings.
  window_.AcceptURL(*url, "", "");
}

void TBasketWindow::closeEvent(QCloseEvent* event) {
  // Closing the basket asks to end the program; the main window decides and ends it.
  event->ignore();
  window_.RequestExit();
}

bool TBasketWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only the strip's events are handled; other watched objects pass through untouched.
  if (watched != strip_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) break;
      // The window system moves the basket where it can (Wayland allows nothing else).
      if (windowHandle() && windowHandle()->startSystemMove()) return true;
      dragging_ = true;
      pressPoint_ = e->position().toPoint();
      return true;
    }
    case QEvent::MouseMove:
      if (dragging_) {
        const QPoint now = static_cast<QMouseEvent*>(event)->position().toPoint();
        move(pos() + now - pressPoint_);
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      dragging_ = false;
      break;
    case QEvent::MouseButtonDblClick:
      // A double-click ends any drag and toggles the tray. The right-click menu is the main
      // window's tray menu, shown at the click's screen position.
      dragging_ = false;
      window_.ToggleTray();
      return true;
    case QEvent::ContextMenu:
      if (QMenu* menu = window_.TrayMenu())
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace nsk::ui
