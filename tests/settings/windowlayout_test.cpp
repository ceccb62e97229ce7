// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/windowlayout.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "settings/registryinfo.h"
#include "tests/support/tempdir.h"

namespace nsk {

// Readable failure output.
void PrintTo(const TWindowLayout& l, std::ostream* os) {
  // Writes position and size, then the bar's two flags as two digits run together, band width,
  // panels, toolbar, the three width lists and the columns, so a failed EXPECT_EQ shows which
  // field differs.
  auto& o = *os;
  o << "{ at " << l.X << "," << l.Y << " size " << l.Width << "x" << l.Height << "\n  bar "
    << l.Bar.ToolbarFirst << l.Bar.SecondBandNewRow << " " << l.Bar.FirstBandWidth
    << " block " << l.BlockPanelHeight << " info " << l.InfoPanelWidth << "\n  toolbar";
  // int(b) makes each button id print as a number even if the list's element type is a character
  // type; 0 stands for a separator.
  for (const auto b : l.ToolBarButtons) o << " " << int(b);
  o << "\n  widths";
  for (const auto w : l.InfoListWidths) o << " " << w;
  // The '|' marks separate the info list, tree view and log list widths.
  o << " |";
  for (const auto w : l.TreeViewWidths) o << " " << w;
  o << " |";
  for (const auto w : l.LogListWidths) o << " " << w;
  o << "\n  columns";
  // Each column prints as its id, a '-' if hidden, then after '/' InfoRowOfColumn[i]; that array
  // is indexed by column id (see SetColumns), so the row shown belongs to id i, not to the column
  // in slot i.
  for (int i = 0; i < kInfoColumnCount; ++i)
    o << " " << l.Columns[i].Id << (l.Columns[i].Visible ? "" : "-") << "/" << l.InfoRowOfColumn[i];
  o << " }";
}

void PrintTo(const TBasketPlacement& b, std::ostream* os) {
  *os << "{" << b.X << "," << b.Y << (b.Visible ? " shown" : " hidden") << "}";
}

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// Copies of the key names as std::string, so tests can build subkey paths with +, as in kTools +
// "\\stray".
const std::string kMain(kMainWindowKey);
const std::string kBasket(kDropBasketKey);
const std::string kTools(kExtToolMenuKey);

// A 1920x1080 screen with a second one to its left at a negative x, set a little lower.
const std::vector<TScreenRect> kScreens = {{0, 0, 1920, 1080}, {-1280, 200, 1280, 1024}};

// Each int becomes one char holding its low byte, so 255 gives the byte 0xFF and the list reads as
// raw binary registry data.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (const int b : bytes) out += static_cast<char>(b);
  return out;
}

// Encodes each value as four little-endian bytes, the form the binary layout values use: 300 gives
// 2c 01 00 00 and -2 gives fe ff ff ff.
std::string Int32s(std::initializer_list<std::int32_t> values) {
  std::string out;
  for (const std::int32_t v : values)
    for (int i = 0; i < 4; ++i) out += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
  return out;
}

// Columns in the given id order, hidden where the id is listed in hidden, and the rows that
// go with them.
void SetColumns(TWindowLayout& l, const std::vector<int>& order, const std::vector<int>& hidden) {
  // On a wrong-length order, ASSERT_EQ fails the test and returns from this void helper, leaving l
  // unchanged.
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kInfoColumnCount));
  // Rows count visible columns in display order from 0; starting at -1 lets the first ++row give
  // 0.
  int row = -1;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const bool visible = std::find(hidden.begin(), hidden.end(), order[i]) == hidden.end();
    l.Columns[i] = {order[i], visible};
    // Rows are stored by column id, and hidden ids get -1. For example, order {1, 0, 2, ...} with
    // 0 hidden sets row[1]=0, row[0]=-1 and row[2]=1.
    l.InfoRowOfColumn[static_cast<std::size_t>(order[i])] = visible ? ++row : -1;
  }
}

