// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/widgets/traymenu.h"

#include <gtest/gtest.h>

#include <QImage>

namespace nsk {
namespace {

TEST(TrayMenu, ItemsStandRightOfAShadedBandWithTheNameWrittenUpIt) {
  TTrayMenu menu;
  for (const char* item : {"显示主窗口", "显示拖放窗口(&o)", "增加任务(&d)...", "选项(&O)...",
                           "开始所有任务(&a)", "停止所有任务(&p)", "关于(&A)...", "退出(&E)"})
    menu.addAction(QString::fromUtf8(item));
  menu.ensurePolished();
  menu.resize(menu.sizeHint());
  for (QAction* a : menu.actions())
    EXPECT_GE(menu.actionGeometry(a).left(), TTrayMenu::kBandWidth) << a->text().toStdString();

  const QImage shot = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_GE(shot.height(), 100);
  // Blue at the top, a quarter of that at the foot; nothing but blue in the shade.
  const QColor top = shot.pixelColor(TTrayMenu::kBandWidth - 1, 1);
  const QColor foot = shot.pixelColor(TTrayMenu::kBandWidth - 1, shot.height() - 2);
  EXPECT_EQ(top.red() + top.green(), 0);
  EXPECT_GT(top.blue(), 240);
  EXPECT_LT(foot.blue(), 80);
  // The name: white letters inside the band, from near its foot upwards.
  int whiteRows = 0, lowest = -1;
  for (int y = 0; y < shot.height(); ++y) {
    bool white = false;
    for (int x = 0; x < TTrayMenu::kBandWidth; ++x)
      white = white || shot.pixelColor(x, y).lightness() > 230;
    if (white) {
      ++whiteRows;
      lowest = y;
    }
  }
  EXPECT_GT(whiteRows, 40) << "the letters run up the band";
  EXPECT_GT(lowest, shot.height() - 20) << "they start near the band's foot";
  // The band is the menu's own: right of it the menu's background shows.
  EXPECT_NE(shot.pixelColor(TTrayMenu::kBandWidth + 2, 1), top);
}

}  // namespace
}  // namespace nsk
