// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <string>
#include <vector>

#include "ui/widgets/icons.h"

namespace nsk {
namespace {

// Pairs an icon with a label used in failure messages.
struct Named {
  std::string name;
  QIcon icon;
};

// Collects every icon family: numbered ones over their full range, status panel from 1 to 4, each
// tray frame, and the single icons.
std::vector<Named> AllIcons() {
  std::vector<Named> all;
  for (int i = 0; i < kMainImageCount; ++i) all.push_back({"main " + std::to_string(i), MainImageIcon(i)});
  for (int i = 0; i < kTreeImageCount; ++i) all.push_back({"tree " + std::to_string(i), TreeImageIcon(i)});
  for (int i = 1; i <= 4; ++i) all.push_back({"status " + std::to_string(i), StatusPanelIcon(i)});
  const auto frames = TrayActivityFrames();
  for (int i = 0; i < frames.size(); ++i) all.push_back({"tray " + std::to_string(i), frames[i]});
  all.push_back({"tray idle", TrayIdleIcon()});
  all.push_back({"sort", SortIcon()});
  all.push_back({"hide panel", HidePanelIcon()});
  all.push_back({"application", ApplicationIcon()});
  return all;
}

// Converts to ARGB32 so qAlpha reads real alpha, whatever format the pixmap had.
QImage At(const QIcon& icon, int size) {
  return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Pixels at least half opaque.
int Ink(const QImage& image) {
  // Counts pixels with alpha of at least 128.
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) >= 128;
  return n;
}

TEST(Icons, EveryNumberGivesAVisiblePictureAtEachSize) {
  for (const auto& [name, icon] : AllIcons()) {
    ASSERT_FALSE(icon.isNull()) << name;
    for (int size : {16, 24, 32}) {
      const QImage image = At(icon, size);
      ASSERT_EQ(image.size(), QSize(size, size)) << name;
      // Visible, yet a glyph and not a filled square (the application tile is rounded).
      const int ink = Ink(image);
      // At 16 pixels this asks for at least 256 / 12 = 21 ink pixels; below 256 means not every
      // pixel is opaque.
      EXPECT_GE(ink, size * size / 12) << name << " at " << size;
      EXPECT_LT(ink, size * size) << name << " at " << size;
    }
  }
  // Each family is then probed at -1 and just past its last valid number, and must give a null
  // icon; the status panel's valid range is 1 to 4, so 0 and 5 are its bad values.
  ASSERT_EQ(TrayActivityFrames().size(), kTrayFrameCount);
  for (int bad : {-1, kMainImageCount}) EXPECT_TRUE(MainImageIcon(bad).isNull()) << bad;
  for (int bad : {-1, kActionCount}) EXPECT_TRUE(ActionIcon(bad).isNull()) << bad;
  for (int bad : {-1, kTreeImageCount}) EXPECT_TRUE(TreeImageIcon(bad).isNull()) << bad;
  // Job states run 0 to 4, resume states 0 to 2, and connection states 0 to 6, as the mapping test
  // uses.
  for (int bad : {-1, 5}) EXPECT_TRUE(JobStateIcon(bad).isNull()) << bad;
  for (int bad : {-1, 3}) EXPECT_TRUE(ResumeStateIcon(bad).isNull()) << bad;
  for (int bad : {-1, 7}) EXPECT_TRUE(ConnectionStateIcon(bad).isNull()) << bad;
  for (int bad : {0, 5}) EXPECT_TRUE(StatusPanelIcon(bad).isNull()) << bad;
}

// Pictures of one list tell their items apart at 16 pixels: no two are alike.
void ExpectAllDifferent(const std::vector<Named>& icons) {
  // Compares every pair at 16 pixels. A pixel differs when the summed absolute difference of its
  // four channels exceeds 96; opaque black against transparent black differs by 255 and counts. A
  // pair needs at least 6 such pixels.
  std::vector<QImage> images;
  for (const auto& i : icons) images.push_back(At(i.icon, 16));
  for (std::size_t a = 0; a < images.size(); ++a)
    for (std::size_t b = a + 1; b < images.size(); ++b) {
      int differing = 0;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          const QRgb p = images[a].pixel(x, y), q = images[b].pixel(x, y);
          differing += qAbs(qAlpha(p) - qAlpha(q)) + qAbs(qRed(p) - qRed(q)) +
                           qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 96;
        }
      EXPECT_GE(differing, 6) << icons[a].name << " and " << icons[b].name;
    }
}

TEST(Icons, TheActionsDifferFromEachOther) {
  std::vector<Named> actions;
  for (int i = 0; i < kActionCount; ++i)
    actions.push_back({"action " + std::to_string(i), ActionIcon(i)});
  // Every action number is checked against every other.
  ExpectAllDifferent(actions);
}

TEST(Icons, TheStatesOfTheTreeAndTheTrayFramesDifferFromEachOther) {
  std::vector<Named> tree;
  for (int i = 0; i < kTreeImageCount; ++i) tree.push_back({"tree " + std::to_string(i), TreeImageIcon(i)});
  // Each named look-up is compared as a rendered 16-pixel image: job state s is tree s+1, resume s
  // is tree s+6, node closed or open is tree 9 or 10, and connection state s is tree s+11.
  ExpectAllDifferent(tree);
  // The named look-ups land on the tree's numbering.
  for (int s = 0; s < 5; ++s)
    EXPECT_EQ(At(JobStateIcon(s), 16), At(TreeImageIcon(s + 1), 16)) << "job state " << s;
  for (int s = 0; s < 3; ++s)
    EXPECT_EQ(At(ResumeStateIcon(s), 16), At(TreeImageIcon(s + 6), 16)) << "resume " << s;
  for (int s = 0; s < 7; ++s)
    EXPECT_EQ(At(ConnectionStateIcon(s), 16), At(TreeImageIcon(s + 11), 16)) << "state " << s;
  EXPECT_EQ(At(ConnectionNodeIcon(false), 16), At(TreeImageIcon(9), 16));
  EXPECT_EQ(At(ConnectionNodeIcon(true), 16), At(TreeImageIcon(10), 16));

  std::vector<Named> tray;
  const auto frames = TrayActivityFrames();
  for (int i = 0; i < frames.size(); ++i) tray.push_back({"frame " + std::to_string(i), frames[i]});
  tray.push_back({"idle", TrayIdleIcon()});
  // The idle icon must also differ from every activity frame.
  ExpectAllDifferent(tray);
}

// With NETSKIMBLER_ICON_SHEET set, writes every picture at 16, 24 and 48 pixels, and its
// 16-pixel picture enlarged three times, on light and dark ground into that PNG file.
TEST(Icons, SheetForReview) {
  // Without a path the sheet is skipped, so normal runs write no file.
  const QString path = qEnvironmentVariable("NETSKIMBLER_ICON_SHEET");
  if (path.isEmpty()) GTEST_SKIP() << "NETSKIMBLER_ICON_SHEET not set";
  const auto all = AllIcons();
  // The 16, 24 and 48 pictures, the 48-pixel enlargement and 20 pixels of margins and gaps make a
  // cell 156 wide; rows round up, so 23 icons give (23 + 9) / 10 = 3.
  const int columns = 10, cell = 16 + 24 + 48 + 48 + 20;
  const int rows = (static_cast<int>(all.size()) + columns - 1) / columns;
  // Each icon takes 112 pixels of height: a 56-pixel light band above a 56-pixel dark band.
  QImage sheet(columns * cell, rows * 2 * 56, QImage::Format_RGB32);
  sheet.fill(QColor(0xF4, 0xF4, 0xF4));
  QPainter p(&sheet);
  for (int i = 0; i < static_cast<int>(all.size()); ++i) {
    const int x0 = (i % columns) * cell, y0 = (i / columns) * 112;
    p.fillRect(x0, y0 + 56, cell, 56, QColor(0x30, 0x33, 0x38));
    p.setPen(Qt::black);
    p.setFont(QFont(p.font().family(), 6));
    p.drawText(x0 + 2, y0 + 10, QString::fromStdString(all[i].name));
    for (int ground = 0; ground < 2; ++ground) {
      int x = x0 + 2;
      for (int size : {16, 24, 48}) {
        // On the light ground the pictures move 6 pixels lower, clear of the label drawn at y0 +
        // 10.
        p.drawPixmap(x, y0 + ground * 56 + 6 + (ground == 0 ? 6 : 0), all[i].icon.pixmap(size, size));
        x += size + 4;
      }
      // scaled() uses the fast transformation by default, so each source pixel becomes a visible 3
      // by 3 block.
      p.drawPixmap(x, y0 + ground * 56 + 6, all[i].icon.pixmap(16, 16).scaled(48, 48));
    }
  }
  // Ends painting before the image is saved.
  p.end();
  ASSERT_TRUE(sheet.save(path));
}

}  // namespace
}  // namespace nsk