// A layout with every field away from its designed value, all within range on kScreens:
// the histogram band in front of the toolbar and on a row of its own.
TWindowLayout ChangedLayout() {
  TWindowLayout l;
  l.X = -1000;  // on the left screen
  l.Y = 300;
  l.Width = 900;
  l.Height = 640;
  // A false first flag and a true second flag give a bar of {ToolbarFirst, SecondBandNewRow,
  // FirstBandWidth}; the designed bar has true in the first flag.
  l.Bar = {false, true, 222};
  l.BlockPanelHeight = 150;
  l.InfoPanelWidth = 410;
  // Holds 37, the highest id the load keeps (38 turns into a separator), and 0 separators.
  l.ToolBarButtons = {36, 0, 1, 2, 37, 28, 0, 0};
  l.InfoListWidths = {99, 301};
  // 8 and 4096 are the smallest and largest widths the load leaves as they are, per the
  // damaged-widths case.
  l.TreeViewWidths = {8, 250, 4096};
  l.LogListWidths = {140, 600};
  // Ids 17 and 16 are moved forward and 0, 9 and 13 are hidden, so both order and visibility
  // differ from the designed 0..17, all shown.
  SetColumns(l, {17, 0, 1, 16, 2, 3, 4, 5, 6, 15, 7, 8, 9, 10, 14, 11, 12, 13}, {0, 9, 13});
  return l;
}

// Covers non-ASCII text, embedded quotes, an all-empty entry and a backslash; each must survive
// the registry text round trip.
std::vector<TExeFileInfo> ChangedTools() {
  return {{"编辑器", "/usr/bin/gedit", "/home/u/下载", "--new-window \"%s\""},
          {"Checksum", "/usr/bin/sha256sum", "", ""},
          {"", "", "", ""},
          {"back\\slash", "/opt/t", "/tmp", "-x"}};
}

// Starts from a default TWindowLayout, so a load that keeps designed values equals TWindowLayout{}
// with only the expected fields changed.
TWindowLayout LoadedLayout(const TRegistry& reg, TScreenList screens = kScreens) {
  TWindowLayout l;
  LoadWindowLayout(reg, l, screens);
  return l;
}

TBasketPlacement LoadedBasket(const TRegistry& reg, TScreenList screens = kScreens) {
  TBasketPlacement b;
  LoadBasketPlacement(reg, b, screens);
  return b;
}

TEST(WindowLayout, EverySavedFieldComesBack) {
  const TWindowLayout layout = ChangedLayout();
  // -1200,900 lies on the left screen only, so placement checks leave it where it is.
  const TBasketPlacement basket{-1200, 900, true};
  const std::vector<TExeFileInfo> tools = ChangedTools();
  TRegistry saved;
  SaveWindowLayout(saved, layout);
  SaveBasketPlacement(saved, basket);
  SaveToolMenu(saved, tools);

  // Through the text of the registry file, as a restart reads it.
  TRegistry reg;
  ASSERT_TRUE(reg.Parse(saved.ToText()));
  EXPECT_EQ(LoadedLayout(reg), layout);
  EXPECT_EQ(LoadedBasket(reg), basket);
  // Prefilled with a stale entry, so the comparison also proves that the load replaces the list
  // rather than appending to it.
  std::vector<TExeFileInfo> back = {{"stale", "", "", ""}};
  LoadToolMenu(reg, back);
  EXPECT_EQ(back, tools);
}

TEST(WindowLayout, SavesGoToTheRegistryFileAndKeepItsOtherKeys) {
  // home is held until the end of the test, around every save and load below that takes no
  // TRegistry argument.
  test::THomeDir home;
  TRegistryInfo settings;
  // A value outside the layout keys, saved first, must still read back as 7 after the three layout
  // saves.
  settings.MaxJobs = 7;
  settings.SaveOptions();

  SaveToolMenu(ChangedTools());
  SaveWindowLayout(ChangedLayout());
  SaveBasketPlacement({300, 400, true});

  TWindowLayout layout;
  LoadWindowLayout(layout, kScreens);
  EXPECT_EQ(layout, ChangedLayout());
  TBasketPlacement basket;
  LoadBasketPlacement(basket, kScreens);
  EXPECT_EQ(basket, (TBasketPlacement{300, 400, true}));
  std::vector<TExeFileInfo> tools;
  LoadToolMenu(tools);
  EXPECT_EQ(tools, ChangedTools());
  TRegistryInfo back;
  back.LoadOptions();
  EXPECT_EQ(back.MaxJobs, 7);
}

