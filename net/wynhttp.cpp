// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/wynhttp.h"

#include <cstdio>
#include <limits>
#include <utility>

#include "platform/textutil.h"
#include "net/base64.h"
#include "net/chunkeddecoder.h"
#include "net/logsafety.h"
#include "net/urlparts.h"
#include "platform/percentcoding.h"
#include "platform/utf8.h"

namespace nsk {
namespace {

constexpr const char* kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Characters from..to (1-based, inclusive) of s, fewer where s is shorter.
std::string_view Columns(std::string_view s, std::size_t from, std::size_t to) {
  if (from > s.size()) return {};
  return s.substr(from - 1, to - from + 1);
}

// An integer written out in full: an optional sign and decimal digits, within 32 bits.
bool ParseInteger(std::string_view text, std::int32_t& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
    if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) return false;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

// Only digits count, as in the date's fields.
bool ParseDigits(std::string_view text, int& out) {
  if (text.empty()) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// A length written out as decimal digits only, within 63 bits; -1 for anything else.
std::int64_t PlainNumber(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return -1;
  const std::int64_t n = HeaderNumber(text);
  // HeaderNumber gives 0 for a value beyond 63 bits.
  if (n == 0 && text.find_first_not_of('0') != std::string_view::npos) return -1;
  return n;
}

// The value of a Content-Length header: one number, or a list of equal ones (a proxy may
// have joined two headers); -1 for a value that is none of these.
std::int64_t LengthValue(std::string_view value) {
  std::int64_t result = -1;
  for (std::size_t start = 0;;) {
    const auto comma = value.find(',', start);
    const std::int64_t n = PlainNumber(Trimmed(value.substr(start, comma - start)));
    if (n < 0 || (result >= 0 && n != result)) return -1;
    result = n;
    if (comma == std::string_view::npos) return result;
    start = comma + 1;
  }
}

}  // namespace

std::int64_t HeaderNumber(std::string_view text) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::size_t i = 0;
  while (i < text.size() && (text[i] < '0' || text[i] > '9')) ++i;
  std::int64_t value = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any = true;
    const int digit = text[i] - '0';
    if (value > (kMax - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return any ? value : 0;
}

TDateTime HttpDate(std::string_view text) {
  const std::string d = UpperAscii(text);
  // A field is complete and all digits, or the date is none.
  auto field = [&d](std::size_t from, std::size_t to, int& out) {
    const std::string_view f = Columns(d, from, to);
    return f.size() == to - from + 1 && ParseDigits(f, out);
  };
  TDateParts p;
  p.Month = 0;
  for (int m = 0; m < 12; ++m)
    if (Columns(d, 9, 11) == kMonths[m]) p.Month = m + 1;
  if (p.Month == 0 || !field(6, 7, p.Day) || !field(13, 16, p.Year) || !field(18, 19, p.Hour) ||
      !field(21, 22, p.Minute) || !field(24, 25, p.Second))
    return kNoDate;
  return EncodeDateTime(p);
}

bool IsHttpsURL(std::string_view url) { return UpperAscii(url.substr(0, 8)) == "HTTPS://"; }

TWynHttp::TWynHttp() = default;

TWynHttp::~TWynHttp() = default;

// The base's Abort also ends a pending look-up wait.
void TWynHttp::Abort() { TWynSock::Abort(); }

void TWynHttp::Fire(const TNotifyEvent& event) {
  if (event && !Aborted()) event(*this);
}

void TWynHttp::ParseURL() {
  secureUrl_ = IsHttpsURL(url_);
  // An explicit port of an earlier URL stays in force; a default one follows each URL's
  // scheme, so that an https URL after an http one is not sent to port 80.
  std::int32_t named = -1;
  nsk::ParseURL(url_, Host, named, path_, -1);
  if (named != -1) {
    Port = named;
    portDefaulted_ = false;
  } else if (Port == 0 || portDefaulted_) {
    Port = secureUrl_ ? kHttpsPort : kHttpPort;
    portDefaulted_ = true;
  }
}

std::string TWynHttp::RequestTarget() const {
  // Inside a tunnel the server itself reads the request: the path.
  if (Proxy.empty() || tunnel_) return PercentEncodeTarget(path_);
  // To a proxy the whole URL; its scheme and host stay as they are.
  const auto third = static_cast<std::size_t>(NthPos(url_, '/', 3));
  if (url_.find("//") == std::string::npos || third > url_.size()) return url_;
  return url_.substr(0, third - 1) + PercentEncodeTarget(std::string_view(url_).substr(third - 1));
}

// A server on another port than the scheme's builds its own URLs (redirects, virtual hosts)
// from this header: it needs the port.
std::string TWynHttp::HostHeader() const {
  const std::int32_t standard = secureUrl_ ? kHttpsPort : kHttpPort;
  return Port == standard ? Host : Host + ":" + std::to_string(Port);
}

void TWynHttp::BuildRequest() {
  requestLines_.clear();
  requestLines_.push_back("GET " + RequestTarget() + " HTTP/1.1");
  requestLines_.push_back("Host: " + HostHeader());
  requestLines_.push_back("Accept: */*");
  if (!Referer.empty()) requestLines_.push_back("Referer: " + Referer);
  if (!UserAgent.empty()) requestLines_.push_back("User-Agent: " + UserAgent);
  if (NoCache) requestLines_.push_back("Pragma: no-cache");
  // Nothing meant for the proxy goes into a tunnel (its credentials least of all).
  if (!ProxyUser.empty() && !tunnel_)
    requestLines_.push_back("Proxy-Authorization: Basic " +
                            Base64Encode(ProxyUser + ":" + ProxyPassword));
  if (!User.empty())
    requestLines_.push_back("Authorization: Basic " + Base64Encode(User + ":" + Password));
  requestLines_.push_back("Connection: close");
  if (rangeStart_ > 0) {
    std::string range = "Range: bytes=" + std::to_string(rangeStart_) + "-";
    if (RangeLast >= rangeStart_) range += std::to_string(RangeLast);
    requestLines_.push_back(range);
  }
}

void TWynHttp::SendRequest() {
  std::string head;
  for (const auto& line : requestLines_) head += line + "\r\n";
  WriteString(head);
  WriteLine("");
  // Credentials go out in full but are logged masked.
  for (const auto& line : requestLines_) LogMessage(HeaderForLog(line), TLogType::ltCommand);
}

void TWynHttp::RefuseUnsafeRequest() {
  const std::pair<const char*, const std::string*> texts[] = {
      {"URL", &url_},           {"URL", &Host},           {"Referer", &Referer},
      {"User-Agent", &UserAgent}, {"用户名", &User},       {"密码", &Password},
      {"代理用户名", &ProxyUser}, {"代理密码", &ProxyPassword}};
  for (const auto& [name, text] : texts) {
    if (!HasControlCharacter(*text)) continue;
    // The text itself is not logged: it may be a password.
    LogMessage(std::string(name) + "含有控制字符,请求未发送", TLogType::ltState);
    FailLogged(kTextDownloadFailed);
  }
}

// One line of the response head. A line without end, or a head that goes on past
// kMaxHeaderBlock, is not HTTP: the download fails instead of reading on.
std::string TWynHttp::ReadHeadLine(std::size_t& headBytes) {
  std::string line;
  try {
    line = ReadLine();
  } catch (const ELineTooLong&) {
    FailLogged(kTextDownloadFailed);
  }
  headBytes += line.size();
  if (headBytes > kMaxHeaderBlock) FailLogged(kTextDownloadFailed);
  return line;
}

void TWynHttp::HeaderLine(const std::string& line) {
  const std::string u = UpperAscii(line);
  const std::string key = ExtractField(u, ' ', 1);
  if (key == "LOCATION:") {
    location_.clear();
    for (char c : Columns(line, 11, 10 + kMaxLocation))
      if (c != '\r' && c != '\n') location_ += c;
  } else if (key == "LAST-MODIFIED:") {
    fileDate_ = HttpDate(Columns(u, 16, u.size()));
  } else if (key == "ACCEPT-RANGES:") {
    if (Columns(u, 16, 20) == "BYTES") resume_ = true;
  } else if (key == "CONTENT-RANGE:") {
    if (Columns(u, 16, 20) == "BYTES") resume_ = true;
    ContentRange(WithoutLineEnd(Columns(u, 16, u.size())));
    if (rangeStart_ > 0) {
      const auto slash = line.find('/');
      size_ = slash == std::string::npos
                  ? 0
                  : HeaderNumber(std::string_view(line).substr(slash + 1, 30));
      sizeFromLength_ = false;
      // A range that begins elsewhere than asked would put its bytes at the wrong offset.
      const std::string_view range = Columns(u, 16, u.size());
      const auto dash = range.find('-');
      if (dash == std::string_view::npos || HeaderNumber(range.substr(0, dash)) != rangeStart_)
        rangeElsewhere_ = true;
    }
  } else if (key == "CONTENT-LENGTH:") {
    // Two different lengths, or one that is no number ("-5"), leave the body's end unknown.
    const std::int64_t n = LengthValue(Columns(u, 17, u.size()));
    if (n < 0 || (contentLength_ >= 0 && n != contentLength_)) lengthInvalid_ = true;
    else contentLength_ = n;
    if (rangeStart_ == 0 || replyNumber_ == 200) {
      size_ = std::max<std::int64_t>(n, 0);
      sizeFromLength_ = true;
    }
  } else if (key == "TRANSFER-ENCODING:") {
    chunked_ = u.find("CHUNKED") != std::string::npos;
  }
}

// "BYTES first-last/total" (total "*" when unknown). Its span is the body's length; a last
// byte before the first, or at or beyond the total, or a total that is no number, is a
// contradiction. Other forms ("BYTES */5000") give no span.
void TWynHttp::ContentRange(std::string_view value) {
  if (value.substr(0, 6) != "BYTES ") return;
  const std::string_view range = Trimmed(value.substr(6));
  const auto dash = range.find('-');
  const auto slash = range.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return;
  const std::int64_t first = PlainNumber(Trimmed(range.substr(0, dash)));
  const std::int64_t last = PlainNumber(Trimmed(range.substr(dash + 1, slash - dash - 1)));
  if (first < 0 || last < 0) return;
  const std::string_view totalText = Trimmed(range.substr(slash + 1));
  const std::int64_t total = totalText == "*" ? -1 : PlainNumber(totalText);
  if (last < first || (totalText != "*" && (total < 0 || last >= total))) {
    rangeInvalid_ = true;
    return;
  }
  rangeSpan_ = last - first + 1;
}

void TWynHttp::CheckLengths() {
  const bool partial = replyNumber_ == 206;
  if (chunked_) {
    // The chunks' framing says where the body ends; a length beside it counts for nothing.
    contentLength_ = -1;
    lengthInvalid_ = false;
    if (sizeFromLength_) size_ = 0;
  }
  if (lengthInvalid_ || (partial && rangeInvalid_) ||
      (partial && !chunked_ && rangeSpan_ >= 0 && contentLength_ >= 0 &&
       contentLength_ != rangeSpan_)) {
    size_ = 0;
    FailLogged(kTextHttpSizeInvalid);
  }
  bodyLength_ = chunked_ ? -1 : contentLength_ >= 0 ? contentLength_ : partial ? rangeSpan_ : -1;
}

void TWynHttp::ReadResponse() {
  std::size_t headBytes = 0;
  chunked_ = false;
  rangeElsewhere_ = false;
  contentLength_ = -1;
  lengthInvalid_ = false;
  rangeSpan_ = -1;
  rangeInvalid_ = false;
  sizeFromLength_ = false;
  bodyLength_ = -1;
  for (;;) {
    const std::string status = ReadHeadLine(headBytes);
    LogMessage(status, TLogType::ltServer);
    std::int32_t number = 0;
    if (!ParseInteger(WithoutLineEnd(ExtractField(status, ' ', 2)), number)) number = 0;
    replyNumber_ = number;
    // An interim answer (100 Continue, 103 Early Hints) comes before the real one; its
    // header lines say nothing about the file.
    const bool interim = number >= 100 && number <= 199 && number != 101;
    for (;;) {
      const std::string line = ReadHeadLine(headBytes);
      LogMessage(ServerLineForLog(line), TLogType::ltServer);
      if (line.empty() || line == "\r\n" || line == "\n") break;
      if (!interim) HeaderLine(line);
    }
    if (!interim) break;
  }
  if (rangeStart_ > 0 && (replyNumber_ != 206 || rangeElsewhere_)) resume_ = false;
  if (replyNumber_ >= 400) location_.clear();
  if (replyNumber_ >= 200 && replyNumber_ <= 299) CheckLengths();
  if (!location_.empty() && replyNumber_ >= 300 && replyNumber_ <= 399) {
    Fire(OnRedirect);
  } else if (replyNumber_ >= 200 && replyNumber_ <= 299) {
    Fire(OnGetResumeState);
    Fire(OnGetFileSize);
    Fire(OnGetFileDate);
  }
}

void TWynHttp::ReceiveBody() {
  bodyReceived_ = 0;
  // An empty body is complete before it began; what else comes is no part of it.
  if (bodyLength_ == 0) return;
  // The owner gets the body without its chunk framing and without bytes beyond its length:
  // each packet is cut in Buffer before the owner's handler sees it.
  TChunkedDecoder decoder;
  bool malformed = false;
  bool complete = false;
  struct TRestore {
    TWynHttp& http;
    TOnPacketRecvdEvent handler;
    ~TRestore() { http.OnPacketRecvd = std::move(handler); }
  } restore{*this, OnPacketRecvd};
  OnPacketRecvd = [this, &decoder, &malformed, &complete, &restore](TWynSock& sender,
                                                                    std::int32_t count) {
    if (malformed || complete) return;
    std::size_t n = static_cast<std::size_t>(count);
    if (chunked_) n = decoder.Decode(Buffer, n);
    if (bodyLength_ >= 0)
      n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n),
                                                          bodyLength_ - bodyReceived_));
    bodyReceived_ += static_cast<std::int64_t>(n);
    if (n > 0 && restore.handler) restore.handler(sender, static_cast<std::int32_t>(n));
    if (chunked_ && decoder.Malformed()) {
      malformed = true;
      Abort();
    } else if (chunked_ ? decoder.Done() : bodyLength_ >= 0 && bodyReceived_ >= bodyLength_) {
      // The whole body is here: a server that keeps the connection open is not waited for.
      complete = true;
      Abort();
    }
  };
  try {
    ReceiveData();
  } catch (const ESocketError&) {
    if (malformed) FailLogged(kTextDownloadFailed);
    if (complete) return;
    throw;
  }
  if (complete || (!chunked_ && bodyLength_ < 0)) return;
  // The server closed before the body's end: what came is not the whole of it.
  LogMessage(chunked_ ? "连接在最后一个数据块之前关闭"
                      : "连接在数据结束前关闭: 收到 " + std::to_string(bodyReceived_) +
                            " 字节, 应为 " + std::to_string(bodyLength_) + " 字节",
             TLogType::ltState);
  FailLogged(kTextDownloadFailed);
}

