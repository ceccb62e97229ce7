// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/registryinfo.h"

namespace nsk {

// Whether a page URL can be fetched: it begins with "http://", or with "https://" when
// secureHttp is on, in any letter case.
bool PageURLFetchable(std::string_view url, bool secureHttp);

// Adds a fetched page URL to the page history unless an entry equal to it, ignoring the
// letter case, is there already.
void RememberPage(std::vector<std::string>& history, const std::string& url);

// The referer of a page's links: the URL without its file name (the whole URL when it names
// no file, as one ending in "/").
std::string PageReferer(std::string_view url);

// How a page is fetched.
struct TPageFetchOptions {
  std::string Proxy;  // empty: direct
  std::int32_t ProxyPort = 0;
  bool NoCache = false;
  std::string ProxyUser;
  std::string ProxyPassword;
  std::string Referer;
  std::string UserAgent;
  std::int32_t ConnectTimeOut = 0;  // milliseconds
  std::int32_t DataTimeOut = 0;     // milliseconds

  friend bool operator==(const TPageFetchOptions&, const TPageFetchOptions&) = default;
};

// The options of the settings: the default HTTP proxy unless it is a direct connection (or
// its port is not a port number, which cannot be used: the page is then fetched directly),
// with its login when it authenticates; the settings' referer and user agent; the time-outs
// of the settings in milliseconds.
TPageFetchOptions PageFetchOptionsOf(const TRegistryInfo& settings);

}  // namespace nsk