TEST(WindowLayout, FirstStartWithoutAnyKeyGivesTheDesignedLayout) {
  test::THomeDir home;
  TWindowLayout layout;
  layout.ToolBarButtons.clear();  // as the settings object holds it before the load
  LoadWindowLayout(layout, kScreens);
  TBasketPlacement basket;
  LoadBasketPlacement(basket, kScreens);
  std::vector<TExeFileInfo> tools;
  LoadToolMenu(tools);

  // The designed toolbar has 23 entries with 0 as separators, the count the registry text test
  // sees as ToolButtonCount 0x17.
  EXPECT_THAT(layout.ToolBarButtons, ElementsAre(4, 5, 6, 0, 10, 11, 0, 15, 16, 17, 0, 22, 23,
                                                 24, 0, 28, 0, 29, 0, 31, 32, 0, 36));
  EXPECT_EQ(layout.X, 75);
  EXPECT_EQ(layout.Y, 79);
  EXPECT_EQ(layout.Width, 700);
  EXPECT_EQ(layout.Height, 480);
  EXPECT_EQ(layout.Bar, (TBarLayout{true, true, kDesignedFirstBandWidth}));
  EXPECT_THAT(layout.InfoListWidths, ElementsAre(120, 180));
  EXPECT_THAT(layout.TreeViewWidths, ElementsAre(30, 160, 160));
  EXPECT_THAT(layout.LogListWidths, ElementsAre(120, 180));
  // The designed columns are ids 0..17 in order, all shown, so each id's row equals its own slot.
  for (int i = 0; i < kInfoColumnCount; ++i) {
    EXPECT_EQ(layout.Columns[i], (TInfoColumn{i, true}));
    EXPECT_EQ(layout.InfoRowOfColumn[i], i);
  }
  // With no DropBasket key at all, the basket is hidden, unlike a key that only lacks Visible.
  EXPECT_EQ(basket, (TBasketPlacement{195, 110, false}));
  EXPECT_TRUE(tools.empty());
  EXPECT_FALSE(PathExists(RegistryFilePath()));  // loading writes nothing
}

// Keys that are there with some of their values missing, or with values of the wrong type
// or length: each missing piece keeps its designed value.
TEST(WindowLayout, AbsentOrMalformedValuesKeepTheDesignedOnes) {
  // Binary values other than the length the save writes (36 bytes of Columns, 8 of BarLayout and
  // ClientLayout, 12 of TreeViewLayout) are ignored as a whole in these cases.
  const struct {
    const char* name;
    std::function<void(TRegistry&)> write;
    std::function<void(TWindowLayout&)> expect;  // applied to TWindowLayout{}
  } cases[] = {
      {"empty key", [](TRegistry& r) { r.CreateKey(kMain); }, [](TWindowLayout&) {}},
      {"count without buttons",
       [](TRegistry& r) { r.WriteDword(kMain, "ToolButtonCount", 3); }, [](TWindowLayout&) {}},
      {"buttons without count",
       [](TRegistry& r) { r.WriteBinary(kMain, "ToolBarButtons", Bytes({1, 2, 3})); },
       [](TWindowLayout&) {}},
      {"count of the wrong type",
       [](TRegistry& r) {
         // A count stored as text is ignored, and the buttons alone are not enough, so the
         // designed toolbar stays.
         r.WriteString(kMain, "ToolButtonCount", "3");
         r.WriteBinary(kMain, "ToolBarButtons", Bytes({1, 2, 3}));
       },
       [](TWindowLayout&) {}},
      {"columns of 34 bytes",
       [](TRegistry& r) { r.WriteBinary(kMain, "Columns", std::string(34, '\0')); },
       [](TWindowLayout&) {}},
      {"columns of 38 bytes",
       [](TRegistry& r) { r.WriteBinary(kMain, "Columns", std::string(38, '\0')); },
       [](TWindowLayout&) {}},
      {"bar layout of 7 bytes",
       [](TRegistry& r) { r.WriteBinary(kMain, "BarLayout", Bytes({0, 1, 0, 0, 100, 0, 0})); },
       [](TWindowLayout&) {}},
      {"client layout of 12 bytes",
       [](TRegistry& r) { r.WriteBinary(kMain, "ClientLayout", Int32s({100, 200, 300})); },
       [](TWindowLayout&) {}},
      {"tree widths of 8 bytes",
       [](TRegistry& r) { r.WriteBinary(kMain, "TreeViewLayout", Int32s({50, 50})); },
       [](TWindowLayout&) {}},
      {"position as strings and width as binary",
       [](TRegistry& r) {
         // Values of the wrong type are ignored one by one: X and Y as strings and Width as binary
         // keep the designed 75, 79 and 700.
         r.WriteString(kMain, "X", "10");
         r.WriteString(kMain, "Y", "10");
         r.WriteBinary(kMain, "Width", Int32s({400}));
       },
       [](TWindowLayout&) {}},
      {"only the height",
       [](TRegistry& r) { r.WriteDword(kMain, "Height", 555); },
       [](TWindowLayout& l) { l.Height = 555; }},
      {"count zero gives an empty toolbar",
       [](TRegistry& r) {
         // An explicit zero count with an empty value gives an empty toolbar, while a count or
         // buttons alone keep the designed one.
         r.WriteDword(kMain, "ToolButtonCount", 0);
         r.WriteBinary(kMain, "ToolBarButtons", "");
       },
       [](TWindowLayout& l) { l.ToolBarButtons.clear(); }},
  };
  // A fresh registry per case keeps earlier writes out of later cases, and c.name tags the failing
  // case.
  for (const auto& c : cases) {
    TRegistry reg;
    c.write(reg);
    TWindowLayout expected;
    c.expect(expected);
    EXPECT_EQ(LoadedLayout(reg), expected) << c.name;
  }
}

