// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/windowlayout.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/paths.h"
#include "platform/registry.h"

namespace nsk {
namespace {

// ---- byte layouts: little-endian int32 fields ----

void PutInt32(std::string& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

std::int32_t Int32At(const std::string& bytes, std::size_t offset) {
  std::uint32_t u = 0;
  for (int i = 3; i >= 0; --i)
    u = (u << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(u);
}

// A binary value of exactly the expected length; anything else counts as absent.
std::optional<std::string> ReadBytes(const TRegistry& registry, std::string_view name,
                                     std::size_t size) {
  auto v = registry.ReadBinary(kMainWindowKey, name);
  if (!v || v->size() != size) return std::nullopt;
  return v;
}

template <std::size_t N>
void ReadWidths(const TRegistry& registry, std::string_view name,
                std::array<std::int32_t, N>& widths) {
  if (const auto v = ReadBytes(registry, name, 4 * N))
    for (std::size_t i = 0; i < N; ++i) widths[i] = Int32At(*v, 4 * i);
}

template <std::size_t N>
std::string WidthBytes(const std::array<std::int32_t, N>& widths) {
  std::string out;
  for (const std::int32_t w : widths) PutInt32(out, w);
  return out;
}

void ReadPosition(const TRegistry& registry, std::string_view key, std::string_view name,
                  std::int32_t& field) {
  if (const auto v = registry.ReadDword(key, name)) field = static_cast<std::int32_t>(*v);
}

// ---- ranges ----

// 64-bit sums: the inputs may be anything a damaged file holds.
std::int64_t Right(const TScreenRect& s) { return std::int64_t{s.Left} + s.Width; }
std::int64_t Bottom(const TScreenRect& s) { return std::int64_t{s.Top} + s.Height; }

std::int32_t Clamp32(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return static_cast<std::int32_t>(std::clamp(v, lo, std::max(lo, hi)));
}

// Screens with a real area; a screen list of zero-sized rectangles tells nothing.
std::vector<TScreenRect> UsableScreens(TScreenList screens) {
  std::vector<TScreenRect> out;
  for (const TScreenRect& s : screens)
    if (s.Width > 0 && s.Height > 0) out.push_back(s);
  return out;
}

// A window is on a screen when the strip of kVisibleGrip rows along its top (its whole height
// when it is lower) lies on that screen for at least kVisibleGrip pixels across (its whole
// width when it is narrower): its top edge can be reached and the window dragged. Windows
// partly off a screen are left where the user put them.
bool OnSomeScreen(const TScreenRect& window, const std::vector<TScreenRect>& screens) {
  const std::int64_t gw = std::min(window.Width, kVisibleGrip);
  const std::int64_t gh = std::min(window.Height, kVisibleGrip);
  for (const TScreenRect& s : screens) {
    const std::int64_t x0 = std::max<std::int64_t>(window.Left, s.Left);
    const std::int64_t x1 = std::min(Right(window), Right(s));
    const std::int64_t y0 = std::max<std::int64_t>(window.Top, s.Top);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{window.Top} + gh, Bottom(s));
    if (x1 - x0 >= gw && y1 - y0 >= gh) return true;
  }
  return false;
}

// Keeps the size, and when the window is on no screen moves it the shortest way into the
// first one (to its top left corner when the window is larger than that screen).
void PlaceOnScreens(std::int32_t& x, std::int32_t& y, std::int32_t width, std::int32_t height,
                    const std::vector<TScreenRect>& screens) {
  if (screens.empty()) {
    x = Clamp32(x, -kMaxCoordinate, kMaxCoordinate);
    y = Clamp32(y, -kMaxCoordinate, kMaxCoordinate);
    return;
  }
  if (OnSomeScreen({x, y, width, height}, screens)) return;
  const TScreenRect& first = screens.front();
  x = Clamp32(x, first.Left, Right(first) - width);
  y = Clamp32(y, first.Top, Bottom(first) - height);
}

// A column width from a damaged file: negative or absurdly large values are no width anyone
// chose and give the designed width; a tiny one is widened so the column can be grabbed.
std::int32_t ColumnWidth(std::int32_t width, std::int32_t designed) {
  if (width < 0 || width > kMaxColumnWidth) return designed;
  return std::max(width, kMinColumnWidth);
}

template <std::size_t N>
void FixWidths(std::array<std::int32_t, N>& widths, const std::array<std::int32_t, N>& designed) {
  for (std::size_t i = 0; i < N; ++i) widths[i] = ColumnWidth(widths[i], designed[i]);
}

// The default toolbar when "ToolButtonCount" or "ToolBarButtons" is missing; otherwise the
// first "ToolButtonCount" bytes, or all the stored bytes when the count claims more.
std::vector<std::uint8_t> ReadToolBar(const TRegistry& registry) {
  const auto count = registry.ReadDword(kMainWindowKey, "ToolButtonCount");
  const auto bytes = registry.ReadBinary(kMainWindowKey, "ToolBarButtons");
  if (!count || !bytes) return DefaultToolBarButtons();
  const std::size_t n = std::min<std::size_t>(*count, bytes->size());
  return std::vector<std::uint8_t>(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(n));
}

std::string ExeFileText(const TRegistry& registry, const std::string& key, std::string_view name) {
  return registry.ReadString(key, name).value_or(std::string());
}

// Reads the file as it is, keeping a damaged one aside quietly: it was reported when the
// settings were loaded at start.
template <class Write>
void SaveToFile(Write&& write) {
  TRegistry registry;
  registry.Load(RegistryFilePath(), false);
  write(registry);
  if (!registry.Save())
    std::fprintf(stderr, "netskimbler: could not write the settings file \"%s\"\n",
                 registry.FilePath().c_str());
}

}  // namespace

std::vector<std::uint8_t> DefaultToolBarButtons() {
  return {kDefaultToolBarButtons.begin(), kDefaultToolBarButtons.end()};
}

TWindowLayout::TWindowLayout() : ToolBarButtons(DefaultToolBarButtons()) {
  for (int i = 0; i < kInfoColumnCount; ++i) {
    Columns[static_cast<std::size_t>(i)] = {i, true};
    InfoRowOfColumn[static_cast<std::size_t>(i)] = i;
  }
}

// ---- MainWindow ----

void LoadWindowLayout(const TRegistry& registry, TWindowLayout& layout, TScreenList screens) {
  if (!registry.KeyExists(kMainWindowKey)) {
    layout.ToolBarButtons = DefaultToolBarButtons();
    BringIntoRange(layout, screens);
    return;
  }
  ReadPosition(registry, kMainWindowKey, "X", layout.X);
  ReadPosition(registry, kMainWindowKey, "Y", layout.Y);
  ReadPosition(registry, kMainWindowKey, "Width", layout.Width);
  ReadPosition(registry, kMainWindowKey, "Height", layout.Height);

  if (const auto v = ReadBytes(registry, "BarLayout", 8)) {
    // Byte 0 = 0 puts the histogram first; 1, and any other byte, the designed order.
    layout.Bar.ToolbarFirst = (*v)[0] != 0;
    layout.Bar.SecondBandNewRow = (*v)[1] == 1;
    layout.Bar.FirstBandWidth = Int32At(*v, 4);  // bytes 2-3 are reserved
  }
  if (const auto v = ReadBytes(registry, "ClientLayout", 8)) {
    layout.BlockPanelHeight = Int32At(*v, 0);
    layout.InfoPanelWidth = Int32At(*v, 4);
  }
  layout.ToolBarButtons = ReadToolBar(registry);
  ReadWidths(registry, "InfoListLayout", layout.InfoListWidths);
  ReadWidths(registry, "TreeViewLayout", layout.TreeViewWidths);
  ReadWidths(registry, "LogListLayout", layout.LogListWidths);
  // Any other length leaves the rows as they were.
  if (const auto v = ReadBytes(registry, "Columns", 2 * kInfoColumnCount))
    for (std::size_t i = 0; i < kInfoColumnCount; ++i)
      layout.Columns[i] = {static_cast<unsigned char>((*v)[2 * i]), (*v)[2 * i + 1] != 0};
  BringIntoRange(layout, screens);
}

void SaveWindowLayout(TRegistry& registry, const TWindowLayout& layout) {
  const TRegKey key = registry.OpenKey(kMainWindowKey, true);
  key.WriteDword("X", static_cast<std::uint32_t>(layout.X));
  key.WriteDword("Y", static_cast<std::uint32_t>(layout.Y));
  key.WriteDword("Width", static_cast<std::uint32_t>(layout.Width));
  key.WriteDword("Height", static_cast<std::uint32_t>(layout.Height));

  std::string bar;
  bar += static_cast<char>(layout.Bar.ToolbarFirst ? 1 : 0);
  bar += static_cast<char>(layout.Bar.SecondBandNewRow ? 1 : 0);
  bar += std::string(2, '\0');
  PutInt32(bar, layout.Bar.FirstBandWidth);
  key.WriteBinary("BarLayout", bar);

  std::string client;
  PutInt32(client, layout.BlockPanelHeight);
  PutInt32(client, layout.InfoPanelWidth);
  key.WriteBinary("ClientLayout", client);

  key.WriteDword("ToolButtonCount", static_cast<std::uint32_t>(layout.ToolBarButtons.size()));
  key.WriteBinary("ToolBarButtons",
                  std::string(layout.ToolBarButtons.begin(), layout.ToolBarButtons.end()));
  key.WriteBinary("InfoListLayout", WidthBytes(layout.InfoListWidths));
  key.WriteBinary("TreeViewLayout", WidthBytes(layout.TreeViewWidths));
  key.WriteBinary("LogListLayout", WidthBytes(layout.LogListWidths));

  std::string columns;
  for (const TInfoColumn& c : layout.Columns) {
    columns += static_cast<char>(c.Id & 0xFF);
    columns += static_cast<char>(c.Visible ? 1 : 0);
  }
  key.WriteBinary("Columns", columns);
}

// ---- DropBasket ----

void LoadBasketPlacement(const TRegistry& registry, TBasketPlacement& basket,
                         TScreenList screens) {
  if (registry.KeyExists(kDropBasketKey)) {
    ReadPosition(registry, kDropBasketKey, "X", basket.X);
    ReadPosition(registry, kDropBasketKey, "Y", basket.Y);
    const auto visible = registry.ReadDword(kDropBasketKey, "Visible");
    basket.Visible = visible ? *visible != 0 : true;
  }
  BringIntoRange(basket, screens);
}

void SaveBasketPlacement(TRegistry& registry, const TBasketPlacement& basket) {
  const TRegKey key = registry.OpenKey(kDropBasketKey, true);
  key.WriteDword("X", static_cast<std::uint32_t>(basket.X));
  key.WriteDword("Y", static_cast<std::uint32_t>(basket.Y));
  key.WriteDword("Visible", basket.Visible ? 1 : 0);
}

// ---- ExtToolMenu ----

void LoadToolMenu(const TRegistry& registry, std::vector<TExeFileInfo>& tools) {
  tools.clear();  // a second load replaces the list instead of adding to it
  const std::size_t n = registry.SubkeyCount(kExtToolMenuKey);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string entry = std::string(kExtToolMenuKey) + '\\' + ListEntryName(i);
    if (!registry.KeyExists(entry)) continue;
    tools.push_back({ExeFileText(registry, entry, "Title"),
                     ExeFileText(registry, entry, "ProgramFile"),
                     ExeFileText(registry, entry, "Workdir"),
                     ExeFileText(registry, entry, "Params")});
  }
}

void SaveToolMenu(TRegistry& registry, const std::vector<TExeFileInfo>& tools) {
  // Every subkey goes, not only 0 ... n-1: a stray one (a gap left by hand, a name outside the
  // numbering) would otherwise stay and be read back once the count reaches its number.
  const TRegKey menu = registry.OpenKey(kExtToolMenuKey, true);
  for (const std::string& name : menu.SubkeyNames()) registry.DeleteKey(menu.Subkey(name).Path());
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const TRegKey entry = menu.Subkey(ListEntryName(i));
    entry.Create();
    entry.WriteString("Title", tools[i].Title);
    entry.WriteString("ProgramFile", tools[i].ProgramFile);
    entry.WriteString("Workdir", tools[i].Workdir);
    entry.WriteString("Params", tools[i].Params);
  }
}

