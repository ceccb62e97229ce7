// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "tests/support/net/scriptedserver.h"

namespace nsk::test {

// How a scripted FTP server behaves: it serves one file to any path, answers every command
// it knows as a plain server would, and misbehaves where a field says so.
struct TFtpBehaviour {
  std::string Data;        // the bytes a RETR sends (from the REST offset on)
  std::string SizeReply;   // the reply to SIZE; empty: "213 " + the size of Data
  std::string UserReply;   // the reply to USER; empty: "331 ..."
  bool RefuseRest = false;  // REST is answered 502
  bool RefusePasv = false;  // PASV and EPSV are answered 502
  bool RefusePort = false;  // PORT and EPRT are answered 500
};

// What the clients of a scripted FTP server did, over all connections.
struct TFtpCounts {
  std::atomic<int> Retrievals{0};        // data connections that sent the file
  std::atomic<int> RangedRetrievals{0};  // of those, from an offset above 0
  std::atomic<int> PassiveData{0};
  std::atomic<int> ActiveData{0};
};

// The control connection script of the server; counts go to counts (which may be null).
TScript FtpScript(std::shared_ptr<const TFtpBehaviour> behaviour,
                  std::shared_ptr<TFtpCounts> counts = nullptr);

}  // namespace nsk::test