TEST(WindowLayout, ColumnsOnlyChangeTheRowsWhenTheirValueIsWhole) {
  // The rows set before the load (a layout the caller holds) stay when "Columns" is damaged.
  TRegistry reg;
  // 34 bytes is one pair short of the 36 that Columns needs, so the whole value is ignored.
  reg.WriteBinary(kMain, "Columns", std::string(34, '\1'));
  TWindowLayout layout = ChangedLayout();
  // Copies are taken before the load to show that it leaves both arrays as the caller set them,
  // rather than resetting them to the designed order.
  const auto rows = layout.InfoRowOfColumn;
  const auto columns = layout.Columns;
  LoadWindowLayout(reg, layout, kScreens);
  EXPECT_EQ(layout.Columns, columns);
  EXPECT_EQ(layout.InfoRowOfColumn, rows);
}

TEST(BasketPlacement, KeyWithoutVisibleShowsTheBasket) {
  TRegistry reg;
  // With only X present, Y takes the designed 110 and a key without Visible counts as shown.
  reg.WriteDword(kBasket, "X", 500);
  EXPECT_EQ(LoadedBasket(reg), (TBasketPlacement{500, 110, true}));

  TRegistry hidden;
  // Visible 0 hides the basket, and X and Y keep their designed 195 and 110.
  hidden.WriteDword(kBasket, "Visible", 0);
  EXPECT_EQ(LoadedBasket(hidden), (TBasketPlacement{195, 110, false}));

  TRegistry anyNonZero;
  // Any non-zero Visible shows the basket, not only 1.
  anyNonZero.WriteDword(kBasket, "Visible", 2);
  anyNonZero.WriteString(kBasket, "Y", "7");  // wrong type: the designed top edge stays
  EXPECT_EQ(LoadedBasket(anyNonZero), (TBasketPlacement{195, 110, true}));
}

