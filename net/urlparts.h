// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nsk {

// Longest path the protocol clients take from a URL.
inline constexpr std::size_t kMaxUrlPath = 256;

// A decimal integer written out in full (leading blanks, an optional sign, digits, within 32
// bits). Anything else raises EConvertError "'text' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

// The login a URL carries in its authority ("ftp://alice:s3cret@host:2121/file"), with its
// escapes decoded ("%40" is "@"). HasPassword tells whether a ":" followed the user name.
struct TURLLogin {
  std::string User;
  std::string Password;
  bool HasPassword = false;
};

// Takes "user[:password]@" out of url's authority (up to its first "/", "?" or "#"; the last
// "@" in it ends the login, so a raw "@" in a password stays the password's) and returns it;
// nothing, with url unchanged, when the authority holds no "@".
std::optional<TURLLogin> CutURLLogin(std::string& url);

// The URL as it may be shown: a password in its authority replaced by "****".
std::string MaskedURL(std::string_view url);

// Reads a URL the way both protocol clients do:
// - port := defaultPort when it is 0 (an explicit port of an earlier URL stays in force);
// - path: from the third "/" of a URL with "//", else from its first "/", at most kMaxUrlPath
//   bytes (never half a UTF-8 character);
// - a login in the authority is cut out of url first (CutURLLogin): the clients get theirs
//   from their owner, and url goes to HTTP proxies and into logs;
// - host part: field 3 (with "//") or field 1 (without, unless the URL begins with "/") cut at
//   "/"; a ":port" in it sets port (StrToInt; a value outside 0..65535 raises EConvertError
//   too, before anything is sent) and is cut off; a host part that is not empty becomes host;
// - an empty path becomes "/" and "/" is appended to url.
// Scheme, query and fragment are neither tested nor decoded.
void ParseURL(std::string& url, std::string& host, std::int32_t& port, std::string& path,
              std::int32_t defaultPort);

}  // namespace nsk
