// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QColor>
#include <QWidget>

#include <array>
#include <cstdint>

namespace nsk {

// A scrolling chart of the last 120 one-second samples of the transfer rate, drawn as bars
// or as a line, with the latest rate written in its corner. A sample's height is its share
// of the full scale in whole percent: bytes × 100 div (scale × 1024), capped at 100; a scale
// below 1 KiB/s counts as 1. Samples are kept in bytes per second, so a new scale applies
// to the whole chart. A click flips the type between bars and line.
class TSpeedHistogram final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSampleCount = 120;
  enum Type { Bars = 0, Line = 1 };

  explicit TSpeedHistogram(QWidget* parent = nullptr);

  // One second's bytes: the oldest sample falls out, the rate text becomes bytes / 1024
  // KiB/s, and the chart repaints once.
  void AddSample(std::int64_t bytesPerSecond);
  void ClearSamples();

  // Full scale in KiB/s.
  void SetScale(int kibPerSecond);
  int Scale() const { return scale_; }
  // 0 bars, 1 line; other values count as bars.
  void SetType(int type);
  int GetType() const { return type_; }

  void SetBackgroundColor(const QColor& color);
  void SetScaleColor(const QColor& color);
  void SetPlotColor(const QColor& color);
  void SetFontColor(const QColor& color);

  // The height of a sample in percent of the chart (0..100).
  static int Percent(std::int64_t bytesPerSecond, int scaleKiB);
  // The rate text of a sample, "%f" of KiB/s followed by "k/s".
  static QString RateText(std::int64_t bytesPerSecond);

  // The width the chart asks for (its band's width when it is the top bar's first band);
  // 0 asks for two pixels a sample.
  void SetPreferredWidth(int width);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // A click changed the type; the new type.
  void TypeChanged(int type);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // Sample i of the chart, 0 the oldest slot and kSampleCount - 1 the newest.
  std::int64_t SampleAt(int i) const;

  std::array<std::int64_t, kSampleCount> samples_{};
  int next_ = 0;          // ring position of the next sample
  int count_ = 0;         // samples held, at most kSampleCount
  std::uint64_t total_ = 0;  // samples ever added, to scroll the grid with the chart
  std::int64_t lastRate_ = 0;
  int scale_ = 5;
  int type_ = Bars;
  int preferredWidth_ = 0;
  QColor background_{Qt::black};
  QColor grid_{0x80, 0x00, 0x80};
  QColor plot_{0xFF, 0x00, 0xFF};
  QColor font_{0x00, 0xFF, 0xFF};
};

}  // namespace nsk
