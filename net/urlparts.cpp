// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/urlparts.h"

#include <algorithm>
#include <limits>

#include "platform/percentcoding.h"
#include "platform/textutil.h"
#include "net/wynhttp.h"
#include "net/wynsock.h"
#include "platform/utf8.h"

namespace nsk {

// Leading spaces and one sign are allowed, then at least one digit and nothing else: " -12" gives
// -12, while "", "+" and "12 " throw.
std::int32_t StrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool ok = i < text.size();
  std::int64_t value = 0;
  for (; ok && i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') ok = false;
    else value = value * 10 + (text[i] - '0');
    // The loop stops once the value passes 2147483648, so the int64 never overflows; that bound
    // itself is let through so "-2147483648" parses, and the check after the loop rejects a
    // positive 2147483648.
    if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) ok = false;
  }
  if (negative) value = -value;
  if (!ok || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return static_cast<std::int32_t>(value);
}

std::optional<TURLLogin> CutURLLogin(std::string& url) {
  std::size_t from = 0;
  if (const auto slashes = url.find("//"); slashes != std::string::npos)
    from = slashes + 2;
  else if (!url.empty() && url[0] == '/')
    return std::nullopt;
  const std::size_t end = std::min(url.find_first_of("/?#", from), url.size());
  const std::size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < from || at >= end) return std::nullopt;
  const std::string_view login = std::string_view(url).substr(from, at - from);
  TURLLogin result;
  const std::size_t colon = login.find(':');
  result.User = PercentDecoded(login.substr(0, colon));
  if (colon != std::string_view::npos) {
    result.HasPassword = true;
    result.Password = PercentDecoded(login.substr(colon + 1));
  }
  url.erase(from, at + 1 - from);
  return result;
}

std::string MaskedURL(std::string_view url) {
  std::string rest(url);
  const auto login = CutURLLogin(rest);
  if (!login || !login->HasPassword) return std::string(url);
  // The login is put back as it stood, up to its password.
  const std::size_t from = url.find("//") == std::string_view::npos ? 0 : url.find("//") + 2;
  const std::size_t colon = url.find(':', from);
  return std::string(url.substr(0, colon + 1)) + "****" +
         std::string(url.substr(from + (url.size() - rest.size()) - 1));
}

void ParseURL(std::string& url, std::string& host, std::int32_t& port, std::string& path,
              std::int32_t defaultPort) {
  // A caller's port of 0 takes the default, and the login is cut from the caller's own url.
  if (port == 0) port = defaultPort;
  CutURLLogin(url);
  const bool hasSlashes = url.find("//") != std::string::npos;
  path.clear();
  if (hasSlashes) {
    const auto third = static_cast<std::size_t>(NthPos(url, '/', 3));
    if (third <= url.size()) path = Utf8Prefix(std::string_view(url).substr(third - 1), kMaxUrlPath);
  } else if (const auto slash = url.find('/'); slash != std::string::npos) {
    path = Utf8Prefix(std::string_view(url).substr(slash), kMaxUrlPath);
  }
  std::string hostPart;
  if (hasSlashes)
    hostPart = ExtractField(url, '/', 3);
  else if (!url.empty() && url[0] != '/')
    hostPart = ExtractField(url, '/', 1);
  // The text after the ':' must parse as a whole number from 0 to 65535: "h:8080" gives port 8080
  // and host "h"; a failed parse is rethrown with the same message.
  if (hostPart.find(':') != std::string::npos) {
    const std::string portText = ExtractField(hostPart, ':', 2);
    const std::string& shown = portText;
    std::int32_t value = 0;
    try {
      value = StrToInt(portText);
    } catch (const EConvertError&) {
      throw EConvertError("'" + shown + "' is not a valid integer value");
    }
    // A port beyond 16 bits would silently reach another port.
    if (value < 0 || value > 65535)
      throw EConvertError("'" + shown + "' is not a valid port number");
    port = value;
    hostPart = ExtractField(hostPart, ':', 1);
  }
  // An empty host part leaves host as the caller gave it.
  if (!hostPart.empty()) host = hostPart;
  // With no path, both path and url gain "/", so the two stay in step.
  if (path.empty()) {
    path = "/";
    url += "/";
  }
}

}  // namespace nsk
