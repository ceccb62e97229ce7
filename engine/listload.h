// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace nsk {

// What LoadFromFile did. Title is what the application title and the main window caption
// become: "Lumo下载 1.10 - " followed by the file's name; the front end applies it.
struct TListLoadResult {
  std::string Title;
  bool Complete = false;  // the file existed, was complete and of this format
  std::int32_t JobsInFile = 0;  // the job count the file states (as stored)
  std::int32_t JobsLoaded = 0;  // fewer than JobsInFile when the file breaks off
  // Jobs left out because a URL, referer, user agent, login or file name holds a control
  // character (or the name is "." or ".."): such text never reaches the wire or a path.
  std::int32_t JobsRefused = 0;
};

}  // namespace nsk
