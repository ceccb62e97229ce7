// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nsk {

// The words of a parameter text, split the way a shell splits a command line but without
// anything else a shell does: blanks separate words; '...' keeps everything in it as it is;
// "..." keeps everything but a backslash before ", \, $ or ` (which stands for that
// character); outside quotes a backslash keeps the next character. ;, |, &, $(...), `...`,
// * and ~ are plain characters of their word. An unclosed quote runs to the end of the text.
// The words go to a program as its arguments, never through a shell.
std::vector<std::string> SplitCommandLine(std::string_view text);

}  // namespace nsk
