// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/net/testcerts.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "tests/support/process.h"

namespace nsk::test {
namespace {

// The names clients use for the test servers, put into subjectAltName.
const char kHosts[] = "IP:127.0.0.1,DNS:localhost";
// Elliptic-curve keys: made in a moment, even under a sanitizer.
const std::vector<std::string> kNewKey = {"-newkey", "ec", "-pkeyopt",
                                          "ec_paramgen_curve:prime256v1", "-nodes"};

// The first path that opens for reading wins.
std::string OpenSslProgram() {
  for (const char* p : {"/usr/bin/openssl", "/usr/local/bin/openssl"})
    if (std::ifstream(p).good()) return p;
  throw std::runtime_error("openssl is not installed (scripts/deps.sh test installs it)");
}

}  // namespace

const TTestCertificates& TTestCertificates::Shared() {
  // Built once, on first use, with thread-safe static initialisation, so the openssl runs and
  // environment settings happen once per process.
  static const TTestCertificates certificates;
  return certificates;
}

void TTestCertificates::OpenSsl(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {OpenSslProgram()};
  argv.insert(argv.end(), args.begin(), args.end());
  const TProgramResult r = RunProgram(argv);
  // args[0], the openssl subcommand, names the failing step; openssl's stderr is the reason.
  if (r.ExitCode != 0) throw std::runtime_error("openssl " + args[0] + " failed: " + r.Err);
}

TCertFiles TTestCertificates::MakeCa(const std::string& name) const {
  // Files are named after name, so two certificates with one name would overwrite each other.
  const TCertFiles out{dir_.File(name + ".crt"), dir_.File(name + ".key")};
  std::vector<std::string> req = {"req", "-x509"};
  req.insert(req.end(), kNewKey.begin(), kNewKey.end());
  req.insert(req.end(), {"-keyout", out.Key, "-out", out.Certificate, "-days", "3650", "-subj",
                         "/CN=" + name, "-addext", "basicConstraints=critical,CA:TRUE",
                         "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
  OpenSsl(req);
  return out;
}

TCertFiles TTestCertificates::Signed(const TCertFiles& ca, const std::string& name,
                                     const std::string& altNames, int days) const {
  const TCertFiles out{dir_.File(name + ".crt"), dir_.File(name + ".key")};
  const std::string request = dir_.File(name + ".csr"), extensions = dir_.File(name + ".ext");
  // The temporary stream closes at the end of the statement, so the extensions are on disk before
  // openssl reads them.
  std::ofstream(extensions) << "subjectAltName=" << altNames
                            << "\nbasicConstraints=critical,CA:FALSE"
                               "\nkeyUsage=critical,digitalSignature"
                               "\nextendedKeyUsage=serverAuth\n";
  std::vector<std::string> req = {"req", "-new"};
  req.insert(req.end(), kNewKey.begin(), kNewKey.end());
  req.insert(req.end(), {"-keyout", out.Key, "-out", request, "-subj", "/CN=" + name});
  OpenSsl(req);
  // -1 day puts the end of the validity a day before its start: expired from the start.
  OpenSsl({"x509", "-req", "-in", request, "-CA", ca.Certificate, "-CAkey", ca.Key,
           "-set_serial", std::to_string(++serial_), "-days", std::to_string(days),
           "-extfile", extensions, "-out", out.Certificate});
  return out;
}

TTestCertificates::TTestCertificates() {
  // The CA comes first because the next three certificates are signed by it; unknownIssuer_ has a
  // second CA that no client is told to trust.
  ca_ = MakeCa("NetSkimbler Test CA");
  valid_ = Signed(ca_, "localhost", kHosts, 365);
  expired_ = Signed(ca_, "expired", kHosts, -1);
  otherName_ = Signed(ca_, "other.example", "DNS:other.example", 365);
  unknownIssuer_ = Signed(MakeCa("Untrusted CA"), "stranger", kHosts, 365);
  // Same names as valid_, but signed by its own key instead of a CA.
  selfSigned_ = {dir_.File("self.crt"), dir_.File("self.key")};
  std::vector<std::string> self = {"req", "-x509"};
  self.insert(self.end(), kNewKey.begin(), kNewKey.end());
  self.insert(self.end(), {"-keyout", selfSigned_.Key, "-out", selfSigned_.Certificate, "-days",
                           "365", "-subj", "/CN=localhost", "-addext",
                           std::string("subjectAltName=") + kHosts});
  // Once every file exists, SSL_CERT_FILE and SSL_CERT_DIR point the process's OpenSSL users at
  // the test CA alone.
  OpenSsl(self);
  ::setenv("SSL_CERT_FILE", ca_.Certificate.c_str(), 1);
  // Only the test CA: no folder of other CAs.
  ::setenv("SSL_CERT_DIR", dir_.File("no-ca-folder").c_str(), 1);
}

}  // namespace nsk::test
