// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nsk {

// What the command line asks of a start.
enum class TStartSwitch : std::uint8_t {
  None,
  RegServer,    // write the bus activation file and end
  UnregServer,  // remove it and end
  Automation,   // started by the bus for a caller: otherwise a normal start
  Embedding,    // the same
};

struct TStartRequest {
  TStartSwitch Switch = TStartSwitch::None;
  // URLs to download, as a file manager or a terminal passes them.
  std::vector<std::string> URLs;
};

// Reads the arguments (without the program's name). A switch starts with "/" or "-", its
// letter case does not matter; REGSERVER and UNREGSERVER win over the others, the first of
// them counts. An argument with "://" that is no switch is a URL. Anything else (options the
// toolkit or the session manager add, such as "-session ID") is left alone.
TStartRequest ParseStartArguments(const std::vector<std::string>& args);

}  // namespace nsk
