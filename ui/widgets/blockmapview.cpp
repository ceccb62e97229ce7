// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/widgets/blockmapview.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace nsk {

namespace {

constexpr std::uint8_t kMaxValue = 3;
// With kCellWidth and kCellHeight at 8, a 7-pixel frame leaves one pixel column and one pixel row
// of background as the gap between cells.
constexpr int kSquare = 7;  // the drawn part of a cell; the rest is the gap

}  // namespace

TBlockMapView::TBlockMapView(QWidget* parent)
    : QWidget(parent),
      background_(palette().color(QPalette::Base)),
      colors_{QColor(0xE3, 0xE6, 0xEB), QColor(0x2F, 0x6F, 0xD6), QColor(0x2E, 0xA0, 0x4A),
              QColor(0xE0, 0x3E, 0x2D)} {
  // Cell values run 0..3; Load turns any byte above this into 1, while SetCells and SetCellColor
  // ignore a value above it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // colors_ must be set before this, because each frame is painted from the colour of its value.
  BuildFrames();
}

void TBlockMapView::Load(std::uint64_t job, std::vector<std::uint8_t> bytes) {
  // Bytes above 3 are shown as stored, e.g. a 7 becomes 1.
  for (auto& b : bytes)
    if (b > kMaxValue) b = 1;
  job_ = job;
  cells_ = std::move(bytes);
  // Called directly rather than through EnsureLayout, which only compares sizes: a new map at the
  // same widget size would otherwise keep run_, painted_ and runs_ of the old cell count.
  Relayout();
  update();
}

// Job 0 with no cells: later SetCells calls clamp to an empty range and change nothing.
void TBlockMapView::Clear() { Load(0, {}); }

std::uint8_t TBlockMapView::CellValue(std::int64_t index) const {
  if (index < 0 || index >= CellCount()) return 0;
  return cells_[static_cast<std::size_t>(index)];
}

void TBlockMapView::SetCells(std::uint64_t job, std::int64_t from, std::int64_t to,
                             std::uint8_t value) {
  if (job != job_ || value > kMaxValue) return;
  // run_ and runs_ must match the current size before counts are moved between runs.
  EnsureLayout();
  from = std::max<std::int64_t>(from, 0);
  // Clamping keeps the loop inside cells_; when from >= to after clamping, nothing changes and
  // nothing repaints.
  to = std::min(to, CellCount());
  std::int64_t first = -1, last = -1;  // painted cells that changed
  for (std::int64_t i = from; i < to; ++i) {
    auto& cell = cells_[static_cast<std::size_t>(i)];
    // Skipping equal values keeps the run counts exact and avoids a repaint for a no-op.
    if (cell == value) continue;
    // Example: with run_ 4, chunk 10 belongs to painted cell 2.
    const std::int64_t painted = i / run_;
    if (run_ > 1) {
      auto& counts = runs_[static_cast<std::size_t>(painted)];
      // The old value leaves its counter and the new one joins; value 0 has no counter, so Count
      // ignores it.
      Count(counts, cell, -1);
      Count(counts, value, +1);
    }
    cell = value;
    // i only grows, so painted does too: first is the lowest and last the highest changed painted
    // cell.
    if (first < 0) first = painted;
    last = painted;
  }
  if (first >= 0) UpdatePainted(first, last);
}

void TBlockMapView::SetCell(std::uint64_t job, std::int64_t index, std::uint8_t value) {
  // A negative index is dropped here, before a range is formed from it.
  if (index < 0) return;
  SetCells(job, index, index + 1, value);
}

void TBlockMapView::Mark(std::uint64_t job, std::span<const Cell> cells) {
  // Each cell goes through SetCells on its own; the repeated update() calls are merged by Qt into
  // the next paint.
  for (const auto& c : cells) SetCell(job, c.Index, c.Value);
}

QRect TBlockMapView::ChunkRect(std::int64_t index) const {
  if (index < 0 || index >= CellCount()) return {};
  // The bounds check above uses only cells_, so the layout is made just for valid chunks.
  EnsureLayout();
  return PaintedRect(index / run_);
}

void TBlockMapView::SetBackgroundColor(const QColor& color) {
  background_ = color;
  update();
}

void TBlockMapView::SetBackgroundImage(const QPixmap& image) {
  backgroundImage_ = image;
  update();
}

void TBlockMapView::SetCellColor(std::uint8_t value, const QColor& color) {
  if (value > kMaxValue) return;
  colors_[value] = color;
  // Every frame is rebuilt, though only one colour changed.
  BuildFrames();
  update();
}

QColor TBlockMapView::CellColor(std::uint8_t value) const {
  return value > kMaxValue ? QColor() : colors_[value];
}

// 60 cells by 10 rows, i.e. 480 by 80 pixels.
QSize TBlockMapView::sizeHint() const { return {60 * kCellWidth, 10 * kCellHeight}; }

QSize TBlockMapView::minimumSizeHint() const { return {kCellWidth, kCellHeight}; }

// At least one column even when the widget is narrower than one cell.
int TBlockMapView::Columns() const { return std::max(1, width() / kCellWidth); }

std::int64_t TBlockMapView::ChunksPerCell() const {
  EnsureLayout();
  return run_;
}

void TBlockMapView::EnsureLayout() const {
  if (layoutSize_ != size()) Relayout();
}

