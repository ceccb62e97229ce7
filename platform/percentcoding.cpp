// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/percentcoding.h"

#include "platform/utf8.h"

namespace nsk {
namespace {

// Value of one hex digit in either case, -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Both digits must lie inside text; e.g. "%4" at the end is no escape.
bool EscapeAt(std::string_view text, std::size_t i) {
  return text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
         HexDigit(text[i + 2]) >= 0;
}

// Bytes 0x00 to 0x1F and DEL count as control characters; bytes 0x80 and above pass, since UTF-8
// validity is checked separately.
bool HasControl(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Bytes a path or a query may hold as they are: unreserved, sub-delims, ":", "@", "/", "?".
bool AllowedInTarget(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '.': case '_': case '~':
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',':
    case ';': case '=':
    case ':': case '@': case '/': case '?':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (EscapeAt(text, i)) {
      // E.g. "%2f" and "%2F" both give '/'.
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      // Together with the loop's ++i, this steps past all three characters of the escape.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<std::string> PercentDecodeUtf8(std::string_view text) {
  std::string out = PercentDecoded(text);
  // E.g. "%FF" alone decodes to the byte 0xFF, which is not UTF-8, so the result is empty.
  if (!IsValidUtf8(out)) return std::nullopt;
  return out;
}

std::string DecodedFileName(std::string_view raw) {
  const auto decoded = PercentDecodeUtf8(raw);
  // A decoded '/', "." or ".." would no longer be a plain name within the folder, so such names
  // stay raw.
  if (!decoded || decoded->empty() || *decoded == "." || *decoded == ".." ||
      decoded->find('/') != std::string::npos || HasControl(*decoded))
    return std::string(raw);
  return *decoded;
}

std::string DecodedPath(std::string_view raw) {
  const auto decoded = PercentDecodeUtf8(raw);
  if (!decoded || HasControl(*decoded)) return std::string(raw);
  return *decoded;
}

std::string PercentEncodeTarget(std::string_view target) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    const auto c = static_cast<unsigned char>(target[i]);
    // Existing escapes are kept as they are, so already encoded text is not encoded twice; e.g. "a
    // b%20" becomes "a%20b%20".
    if (AllowedInTarget(c) || EscapeAt(target, i)) {
      out += target[i];
    } else {
      out += '%';
      // High nibble first, in upper case: a space (0x20) gives "%20".
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace nsk
