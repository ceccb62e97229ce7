// SPDX-License-Identifier: GPL-2.0-or-later
// Servers that misbehave, one row each: every job ends within its error limit, in the state
// the row expects, and no job is reported finished with bytes other than the server's.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/skimblerthread.h"
#include "net/wynftp.h"
#include "net/wynhttp.h"
#include "platform/fileops.h"
#include "platform/textutil.h"
#include "tests/engine/enginefixture.h"
#include "tests/engine/filedata.h"
#include "tests/support/net/scriptedftp.h"
#include "tests/support/net/scriptedserver.h"

namespace nsk::test {
namespace {

using namespace std::chrono_literals;
using enum TJobState;

// The port the scripted HTTP server listens on, known once it runs: redirects name it.
using TPort = std::shared_ptr<std::atomic<int>>;
// The whole response to a request for path from byte start.
using THttpAnswer = std::function<std::string(const std::string& path, std::size_t start)>;

std::string Base(const TPort& port) { return "http://127.0.0.1:" + std::to_string(port->load()); }

TScript HttpServer(THttpAnswer answer) {
  return [answer](TPeerConnection& c) {
    try {
      const std::string head = c.ReadHead();
      const auto a = head.find(' ');
      const auto b = head.find(' ', a + 1);
      const std::string path = head.substr(a + 1, b - a - 1);
      std::size_t start = 0;
      const auto at = UpperAscii(head).find("RANGE: BYTES=");
      if (at != std::string::npos) start = std::stoul(head.substr(at + 13));
      c.Send(answer(path, start));
    } catch (const EPeerError&) {
      // The client closed early (its block was complete, or it gave up): no fault here.
    }
  };
}

std::string Redirect(const std::string& location) {
  return "HTTP/1.1 302 Found\r\nLocation: " + location +
         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// The file with byte ranges, but every response stops after the first cut bytes of the file.
std::string Truncated(const std::string& data, std::size_t cut, std::size_t start) {
  const std::string body = start < cut ? data.substr(start, cut - start) : std::string();
  if (start == 0)
    return "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: " +
           std::to_string(data.size()) + "\r\nConnection: close\r\n\r\n" + body;
  return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(start) + "-" +
         std::to_string(data.size() - 1) + "/" + std::to_string(data.size()) +
         "\r\nContent-Length: " + std::to_string(data.size() - start) +
         "\r\nConnection: close\r\n\r\n" + body;
}

std::string Whole(const std::string& data, std::size_t start) {
  return Truncated(data, data.size(), start);
}

const std::string& SmallFile() {
  static const std::string data = PatternBytes(300 * 1024, 41);
  return data;
}

struct TRow {
  const char* name;
  std::string path;
  // An HTTP row builds its server's answers from the port; an FTP row describes the server.
  std::function<THttpAnswer(TPort)> http;
  TFtpBehaviour ftp;
  bool passive = true;  // FTP: the URL's proxy record asks for passive mode
  TJobState want = jsError;
  std::vector<std::string> texts;  // error rows: one of them is logged
  std::string body;                // finished rows: the target's bytes
  std::int32_t connections = 1;
  // Where another part of the program still has to change for the row to hold.
  const char* pending = nullptr;
};

void PrintTo(const TRow& row, std::ostream* os) { *os << row.name; }

std::vector<TRow> Rows() {
  const std::string& data = SmallFile();
  std::vector<TRow> rows;
  rows.push_back({"a redirect to itself", "/self.bin",
                  [](TPort p) {
                    return [p](const std::string& path, std::size_t) { return Redirect(Base(p) + path); };
                  },
                  {}, true, jsError, {kTextBadRedirect}});
  rows.push_back({"a redirect loop from A to B and back", "/a.bin",
                  [](TPort p) {
                    return [p](const std::string& path, std::size_t) {
                      return Redirect(Base(p) + (path == "/a.bin" ? "/b.bin" : "/a.bin"));
                    };
                  },
                  {}, true, jsError, {kTextBadRedirect}});
  rows.push_back({"an empty Location", "/empty.bin",
                  [](TPort) {
                    return [](const std::string&, std::size_t) {
                      return std::string("HTTP/1.1 302 Found\r\nLocation: \r\nContent-Length: 0\r\n"
                                         "Connection: close\r\n\r\n");
                    };
                  },
                  {}, true, jsError, {kTextBadRedirect}});
  // /r0.bin sends to /r1.bin and so on; /rN.bin is the file.
  const auto chain = [data](int hops) {
    return [data, hops](TPort p) {
      return [p, data, hops](const std::string& path, std::size_t start) {
        const int n = std::stoi(path.substr(2));
        return n < hops ? Redirect(Base(p) + "/r" + std::to_string(n + 1) + ".bin")
                        : Whole(data, start);
      };
    };
  };
  rows.push_back({"11 redirects in a row", "/r0.bin", chain(11), {}, true, jsError,
                  {kTextBadRedirect}});
  rows.push_back({"10 redirects in a row are followed", "/r0.bin", chain(10), {}, true,
                  jsFinished, {}, data});
  rows.push_back({"two different Content-Length headers", "/two.bin",
                  [](TPort) {
                    return [](const std::string&, std::size_t) {
                      return "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: 100\r\n"
                             "Content-Length: 200\r\nConnection: close\r\n\r\n" +
                             std::string(100, 'x');
                    };
                  },
                  {}, true, jsError, {kTextSizeInvalid}});
  rows.push_back({"Content-Length: -5", "/neg.bin",
                  [](TPort) {
                    return [](const std::string&, std::size_t) {
                      return std::string("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n"
                                         "Connection: close\r\n\r\nhello");
                    };
                  },
                  {}, true, jsError, {kTextSizeInvalid}});
  // The chunked coding wins and the length is ignored: the file's size is not given, and a
  // server that does not give it cannot be used (never a finished file of 20 bytes).
  rows.push_back({"Content-Length 20 beside chunked: the length is ignored", "/chunked.bin",
                  [](TPort) {
                    return [](const std::string&, std::size_t) {
                      return std::string("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n"
                                         "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                                         "6\r\nhello \r\n6\r\nworld!\r\n0\r\n\r\n");
                    };
                  },
                  {}, true, jsError, {kTextSizeUnknown}});
  rows.push_back({"a body shorter than its Content-Length", "/short.bin",
                  [data](TPort) {
                    return [data](const std::string&, std::size_t start) {
                      return Truncated(data, data.size() / 2, start);
                    };
                  },
                  {}, true, jsError, {kTextDownloadFailed}});
  // Without ranges every attempt starts over at byte 0: breaking off each time is no progress.
  rows.push_back({"a server without ranges that always breaks off", "/noranges.bin",
                  [data](TPort) {
                    return [data](const std::string&, std::size_t) {
                      return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(data.size()) +
                             "\r\nConnection: close\r\n\r\n" + data.substr(0, data.size() / 2);
                    };
                  },
                  {}, true, jsError, {kTextDownloadFailed}});

  const auto ftp = [](std::string data) {
    TFtpBehaviour b;
    b.Data = std::move(data);
    return b;
  };
  TFtpBehaviour larger = ftp(data.substr(0, 1000));
  larger.SizeReply = "213 2000\r\n";
  rows.push_back({"FTP SIZE larger than the data", "/pub/larger.bin", nullptr, larger, true,
                  jsError, {kTextDownloadFailed, kTextSizeInvalid}});
  TFtpBehaviour negative = ftp("hello");
  negative.SizeReply = "213 -5\r\n";
  rows.push_back({"FTP 213 -5", "/pub/neg.bin", nullptr, negative, true, jsError,
                  {kTextSizeInvalid, kTextDownloadFailed}});
  TFtpBehaviour oops = ftp(data);
  oops.UserReply = "500 OOPS: vsftpd: refusing to run with writable root inside chroot()\r\n";
  rows.push_back({"FTP login answered 500 OOPS", "/pub/oops.bin", nullptr, oops, true, jsError,
                  {kTextDownloadFailed, kTextFtpResponseError, kTextFtpConnectError}});
  TFtpBehaviour noRest = ftp(data);
  noRest.RefuseRest = true;
  rows.push_back({"FTP REST refused: from byte 0 on one connection", "/pub/norest.bin", nullptr,
                  noRest, true, jsFinished, {}, data, 3});
  TFtpBehaviour noPasv = ftp(data);
  noPasv.RefusePasv = true;
  rows.push_back({"FTP PASV refused: falls back to active", "/pub/nopasv.bin", nullptr, noPasv,
                  true, jsFinished, {}, data, 1});
  TFtpBehaviour noPort = ftp(data);
  noPort.RefusePort = true;
  rows.push_back({"FTP PORT refused: falls back to passive", "/pub/noport.bin", nullptr, noPort,
                  false, jsFinished, {}, data, 1});
  return rows;
}

class MisbehavingServerTest : public TEngineTest, public ::testing::WithParamInterface<TRow> {};

TEST_P(MisbehavingServerTest, EndsAsExpectedWithinTheErrorLimit) {
  const TRow& row = GetParam();
  if (row.pending) GTEST_SKIP() << "waits until " << row.pending;
  constexpr std::int32_t kMaxErrors = 3;
  auto port = std::make_shared<std::atomic<int>>(0);
  auto counts = std::make_shared<TFtpCounts>();
  std::unique_ptr<TScriptedServer> server;
  std::string url;
  if (row.http) {
    server = std::make_unique<TScriptedServer>(HttpServer(row.http(port)));
    port->store(server->Port());
    url = Base(port) + row.path;
  } else {
    server = std::make_unique<TScriptedServer>(
        FtpScript(std::make_shared<const TFtpBehaviour>(row.ftp), counts));
    url = "ftp://127.0.0.1:" + std::to_string(server->Port()) + row.path;
  }
  StartEngine();
  auto job = MakeJob({url}, FileNameOf(row.path), jsQueued);
  job->MaxErrors = kMaxErrors;
  job->RetryDelay = 0;
  job->SkimblerCount = row.connections;
  job->URLs[0].Proxy.PASV = row.passive ? 1 : 0;
  AddJob(job);
  // A job that retried for ever would never leave the running state.
  const bool ended = view.WaitUntil(
      [&] {
        const TJobState s = StateOf(job);
        return s != jsRunning && s != jsQueued;
      },
      60s);
  ASSERT_TRUE(ended) << "the job still runs";
  std::string target;
  std::int32_t errors = 0;
  std::vector<std::string> lines;
  {
    auto g = job->Guard();
    target = job->FileName;
    errors = job->Errors;
    for (const auto& s : job->Skimblers)
      for (const auto& l : s->Log) lines.push_back(l.Text.substr(20));
  }
  std::string log;
  for (const auto& l : lines) log += l + "\n";
  ASSERT_EQ(StateOf(job), row.want) << log;
  if (row.want == jsFinished) {
    const auto got = ReadWholeFile(target);
    ASSERT_TRUE(got) << target;
    EXPECT_TRUE(*got == row.body) << "the target holds other bytes than the server's";
    if (!row.http && row.ftp.RefuseRest) EXPECT_EQ(counts->RangedRetrievals.load(), 0);
    return;
  }
  // Ended in error: nothing stands at the target, and the errors stayed within the limit
  // (each connection may add the one it was logging when the limit was reached).
  EXPECT_FALSE(PathExists(target)) << "a failed job left a target file";
  EXPECT_GE(errors, 1);
  EXPECT_LE(errors, kMaxErrors + row.connections - 1) << log;
  EXPECT_TRUE(std::any_of(row.texts.begin(), row.texts.end(),
                          [&](const std::string& t) {
                            return std::find(lines.begin(), lines.end(), t) != lines.end();
                          }))
      << log;
}

INSTANTIATE_TEST_SUITE_P(Rows, MisbehavingServerTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<TRow>& info) {
                           std::string name;
                           for (const char c : std::string(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace nsk::test
