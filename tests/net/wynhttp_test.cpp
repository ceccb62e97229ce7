// SPDX-License-Identifier: GPL-2.0-or-later
// The HTTP client against scripted servers: the bytes it sends, how it reads answers that
// real servers give and answers they would not.
#include "net/wynhttp.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/base64.h"
#include "net/chunkeddecoder.h"
#include "net/logsafety.h"
#include "tests/net/httptrace.h"
#include "tests/support/net/scriptedserver.h"

namespace nsk {
namespace {

using namespace std::chrono_literals;
using test::Failure;
using test::THttpTrace;
using test::TPeerConnection;
using test::TPeerScript;
using test::TScriptedServer;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// An independent decoder, to read back what the client encoded.
std::string Base64Decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) break;
    bits = bits << 6 | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

std::string HeaderValue(const std::string& request, const std::string& name) {
  const auto at = request.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "(none)";
  const auto from = at + 4 + name.size();
  return request.substr(from, request.find("\r\n", from) - from);
}

constexpr char kMinimalReply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

void Prepare(TWynHttp& h) {
  h.ConnectTimeOut = 5000;
  h.DataTimeOut = 10000;
}

TEST(Base64, EncodesTheStandardAlphabetWithFill) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
      {std::string("\xff\xfe:\0x", 5), "//46AHg="},
  };
  for (const auto& [plain, encoded] : cases) EXPECT_EQ(Base64Encode(plain), encoded) << plain;
}

TEST(HttpHeaderValues, NumbersSkipWhatIsNotADigitAndOverflowToZero) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {" 5000\r\n", 5000},
      {"5000", 5000},
      {"abc 12x34", 12},
      {"", 0},
      {"none\r\n", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483648},
      {"4294967296", 4294967296},
      {"4294967297", 4294967297},
      {"5368709120", 5368709120},
      {"9223372036854775807", 9223372036854775807},
      {"9223372036854775808", 0},
      {"18446744073709551617", 0},
      {"99999999999999999999", 0},
      {"-5", 5},
      {"00000000000000000042", 42},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(HeaderNumber(text), want) << text;
}

TEST(HttpHeaderValues, DatesAreReadFromTheColumnsOfTheRfc1123Form) {
  TDateTime nov6 = 0;
  ASSERT_TRUE(TryEncodeDate(1994, 11, 6, nov6));
  TDateTime time = 0;
  ASSERT_TRUE(TryEncodeTime(8, 49, 37, 0, time));
  TDateTime leapDay = 0;
  ASSERT_TRUE(TryEncodeDate(2024, 2, 29, leapDay));
  const std::pair<const char*, TDateTime> cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT\r\n", nov6 + time},
      {"sun, 06 nov 1994 08:49:37 gmt", nov6 + time},
      // No zone conversion: the zone text is not read at all.
      {"Sun, 06 Nov 1994 08:49:37 +0800", nov6 + time},
      {"Thu, 29 Feb 2024 00:00:00 GMT", leapDay},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kNoDate},  // RFC 850
      {"Sun Nov  6 08:49:37 1994", kNoDate},        // asctime
      {"Sun, 31 Feb 1994 08:49:37 GMT", kNoDate},
      {"Sun, 06 Xyz 1994 08:49:37 GMT", kNoDate},
      {"Sun, 06 Nov 1994 24:00:00 GMT", kNoDate},
      {"Sun, 06 Nov 1994 08:49:3", kNoDate},
      {"Sun, 0x Nov 1994 08:49:37 GMT", kNoDate},
      {"", kNoDate},
  };
  for (const auto& [text, want] : cases) EXPECT_DOUBLE_EQ(HttpDate(text), want) << text;
}

TEST(ChunkedDecoder, GivesTheBodyHoweverThePiecesAreCut) {
  struct Case {
    std::string encoded, body;
  };
  const Case cases[] = {
      {"5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world"},
      {"5;name=value\r\nhello\r\nA \r\n0123456789\r\n0\r\nTrailer: x\r\n\r\n", "hello0123456789"},
      {"3\nabc\n0\n\n", "abc"},  // bare line feeds
      {"0\r\n\r\nnot body", ""},
      {"1a\r\n" + std::string(26, 'z') + "\r\n0\r\n\r\nafter the end", std::string(26, 'z')},
  };
  for (const auto& c : cases) {
    // Every cut into two pieces, and one byte at a time.
    for (std::size_t cut = 0; cut <= c.encoded.size(); ++cut) {
      TChunkedDecoder d;
      std::string a = c.encoded.substr(0, cut), b = c.encoded.substr(cut);
      std::string got(a.data(), d.Decode(a.data(), a.size()));
      got.append(b.data(), d.Decode(b.data(), b.size()));
      EXPECT_EQ(got, c.body) << c.encoded << " cut at " << cut;
      EXPECT_TRUE(d.Done());
    }
    TChunkedDecoder d;
    std::string got;
    for (char ch : c.encoded)
      if (d.Decode(&ch, 1)) got += ch;
    EXPECT_EQ(got, c.body);
  }
}

TEST(ChunkedDecoder, MalformedFramingKeepsWhatCameBefore) {
  const std::pair<std::string, std::string> cases[] = {
      {"5\r\nhelloX\r\n", "hello"},  // no line end after the data
      {"zz\r\n", ""},
      {"\r\n", ""},
      {"10000000000000\r\n", ""},  // beyond any sensible chunk
      {"5;" + std::string(5000, 'e') + "\r\nhello\r\n", ""},
      {"0\r\n" + std::string(70000, 't'), ""},  // endless trailer
  };
  for (const auto& [encoded, kept] : cases) {
    TChunkedDecoder d;
    std::string bytes = encoded;
    EXPECT_EQ(std::string(bytes.data(), d.Decode(bytes.data(), bytes.size())), kept)
        << encoded.substr(0, 40);
    EXPECT_TRUE(d.Malformed()) << encoded.substr(0, 40);
  }
}

