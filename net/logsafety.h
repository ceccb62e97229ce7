// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace nsk {

// What stands in a log line in place of a secret.
inline constexpr char kMaskedSecret[] = "****";

// A command line of the FTP control connection as it may be logged: the argument of PASS
// (the password) is replaced by kMaskedSecret; any other command comes back unchanged.
std::string CommandForLog(std::string_view command);

// A line of an HTTP request head as it may be logged: the credentials of an Authorization or
// Proxy-Authorization header are replaced by kMaskedSecret after their scheme
// ("Authorization: Basic ****"); any other line comes back unchanged.
std::string HeaderForLog(std::string_view line);

// A line of an HTTP response head as it may be logged: a password in the URL of a Location
// or Content-Location header is replaced by kMaskedSecret; any other line comes back
// unchanged (its line end included).
std::string ServerLineForLog(std::string_view line);

// True when text holds a byte that no request may carry: a control character (below 0x20)
// or DEL (0x7F). Such a byte would end a command or header line early, or add lines of its
// own, on the wire.
bool HasControlCharacter(std::string_view text);

}  // namespace nsk