void TWynHttp::OpenTunnel() {
  const std::string target = Host + ":" + std::to_string(Port);
  std::vector<std::string> lines = {"CONNECT " + target + " HTTP/1.1", "Host: " + target};
  if (!ProxyUser.empty())
    lines.push_back("Proxy-Authorization: Basic " + Base64Encode(ProxyUser + ":" + ProxyPassword));
  std::string head;
  for (const auto& line : lines) head += line + "\r\n";
  head += "\r\n";
  if (Aborted()) Fail(kTextAborted);
  WriteString(head);
  for (const auto& line : lines) LogMessage(HeaderForLog(line), TLogType::ltCommand);

  std::size_t headBytes = 0;
  const std::string status = ReadHeadLine(headBytes);
  LogMessage(status, TLogType::ltServer);
  std::int32_t number = 0;
  if (!ParseInteger(WithoutLineEnd(ExtractField(status, ' ', 2)), number)) number = 0;
  replyNumber_ = number;
  for (;;) {
    const std::string line = ReadHeadLine(headBytes);
    LogMessage(line, TLogType::ltServer);
    if (line.empty() || line == "\r\n" || line == "\n") break;
  }
  if (number >= 200 && number <= 299) {
    // The server's first bytes come only after the client's hello: anything here is the
    // proxy's, and it would be taken for the server's.
    if (!Read(0).empty()) FailLogged(kTextDownloadFailed);
    return;
  }
  // A refused tunnel (407: the proxy wants other credentials) is the proxy's answer to this
  // request; its Location, if any, is no file's.
  if (number >= 400) {
    Fire(OnError);
    LogMessage(kTextClientServerError, TLogType::ltError);
    Fail(kTextDownloadFailed);
  }
  FailLogged(kTextDownloadFailed);
}