TEST(WynHttp, TheRequestOfARangedGetIsExactlyTheseBytes) {
  TScriptedServer server(TPeerScript().ReadHead().Send(kMinimalReply));
  TWynHttp h;
  Prepare(h);
  THttpTrace trace;
  trace.Attach(h);
  h.Referer = "http://pages.example/list.html";
  h.UserAgent = "NetSkimbler/1.10";
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/dir/file.bin";
  EXPECT_EQ(Failure([&] { h.Get(url, 1000); }), "");
  ASSERT_TRUE(server.WaitForScripts(1));
  EXPECT_EQ(server.Received(0),
            "GET /dir/file.bin HTTP/1.1\r\n"
            "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"
            "Accept: */*\r\n"
            "Referer: http://pages.example/list.html\r\n"
            "User-Agent: NetSkimbler/1.10\r\n"
            "Connection: close\r\n"
            "Range: bytes=1000-\r\n"
            "\r\n");
  // Each line is logged as a command, in order, once it has gone out.
  EXPECT_THAT(trace.Lines(TLogType::ltCommand),
              ElementsAre("GET /dir/file.bin HTTP/1.1",
                          "Host: 127.0.0.1:" + std::to_string(server.Port()), "Accept: */*",
                          "Referer: http://pages.example/list.html",
                          "User-Agent: NetSkimbler/1.10", "Connection: close",
                          "Range: bytes=1000-"));
}

