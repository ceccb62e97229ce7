// SPDX-License-Identifier: GPL-2.0-or-later
// The HTTP client over TLS against real servers on loopback: nginx with certificates made by
// the test (good ones and ones that must be refused), and tinyproxy and squid as CONNECT
// proxies.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/wynhttp.h"
#include "tests/net/httptrace.h"
#include "tests/support/net/nginx.h"
#include "tests/support/net/scriptedserver.h"
#include "tests/support/net/squid.h"
#include "tests/support/net/testcerts.h"
#include "tests/support/net/tinyproxy.h"

namespace nsk {
namespace {

using test::Failure;
using test::THttpTrace;
using test::TTestCertificates;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Seeding the generator makes the bytes a pure function of n and seed, so the file handed to the
// server and the body the test expects are one and the same string; each char keeps only the low
// byte of the generator's output.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  // Only the two sizes and the first differing index are reported, rather than megabytes of bytes.
  // For example, got "abcX" against want "abcd" stops at index 3.
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                       << ", first difference at " << at;
}

// Reads the whole file in binary. A file that cannot be opened reads as an empty string, because
// nothing is inserted into the stream.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Generous limits of 10 s to connect and 20 s of silence. These are milliseconds, as the handshake
// test below shows with a 300 ms limit that takes at least 250 ms.
void Prepare(TWynHttp& h) {
  h.ConnectTimeOut = 10000;
  h.DataTimeOut = 20000;
}

// A site that serves TLS with the given certificate and key. The extra text is added to that site
// as further server directives.
test::TNginxSite TlsSite(const test::TCertFiles& files, std::string extra = "") {
  test::TNginxSite site;
  site.Certificate = files.Certificate;
  site.Key = files.Key;
  site.Extra = std::move(extra);
  return site;
}

// Options whose only site is the TLS one with these files.
test::TNginxOptions TlsOptions(const test::TCertFiles& files) {
  test::TNginxOptions o;
  o.Site = TlsSite(files);
  return o;
}

std::string WithHost(std::string url, const std::string& host) {
  const auto at = url.find("127.0.0.1");
  return url.replace(at, 9, host);
}

// Log lines that tell of the handshake.
bool HasLineStartingWith(const std::vector<std::string>& lines, const std::string& head) {
  // rfind with start 0 can only match at position 0, so this is a prefix test.
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.rfind(head, 0) == 0; });
}

// Each test gets its own nginx with two TLS sites that both carry the valid certificate.
class WynHttpsNginx : public ::testing::Test {
 protected:
  // The main site keeps nginx's default protocols, so the client and server settle on TLS 1.3
  // there. The second site is limited to TLS 1.2.
  static test::TNginxOptions Options() {
    test::TNginxOptions o = TlsOptions(TTestCertificates::Shared().Valid());
    // The mirror speaks TLS 1.2 only.
    o.Second = TlsSite(TTestCertificates::Shared().Valid(), "ssl_protocols TLSv1.2;");
    return o;
  }
  // The same file is fetched from both sites in the tests below.
  void SetUp() override { nginx_.AddFile("file.bin", data_); }
  // 2 MiB plus 4321 bytes, an odd size, so the last read cannot come out even with any
  // power-of-two buffer. Seed 5 fixes the content.
  const std::string data_ = RandomBytes(2 * 1024 * 1024 + 4321, 5);
  // Constructed with the fixture, so the server is already running when SetUp adds the file.
  test::TNginx nginx_{Options()};
};

