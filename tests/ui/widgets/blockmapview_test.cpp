// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <cstdint>
#include <vector>

#include "tests/ui/widgets/paintwatch.h"
#include "ui/widgets/blockmapview.h"

namespace nsk {
namespace {

constexpr int kCell = 8;  // pixels per cell, gap included
const QColor kBackground(0x10, 0x20, 0x30);

QImage Render(TBlockMapView& view) { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The colour in the middle of painted cell number `painted` of a grid `columns` wide.
QColor CellPixel(const QImage& image, std::int64_t painted, int columns) {
  return image.pixelColor(static_cast<int>(painted % columns) * kCell + 3,
                          static_cast<int>(painted / columns) * kCell + 3);
}

TEST(BlockMapView, PaintsEveryValueInItsColourOnTheBackground) {
  TBlockMapView view;
  view.resize(10 * kCell, 5 * kCell);  // 10 columns, 5 rows
  view.SetBackgroundColor(kBackground);
  view.SetCellColor(2, QColor(0x00, 0xC0, 0x00));  // a colour set after the start is used
  // 23 cells: three rows, the last one partly filled.
  std::vector<std::uint8_t> map(23, 0);
  for (int i : {0, 1, 2, 9, 10, 22}) map[i] = 1;
  map[5] = 2;
  map[11] = 3;
  map[12] = 7;  // not a cell value: counts as stored
  view.Load(42, map);
  ASSERT_EQ(view.ChunksPerCell(), 1);
  const QImage image = Render(view);
  for (int i = 0; i < 23; ++i) {
    const std::uint8_t expect = i == 12 ? 1 : map[i];
    EXPECT_EQ(CellPixel(image, i, 10), view.CellColor(expect)) << "cell " << i;
  }
  EXPECT_EQ(view.CellColor(2), QColor(0x00, 0xC0, 0x00));
  // No cell past the end of the map, nor in the gaps between cells.
  EXPECT_EQ(CellPixel(image, 23, 10), kBackground);
  EXPECT_EQ(CellPixel(image, 49, 10), kBackground);
  EXPECT_EQ(image.pixelColor(kCell - 1, 3), kBackground);
  // The four values look different.
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) EXPECT_NE(view.CellColor(a), view.CellColor(b));
}

TEST(BlockMapView, CallsForAnotherJobOrOutsideTheMapChangeNothing) {
  TBlockMapView view;
  view.resize(10 * kCell, 5 * kCell);
  view.Load(7, std::vector<std::uint8_t>(30, 0));
  const QImage before = Render(view);
  const TBlockMapView::Cell marks[] = {{3, 3}, {4, 2}};
  struct Case {
    const char* what;
    void (*call)(TBlockMapView&, const TBlockMapView::Cell*);
  };
  const Case cases[] = {
      {"cell of another job", [](TBlockMapView& v, auto) { v.SetCell(8, 3, 1); }},
      {"cells of another job", [](TBlockMapView& v, auto) { v.SetCells(8, 0, 30, 1); }},
      {"marks of another job", [](TBlockMapView& v, auto m) { v.Mark(8, {m, 2}); }},
      {"cell of no job", [](TBlockMapView& v, auto) { v.SetCell(0, 3, 1); }},
      {"negative index", [](TBlockMapView& v, auto) { v.SetCell(7, -1, 1); }},
      {"index past the end", [](TBlockMapView& v, auto) { v.SetCell(7, 30, 1); }},
      {"range past the end", [](TBlockMapView& v, auto) { v.SetCells(7, 30, 40, 1); }},
      {"empty range", [](TBlockMapView& v, auto) { v.SetCells(7, 9, 9, 1); }},
      {"reversed range", [](TBlockMapView& v, auto) { v.SetCells(7, 9, 2, 1); }},
      {"value above 3", [](TBlockMapView& v, auto) { v.SetCell(7, 3, 4); }},
      {"mark outside", [](TBlockMapView& v, auto) {
         const TBlockMapView::Cell out[] = {{-5, 3}, {30, 2}, {1 << 30, 3}};
         v.Mark(7, out);
       }},
  };
  for (const auto& c : cases) {
    c.call(view, marks);
    EXPECT_EQ(view.Job(), 7u) << c.what;
    for (int i = 0; i < 30; ++i) ASSERT_EQ(view.CellValue(i), 0) << c.what << ", cell " << i;
    EXPECT_EQ(Render(view), before) << c.what;
  }
  // A range that runs past the end is cut at the end.
  view.SetCells(7, 28, 1000, 1);
  EXPECT_EQ(view.CellValue(27), 0);
  EXPECT_EQ(view.CellValue(28), 1);
  EXPECT_EQ(view.CellValue(29), 1);
  // After Clear no job is loaded: the old job's calls find no map.
  view.Clear();
  view.SetCell(7, 0, 1);
  EXPECT_EQ(view.CellCount(), 0);
  EXPECT_EQ(view.Job(), 0u);
}

TEST(BlockMapView, ChangesRepaintOnlyTheCellsTheyTouch) {
  TBlockMapView view;
  view.resize(10 * kCell, 5 * kCell);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.Load(5, std::vector<std::uint8_t>(50, 0));
  QCoreApplication::processEvents();
  test::TPaintWatch watch(&view);

  struct Case {
    const char* what;
    void (*call)(TBlockMapView&);
    QRect within;  // what the repaint may cover
    std::vector<int> changed;
    std::uint8_t value;
  };
  const Case cases[] = {
      {"one cell", [](TBlockMapView& v) { v.SetCell(5, 13, 1); },
       QRect(3 * kCell, kCell, kCell, kCell), {13}, 1},
      {"a range within a row", [](TBlockMapView& v) { v.SetCells(5, 21, 24, 1); },
       QRect(1 * kCell, 2 * kCell, 3 * kCell, kCell), {21, 22, 23}, 1},
      {"a range over two rows", [](TBlockMapView& v) { v.SetCells(5, 38, 42, 1); },
       QRect(0, 3 * kCell, 10 * kCell, 2 * kCell), {38, 39, 40, 41}, 1},
      {"two marks", [](TBlockMapView& v) {
         const TBlockMapView::Cell m[] = {{0, 3}, {49, 2}};
         v.Mark(5, m);
       },
       QRect(0, 0, 10 * kCell, 5 * kCell), {0, 49}, 0},
  };
  for (const auto& c : cases) {
    watch.Reset();
    c.call(view);
    QCoreApplication::processEvents();
    EXPECT_EQ(watch.Count, 1) << c.what;
    EXPECT_TRUE(QRegion(c.within).contains(watch.Painted.boundingRect())) << c.what;
    for (int i : c.changed) {
      EXPECT_TRUE(watch.Painted.intersects(QRect((i % 10) * kCell, (i / 10) * kCell, 7, 7)))
          << c.what << ", cell " << i;
      if (c.value != 0) {
        EXPECT_EQ(view.CellValue(i), c.value) << c.what;
      }
    }
  }
  EXPECT_EQ(view.CellValue(0), 3);
  EXPECT_EQ(view.CellValue(49), 2);
  // Setting a cell to the value it has repaints nothing.
  watch.Reset();
  view.SetCell(5, 13, 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(watch.Count, 0);
}

TEST(BlockMapView, AMapOfMoreChunksThanCellsPaintsRunsOfChunks) {
  constexpr std::int64_t kChunks = 600000;  // a file of about 1.2 GB
  TBlockMapView view;
  view.resize(50 * kCell, 10 * kCell);  // 500 cells
  std::vector<std::uint8_t> map(kChunks, 1);
  constexpr std::int64_t kRun = 1200;  // 600000 chunks over 500 cells
  map[3 * kRun + 517] = 0;             // run 3: one chunk missing
  map[7 * kRun] = 2;                   // run 7: a connection works in its first chunk
  map[9 * kRun + kRun - 1] = 2;        // run 9: one connection, and the focused one
  map[9 * kRun + 5] = 3;
  map[11 * kRun + 1] = 0;              // run 11: a connection in a run with a gap
  map[11 * kRun + 2] = 2;
  map[kChunks - 1] = 0;                // the last run, missing its last chunk
  view.Load(99, map);
  ASSERT_EQ(view.ChunksPerCell(), kRun);

  struct Expect {
    std::int64_t run;
    std::uint8_t shows;
  };
  auto check = [&](const char* when, std::initializer_list<Expect> expects, int columns) {
    const QImage image = Render(view);
    for (const auto& e : expects)
      EXPECT_EQ(CellPixel(image, e.run, columns), view.CellColor(e.shows))
          << when << ", run " << e.run;
  };
  check("loaded",
        {{0, 1}, {2, 1}, {3, 0}, {4, 1}, {7, 2}, {9, 3}, {11, 2}, {498, 1}, {499, 0}}, 50);
  // Every chunk is shown within the widget.
  EXPECT_TRUE(view.rect().contains(view.ChunkRect(kChunks - 1)));

  // Changes keep the runs right.
  view.SetCell(99, 3 * kRun + 517, 1);  // run 3 complete
  view.SetCell(99, 7 * kRun, 1);        // the connection of run 7 moved on
  view.SetCell(99, 9 * kRun + 5, 1);    // the focused connection left run 9
  view.SetCells(99, 20 * kRun + 10, 20 * kRun + 20, 0);  // run 20 loses chunks
  check("changed", {{3, 1}, {7, 1}, {9, 2}, {20, 0}, {21, 1}}, 50);

  // A wider widget gives shorter runs over the same map.
  view.resize(100 * kCell, 10 * kCell);
  ASSERT_EQ(view.ChunksPerCell(), 600);
  check("resized",
        {{6, 1}, {7, 1}, {14, 1}, {18, 1}, {19, 2}, {22, 2}, {23, 1}, {40, 0}, {41, 1}, {999, 0}},
        100);
}

}  // namespace
}  // namespace nsk