// Every value a damaged or hand-edited file can hold, brought into range.
TEST(WindowLayout, DamagedValuesAreBroughtIntoRange) {
  const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // WriteDword takes unsigned values, so this keeps a negative int32's two's complement bits; for
  // example, -700 is written as 0xFFFFFD44.
  const auto dword = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
  const struct {
    const char* name;
    std::function<void(TRegistry&)> write;
    std::function<void(TWindowLayout&)> expect;  // applied to TWindowLayout{}
  } cases[] = {
      {"duplicate ids: the first of each stays, the missing ones follow visible",
       [](TRegistry& r) {
         std::string c;
         // Pairs are {id, visible}: slot 0 holds id 5 hidden, slot 1 holds id 5 again, then ids
         // 2..17 follow, among which 5 comes a third time at i == 5.
         for (int i = 0; i < kInfoColumnCount; ++i) c += Bytes({i < 2 ? 5 : i, i == 0 ? 0 : 1});
         r.WriteBinary(kMain, "Columns", c);  // 5- 5 2 3 4 5 6 ... 17
       },
       [](TWindowLayout& l) {
         // Only the first 5 counts, hidden, and the later two are dropped; ids 0 and 1, never
         // stored, are appended shown.
         SetColumns(l, {5, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 1}, {5});
       }},
      {"ids beyond 17 are dropped",
       [](TRegistry& r) {
         std::string c;
         // Ids run from 17 down to 0, all shown, before the two edits below.
         for (int i = 0; i < kInfoColumnCount; ++i) c += Bytes({17 - i, 1});
         c[0] = static_cast<char>(200);  // in place of 17
         c[3] = 0;                       // 16 hidden
         r.WriteBinary(kMain, "Columns", c);
       },
       [](TWindowLayout& l) {
         // 200 is dropped, so 17 is missing and is appended at the end, shown.
         SetColumns(l, {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 17}, {16});
       }},
      {"a visible byte other than 0 and 1 counts as shown",
       [](TRegistry& r) {
         std::string c;
         // Every visible byte is 0x7F except id 3's, which is 0.
         for (int i = 0; i < kInfoColumnCount; ++i) c += Bytes({i, i == 3 ? 0 : 0x7F});
         r.WriteBinary(kMain, "Columns", c);
       },
       [](TWindowLayout& l) {
         SetColumns(l, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, {3});
       }},
      {"count beyond the stored bytes takes the bytes there are",
       [](TRegistry& r) {
         // A count of 0xFFFFFFFF is held to the 3 bytes stored.
         r.WriteDword(kMain, "ToolButtonCount", 0xFFFFFFFF);
         r.WriteBinary(kMain, "ToolBarButtons", Bytes({9, 0, 12}));
       },
       [](TWindowLayout& l) { l.ToolBarButtons = {9, 0, 12}; }},
      {"count below the stored bytes takes the first ones",
       [](TRegistry& r) {
         r.WriteDword(kMain, "ToolButtonCount", 2);
         r.WriteBinary(kMain, "ToolBarButtons", Bytes({9, 0, 12, 13}));
       },
       [](TWindowLayout& l) { l.ToolBarButtons = {9, 0}; }},
      {"bytes naming no action become separators",
       [](TRegistry& r) {
         r.WriteDword(kMain, "ToolButtonCount", 4);
         // 37 is kept, while 38 and 255 become 0 separators.
         r.WriteBinary(kMain, "ToolBarButtons", Bytes({37, 38, 255, 1}));
       },
       [](TWindowLayout& l) { l.ToolBarButtons = {37, 0, 0, 1}; }},
      {"an endless toolbar is cut",
       [](TRegistry& r) {
         r.WriteDword(kMain, "ToolButtonCount", 5000);
         // 5000 buttons of id 10 are cut to kMaxToolBarSlots.
         r.WriteBinary(kMain, "ToolBarButtons", std::string(5000, '\x0A'));
       },
       [](TWindowLayout& l) { l.ToolBarButtons.assign(kMaxToolBarSlots, 10); }},
      {"size below the minimum",
       [](TRegistry& r) {
         r.WriteDword(kMain, "Width", 100);
         r.WriteDword(kMain, "Height", 0);
       },
       [](TWindowLayout& l) {
         // Both sizes rise to the minimum of 350 by 300, and the info panel and band then shrink
         // to fit the narrower window.
         l.Width = 350;
         l.Height = 300;
         l.InfoPanelWidth = 180;  // a 350 wide window leaves no more
         // The band width is held to the window width, here 350.
         l.Bar.FirstBandWidth = 350;
       }},
      {"negative size",
       [&](TRegistry& r) {
         // Sizes are read as signed, so -700 and INT32_MIN also rise to the minimum rather than
         // reading as huge sizes.
         r.WriteDword(kMain, "Width", dword(-700));
         r.WriteDword(kMain, "Height", dword(kMin));
       },
       [](TWindowLayout& l) {
         l.Width = 350;
         l.Height = 300;
         l.InfoPanelWidth = 180;
         l.Bar.FirstBandWidth = 350;
       }},
      {"size beyond all screens together",
       [&](TRegistry& r) {
         r.WriteDword(kMain, "Width", dword(kMax));
         r.WriteDword(kMain, "Height", 5000);
       },
       [](TWindowLayout& l) {
         // Sizes are held to the box around all screens, 3200 by 1224; the top left at 75,79 is
         // still on the first screen, so the position stays.
         l.Width = 1280 + 1920;
         l.Height = 1224;
       }},
      {"far off every screen: moved onto the first",
       [&](TRegistry& r) {
         r.WriteDword(kMain, "X", dword(kMin));
         r.WriteDword(kMain, "Y", dword(kMax));
       },
       [](TWindowLayout& l) {
         // The window is moved onto the first screen and kept wholly on it: X kMin goes to its
         // left edge 0, and Y kMax goes to 1080 - 480, so the 480 high window ends at the bottom
         // edge.
         l.X = 0;
         l.Y = 1080 - 480;
       }},
      {"in the gap above the left screen: moved onto the first",
       [&](TRegistry& r) {
         // -1000,50 is left of the first screen and above the left one, which starts at y 200, so
         // it is on no screen.
         r.WriteDword(kMain, "X", dword(-1000));
         r.WriteDword(kMain, "Y", 50);
       },
       [](TWindowLayout& l) {
         // X is moved to the first screen's left edge, while Y 50 already fits.
         l.X = 0;
         l.Y = 50;
       }},
      {"right of the first screen",
       [](TRegistry& r) { r.WriteDword(kMain, "X", 1900); },
       [](TWindowLayout& l) { l.X = 1920 - 700; }},
      {"band width negative",
       [](TRegistry& r) { r.WriteBinary(kMain, "BarLayout", Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})); },
       [](TWindowLayout& l) {
         // BarLayout is flag, flag, two reserved bytes, then a little-endian int32 width; here the
         // flags are 1 and 0 and the width -1 rises to kMinBandWidth.
         l.Bar.SecondBandNewRow = false;
         l.Bar.FirstBandWidth = kMinBandWidth;
       }},
      {"band wider than the window; reserved bytes ignored; odd flag bytes",
       [](TRegistry& r) { r.WriteBinary(kMain, "BarLayout", Bytes({7, 2, 9, 9, 0, 0, 1, 0})); },
       [](TWindowLayout& l) {
         // Any non-zero first byte, here 7, sets ToolbarFirst, and the reserved 9, 9 are skipped;
         // the width bytes 00 00 01 00 read as 65536, held to the window's 700.
         l.Bar.ToolbarFirst = true;
         l.Bar.SecondBandNewRow = false;  // only 1 starts a new row
         l.Bar.FirstBandWidth = 700;
       }},
      {"panels negative",
       [](TRegistry& r) { r.WriteBinary(kMain, "ClientLayout", Int32s({-5, -1})); },
       [](TWindowLayout& l) {
         // ClientLayout holds BlockPanelHeight then InfoPanelWidth, and negative values rise to
         // their minimums.
         l.BlockPanelHeight = kMinBlockPanelHeight;
         l.InfoPanelWidth = kMinInfoPanelWidth;
       }},
      {"panels larger than the window",
       [&](TRegistry& r) { r.WriteBinary(kMain, "ClientLayout", Int32s({kMax, 5000})); },
       [](TWindowLayout& l) {
         // When too large, each panel is held to the 480 or 700 window size less its minimum.
         l.BlockPanelHeight = 480 - kMinBlockPanelHeight;
         l.InfoPanelWidth = 700 - kMinInfoPanelWidth;
       }},
      {"column widths negative, tiny and absurd",
       [&](TRegistry& r) {
         r.WriteBinary(kMain, "InfoListLayout", Int32s({-1, 3}));
         r.WriteBinary(kMain, "TreeViewLayout", Int32s({kMax, 0, kMin}));
         r.WriteBinary(kMain, "LogListLayout", Int32s({4097, 4096}));
       },
       [](TWindowLayout& l) {
         // Widths below 0 or above 4096 fall back to their slot's designed value (-1 to 120, kMax
         // to 30, kMin to 160, 4097 to 120), while 0 and 3 rise to 8 and 4096 stays.
         l.InfoListWidths = {120, 8};
         l.TreeViewWidths = {30, 8, 160};
         l.LogListWidths = {120, 4096};
       }},
  };
  for (const auto& c : cases) {
    TRegistry reg;
    c.write(reg);
    TWindowLayout expected;
    c.expect(expected);
    EXPECT_EQ(LoadedLayout(reg), expected) << c.name;
  }
}

