// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/startrequest.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

namespace nsk {
namespace {

// Equal length and case-insensitive equality; the cast to unsigned char keeps toupper defined for
// bytes above 127.
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

std::optional<TStartSwitch> SwitchOf(std::string_view arg) {
  // A lone "/" or "-" is no switch. The leading sign is dropped before comparing, and the whole
  // rest must match a name exactly, so "-REG" matches nothing.
  if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return std::nullopt;
  static constexpr std::array<std::pair<std::string_view, TStartSwitch>, 4> kSwitches{{
      {"REGSERVER", TStartSwitch::RegServer},
      {"UNREGSERVER", TStartSwitch::UnregServer},
      {"AUTOMATION", TStartSwitch::Automation},
      {"EMBEDDING", TStartSwitch::Embedding},
  }};
  for (const auto& [name, value] : kSwitches)
    if (SameLetters(arg.substr(1), name)) return value;
  return std::nullopt;
}

bool Registers(TStartSwitch s) {
  return s == TStartSwitch::RegServer || s == TStartSwitch::UnregServer;
}

}  // namespace

TStartRequest ParseStartArguments(const std::vector<std::string>& args) {
  TStartRequest request;
  for (const std::string& arg : args) {
    if (const auto s = SwitchOf(arg)) {
      // Once RegServer or UnregServer is set, it never changes. Either of them replaces Automation
      // or Embedding; otherwise only the first switch counts. For example, "-embedding /REGSERVER
      // -unregserver" gives Embedding, then RegServer, which then stays.
      if (!Registers(request.Switch) &&
          (Registers(*s) || request.Switch == TStartSwitch::None))
        request.Switch = *s;
    } else if (arg.find("://") != std::string::npos && arg[0] != '-') {
      request.URLs.push_back(arg);
    }
  }
  return request;
}

}  // namespace nsk