void TWynHttp::Get(const std::string& url, std::int64_t rangeStart) {
  url_ = url;
  location_.clear();
  size_ = 0;
  rangeStart_ = rangeStart;
  ParseURL();
  tunnel_ = secureUrl_ && !Proxy.empty();
  // Nothing is sent, not even a connection opened, for a request that would carry a line
  // break or another control character onto the wire.
  RefuseUnsafeRequest();
  BuildRequest();

  // The connection never outlives the Get; a failure to close after a failure is not news.
  struct TCloser {
    TWynHttp& http;
    bool armed = true;
    ~TCloser() {
      if (!armed) return;
      try {
        http.Disconnect();
      } catch (...) {
      }
    }
  } closer{*this};

  Connect();
  if (tunnel_) OpenTunnel();
  if (secureUrl_) StartTls(Host);
  Fire(OnRequest);
  // Aborted in a handler: nothing is sent (the socket would refuse it silently anyway).
  if (Aborted()) Fail(kTextAborted);
  SendRequest();
  Fire(OnResponse);
  ReadResponse();

  if (replyNumber_ >= 300) {
    if (replyNumber_ >= 400) {
      Fire(OnError);
      LogMessage(kTextClientServerError, TLogType::ltError);
    }
    Fail(kTextDownloadFailed);
  }
  // No final status (not HTTP, or a protocol switch nobody asked for): what follows is no
  // file body.
  if (replyNumber_ < 200) FailLogged(kTextDownloadFailed);

  if (!Aborted() && !TimedOut() && OnReceive) OnReceive(*this);
  ReceiveBody();
  closer.armed = false;
  Disconnect();
}

}  // namespace nsk
