// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/pagerequest.h"

#include <algorithm>
#include <limits>

#include "net/converterror.h"
#include "net/urlparts.h"
#include "platform/textutil.h"
#include "platform/utf8.h"

namespace nsk {
namespace {

// Multiplies in 64 bits so that large inputs cannot overflow, then clamps to 0..INT32_MAX: 3000000
// seconds gives 3000000000 ms and is clamped to 2147483647, and a negative value gives 0.
std::int32_t Milliseconds(std::int32_t seconds) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      static_cast<std::int64_t>(seconds) * 1000, 0, std::numeric_limits<std::int32_t>::max()));
}

// The proxy's port, or 0 when the text is not a port number.
std::int32_t PortOf(std::string_view text) {
  // StrToInt throws EConvertError on text that is no number; a number outside 1..65535, such as
  // "70000" or "0", also yields 0.
  try {
    const std::int32_t port = StrToInt(text);
    return port >= 1 && port <= 65535 ? port : 0;
  } catch (const EConvertError&) {
    return 0;
  }
}

}  // namespace

bool PageURLFetchable(std::string_view url, bool secureHttp) {
  const std::string upper = UpperAscii(url.substr(0, 8));
  return upper.starts_with("HTTP://") || (secureHttp && upper == "HTTPS://");
}

void RememberPage(std::vector<std::string>& history, const std::string& url) {
  const std::string upper = UpperAscii(url);
  const bool known = std::any_of(history.begin(), history.end(),
                                 [&](const std::string& h) { return UpperAscii(h) == upper; });
  if (!known) history.push_back(url);
}

std::string PageReferer(std::string_view url) {
  if (FileNameFromURL(url, true).empty()) return std::string(url);
  return std::string(url.substr(0, url.rfind('/') + 1));
}

TPageFetchOptions PageFetchOptionsOf(const TRegistryInfo& settings) {
  TPageFetchOptions o;
  const auto index = settings.DefaultHttp;
  // An index outside the list, such as -1, leaves Proxy empty, which means direct.
  if (index >= 0 && static_cast<std::size_t>(index) < settings.Proxies.size()) {
    const TProxyInfo& p = settings.Proxies[static_cast<std::size_t>(index)];
    const std::int32_t port = PortOf(p.Port.View());
    if (p.ProxyType != TProxyType::Direct && port != 0) {
      o.Proxy = p.Address.Str();
      o.ProxyPort = port;
      o.NoCache = p.NoCache != 0;
      if (p.Authenticate) {
        o.ProxyUser = p.ProxyUser.Str();
        o.ProxyPassword = p.ProxyPassword.Str();
      }
    }
  }
  o.Referer = settings.Referer;
  o.UserAgent = settings.UserAgent;
  o.ConnectTimeOut = Milliseconds(settings.ConnectionTimeout);
  o.DataTimeOut = Milliseconds(settings.DataTimeout);
  return o;
}

}  // namespace nsk
