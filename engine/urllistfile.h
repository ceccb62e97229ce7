// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/urltriple.h"

namespace nsk {

// URL list files (.lst): one item a line, "URL;comment;referer". No field can hold a ";"
// (there is no quoting); missing trailing fields are empty and anything after a third ";"
// is ignored. CR, LF and CR LF all end a line on reading; writing ends every line with
// CR LF. Text that is not UTF-8 was written on Windows and is read as GBK.

// The items of a list file's text; empty lines and lines whose URL is not taken
// (TripleURLAccepted, https:// when secureHttp is on) are skipped.
TURLTriples ParseURLList(std::string_view text, bool secureHttp);
// The text of a list file holding every item, in order.
std::string FormatURLList(const TURLTriples& items);

// Reads a list file; nothing when it cannot be read.
std::optional<TURLTriples> ReadURLListFile(const std::string& path, bool secureHttp);
// Replaces the file with the items; false when it cannot be written (the old file stays).
bool WriteURLListFile(const std::string& path, const TURLTriples& items);

}  // namespace nsk
