// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "settings/registryinfo.h"

namespace nsk {

class TRegistry;

// The look of the two windows and the external tools, as kept in the registry:
//
//   Software\NetSkimbler\MainWindow    placement, top bar, panels, toolbar, column widths, rows
//   Software\NetSkimbler\DropBasket    "X", "Y", "Visible"
//   Software\NetSkimbler\ExtToolMenu   one numbered subkey per tool
//
// The load operations start from what the caller's value holds (the designed layout for a
// default-constructed one), take every value that is present and well formed, and then bring
// the result into range, so the window code never sees a value it cannot show. A value of an
// unexpected type or length counts as absent. Nothing here fails or reports to the caller.

inline constexpr std::string_view kMainWindowKey = "Software\\NetSkimbler\\MainWindow";
inline constexpr std::string_view kDropBasketKey = "Software\\NetSkimbler\\DropBasket";
inline constexpr std::string_view kExtToolMenuKey = "Software\\NetSkimbler\\ExtToolMenu";

// One screen's rectangle on the desktop. The first of a list is the primary screen, where a
// window that is on no screen is put.
struct TScreenRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;

  friend bool operator==(const TScreenRect&, const TScreenRect&) = default;
};
using TScreenList = std::span<const TScreenRect>;

// Action numbers of the main action list; a toolbar byte outside 1..kLastActionNumber is a
// separator.
inline constexpr int kLastActionNumber = 37;
// A toolbar longer than this is taken for damage and cut: no row of buttons shows as many.
inline constexpr std::size_t kMaxToolBarSlots = 256;

// The toolbar of a first start: 23 slots, 0 = separator.
inline constexpr std::array<std::uint8_t, 23> kDefaultToolBarButtons = {
    4, 5, 6, 0, 10, 11, 0, 15, 16, 17, 0, 22, 23, 24, 0, 28, 0, 29, 0, 31, 32, 0, 36};
std::vector<std::uint8_t> DefaultToolBarButtons();

// The main window's designed sizes and the limits a loaded layout is held to.
inline constexpr std::int32_t kDesignedWindowX = 75;
inline constexpr std::int32_t kDesignedWindowY = 79;
inline constexpr std::int32_t kDesignedWindowWidth = 700;
inline constexpr std::int32_t kDesignedWindowHeight = 480;
inline constexpr std::int32_t kMinWindowWidth = 350;
inline constexpr std::int32_t kMinWindowHeight = 300;
inline constexpr std::int32_t kDesignedFirstBandWidth = 480;
inline constexpr std::int32_t kMinBandWidth = 32;
inline constexpr std::int32_t kDesignedBlockPanelHeight = 96;
inline constexpr std::int32_t kMinBlockPanelHeight = 60;  // the horizontal splitter's limit
inline constexpr std::int32_t kDesignedInfoPanelWidth = 300;
inline constexpr std::int32_t kMinInfoPanelWidth = 180;   // the vertical splitter's limit
inline constexpr std::int32_t kMinColumnWidth = 8;
inline constexpr std::int32_t kMaxColumnWidth = 4096;
// X11 window coordinates and sizes are 16-bit; nothing larger is ever meant.
inline constexpr std::int32_t kMaxCoordinate = 32767;
// A window counts as on a screen when this many rows along its top are on it for at least
// this many pixels across.
inline constexpr std::int32_t kVisibleGrip = 32;

inline constexpr std::array<std::int32_t, 2> kDesignedInfoListWidths = {120, 180};  // Parameter, Value
inline constexpr std::array<std::int32_t, 3> kDesignedTreeViewWidths = {30, 160, 160};  // !, Description, Working URL
inline constexpr std::array<std::int32_t, 2> kDesignedLogListWidths = {120, 180};  // Time, Infomation

// The drop basket's designed place and its size while collapsed, as it is when created.
inline constexpr std::int32_t kDesignedBasketX = 195;
inline constexpr std::int32_t kDesignedBasketY = 110;
inline constexpr std::int32_t kBasketWidth = 44;
inline constexpr std::int32_t kBasketHeight = 38;

// The two bands of the main window's top bar ("BarLayout").
struct TBarLayout {
  bool ToolbarFirst = true;          // byte 0: the first band holds the toolbar, else the histogram
  // byte 1: the second band starts a new row. At first start it does: the default toolbar's
  // 23 slots need most of the designed width, and on one row with the chart they would fold
  // behind an overflow arrow.
  bool SecondBandNewRow = true;
  std::int32_t FirstBandWidth = kDesignedFirstBandWidth;  // bytes 4-7