TEST_F(WynHttpsNginx, WholeFilesAndRangesOverTls12And13ForAnAddressAndAName) {
  // An offset that lines up with nothing: 2101473 / 3 + 11 = 700502.
  const std::int32_t middle = static_cast<std::int32_t>(data_.size() / 3 + 11);
  struct Case {
    bool second;
    const char* host;
    std::int32_t from;
    const char* protocol;
  };
  // Each of site, host form and start offset takes both of its values twice across the four cases,
  // so no single one of them decides the outcome.
  for (const Case c : {Case{false, "127.0.0.1", 0, "TLSv1.3"}, Case{false, "localhost", middle, "TLSv1.3"},
                       Case{true, "127.0.0.1", middle, "TLSv1.2"}, Case{true, "localhost", 0, "TLSv1.2"}}) {
    SCOPED_TRACE(std::string(c.host) + (c.second ? " TLS 1.2" : " TLS 1.3") + " from " +
                 std::to_string(c.from));
    TWynHttp h;
    Prepare(h);
    THttpTrace trace;
    trace.Attach(h);
    const std::string url = WithHost(nginx_.Url("file.bin", c.second), c.host);
    // Failure yields "" when the Get raised nothing. The server's diagnostics are printed only
    // when the check fails.
    EXPECT_EQ(Failure([&] { h.Get(url, c.from); }), "") << nginx_.Diagnostics();
    EXPECT_TRUE(SameBytes(trace.body, data_.substr(static_cast<std::size_t>(c.from))));
    // A range is answered with 206 Partial Content and a whole file with 200.
    EXPECT_EQ(h.ReplyNumber(), c.from ? 206 : 200);
    // Size is the whole file's size even when only a range was fetched.
    EXPECT_EQ(h.Size(), static_cast<std::int32_t>(data_.size()));
    EXPECT_TRUE(h.Resume());
    EXPECT_TRUE(h.SecureURL());
    // The exact order of events. The handshake adds no event of its own between connecting and the
    // request.
    EXPECT_THAT(trace.events,
                ElementsAre("OnHostResolving", "OnHostResolved", "OnConnecting", "OnConnected",
                            "OnRequest", "OnResponse", "OnGetResumeState", "OnGetFileSize",
                            "OnGetFileDate", "OnReceive", "OnPacketRecvd"));
    EXPECT_THAT(trace.Errors(), IsEmpty());
    // The state log names the negotiated protocol, followed by a space, inside the text that
    // reports the finished TLS connection.
    EXPECT_TRUE(HasLineStartingWith(trace.Lines(TLogType::ltState),
                                    std::string("TLS连接完毕(") + c.protocol + " "));
    // The request inside TLS is the one a server without proxy gets.
    EXPECT_EQ(trace.Lines(TLogType::ltCommand).front(), "GET /file.bin HTTP/1.1");
    // Whole records are handed on: a read one byte short of a record would leave a packet of
    // one byte behind each full one.
    EXPECT_LE(*std::max_element(trace.packets.begin(), trace.packets.end()),
              TWynSock::kBufferSize);
    // Over about 2 MiB, at most two packets may be under 1024 bytes, so a record split at every
    // read would show up as hundreds of small packets.
    EXPECT_LE(std::count_if(trace.packets.begin(), trace.packets.end(),
                            [](std::size_t n) { return n < 1024; }),
              2);
  }
}

TEST_F(WynHttpsNginx, TheSameComponentFetchesOneUrlAfterAnother) {
  // A TLS connection is closed with its Get; the next one makes its own.
  TWynHttp h;
  Prepare(h);
  // Offsets 0, 1000 and 2000. The middle fetch goes to the TLS 1.2 site, so the component switches
  // between servers and protocols.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    THttpTrace trace;
    trace.Attach(h);
    EXPECT_EQ(Failure([&] { h.Get(nginx_.Url("file.bin", i == 1), 1000 * i); }), "");
    EXPECT_TRUE(SameBytes(trace.body, data_.substr(1000 * static_cast<std::size_t>(i))));
  }
}

