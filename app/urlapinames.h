// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string_view>

namespace nsk {

// The URL service on the session bus: other programs hand URLs to the running instance here.
inline constexpr std::string_view kURLAPIService = "NetSkimbler.URLAPI";
inline constexpr std::string_view kURLAPIPath = "/URLAPI";
inline constexpr std::string_view kURLAPIInterface = "NetSkimbler.IURLAPI";

}  // namespace nsk
