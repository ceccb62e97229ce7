// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/findjob.h"

#include <algorithm>

#include "platform/utf8.h"

namespace nsk {

std::optional<std::size_t> FindJob(const std::vector<TFindNode>& nodes,
                                   std::optional<std::size_t> start, std::string_view text,
                                   TFindDirection direction, bool whole) {
  // Both the text and each name go through UpperAscii, so matching ignores letter case as far as
  // that function folds it. Nodes that are not jobs never match.
  const std::string wanted = UpperAscii(text);
  const auto matches = [&](const TFindNode& node) {
    if (!node.Job) return false;
    const std::string name = UpperAscii(node.Name);
    return whole ? name == wanted : name.find(wanted) != std::string::npos;
  };
  // Down starts just after the start node. Example: start 3 checks 4, 5 and onward to the end; no
  // start checks from 0.
  if (direction == TFindDirection::Down) {
    for (std::size_t i = start ? *start + 1 : 0; i < nodes.size(); ++i)
      if (matches(nodes[i])) return i;
  } else if (start) {
    // min clamps a start past the end. i-- > 0 checks start-1 down to 0: start 3 checks 2, 1 and
    // 0, and start 0 checks nothing.
    for (std::size_t i = std::min(*start, nodes.size()); i-- > 0;)
      if (matches(nodes[i])) return i;
  }
  return std::nullopt;
}

void RememberFindText(std::vector<std::string>& history, const std::string& text) {
  // An empty text is never stored. A match in any case keeps the spelling that came first.
  if (text.empty()) return;
  const std::string upper = UpperAscii(text);
  if (std::none_of(history.begin(), history.end(),
                   [&](const std::string& h) { return UpperAscii(h) == upper; }))
    history.push_back(text);
}

std::string NotFoundText(const std::string& text) { return "\"" + text + "\" 没有找到!"; }

}  // namespace nsk
