// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/net/pyftpd.h"

#include <fstream>

namespace nsk::test {
namespace {

// The server: one login, a data connection class that reads the slow flag when it is made.
constexpr char kScript[] = R"(import logging, os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

port, root, user, password, rate, log = sys.argv[1:7]
logging.basicConfig(filename=log, level=logging.DEBUG)

class Data(ThrottledDTPHandler):
    def __init__(self, sock, cmd_channel):
        slow = os.path.exists(os.path.join(root, "slow.flag"))
        type(self).write_limit = int(rate) if slow else 0
        super().__init__(sock, cmd_channel)

authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elr")
FTPHandler.authorizer = authorizer
FTPHandler.dtp_handler = Data
server = FTPServer(("127.0.0.1", int(port)), FTPHandler)
server.serve_forever()
)";

}  // namespace

TPyFtpd::TPyFtpd(TPyFtpdOptions options) : TPeerServer("pyftpdlib"), options_(options) {
  Start();
}

TPyFtpd::~TPyFtpd() { Stop(); }

void TPyFtpd::ChoosePorts() { port_ = FreeLoopbackPort(); }

void TPyFtpd::WriteConfig() {
  // The script is written out again on each start. root is the login's home, granted pyftpdlib's
  // permissions e, l and r: change folder, list and retrieve only.
  WriteFile("server.py", kScript);
  MakeFolder("root");
}

// The arguments follow the script's argv order: port, root, user, password, rate, log. The script
// throttles to rate only while slow.flag exists, so SlowRate 0 never limits.
std::vector<std::string> TPyFtpd::Command() const {
  // Debian's interpreter: the package installs the module for it.
  return {"/usr/bin/python3", File("server.py"), std::to_string(port_), Root(), kUser,
          kPassword, std::to_string(options_.SlowRate), LogFile()};
}

std::vector<std::uint16_t> TPyFtpd::ReadyPorts() const { return {port_}; }

// AddFile("slow.flag", ...) turns on throttling for data connections made after it, since the
// script checks for the flag as each one is created.
void TPyFtpd::AddFile(const std::string& name, std::string_view content) const {
  WriteFile("root/" + name, content);
}

std::string TPyFtpd::UrlWithLogin(const std::string& name) const {
  // The password goes in escaped, with @ as %40 and : as %3A, so a URL parser does not take it as
  // the host or port separator. The user name has neither character.
  return std::string("ftp://") + kUser + ":p%40ss%3Aw0rd@127.0.0.1:" + std::to_string(port_) +
         "/" + name;
}

std::vector<std::string> TPyFtpd::LogLines() const {
  // An absent log gives an empty list.
  std::ifstream in(LogFile());
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace nsk::test
