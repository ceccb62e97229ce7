// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/wynftp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string_view>
#include <utility>

#include "platform/textutil.h"
#include "platform/percentcoding.h"
#include "net/logsafety.h"
#include "net/urlparts.h"
#include "net/wynhttp.h"

namespace nsk {
namespace {

constexpr std::int32_t kDefaultPort = 21;

// A reply line is continued by the next one while it begins with a blank or has "-" in its
// fourth position ("220-Welcome" … "220 ready").
bool Continues(std::string_view line) {
  return !line.empty() && (line[0] == ' ' || (line.size() >= 4 && line[3] == '-'));
}

// The number of a SIZE reply ("213 5000"), by the number rule of the replies: non-digits are
// skipped, the digits taken. A reply without digits, with a number past 2^62, or with a "-"
// before it ("213 -5") gives -1: no size at all rather than a wrong one.
std::int64_t ReplySize(std::string_view text) {
  std::size_t i = text.find_first_of("0123456789");
  if (i == std::string_view::npos || (i > 0 && text[i - 1] == '-')) return -1;
  std::int64_t value = 0;
  constexpr std::int64_t kLimit = std::int64_t(1) << 62;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value > (kLimit - (text[i] - '0')) / 10) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

TWynFtp::TWynFtp() { Port = kDefaultPort; }

TWynFtp::~TWynFtp() {
  Abort();
  FreeDataSock();
}

void TWynFtp::Abort() {
  {
    std::lock_guard lock(dataMutex_);
    if (dataSock_) dataSock_->Abort();
  }
  TWynSock::Abort();
}

void TWynFtp::ResponseError() { FailLogged(kTextFtpResponseError); }

std::string TWynFtp::ReplyLine() {
  try {
    return ReadLine();
  } catch (const ELineTooLong&) {
    ResponseError();
  }
}

std::string TWynFtp::FirstLineTransaction(const std::string& command) {
  // A command that cannot go out any more is neither sent nor logged as sent.
  if (Aborted()) Fail(kTextAborted);
  try {
    return TWynSock::Transaction(command);
  } catch (const ELineTooLong&) {
    ResponseError();
  }
}

std::string TWynFtp::Transaction(const std::string& command) {
  return ReadMore(FirstLineTransaction(command));
}

std::string TWynFtp::ReadMore(std::string line) {
  // Lines are logged and dropped, but a reply that never ends is no reply either.
  std::size_t total = line.size();
  while (Continues(line)) {
    line = ReplyLine();
    LogMessage(line, TLogType::ltServer);
    total += line.size();
    if (total > kMaxReply) ResponseError();
  }
  return line;
}

void TWynFtp::ParseURL() {
  nsk::ParseURL(url_, Host, Port, path_, kDefaultPort);
  // The server reads the path's bytes as they are: "%20" of a URL is a blank on the wire.
  path_ = DecodedPath(path_);
}

void TWynFtp::Login() {
  if (Connected()) return;
  try {
    // Connect empties the received-bytes queue.
    Connect();
    ReadMore(" ");  // the greeting: at least one line, and all lines of a multi-line one
    // A refused login is logged as an error: every later attempt meets the same refusal,
    // and only error lines bring the job to its error limit.
    if (User.empty() || Password.empty()) FailLogged(kTextFtpConnectError);
    // Through an FTP proxy the target host goes with the user name; its port is not sent.
    Transaction("USER " + User + (Proxy.empty() ? "" : "@" + Host));
    if (ReplyNumber() > 400 && ReplyNumber() < 600) FailLogged(kTextFtpConnectError);
    if (ReplyNumber() == 331) {
      Transaction("PASS " + Password);
      if (ReplyNumber() > 400 && ReplyNumber() < 600) FailLogged(kTextFtpConnectError);
    }
  } catch (...) {
    // A half-made login is no use to anybody: the next Get starts afresh.
    try {
      Disconnect();
    } catch (...) {
    }
    throw;
  }
}

void TWynFtp::RefuseUnsafeRequest() {
  // The path, the host (through a proxy) and the login go into command lines as they are: a
  // line break among them would end a command early and start one of its own. Nothing is
  // sent then, and on a connection not yet open none is opened.
  const std::pair<const char*, const std::string*> texts[] = {
      {"URL", &url_}, {"URL", &Host}, {"用户名", &User}, {"密码", &Password}};
  for (const auto& [name, text] : texts) {
    if (!HasControlCharacter(*text)) continue;
    // The text itself is not logged: it may be a password.
    LogMessage(std::string(name) + "含有控制字符,命令未发送", TLogType::ltState);
    FailLogged(kTextFtpConnectError);
  }
}

void TWynFtp::TypeImage() {
  Transaction("TYPE I");
  if (ReplyNumber() > 300 && ReplyNumber() < 600) ResponseError();
}

void TWynFtp::CopyHandlers() {
  TWynSock& ds = *dataSock_;
  received_ = 0;
  // The bytes are counted to tell a complete transfer from one the server cut short.
  ds.OnPacketRecvd = [this, owner = OnPacketRecvd](TWynSock& sender, std::int32_t n) {
    received_ += n;
    if (owner) owner(sender, n);
  };
  if (OnIdle) ds.OnIdle = OnIdle;
  if (OnLogMessage) ds.OnLogMessage = OnLogMessage;
  // An owner that wakes the loop itself wants no periodic turns on either connection.
  ds.IdleTurn = IdleTurn;
}

void TWynFtp::RestartAndRetrieve() {
  // A server that refused the probe restarts nothing: a retrieval from byte 0 goes without
  // REST. From byte 0 a refused REST changes nothing either.
  if (restartPos_ > 0 || resume_) {
    Transaction("REST " + std::to_string(restartPos_));
    if (ReplyNumber() != 350 && restartPos_ > 0) ResponseError();
  }
  // The reply to RETR is examined by its first line; a multi-line one is then read on.
  std::string line = FirstLineTransaction("RETR " + path_);
  if (ReplyNumber() > 300 && ReplyNumber() < 600) ResponseError();
  ReadMore(std::move(line));
}

bool TWynFtp::RequestPassive() {
  TWynSock& ds = *dataSock_;
  const std::string reply = Transaction("PASV");
  if (ReplyNumber() != 227) return false;

  // "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)."
  const std::size_t open = reply.find('(');
  const std::size_t from = open == std::string::npos ? 0 : open + 1;
  const std::size_t close = reply.find(')');
  const std::string numbers =
      close == std::string::npos || close < from ? "" : reply.substr(from, close - from);
  std::string host = ExtractField(numbers, ',', 1) + "." + ExtractField(numbers, ',', 2) + "." +
                     ExtractField(numbers, ',', 3) + "." + ExtractField(numbers, ',', 4);
  const std::int32_t high = StrToInt(ExtractField(numbers, ',', 5));
  const std::int32_t low = StrToInt(ExtractField(numbers, ',', 6));
  const std::int64_t port = std::int64_t(high) * 256 + low;
  // A port beyond 16 bits would silently reach another port.
  if (port < 0 || port > 65535)
    throw EConvertError("'" + std::to_string(port) + "' is not a valid port number");

  // The reply may name any host, and a hostile server would have the client connect into
  // its own network: the data connection goes to the server the control connection reached
  // (over IPv6 as well, where the reply can only name an IPv4 address).
  const auto named = TIpAddress::FromText(host);
  if (named && *named != RemoteAddr()) {
    const std::string peer = RemoteIP();
    LogMessage("PASV地址[" + host + "]不是服务器地址,改用[" + peer + "]", TLogType::ltState);
    host = peer;
  }
  ds.Host = host;
  ds.Port = static_cast<std::int32_t>(port);
  ds.ConnectIP();  // the data connection never goes through the proxy
  return true;
}

bool TWynFtp::RequestActive() {
  TWynSock& ds = *dataSock_;
  ds.Port = 0;
  // Listen binds every interface; bound first to the address the control connection uses
  // (the one the PORT command names), the data port is not open to other networks. Listen's
  // own bind then finds the socket bound and leaves it so.
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (::getsockname(Handle(), reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
      local.sin_family == AF_INET) {
    local.sin_port = 0;
    ::bind(ds.Handle(), reinterpret_cast<const sockaddr*>(&local), sizeof local);
  }
  ds.Listen(true);

  Transaction("PORT " + PortIPText() + ds.PortNumberText());
  return ReplyNumber() == 200;
}

void TWynFtp::OpenDataConnection() {
  // PORT can name an IPv4 address only: over IPv6 only a passive retrieval works.
  if (!Passive && RemoteAddr().Family != AF_INET) {
    LogMessage("PORT命令只能用于IPv4连接,请改用PASV", TLogType::ltState);
    FailLogged(kTextSocketError);
  }
  TypeImage();
  bool passive = Passive;
  if (!(passive ? RequestPassive() : RequestActive())) {
    if (passive && RemoteAddr().Family != AF_INET) ResponseError();  // no PORT over IPv6
    // Some servers allow one mode only (vsftpd with port_enable=NO, firewalled PASV): the
    // other mode is tried once, and a later Get of this client starts with it.
    LogMessage(passive ? "服务器拒绝PASV,改用PORT" : "服务器拒绝PORT,改用PASV",
               TLogType::ltState);
    passive = !passive;
    NewDataSock();  // a listening socket does not connect, nor a connecting one listen
    if (!(passive ? RequestPassive() : RequestActive())) ResponseError();
    Passive = passive;
  }
  RestartAndRetrieve();
  if (passive) {
    dataSock_->WaitConnect();
    dataSock_->SelectNotify(TNotify::SocketEvent);
  } else {
    AcceptActive();
  }
}

void TWynFtp::AcceptActive() {
  TWynSock& ds = *dataSock_;
  // Whoever reaches the port could connect first and have its bytes stored as the file's:
  // only a connection from the host the control connection reached is the data connection.
  // Refused connections do not extend the wait: the time limit counts from the first accept.
  // (A failure frees the data connection, so its shortened limit only matters here.)
  const std::int32_t limit = ds.ConnectTimeOut;
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    const int s = ds.WaitAccept();
    if (ds.RemoteAddr() == RemoteAddr()) {
      ds.AttachSocket(s);
      break;
    }
    ::close(s);
    LogMessage("拒绝来自[" + ds.RemoteIP() + "]的数据连接", TLogType::ltState);
    if (limit > 0) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
      if (spent >= limit) FailLogged(kTextTimedOut);
      ds.ConnectTimeOut = static_cast<std::int32_t>(limit - spent);
    }
  }
  ds.ConnectTimeOut = limit;
  ds.SelectNotify(TNotify::SocketEvent);
}

void TWynFtp::NewDataSock() {
  auto ds = std::make_unique<TWynSock>();
  ds->ConnectTimeOut = ConnectTimeOut;
  ds->DataTimeOut = DataTimeOut;
  {
    std::lock_guard lock(dataMutex_);
    dataSock_ = std::move(ds);
  }
  // Before the data connection does anything, so that the owner sees all it logs (a PASV
  // address that is no address fails in ConnectIP already).
  CopyHandlers();
}

void TWynFtp::FreeDataSock() {
  std::unique_ptr<TWynSock> gone;
  {
    std::lock_guard lock(dataMutex_);
    gone = std::move(dataSock_);
  }
}

void TWynFtp::Get(const std::string& url, std::int64_t restartPos) {
  url_ = url;
  restartPos_ = restartPos;
  ParseURL();
  RefuseUnsafeRequest();
  // A size learnt for another file says nothing about this one.
  const std::string target = Host + ":" + std::to_string(Port) + path_;
  if (target != sizeTarget_) size_ = 0;
  Login();

  // Servers that restart transfers in image type only (ProFTPD, pyftpdlib) refuse the probe
  // in ASCII type: the type goes first.
  TypeImage();
  Transaction("REST 100");
  resume_ = ReplyNumber() == 350;
  if (OnGetFileDate) OnGetFileDate(*this);

  if (size_ == 0) {
    const std::string reply = Transaction("SIZE " + path_);
    if (ReplyNumber() != 213) ResponseError();
    // "213 -5" or "213 many" is no size: taken for a number, it would end the file early.
    const std::int64_t size =
        ReplySize(reply.size() > 4 ? std::string_view(reply).substr(4) : std::string_view());
    if (size < 0) FailLogged(kTextFtpSizeInvalid);
    size_ = size;
    sizeTarget_ = target;
  }

  if (OnGetResumeState) OnGetResumeState(*this);
  if (!Aborted() && OnGetFileSize) OnGetFileSize(*this);

  try {
    NewDataSock();
    Read(0);  // what is left of earlier replies means nothing now
    OpenDataConnection();

    auto stopped = [this] { return Aborted() || TimedOut() || dataSock_->Aborted(); };
    if (!stopped() && OnReceive) OnReceive(*this);
    dataSock_->ReceiveData();
    dataSock_->Disconnect();

    // The transfer's final reply; its number is not examined.
    if (!stopped()) {
      std::string line = ReplyLine();
      LogMessage(line, TLogType::ltServer);
      if (!stopped()) ReadMore(std::move(line));
    }
    // A data connection that closed before the end of the file brought part of it only:
    // the rest is missing, whatever the final reply said.
    if (!stopped() && size_ > 0 && restartPos_ + received_ < size_)
      FailLogged(kTextDownloadFailed);
  } catch (...) {
    FreeDataSock();
    throw;
  }
  FreeDataSock();
}

}  // namespace nsk
