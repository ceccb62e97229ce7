// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/widgets/traymenu.h"

#include <QLinearGradient>
#include <QPainter>

namespace nsk {

TTrayMenu::TTrayMenu(QWidget* parent) : QMenu(parent) {
  // The items start right of the band.
  setContentsMargins(kBandWidth, 0, 0, 0);
}

void TTrayMenu::paintEvent(QPaintEvent* event) {
  QMenu::paintEvent(event);
  QPainter p(this);
  const QRect band(0, 0, kBandWidth, height());
  QLinearGradient shade(band.topLeft(), band.bottomLeft());
  shade.setColorAt(0, QColor(0x00, 0x00, 0xFF));
  shade.setColorAt(1, QColor(0x00, 0x00, 0x3F));
  p.fillRect(band, shade);
  p.setClipRect(band);
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setBold(true);
  font.setPointSize(20);
  p.setFont(font);
  p.setPen(Qt::white);
  // Read from the bottom up: the baseline runs up the band from 5 pixels above its foot.
  p.translate(band.left(), band.bottom() - 5);
  p.rotate(-90);
  p.drawText(QPoint(0, p.fontMetrics().ascent()), QStringLiteral("Lumo下载器"));
}

}  // namespace nsk
