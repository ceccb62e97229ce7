// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/messagelines.h"

namespace nsk {

// Joins the formatted time and the text with exactly one blank between them, so an empty text
// still leaves a trailing blank.
std::string MessageLine(TDateTime when, const std::string& text) {
  return FormatDateTime(when) + ' ' + text;
}

}  // namespace nsk
