// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace nsk::test {

// A certificate and its key, as PEM files.
struct TCertFiles {
  std::string Certificate;
  std::string Key;
};

// Certificates for TLS tests, made with the openssl command: a test CA, and server
// certificates for 127.0.0.1 and localhost signed by it (one valid, one expired), one signed
// by it for another name only, a self-signed one for 127.0.0.1 and localhost, and one for
// them signed by a CA nobody trusts.
//
// The TLS code loads its CA store once per process, so there is one set per process:
// Shared() makes it on first use and points SSL_CERT_FILE at the test CA, which then is
// the only CA trusted by this process and by the programs it starts.
class TTestCertificates final {
 public:
  static const TTestCertificates& Shared();

  const std::string& CaFile() const { return ca_.Certificate; }
  const TCertFiles& Valid() const { return valid_; }
  const TCertFiles& Expired() const { return expired_; }
  const TCertFiles& OtherName() const { return otherName_; }
  const TCertFiles& SelfSigned() const { return selfSigned_; }
  const TCertFiles& UnknownIssuer() const { return unknownIssuer_; }

 private:
  TTestCertificates();
  // Runs openssl with the arguments; raises std::runtime_error with its output on failure.
  void OpenSsl(const std::vector<std::string>& args) const;
  TCertFiles MakeCa(const std::string& name) const;
  TCertFiles Signed(const TCertFiles& ca, const std::string& name, const std::string& altNames,
                    int days) const;

  TTempDir dir_;
  mutable int serial_ = 1000;
  TCertFiles ca_;
  TCertFiles valid_;
  TCertFiles expired_;
  TCertFiles otherName_;
  TCertFiles selfSigned_;
  TCertFiles unknownIssuer_;
};

}  // namespace nsk::test
