// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/net/peerserver.h"

namespace nsk::test {

struct TPyFtpdOptions {
  // Bytes per second each data connection sends while Root()/slow.flag exists; 0 = no limit.
  int SlowRate = 0;
};

// pyftpdlib on a free 127.0.0.1 port with one login (kUser, kPassword) whose root is a
// temporary folder: passive and active mode, SIZE, and REST in image type only (in ASCII type
// it answers "501 Resuming transfers not allowed in ASCII mode.").
class TPyFtpd final : public TPeerServer {
 public:
  static constexpr const char* kUser = "nsk-user";
  static constexpr const char* kPassword = "p@ss:w0rd";  // "@" and ":" escaped in URLs

  explicit TPyFtpd(TPyFtpdOptions options = {});
  ~TPyFtpd() override;

  std::uint16_t Port() const { return port_; }
  std::string Root() const { return File("root/"); }
  void AddFile(const std::string& name, std::string_view content) const;
  // "ftp://<user>:<password>@127.0.0.1:<port>/<name>", the login escaped.
  std::string UrlWithLogin(const std::string& name) const;
  // Every command received ("<- REST 1000") and every retrieval with the bytes it pushed
  // into the data connection ("RETR /big.bin completed=0 bytes=1234"; a retrieval the client
  // ended early counts what the socket buffers took, too).
  std::string LogFile() const { return File("pyftpd.log"); }
  std::vector<std::string> LogLines() const;

 protected:
  void ChoosePorts() override;
  void WriteConfig() override;
  std::vector<std::string> Command() const override;
  std::vector<std::uint16_t> ReadyPorts() const override;
  std::vector<std::string> LogFiles() const override { return {LogFile()}; }

 private:
  TPyFtpdOptions options_;
  std::uint16_t port_ = 0;
};

}  // namespace nsk::test
