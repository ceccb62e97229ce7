// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/wynsock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/net/manualresolver.h"
#include "tests/support/net/scriptedserver.h"

namespace nsk {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::TPeerConnection;
using test::TPeerScript;
using test::TScriptedServer;

// Records events and log lines of a component in the order they come.
struct TTrace {
  // Replaces the component's handlers, so attaching a new trace to the same component stops the
  // old one from recording. Names are string literals and stay valid.
  void Attach(TWynSock& s) {
    auto note = [this](const char* name) {
      return [this, name](TWynSock&) { items.push_back(name); };
    };
    s.OnHostResolving = note("OnHostResolving");
    s.OnHostResolved = note("OnHostResolved");
    s.OnConnecting = note("OnConnecting");
    s.OnConnected = note("OnConnected");
    s.OnRequest = note("OnRequest");
    s.OnResponse = note("OnResponse");
    s.OnLogMessage = [this](TWynSock&, const std::string& text, TLogType type) {
      // Items read "<log type number> <text>". Error lines therefore read "2 …" in the checks
      // below, commands "1 …" and replies "3 …".
      items.push_back(std::to_string(int(type)) + " " + text);
      if (type == TLogType::ltError) ++errors;
    };
  }
  std::vector<std::string> items;
  int errors = 0;
};

// Turns an ESocketError into its text and a normal return into "(no exception)". Any other
// exception passes through to the test.
std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESocketError& e) {
    return e.what();
  }
  return "(no exception)";
}

