// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nsk {

enum class TFindDirection : std::uint8_t { Up, Down };

// A node of the job tree in tree order: a job (compared by its name) or a connection below
// one (never compared).
struct TFindNode {
  bool Job = true;
  std::string Name;
};

// The next job node after the start node (Down) or before it (Up) whose name, in capitals,
// equals the text in capitals (whole) or contains it. Without a start node Down searches from
// the first node and Up finds nothing. No search wraps around.
std::optional<std::size_t> FindJob(const std::vector<TFindNode>& nodes,
                                   std::optional<std::size_t> start, std::string_view text,
                                   TFindDirection direction, bool whole);

// The searched texts of this run of the program: a text joins them unless it is empty or
// there already, in any letter case.
void RememberFindText(std::vector<std::string>& history, const std::string& text);

// The message when nothing matched.
std::string NotFoundText(const std::string& text);

}  // namespace nsk
