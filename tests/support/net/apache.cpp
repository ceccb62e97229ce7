// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/net/apache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace nsk::test {
namespace {

constexpr const char* kModules = "/usr/lib/apache2/modules/";

}  // namespace

// Both folders are made before Start(), since the configuration names run as DefaultRuntimeDir and
// www as the document root.
TApache::TApache(TApacheOptions options) : TPeerServer("apache2"), options_(std::move(options)) {
  MakeFolder("www");
  MakeFolder("run");
  Start();
}

TApache::~TApache() { Stop(); }

void TApache::AddFile(const std::string& path, std::string_view content) const {
  WriteFile("www/" + path, content);
}

std::string TApache::Url(const std::string& path) const {
  // A path without a leading slash gets one, so "a.bin" and "/a.bin" give the same URL, and an
  // empty path gives "/".
  const std::string p = path.empty() || path[0] != '/' ? "/" + path : path;
  return "http://127.0.0.1:" + std::to_string(port_) + p;
}

std::vector<std::string> TApache::AccessLog() const {
  std::vector<std::string> lines;
  std::ifstream in(File("access.log"));
  // A missing log opens as a failed stream and gives an empty vector. Each line follows the plain
  // format below: request line, final status, body bytes.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void TApache::ChoosePorts() { port_ = FreeLoopbackPort(); }

void TApache::WriteConfig() {
  // Folder() is joined to names directly, as in d + "run", so it has to end with '/'.
  const std::string d = Folder();
  // Started as root, apache serves as an unprivileged user: that user must reach the
  // private temporary folder and what is below it.
  if (RunningAsRoot()) ::chmod(d.c_str(), 0755);
  std::string c;
  c += "ServerRoot \"" + d + "\"\n";
  c += "DefaultRuntimeDir \"" + d + "run\"\n";
  c += "PidFile \"" + d + "apache.pid\"\n";
  c += "Listen 127.0.0.1:" + std::to_string(port_) + "\n";
  // A module is loaded only if its shared object is readable below kModules. A missing one just
  // leaves out its LoadModule line.
  for (const char* m : {"mpm_prefork", "authz_core", "alias", "dir", "log_config", "unixd"}) {
    const std::string file = std::string(kModules) + "mod_" + m + ".so";
    if (::access(file.c_str(), R_OK) == 0)
      c += std::string("LoadModule ") + m + "_module " + file + "\n";
  }
  if (RunningAsRoot()) c += "User nobody\nGroup nogroup\n";
  c += "ServerName 127.0.0.1\n";
  // Self-referential URLs are built from the request's Host header, as apache does unless
  // told otherwise.
  c += "UseCanonicalName Off\n";
  c += "ErrorLog \"" + d + "error.log\"\n";
  c += "LogLevel info\n";
  // The format named plain is what AccessLog reads back line by line.
  c += "LogFormat \"%r %>s %b\" plain\n";
  c += "CustomLog \"" + d + "access.log\" plain\n";
  c += "DocumentRoot \"" + DocRoot() + "\"\n";
  c += "<Directory \"" + DocRoot() + "\">\n  Require all granted\n</Directory>\n";
  c += "KeepAlive Off\n";
  // Caller directives come last, after the modules and the document root they may depend on.
  for (const auto& line : options_.Directives) c += line + "\n";
  WriteFile("apache2.conf", c);
}

std::vector<std::string> TApache::Command() const {
  // -X keeps apache in one foreground process. -f points it at the generated file instead of any
  // system configuration.
  return {FindProgram("apache2"), "-X", "-f", File("apache2.conf")};
}

}  // namespace nsk::test
