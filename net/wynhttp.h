// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/converterror.h"
#include "net/wynsock.h"
#include "platform/datetime.h"

namespace nsk {

// Failure texts of the HTTP client, next to those of the socket component.
inline constexpr char kTextDownloadFailed[] = "下载失败";             // download failed
inline constexpr char kTextClientServerError[] = "客户或服务器端错误";  // client or server error
// The answer's lengths contradict each other or are no lengths.
inline constexpr char kTextHttpSizeInvalid[] = "文件大小无效";  // invalid file size

// The HTTP/1.1 client: one Get fetches one URL, directly or through an HTTP proxy, with GET,
// one open-ended byte range, Basic authentication for server and proxy and
// "Connection: close". It learns the size of the whole file, whether ranges are honoured, the
// file's date and a redirect target from the response header, reports them through events,
// and hands the body to OnPacketRecvd until the server closes: exactly as received, except
// that a chunked transfer coding is taken off (BytesRecvd still counts the bytes received)
// and that bytes beyond the body's length are not part of it.
//
// Lengths are checked, for an answer of 2xx: two Content-Length values that differ, one that
// is not a plain decimal number, or a Content-Range that contradicts the length or itself
// fail the Get with "文件大小无效" (logged) before any event of the body stage. With
// "Transfer-Encoding: chunked" Content-Length is ignored. A body that ends before its length
// (or a chunked one before its last chunk) fails the Get with "下载失败" (logged); one that
// reached its length ends the Get even when the server keeps the connection open.
//
// The request target goes out percent-encoded where RFC 3986 does not allow a byte in it
// (PercentEncodeTarget); Host carries ":port" when the port is not the scheme's default.
//
// Events of a successful Get, in order: OnHostResolving, OnHostResolved, OnConnecting,
// OnConnected, OnRequest, OnResponse, then OnRedirect or OnGetResumeState, OnGetFileSize,
// OnGetFileDate; then OnReceive, then OnPacketRecvd per packet. OnError fires for a status of
// 400 or more. A handler may call Abort: the rest of the header stage's events are skipped and
// the Get ends with "操作中止".
//
// An https:// URL is fetched over TLS (port 443 unless the URL names one) with the server's
// certificate verified for the URL's host; through a proxy, a CONNECT tunnel to host:port is
// opened first (with the proxy credentials), and the request inside it is the one a server
// without proxy gets. Whether https URLs are wanted at all is the owner's decision.
class TWynHttp : public TWynSock {
 public:
  static constexpr std::int32_t kHttpPort = 80;
  static constexpr std::int32_t kHttpsPort = 443;

  // Longest redirect target kept (the request target is cut like it, see urlparts.h).
  static constexpr std::size_t kMaxLocation = 256;
  // Longest response header block (status line included) the client reads.
  static constexpr std::size_t kMaxHeaderBlock = 65536;

  TWynHttp();
  ~TWynHttp() override;

  std::string User;
  std::string Password;
  std::string ProxyUser;
  std::string ProxyPassword;
  std::string UserAgent;
  std::string Referer;
  bool NoCache = false;
  // The last byte a ranged request asks for (its Range then reads "bytes=X-Y"); -1 = up to
  // the end of the file. Only a request that starts beyond byte 0 carries a range.
  std::int64_t RangeLast = -1;

  TNotifyEvent OnReceive;
  TNotifyEvent OnRedirect;
  TNotifyEvent OnGetResumeState;
  TNotifyEvent OnGetFileSize;
  TNotifyEvent OnGetFileDate;
  TNotifyEvent OnError;

