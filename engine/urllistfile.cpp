// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/urllistfile.h"

#include "platform/atomicfile.h"
#include "platform/fileops.h"
#include "platform/textutil.h"
#include "platform/utf8.h"

namespace nsk {
namespace {

// A field as it can be written: a line break would start a new item and a ";" a new field,
// so both are replaced. In URLs a ";" becomes its escape "%3B", which names the same
// resource; in a comment it becomes ",".
std::string WritableField(std::string_view field, bool isURL) {
  std::string out;
  out.reserve(field.size());
  for (const char c : field) {
    if (c == '\r' || c == '\n')
      out += ' ';
    else if (c == ';')
      out += isURL ? "%3B" : ",";
    else
      out += c;
  }
  return out;
}

}  // namespace

TURLTriples ParseURLList(std::string_view text, bool secureHttp) {
  TURLTriples items;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // CR LF is one line end.
    start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    if (line.empty()) continue;
    TURLTriple item{ExtractField(line, ';', 1), ExtractField(line, ';', 2),
                    ExtractField(line, ';', 3)};
    if (!TripleURLAccepted(item.URL, secureHttp)) continue;
    items.push_back(std::move(item));
  }
  return items;
}

std::string FormatURLList(const TURLTriples& items) {
  std::string text;
  for (const TURLTriple& item : items) {
    text += WritableField(item.URL, true);
    text += ';';
    text += WritableField(item.Comment, false);
    text += ';';
    text += WritableField(item.Referer, true);
    text += "\r\n";
  }
  return text;
}

std::optional<TURLTriples> ReadURLListFile(const std::string& path, bool secureHttp) {
  if (!IsRegularFile(path)) return std::nullopt;
  const auto raw = ReadWholeFile(path);
  if (!raw) return std::nullopt;
  return ParseURLList(TextFromFile(*raw), secureHttp);
}

bool WriteURLListFile(const std::string& path, const TURLTriples& items) {
  return WriteFileAtomically(path, FormatURLList(items));
}

}  // namespace nsk
