// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/widgets/speedhistogram.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace nsk {

namespace {

constexpr int kGridSamples = 10;  // samples between vertical grid lines

}  // namespace

TSpeedHistogram::TSpeedHistogram(QWidget* parent) : QWidget(parent) {
  // The paint handler fills the whole rectangle with the background first, so Qt need not erase
  // the widget before each paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setToolTip(QStringLiteral("点击改变类型"));
}

int TSpeedHistogram::Percent(std::int64_t bytesPerSecond, int scaleKiB) {
  // A scale of 0 or below counts as 1 KiB/s, so the divisor is never zero; scale 5 gives full =
  // 5120.
  const std::int64_t full = std::int64_t{std::max(scaleKiB, 1)} * 1024;
  // Negative rates count as 0. The upper cap keeps bytes * 100 from overflowing.
  const std::int64_t bytes = std::clamp<std::int64_t>(bytesPerSecond, 0, INT64_MAX / 100);
  // For example, 2560 bytes at scale 5 gives 2560 * 100 / 5120 = 50. Anything at or above full
  // scale stops at 100.
  return static_cast<int>(std::min<std::int64_t>(bytes * 100 / full, 100));
}

QString TSpeedHistogram::RateText(std::int64_t bytesPerSecond) {
  // For example, 1536 bytes per second gives "1.50k/s".
  return QString::number(static_cast<double>(bytesPerSecond) / 1024.0, 'f', 2) +
         QStringLiteral("k/s");
}

void TSpeedHistogram::AddSample(std::int64_t bytesPerSecond) {
  samples_[static_cast<std::size_t>(next_)] = bytesPerSecond;
  next_ = (next_ + 1) % kSampleCount;
  count_ = std::min(count_ + 1, kSampleCount);
  // total_ keeps counting after the ring wraps; paintEvent uses it to scroll the grid.
  ++total_;
  lastRate_ = bytesPerSecond;
  update();
}

void TSpeedHistogram::ClearSamples() {
  samples_.fill(0);
  // total_ is left as it is, so the grid keeps its phase after a clear.
  next_ = count_ = 0;
  lastRate_ = 0;
  update();
}

std::int64_t TSpeedHistogram::SampleAt(int i) const {
  const int age = kSampleCount - 1 - i;  // 0 = newest
  // Adding 2 * kSampleCount keeps the operand of % non-negative. With next_ = 0 and i = 0, (0 - 1
  // - 119 + 240) % 120 = 0, which is the oldest slot of a full ring.
  return samples_[static_cast<std::size_t>((next_ - 1 - age + 2 * kSampleCount) % kSampleCount)];
}

void TSpeedHistogram::SetScale(int kibPerSecond) {
  scale_ = kibPerSecond;
  update();
}

void TSpeedHistogram::SetType(int type) {
  type_ = type == Line ? Line : Bars;
  update();
}

void TSpeedHistogram::SetBackgroundColor(const QColor& color) {
  background_ = color;
  update();
}
void TSpeedHistogram::SetScaleColor(const QColor& color) {
  grid_ = color;
  update();
}
void TSpeedHistogram::SetPlotColor(const QColor& color) {
  plot_ = color;
  update();
}
void TSpeedHistogram::SetFontColor(const QColor& color) {
  font_ = color;
  update();
}

void TSpeedHistogram::SetPreferredWidth(int width) {
  // A negative width counts as 0. updateGeometry makes the layout ask for sizeHint again.
  preferredWidth_ = std::max(width, 0);
  updateGeometry();
}

QSize TSpeedHistogram::sizeHint() const {
  return {preferredWidth_ > 0 ? preferredWidth_ : 2 * kSampleCount, 40};
}
QSize TSpeedHistogram::minimumSizeHint() const { return {kSampleCount / 2, 20}; }

void TSpeedHistogram::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  SetType(type_ == Bars ? Line : Bars);
  emit TypeChanged(type_);
}

void TSpeedHistogram::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width(), h = height();
  p.fillRect(rect(), background_);
  auto left = [w](int i) { return i * w / kSampleCount; };

  // Grid: quarters of the scale, and vertical lines that scroll with the samples.
  p.setPen(grid_);
  for (int q = 1; q < 4; ++q) p.drawLine(0, h - q * h / 4, w - 1, h - q * h / 4);
  const int shift = static_cast<int>(total_ % kGridSamples);
  // For example, with total_ = 13 the shift is 3, so lines fall at slots 7, 17, …, 117 and move
  // one slot left with each sample.
  for (int i = kGridSamples - shift; i < kSampleCount; i += kGridSamples)
    p.drawLine(left(i), 0, left(i), h - 1);

  // Only the count_ newest samples are drawn, right-aligned; the slots before first are empty.
  const int first = kSampleCount - count_;
  auto height = [&](int i) { return Percent(SampleAt(i), scale_) * h / 100; };
  if (type_ == Bars) {
    for (int i = first; i < kSampleCount; ++i) {
      const int bar = height(i);
      // The width is at least one pixel, so a chart narrower than kSampleCount still shows every
      // bar.
      if (bar > 0) p.fillRect(left(i), h - bar, std::max(1, left(i + 1) - left(i)), bar, plot_);
    }
  } else if (count_ > 0) {
    QPainterPath path;
    for (int i = first; i < kSampleCount; ++i) {
      // The point sits at the slot's centre. The height is squeezed into h - 1 pixels, so a full
      // sample lands at y = 0.5 rather than above the top row.
      const QPointF point((left(i) + left(i + 1)) / 2.0, h - 0.5 - height(i) * (h - 1.0) / h);
      if (i == first)
        path.moveTo(point);
      else
        path.lineTo(point);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(plot_, 1.5));
    p.drawPath(path);
    p.setRenderHint(QPainter::Antialiasing, false);
  }

  QFont f = font();
  // For example, h = 40 gives 13, which is clamped to 12.
  f.setPixelSize(std::clamp(h / 3, 9, 12));
  p.setFont(f);
  p.setPen(font_);
  p.drawText(QRect(3, 1, w - 6, h - 2), Qt::AlignLeft | Qt::AlignTop, RateText(lastRate_));
}

}  // namespace nsk
