// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/columnsedit.h"

namespace nsk {

// One row per column, so the dialog always lists kInfoColumnCount rows.
std::vector<TColumnRow> ColumnRows(const std::array<TInfoColumn, kInfoColumnCount>& columns) {
  std::vector<TColumnRow> rows;
  for (const TInfoColumn& c : columns) rows.push_back({c.Id, c.Visible});
  return rows;
}

TColumnsChoice ApplyColumnRows(const std::vector<TColumnRow>& rows) {
  TColumnsChoice choice;
  // Example: rows with ids 2 (checked), 0 (unchecked), 1 (checked) give InfoRowOfColumn[2]=0,
  // [0]=-1 and [1]=1. An id that no row names keeps its -1.
  choice.InfoRowOfColumn.fill(-1);
  std::int32_t shown = 0;
  std::size_t i = 0;
  for (const TColumnRow& row : rows) {
    if (i >= choice.Columns.size() || row.Id < 0 || row.Id >= kInfoColumnCount) continue;
    choice.Columns[i++] = {row.Id, row.Checked};
    choice.InfoRowOfColumn[static_cast<std::size_t>(row.Id)] = row.Checked ? shown++ : -1;
  }
  return choice;
}

}  // namespace nsk
