// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/net/nginx.h"

namespace nsk::test {

// www exists before Start() so the root directive names a real folder.
TNginx::TNginx(TNginxOptions options) : TPeerServer("nginx"), options_(std::move(options)) {
  MakeFolder("www");
  Start();
}

TNginx::~TNginx() { Stop(); }

void TNginx::AddFile(const std::string& path, std::string_view content) const {
  WriteFile("www/" + path, content);
}

std::string TNginx::Url(const std::string& path, bool second) const {
  const std::string p = path.empty() || path[0] != '/' ? "/" + path : path;
  // Asking for the second site when none is set falls back to the first site's scheme, but the
  // port is still SecondPort(), which is then 0.
  const TNginxSite& site = second && options_.Second ? *options_.Second : options_.Site;
  return (site.Certificate.empty() ? "http://127.0.0.1:" : "https://127.0.0.1:") +
         std::to_string(second ? SecondPort() : Port()) + p;
}

void TNginx::ChoosePorts() {
  ports_[0] = FreeLoopbackPort();
  // 0 stands for no second server; ReadyPorts then lists only the first.
  ports_[1] = options_.Second ? FreeLoopbackPort() : 0;
}

std::string TNginx::ServerBlock(const TNginxSite& site, std::uint16_t port) const {
  std::string s = "  server {\n";
  s += "    listen 127.0.0.1:" + std::to_string(port) + (site.Certificate.empty() ? "" : " ssl") +
       ";\n";
  if (!site.Certificate.empty()) {
    s += "    ssl_certificate " + site.Certificate + ";\n";
    s += "    ssl_certificate_key " + site.Key + ";\n";
    // The default protocol line is left out when Extra already sets ssl_protocols, so the block
    // never carries that directive twice.
    if (site.Extra.find("ssl_protocols") == std::string::npos)
      s += "    ssl_protocols TLSv1.2 TLSv1.3;\n";
  }
  s += "    server_name localhost;\n";
  s += "    root " + DocRoot() + ";\n";
  if (site.NoRanges) s += "    max_ranges 0;\n";
  for (const auto& r : site.Redirects) {
    std::string to = r.To;
    for (const auto& [mark, value] : {std::pair<std::string, std::uint16_t>{"{port}", ports_[0]},
                                      {"{second}", ports_[1]}})
      for (auto at = to.find(mark); at != std::string::npos; at = to.find(mark))
        to.replace(at, mark.size(), std::to_string(value));
    // "location =" matches only that exact path, and return answers with Code and the rewritten
    // target as the redirect location.
    s += "    location = " + r.From + " { return " + std::to_string(r.Code) + " " + to + "; }\n";
  }
  if (!site.Extra.empty()) s += "    " + site.Extra + "\n";
  s += "  }\n";
  return s;
}

void TNginx::WriteConfig() {
  const std::string d = Folder();
  std::string c;
  c += "daemon off;\n";
  // daemon off keeps the master in the foreground as the started process, and a single worker
  // takes all requests.
  c += "master_process on;\n";
  c += "worker_processes 1;\n";
  c += "pid " + d + "nginx.pid;\n";
  c += "error_log " + d + "error.log info;\n";
  // Run as root the workers would otherwise switch to "nobody", who cannot read the
  // private temporary folder; as anybody else the directive is not allowed.
  if (RunningAsRoot()) c += "user root;\n";
  c += "events { worker_connections 256; }\n";
  c += "http {\n";
  c += "  access_log " + d + "access.log;\n";
  // Every temporary path lies below the server's folder, so nginx writes nothing into its built-in
  // locations. The temp folder itself is made just before the file is written.
  for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    c += std::string("  ") + t + "_temp_path " + d + "temp/" + t + ";\n";
  c += "  types { text/html html htm; text/plain txt; }\n";
  c += "  default_type application/octet-stream;\n";
  c += "  sendfile on;\n";
  c += "  keepalive_timeout 5;\n";
  if (!options_.ExtraHttp.empty()) c += "  " + options_.ExtraHttp + "\n";
  c += ServerBlock(options_.Site, ports_[0]);
  if (options_.Second) c += ServerBlock(*options_.Second, ports_[1]);
  c += "}\n";
  MakeFolder("temp");
  WriteFile("nginx.conf", c);
}

std::vector<std::string> TNginx::Command() const {
  const std::string d = Folder();
  // -p sets the prefix for relative paths, and -e sends errors logged before the configuration is
  // read to the same error.log.
  return {FindProgram("nginx"), "-p", d, "-c", d + "nginx.conf", "-e", d + "error.log"};
}

std::vector<std::uint16_t> TNginx::ReadyPorts() const {
  if (options_.Second) return {ports_[0], ports_[1]};
  return {ports_[0]};
}

std::vector<std::string> TNginx::LogFiles() const { return {File("error.log")}; }

}  // namespace nsk::test
