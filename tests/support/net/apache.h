// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/net/peerserver.h"

namespace nsk::test {

struct TApacheOptions {
  // Further directives of the server's configuration, e.g. "Redirect 302 /old.bin /new.bin"
  // (a target that is a path: apache builds the URL from the request's Host header).
  std::vector<std::string> Directives;
};

// apache2 on a free 127.0.0.1 port, one process in the foreground (-X), serving a temporary
// document root with a configuration of its own that loads only the modules it needs; no
// system service is involved.
class TApache final : public TPeerServer {
 public:
  explicit TApache(TApacheOptions options = {});
  ~TApache() override;

  std::uint16_t Port() const { return port_; }
  // The folder served, with a final '/'.
  std::string DocRoot() const { return File("www/"); }
  // Writes a file below the document root (path relative to it, folders made).
  void AddFile(const std::string& path, std::string_view content) const;
  // "http://127.0.0.1:<port>/path".
  std::string Url(const std::string& path) const;
  // The access log's lines so far.
  std::vector<std::string> AccessLog() const;

 protected:
  void ChoosePorts() override;
  void WriteConfig() override;
  std::vector<std::string> Command() const override;
  std::vector<std::uint16_t> ReadyPorts() const override { return {port_}; }
  std::vector<std::string> LogFiles() const override { return {File("error.log")}; }

 private:
  TApacheOptions options_;
  std::uint16_t port_ = 0;
};

}  // namespace nsk::test
