// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <cstdint>

#include "tests/ui/widgets/paintwatch.h"
#include "ui/widgets/speedhistogram.h"

namespace nsk {
namespace {

const QColor kPlot(0xFF, 0x00, 0xFF);

// A chart of one pixel column per sample and one pixel row per percent.
void Prepare(TSpeedHistogram& h) {
  h.resize(TSpeedHistogram::kSampleCount, 100);
  h.SetBackgroundColor(Qt::black);
  h.SetScaleColor(QColor(0x80, 0x00, 0x80));
  h.SetPlotColor(kPlot);
  h.SetFontColor(QColor(0x00, 0xFF, 0xFF));
}

QImage Render(TSpeedHistogram& h) { return h.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The height of the bar in a column: plot pixels counted up from the bottom.
int BarHeight(const QImage& image, int column) {
  int n = 0;
  while (n < image.height() && image.pixelColor(column, image.height() - 1 - n) == kPlot) ++n;
  return n;
}

TEST(SpeedHistogram, BarHeightIsTheSampleShareOfTheScale) {
  struct Case {
    int scale;  // KiB/s
    std::int64_t bytes;
    int percent;
  };
  const Case cases[] = {
      {5, 5 * 1024, 100},       {5, 2560, 50},           {10, 1024, 10},
      {5, 5 * 1024 - 1, 99},    {1, 10 * 1024, 100},     {1000, 1024 * 1000, 100},
      {1000, 10239, 0},         {1000, 10240, 1},        {5, 0, 0},
      {5, -4096, 0},            {0, 512, 50},            {0, 1024, 100},
      {0, 0, 0},                {-3, 512, 50},           {5, INT64_MAX, 100},
  };
  for (const auto& c : cases) {
    TSpeedHistogram h;
    Prepare(h);
    h.SetScale(c.scale);
    h.AddSample(c.bytes);
    const QImage image = Render(h);
    const int newest = TSpeedHistogram::kSampleCount - 1;
    EXPECT_EQ(BarHeight(image, newest), c.percent) << c.scale << " KiB/s, " << c.bytes;
    EXPECT_EQ(BarHeight(image, newest - 1), 0) << "no sample before the first";
  }
}

TEST(SpeedHistogram, KeepsTheLast120SamplesAndRepaintsOncePerSample) {
  TSpeedHistogram h;
  Prepare(h);
  h.SetScale(1);
  h.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&h));
  test::TPaintWatch watch(&h);
  h.AddSample(1024);  // full scale, then samples of 1..119 percent-ish
  for (int i = 1; i < TSpeedHistogram::kSampleCount; ++i) h.AddSample(i * 1024 / 200);
  QImage image = Render(h);
  EXPECT_EQ(BarHeight(image, 0), 100);
  EXPECT_EQ(BarHeight(image, 1), 0);  // 5 bytes: below one percent
  EXPECT_EQ(BarHeight(image, 119), 119 * 1024 / 200 * 100 / 1024);
  // One more sample pushes the first out and moves every bar one column left.
  watch.Reset();
  h.AddSample(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(watch.Count, 1);
  image = Render(h);
  EXPECT_EQ(BarHeight(image, 0), 0);
  EXPECT_EQ(BarHeight(image, 118), 119 * 1024 / 200 * 100 / 1024);
  EXPECT_EQ(BarHeight(image, 119), 0);
  // A new scale applies to the samples already shown.
  h.SetScale(2);
  EXPECT_EQ(BarHeight(Render(h), 118), 119 * 1024 / 200 * 100 / 2048);
}

TEST(SpeedHistogram, AClickFlipsBetweenBarsAndLine) {
  TSpeedHistogram h;
  Prepare(h);
  h.SetScale(10);
  h.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&h));
  EXPECT_EQ(h.toolTip(), QStringLiteral("点击改变类型"));
  for (int i = 0; i < 10; ++i) h.AddSample(5 * 1024);  // a flat half-scale rate
  QSignalSpy spy(&h, &TSpeedHistogram::TypeChanged);

  QTest::mouseClick(&h, Qt::LeftButton, {}, QPoint(60, 50));
  EXPECT_EQ(h.GetType(), TSpeedHistogram::Line);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
  // A line at half height, no bar below it.
  QImage image = Render(h);
  EXPECT_EQ(BarHeight(image, 115), 0);
  bool lineAtHalf = false;
  for (int y = 45; y <= 55; ++y) lineAtHalf |= image.pixelColor(115, y).red() > 0x80 &&
                                               image.pixelColor(115, y).blue() > 0x80 &&
                                               image.pixelColor(115, y).green() < 0x40;
  EXPECT_TRUE(lineAtHalf);

  QTest::mouseClick(&h, Qt::LeftButton, {}, QPoint(60, 50));
  EXPECT_EQ(h.GetType(), TSpeedHistogram::Bars);
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(1).at(0).toInt(), 0);
  EXPECT_EQ(BarHeight(Render(h), 115), 50);
  // Another button changes nothing.
  QTest::mouseClick(&h, Qt::RightButton, {}, QPoint(60, 50));
  EXPECT_EQ(spy.count(), 2);
}

TEST(SpeedHistogram, RateTextIsKibPerSecondWithTwoDecimals) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  };
  const Case cases[] = {{0, "0.00k/s"}, {1536, "1.50k/s"}, {1024 * 1000, "1000.00k/s"},
                        {100, "0.10k/s"}};
  for (const auto& c : cases) EXPECT_EQ(TSpeedHistogram::RateText(c.bytes), QString(c.text));
}

}  // namespace
}  // namespace nsk