TEST(WynHttp, RequestVariants) {
  TScriptedServer server(TPeerScript().ReadHead().Send(kMinimalReply));
  const std::string port = std::to_string(server.Port());
  const std::string origin = "http://127.0.0.1:" + port;
  const std::string host = "Host: 127.0.0.1:" + port + "\r\n";
  struct Case {
    const char* name;
    std::string url;
    std::int64_t from;
    std::function<void(TWynHttp&)> setup;
    std::string request;  // through the blank line
    std::string wantUrl;
  };
  auto viaProxy = [&](TWynHttp& h) {
    h.Proxy = "127.0.0.1";
    h.ProxyPort = server.Port();
  };
  const Case cases[] = {
      {"plain, from 0: no Range line", origin + "/a.bin", 0, nullptr,
       "GET /a.bin HTTP/1.1\r\n" + host + "Accept: */*\r\nConnection: close\r\n\r\n",
       origin + "/a.bin"},
      {"through a proxy the whole URL is the target", "http://files.example:8080/d/a.bin?x=1#f",
       5, viaProxy,
       "GET http://files.example:8080/d/a.bin?x=1%23f HTTP/1.1\r\nHost: files.example:8080\r\n"
       "Accept: */*\r\nConnection: close\r\nRange: bytes=5-\r\n\r\n",
       "http://files.example:8080/d/a.bin?x=1#f"},
      {"no path", origin, 0, nullptr,
       "GET / HTTP/1.1\r\n" + host + "Accept: */*\r\nConnection: close\r\n\r\n",
       origin + "/"},
      {"an offset beyond 4 GiB", origin + "/big.iso", 5368709119, nullptr,
       "GET /big.iso HTTP/1.1\r\n" + host + "Accept: */*\r\nConnection: close\r\n"
       "Range: bytes=5368709119-\r\n\r\n",
       origin + "/big.iso"},
      {"no path through a proxy", "http://files.example", 0, viaProxy,
       "GET http://files.example/ HTTP/1.1\r\nHost: files.example\r\nAccept: */*\r\n"
       "Connection: close\r\n\r\n",
       "http://files.example/"},
      {"the host's slash only", origin + "/", 0, nullptr,
       "GET / HTTP/1.1\r\n" + host + "Accept: */*\r\nConnection: close\r\n\r\n",
       origin + "/"},
      {"no cache, credentials for proxy and server", origin + "/p", 0,
       [](TWynHttp& h) {
         h.NoCache = true;
         h.ProxyUser = "proxyuser";
         h.ProxyPassword = "s3cret";
         h.User = "Aladdin";
         h.Password = "open sesame";
       },
       "GET /p HTTP/1.1\r\n" + host + "Accept: */*\r\nPragma: no-cache\r\n"
       "Proxy-Authorization: Basic cHJveHl1c2VyOnMzY3JldA==\r\n"
       "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\nConnection: close\r\n\r\n",
       origin + "/p"},
      {"bytes that may not stand in a request line are escaped, escapes stay",
       origin + "/a b/%E6%B5%8B 文.bin?q=a b&r=100%", 0, nullptr,
       "GET /a%20b/%E6%B5%8B%20%E6%96%87.bin?q=a%20b&r=100%25 HTTP/1.1\r\n" + host +
           "Accept: */*\r\nConnection: close\r\n\r\n",
       origin + "/a b/%E6%B5%8B 文.bin?q=a b&r=100%"},
      {"to a proxy only the path is escaped, and the scheme's port is not named",
       "http://files.example:80/a b.bin", 0, viaProxy,
       "GET http://files.example:80/a%20b.bin HTTP/1.1\r\nHost: files.example\r\n"
       "Accept: */*\r\nConnection: close\r\n\r\n",
       "http://files.example:80/a b.bin"},
      {"a password without a user sends no Authorization", origin + "/p", 0,
       [](TWynHttp& h) { h.Password = "alone"; },
       "GET /p HTTP/1.1\r\n" + host + "Accept: */*\r\nConnection: close\r\n\r\n",
       origin + "/p"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TWynHttp h;
    Prepare(h);
    if (c.setup) c.setup(h);
    EXPECT_EQ(Failure([&] { h.Get(c.url, c.from); }), "");
    ASSERT_TRUE(server.WaitForScripts(index + 1));
    EXPECT_EQ(server.Received(index), c.request);
    EXPECT_EQ(h.URL(), c.wantUrl);
    ++index;
  }
}

TEST(WynHttp, LongCredentialsGoOutAsOneBase64Line) {
  TScriptedServer server(TPeerScript().ReadHead().Send(kMinimalReply));
  TWynHttp h;
  Prepare(h);
  h.User = std::string(300, 'u') + "\xe4\xb8\xad";
  h.Password = std::string(517, 'p') + ":";
  h.ProxyUser = std::string(1000, 'x');
  h.ProxyPassword = "y";
  EXPECT_EQ(Failure([&] { h.Get("http://127.0.0.1:" + std::to_string(server.Port()) + "/", 0); }),
            "");
  ASSERT_TRUE(server.WaitForScripts(1));
  const std::string request = server.Received(0);
  const std::pair<std::string, std::string> headers[] = {
      {"Authorization", h.User + ":" + h.Password},
      {"Proxy-Authorization", h.ProxyUser + ":" + h.ProxyPassword}};
  for (const auto& [name, credentials] : headers) {
    const std::string value = HeaderValue(request, name);
    ASSERT_EQ(value.substr(0, 6), "Basic ") << name;
    const std::string code = value.substr(6);
    EXPECT_EQ(code.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos)
        << name;
    EXPECT_EQ(Base64Decode(code), credentials) << name;
  }
}

TEST(LogSafety, SecretsInCommandsAndHeadersAreMaskedWhateverTheLetterCase) {
  const std::pair<std::string, std::string> commands[] = {
      {"PASS me@example.org", "PASS ****"},
      {"pass two words", "pass ****"},
      {"PASS ", "PASS ****"},
      {"USER anonymous@ftp.example.org", "USER anonymous@ftp.example.org"},
      {"PASV", "PASV"},
      {"PASSWORD-LIKE x", "PASSWORD-LIKE x"},
  };
  for (const auto& [command, logged] : commands) EXPECT_EQ(CommandForLog(command), logged);
  const std::pair<std::string, std::string> headers[] = {
      {"Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", "Authorization: Basic ****"},
      {"proxy-authorization: basic cHJveHl1c2VyOnMzY3JldA==", "proxy-authorization: basic ****"},
      {"Proxy-Authorization:Basic eA==", "Proxy-Authorization: Basic ****"},
      {"Authorization: opaque-token", "Authorization: ****"},
      {"X-Authorization: Basic abc", "X-Authorization: Basic abc"},
      {"Referer: http://user:pw@pages.example/", "Referer: http://user:pw@pages.example/"},
      {"GET /Authorization: HTTP/1.1", "GET /Authorization: HTTP/1.1"},
  };
  for (const auto& [line, logged] : headers) EXPECT_EQ(HeaderForLog(line), logged);
  // A login in a redirect target the server names is not logged in clear either.
  const std::pair<std::string, std::string> replies[] = {
      {"Location: http://bob:p%40ss@h:8080/a.bin\r\n", "Location: http://bob:****@h:8080/a.bin\r\n"},
      {"location:ftp://u:pw@h/x", "location:ftp://u:****@h/x"},
      {"Content-Location: http://u:pw@h/", "Content-Location: http://u:****@h/"},
      {"Location: /relative/path\r\n", "Location: /relative/path\r\n"},
      {"X-Location: http://u:pw@h/", "X-Location: http://u:pw@h/"},
      {"Server: nginx\r\n", "Server: nginx\r\n"},
  };
  for (const auto& [line, logged] : replies) EXPECT_EQ(ServerLineForLog(line), logged);
}

TEST(WynHttp, CredentialsGoOutInFullButAreLoggedMasked) {
  TScriptedServer server(TPeerScript().ReadHead().Send(kMinimalReply));
  struct Case {
    const char* name;
    bool viaProxy;
  };
  const std::string user = "Aladdin", password = "open sesame!";
  const std::string proxyUser = "gatekeeper", proxyPassword = "pr0xy-s3cret";
  int index = 0;
  for (const Case& c : {Case{"to the server", false}, Case{"through a proxy", true}}) {
    SCOPED_TRACE(c.name);
    TWynHttp h;
    Prepare(h);
    THttpTrace trace;
    trace.Attach(h);
    h.User = user;
    h.Password = password;
    if (c.viaProxy) {
      h.Proxy = "127.0.0.1";
      h.ProxyPort = server.Port();
      h.ProxyUser = proxyUser;
      h.ProxyPassword = proxyPassword;
    }
    EXPECT_EQ(Failure([&] {
                h.Get("http://127.0.0.1:" + std::to_string(server.Port()) + "/secret.bin", 0);
              }),
              "");
    ASSERT_TRUE(server.WaitForScripts(index + 1));
    const std::string request = server.Received(index++);
    EXPECT_EQ(Base64Decode(HeaderValue(request, "Authorization").substr(6)), user + ":" + password);
    EXPECT_EQ(HeaderValue(request, "Proxy-Authorization") == "(none)", !c.viaProxy);
    if (c.viaProxy) {
      EXPECT_EQ(Base64Decode(HeaderValue(request, "Proxy-Authorization").substr(6)),
                proxyUser + ":" + proxyPassword);
    }

    std::vector<std::string> masked = {"Authorization: Basic ****"};
    if (c.viaProxy) masked.insert(masked.begin(), "Proxy-Authorization: Basic ****");
    std::vector<std::string> credentialLines;
    for (const auto& line : trace.Lines(TLogType::ltCommand))
      if (line.find("Authorization") != std::string::npos) credentialLines.push_back(line);
    EXPECT_EQ(credentialLines, masked);
    // Neither the passwords nor their encoded forms show anywhere in the log.
    for (const auto& [type, text] : trace.log) {
      for (const std::string& secret :
           {password, proxyPassword, Base64Encode(user + ":" + password),
            Base64Encode(proxyUser + ":" + proxyPassword)})
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
  }
}

TEST(WynHttp, ControlCharactersInTheRequestSendNothing) {
  TScriptedServer server(TPeerScript().ReadHead().Send(kMinimalReply));
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.Port());
  struct Case {
    const char* name;
    std::string url;
    std::function<void(TWynHttp&)> setup;
  };
  auto viaProxy = [&](TWynHttp& h) {
    h.Proxy = "127.0.0.1";
    h.ProxyPort = server.Port();
  };
  const Case cases[] = {
      {"a line break in the path", origin + "/a\r\nX-Injected: 1", nullptr},
      {"a bare line feed in the query", origin + "/a?x=1\nb", nullptr},
      {"a NUL byte in the path", origin + std::string("/a\0b", 4), nullptr},
      {"DEL in the path", origin + "/a\x7f", nullptr},
      {"a tab in the host", "http://127.0.0.1\t:" + std::to_string(server.Port()) + "/a",
       nullptr},
      {"a line break in the URL sent to a proxy", "http://files.example/a\r\nb", viaProxy},
      {"a line break in the referer", origin + "/a",
       [](TWynHttp& h) { h.Referer = "http://pages.example/\r\nCookie: stolen=1"; }},
      {"an escape in the user agent", origin + "/a",
       [](TWynHttp& h) { h.UserAgent = "NetSkimbler\x1b[31m"; }},
      {"a line break in the user", origin + "/a", [](TWynHttp& h) { h.User = "user\r\n"; }},
      {"a control character in the password", origin + "/a",
       [](TWynHttp& h) {
         h.User = "user";
         h.Password = "pass\x01word";
       }},
      {"a line break in the proxy password", origin + "/a",
       [&](TWynHttp& h) {
         viaProxy(h);
         h.ProxyUser = "gatekeeper";
         h.ProxyPassword = "s3cret\n";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TWynHttp h;
    Prepare(h);
    THttpTrace trace;
    trace.Attach(h);
    if (c.setup) c.setup(h);
    EXPECT_EQ(Failure([&] { h.Get(c.url, 0); }), kTextDownloadFailed);
    EXPECT_THAT(trace.Errors(), ElementsAre(kTextDownloadFailed));
    EXPECT_THAT(trace.Lines(TLogType::ltCommand), IsEmpty());
    EXPECT_THAT(trace.events, IsEmpty());  // not even a look-up
    EXPECT_FALSE(h.Connected());
  }
  EXPECT_EQ(server.Accepted(), 0);

  // Text beyond ASCII is no control character: this request goes out, and it is the first
  // thing the server ever received.
  TWynHttp h;
  Prepare(h);
  h.Referer = "http://pages.example/页面.html";
  EXPECT_EQ(Failure([&] { h.Get(origin + "/文件.bin", 0); }), "");
  ASSERT_TRUE(server.WaitForScripts(1));
  EXPECT_EQ(server.Accepted(), 1);
  EXPECT_THAT(server.Received(0),
              ::testing::StartsWith("GET /%E6%96%87%E4%BB%B6.bin HTTP/1.1\r\nHost: 127.0.0.1:" +
                                    std::to_string(server.Port()) + "\r\n"));
}

TEST(WynHttp, ThePortOfTheUrlWinsAndStaysForLaterUrlsWithout) {
  TScriptedServer server(TPeerScript().ReadHead().Send(kMinimalReply));
  TWynHttp h;
  Prepare(h);
  h.Port = 1;  // an earlier setting the URL overrides
  const std::string port = std::to_string(server.Port());
  EXPECT_EQ(Failure([&] { h.Get("http://127.0.0.1:" + port + "/one", 0); }), "");
  EXPECT_EQ(h.Port, server.Port());
  EXPECT_EQ(h.Host, "127.0.0.1");
  // No host part: the host and the port of the earlier URL are used again.
  EXPECT_EQ(Failure([&] { h.Get("/two", 0); }), "");
  ASSERT_TRUE(server.WaitForScripts(2));
  EXPECT_THAT(server.Received(1),
              ::testing::StartsWith("GET /two HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nAc"));
  EXPECT_EQ(h.URL(), "/two");

  TWynHttp fresh;
  fresh.Proxy = "127.0.0.1";
  fresh.ProxyPort = server.Port();
  EXPECT_EQ(Failure([&] { fresh.Get("http://files.example/x", 0); }), "");
  EXPECT_EQ(fresh.Port, 80);
  EXPECT_EQ(Failure([&] { fresh.Get("http://files.example:8080/x", 0); }), "");
  EXPECT_EQ(fresh.Port, 8080);
  EXPECT_EQ(fresh.Host, "files.example");
}

TEST(WynHttp, APortThatIsNotANumberFailsBeforeAnythingHappens) {
  TScriptedServer server(TPeerScript().ReadHead().Send(kMinimalReply));
  const std::pair<std::string, std::string> cases[] = {
      {"http://127.0.0.1:8o/x", "'8o' is not a valid integer value"},
      {"http://127.0.0.1:/x", "'' is not a valid integer value"},
      // A login comes before the port and is not part of it.
      {"http://user:secret@127.0.0.1:8o/x", "'8o' is not a valid integer value"},
      {"http://127.0.0.1:99999/x", "'99999' is not a valid port number"},
  };
  for (const auto& [url, message] : cases) {
    TWynHttp h;
    Prepare(h);
    THttpTrace trace;
    trace.Attach(h);
    try {
      h.Get(url, 0);
      ADD_FAILURE() << url << " was fetched";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
    EXPECT_THAT(trace.events, IsEmpty()) << url;
    EXPECT_THAT(trace.log, IsEmpty()) << url;
  }
  EXPECT_EQ(server.Accepted(), 0);
}

// One answer, fed to the client in fragments.
struct TAnswerCase {
  const char* name;
  std::int64_t from;
  std::string reply;
  std::int64_t size;
  bool resume;
  TDateTime date;
  std::string location;
  std::vector<std::string> events;  // after OnResponse
  std::string body;
  std::string failure;
  std::vector<std::string> errors;
};

TDateTime Nov6() {
  TDateTime d = 0, t = 0;
  TryEncodeDate(1994, 11, 6, d);
  TryEncodeTime(8, 49, 37, 0, t);
  return d + t;
}

const std::vector<std::string> kBodyEvents = {"OnGetResumeState", "OnGetFileSize",
                                              "OnGetFileDate", "OnReceive", "OnPacketRecvd"};

TEST(WynHttp, WhatTheResponseHeaderTells) {
  // Most bodies here are shorter than their length: the Get fails once the server closed.
  const std::string kShort = kTextDownloadFailed;
  const std::string kSize = kTextHttpSizeInvalid;
  const TAnswerCase cases[] = {
      {"lower-case names", 0,
       "HTTP/1.1 200 OK\r\ncontent-length: 5000\r\naccept-ranges: bytes\r\n\r\nhello", 5000,
       true, kNoDate, "", kBodyEvents, "hello", kShort, {kShort}},
      {"no blank after the colon", 0,
       "HTTP/1.1 200 OK\r\nContent-Length:5000\r\nAccept-Ranges:bytes\r\nLast-Modified:Sun, 06 "
       "Nov 1994 08:49:37 GMT\r\n\r\nhello",
       0, false, kNoDate, "", kBodyEvents, "hello", "", {}},
      {"206 with the total after the slash", 100,
       "HTTP/1.1 206 Partial Content\r\nContent-Length: 4900\r\nContent-Range: bytes "
       "100-4999/5000\r\n\r\nbody",
       5000, true, kNoDate, "", kBodyEvents, "body", kShort, {kShort}},
      {"200 to a ranged request", 100,
       "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: 5000\r\n\r\nwhole", 5000,
       false, kNoDate, "", kBodyEvents, "whole", kShort, {kShort}},
      {"206 of a range that begins elsewhere", 100,
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4999/5000\r\n\r\nx", 5000, false,
       kNoDate, "", kBodyEvents, "x", kShort, {kShort}},
      {"206 without a total", 100,
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-4999/*\r\nContent-Length: "
       "4900\r\n\r\n",
       0, true, kNoDate, "", {"OnGetResumeState", "OnGetFileSize", "OnGetFileDate", "OnReceive"},
       "", kShort, {kShort}},
      {"a length beyond 32 bits", 0, "HTTP/1.1 200 OK\r\nContent-Length: 4294967297\r\n\r\nx",
       4294967297, false, kNoDate, "", kBodyEvents, "x", kShort, {kShort}},
      {"a length of 2 GiB", 0, "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\nx",
       2147483648, false, kNoDate, "", kBodyEvents, "x", kShort, {kShort}},
      {"a length beyond 63 bits is none", 0,
       "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\nx", 0, false, kNoDate,
       "", {}, "", kSize, {kSize}},
      {"a total of 2 GiB", 100,
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes "
       "100-2147483647/2147483648\r\n\r\nx",
       2147483648, true, kNoDate, "", kBodyEvents, "x", kShort, {kShort}},
      {"a range beyond 4 GiB of a 5 GiB file", 4294967396,
       "HTTP/1.1 206 Partial Content\r\nContent-Length: 1073741724\r\nContent-Range: bytes "
       "4294967396-5368709119/5368709120\r\n\r\nx",
       5368709120, true, kNoDate, "", kBodyEvents, "x", kShort, {kShort}},
      {"a range beyond 4 GiB that begins elsewhere", 4294967396,
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes "
       "100-5368709119/5368709120\r\n\r\nx",
       5368709120, false, kNoDate, "", kBodyEvents, "x", kShort, {kShort}},
      {"the largest length", 0, "HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\nx",
       2147483647, false, kNoDate, "", kBodyEvents, "x", kShort, {kShort}},
      {"two different lengths", 0,
       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 20\r\n\r\nx", 0, false,
       kNoDate, "", {}, "", kSize, {kSize}},
      {"Last-Modified in RFC 1123 form", 0,
       "HTTP/1.1 200 OK\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\nx", 0, false,
       Nov6(), "", kBodyEvents, "x", "", {}},
      {"Last-Modified in RFC 850 form", 0,
       "HTTP/1.1 200 OK\r\nLast-Modified: Sunday, 06-Nov-94 08:49:37 GMT\r\n\r\nx", 0, false,
       kNoDate, "", kBodyEvents, "x", "", {}},
      {"a relative redirect is reported unchanged", 0,
       "HTTP/1.1 302 Found\r\nLocation: /Other/Place?a=1\r\nContent-Length: 0\r\n\r\n", 0,
       false, kNoDate, "/Other/Place?a=1", {"OnRedirect"}, "", "下载失败", {}},
      {"a redirect status without a Location", 0, "HTTP/1.1 301 Moved\r\n\r\n", 0, false,
       kNoDate, "", {}, "", "下载失败", {}},
      {"a Location of a 2xx answer is no redirect", 0,
       "HTTP/1.1 200 OK\r\nLocation: /else\r\n\r\nx", 0, false, kNoDate, "/else", kBodyEvents,
       "x", "", {}},
      {"a client or server error", 0,
       "HTTP/1.1 404 Not Found\r\nLocation: /gone\r\nContent-Length: 9\r\n\r\nnot found", 9,
       false, kNoDate, "", {"OnError"}, "", "下载失败", {"客户或服务器端错误"}},
      {"an interim answer comes first", 0,
       "HTTP/1.1 100 Continue\r\nContent-Length: 999\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: "
       "3\r\n\r\nabc",
       3, false, kNoDate, "", kBodyEvents, "abc", "", {}},
      {"a status line without a reason", 0, "HTTP/1.1 200\r\nContent-Length: 3\r\n\r\nabc", 3,
       false, kNoDate, "", kBodyEvents, "abc", "", {}},
      {"bare line feeds", 0, "HTTP/1.1 200 OK\nContent-Length: 3\n\nabc", 3, false, kNoDate, "",
       kBodyEvents, "abc", "", {}},
      {"a chunked body comes without its framing", 0,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;x=y\r\n "
       "world\r\n0\r\nTrailer: z\r\n\r\n",
       0, false, kNoDate, "", kBodyEvents, "hello world", "", {}},
      {"a negative length", 0, "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello", 0, false,
       kNoDate, "", {}, "", kSize, {kSize}},
      {"a length that is no number", 0, "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello",
       0, false, kNoDate, "", {}, "", kSize, {kSize}},
      {"an empty length", 0, "HTTP/1.1 200 OK\r\nContent-Length: \r\n\r\nhello", 0, false,
       kNoDate, "", {}, "", kSize, {kSize}},
      {"a list of differing lengths", 0,
       "HTTP/1.1 200 OK\r\nContent-Length: 5, 6\r\n\r\nhello", 0, false, kNoDate, "", {}, "",
       kSize, {kSize}},
      {"a list of equal lengths, and the same length twice", 0,
       "HTTP/1.1 200 OK\r\nContent-Length: 5 , 5\r\nContent-Length: 5\r\n\r\nhello", 5,
       false, kNoDate, "", kBodyEvents, "hello", "", {}},
      {"bytes beyond the length are no part of the body", 0,
       "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", 3, false, kNoDate, "",
       kBodyEvents, "abc", "", {}},
      {"an empty body", 0, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 0, false, kNoDate,
       "", {"OnGetResumeState", "OnGetFileSize", "OnGetFileDate", "OnReceive"}, "", "", {}},
      {"chunked wins over a length before it", 0,
       "HTTP/1.1 200 OK\r\nContent-Length: 20\r\nTransfer-Encoding: chunked\r\n\r\n"
       "5\r\nhello\r\n0\r\n\r\n",
       0, false, kNoDate, "", kBodyEvents, "hello", "", {}},
      {"chunked wins over a length after it, even one that is no length", 0,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: -5\r\n"
       "Content-Length: 7\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       0, false, kNoDate, "", kBodyEvents, "hello", "", {}},
      {"a chunked 206 keeps its total", 100,
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-104/5000\r\nContent-Length: "
       "99\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       5000, true, kNoDate, "", kBodyEvents, "hello", "", {}},
      {"a chunked body that ends before its last chunk", 0,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", 0, false,
       kNoDate, "", kBodyEvents, "hello", kShort, {kShort}},
      {"a 206 whose length is not its range's", 100,
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-199/5000\r\nContent-Length: "
       "50\r\n\r\nx",
       0, true, kNoDate, "", {}, "", kSize, {kSize}},
      {"a 206 whose range ends before it begins", 100,
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-99/5000\r\n\r\nx", 0,
       true, kNoDate, "", {}, "", kSize, {kSize}},
      {"a 206 whose range ends beyond its total", 100,
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-5000/5000\r\n\r\nx", 0,
       true, kNoDate, "", {}, "", kSize, {kSize}},
      {"a 206 with a negative total", 100,
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-199/-5\r\n\r\nx", 0, true,
       kNoDate, "", {}, "", kSize, {kSize}},
      {"a whole 206 range", 100,
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-104/105\r\nContent-Length: "
       "5\r\n\r\nhello",
       105, true, kNoDate, "", kBodyEvents, "hello", "", {}},
      {"a chunked body with broken framing", 0,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello!\r\n", 0, false, kNoDate,
       "", kBodyEvents, "hello", "下载失败", {"下载失败"}},
      {"a status that is not a number", 0, "ICY 2OO OK\r\n\r\nnot http", 0, false, kNoDate, "",
       {}, "", "下载失败", {"下载失败"}},
      {"a protocol switch nobody asked for", 0,
       "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nbinary", 0, false, kNoDate, "", {},
       "", "下载失败", {"下载失败"}},
  };
  for (std::size_t piece : {std::size_t(0), std::size_t(7)}) {
    std::vector<test::TScript> scripts;
    for (const auto& c : cases) {
      // A client that gives up on an answer closes while the rest is still coming.
      scripts.push_back([reply = c.reply, piece](TPeerConnection& conn) {
        conn.ReadHead();
        try {
          if (piece)
            conn.SendPieces(reply, piece, 1ms);
          else
            conn.Send(reply);
        } catch (const test::EPeerError&) {
        }
      });
    }
    TScriptedServer server(scripts);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (piece ? " (in pieces)" : " (at once)"));
      TWynHttp h;
      Prepare(h);
      THttpTrace trace;
      trace.Attach(h);
      EXPECT_EQ(Failure([&] {
                  h.Get("http://127.0.0.1:" + std::to_string(server.Port()) + "/f", c.from);
                }),
                c.failure);
      EXPECT_EQ(h.Size(), c.size);
      EXPECT_EQ(h.Resume(), c.resume);
      EXPECT_DOUBLE_EQ(h.FileDate(), c.date);
      EXPECT_EQ(h.Location(), c.location);
      std::vector<std::string> want = {"OnHostResolving", "OnHostResolved", "OnConnecting",
                                       "OnConnected",     "OnRequest",      "OnResponse"};
      want.insert(want.end(), c.events.begin(), c.events.end());
      EXPECT_THAT(trace.events, ElementsAreArray(want));
      EXPECT_EQ(trace.body, c.body);
      EXPECT_THAT(trace.Errors(), ElementsAreArray(c.errors));
      EXPECT_FALSE(h.Connected());
    }
  }
}

TEST(WynHttp, EveryReplyLineIsLoggedAsTheServers) {
  TScriptedServer server(TPeerScript().ReadHead().Send(
      "HTTP/1.1 200 OK\r\nServer: scripted\r\nContent-Length: 2\r\n\r\nok"));
  TWynHttp h;
  Prepare(h);
  THttpTrace trace;
  trace.Attach(h);
  EXPECT_EQ(Failure([&] { h.Get("http://127.0.0.1:" + std::to_string(server.Port()) + "/", 0); }),
            "");
  EXPECT_EQ(h.ReplyNumber(), 200);
  EXPECT_THAT(trace.Lines(TLogType::ltServer),
              ElementsAre("HTTP/1.1 200 OK", "Server: scripted", "Content-Length: 2"));
}

TEST(WynHttp, BodyBytesThatCameWithTheHeaderGoFirst) {
  TScriptedServer server(TPeerScript()
                             .ReadHead()
                             .Send("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nfirst")
                             .Pause(100ms)
                             .Send("-second"));
  TWynHttp h;
  Prepare(h);
  THttpTrace trace;
  trace.Attach(h);
  EXPECT_EQ(Failure([&] { h.Get("http://127.0.0.1:" + std::to_string(server.Port()) + "/", 0); }),
            "");
  EXPECT_EQ(trace.body, "first-second");
  ASSERT_GE(trace.packets.size(), 2u);
  EXPECT_EQ(trace.packets[0], 5u);
  EXPECT_EQ(h.BytesRecvd(), 12);
}

TEST(WynHttp, FailuresOfTheServer) {
  const std::string filler = "X-Filler: " + std::string(100, 'f') + "\r\n";
  std::string endlessHead = "HTTP/1.1 200 OK\r\n";
  while (endlessHead.size() < 80 * 1024) endlessHead += filler;
  struct Case {
    const char* name;
    test::TScript script;
    std::vector<std::string> events;  // after OnResponse
    std::string body;
    std::string failure;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"closes in the header", TPeerScript().ReadHead().Send("HTTP/1.1 200 OK\r\nContent-Le"),
       {}, "", "操作失败", {"操作失败"}},
      {"closes before answering", TPeerScript().ReadHead(), {}, "", "操作失败", {"操作失败"}},
      {"resets in the header", TPeerScript().ReadHead().Send("HTTP/1.1 200 OK\r\n").Reset(), {},
       "", "Socket错误", {"Socket错误"}},
      {"stalls in the header",
       TPeerScript().ReadHead().Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n").Stall(), {}, "",
       "操作超时", {"操作超时"}},
      {"stalls in the body",
       TPeerScript().ReadHead().Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc").Stall(),
       kBodyEvents, "abc", "操作超时", {"操作超时"}},
      {"closes early in the body: what came is not the whole body",
       TPeerScript().ReadHead().Send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nabc"),
       kBodyEvents, "abc", "下载失败", {"下载失败"}},
      {"closes early in a range's body",
       TPeerScript().ReadHead().Send(
           "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/5000\r\n\r\nabc"),
       kBodyEvents, "abc", "下载失败", {"下载失败"}},
      {"keeps the connection open after the whole body",
       TPeerScript().ReadHead().Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc").Stall(),
       kBodyEvents, "abc", "", {}},
      {"a header block without end", TPeerScript().ReadHead().Send(endlessHead).Stall(), {}, "",
       "下载失败", {"下载失败"}},
      {"a header line without end",
       TPeerScript().ReadHead().Send("HTTP/1.1 200 OK\r\nX-Long: " + std::string(70000, 'l')).Stall(),
       {}, "", "下载失败", {"下载失败"}},
      {"a status line without end",
       TPeerScript().ReadHead().Send(std::string(70000, 'H')).Stall(), {}, "", "下载失败",
       {"下载失败"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScriptedServer server(c.script);
    TWynHttp h;
    Prepare(h);
    h.DataTimeOut = 300;
    THttpTrace trace;
    trace.Attach(h);
    EXPECT_EQ(Failure([&] { h.Get("http://127.0.0.1:" + std::to_string(server.Port()) + "/", 0); }),
              c.failure);
    std::vector<std::string> want = {"OnHostResolving", "OnHostResolved", "OnConnecting",
                                     "OnConnected",     "OnRequest",      "OnResponse"};
    want.insert(want.end(), c.events.begin(), c.events.end());
    EXPECT_THAT(trace.events, ElementsAreArray(want));
    EXPECT_EQ(trace.body, c.body);
    EXPECT_THAT(trace.Errors(), ElementsAreArray(c.errors));
    // The connection is closed whatever happened: a stalling server sees it at once.
    EXPECT_FALSE(h.Connected());
    EXPECT_TRUE(server.WaitForScripts(1, 5s));
  }
}

TEST(WynHttp, AnAbortFromAHandlerEndsTheGetAndSkipsTheRestOfTheHeaderStage) {
  const std::string reply =
      "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nAccept-Ranges: bytes\r\n\r\nabc";
  const std::vector<std::string> all = {
      "OnHostResolving", "OnHostResolved",   "OnConnecting",  "OnConnected",
      "OnRequest",       "OnResponse",       "OnGetResumeState", "OnGetFileSize",
      "OnGetFileDate",   "OnReceive"};
  // Aborted early, the client sends nothing.
  TScriptedServer server([&reply](TPeerConnection& c) {
    try {
      c.ReadHead();
      c.Send(reply);
    } catch (const test::EPeerError&) {
    }
    c.Stall();
  });
  for (std::size_t at = 3; at < all.size(); ++at) {
    SCOPED_TRACE("abort in " + all[at]);
    TWynHttp h;
    Prepare(h);
    THttpTrace trace;
    trace.Attach(h);
    trace.onEvent = [&](TWynHttp& http, const std::string& name) {
      if (name == all[at]) http.Abort();
    };
    EXPECT_EQ(Failure([&] { h.Get("http://127.0.0.1:" + std::to_string(server.Port()) + "/", 0); }),
              "操作中止");
    EXPECT_THAT(trace.events, ElementsAreArray(all.begin(), all.begin() + at + 1));
    EXPECT_EQ(trace.body, "");
    EXPECT_THAT(trace.Errors(), IsEmpty());
    EXPECT_FALSE(h.Connected());
  }
}

TEST(WynHttp, AnAbortWhileTheHeaderIsAwaitedEndsTheGet) {
  TScriptedServer server(TPeerScript().ReadHead().Send("HTTP/1.1 200 OK\r\n").Stall());
  TWynHttp h;
  Prepare(h);
  THttpTrace trace;
  trace.Attach(h);
  int turns = 0;
  h.OnIdle = [&](TWynSock& s) {
    if (++turns == 50) s.Abort();
  };
  EXPECT_EQ(Failure([&] { h.Get("http://127.0.0.1:" + std::to_string(server.Port()) + "/", 0); }),
            "操作中止");
  EXPECT_EQ(std::count(trace.events.begin(), trace.events.end(), "OnReceive"), 0);
  EXPECT_THAT(trace.Errors(), IsEmpty());
}

TEST(WynHttp, AnAbortFromThePacketHandlerStopsTheBody) {
  TScriptedServer server(TPeerScript()
                             .ReadHead()
                             .Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nfirst")
                             .Pause(50ms)
                             .Send(std::string(100000, 'b'))
                             .Stall());
  TWynHttp h;
  Prepare(h);
  std::string body;
  h.OnPacketRecvd = [&](TWynSock& s, std::int32_t n) {
    body.append(s.Buffer, static_cast<std::size_t>(n));
    s.Abort();
  };
  EXPECT_EQ(Failure([&] { h.Get("http://127.0.0.1:" + std::to_string(server.Port()) + "/", 0); }),
            "操作中止");
  EXPECT_EQ(body, "first");
}

TEST(WynHttp, AReusedComponentKeepsResumeAndDateUntilAnAnswerChangesThem) {
  TScriptedServer server(std::vector<test::TScript>{
      TPeerScript().ReadHead().Send(
          "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: 9\r\nLast-Modified: Sun, "
          "06 Nov 1994 08:49:37 GMT\r\n\r\n123456789"),
      TPeerScript().ReadHead().Send("HTTP/1.1 200 OK\r\n\r\n"),
      TPeerScript().ReadHead().Send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd")});
  TWynHttp h;
  Prepare(h);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  EXPECT_EQ(Failure([&] { h.Get(url, 0); }), "");
  EXPECT_TRUE(h.Resume());
  EXPECT_EQ(h.Size(), 9);
  EXPECT_EQ(Failure([&] { h.Get(url, 0); }), "");
  EXPECT_TRUE(h.Resume());
  EXPECT_DOUBLE_EQ(h.FileDate(), Nov6());
  EXPECT_EQ(h.Size(), 0);  // learnt afresh every time
  // A ranged request answered without 206 clears it.
  EXPECT_EQ(Failure([&] { h.Get(url, 10); }), "");
  EXPECT_FALSE(h.Resume());
  EXPECT_EQ(h.Size(), 4);  // a 200 answer's length is the whole file's
  EXPECT_EQ(h.RangeStart(), 10);
}

}  // namespace
}  // namespace nsk
