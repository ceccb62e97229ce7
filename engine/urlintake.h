// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/jobedit.h"
#include "engine/urlinfo.h"
#include "settings/registryinfo.h"

namespace nsk {

// The per-URL settings a URL gets when it arrives without the add-URL dialog: login, proxy,
// referer, user agent and time-outs from the settings, run statistics cleared. An http URL
// gets no authentication and the default HTTP proxy, any other URL authentication and the
// default FTP proxy; a missing proxy entry means a direct connection.
TURLInfo DefaultURLInfo(const TRegistryInfo& settings, const std::string& url,
                        const std::string& referer);

// Appends a URL to the recently typed URLs, keeping the ten newest.
void RememberURL(TRegistryInfo& settings, const std::string& url);

// The values of a job for a URL that arrived without a dialog, built from the settings'
// defaults into the current category's folder, with a new job number; nothing when the URL
// names no file or fails the acceptance check below. The URL joins URLHistory.
std::optional<TJobEdit> BuildURLJob(TRegistryInfo& settings, const std::string& url,
                                    const std::string& comment, const std::string& referer);

// The one check that every URL, referer and user agent passes wherever it enters the engine
// (command line, job files, dialogs, clipboard, automation): no control character (a byte
// below 0x20, or 0x7F), which could end a request line or header early and add others of
// its own, and a URL whose file name is not "." or "..", which would name a folder.
enum class TInputProblem : std::uint8_t {
  None = 0,
  ControlCharacter,
  DotName,
};
TInputProblem URLInputProblem(std::string_view url);
TInputProblem TextInputProblem(std::string_view text);  // referer, user agent, file name
// The text with every control character shown as \xNN, for messages.
std::string VisibleText(std::string_view text);
// Whether a URL record read from a job file passes the same check (URL, referer, user agent,
// user and password).
bool URLInfoAcceptable(const TURLInfo& info);
// Why the values cannot make or change a job: a line for the message window naming the
// first text refused; empty when every URL, referer, user agent and the file name pass.
std::string JobEditProblem(const TJobEdit& edit);

}  // namespace nsk
