// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace nsk::test {

// What a program started by a test gets besides its arguments.
struct TChildInput {
  std::vector<std::string> Set;    // "NAME=value" added to (or replacing in) the environment
  std::vector<std::string> Unset;  // names taken out of the environment
  std::string Stdin;               // written to its input, which is then closed
};

// Runs a program to its end, feeding its input while collecting both output streams. A
// program that stops reading early leaves the rest of the input unwritten.
TProgramResult RunChild(const std::vector<std::string>& argv, const TChildInput& input);

}  // namespace nsk::test