// A certificate that must be refused: the handshake fails, the reason is logged as an error,
// nothing is sent and nothing received.
TEST(WynHttpsCertificates, ARefusedCertificateEndsTheGetWithItsReasonBeforeAnyRequest) {
  const auto& certs = TTestCertificates::Shared();
  struct Case {
    const char* what;
    const test::TCertFiles& files;
    std::string host;
    std::string reason;
  };
  // Each certificate is paired with the host the client asks for. The foreign-name certificate is
  // tried both by address and by name, because the reason quotes the host exactly as it was asked.
  const Case cases[] = {
      {"expired", certs.Expired(), "127.0.0.1", "证书已过期"},
      {"another name, by address", certs.OtherName(), "127.0.0.1", "证书不属于主机[127.0.0.1]"},
      {"another name, by name", certs.OtherName(), "localhost", "证书不属于主机[localhost]"},
      {"self-signed", certs.SelfSigned(), "127.0.0.1", "自签名证书,不受信任"},
      {"unknown issuer", certs.UnknownIssuer(), "localhost", "证书颁发者未知"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh server for each case, so its access log holds only this case's traffic.
    test::TNginx nginx(TlsOptions(c.files));
    nginx.AddFile("secret.bin", "must not arrive");
    TWynHttp h;
    Prepare(h);
    THttpTrace trace;
    trace.Attach(h);
    // The fixed prefix, a colon, then the reason. The same text is expected both in the exception
    // and in the error log.
    const std::string line = std::string(kTextCertificateFailed) + ":" + c.reason;
    bool certificateError = false;
    try {
      h.Get(WithHost(nginx.Url("secret.bin"), c.host), 0);
    } catch (const ECertificateError& e) {
      certificateError = true;
      EXPECT_EQ(std::string(e.what()), line);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "other failure: " << e.what();
    }
    EXPECT_TRUE(certificateError);
    EXPECT_THAT(trace.Errors(), ElementsAre(line));
    EXPECT_EQ(trace.body, "");
    EXPECT_THAT(trace.events, Not(Contains("OnRequest")));
    EXPECT_THAT(trace.Lines(TLogType::ltCommand), IsEmpty());
    // The refused handshake also leaves the component disconnected.
    EXPECT_FALSE(h.Connected());
    // The server saw a handshake, never a request.
    EXPECT_EQ(ReadAll(nginx.Folder() + "access.log"), "");
  }
}

TEST(WynHttpsCertificates, AServerThatSpeaksNoTlsFailsTheHandshake) {
  // A server without TLS. Only the scheme of its URL changes below.
  test::TNginx plain;
  plain.AddFile("plain.bin", "plain text");
  TTestCertificates::Shared();
  TWynHttp h;
  Prepare(h);
  THttpTrace trace;
  trace.Attach(h);
  std::string url = plain.Url("plain.bin");
  url.replace(0, 4, "https");
  const std::string failure = Failure([&] { h.Get(url, 0); });
  // Only the start of the text is fixed. rfind from 0 returning 0 means the failure begins with
  // kTextTlsFailed.
  EXPECT_EQ(failure.rfind(kTextTlsFailed, 0), 0u) << failure;
  EXPECT_THAT(trace.Errors(), ElementsAre(failure));
  EXPECT_EQ(trace.body, "");
  EXPECT_THAT(trace.Lines(TLogType::ltCommand), IsEmpty());
}

// A server that takes the connection but never answers the client's hello: the handshake
// waits in turns of the thread's loop (the owner's idle handler keeps running), ends at
// ConnectTimeOut, and ends at once when aborted.
TEST(WynHttpsHandshake, ASilentServerTimesOutAndAnAbortEndsTheWait) {
  using namespace std::chrono_literals;
  // One stalled script for each of the two connections below; neither one ever sends a byte.
  test::TScriptedServer server(
      std::vector<test::TScript>{test::TPeerScript().Stall(), test::TPeerScript().Stall()});
  const std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/x.bin";
  {
    SCOPED_TRACE("time-out");
    TWynHttp h;
    // A 300 ms limit. The checks allow from 250 ms up to 5 s for timer granularity and slow
    // machines.
    h.ConnectTimeOut = 300;
    THttpTrace trace;
    trace.Attach(h);
    int turns = 0;
    // Counting idle calls proves the wait returns to the loop: more than 20 of them in 300 ms.
    h.OnIdle = [&](TWynSock&) { ++turns; };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Failure([&] { h.Get(url, 0); }), kTextTimedOut);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 5s);
    EXPECT_GT(turns, 20);
    EXPECT_THAT(trace.Errors(), ElementsAre(kTextTimedOut));
    EXPECT_THAT(trace.Lines(TLogType::ltCommand), IsEmpty());
  }
  {
    SCOPED_TRACE("abort");
    TWynHttp h;
    h.ConnectTimeOut = 0;  // no limit: only the abort ends it
    int turns = 0;
    // Aborts on the 50th idle call. Turns ending at exactly 50 shows no further idle call after
    // the abort.
    h.OnIdle = [&](TWynSock& s) {
      if (++turns == 50) s.Abort();
    };
    EXPECT_EQ(Failure([&] { h.Get(url, 0); }), kTextAborted);
    EXPECT_EQ(turns, 50);
    EXPECT_FALSE(h.Connected());
  }
}

