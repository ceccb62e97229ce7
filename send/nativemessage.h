// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "send/urlrequest.h"

namespace nsk::send {

// The messages the browser extension sends (UTF-8 JSON, one per native messaging frame):
//
//   {"action": "one", "url": URL, "comment": TEXT, "referer": PAGE}
//       one link: AddURL(url, comment, referer); comment and referer may be left out
//   {"action": "all", "referer": PAGE, "links": [{"url": URL, "text": TEXT}, ...]}
//       the links of a page: AddURLList [referer, url1, text1, url2, text2, ...];
//       referer and each text may be left out
//
// and the replies, one per message:
//
//   {"ok": true, "sent": N, "dropped": M}    N URLs handed over, M refused by the URL check
//   {"ok": false, "error": TEXT}              nothing was handed over, and why
//
// A link of "all" whose URL the check refuses (control characters, a "." or ".." name, empty)
// is dropped and counted; a refused URL of "one", a refused referer or a message of another
// shape is answered with an error.
struct TNativeRequest {
  TURLRequest Request;
  std::size_t Dropped = 0;
  std::string Error;  // not empty: the message was refused
};

TNativeRequest ParseNativeMessage(std::string_view json);

std::string NativeReplyOk(std::size_t sent, std::size_t dropped);
std::string NativeReplyError(const std::string& error);

}  // namespace nsk::send