void TBlockMapView::Relayout() const {
  layoutSize_ = size();
  // Example: 80 by 40 pixels gives 10 columns and 5 rows, a capacity of 50; 121 chunks give run_ 3
  // and painted_ 41, the last run holding one chunk.
  const std::int64_t n = CellCount();
  const std::int64_t rows = std::max(1, height() / kCellHeight);
  const std::int64_t capacity = Columns() * rows;
  // Rounded up so that painted_ never exceeds the capacity; an empty map gives run_ 1 and painted_
  // 0.
  run_ = n <= capacity ? 1 : (n + capacity - 1) / capacity;
  painted_ = (n + run_ - 1) / run_;
  runs_.clear();
  // With one chunk per painted cell, PaintedValue reads cells_ directly and runs_ stays empty.
  if (run_ == 1) return;
  runs_.resize(static_cast<std::size_t>(painted_));
  // The counts are rebuilt from every chunk, so a relayout costs one pass over the map.
  for (std::int64_t i = 0; i < n; ++i)
    Count(runs_[static_cast<std::size_t>(i / run_)], cells_[static_cast<std::size_t>(i)], +1);
}

void TBlockMapView::Count(RunCounts& counts, std::uint8_t value, int delta) {
  // Only values 1, 2 and 3 have a counter; 0 (missing) and anything else leave counts unchanged.
  std::uint32_t* count = value == 1   ? &counts.Stored
                         : value == 2 ? &counts.Working
                         : value == 3 ? &counts.Focused
                                      : nullptr;
  if (count == nullptr) return;
  if (delta > 0)
    ++*count;
  else
    --*count;
}

std::uint8_t TBlockMapView::PaintedValue(std::int64_t painted) const {
  if (run_ == 1) return cells_[static_cast<std::size_t>(painted)];
  const auto& c = runs_[static_cast<std::size_t>(painted)];
  // Focused beats working, which beats stored.
  if (c.Focused > 0) return 3;
  if (c.Working > 0) return 2;
  // The last run can be shorter: 121 chunks with run_ 3 give painted cell 40 a length of min(3,
  // 121 - 120) = 1.
  const std::int64_t length = std::min(run_, CellCount() - painted * run_);
  // A run shows stored only when every chunk of it is stored; a single missing chunk makes it 0.
  return c.Stored == static_cast<std::uint64_t>(length) ? 1 : 0;
}

QRect TBlockMapView::PaintedRect(std::int64_t painted) const {
  const int columns = Columns();
  // Row-major: with 10 columns, painted cell 25 sits at x 40, y 16.
  return {static_cast<int>(painted % columns) * kCellWidth,
          static_cast<int>(painted / columns) * kCellHeight, kCellWidth, kCellHeight};
}

void TBlockMapView::UpdatePainted(std::int64_t first, std::int64_t last) {
  const QRect a = PaintedRect(first), b = PaintedRect(last);
  // Within one row the two cells' union is enough; across rows the full-width band from the first
  // row's top to the last row's bottom is repainted.
  if (a.top() == b.top())
    update(a.united(b));
  else
    update(QRect(0, a.top(), Columns() * kCellWidth, b.bottom() - a.top() + 1));
}

void TBlockMapView::BuildFrames() {
  for (std::size_t v = 0; v < frames_.size(); ++v) {
    // Each value gets a filled square, a darker outline on its edge and a lighter highlight along
    // the top and left inside it; value 0 uses milder factors.
    QPixmap frame(kSquare, kSquare);
    const QColor fill = colors_[v];
    frame.fill(fill);
    QPainter p(&frame);
    p.setPen(fill.darker(v == 0 ? 125 : 140));
    p.drawRect(0, 0, kSquare - 1, kSquare - 1);
    p.setPen(fill.lighter(v == 0 ? 106 : 125));
    p.drawLine(1, 1, kSquare - 3, 1);
    p.drawLine(1, 1, 1, kSquare - 3);
    frames_[v] = frame;
  }
}

void TBlockMapView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Recomputed here so the run counts match the new capacity before the next paint.
  EnsureLayout();
}

void TBlockMapView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  EnsureLayout();
  const QRect area = event->rect();
  p.fillRect(area, background_);
  // Passing the area's top-left as the offset keeps the tiles aligned to the widget's origin, so
  // partial repaints join up.
  if (!backgroundImage_.isNull()) p.drawTiledPixmap(area, backgroundImage_, area.topLeft());
  if (painted_ == 0) return;
  const std::int64_t columns = Columns();
  // Only the rows and columns touched by the event rectangle are visited.
  const std::int64_t firstRow = std::max(0, area.top() / kCellHeight);
  const std::int64_t lastRow = area.bottom() / kCellHeight;
  const std::int64_t firstColumn = std::max(0, area.left() / kCellWidth);
  // The rectangle can reach past the grid when the width is not a multiple of kCellWidth, so the
  // last column is capped.
  const std::int64_t lastColumn = std::min<std::int64_t>(columns - 1, area.right() / kCellWidth);
  for (std::int64_t row = firstRow; row <= lastRow; ++row) {
    for (std::int64_t column = firstColumn; column <= lastColumn; ++column) {
      const std::int64_t painted = row * columns + column;
      // Painted indices grow in row-major order through these loops, so once one reaches painted_,
      // every later one does too.
      if (painted >= painted_) return;
      p.drawPixmap(static_cast<int>(column) * kCellWidth, static_cast<int>(row) * kCellHeight,
                   frames_[PaintedValue(painted)]);
    }
  }
}

}  // namespace nsk