// ---- on the registry file ----

void LoadWindowLayout(TWindowLayout& layout, TScreenList screens) {
  TRegistry registry;
  registry.Load(RegistryFilePath());
  LoadWindowLayout(registry, layout, screens);
}

void SaveWindowLayout(const TWindowLayout& layout) {
  SaveToFile([&](TRegistry& r) { SaveWindowLayout(r, layout); });
}

void LoadBasketPlacement(TBasketPlacement& basket, TScreenList screens) {
  TRegistry registry;
  registry.Load(RegistryFilePath());
  LoadBasketPlacement(registry, basket, screens);
}

void SaveBasketPlacement(const TBasketPlacement& basket) {
  SaveToFile([&](TRegistry& r) { SaveBasketPlacement(r, basket); });
}

void LoadToolMenu(std::vector<TExeFileInfo>& tools) {
  TRegistry registry;
  registry.Load(RegistryFilePath());
  LoadToolMenu(registry, tools);
}

void SaveToolMenu(const std::vector<TExeFileInfo>& tools) {
  SaveToFile([&](TRegistry& r) { SaveToolMenu(r, tools); });
}

// ---- ranges ----

// Ids that are not a permutation of 0..17 are repaired rather than thrown away: the first
// entry of each valid id keeps its place and visibility, duplicates and ids outside 0..17 are
// dropped, and the ids still missing follow in id order, visible, so every row exists once.
void RepairColumns(std::array<TInfoColumn, kInfoColumnCount>& columns,
                   std::array<std::int32_t, kInfoColumnCount>& infoRowOfColumn) {
  std::array<bool, kInfoColumnCount> seen{};
  std::vector<TInfoColumn> kept;
  for (const TInfoColumn& c : columns) {
    if (c.Id < 0 || c.Id >= kInfoColumnCount || seen[static_cast<std::size_t>(c.Id)]) continue;
    seen[static_cast<std::size_t>(c.Id)] = true;
    kept.push_back(c);
  }
  for (int id = 0; id < kInfoColumnCount; ++id)
    if (!seen[static_cast<std::size_t>(id)]) kept.push_back({id, true});
  std::copy(kept.begin(), kept.end(), columns.begin());

  std::int32_t row = -1;
  for (const TInfoColumn& c : columns)
    infoRowOfColumn[static_cast<std::size_t>(c.Id)] = c.Visible ? ++row : -1;
}

