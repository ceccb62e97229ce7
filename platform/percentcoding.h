// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nsk {

// The bytes of text with every "%XX" escape (two hexadecimal digits) replaced by its byte; a
// "%" without two digits after it stays as it is.
std::string PercentDecoded(std::string_view text);

// PercentDecoded(text); empty when the result is not UTF-8.
std::optional<std::string> PercentDecodeUtf8(std::string_view text);

// A file name taken from a URL: percent-decoded when the decoded text is UTF-8 and still a
// plain name of the folder it goes to (no "/", no control character, not empty, not "." or
// ".."); otherwise raw, as it is.
std::string DecodedFileName(std::string_view raw);

// A path taken from a URL for a server that reads raw bytes (FTP): percent-decoded when the
// decoded text is UTF-8 without control characters (which would end a command line);
// otherwise raw.
std::string DecodedPath(std::string_view raw);

// A request target (a path with its query, or a whole URL from its path on) as it may stand
// in an HTTP request line: every byte that RFC 3986 does not allow there (blanks, control
// bytes, bytes of 0x80 and above, '"', '<', '>', '\\', '^', '`', '{', '|', '}', '[', ']',
// '#', and a '%' that begins no escape) becomes "%XX"; every other byte, and every existing
// "%XX" escape, stays as it is.
std::string PercentEncodeTarget(std::string_view target);

}  // namespace nsk
