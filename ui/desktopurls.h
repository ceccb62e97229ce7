// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nsk::ui {

// URLs that come from the desktop without a dialog: copied to the clipboard, or dropped on
// the drop basket. The rules here have no Qt in them; the window hands them plain text.

// Whether text just copied to the clipboard is taken as a download: it names a file (its
// whole text is the URL, neither trimmed nor split) whose extension, from the last dot and
// upper-cased, is "." followed by one of the file types (compared without regard to case).
// "http://h/a.zip?x=1" has the extension ".ZIP?X=1" and is not taken. https URLs count while
// secureHttp is on.
bool ClipboardCaptures(std::string_view text, const std::vector<std::string>& fileTypes,
                       bool secureHttp);

// The link formats a drop may carry, in the order they are preferred.
enum class TDropFormat : std::uint8_t {
  UriList,   // text/uri-list: lines of URLs, '#' lines are comments
  MozUrl,    // text/x-moz-url: the URL, a line break, the link's title
  PlainText, // text/plain: the text itself
};
inline constexpr std::string_view kDropMimeTypes[] = {"text/uri-list", "text/x-moz-url",
                                                      "text/plain"};

// The URL a drop of the format carries (its text already decoded to UTF-8): the first URL
// line of a list, the URL line of a link, a plain text without the blanks and line breaks
// around it. Nothing when the data holds no line at all.
std::optional<std::string> DroppedURL(TDropFormat format, std::string_view text);

}  // namespace nsk::ui