// Which port a URL reaches: a default port follows each URL's scheme, an explicit one stays
// in force for later URLs without a port. The connection is aborted as it begins.
TEST(WynHttpsPorts, TheDefaultPortFollowsTheSchemeAndAnExplicitOneStays) {
  TWynHttp h;
  h.ConnectTimeOut = 2000;
  // Aborting as the connection begins ends every Get before any bytes are sent, so no server is
  // needed. Port is read after each Get.
  h.OnConnecting = [](TWynSock& s) { s.Abort(); };
  struct Step {
    const char* url;
    std::int32_t port;
  };
  // As traced, the ports go 443, 80, 443 (the upper-case scheme counts), then an explicit 8443.
  // That 8443 then stays for both the http and the https URL that follow without a port.
  for (const Step s : {Step{"https://127.0.0.1/a", 443}, Step{"http://127.0.0.1/a", 80},
                       Step{"HTTPS://127.0.0.1/a", 443}, Step{"https://127.0.0.1:8443/a", 8443},
                       Step{"http://127.0.0.1/a", 8443}, Step{"https://127.0.0.1/a", 8443}}) {
    SCOPED_TRACE(s.url);
    EXPECT_EQ(Failure([&] { h.Get(s.url, 0); }), kTextAborted);
    EXPECT_EQ(h.Port, s.port);
    // Every URL that does not start with lower-case "http:" is secure here, the upper-case "HTTPS"
    // one included.
    EXPECT_EQ(h.SecureURL(), std::string(s.url).rfind("http:", 0) != 0);
  }
}

