// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace nsk {

// The block map of one job: a row-wrapped grid of cells, one per map cell of the engine (a
// 2048-byte chunk, or a power-of-two number of chunks for a file beyond 8 GiB), each
// holding 0 (missing), 1 (stored), 2 (a connection works here) or 3 (the focused connection
// works here). The data is one byte per chunk; nothing per chunk is a widget or an item.
//
// When the file has more chunks than cells fit into the widget, each painted cell stands
// for a run of consecutive chunks (the same length for all but the last run). A run shows
// the focused connection when any of its chunks has value 3, else a working connection
// when any has value 2, else "stored" only when every chunk of it is stored, else
// "missing". Per-run counts are kept up to date on every change, so a change repaints
// only the cells it touched and a paint costs one look-up per painted cell.
class TBlockMapView final : public QWidget {
  Q_OBJECT

 public:
  struct Cell {
    std::int64_t Index = 0;
    std::uint8_t Value = 0;
  };

  static constexpr int kCellWidth = 8;   // pixels per cell, a 7-pixel square and a gap
  static constexpr int kCellHeight = 8;
  static constexpr int kChunkSize = 2048;

  explicit TBlockMapView(QWidget* parent = nullptr);

  // Shows the map of the job (one byte per chunk; bytes above 3 count as stored).
  void Load(std::uint64_t job, std::vector<std::uint8_t> bytes);
  // An empty map of no job.
  void Clear();
  // Cells [from, to) of the job's map get the value. Calls for another job than the
  // loaded one, cells outside the map and values above 3 are ignored.
  void SetCells(std::uint64_t job, std::int64_t from, std::int64_t to, std::uint8_t value);
  void SetCell(std::uint64_t job, std::int64_t index, std::uint8_t value);
  // The connections' positions: each listed cell of the job gets its value.
  void Mark(std::uint64_t job, std::span<const Cell> cells);

  std::uint64_t Job() const { return job_; }
  std::int64_t CellCount() const { return static_cast<std::int64_t>(cells_.size()); }
  // The value of a chunk, 0 outside the map.
  std::uint8_t CellValue(std::int64_t index) const;
  // How many chunks one painted cell stands for (1 while every chunk has its own cell).
  std::int64_t ChunksPerCell() const;
  // The rectangle of the painted cell that shows the chunk; empty outside the map.
  QRect ChunkRect(std::int64_t index) const;

  void SetBackgroundColor(const QColor& color);
  // Drawn tiled behind the cells; a null image draws none.
  void SetBackgroundImage(const QPixmap& image);
  // The fill colour of a cell value (0..3).
  void SetCellColor(std::uint8_t value, const QColor& color);
  QColor CellColor(std::uint8_t value) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct RunCounts {
    std::uint32_t Stored = 0;
    std::uint32_t Working = 0;
    std::uint32_t Focused = 0;
  };

  int Columns() const;
  // Chunks per painted cell and the per-run counts, for the current size and map. A hidden
  // widget gets no resize event, so every use checks the size the layout was made for.
  void Relayout() const;
  void EnsureLayout() const;
  std::uint8_t PaintedValue(std::int64_t painted) const;
  QRect PaintedRect(std::int64_t painted) const;
  void UpdatePainted(std::int64_t first, std::int64_t last);
  static void Count(RunCounts& counts, std::uint8_t value, int delta);
  void BuildFrames();

  std::uint64_t job_ = 0;
  std::vector<std::uint8_t> cells_;
  mutable QSize layoutSize_;              // the size run_ and runs_ were made for
  mutable std::int64_t run_ = 1;
  mutable std::int64_t painted_ = 0;     // number of painted cells
  mutable std::vector<RunCounts> runs_;  // one per painted cell while run_ > 1
  QColor background_;
  QPixmap backgroundImage_;
  std::array<QColor, 4> colors_;
  std::array<QPixmap, 4> frames_;  // the cell picture of each value
};

}  // namespace nsk
