// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "send/urlrequest.h"

namespace nsk::send {

enum class TSendMode : std::uint8_t {
  Send,        // hand Request to the running program
  NativeHost,  // speak the browsers' native messaging on stdin and stdout
  Help,        // print the usage
  Error,       // print Error and the usage hint, and fail
};

struct TSendCommand {
  TSendMode Mode = TSendMode::Error;
  TURLRequest Request;
  std::string Error;
};

// Reads the arguments after the program name:
//   URL [COMMENT [REFERER]]
//   --list REFERER URL COMMENT [URL COMMENT ...]
//   --native-host [ANYTHING ...]   (browsers add the caller's origin or manifest path)
//   --help | -h
// The URLs and the referer are checked; comments are cleaned of control characters.
TSendCommand ParseSendCommand(const std::vector<std::string>& args);

// The text --help prints.
std::string UsageText();

}  // namespace nsk::send
