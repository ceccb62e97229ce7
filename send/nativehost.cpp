// SPDX-License-Identifier: GPL-2.0-or-later
#include "send/nativehost.h"

#include <cstdio>

#include "send/nativeframe.h"
#include "send/nativemessage.h"

namespace nsk::send {

// Each pass reads one frame and writes exactly one reply, except on End, Truncated and ReadError,
// which end without a reply.
int RunNativeHost(int in, int out, const TSendFunction& send) {
  for (;;) {
    TFrame frame = ReadNativeFrame(in);
    switch (frame.Status) {
      case TFrameStatus::Message: break;
      case TFrameStatus::End: return 0;
      case TFrameStatus::Truncated:
        std::fputs("netskimbler-send: the input ended inside a message\n", stderr);
        return 1;
      case TFrameStatus::ReadError:
        std::fputs("netskimbler-send: reading the input failed\n", stderr);
        return 1;
      // The announced length goes into the error, for example "a message of 2000000 bytes is over
      // the limit of 1048576 bytes".
      case TFrameStatus::TooLarge: {
        const std::string error = "a message of " + std::to_string(frame.Length) +
                                  " bytes is over the limit of " +
                                  std::to_string(kMaxNativeMessage) + " bytes";
        // The write's result is ignored because the host ends here either way.
        WriteNativeFrame(out, NativeReplyError(error));
        std::fprintf(stderr, "netskimbler-send: %s\n", error.c_str());
        return 1;
      }
    }
    const TNativeRequest request = ParseNativeMessage(frame.Payload);
    std::string reply;
    // A parse refusal is answered without calling send; otherwise send's problem text, when not
    // empty, becomes the error reply.
    if (!request.Error.empty()) {
      reply = NativeReplyError(request.Error);
    } else if (std::string problem = send(request.Request); !problem.empty()) {
      reply = NativeReplyError(problem);
    } else {
      // sent counts the links left in the request after parsing; dropped comes from the parser.
      reply = NativeReplyOk(request.Request.Links.size(), request.Dropped);
    }
    // A failed write means the browser is gone, so the host stops instead of reading on.
    if (!WriteNativeFrame(out, reply)) return 1;
  }
}

}  // namespace nsk::send
