// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace nsk {

// The row edits of the dialogs' lists, by index; -1 stands for no selection. Each returns
// the row to select afterwards.

template <class T>
bool IsRow(const std::vector<T>& rows, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < rows.size();
}

// Exchanges the selected row with its neighbour above (delta -1) or below (+1); the
// selection follows the row. Nothing moves past either end.
template <class T>
int MoveRowBy(std::vector<T>& rows, int selected, int delta) {
  const int target = selected + delta;
  if (!IsRow(rows, selected) || !IsRow(rows, target)) return selected;
  std::swap(rows[static_cast<std::size_t>(selected)], rows[static_cast<std::size_t>(target)]);
  return target;
}

// Puts the row before the selected one, or at the end when none is selected.
template <class T>
int InsertRowBefore(std::vector<T>& rows, int selected, T row) {
  const int at = IsRow(rows, selected) ? selected : static_cast<int>(rows.size());
  rows.insert(rows.begin() + at, std::move(row));
  return at;
}

// Takes the selected row out; the row that moves into its place is selected (the last row
// when it was the last, none when nothing is left).
template <class T>
int RemoveRowAt(std::vector<T>& rows, int selected) {
  if (!IsRow(rows, selected)) return selected;
  rows.erase(rows.begin() + selected);
  if (rows.empty()) return -1;
  return std::min(selected, static_cast<int>(rows.size()) - 1);
}

}  // namespace nsk