TEST(BasketPlacement, OffEveryScreenIsMovedOntoTheFirst) {
  // The expected values imply a 44 by 38 basket: once moved, it sits wholly on the screen, but a
  // basket with exactly 32 pixels of its top on a screen stays, even with its bottom hanging off.
  const struct {
    std::int32_t x, y;
    TBasketPlacement expected;
  } cases[] = {
      {-1280, 200, {-1280, 200, true}},   // top left corner of the left screen
      {1900, 1070, {1920 - 44, 1080 - 38, true}},  // hangs off the first screen's corner
      {1888, 1048, {1888, 1048, true}},   // exactly 32 pixels of its top still on the screen
      {-100, 100, {0, 100, true}},        // in the gap above the left screen
      {std::numeric_limits<std::int32_t>::min(), 0, {0, 0, true}},
  };
  for (const auto& c : cases) {
    TRegistry reg;
    // Negative positions are cast through uint32 so they reach the registry as their dword bits.
    reg.WriteDword(kBasket, "X", static_cast<std::uint32_t>(c.x));
    reg.WriteDword(kBasket, "Y", static_cast<std::uint32_t>(c.y));
    EXPECT_EQ(LoadedBasket(reg), c.expected) << c.x << "," << c.y;
  }
}

TEST(WindowLayout, PlacementFollowsTheScreensGiven) {
  const std::int32_t kFar = 100000;
  // Only X and Y are set, so the window keeps the designed 700 by 480; -1900,500 overlaps the left
  // screen by 80 pixels of its top and stays, while 100,-470 has only its bottom 10 pixels on the
  // first screen and moves to Y 0.
  const struct {
    const char* name;
    std::vector<TScreenRect> screens;
    std::int32_t x, y;
    std::int32_t wantX, wantY;
  } cases[] = {
      {"partly off a screen stays", kScreens, -1900, 500, -1900, 500},
      {"only its bottom on a screen is off", kScreens, 100, -470, 100, 0},
      {"no screens: only held to the coordinate range", {}, -kFar, kFar, -32767, 32767},
      {"zero-sized screens count as none", {{0, 0, 0, 0}, {5, 5, -10, 10}}, 4000, 4000, 4000, 4000},
      {"a zero-sized first screen is passed over", {{0, 0, 0, 0}, {2000, 0, 800, 600}}, 0, 0, 2000, 0},
  };
  for (const auto& c : cases) {
    TRegistry reg;
    reg.WriteDword(kMain, "X", static_cast<std::uint32_t>(c.x));
    reg.WriteDword(kMain, "Y", static_cast<std::uint32_t>(c.y));
    const TWindowLayout l = LoadedLayout(reg, c.screens);
    EXPECT_EQ(l.X, c.wantX) << c.name;
    EXPECT_EQ(l.Y, c.wantY) << c.name;
  }
  // A window larger than the first screen goes to its top left corner.
  TRegistry reg;
  reg.WriteDword(kMain, "X", 5000);
  reg.WriteDword(kMain, "Width", 1000);
  reg.WriteDword(kMain, "Height", 700);
  // At X 5000 the window is off both screens, so it goes to the first screen's corner 10,20; its
  // 1000 width stays, as it fits within the screens' combined span from 10 to 1900.
  const std::vector<TScreenRect> small = {{10, 20, 800, 600}, {900, 0, 1000, 1000}};
  const TWindowLayout l = LoadedLayout(reg, small);
  EXPECT_EQ(l.X, 10);
  EXPECT_EQ(l.Y, 20);
  EXPECT_EQ(l.Width, 1000);
}

