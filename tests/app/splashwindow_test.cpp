// SPDX-License-Identifier: GPL-2.0-or-later
// The splash window as the screen shows it.
#include "app/splashwindow.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace nsk {
namespace {

TEST(SplashWindow, BorderlessOnTopCentredWithPictureNameAndVersion) {
  TSplashWindow splash;
  splash.ShowNow();
  EXPECT_TRUE(splash.isVisible());
  EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(splash.frameShape(), QFrame::Panel);
  EXPECT_EQ(splash.frameShadow(), QFrame::Raised);
  // Centring is checked with the frame geometry, border included, against the whole primary screen
  // rather than its available area.
  EXPECT_EQ(splash.frameGeometry().center(),
            QGuiApplication::primaryScreen()->geometry().center());

  // The labels are found by object name, so renaming them in the window breaks these lookups.
  const auto* picture = splash.findChild<QLabel*>("PictureLabel");
  const auto* product = splash.findChild<QLabel*>("ProductLabel");
  const auto* version = splash.findChild<QLabel*>("VersionLabel");
  // ASSERT stops the test before any missing label is dereferenced below.
  ASSERT_TRUE(picture && product && version);
  EXPECT_FALSE(picture->pixmap().isNull());
  EXPECT_EQ(product->text(), QStringLiteral("Lumo下载器"));
  EXPECT_EQ(version->text(), QStringLiteral("1.10版"));
  EXPECT_TRUE(product->font().bold());
  // Integer arithmetic: with a 9-point version, 9 * 3 / 2 is 13, so the product needs at least 14
  // points.
  EXPECT_GT(product->font().pointSize(), version->font().pointSize() * 3 / 2);
  EXPECT_EQ(product->palette().color(QPalette::WindowText), QColor(Qt::blue));
}

}  // namespace
}  // namespace nsk
