// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/app/privatebus.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/fileops.h"
#include "tests/support/process.h"

namespace nsk::test {

// Writes the bus configuration, spawns the daemon and polls for its socket. If the spawn fails,
// pid_ is -1 and ready_ stays false, so Started() reports false and the destructor does nothing.
TPrivateBus::TPrivateBus(const std::string& serviceDir, const std::vector<std::string>& env) {
  const std::string socket = dir_.File("bus");
  address_ = "unix:path=" + socket;
  std::ofstream(dir_.File("bus.conf"))
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>"
      << address_ << "</listen><servicedir>" << serviceDir
      << "</servicedir><auth>EXTERNAL</auth><policy context=\"default\">"
         "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
         "<allow own=\"*\"/></policy></busconfig>\n";
  std::vector<std::string> daemonEnv = env;
  // Drops any inherited bus address, so the entry pushed next is the only one the daemon and the
  // programs it activates see.
  std::erase_if(daemonEnv, [](const std::string& e) {
    return e.starts_with("DBUS_SESSION_BUS_ADDRESS=");
  });
  daemonEnv.push_back(EnvEntry());
  if (SpawnProgram(pid_,
                   {"/usr/bin/dbus-daemon", "--nofork", "--nopidfile",
                    "--config-file=" + dir_.File("bus.conf")},
                   daemonEnv, nullptr) != 0) {
    pid_ = -1;
    return;
  }
  // Up once it listens.
  for (int i = 0; i < 500 && !ready_; ++i) {
    // The socket file appears once the daemon listens; 500 tries 10 ms apart give it about 5
    // seconds at most.
    ready_ = PathExists(socket);
    if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TPrivateBus::~TPrivateBus() {
  // Nothing was spawned when pid_ is -1; otherwise SIGTERM ends the daemon and waitpid reaps it.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

}  // namespace nsk::test
