// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/splashwindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/widgets/icons.h"

namespace nsk {

TSplashWindow::TSplashWindow(QWidget* parent)
    : QFrame(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  // Panel with Raised and a 2-pixel line draws the raised bevel around the whole window.
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(2);

  // Each label is parented to this window, so the window deletes it.
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("PictureLabel"));
  picture->setPixmap(ApplicationIcon().pixmap(64, 64));

  auto* product = new QLabel(QStringLiteral("Lumo下载器"), this);
  product->setObjectName(QStringLiteral("ProductLabel"));
  QFont big = product->font();
  big.setPointSize(26);
  big.setBold(true);
  product->setFont(big);
  QPalette blue = product->palette();
  blue.setColor(QPalette::WindowText, Qt::blue);
  product->setPalette(blue);

  auto* version = new QLabel(QStringLiteral("1.10版"), this);
  version->setObjectName(QStringLiteral("VersionLabel"));

  // The stretches above and below centre the name and version vertically beside the picture; the
  // version sits right-aligned under the name.
  auto* texts = new QVBoxLayout;
  texts->addStretch();
  texts->addWidget(product);
  texts->addWidget(version, 0, Qt::AlignRight);
  texts->addStretch();
  // Passing this makes the row the window's own layout; margins are left 24, top 20, right 32,
  // bottom 20.
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(24, 20, 32, 20);
  row->setSpacing(20);
  row->addWidget(picture);
  row->addLayout(texts);
}

void TSplashWindow::ShowNow() {
  // The size must be final before centring, or rect() would centre a default-sized frame.
  adjustSize();
  // With no primary screen the window is shown where it already is.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = rect();
    frame.moveCenter(screen->geometry().center());
    move(frame.topLeft());
  }
  show();
  // repaint paints at once rather than scheduling an update.
  repaint();
  // The window system maps and draws it now, not when the event loop first runs.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace nsk
