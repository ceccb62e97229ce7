// SPDX-License-Identifier: GPL-2.0-or-later
// The HTTP client against real servers on loopback: nginx, and the proxies tinyproxy and squid
// (squid also for ftp:// URLs, with a scripted FTP origin behind it).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/wynhttp.h"
#include "tests/net/httptrace.h"
#include "tests/support/net/nginx.h"
#include "tests/support/net/scriptedserver.h"
#include "tests/support/net/squid.h"
#include "tests/support/net/tinyproxy.h"
#include "tests/support/net/vsftpd.h"

namespace nsk {
namespace {

using test::Failure;
using test::THttpTrace;
using test::TPeerConnection;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::size_t kFileSize = 3 * 1024 * 1024 + 1234;
// 2021-03-04 05:06:07 UTC, the modification time given to the served file.
constexpr std::time_t kMtime = 1614834367;

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

TDateTime March4() {
  TDateParts p;
  p.Year = 2021;
  p.Month = 3;
  p.Day = 4;
  p.Hour = 5;
  p.Minute = 6;
  p.Second = 7;
  return EncodeDateTime(p);
}

void SetMtime(const std::string& path, std::time_t t) {
  const timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Compares big bodies without printing them.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                       << ", first difference at " << at;
}

void Prepare(TWynHttp& h) {
  h.ConnectTimeOut = 5000;
  h.DataTimeOut = 20000;
}

class WynHttpNginx : public ::testing::Test {
 protected:
  static test::TNginxOptions Options() {
    test::TNginxOptions o;
    o.Site.Redirects.push_back({"/old.bin", "/file.bin", 302});
    o.Second = test::TNginxSite{};
    o.Second->NoRanges = true;
    return o;
  }
  void SetUp() override {
    nginx_.AddFile("file.bin", data_);
    SetMtime(nginx_.DocRoot() + "file.bin", kMtime);
  }
  const std::string data_ = RandomBytes(kFileSize, 7);
  test::TNginx nginx_{Options()};
};

TEST_F(WynHttpNginx, AWholeFileAndOneFromTheMiddle) {
  const std::int32_t middle = static_cast<std::int32_t>(kFileSize / 2 + 777);
  struct Case {
    std::int32_t from;
    int status;
  };
  for (const Case c : {Case{0, 200}, Case{middle, 206}}) {
    SCOPED_TRACE(c.from);
    TWynHttp h;
    Prepare(h);
    THttpTrace trace;
    trace.Attach(h);
    EXPECT_EQ(Failure([&] { h.Get(nginx_.Url("file.bin"), c.from); }), "");
    EXPECT_EQ(h.ReplyNumber(), c.status);
    EXPECT_TRUE(SameBytes(trace.body, data_.substr(static_cast<std::size_t>(c.from))));
    EXPECT_EQ(h.Size(), static_cast<std::int32_t>(kFileSize));
    EXPECT_TRUE(h.Resume());
    // The file's time as nginx writes it, in GMT, taken as it stands.
    EXPECT_DOUBLE_EQ(h.FileDate(), March4());
    EXPECT_EQ(h.BytesRecvd(), static_cast<std::int32_t>(kFileSize) - c.from);
    EXPECT_THAT(trace.events,
                ElementsAre("OnHostResolving", "OnHostResolved", "OnConnecting", "OnConnected",
                            "OnRequest", "OnResponse", "OnGetResumeState", "OnGetFileSize",
                            "OnGetFileDate", "OnReceive", "OnPacketRecvd"));
    EXPECT_THAT(trace.Errors(), IsEmpty());
    // No packet is larger than the buffer the owner reads from.
    EXPECT_LE(*std::max_element(trace.packets.begin(), trace.packets.end()),
              std::size_t(TWynSock::kMaxChunk));
  }
}

TEST_F(WynHttpNginx, ARedirectIsReportedAndTheGetFails) {
  TWynHttp h;
  Prepare(h);
  THttpTrace trace;
  std::string locationInHandler;
  trace.Attach(h);
  trace.onEvent = [&](TWynHttp& http, const std::string& name) {
    if (name == "OnRedirect") locationInHandler = http.Location();
  };
  EXPECT_EQ(Failure([&] { h.Get(nginx_.Url("old.bin"), 0); }), "下载失败");
  EXPECT_EQ(h.ReplyNumber(), 302);
  EXPECT_THAT(locationInHandler, ::testing::EndsWith("/file.bin"));
  EXPECT_EQ(h.Location(), locationInHandler);
  EXPECT_THAT(trace.events, Contains("OnRedirect"));
  EXPECT_THAT(trace.events, ::testing::Not(Contains("OnReceive")));
  EXPECT_THAT(trace.Errors(), IsEmpty());
  EXPECT_EQ(trace.body, "");
}

TEST_F(WynHttpNginx, AMissingFileIsAClientError) {
  TWynHttp h;
  Prepare(h);
  THttpTrace trace;
  trace.Attach(h);
  EXPECT_EQ(Failure([&] { h.Get(nginx_.Url("missing.bin"), 0); }), "下载失败");
  EXPECT_EQ(h.ReplyNumber(), 404);
  EXPECT_THAT(trace.events, Contains("OnError"));
  EXPECT_THAT(trace.events, ::testing::Not(Contains("OnGetFileSize")));
  EXPECT_THAT(trace.Errors(), ElementsAre("客户或服务器端错误"));
  EXPECT_EQ(trace.body, "");
}

TEST_F(WynHttpNginx, AServerThatIgnoresRangesSendsTheWholeFile) {
  TWynHttp h;
  Prepare(h);
  THttpTrace trace;
  trace.Attach(h);
  EXPECT_EQ(Failure([&] { h.Get(nginx_.Url("file.bin", true), 1000); }), "");
  EXPECT_EQ(h.ReplyNumber(), 200);
  EXPECT_FALSE(h.Resume());
  EXPECT_EQ(h.Size(), static_cast<std::int32_t>(kFileSize));
  EXPECT_TRUE(SameBytes(trace.body, data_));
}

TEST_F(WynHttpNginx, TheSameComponentServesOneGetAfterAnother) {
  TWynHttp h;
  Prepare(h);
  THttpTrace trace;
  trace.Attach(h);
  EXPECT_EQ(Failure([&] { h.Get(nginx_.Url("missing.bin"), 0); }), "下载失败");
  trace.body.clear();
  EXPECT_EQ(Failure([&] { h.Get(nginx_.Url("file.bin"), 100); }), "");
  EXPECT_TRUE(SameBytes(trace.body, data_.substr(100)));
  EXPECT_TRUE(h.Resume());
}

// An origin that records what reached it: the head of each request, answered with a fixed
// body.
test::TScript RecordingOrigin(const std::string& body) {
  return [body](TPeerConnection& c) {
    c.ReadHead();
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nAccept-Ranges: bytes\r\nConnection: close\r\n\r\n" + body);
  };
}

TEST(WynHttpTinyproxy, AnHttpUrlThroughTheProxyCarriesTheWholeUrl) {
  test::TTinyproxy proxy;
  test::TNginx nginx;
  const std::string data = RandomBytes(1024 * 1024 + 3, 11);
  nginx.AddFile("dir/through.bin", data);
  test::TScriptedServer origin(RecordingOrigin("from the origin"));

  const std::string nginxUrl = nginx.Url("dir/through.bin");
  const std::string originUrl =
      "http://127.0.0.1:" + std::to_string(origin.Port()) + "/scripted/path?q=1";
  struct Case {
    std::string url;
    std::int32_t from;
    std::string body;
    bool resume;
  };
  for (const Case& c : {Case{nginxUrl, 0, data, true}, Case{nginxUrl, 4096, data.substr(4096), true},
                        Case{originUrl, 0, "from the origin", true}}) {
    SCOPED_TRACE(c.url);
    TWynHttp h;
    Prepare(h);
    h.Proxy = "127.0.0.1";
    h.ProxyPort = proxy.Port();
    THttpTrace trace;
    trace.Attach(h);
    EXPECT_EQ(Failure([&] { h.Get(c.url, c.from); }), "") << proxy.Diagnostics();
    EXPECT_TRUE(SameBytes(trace.body, c.body));
    EXPECT_EQ(h.Resume(), c.resume);
    EXPECT_EQ(trace.Lines(TLogType::ltCommand).front(), "GET " + c.url + " HTTP/1.1");
    EXPECT_THAT(trace.Lines(TLogType::ltState), Contains("代理服务器连接完毕"));
  }
  // What the proxy received: the absolute URL in each request line.
  EXPECT_THAT(proxy.RequestLines(),
              ElementsAre("GET " + nginxUrl + " HTTP/1.1", "GET " + nginxUrl + " HTTP/1.1",
                          "GET " + originUrl + " HTTP/1.1"));
  // And what it passed on: the path alone.
  ASSERT_TRUE(origin.WaitForScripts(1));
  EXPECT_THAT(origin.Received(0), ::testing::StartsWith("GET /scripted/path?q=1 HTTP/1.1\r\n"));
}

TEST(WynHttpTinyproxy, ProxyAndServerCredentialsReachThePeersButNotTheLog) {
  test::TTinyproxyOptions options;
  options.BasicAuthUser = "gatekeeper";
  options.BasicAuthPassword = "pr0xy-s3cret";
  test::TTinyproxy proxy(options);
  test::TScriptedServer origin(RecordingOrigin("behind the gate"));
  const std::string url = "http://127.0.0.1:" + std::to_string(origin.Port()) + "/private.bin";
  const std::string user = "Aladdin", password = "open sesame";
  struct Case {
    const char* what;
    std::string proxyPassword;
    std::string failure;
  };
  for (const Case& c : {Case{"the right proxy password", options.BasicAuthPassword, ""},
                        Case{"a wrong proxy password", "wrong-s3cret", kTextDownloadFailed}}) {
    SCOPED_TRACE(c.what);
    TWynHttp h;
    Prepare(h);
    h.Proxy = "127.0.0.1";
    h.ProxyPort = proxy.Port();
    h.ProxyUser = options.BasicAuthUser;
    h.ProxyPassword = c.proxyPassword;
    h.User = user;
    h.Password = password;
    THttpTrace trace;
    trace.Attach(h);
    EXPECT_EQ(Failure([&] { h.Get(url, 0); }), c.failure) << proxy.Diagnostics();
    EXPECT_EQ(trace.body, c.failure.empty() ? "behind the gate" : "");
    // Refused by the proxy itself (tinyproxy answers 401 rather than 407).
    if (!c.failure.empty()) {
      EXPECT_GE(h.ReplyNumber(), 400);
    }
    EXPECT_THAT(trace.Lines(TLogType::ltCommand), Contains("Proxy-Authorization: Basic ****"));
    EXPECT_THAT(trace.Lines(TLogType::ltCommand), Contains("Authorization: Basic ****"));
    for (const auto& [type, text] : trace.log) {
      for (const std::string& secret : {c.proxyPassword, password})
        EXPECT_THAT(text, Not(HasSubstr(secret)));
    }
  }
  // Only the request with the right credentials got through, with the server's credentials.
  ASSERT_TRUE(origin.WaitForScripts(1));
  EXPECT_EQ(origin.Accepted(), 1);
  EXPECT_THAT(origin.Received(0), HasSubstr("\r\nAuthorization: Basic " +
                                            std::string("QWxhZGRpbjpvcGVuIHNlc2FtZQ==") + "\r\n"));
}

// A listening socket on 127.0.0.1 for one passive data connection.
class TDataListener final {
 public:
  TDataListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 1) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw test::EPeerError("no data listener");
    port_ = ntohs(a.sin_port);
  }
  ~TDataListener() { ::close(fd_); }
  TDataListener(const TDataListener&) = delete;
  TDataListener& operator=(const TDataListener&) = delete;
  std::uint16_t Port() const { return port_; }
  // Accepts the data connection and sends bytes over it.
  void Send(const std::string& bytes) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) throw test::EPeerError("no data connection came");
    const int s = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) throw test::EPeerError("accept of the data connection failed");
    std::size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t n = ::send(s, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::close(s);
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A small FTP server for one file in /pub, passive mode only, enough for squid to fetch it.
test::TScript FtpOrigin(const std::string& name, const std::string& content) {
  return [name, content](TPeerConnection& c) {
    c.Send("220 scripted FTP origin\r\n");
    std::unique_ptr<TDataListener> data;
    std::string folder = "/";
    try {
      for (;;) {
        std::string line = c.ReadLine();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        const auto blank = line.find(' ');
        std::string verb = line.substr(0, blank);
        for (auto& ch : verb) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const std::string arg = blank == std::string::npos ? "" : line.substr(blank + 1);
        const bool isFile = arg == name || arg == "/pub/" + name ||
                            (folder == "/pub" && arg == name);
        if (verb == "USER") {
          c.Send("331 Password please\r\n");
        } else if (verb == "PASS") {
          c.Send("230 Logged in\r\n");
        } else if (verb == "SYST") {
          c.Send("215 UNIX Type: L8\r\n");
        } else if (verb == "TYPE") {
          c.Send("200 Type set\r\n");
        } else if (verb == "PWD") {
          c.Send("257 \"" + folder + "\" is the current folder\r\n");
        } else if (verb == "CWD") {
          if (arg == "pub" || arg == "/pub") {
            folder = "/pub";
            c.Send("250 Folder changed\r\n");
          } else if (arg == "/") {
            folder = "/";
            c.Send("250 Folder changed\r\n");
          } else {
            c.Send("550 No such folder\r\n");
          }
        } else if (verb == "SIZE") {
          c.Send(isFile ? "213 " + std::to_string(content.size()) + "\r\n" : "550 No file\r\n");
        } else if (verb == "MDTM") {
          c.Send(isFile ? "213 20210304050607\r\n" : "550 No file\r\n");
        } else if (verb == "EPSV") {
          data = std::make_unique<TDataListener>();
          c.Send("229 Entering Extended Passive Mode (|||" + std::to_string(data->Port()) +
                 "|)\r\n");
        } else if (verb == "PASV") {
          data = std::make_unique<TDataListener>();
          c.Send("227 Entering Passive Mode (127,0,0,1," + std::to_string(data->Port() / 256) +
                 "," + std::to_string(data->Port() % 256) + ")\r\n");
        } else if (verb == "RETR" && isFile && data) {
          c.Send("150 Opening BINARY mode data connection\r\n");
          data->Send(content);
          data.reset();
          c.Send("226 Transfer complete\r\n");
        } else if (verb == "RETR") {
          c.Send("550 No such file\r\n");
        } else if (verb == "QUIT") {
          c.Send("221 Bye\r\n");
          return;
        } else {
          c.Send("502 Not implemented\r\n");
        }
      }
    } catch (const test::EPeerError&) {
      // squid may close the control connection without QUIT.
    }
  };
}

TEST(WynHttpSquid, AnFtpUrlIsFetchedWithTheHttpClientThroughTheProxy) {
  test::TSquid squid;
  const std::string content = RandomBytes(512 * 1024 + 17, 13);
  test::TScriptedServer ftp(FtpOrigin("file.bin", content));
  const std::string url = "ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/pub/file.bin";
  TWynHttp h;
  Prepare(h);
  h.Proxy = "127.0.0.1";
  h.ProxyPort = squid.Port();
  THttpTrace trace;
  trace.Attach(h);
  EXPECT_EQ(Failure([&] { h.Get(url, 0); }), "") << squid.Diagnostics();
  EXPECT_EQ(h.ReplyNumber(), 200);
  EXPECT_TRUE(SameBytes(trace.body, content));
  EXPECT_EQ(h.Size(), static_cast<std::int32_t>(content.size()));
  // squid turns the answer to MDTM into Last-Modified.
  EXPECT_DOUBLE_EQ(h.FileDate(), March4());
  EXPECT_EQ(trace.Lines(TLogType::ltCommand).front(), "GET " + url + " HTTP/1.1");
  EXPECT_THAT(squid.RequestsOnceLogged(1), Contains("GET " + url));
  ASSERT_TRUE(ftp.WaitForScripts(1));
  EXPECT_THAT(ftp.Received(0), HasSubstr("RETR file.bin"));

  // A range from an origin that refuses REST: squid answers with the whole file, which the
  // client reports as no resume.
  TWynHttp ranged;
  Prepare(ranged);
  ranged.Proxy = "127.0.0.1";
  ranged.ProxyPort = squid.Port();
  THttpTrace rangedTrace;
  rangedTrace.Attach(ranged);
  EXPECT_EQ(Failure([&] { ranged.Get(url, 100000); }), "") << squid.Diagnostics();
  EXPECT_EQ(ranged.ReplyNumber(), 200);
  EXPECT_FALSE(ranged.Resume());
  EXPECT_EQ(ranged.Size(), static_cast<std::int32_t>(content.size()));
  EXPECT_TRUE(SameBytes(rangedTrace.body, content));
}

// Only from the start: asked for a range, squid 5.7 restarts the FTP transfer at the range's
// offset (REST) and then skips the offset once more in what it got, so it sends the wrong
// bytes (and fewer than its Content-Length). With an origin that refuses REST it sends the
// whole file with 200 (see the test above).
TEST(WynHttpSquid, AnFtpUrlOfVsftpdThroughTheProxy) {
  test::TSquid squid;
  test::TVsftpd ftp;
  const std::string content = RandomBytes(1024 * 1024 + 41, 19);
  ftp.AddFile("pub/real.bin", content);
  const std::string url = ftp.Url("pub/real.bin");
  TWynHttp h;
  Prepare(h);
  h.Proxy = "127.0.0.1";
  h.ProxyPort = squid.Port();
  THttpTrace trace;
  trace.Attach(h);
  EXPECT_EQ(Failure([&] { h.Get(url, 0); }), "") << squid.Diagnostics();
  EXPECT_TRUE(SameBytes(trace.body, content));
  EXPECT_EQ(h.Size(), static_cast<std::int32_t>(content.size()));
  EXPECT_EQ(h.ReplyNumber(), 200);
  EXPECT_FALSE(h.Resume());  // squid announces no ranges for ftp:// URLs
  EXPECT_EQ(trace.Lines(TLogType::ltCommand).front(), "GET " + url + " HTTP/1.1");
}

TEST(WynHttpSquid, AnHttpUrlThroughTheProxy) {
  test::TSquid squid;
  test::TNginx nginx;
  const std::string data = RandomBytes(2 * 1024 * 1024 + 5, 17);
  nginx.AddFile("via-squid.bin", data);
  const std::string url = nginx.Url("via-squid.bin");
  for (const std::int32_t from : {0, 100000}) {
    SCOPED_TRACE(from);
    TWynHttp h;
    Prepare(h);
    h.Proxy = "127.0.0.1";
    h.ProxyPort = squid.Port();
    h.NoCache = true;
    THttpTrace trace;
    trace.Attach(h);
    EXPECT_EQ(Failure([&] { h.Get(url, from); }), "") << squid.Diagnostics();
    EXPECT_TRUE(SameBytes(trace.body, data.substr(static_cast<std::size_t>(from))));
    EXPECT_EQ(h.Size(), static_cast<std::int32_t>(data.size()));
    EXPECT_EQ(h.ReplyNumber(), from ? 206 : 200);
    EXPECT_EQ(h.Resume(), true);
    EXPECT_EQ(trace.Lines(TLogType::ltCommand).front(), "GET " + url + " HTTP/1.1");
  }
  EXPECT_THAT(squid.RequestsOnceLogged(2), ElementsAre("GET " + url, "GET " + url));
}

}  // namespace
}  // namespace nsk
