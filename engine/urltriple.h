// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nsk {

// One URL that arrives among many (a URL list file, a numbered pattern, the links of a page,
// another program's list), with the comment and the referer it came with.
struct TURLTriple {
  std::string URL;
  std::string Comment;
  std::string Referer;

  friend bool operator==(const TURLTriple&, const TURLTriple&) = default;
};
using TURLTriples = std::vector<TURLTriple>;

// Whether a URL that arrived among many is taken: it names a file (https:// only when
// secureHttp is on) and passes the input check of every URL (no control character, no "."
// or ".." as file name). Others are dropped without a word.
bool TripleURLAccepted(std::string_view url, bool secureHttp);

}  // namespace nsk
