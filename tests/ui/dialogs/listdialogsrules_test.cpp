// SPDX-License-Identifier: GPL-2.0-or-later
// The rules of the find, columns, toolbar and tools dialogs, without Qt.
#include <gtest/gtest.h>

#include "ui/dialogs/columnsedit.h"
#include "ui/dialogs/findjob.h"
#include "ui/dialogs/listedit.h"

namespace nsk {
namespace {

// Only job nodes are compared, and by default a job matches on a substring in any letter case. The
// search starts just after the selected node, or just before it when going up, and stops at the
// end without wrapping. For example, from 5 upward for "iso": node 4 is a connection, node 3
// "alphabet.txt" has no "iso", and node 2 "beta.ISO" matches, giving 2.
TEST(FindJob, SearchesJobNamesOneWayWithoutWrapping) {
  // The tree in its order: jobs and the connections below them.
  const std::vector<TFindNode> tree = {
      {true, "Alpha.zip"}, {false, "#1"},          {true, "beta.ISO"},
      {true, "alphabet.txt"}, {false, "#1"},      {true, "Gamma"},
  };
  using D = TFindDirection;
  // One search per row: the selected index (nullopt means nothing is selected), the text, the
  // direction, whether whole names are required, and the expected index.
  const struct {
    std::optional<std::size_t> start;
    const char* text;
    D direction;
    bool whole;
    std::optional<std::size_t> found;
  } cases[] = {
      {std::nullopt, "alpha", D::Down, false, 0},  // from the top without a selection
      {0, "alpha", D::Down, false, 3},             // after the selected node, any letter case
      {3, "alpha", D::Down, false, std::nullopt},  // no wrap at the end
      {3, "ALPHA", D::Up, false, 0},
      {0, "alpha", D::Up, false, std::nullopt},    // no wrap at the top
      {std::nullopt, "alpha", D::Up, false, std::nullopt},
      {std::nullopt, "alpha.ZIP", D::Down, true, 0},
      {std::nullopt, "alpha", D::Down, true, std::nullopt},  // whole names only
      {1, "a", D::Down, false, 2},                 // from a connection node onwards
      {std::nullopt, "#1", D::Down, false, std::nullopt},    // connections are never compared
      {5, "iso", D::Up, false, 2},
  };
  // The trace shows -1 as the start when nothing is selected.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << (c.direction == D::Up ? " up" : " down")
                                    << (c.whole ? " whole" : "") << " from "
                                    << (c.start ? static_cast<int>(*c.start) : -1));
    EXPECT_EQ(FindJob(tree, c.start, c.text, c.direction, c.whole), c.found);
  }
}

// Empty text is dropped, and a text equal to one already kept in any letter case is dropped, so
// "ISO" and "Zip" go. "iso " with its trailing blank counts as a new text. Kept texts stay in
// first-arrival order.
TEST(FindJob, HistoryKeepsEachTextOnceAndTheMessageNamesIt) {
  std::vector<std::string> history;
  for (const char* text : {"iso", "", "ISO", "zip", "Zip", "iso "}) RememberFindText(history, text);
  EXPECT_EQ(history, (std::vector<std::string>{"iso", "zip", "iso "}));
  EXPECT_EQ(NotFoundText("abc"), "\"abc\" 没有找到!");
}

// ColumnRows turns the columns into rows that the user can reorder and check. ApplyColumnRows
// gives the columns back in row order, and maps each column id to its place among the checked
// rows, or -1 when unchecked. Traced: the swap and rotate give the order 4, 5..17, 1, 2, 3, 0.
// With 4 hidden, column 5 is shown row 0, and column 0 comes after 16 shown rows.
TEST(ColumnsEdit, RowsGiveTheOrderAndTheRowOfEachShownValue) {
  std::array<TInfoColumn, kInfoColumnCount> columns{};
  // Starts from every column id in its own position, all visible.
  for (int i = 0; i < kInfoColumnCount; ++i) columns[static_cast<std::size_t>(i)] = {i, true};
  auto rows = ColumnRows(columns);
  // "Priority" (4) first and hidden; then 5..17, then 1, 2, 3 and "URL" (0) last.
  std::swap(rows[0], rows[4]);
  rows[0].Checked = false;
  std::rotate(rows.begin() + 1, rows.begin() + 5, rows.end());
  const TColumnsChoice choice = ApplyColumnRows(rows);
  EXPECT_EQ(choice.Columns[0], (TInfoColumn{4, false}));
  EXPECT_EQ(choice.InfoRowOfColumn[4], -1);
  EXPECT_EQ(choice.Columns[1].Id, 5);
  EXPECT_EQ(choice.InfoRowOfColumn[5], 0);
  EXPECT_EQ(choice.InfoRowOfColumn[0], 16) << "after the other 16 shown rows";
  EXPECT_EQ(choice.Columns[17], (TInfoColumn{0, true}));

  // With every row unchecked, no column has a shown row and none is visible.
  for (auto& r : rows) r.Checked = false;
  const TColumnsChoice none = ApplyColumnRows(rows);
  for (const auto row : none.InfoRowOfColumn) EXPECT_EQ(row, -1);
  for (const auto& c : none.Columns) EXPECT_FALSE(c.Visible);
}

// Each edit takes the rows and the selected index, and returns the new selected index. A moved row
// stays selected, and a move past either end does nothing. Inserting with nothing selected appends
// and selects the new row, for example index 2 in {1, 2, 9}. Removing the last row selects the new
// last row, and removing the only row leaves -1.
TEST(ListEdit, MovesInsertsAndRemovesTheSelectedRow) {
  using V = std::vector<int>;
  const struct {
    const char* what;
    V rows;
    int selected;
    // The captureless lambdas in the table convert to this plain function pointer.
    int (*edit)(V&, int);
    V after;
    int selectedAfter;
  } cases[] = {
      {"up", {1, 2, 3}, 1, [](V& v, int s) { return MoveRowBy(v, s, -1); }, {2, 1, 3}, 0},
      {"up at the top", {1, 2, 3}, 0, [](V& v, int s) { return MoveRowBy(v, s, -1); }, {1, 2, 3}, 0},
      {"down at the end", {1, 2, 3}, 2, [](V& v, int s) { return MoveRowBy(v, s, 1); }, {1, 2, 3}, 2},
      {"down", {1, 2, 3}, 0, [](V& v, int s) { return MoveRowBy(v, s, 1); }, {2, 1, 3}, 1},
      {"insert before", {1, 2, 3}, 1, [](V& v, int s) { return InsertRowBefore(v, s, 9); }, {1, 9, 2, 3}, 1},
      {"insert, none selected", {1, 2}, -1, [](V& v, int s) { return InsertRowBefore(v, s, 9); }, {1, 2, 9}, 2},
      {"remove", {1, 2, 3}, 1, [](V& v, int s) { return RemoveRowAt(v, s); }, {1, 3}, 1},
      {"remove the last", {1, 2, 3}, 2, [](V& v, int s) { return RemoveRowAt(v, s); }, {1, 2}, 1},
      {"remove the only", {1}, 0, [](V& v, int s) { return RemoveRowAt(v, s); }, {}, -1},
      {"remove, none selected", {1, 2}, -1, [](V& v, int s) { return RemoveRowAt(v, s); }, {1, 2}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    V rows = c.rows;
    EXPECT_EQ(c.edit(rows, c.selected), c.selectedAfter);
    EXPECT_EQ(rows, c.after);
  }
}

}  // namespace
}  // namespace nsk