  // Total size of the remote file in bytes; 0 = not learnt.
  std::int64_t Size() const { return size_; }
  // The server honours byte ranges. Kept from an earlier Get until a response says otherwise.
  bool Resume() const { return resume_; }
  // The first byte asked for; 0 = the whole file.
  std::int64_t RangeStart() const { return rangeStart_; }
  // Modification date of the remote file as the server wrote it (no time-zone conversion);
  // kNoDate when none. Kept from an earlier Get until a response brings one.
  TDateTime FileDate() const { return fileDate_; }
  // Redirect target of the last response as received; empty when there is none.
  const std::string& Location() const { return location_; }
  // The URL of the current request, with "/" appended when it had no path.
  const std::string& URL() const { return url_; }
  // The request target sent to a server without proxy (before percent-encoding).
  const std::string& Path() const { return path_; }
  // The body's length the answer announced (Content-Length, or the span of a 206's
  // Content-Range); -1 when none is known.
  std::int64_t BodyLength() const { return bodyLength_; }
  // Body bytes handed to OnPacketRecvd by the last Get.
  std::int64_t BodyReceived() const { return bodyReceived_; }
  // The URL of the current request is an https:// URL.
  bool SecureURL() const { return secureUrl_; }
  // The lines of the last request built, without their line ends.
  const std::vector<std::string>& RequestLines() const { return requestLines_; }

  // Fetches url from byte rangeStart on (0: the whole file). Raises ESocketError with a failure
  // text when the request fails, is aborted or times out, and "下载失败" for a status of 300
  // or more and, before connecting, for a URL, host, Referer, UserAgent or credential that
  // holds a control character; EConvertError when the URL's port is not a number. The
  // connection is closed when Get returns, whatever the outcome. Request lines are logged as
  // sent, except that credentials show as "Basic ****".
  void Get(const std::string& url, std::int64_t rangeStart);
  void Abort() override;

 private:
  void ParseURL();
  // Opens the tunnel through the proxy to Host:Port; fails like a response of 300 or more.
  void OpenTunnel();
  void BuildRequest();
  void SendRequest();
  // Logs and raises "下载失败" when the URL, the host, the referer, the user agent or a
  // credential holds a control character.
  void RefuseUnsafeRequest();
  void ReadResponse();
  std::string ReadHeadLine(std::size_t& headBytes);
  void HeaderLine(const std::string& line);
  void ContentRange(std::string_view value);
  // Checks the lengths of a 2xx answer and settles the body's length.
  void CheckLengths();
  // ReceiveData, with the chunked transfer coding removed when the response used it, ended
  // at the body's length, and failed when the body ends short of it.
  void ReceiveBody();
  // The request target as it goes out: percent-encoded from the path on.
  std::string RequestTarget() const;
  std::string HostHeader() const;
  // Calls an event unless the Get has been aborted.
  void Fire(const TNotifyEvent& event);

  std::vector<std::string> requestLines_;
  bool secureUrl_ = false;
  bool tunnel_ = false;         // the request goes through a CONNECT tunnel
  bool portDefaulted_ = false;  // Port came from the scheme, not from a URL or the owner
  std::string url_;
  std::string path_;
  std::int64_t size_ = 0;
  bool resume_ = false;
  std::int64_t rangeStart_ = 0;
  TDateTime fileDate_ = kNoDate;
  std::string location_;
  bool chunked_ = false;         // the body comes in chunked transfer coding
  bool rangeElsewhere_ = false;  // a Content-Range that does not begin at RangeStart
  // Lengths of the answer: Content-Length (-1: none), whether one was no number or two
  // differed, the span of Content-Range (-1: none) and whether it contradicts itself.
  std::int64_t contentLength_ = -1;
  bool lengthInvalid_ = false;
  std::int64_t rangeSpan_ = -1;
  bool rangeInvalid_ = false;
  bool sizeFromLength_ = false;  // Size came from Content-Length
  std::int64_t bodyLength_ = -1;
  std::int64_t bodyReceived_ = 0;
};

// The number in text: the characters before the first decimal digit are skipped and the digits
// that follow, up to the first other character, are converted. No digits, or a value beyond a
// signed 64-bit integer, give 0.
std::int64_t HeaderNumber(std::string_view text);

// Whether url begins with "https://" in any letter case.
bool IsHttpsURL(std::string_view url);

// The date of an HTTP date in the RFC 1123 form ("Sun, 06 Nov 1994 08:49:37 GMT"), read from
// its fixed columns without any time-zone conversion; kNoDate for any other form.
TDateTime HttpDate(std::string_view text);

}  // namespace nsk
