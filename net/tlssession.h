// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>

#include "net/socketerror.h"

namespace nsk {

struct TSslDeleter {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using TSslPtr = std::unique_ptr<SSL, TSslDeleter>;

// The client side of one TLS connection (TLS 1.2 or 1.3) over a connected non-blocking socket
// that the caller owns and polls. Every step returns at once: what it still needs from the
// socket (readable or writable) is in the result, and the caller repeats the step when the
// socket is ready. The peer's certificate is verified against the system's CA store (the
// file named by SSL_CERT_FILE and the folder by SSL_CERT_DIR when set) and against the host
// name or address the connection was made for; there is no way to skip that.
class TTlsSession final {
 public:
  enum class TStep { Done, WantRead, WantWrite, Closed, Failed };

  // A session for fd that will speak to host (a name: sent as SNI and matched against the
  // certificate's names; an IPv4 or IPv6 address: matched against its addresses). Nothing
  // when no session could be made; error then says why.
  static std::unique_ptr<TTlsSession> Create(int fd, const std::string& host, std::string& error);
  TTlsSession(const TTlsSession&) = delete;
  TTlsSession& operator=(const TTlsSession&) = delete;

  // One step of the handshake.
  TStep Handshake();
  // After a failed handshake: why, as a text for the log. CertificateRefused() tells whether
  // the peer's certificate was the reason.
  const std::string& Failure() const { return failure_; }
  bool CertificateRefused() const { return certificateRefused_; }

  // As recv and send on the socket: bytes moved (more than 0), 0 at the end of the peer's
  // data, -1 with errno EAGAIN when the socket must be ready first (WantsWrite() tells whether
  // it must be writable rather than readable), -1 with another errno when the connection
  // broke.
  ssize_t Read(char* buffer, std::size_t size);
  ssize_t Write(const char* data, std::size_t size);
  bool WantsWrite() const { return wantsWrite_; }
  // Bytes already decrypted and waiting: the socket will not report them as readable.
  std::size_t Pending() const;
  // The protocol and cipher agreed, for the log ("TLSv1.3 TLS_AES_256_GCM_SHA384").
  std::string Agreed() const;

 private:
  explicit TTlsSession(TSslPtr ssl) : ssl_(std::move(ssl)) {}
  ssize_t Result(int rc);
  void NoteFailure(int rc);

  TSslPtr ssl_;
  std::string host_;
  std::string failure_;
  bool certificateRefused_ = false;
  bool wantsWrite_ = false;
};

// The text that names why a certificate was refused, from OpenSSL's verification result;
// host is the name or address the certificate was checked against.
std::string CertificateProblemText(long verifyResult, const std::string& host);

}  // namespace nsk