TEST(WindowLayout, RegistryFileHoldsTheValuesWithTheirNamesTypesAndBytes) {
  TWindowLayout layout;
  layout.Bar = {false, true, 480};
  layout.BlockPanelHeight = 96;
  layout.InfoPanelWidth = 0x12C;
  layout.X = -2;
  SetColumns(layout, {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, {0});
  TRegistry reg;
  SaveWindowLayout(reg, layout);
  SaveBasketPlacement(reg, {195, 110, true});
  SaveToolMenu(reg, {{"Tool", "/bin/t", "/w", "-p"}});

  // Values are written in this fixed order, which the text check relies on, since each key block
  // is matched as one substring.
  EXPECT_THAT(reg.ValueNames(kMain),
              ElementsAre("X", "Y", "Width", "Height", "BarLayout", "ClientLayout",
                          "ToolButtonCount", "ToolBarButtons", "InfoListLayout",
                          "TreeViewLayout", "LogListLayout", "Columns"));
  const std::string text = reg.ToText();
  // Worked bytes: X -2 is dword fffffffe; BarLayout is 00 (toolbar not first), 01 (new row), two
  // zero reserved bytes, then 480 as e0,01,00,00; ClientLayout holds 96 and 300; ToolButtonCount
  // 0x17 is the 23 designed buttons; Columns are {id, visible} pairs starting 01,01, then 00,00
  // for the hidden id 0.
  const char* lines[] = {
      "[HKEY_CURRENT_USER\\Software\\NetSkimbler\\MainWindow]\n"
      "\"X\"=dword:fffffffe\n"
      "\"Y\"=dword:0000004f\n"
      "\"Width\"=dword:000002bc\n"
      "\"Height\"=dword:000001e0\n"
      "\"BarLayout\"=hex:00,01,00,00,e0,01,00,00\n"
      "\"ClientLayout\"=hex:60,00,00,00,2c,01,00,00\n"
      "\"ToolButtonCount\"=dword:00000017\n"
      "\"ToolBarButtons\"=hex:04,05,06,00,0a,0b,00,0f,10,11,00,16,17,18,00,1c,00,1d,00,1f,20,00,24\n"
      "\"InfoListLayout\"=hex:78,00,00,00,b4,00,00,00\n"
      "\"TreeViewLayout\"=hex:1e,00,00,00,a0,00,00,00,a0,00,00,00\n"
      "\"LogListLayout\"=hex:78,00,00,00,b4,00,00,00\n"
      "\"Columns\"=hex:01,01,00,00,02,01,03,01,04,01,05,01,06,01,07,01,08,01,09,01,0a,01,0b,01,"
      "0c,01,0d,01,0e,01,0f,01,10,01,11,01\n",
      "[HKEY_CURRENT_USER\\Software\\NetSkimbler\\DropBasket]\n"
      "\"X\"=dword:000000c3\n"
      "\"Y\"=dword:0000006e\n"
      "\"Visible\"=dword:00000001\n",
      "[HKEY_CURRENT_USER\\Software\\NetSkimbler\\ExtToolMenu\\00000000]\n"
      "\"Title\"=\"Tool\"\n"
      "\"ProgramFile\"=\"/bin/t\"\n"
      "\"Workdir\"=\"/w\"\n"
      "\"Params\"=\"-p\"\n",
  };
  // Each block is searched on its own, checking names, types, byte order and value order within a
  // key, with the first tool under subkey 00000000, but not the order of the three keys.
  for (const char* expected : lines) EXPECT_THAT(text, HasSubstr(expected));
}

TEST(ToolMenu, ListIsRewrittenDenselyAndReadUpToTheSubkeyCount) {
  TRegistry reg;
  SaveToolMenu(reg, ChangedTools());
  reg.CreateKey(kTools + "\\stray");  // a name outside the numbering
  // Saving again removes every old subkey, the stray one included, and writes the single entry
  // densely from 00000000.
  SaveToolMenu(reg, {{"only", "/bin/only", "", ""}});
  EXPECT_THAT(reg.SubkeyNames(kTools), ElementsAre("00000000"));

  // Subkeys 0 and 2 only: two subkeys, so 0 and 1 are probed and 2 is never read. Absent
  // values read as empty.
  TRegistry gap;
  gap.WriteString(kTools + "\\00000000", "Title", "first");
  gap.WriteString(kTools + "\\00000002", "Title", "third");
  std::vector<TExeFileInfo> tools;
  // Only subkey 0 yields an entry: the absent subkey 1 adds none, and subkey 0's missing values
  // read as empty strings.
  LoadToolMenu(gap, tools);
  EXPECT_EQ(tools, (std::vector<TExeFileInfo>{{"first", "", "", ""}}));
  LoadToolMenu(gap, tools);  // a second load replaces the list
  EXPECT_EQ(tools.size(), 1u);
  // An empty list keeps the ExtToolMenu key itself but leaves it without subkeys.
  SaveToolMenu(gap, {});
  EXPECT_TRUE(gap.KeyExists(kTools));
  EXPECT_EQ(gap.SubkeyCount(kTools), 0u);
}

TEST(WindowLayout, SettingsObjectCarriesToolbarAndRows) {
  TRegistryInfo settings;
  const TWindowLayout layout = ChangedLayout();
  // Only the toolbar, the column order and the rows are compared, on the way into TRegistryInfo
  // and back.
  StoreInSettings(layout, settings);
  EXPECT_EQ(settings.ToolBarButtons, layout.ToolBarButtons);
  EXPECT_EQ(settings.Columns, layout.Columns);
  EXPECT_EQ(settings.InfoRowOfColumn, layout.InfoRowOfColumn);
  TWindowLayout back;
  TakeFromSettings(settings, back);
  EXPECT_EQ(back.ToolBarButtons, layout.ToolBarButtons);
  EXPECT_EQ(back.Columns, layout.Columns);
  EXPECT_EQ(back.InfoRowOfColumn, layout.InfoRowOfColumn);
}

}  // namespace
}  // namespace nsk
