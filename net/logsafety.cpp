// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/logsafety.h"

#include <cstddef>

#include "net/urlparts.h"

namespace nsk {
namespace {

// Only ASCII letters change case; every other byte, UTF-8 bytes included, is compared as it is.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only the first prefix.size() characters are compared, so "PASSIVE" starts with "PASS"; a text
// shorter than the prefix never matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Upper(text[i]) != Upper(prefix[i])) return false;
  return true;
}

}  // namespace

std::string CommandForLog(std::string_view command) {
  // Servers read command names in any letter case, so "pass" hides its argument as well.
  if (!StartsWithNoCase(command, "PASS")) return std::string(command);
  // Only a command that is exactly PASS, or PASS followed by a space, is masked; it keeps its own
  // letter case, so "pass secret" logs as "pass ****" and a bare "PASS" as "PASS ****".
  if (command.size() > 4 && command[4] != ' ') return std::string(command);  // PASSIVE …
  return std::string(command.substr(0, 4)) + " " + kMaskedSecret;
}

std::string HeaderForLog(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::string(line);
  std::string_view name = line.substr(0, colon);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  // The length is tested first, so the prefix test is an exact name match and "Authorization-X" is
  // left alone.
  const bool credentials = name.size() == 13 ? StartsWithNoCase(name, "Authorization")
                           : name.size() == 19 ? StartsWithNoCase(name, "Proxy-Authorization")
                                               : false;
  if (!credentials) return std::string(line);
  // The scheme stays readable ("Basic"); everything after it is the secret.
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  // The first blank ends the scheme: "Basic abc" gives "Authorization: Basic ****", while a value
  // without a blank is masked whole; the spacing after the colon becomes one space and nothing
  // after the secret is kept.
  const std::size_t blank = value.find(' ');
  std::string out(line.substr(0, colon + 1));
  out += ' ';
  if (blank != std::string_view::npos) out += std::string(value.substr(0, blank)) + " ";
  out += kMaskedSecret;
  return out;
}

std::string ServerLineForLog(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::string(line);
  std::string_view name = line.substr(0, colon);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  const bool location = name.size() == 8   ? StartsWithNoCase(name, "Location")
                        : name.size() == 16 ? StartsWithNoCase(name, "Content-Location")
                                            : false;
  if (!location) return std::string(line);
  std::string_view value = line.substr(colon + 1);
  std::size_t end = value.size();
  while (end > 0 && (value[end - 1] == '\r' || value[end - 1] == '\n')) --end;
  std::size_t begin = 0;
  while (begin < end && (value[begin] == ' ' || value[begin] == '\t')) ++begin;
  return std::string(line.substr(0, colon + 1 + begin)) +
         MaskedURL(value.substr(begin, end - begin)) + std::string(value.substr(end));
}

bool HasControlCharacter(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes from 0x80 up count as ordinary, so UTF-8 text passes; empty text gives false.
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

}  // namespace nsk
