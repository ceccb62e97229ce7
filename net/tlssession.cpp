// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/tlssession.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <cerrno>

#include "platform/resolver.h"

namespace nsk {
namespace {

struct TSslCtxDeleter {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using TSslCtxPtr = std::unique_ptr<SSL_CTX, TSslCtxDeleter>;

TSslCtxPtr MakeClientContext() {
  TSslCtxPtr ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) return nullptr;
  if (SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1) return nullptr;
  // The system's CA store; SSL_CERT_FILE and SSL_CERT_DIR name others when set.
  if (SSL_CTX_set_default_verify_paths(ctx.get()) != 1) return nullptr;
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  // A peer that closes without a close-notify ends its data as a plain connection's close
  // does: the engine knows from its ranges which bytes are still missing.
  SSL_CTX_set_options(ctx.get(), SSL_OP_NO_RENEGOTIATION | SSL_OP_IGNORE_UNEXPECTED_EOF);
  // The send queue may grow (and move) between a write that had to wait and its retry.
  SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return ctx;
}

// One context for the process: it holds the loaded CA store, and SSL_CTX may be shared by
// sessions on any number of threads.
SSL_CTX* ClientContext() {
  static const TSslCtxPtr ctx = MakeClientContext();
  return ctx.get();
}

std::string LastErrorText() {
  const unsigned long e = ERR_peek_last_error();
  if (e == 0) return {};
  const char* reason = ERR_reason_error_string(e);
  return reason ? reason : "";
}

}  // namespace

std::string CertificateProblemText(long verifyResult, const std::string& host) {
  switch (verifyResult) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "证书已过期";  // the certificate has expired
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "证书尚未生效";  // the certificate is not valid yet
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "证书不属于主机[" + host + "]";  // the certificate is for another host
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return "自签名证书,不受信任";  // self-signed certificate, not trusted
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return "证书颁发者未知";  // unknown issuer
    case X509_V_ERR_CERT_REVOKED:
      return "证书已被吊销";  // the certificate was revoked
    default:
      return std::string("证书无效(") + X509_verify_cert_error_string(verifyResult) + ")";
  }
}

std::unique_ptr<TTlsSession> TTlsSession::Create(int fd, const std::string& host,
                                                 std::string& error) {
  ERR_clear_error();
  SSL_CTX* ctx = ClientContext();
  if (!ctx) {
    error = "TLS环境无法建立";  // no TLS context could be set up
    return nullptr;
  }
  TSslPtr ssl(SSL_new(ctx));
  if (!ssl || SSL_set_fd(ssl.get(), fd) != 1) {
    error = "TLS会话无法建立";  // no TLS session could be made
    return nullptr;
  }
  bool checked = false;
  if (TIpAddress::FromText(host)) {
    // An address is matched against the certificate's addresses; SNI carries names only.
    checked = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), host.c_str()) == 1;
  } else if (!host.empty()) {
    SSL_set_hostflags(ssl.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    checked = SSL_set1_host(ssl.get(), host.c_str()) == 1 &&
              SSL_set_tlsext_host_name(ssl.get(), host.c_str()) == 1;
  }
  if (!checked) {
    error = "主机名无法用于TLS[" + host + "]";  // the host name cannot be used for TLS
    return nullptr;
  }
  SSL_set_connect_state(ssl.get());
  std::unique_ptr<TTlsSession> session(new TTlsSession(std::move(ssl)));
  session->host_ = host;
  return session;
}

TTlsSession::TStep TTlsSession::Handshake() {
  ERR_clear_error();
  const int rc = SSL_do_handshake(ssl_.get());
  if (rc == 1) return TStep::Done;
  const int e = SSL_get_error(ssl_.get(), rc);
  if (e == SSL_ERROR_WANT_READ) return TStep::WantRead;
  if (e == SSL_ERROR_WANT_WRITE) return TStep::WantWrite;
  const long verify = SSL_get_verify_result(ssl_.get());
  if (verify != X509_V_OK) {
    certificateRefused_ = true;
    failure_ = std::string(kTextCertificateFailed) + ":" + CertificateProblemText(verify, host_);
    return TStep::Failed;
  }
  NoteFailure(e);
  return e == SSL_ERROR_ZERO_RETURN ? TStep::Closed : TStep::Failed;
}

void TTlsSession::NoteFailure(int sslError) {
  std::string why = LastErrorText();
  if (why.empty())
    why = sslError == SSL_ERROR_SYSCALL && errno == 0 ? "连接被关闭"  // the connection closed
                                                       : "连接错误";  // connection error
  failure_ = std::string(kTextTlsFailed) + ":" + why;
}

ssize_t TTlsSession::Result(int rc) {
  const int e = SSL_get_error(ssl_.get(), rc);
  switch (e) {
    case SSL_ERROR_WANT_READ:
      errno = EAGAIN;
      return -1;
    case SSL_ERROR_WANT_WRITE:
      wantsWrite_ = true;
      errno = EAGAIN;
      return -1;
    case SSL_ERROR_ZERO_RETURN:
      return 0;
    case SSL_ERROR_SYSCALL:
      if (errno == 0 || errno == EAGAIN || errno == EWOULDBLOCK) errno = ECONNRESET;
      return -1;
    default:
      // A record that does not decrypt or any other protocol error.
      NoteFailure(e);
      errno = EPROTO;
      return -1;
  }
}

ssize_t TTlsSession::Read(char* buffer, std::size_t size) {
  wantsWrite_ = false;
  ERR_clear_error();
  std::size_t got = 0;
  const int rc = SSL_read_ex(ssl_.get(), buffer, size, &got);
  if (rc == 1) return static_cast<ssize_t>(got);
  return Result(rc);
}

ssize_t TTlsSession::Write(const char* data, std::size_t size) {
  wantsWrite_ = false;
  ERR_clear_error();
  std::size_t sent = 0;
  const int rc = SSL_write_ex(ssl_.get(), data, size, &sent);
  if (rc == 1) return static_cast<ssize_t>(sent);
  return Result(rc);
}

std::size_t TTlsSession::Pending() const {
  const int n = SSL_pending(ssl_.get());
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::string TTlsSession::Agreed() const {
  const char* version = SSL_get_version(ssl_.get());
  const char* cipher = SSL_get_cipher_name(ssl_.get());
  return std::string(version ? version : "?") + " " + (cipher ? cipher : "?");
}

}  // namespace nsk