void BringIntoRange(TWindowLayout& layout, TScreenList screenList) {
  const std::vector<TScreenRect> screens = UsableScreens(screenList);

  // Size: at least the window's minimum, at most what all screens together can show.
  std::int64_t maxWidth = kMaxCoordinate;
  std::int64_t maxHeight = kMaxCoordinate;
  if (!screens.empty()) {
    std::int64_t left = screens[0].Left, top = screens[0].Top;
    std::int64_t right = Right(screens[0]), bottom = Bottom(screens[0]);
    for (const TScreenRect& s : screens) {
      left = std::min<std::int64_t>(left, s.Left);
      top = std::min<std::int64_t>(top, s.Top);
      right = std::max(right, Right(s));
      bottom = std::max(bottom, Bottom(s));
    }
    maxWidth = std::min(maxWidth, right - left);
    maxHeight = std::min(maxHeight, bottom - top);
  }
  layout.Width = Clamp32(layout.Width, kMinWindowWidth, maxWidth);
  layout.Height = Clamp32(layout.Height, kMinWindowHeight, maxHeight);
  PlaceOnScreens(layout.X, layout.Y, layout.Width, layout.Height, screens);

  // The first band never wider than the window; each panel leaves the panel beside it its
  // splitter's minimum (the window's own splitters still have the final word).
  layout.Bar.FirstBandWidth = Clamp32(layout.Bar.FirstBandWidth, kMinBandWidth, layout.Width);
  layout.BlockPanelHeight = Clamp32(layout.BlockPanelHeight, kMinBlockPanelHeight,
                                    std::int64_t{layout.Height} - kMinBlockPanelHeight);
  layout.InfoPanelWidth = Clamp32(layout.InfoPanelWidth, kMinInfoPanelWidth,
                                  std::int64_t{layout.Width} - kMinInfoPanelWidth);

  // Bytes that name no action would show as separators anyway; storing them as separators
  // keeps the toolbar dialog from looking up an action that does not exist.
  if (layout.ToolBarButtons.size() > kMaxToolBarSlots) layout.ToolBarButtons.resize(kMaxToolBarSlots);
  for (std::uint8_t& b : layout.ToolBarButtons)
    if (b > kLastActionNumber) b = 0;

  FixWidths(layout.InfoListWidths, kDesignedInfoListWidths);
  FixWidths(layout.TreeViewWidths, kDesignedTreeViewWidths);
  FixWidths(layout.LogListWidths, kDesignedLogListWidths);
  RepairColumns(layout.Columns, layout.InfoRowOfColumn);
}

void BringIntoRange(TBasketPlacement& basket, TScreenList screens) {
  PlaceOnScreens(basket.X, basket.Y, kBasketWidth, kBasketHeight, UsableScreens(screens));
}

// ---- the settings object ----

void StoreInSettings(const TWindowLayout& layout, TRegistryInfo& settings) {
  settings.ToolBarButtons = layout.ToolBarButtons;
  settings.Columns = layout.Columns;
  settings.InfoRowOfColumn = layout.InfoRowOfColumn;
}

void TakeFromSettings(const TRegistryInfo& settings, TWindowLayout& layout) {
  layout.ToolBarButtons = settings.ToolBarButtons;
  layout.Columns = settings.Columns;
  layout.InfoRowOfColumn = settings.InfoRowOfColumn;
}

}  // namespace nsk
