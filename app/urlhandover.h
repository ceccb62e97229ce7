// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDBusConnection>

#include <chrono>
#include <string>
#include <vector>

namespace nsk {

// Hands URLs of a second start to the running instance: one AddURL call each (no comment,
// no referer), on the bus. The running instance claims its service name once its window
// exists, so a start just after it waits up to `wait` for the name (with no URLs that wait is
// all it does). Returns why the URLs did not arrive, or an empty text when every call was
// answered.
std::string HandURLsOver(const QDBusConnection& bus, const std::vector<std::string>& urls,
                         std::chrono::milliseconds wait);

}  // namespace nsk
