// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/desktopurls.h"

#include <algorithm>

#include "platform/textutil.h"
#include "platform/utf8.h"

namespace nsk::ui {
namespace {

// Strips only spaces, tabs, carriage returns and line feeds from both ends, so other whitespace
// stays; an all-blank text comes back empty.
std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

bool ClipboardCaptures(std::string_view text, const std::vector<std::string>& fileTypes,
                       bool secureHttp) {
  // An empty file name means the text is not taken, whatever the file types say.
  const std::string name = FileNameFromURL(text, secureHttp);
  if (name.empty()) return false;
  const auto dot = name.rfind('.');
  // A name with no dot gets an empty extension, which never equals "." plus a type, so it is never
  // taken; "a.tar.gz" gives ".GZ".
  const std::string ext = dot == std::string::npos ? std::string() : UpperAscii(name.substr(dot));
  return std::any_of(fileTypes.begin(), fileTypes.end(),
                     [&](const std::string& type) { return ext == "." + UpperAscii(type); });
}

std::optional<std::string> DroppedURL(TDropFormat format, std::string_view text) {
  if (format == TDropFormat::PlainText) {
    const std::string_view t = Trimmed(text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
  }
  // Lists and links: the first line that is not empty (nor a comment of a list).
  while (!text.empty()) {
    // With no line break, find_first_of gives npos and the substring runs to the end. A "\r\n"
    // pair breaks at the '\r', so the rest starts with '\n' and yields an empty line that the
    // check below skips.
    const auto end = text.find_first_of("\r\n");
    const std::string_view line = Trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Only a uri-list treats '#' lines as comments; in the other formats such a line is returned
    // as the URL.
    if (line.empty() || (format == TDropFormat::UriList && line.front() == '#')) continue;
    return std::string(line);
  }
  // Reached when every line was blank or a comment.
  return std::nullopt;
}

}  // namespace nsk::ui
