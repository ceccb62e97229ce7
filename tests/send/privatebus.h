// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace nsk::test {

// A message bus of the test's own (never the machine's session bus) with, when asked, the
// stand-in for the program's URL service on it. The stand-in logs every call it gets.
class TPrivateBus final {
 public:
  enum class TStandIn { None, Running, Failing, ByActivation };

  // ByActivation gives the bus a services folder with a service file that starts the
  // stand-in on the first call to its name; Running and Failing start it at once.
  explicit TPrivateBus(TStandIn standIn);
  ~TPrivateBus();
  TPrivateBus(const TPrivateBus&) = delete;
  TPrivateBus& operator=(const TPrivateBus&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Address() const { return address_; }
  // The environment entry that points a program at this bus.
  std::string Env() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }

  // The calls logged so far, one JSON object a line as CallLine builds them.
  std::vector<std::string> Calls() const;
  // Whether the stand-in owned its name at some point (it logs that before anything else).
  bool StandInStarted() const;

 private:
  bool WaitForLog(const std::string& line, std::chrono::milliseconds timeout) const;

  TTempDir dir_;
  std::string address_;
  pid_t daemon_ = -1;
  pid_t standIn_ = -1;
  bool ready_ = false;
};

// The log line of one call: {"method": M, "signature": S, "args": [...]}.
std::string AddURLLine(const std::string& url, const std::string& comment,
                       const std::string& referer);
std::string AddURLListLine(const std::vector<std::string>& list);

// The distribution's python, which has the D-Bus modules.
inline constexpr const char* kPython = "/usr/bin/python3";

}  // namespace nsk::test
