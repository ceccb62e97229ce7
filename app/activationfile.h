// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>

namespace nsk {

// The session bus's activation file for the URL service: when a caller addresses the
// service and no instance runs, the bus starts the program it names (with /AUTOMATION).

// $XDG_DATA_HOME/dbus-1/services/NetSkimbler.URLAPI.service (~/.local/share/... when unset).
std::string ActivationFilePath();

// The file's text for the program at that path; nothing when the path is not absolute or
// cannot be written on an Exec line (a line break in it).
std::optional<std::string> ActivationFileText(const std::string& program);

// Writes (replaces) the file, making its folders; false when that failed.
bool WriteActivationFile(const std::string& program);
// Removes it; true when it is gone afterwards.
bool RemoveActivationFile();

}  // namespace nsk
