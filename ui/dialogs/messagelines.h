// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "platform/datetime.h"

namespace nsk {

// A line of the message window: "yyyy-mm-dd hh:nn:ss", one blank, the text.
std::string MessageLine(TDateTime when, const std::string& text);

}  // namespace nsk