TEST(WynHttpsProxy, ThroughTinyproxyByConnectWithProxyCredentials) {
  const auto& certs = TTestCertificates::Shared();
  test::TTinyproxyOptions options;
  options.BasicAuthUser = "gatekeeper";
  options.BasicAuthPassword = "pr0xy-s3cret";
  test::TTinyproxy proxy(options);
  test::TNginx nginx(TlsOptions(certs.Valid()));
  const std::string data = RandomBytes(700 * 1024 + 9, 21);
  nginx.AddFile("tunnelled.bin", data);
  const std::string url = nginx.Url("tunnelled.bin");
  // The tunnel target as the client writes it in CONNECT, address:port.
  const std::string target = "127.0.0.1:" + std::to_string(nginx.Port());
  struct Case {
    const char* what;
    std::string password;
    std::int32_t from;
    bool through;
  };
  for (const Case& c : {Case{"right password", options.BasicAuthPassword, 0, true},
                        Case{"right password, a range", options.BasicAuthPassword, 5000, true},
                        Case{"wrong password", "wrong-s3cret", 0, false}}) {
    SCOPED_TRACE(c.what);
    TWynHttp h;
    Prepare(h);
    // The proxy is reached by address; every request line goes to it first.
    h.Proxy = "127.0.0.1";
    h.ProxyPort = proxy.Port();
    h.ProxyUser = options.BasicAuthUser;
    h.ProxyPassword = c.password;
    THttpTrace trace;
    trace.Attach(h);
    const std::string failure = Failure([&] { h.Get(url, c.from); });
    const auto commands = trace.Lines(TLogType::ltCommand);
    // ASSERT ends the test when fewer than three lines were logged, so indexing 0 to 2 below stays
    // in range.
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[0], "CONNECT " + target + " HTTP/1.1");
    EXPECT_EQ(commands[1], "Host: " + target);
    // The header is logged with its credentials masked.
    EXPECT_EQ(commands[2], "Proxy-Authorization: Basic ****");
    // Checks every log line of every type, for both the right and the wrong password.
    for (const auto& [type, text] : trace.log) EXPECT_THAT(text, Not(HasSubstr(c.password)));
    if (c.through) {
      EXPECT_EQ(failure, "") << proxy.Diagnostics();
      EXPECT_TRUE(SameBytes(trace.body, data.substr(static_cast<std::size_t>(c.from))));
      EXPECT_EQ(h.ReplyNumber(), c.from ? 206 : 200);
      // Inside the tunnel: the server's request, without the proxy's credentials.
      const std::vector<std::string> get(commands.begin() + 3, commands.end());
      ASSERT_FALSE(get.empty());
      EXPECT_EQ(get.front(), "GET /tunnelled.bin HTTP/1.1");
      // The server's own port is not https's: the server is told it.
      EXPECT_THAT(get, Contains("Host: " + target));
      EXPECT_THAT(get, Not(Contains(HasSubstr("Proxy-Authorization"))));
    } else {
      // A refused CONNECT ends the Get with the download-failure text. Its reply number is the
      // proxy's, 400 or above, and no request reaches the server.
      EXPECT_EQ(failure, kTextDownloadFailed);
      EXPECT_GE(h.ReplyNumber(), 400);
      EXPECT_EQ(trace.body, "");
      EXPECT_THAT(trace.Errors(), Contains(kTextClientServerError));
      EXPECT_THAT(trace.events, Not(Contains("OnRequest")));
    }
  }
  // The proxy's own record confirms the tunnel request it received.
  EXPECT_THAT(proxy.RequestLines(), Contains("CONNECT " + target + " HTTP/1.1"));
}

TEST(WynHttpsProxy, ThroughSquidByConnect) {
  const auto& certs = TTestCertificates::Shared();
  test::TSquid squid;
  test::TNginx nginx(TlsOptions(certs.Valid()));
  // 1 MiB plus 77 bytes with seed 23, so the body differs from the other tests' files.
  const std::string data = RandomBytes(1024 * 1024 + 77, 23);
  nginx.AddFile("via-squid.bin", data);
  TWynHttp h;
  Prepare(h);
  h.Proxy = "127.0.0.1";
  h.ProxyPort = squid.Port();
  THttpTrace trace;
  trace.Attach(h);
  EXPECT_EQ(Failure([&] { h.Get(nginx.Url("via-squid.bin"), 0); }), "") << squid.Diagnostics();
  EXPECT_TRUE(SameBytes(trace.body, data));
  EXPECT_EQ(h.Size(), static_cast<std::int32_t>(data.size()));
  const std::string target = "127.0.0.1:" + std::to_string(nginx.Port());
  EXPECT_EQ(trace.Lines(TLogType::ltCommand).front(), "CONNECT " + target + " HTTP/1.1");
  squid.Stop();  // the access log is complete once squid has ended
  // Squid logged exactly one request, the CONNECT, so the GET travelled only inside the tunnel.
  EXPECT_THAT(squid.Requests(), ElementsAre("CONNECT " + target));
}

}  // namespace
}  // namespace nsk
