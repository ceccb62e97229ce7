// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "platform/datetime.h"
#include "platform/logtype.h"

namespace nsk {

// One stored log line of a connection: "yyyy-mm-dd hh:nn:ss" + blank + text, and its kind.
struct TLogLine {
  std::string Text;
  TLogType Type = TLogType::ltState;

  friend bool operator==(const TLogLine&, const TLogLine&) = default;
};

TLogLine MakeLogLine(std::string_view text, TLogType type, TDateTime when);

}  // namespace nsk
