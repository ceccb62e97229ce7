// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/send/privatebus.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/process.h"

#ifndef NSK_STANDIN_PATH
#error "NSK_STANDIN_PATH names the stand-in's script"
#endif

namespace nsk::test {
namespace {

using namespace std::chrono_literals;

// A log that cannot be opened reads as an empty string, so the waits keep polling and Calls
// returns no lines instead of failing.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Pids at or below zero are skipped; otherwise the process gets SIGTERM and is reaped, and the pid
// is set to -1 so a second Stop does nothing.
void Stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  pid = -1;
}

// JSON string as python's json.dumps(ensure_ascii=False) writes it for the texts of tests.
std::string Quoted(const std::string& text) {
  // Only the double quote and the backslash are escaped; every other byte, UTF-8 included, is
  // copied as it is, so a"b becomes "a\"b".
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  // The separator goes before every item but the first: {"a", "b"} gives "a", "b" (each quoted),
  // and an empty list gives an empty string.
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + Quoted(item);
  return out;
}

const std::string kReady = "{\"ready\": true}";

}  // namespace

TPrivateBus::TPrivateBus(TStandIn standIn) {
  // The socket lives in the test's own temporary folder, so every bus object has its own address.
  address_ = "unix:path=" + dir_.File("bus");
  const std::string log = dir_.File("calls.log");
  std::string services;
  if (standIn == TStandIn::ByActivation) {
    ::mkdir(dir_.File("services").c_str(), 0700);
    std::ofstream(dir_.File("services/NetSkimbler.URLAPI.service"))
        << "[D-BUS Service]\nName=NetSkimbler.URLAPI\nExec=" << kPython << " "
        << NSK_STANDIN_PATH << " " << log << " " << address_ << "\n";
    // The servicedir element goes into the configuration only for ByActivation; for the other
    // kinds the bus cannot start anything.
    services = "<servicedir>" + dir_.File("services") + "</servicedir>";
  }
  std::ofstream(dir_.File("bus.conf"))
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>"
      << address_ << "</listen>" << services
      << "<auth>EXTERNAL</auth><policy context=\"default\">"
         "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
         "<allow own=\"*\"/></policy></busconfig>\n";
  // --nofork keeps the daemon as the spawned process, so the pid in daemon_ is the one Stop
  // signals; on a spawn failure ready_ stays false.
  if (SpawnProgram(daemon_,
                   {"/usr/bin/dbus-daemon", "--nofork", "--nopidfile",
                    "--config-file=" + dir_.File("bus.conf")},
                   {}, nullptr) != 0) {
    daemon_ = -1;
    return;
  }
  // The socket file appearing is taken as the sign that the daemon listens; the wait is at most
  // 500 × 10 ms, about 5 s.
  for (int i = 0; i < 500 && ::access(dir_.File("bus").c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(10ms);
  // A bus that never made its socket leaves ready_ false, and tests that assert Ready stop there.
  if (::access(dir_.File("bus").c_str(), F_OK) != 0) return;
  if (standIn == TStandIn::Running || standIn == TStandIn::Failing) {
    std::vector<std::string> argv{kPython, NSK_STANDIN_PATH, log, address_};
    if (standIn == TStandIn::Failing) argv.emplace_back("fail");
    if (SpawnProgram(standIn_, argv, {}, nullptr) != 0) {
      standIn_ = -1;
      return;
    }
    if (!WaitForLog(kReady, 15s)) return;
  }
  ready_ = true;
}

TPrivateBus::~TPrivateBus() {
  Stop(standIn_);
  // A stand-in started by the bus leaves when the bus goes.
  Stop(daemon_);
}

bool TPrivateBus::WaitForLog(const std::string& line, std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The do-while reads the log at least once, even for a zero timeout; each round rereads the
  // whole file and then sleeps 20 ms.
  do {
    if (ReadAll(dir_.File("calls.log")).find(line) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

std::vector<std::string> TPrivateBus::Calls() const {
  std::vector<std::string> calls;
  std::istringstream lines(ReadAll(dir_.File("calls.log")));
  // Each log line is one call; the ready line is skipped wherever it appears.
  for (std::string line; std::getline(lines, line);)
    if (line != kReady) calls.push_back(line);
  return calls;
}

bool TPrivateBus::StandInStarted() const {
  return ReadAll(dir_.File("calls.log")).find(kReady) != std::string::npos;
}

std::string AddURLLine(const std::string& url, const std::string& comment,
                       const std::string& referer) {
  // For example, AddURLLine("u", "", "") gives {"method": "AddURL", "signature": "sss", "args":
  // ["u", "", ""]}.
  return "{\"method\": \"AddURL\", \"signature\": \"sss\", \"args\": [" +
         Joined({url, comment, referer}) + "]}";
}

std::string AddURLListLine(const std::vector<std::string>& list) {
  // The list goes in as one array nested inside args, so an empty list gives "args": [[]].
  return "{\"method\": \"AddURLList\", \"signature\": \"av\", \"args\": [[" + Joined(list) +
         "]]}";
}

}  // namespace nsk::test
