// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "settings/registryinfo.h"

namespace nsk {

// A row of the columns dialog: an information value and whether its row shows.
struct TColumnRow {
  std::int32_t Id = 0;
  bool Checked = true;
  friend bool operator==(const TColumnRow&, const TColumnRow&) = default;
};

struct TColumnsChoice {
  std::array<TInfoColumn, kInfoColumnCount> Columns{};
  std::array<std::int32_t, kInfoColumnCount> InfoRowOfColumn{};
};

// The rows of the settings' columns, in their order.
std::vector<TColumnRow> ColumnRows(const std::array<TInfoColumn, kInfoColumnCount>& columns);

// The columns in the rows' order, and for each value the information row that shows it:
// the number of checked rows before it, or -1 when its row is unchecked. Rows beyond the
// columns there are, or with ids outside them, are left out.
TColumnsChoice ApplyColumnRows(const std::vector<TColumnRow>& rows);

}  // namespace nsk
