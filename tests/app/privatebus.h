// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace nsk::test {

// A session bus of the test's own (never the machine's): dbus-daemon on a socket in a
// temporary folder, serving activation files from serviceDir. Programs the bus starts get the
// daemon's environment: the test's plus env ("NAME=value") plus DBUS_SESSION_BUS_ADDRESS of
// this bus. The daemon ends with the object.
class TPrivateBus final {
 public:
  TPrivateBus(const std::string& serviceDir, const std::vector<std::string>& env);
  ~TPrivateBus();
  TPrivateBus(const TPrivateBus&) = delete;
  TPrivateBus& operator=(const TPrivateBus&) = delete;

  bool Started() const { return ready_; }
  const std::string& Address() const { return address_; }
  // "DBUS_SESSION_BUS_ADDRESS=..." for programs that should use this bus.
  std::string EnvEntry() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }

 private:
  TTempDir dir_;
  std::string address_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace nsk::test