  friend bool operator==(const TBarLayout&, const TBarLayout&) = default;
};

// Everything of the main window that survives a restart (key "MainWindow").
struct TWindowLayout {
  TWindowLayout();

  std::int32_t X = kDesignedWindowX;
  std::int32_t Y = kDesignedWindowY;
  std::int32_t Width = kDesignedWindowWidth;
  std::int32_t Height = kDesignedWindowHeight;
  TBarLayout Bar;
  std::int32_t BlockPanelHeight = kDesignedBlockPanelHeight;  // "ClientLayout" bytes 0-3
  std::int32_t InfoPanelWidth = kDesignedInfoPanelWidth;      // "ClientLayout" bytes 4-7
  std::vector<std::uint8_t> ToolBarButtons;                   // the default toolbar
  std::array<std::int32_t, 2> InfoListWidths = kDesignedInfoListWidths;
  std::array<std::int32_t, 3> TreeViewWidths = kDesignedTreeViewWidths;
  std::array<std::int32_t, 2> LogListWidths = kDesignedLogListWidths;
  std::array<TInfoColumn, kInfoColumnCount> Columns;          // entry i = {i, visible}
  std::array<std::int32_t, kInfoColumnCount> InfoRowOfColumn;  // -1 = hidden

  friend bool operator==(const TWindowLayout&, const TWindowLayout&) = default;
};

// The drop basket's place and visibility (key "DropBasket").
struct TBasketPlacement {
  std::int32_t X = kDesignedBasketX;
  std::int32_t Y = kDesignedBasketY;
  bool Visible = false;  // BasketVisible

  friend bool operator==(const TBasketPlacement&, const TBasketPlacement&) = default;
};

// Reads "MainWindow" into layout, then BringIntoRange. Without the key only the toolbar is
// set (to the default); the rest stays as it was.
void LoadWindowLayout(const TRegistry& registry, TWindowLayout& layout, TScreenList screens);
// Writes every value of "MainWindow" in its fixed order.
void SaveWindowLayout(TRegistry& registry, const TWindowLayout& layout);

// Reads "DropBasket" into basket, then BringIntoRange. With the key present an absent
// "Visible" means shown; without the key nothing changes.
void LoadBasketPlacement(const TRegistry& registry, TBasketPlacement& basket, TScreenList screens);
void SaveBasketPlacement(TRegistry& registry, const TBasketPlacement& basket);

// Replaces tools with the numbered subkeys 0 ... n-1 of "ExtToolMenu" that exist (n = the
// number of subkeys); empty without the key.
void LoadToolMenu(const TRegistry& registry, std::vector<TExeFileInfo>& tools);
// Rewrites the subkeys densely from 0; no stale entry survives.
void SaveToolMenu(TRegistry& registry, const std::vector<TExeFileInfo>& tools);

// The same on the registry file at RegistryFilePath(); a save keeps the file's other keys.
void LoadWindowLayout(TWindowLayout& layout, TScreenList screens);
void SaveWindowLayout(const TWindowLayout& layout);
void LoadBasketPlacement(TBasketPlacement& basket, TScreenList screens);
void SaveBasketPlacement(const TBasketPlacement& basket);
void LoadToolMenu(std::vector<TExeFileInfo>& tools);
void SaveToolMenu(const std::vector<TExeFileInfo>& tools);

// Brings every value into what the windows can show (the rules are in windowlayout.cpp).
// With no usable screen the placement is only held to the coordinate range.
void BringIntoRange(TWindowLayout& layout, TScreenList screens);
void BringIntoRange(TBasketPlacement& basket, TScreenList screens);

// Columns repaired into a permutation of the ids, and InfoRowOfColumn made from it.
void RepairColumns(std::array<TInfoColumn, kInfoColumnCount>& columns,
                   std::array<std::int32_t, kInfoColumnCount>& infoRowOfColumn);

// The fields of the settings object that the window layout carries.
void StoreInSettings(const TWindowLayout& layout, TRegistryInfo& settings);
void TakeFromSettings(const TRegistryInfo& settings, TWindowLayout& layout);

}  // namespace nsk