// A port on 127.0.0.1 where nothing listens.
std::uint16_t ClosedPort() {
  // Binding to port 0 lets the kernel pick a free port on loopback. That port is read back and the
  // socket closed, so nothing listens there afterwards.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  // Letters with a stride of 7 that shift by one every 251 bytes, so the pattern has no short
  // period. For example, i=0 gives 'a', i=1 'h', i=250 'i' and i=251 'q'.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

class WynSock : public ::testing::Test {
 protected:
  // Removes any manual resolver so it cannot answer look-ups of the next test on this thread.
  void TearDown() override { TEventLoop::ForThisThread().SetResolver(nullptr); }
  // Installs the manual resolver on this thread's event loop; name look-ups go to it until it is
  // reset.
  std::shared_ptr<test::TManualResolver> ManualResolver() {
    auto r = std::make_shared<test::TManualResolver>();
    TEventLoop::ForThisThread().SetResolver(r);
    return r;
  }
};

TEST_F(WynSock, ConnectReportsEveryStepInOrder) {
  // The server accepts and then says nothing; only the connect is under test here.
  TScriptedServer server(TPeerScript().Stall());
  const std::string port = std::to_string(server.Port());
  struct Case {
    std::string host, proxy;
    std::vector<std::string> want;
  };
  // The expected items alternate between events and "0 …" state lines. The third case puts the
  // proxy's address where the host's would be.
  const Case cases[] = {
      {"127.0.0.1", "",
       {"OnHostResolving", "0 解析主机地址[127.0.0.1]...", "OnHostResolved", "0 主机地址解析完毕",
        "OnConnecting", "0 连接到主机[127.0.0.1:" + port + "]", "OnConnected", "0 主机连接完毕"}},
      {"localhost", "",
       {"OnHostResolving", "0 解析主机地址[localhost]...", "OnHostResolved", "0 主机地址解析完毕",
        "OnConnecting", "0 连接到主机[localhost:" + port + "]", "OnConnected", "0 主机连接完毕"}},
      // With a proxy the host is never looked up (it could not be).
      {"nosuch.invalid", "127.0.0.1",
       {"OnHostResolving", "0 解析主机地址[127.0.0.1]...", "OnHostResolved", "0 主机地址解析完毕",
        "OnConnecting", "0 连接到代理服务器[127.0.0.1:" + port + "]", "OnConnected",
        "0 代理服务器连接完毕"}},
  };
  for (const auto& c : cases) {
    TWynSock s;
    TTrace trace;
    trace.Attach(s);
    s.Host = c.host;
    s.Proxy = c.proxy;
    // With a proxy, the host's port 1 is never used; only ProxyPort, which points at the server,
    // is.
    s.Port = c.proxy.empty() ? server.Port() : 1;
    s.ProxyPort = server.Port();
    s.ConnectTimeOut = 5000;
    s.Connect();
    EXPECT_TRUE(s.Connected());
    EXPECT_EQ(trace.items, c.want) << c.host;
    EXPECT_EQ(s.RemoteIP(), "127.0.0.1");
    // Connected already: nothing happens.
    s.Connect();
    EXPECT_EQ(trace.items.size(), c.want.size());
  }
}

TEST_F(WynSock, ConnectFailuresRaiseTheirTexts) {
  struct Case {
    const char* what;
    std::string host;
    std::uint16_t port;
    std::optional<TLookupResult> answer;  // manual resolver's answer; nullopt: never answers
    bool manual;
    std::string text;
  };
  // All failures share kTextFailed except the look-up that never answers, which meets
  // ConnectTimeOut instead.
  const Case cases[] = {
      {"refused", "127.0.0.1", ClosedPort(), std::nullopt, false, kTextFailed},
      {"no such name", "nosuch.invalid", 80, std::nullopt, false, kTextFailed},
      {"answer 0.0.0.0", "zero.example", 80, test::TManualResolver::Address("0.0.0.0"), true,
       kTextFailed},
      {"answer ::", "zero6.example", 80, test::TManualResolver::Address("::"), true, kTextFailed},
      {"look-up fails", "bad.example", 80, test::TManualResolver::Failure(), true, kTextFailed},
      {"look-up too slow", "slow.example", 80, std::nullopt, true, kTextTimedOut},
  };
  for (const auto& c : cases) {
    std::shared_ptr<test::TManualResolver> resolver;
    if (c.manual) {
      resolver = ManualResolver();
      // With nullopt the resolver never answers, so only the 150 ms limit ends the connect.
      resolver->AnswerAtOnce(c.answer);
    }
    TWynSock s;
    TTrace trace;
    trace.Attach(s);
    s.Host = c.host;
    s.Port = c.port;
    s.ConnectTimeOut = 150;
    EXPECT_EQ(Message([&] { s.Connect(); }), c.text) << c.what;
    ASSERT_FALSE(trace.items.empty());
    // The last item is the error line carrying the same text as the exception, and it is the only
    // error.
    EXPECT_EQ(trace.items.back(), "2 " + c.text) << c.what;
    EXPECT_EQ(trace.errors, 1) << c.what;
    EXPECT_FALSE(s.Connected());
    // Removed before the late answer below, so that answer reaches a component that no longer
    // waits.
    TEventLoop::ForThisThread().SetResolver(nullptr);
    // A late answer of the abandoned look-up touches nothing.
    if (resolver) resolver->Complete(test::TManualResolver::Address("127.0.0.1"));
    // One turn of the loop runs anything the late answer queued.
    TEventLoop::ForThisThread().RunOnce(5ms);
  }
}

TEST_F(WynSock, ConnectTimesOutWhenTheListenerTakesNoMore) {
  // A listener with backlog 0 that never accepts: once its queue holds a connection, further
  // handshakes get no answer.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  // Backlog 0 on a listener that never accepts.
  ASSERT_EQ(::listen(listener, 0), 0);
  std::vector<int> fillers;
  // Three non-blocking connects fill the listener's queue; their results are not needed.
  for (int i = 0; i < 3; ++i) {
    const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(f);
  }
  // Gives the kernel time to settle the fillers' handshakes before the real attempt.
  std::this_thread::sleep_for(50ms);
  TWynSock s;
  TTrace trace;
  trace.Attach(s);
  s.Host = "127.0.0.1";
  s.Port = ntohs(a.sin_port);
  s.ConnectTimeOut = 300;
  const auto start = Clock::now();
  EXPECT_EQ(Message([&] { s.Connect(); }), kTextTimedOut);
  // A 300 ms limit with 50 ms of slack.
  EXPECT_GE(Clock::now() - start, 250ms);
  EXPECT_EQ(trace.items.back(), std::string("2 ") + kTextTimedOut);
  for (int f : fillers) ::close(f);
  ::close(listener);
}

TEST_F(WynSock, ReadLineTimesOutAfterSilence) {
  // "220 wel" has no line end and the server then stalls, so ReadLine waits with partial data in
  // hand.
  TScriptedServer server(TPeerScript().Send("220 wel").Stall());
  TWynSock s;
  TTrace trace;
  trace.Attach(s);
  s.Host = "127.0.0.1";
  s.Port = server.Port();
  s.DataTimeOut = 200;
  s.Connect();
  const auto start = Clock::now();
  EXPECT_EQ(Message([&] { s.ReadLine(); }), kTextTimedOut);
  EXPECT_GE(Clock::now() - start, 150ms);
  EXPECT_EQ(trace.items.back(), std::string("2 ") + kTextTimedOut);
}

TEST_F(WynSock, DataTimeOutMeasuresSilenceNotTheWholeTransfer) {
  // Five pieces 100 ms apart take longer than the time-out, but no gap does.
  TScriptedServer server(TPeerScript().SendPieces("abcde", 1, 100ms).Stall());
  TWynSock s;
  s.Host = "127.0.0.1";
  s.Port = server.Port();
  s.DataTimeOut = 300;
  s.Connect();
  std::string got;
  s.OnPacketRecvd = [&](TWynSock& sender, std::int32_t n) { got.append(sender.Buffer, n); };
  // The wait ends only after the last byte, once 300 ms pass with nothing.
  EXPECT_EQ(Message([&] { s.ReceiveData(); }), kTextTimedOut);
  EXPECT_EQ(got, "abcde");
  // The byte count matches what was handed to the packet handler.
  EXPECT_EQ(s.BytesRecvd(), 5);
}

TEST_F(WynSock, ZeroTimeOutsNeverFire) {
  // The resolver is installed but never told to answer, so the look-up of slow.example stays
  // pending. Neither time-out is set on the component.
  auto resolver = ManualResolver();
  TScriptedServer server(TPeerScript().Stall());
  TWynSock s;
  TTrace trace;
  trace.Attach(s);
  const auto start = Clock::now();
  s.OnIdle = [&](TWynSock& me) {
    // Only this abort, after 400 ms, ends the wait.
    if (Clock::now() - start > 400ms) me.Abort();
  };
  s.Host = "slow.example";
  EXPECT_EQ(Message([&] { s.Connect(); }), kTextAborted);
  // An abort is not logged as an error.
  EXPECT_EQ(trace.errors, 0);
  TEventLoop::ForThisThread().SetResolver(nullptr);

  s.Host = "127.0.0.1";
  s.Port = server.Port();
  // The first handler would abort at once, since its 400 ms have already passed.
  s.OnIdle = nullptr;
  s.Connect();
  const auto readStart = Clock::now();
  s.OnIdle = [&](TWynSock& me) {
    if (Clock::now() - readStart > 400ms) me.Abort();
  };
  EXPECT_EQ(Message([&] { s.ReadLine(); }), kTextAborted);
  EXPECT_EQ(trace.errors, 0);
}

TEST_F(WynSock, AbortFromTheIdleHandlerEndsTheWaitSilently) {
  TScriptedServer server(TPeerScript().Stall());
  TWynSock s;
  TTrace trace;
  trace.Attach(s);
  s.Host = "127.0.0.1";
  s.Port = server.Port();
  s.Connect();
  int turns = 0;
  s.OnIdle = [&](TWynSock& me) {
    // Aborts on the third idle call.
    if (++turns == 3) me.Abort();
  };
  EXPECT_EQ(Message([&] { s.ReadLine(); }), kTextAborted);
  EXPECT_EQ(turns, 3);
  EXPECT_EQ(trace.errors, 0);
  // Aborted stays set: writes are refused silently, every wait ends at once.
  s.Write("QUIT\r\n", 6);
  // After the abort, both kinds of wait throw at once without calling the idle handler again;
  // turns stays 3.
  EXPECT_EQ(Message([&] { s.ReadLine(); }), kTextAborted);
  EXPECT_EQ(Message([&] { s.ReceiveData(); }), kTextAborted);
  EXPECT_EQ(turns, 3);
}

TEST_F(WynSock, AbortFromAnotherThreadWakesTheWait) {
  TScriptedServer server(TPeerScript().Stall());
  TWynSock s;
  s.Host = "127.0.0.1";
  s.Port = server.Port();
  s.Connect();
  // Abort is called from another thread 100 ms in, and it wakes the blocked wait.
  std::thread other([&] {
    std::this_thread::sleep_for(100ms);
    s.Abort();
  });
  // No idle handler and no time-out: only the abort can end this wait.
  const auto start = Clock::now();
  EXPECT_EQ(Message([&] { s.ReadLine(); }), kTextAborted);
  // The 5 s bound only catches a wait that never woke.
  EXPECT_LT(Clock::now() - start, 5s);
  other.join();
}

TEST_F(WynSock, LinesArriveWholeHoweverTheyAreCut) {
  // A CRLF line and an LF-only line. Each comes back with its own ending.
  const std::string reply = "220-first line\r\n220 last\n";
  // Byte offsets where the reply is split, with 10 ms between sends. {14,15,16} cuts before the
  // CR, between CR and LF (15), and right after the first line. {17,20,24} cuts inside the second
  // line, the last one just before its LF.
  const std::vector<std::vector<std::size_t>> cutSets = {
      {}, {1}, {3, 4, 15}, {14, 15, 16}, {16}, {17, 20, 24}};
  for (const auto& cuts : cutSets) {
    TScriptedServer server(TPeerScript().SendSplit(reply, cuts, 10ms).Stall());
    TWynSock s;
    s.Host = "127.0.0.1";
    s.Port = server.Port();
    s.DataTimeOut = 5000;
    s.Connect();
    EXPECT_EQ(s.ReadLine(), "220-first line\r\n");
    EXPECT_EQ(s.ReadLine(), "220 last\n");
  }
  // One byte per send.
  TScriptedServer server(TPeerScript().SendPieces(reply, 1, 1ms).Stall());
  TWynSock s;
  s.Host = "127.0.0.1";
  s.Port = server.Port();
  s.Connect();
  EXPECT_EQ(s.ReadLine(), "220-first line\r\n");
  EXPECT_EQ(s.ReadLine(), "220 last\n");
}

TEST_F(WynSock, ReadLineLeavesTheRestBuffered) {
  // Two CRLF lines, an empty CRLF line, a lone LF, and then "xyz" with no line end.
  TScriptedServer server(TPeerScript().Send("220 ok\r\n331 next\r\n\r\n\nxyz").Stall());
  TWynSock s;
  s.Host = "127.0.0.1";
  s.Port = server.Port();
  s.Connect();
  EXPECT_EQ(s.ReadLine(), "220 ok\r\n");
  EXPECT_EQ(s.ReadLine(), "331 next\r\n");
  EXPECT_EQ(s.ReadLine(), "\r\n");
  EXPECT_EQ(s.ReadLine(), "\n");
  // Read takes from what ReadLine left buffered. Read(0) then takes the remaining "z", and returns
  // "" once nothing is left.
  EXPECT_EQ(s.Read(2), "xy");
  EXPECT_EQ(s.Read(0), "z");
  EXPECT_EQ(s.Read(0), "");
}

TEST_F(WynSock, ALineWithoutEndFailsAtTheLimit) {
  struct Case {
    std::size_t letters;
    bool ok;
  };
  // The limit counts the LF: 65 535 letters and an LF are the longest line.
  const Case cases[] = {{TWynSock::kMaxLineLength - 1, true}, {TWynSock::kMaxLineLength, false},
                        {1 << 20, false}};
  for (const auto& c : cases) {
    const std::string line = std::string(c.letters, 'a') + "\n";
    // 16384-byte pieces 1 ms apart, so a long line arrives over many reads.
    TScriptedServer server(TPeerScript().SendPieces(line + "next\n", 16384, 1ms).Stall());
    TWynSock s;
    TTrace trace;
    trace.Attach(s);
    s.Host = "127.0.0.1";
    s.Port = server.Port();
    s.DataTimeOut = 5000;
    s.Connect();
    if (c.ok) {
      EXPECT_EQ(s.ReadLine(), line);
      EXPECT_EQ(s.ReadLine(), "next\n");
    } else {
      // Counting items first shows that ReadLine logs nothing when the line is too long.
      const auto logged = trace.items.size();
      EXPECT_THROW(s.ReadLine(), ELineTooLong) << c.letters;
      EXPECT_EQ(trace.items.size(), logged) << "the client that reads logs the failure";
      // The rest of the line meets a socket the client gives up: the server's sends may fail
      // from now on, which is no failure of the server.
      server.Stop();
    }
  }
}

TEST_F(WynSock, AConnectionThatEndsBeforeTheLineFailsAtOnce) {
  struct Case {
    std::function<void(TPeerConnection&)> script;
    std::string text;
    int errors;
  };
  const Case cases[] = {
      {[](TPeerConnection& c) { c.Send("220 partial"); }, kTextFailed, 1},
      {[](TPeerConnection& c) {
         c.Send("220 partial");
         c.Pause(20ms);
         c.Reset();
       },
       kTextSocketError, 1},
  };
  for (const auto& c : cases) {
    TScriptedServer server(c.script);
    TWynSock s;
    TTrace trace;
    trace.Attach(s);
    s.Host = "127.0.0.1";
    s.Port = server.Port();
    s.Connect();
    // No time-out set: the wait must end because nothing more can come.
    EXPECT_THROW(
        {
          try {
            s.ReadLine();
          } catch (const EConnectionLost& e) {
            // Rethrown so that EXPECT_THROW also sees the exception's type.
            EXPECT_EQ(std::string(e.what()), c.text);
            throw;
          }
        },
        EConnectionLost);
    EXPECT_EQ(trace.errors, c.errors);
    EXPECT_FALSE(s.Connected());
  }
}

TEST_F(WynSock, TransactionTakesTheReplyNumber) {
  struct Case {
    std::string reply;
    std::int32_t number;
  };
  // As the cases show, the number is the leading digits, at most ten of them (1234567890 from
  // 123456789012). Ten digits beyond the int32 range give 0, as does a leading space or a letter.
  const Case cases[] = {{"226-First\r\n", 226},     {"abc\r\n", 0},
                        {"123456789012 x\n", 1234567890}, {"9999999999\r\n", 0},
                        {"200\n", 200},             {" 200 x\r\n", 0}};
  for (const auto& c : cases) {
    TScriptedServer server(TPeerScript().Expect("NOOP").Send(c.reply).Stall());
    TWynSock s;
    TTrace trace;
    trace.Attach(s);
    s.Host = "127.0.0.1";
    s.Port = server.Port();
    s.Connect();
    // Drops the connect items so only the transaction's items are compared.
    trace.items.clear();
    EXPECT_EQ(s.Transaction("NOOP"), c.reply);
    EXPECT_EQ(s.ReplyNumber(), c.number) << c.reply;
    EXPECT_EQ(s.TransactionReply(), c.reply);
    // The reply is logged without its CR and LF.
    std::string shown = c.reply;
    std::erase(shown, '\r');
    std::erase(shown, '\n');
    EXPECT_EQ(trace.items, (std::vector<std::string>{"OnRequest", "1 NOOP", "OnResponse",
                                                     "3 " + shown}));
  }
}

TEST_F(WynSock, WritesSendExactlyWhatTheyAreGiven) {
  // The server reads until the client closes; Received(0) is what its first connection got.
  TScriptedServer server([](TPeerConnection& c) { c.ReadToEnd(); });
  TWynSock s;
  s.Host = "127.0.0.1";
  s.Port = server.Port();
  s.Connect();
  // With a count of 0, only the bytes before the first zero byte are sent: "abc".
  s.Write("abc\0def", 0);   // up to the first zero byte
  s.Write("x\0y", 3);       // a count sends zero bytes too
  s.WriteString("");        // nothing at all
  // The expectation at the end holds only the first 16384 bytes of this text.
  s.WriteString(std::string(20000, 'L') + "tail");
  s.WriteLine("USER a");
  // Closing lets the server's read to the end finish.
  s.Disconnect();
  ASSERT_TRUE(server.WaitForScripts(1));
  EXPECT_EQ(server.Received(0), std::string("abcx\0y", 6) + std::string(16384, 'L') + "USER a\r\n");
}

TEST_F(WynSock, ASendThatWouldBlockIsCompletedLater) {
  // 24 writes of 65535 bytes, the largest count a uint16 holds, come to 1572840 bytes. That is far
  // past both 4096-byte buffers.
  constexpr std::size_t kWrites = 24, kEach = 65535;
  const std::string data = Pattern(kWrites * kEach);
  test::TServerOptions options;
  options.ReceiveBuffer = 4096;
  TScriptedServer server(
      [&](TPeerConnection& c) {
        c.Pause(300ms);  // the client's buffers fill up meanwhile
        EXPECT_EQ(c.ReadBytes(data.size()), data);
      },
      options);
  TWynSock s;
  TTrace trace;
  trace.Attach(s);
  s.Host = "127.0.0.1";
  s.Port = server.Port();
  s.DataTimeOut = 10000;
  s.Connect();
  const int small = 4096;
  ::setsockopt(s.Handle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  const auto start = Clock::now();
  for (std::size_t i = 0; i < kWrites; ++i)
    s.Write(data.data() + i * kEach, static_cast<std::uint16_t>(kEach));
  // Writes returned only after the reader woke, so sends that would block were finished by waiting
  // rather than dropped.
  EXPECT_GE(Clock::now() - start, 250ms);  // it did have to wait for the reader
  EXPECT_EQ(trace.errors, 0);
  ASSERT_TRUE(server.WaitForScripts(1));
}

// The user plus system CPU time of the calling thread, in seconds.
double ThreadCpuSeconds() {
  rusage ru{};
  ::getrusage(RUSAGE_THREAD, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

TEST_F(WynSock, AWriteTheReaderNeverTakesTimesOutAndLeavesNothingPending) {
  test::TServerOptions options;
  options.ReceiveBuffer = 4096;
  // The reader wakes up only after the write has timed out.
  TScriptedServer server(TPeerScript().Pause(600ms).ReadToEnd(), options);
  TWynSock s;
  TTrace trace;
  trace.Attach(s);
  s.Host = "127.0.0.1";
  s.Port = server.Port();
  s.DataTimeOut = 200;
  s.Connect();
  const int small = 4096;
  ::setsockopt(s.Handle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  const std::string block(65535, 'w');
  std::string text;
  // Writes until the first one fails, at most 64 blocks (about 4 MiB).
  for (int i = 0; i < 64 && text.empty(); ++i)
    text = Message([&] { s.Write(block.data(), 65535); });
  EXPECT_EQ(text, kTextTimedOut);
  EXPECT_EQ(trace.items.back(), std::string("2 ") + kTextTimedOut);
  // Other waits of the thread go on; the dropped bytes must not keep them busy.
  const double before = ThreadCpuSeconds();
  const auto start = Clock::now();
  while (Clock::now() - start < 900ms) TEventLoop::ForThisThread().RunOnce(50ms);
  EXPECT_LT(ThreadCpuSeconds() - before, 0.2);
}

TEST_F(WynSock, PacketModeHandsOnEveryByteInOrder) {
  // 1 MiB plus 7 bytes.
  const std::string body = Pattern((1 << 20) + 7);
  TScriptedServer server([&](TPeerConnection& c) {
    // "HEAD" arrives in the same send as the reply line and stays buffered after ReadLine.
    c.Send("200 ok\r\nHEAD");
    c.Pause(50ms);
    c.SendPieces(body, 100000, 2ms);
  });
  TWynSock s;
  s.Host = "127.0.0.1";
  s.Port = server.Port();
  s.DataTimeOut = 5000;
  s.Connect();
  EXPECT_EQ(s.ReadLine(), "200 ok\r\n");
  std::vector<std::int32_t> sizes;
  std::string got;
  s.OnPacketRecvd = [&](TWynSock& sender, std::int32_t n) {
    EXPECT_EQ(&sender, &s);
    sizes.push_back(n);
    got.append(sender.Buffer, n);
  };
  s.ReceiveData();
  ASSERT_FALSE(sizes.empty());
  // The 4 buffered bytes are handed on first, before anything read later.
  EXPECT_EQ(sizes[0], 4);  // what came with the reply goes first
  EXPECT_EQ(got, "HEAD" + body);
  for (auto n : sizes) {
    EXPECT_GT(n, 0);
    // Each packet holds between 1 and kMaxChunk bytes.
    EXPECT_LE(n, TWynSock::kMaxChunk);
  }
  EXPECT_EQ(s.BytesRecvd(), std::int32_t(got.size()));
  // The close replaced the socket: the component is ready for the next Connect.
  EXPECT_FALSE(s.Connected());
  // A non-negative handle after the close shows a fresh socket is in place.
  EXPECT_GE(s.Handle(), 0);
}

TEST_F(WynSock, AnAbortInsideThePacketHandlerStopsDelivery) {
  TScriptedServer server([](TPeerConnection& c) {
    // A single "x" first, taken by Read(1), so the rest is received in packet mode.
    c.Send("x" + Pattern(1 << 20));
    c.Stall();
  });
  TWynSock s;
  s.Host = "127.0.0.1";
  s.Port = server.Port();
  s.Connect();
  ASSERT_EQ(s.Read(1), "x");
  int packets = 0;
  s.OnPacketRecvd = [&](TWynSock& me, std::int32_t) {
    // Aborts on the second packet; no third packet follows.
    if (++packets == 2) me.Abort();
  };
  EXPECT_EQ(Message([&] { s.ReceiveData(); }), kTextAborted);
  EXPECT_EQ(packets, 2);
}

TEST_F(WynSock, AConnectionResetDuringTheDataIsAFailure) {
  TScriptedServer server([](TPeerConnection& c) {
    c.Send(Pattern(5000));
    c.Pause(50ms);
    // The reset comes 50 ms after the data. All 5000 bytes are delivered before the error.
    c.Reset();
  });
  TWynSock s;
  TTrace trace;
  trace.Attach(s);
  s.Host = "127.0.0.1";
  s.Port = server.Port();
  s.Connect();
  std::size_t got = 0;
  s.OnPacketRecvd = [&](TWynSock&, std::int32_t n) { got += n; };
  EXPECT_EQ(Message([&] { s.ReceiveData(); }), kTextSocketError);
  EXPECT_EQ(got, 5000u);
  EXPECT_EQ(trace.errors, 1);
}

TEST_F(WynSock, ReconnectsAfterATransfer) {
  // Each connection gets "one" and is then closed. ReceiveData ends normally at that close.
  TScriptedServer server(TPeerScript().Send("one").Close());
  TWynSock s;
  s.Host = "127.0.0.1";
  s.Port = server.Port();
  for (int i = 0; i < 3; ++i) {
    s.Connect();
    std::string got;
    s.OnPacketRecvd = [&](TWynSock& me, std::int32_t n) { got.append(me.Buffer, n); };
    s.ReceiveData();
    EXPECT_EQ(got, "one");
  }
  // One accept for each Connect.
  EXPECT_EQ(server.Accepted(), 3);
}

// The data connection of an active FTP transfer: listen, tell the port, accept, receive.
TEST_F(WynSock, ListensAcceptsAndFormatsThePortCommand) {
  TScriptedServer control(TPeerScript().Stall());
  TWynSock ctrl;
  ctrl.Host = "127.0.0.1";
  ctrl.Port = control.Port();
  ctrl.Connect();
  // The local address in the comma form of FTP's PORT command.
  EXPECT_EQ(ctrl.PortIPText(), "127,0,0,1");

  TWynSock data;
  data.ConnectTimeOut = 5000;
  // Port 0 lets the system choose the listening port.
  data.Port = 0;
  // With true, WaitAccept sees the connection; the next test shows that with false it does not.
  data.Listen(true);
  const std::string number = data.PortNumberText();  // ",p1,p2"
  unsigned p1 = 0, p2 = 0;
  ASSERT_EQ(std::sscanf(number.c_str(), ",%u,%u", &p1, &p2), 2) << number;
  ASSERT_LT(p1, 256u);
  ASSERT_LT(p2, 256u);
  // Rebuilds the port from its two bytes. For example, ",195,80" gives 195*256+80 = 50000.
  const std::uint16_t port = static_cast<std::uint16_t>(p1 * 256 + p2);
  ASSERT_NE(port, 0);
  EXPECT_EQ(number, "," + std::to_string(port / 256) + "," + std::to_string(port % 256));

  // The peer connects from another thread, because WaitAccept holds this one.
  std::thread peer([port] {
    const int c = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      ::send(c, "file body", 9, MSG_NOSIGNAL);
    }
    ::close(c);
  });
  // The accepted descriptor becomes the component's socket, and socket events are selected before
  // receiving.
  const int s = data.WaitAccept();
  ASSERT_GE(s, 0);
  EXPECT_EQ(data.RemoteIP(), "127.0.0.1");
  data.AttachSocket(s);
  data.SelectNotify(TWynSock::TNotify::SocketEvent);
  std::string got;
  data.OnPacketRecvd = [&](TWynSock& me, std::int32_t n) { got.append(me.Buffer, n); };
  data.ReceiveData();
  EXPECT_EQ(got, "file body");
  peer.join();
}

TEST_F(WynSock, ListenWithoutAsyncDoneNeverSeesTheConnection) {
  TWynSock data;
  TTrace trace;
  trace.Attach(data);
  data.ConnectTimeOut = 200;
  data.Listen(false);
  EXPECT_EQ(Message([&] { data.WaitAccept(); }), kTextTimedOut);
  EXPECT_EQ(trace.items.back(), std::string("2 ") + kTextTimedOut);
}

// The data connection of a passive FTP transfer.
TEST_F(WynSock, ConnectIPKeepsWhatArrivesBeforeTheDataPhase) {
  // The server sends and closes before the client enters the data phase.
  TScriptedServer server(TPeerScript().Send("early bytes").Close());
  TWynSock data;
  data.Host = "127.0.0.1";
  data.Port = server.Port();
  data.ConnectTimeOut = 5000;
  // ConnectIP starts the connection; WaitConnect completes it after the bytes have already
  // arrived.
  data.ConnectIP();
  ASSERT_TRUE(server.WaitForScripts(1));
  std::this_thread::sleep_for(20ms);
  data.WaitConnect();
  // Turns of other waits on this thread pass meanwhile (the control connection's commands).
  for (int i = 0; i < 5; ++i) TEventLoop::ForThisThread().RunOnce(5ms);
  // Events are selected only after those turns, yet the early bytes are still delivered.
  data.SelectNotify(TWynSock::TNotify::SocketEvent);
  std::string got;
  data.OnPacketRecvd = [&](TWynSock& me, std::int32_t n) { got.append(me.Buffer, n); };
  data.DataTimeOut = 5000;
  data.ReceiveData();
  EXPECT_EQ(got, "early bytes");
}

TEST_F(WynSock, ConnectIPFailures) {
  struct Case {
    std::string host;
    std::uint16_t port;
    std::string text;
  };
  // A name fails here with the socket-error text, while the closed port gives the ordinary
  // failure.
  const Case cases[] = {{"localhost", 21, kTextSocketError},
                        {"127.0.0.1", ClosedPort(), kTextFailed}};
  for (const auto& c : cases) {
    TWynSock data;
    TTrace trace;
    trace.Attach(data);
    data.Host = c.host;
    data.Port = c.port;
    data.ConnectTimeOut = 2000;
    EXPECT_EQ(Message([&] {
                data.ConnectIP();
                data.WaitConnect();
              }),
              c.text)
        << c.host;
    EXPECT_EQ(trace.items.back(), "2 " + c.text);
  }
}

// A look-up answer of several addresses, in order.
TLookupResult Addresses(std::initializer_list<const char*> texts) {
  // Each text must be a valid address, because the result of FromText is dereferenced.
  TLookupResult r;
  for (const char* t : texts) r.Addresses.push_back(*TIpAddress::FromText(t));
  return r;
}

TEST_F(WynSock, ConnectsToIpv6Addresses) {
  // Skipped where the system has no IPv6 loopback.
  if (!TScriptedServer::Ipv6LoopbackAvailable()) GTEST_SKIP() << "no IPv6 loopback here";
  test::TServerOptions v6;
  v6.Ipv6 = true;
  TScriptedServer server6(TPeerScript().Expect("HELLO").Send("200 over IPv6\r\n").Stall(), v6);
  TScriptedServer server4(TPeerScript().Expect("HELLO").Send("200 over IPv4\r\n").Stall());
  auto resolver = ManualResolver();
  struct Case {
    const char* host;
    std::uint16_t port;
    const char* peer;
    const char* reply;
  };
  // One component, so that it changes its socket's family back and forth.
  TWynSock s;
  s.ConnectTimeOut = 5000;
  s.DataTimeOut = 5000;
  for (const Case& c : {Case{"::1", server6.Port(), "::1", "200 over IPv6\r\n"},
                        Case{"127.0.0.1", server4.Port(), "127.0.0.1", "200 over IPv4\r\n"},
                        Case{"six.example", server6.Port(), "::1", "200 over IPv6\r\n"},
                        // 127.0.0.1 refuses the port of the IPv6 server; ::1 takes it.
                        Case{"both.example", server6.Port(), "::1", "200 over IPv6\r\n"}}) {
    SCOPED_TRACE(c.host);
    TTrace trace;
    trace.Attach(s);
    s.Host = c.host;
    s.Port = c.port;
    resolver->AnswerAtOnce(std::string(c.host) == "both.example" ? Addresses({"127.0.0.1", "::1"})
                                                                 : Addresses({"::1"}));
    s.Connect();
    EXPECT_EQ(s.RemoteIP(), c.peer);
    EXPECT_EQ(s.Transaction("HELLO"), c.reply);
    EXPECT_EQ(trace.errors, 0);
    // Disconnects so the next case's Connect opens a new socket, of whichever family it needs.
    s.Disconnect();
  }
  // Only names went to the resolver; addresses are used as written.
  EXPECT_EQ(resolver->Hosts(), (std::vector<std::string>{"six.example", "both.example"}));
}

TEST_F(WynSock, TheAddressesOfANameAreTriedInTurn) {
  TScriptedServer server(TPeerScript().Expect("HELLO").Send("200 here\r\n").Stall());
  // A port where nothing listens, shared by both addresses of the second case.
  const std::uint16_t closed = ClosedPort();
  auto resolver = ManualResolver();
  struct Case {
    const char* what;
    TLookupResult answer;
    std::uint16_t port;
    std::string failure;  // "" when it connects
    std::vector<std::string> passedOver;
  };
  // ::1 refuses the port the server has on 127.0.0.1, or cannot be reached at all where IPv6
  // is off: either way the next address is tried.
  const Case cases[] = {
      {"IPv6 first, then IPv4", Addresses({"::1", "127.0.0.1"}), server.Port(), "", {"::1"}},
      {"nobody takes it", Addresses({"::1", "127.0.0.1"}), closed, kTextFailed, {"::1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    resolver->AnswerAtOnce(c.answer);
    TWynSock s;
    TTrace trace;
    trace.Attach(s);
    s.Host = "several.example";
    s.Port = c.port;
    s.ConnectTimeOut = 5000;
    EXPECT_EQ(Message([&] { s.Connect(); }), c.failure.empty() ? "(no exception)" : c.failure);
    std::vector<std::string> passedOver;
    // Collects the bracketed address from each log line that reports an address being passed over
    // for the next one.
    for (const auto& item : trace.items)
      if (item.starts_with("0 连接[") && item.ends_with("]失败,尝试下一个地址"))
        passedOver.push_back(item.substr(std::string("0 连接[").size(),
                                         item.find(']') - std::string("0 连接[").size()));
    EXPECT_EQ(passedOver, c.passedOver);
    // A failure is one error, however many addresses refused.
    EXPECT_EQ(trace.errors, c.failure.empty() ? 0 : 1);
    if (c.failure.empty()) {
      EXPECT_EQ(s.RemoteIP(), "127.0.0.1");
      s.DataTimeOut = 5000;
      EXPECT_EQ(s.Transaction("HELLO"), "200 here\r\n");
    }
  }
}

TEST_F(WynSock, ALookUpThatOutlivesItsComponentTouchesNothing) {
  auto resolver = ManualResolver();
  {
    TWynSock s;
    s.Host = "slow.example";
    int turns = 0;
    // Aborts on the second idle call, while the look-up is still pending.
    s.OnIdle = [&](TWynSock& me) {
      if (++turns == 2) me.Abort();
    };
    EXPECT_EQ(Message([&] { s.Connect(); }), kTextAborted);
  }
  // The answer comes from another thread after the component is gone. The loop turns then run
  // whatever that answer queued.
  std::thread([&] { resolver->Complete(test::TManualResolver::Address("127.0.0.1")); }).join();
  for (int i = 0; i < 3; ++i) TEventLoop::ForThisThread().RunOnce(5ms);
  // Only one look-up was ever made.
  EXPECT_EQ(resolver->Hosts(), std::vector<std::string>{"slow.example"});
}

TEST(NthPos, FindsTheNthOccurrence) {
  struct Case {
    std::string s;
    char ch;
    int n, want;
  };
  const Case cases[] = {{"http://host/", '/', 3, 12}, {"http://host", '/', 3, 12},
                        {"a/b/c", '/', 1, 2},          {"a/b/c", '/', 2, 4},
                        {"", '/', 1, 1},              {"abc", '/', 0, 4}};
  for (const auto& c : cases) EXPECT_EQ(NthPos(c.s, c.ch, c.n), c.want) << c.s << " " << c.n;
}

}  // namespace
}  // namespace nsk
