// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>

#include "send/urlrequest.h"

namespace nsk::send {

// Hands a request over; returns why it failed, or empty.
using TSendFunction = std::function<std::string(const TURLRequest&)>;

// Serves the browser: reads framed messages from in until the input ends, hands each request
// to send and writes one framed reply to out per message. A message that is not valid is
// answered with an error and the next one is read. A message over the size cap is answered
// with an error and ends the host, since its bytes cannot be skipped safely; so does input
// that ends inside a message. Returns the exit status: 0 when the input ended cleanly.
int RunNativeHost(int in, int out, const TSendFunction& send);

}  // namespace nsk::send
