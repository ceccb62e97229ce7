// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/textutil.h"

#include <algorithm>

#include "platform/fileops.h"
#include "platform/percentcoding.h"
#include "platform/utf8.h"

namespace nsk {
namespace {

// Byte caps handed to Utf8Prefix, which keeps only whole UTF-8 characters within them. A word of
// four 3-byte characters keeps three of them, 9 bytes.
constexpr std::size_t kMaxWord = 10;
constexpr std::size_t kMaxName = 250;

// The caller upper-cases upper, so prefix must be upper-case too. A text shorter than prefix gives
// a shorter substr, which never compares equal.
bool StartsWithUpper(std::string_view upper, std::string_view prefix) {
  return upper.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    // When no blank follows, find returns npos and min turns it into text.size(). Two blanks in a
    // row give end == start, which makes no word. Setting start to end + 1 past the end stops the
    // loop.
    const auto end = std::min(text.find(' ', start), text.size());
    if (end > start)
      words.emplace_back(Utf8Prefix(text.substr(start, end - start), kMaxWord));
    start = end + 1;
  }
  return words;
}

std::string LastCharPos(std::string_view text, char ch) {
  const auto p = text.rfind(ch);
  if (p == std::string_view::npos) return {};
  return std::string(Utf8Prefix(text.substr(p + 1), kMaxName));
}

std::string FileNameFromURL(std::string_view url, bool secureHttp) {
  const std::string upper = UpperAscii(url.substr(0, 8));
  std::string_view rest;
  if (StartsWithUpper(upper, "HTTP://"))
    rest = url.substr(7);
  else if (secureHttp && StartsWithUpper(upper, "HTTPS://"))
    rest = url.substr(8);
  else if (StartsWithUpper(upper, "FTP://"))
    rest = url.substr(6);
  else
    return {};
  if (rest.empty() || rest.front() == '/') return {};
  // A name as a browser hands it over ("%E6%B5%8B%20.bin") is saved decoded; the cut to
  // 250 bytes applies to what is saved.
  const auto slash = rest.rfind('/');
  if (slash == std::string_view::npos) return {};
  return std::string(Utf8Prefix(DecodedFileName(rest.substr(slash + 1)), kMaxName));
}

std::string ExtractField(std::string_view text, char sep, int n) {
  if (text.empty() || n < 1) return {};
  std::size_t start = 0;
  for (int field = 1;; ++field) {
    const auto end = text.find(sep, start);
    // For "a,b,c", sep ',', n = 2: field 1 ends at 1 and start becomes 2; field 2 ends at 3 and
    // returns "b". With n = 3, end is npos and substr takes the rest, "c". With n = 4 the loop
    // returns empty.
    if (field == n)
      return std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
}

std::string UniqueFileName(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a directory and is ignored, so "d.x/f" gives
  // "d.x/f(1)". "b.tar.gz" gives "b.tar(1).gz", and ".rc" gives "(1).rc".
  const std::size_t cut = dot == std::string::npos || dot < nameStart ? path.size() : dot;
  const std::string head = path.substr(0, cut), tail = path.substr(cut);
  // The loop has no upper bound and stops at the first candidate that is free.
  for (unsigned long n = 1;; ++n) {
    std::string candidate = head + "(" + std::to_string(n) + ")" + tail;
    if (!PathExists(candidate) && !PathExists(candidate + ".wyn")) return candidate;
  }
}

}  // namespace nsk
