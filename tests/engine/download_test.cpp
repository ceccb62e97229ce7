// SPDX-License-Identifier: GPL-2.0-or-later
// Jobs downloaded for real: the engine's threads against nginx, vsftpd and tinyproxy on
// loopback, and against scripted servers for what real ones will not do.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "engine/monitorcommands.h"
#include "engine/skimblerthread.h"
#include "net/socketerror.h"
#include "platform/atomicfile.h"
#include "platform/fileops.h"
#include "platform/utf8.h"
#include "tests/engine/enginefixture.h"
#include "tests/engine/filedata.h"
#include "tests/support/net/nginx.h"
#include "tests/support/net/scriptedserver.h"
#include "tests/support/net/testcerts.h"
#include "tests/support/net/tinyproxy.h"
#include "tests/support/process.h"
#include "tests/support/net/vsftpd.h"

namespace nsk::test {
namespace {

using namespace std::chrono_literals;
using enum TJobState;

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr std::size_t kMiB = 1024 * 1024;

struct TServeOptions {
  std::size_t Cut = 0;        // most body bytes per response (0: all)
  std::size_t Piece = 0;      // sent in pieces of this size ...
  std::chrono::milliseconds Gap{0};  // ... with this pause between them
  bool PiecesFromZeroOnly = false;   // ranged requests get their bytes at once
  std::int64_t Size = -1;     // the size the headers announce (-1: the data's)
};

TServeOptions CutAt(std::size_t cut) {
  TServeOptions o;
  o.Cut = cut;
  return o;
}
TServeOptions Slowly(std::size_t piece, std::chrono::milliseconds gap) {
  TServeOptions o;
  o.Piece = piece;
  o.Gap = gap;
  return o;
}
TServeOptions Announcing(std::int64_t size) {
  TServeOptions o;
  o.Size = size;
  return o;
}

// nginx with one site (and a mirror site when second is given).
TNginxOptions Site(bool noRanges, std::string extra = "",
                   std::vector<TNginxRedirect> redirects = {}) {
  TNginxOptions o;
  o.Site.NoRanges = noRanges;
  o.Site.Extra = std::move(extra);
  o.Site.Redirects = std::move(redirects);
  return o;
}

// A plain HTTP server of one file with byte ranges. A client that closes early (its block
// is complete, it was stopped) ends the response; that is no failure of the server.
TScript Serve(std::shared_ptr<const std::string> data, TServeOptions o = {}) {
  return [data, o](TPeerConnection& c) {
    try {
      const std::string head = c.ReadHead();
      std::size_t start = 0;
      const auto at = UpperAscii(head).find("RANGE: BYTES=");
      if (at != std::string::npos) start = std::stoul(head.substr(at + 13));
      const std::size_t size = o.Size >= 0 ? static_cast<std::size_t>(o.Size) : data->size();
      std::string h = start > 0 ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                                      std::to_string(start) + "-" + std::to_string(size - 1) +
                                      "/" + std::to_string(size) + "\r\n"
                                : std::string("HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\n");
      h += "Content-Length: " + std::to_string(size - start) + "\r\nConnection: close\r\n\r\n";
      c.Send(h);
      std::string body = start < data->size() ? data->substr(start) : std::string();
      if (o.Cut && body.size() > o.Cut) body.resize(o.Cut);
      if (o.Piece && (start == 0 || !o.PiecesFromZeroOnly))
        c.SendPieces(body, o.Piece, o.Gap);
      else
        c.Send(body);
    } catch (const EPeerError&) {
    }
  };
}

class DownloadTest : public TEngineTest {
 protected:
  std::shared_ptr<TJob> Run(std::shared_ptr<TJob> job, TJobState want = jsFinished,
                            std::chrono::milliseconds timeout = 120s) {
    AddJob(job);
    EXPECT_TRUE(WaitForState(job, want, timeout)) << "state " << ToInt(StateOf(job));
    return job;
  }
  // Every log line of every connection of the job.
  static std::vector<std::string> Logs(const std::shared_ptr<TJob>& job) {
    auto g = job->Guard();
    std::vector<std::string> lines;
    for (const auto& s : job->Skimblers)
      for (const auto& l : s->Log) lines.push_back(l.Text.substr(20));
    return lines;
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
  }
  static int CountLines(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
  }
  // The starts of the ranged requests the connections logged.
  static std::set<long> RangeStarts(const std::shared_ptr<TJob>& job) {
    std::set<long> starts;
    for (const auto& l : Logs(job))
      if (l.rfind("Range: bytes=", 0) == 0) starts.insert(std::stol(l.substr(13)));
    return starts;
  }
  void ExpectDone(const std::shared_ptr<TJob>& job, const std::string& data) {
    std::string path;
    {
      auto g = job->Guard();
      path = job->FileName;
      EXPECT_EQ(job->DoneBytes, static_cast<std::int32_t>(data.size()));
      EXPECT_TRUE(job->Blocks.empty());
    }
    const auto got = ReadWholeFile(path);
    ASSERT_TRUE(got) << path;
    EXPECT_EQ(got->size(), data.size());
    EXPECT_TRUE(*got == data) << "the target's bytes differ from the source's";
    EXPECT_FALSE(PathExists(path + ".wyn"));
    EXPECT_FALSE(PathExists(path + ".ji"));
  }
};

TEST_F(DownloadTest, ABigFileWithEightConnectionsFromTwoMirrors) {
  TNginxOptions options;
  options.Second = TNginxSite();
  TNginx nginx(options);
  const std::string data = PatternBytes((kSanitized ? 16 : 64) * kMiB, 3);
  nginx.AddFile("big.bin", data);
  StartEngine();
  auto job = MakeJob({nginx.Url("big.bin"), nginx.Url("big.bin", true)}, "big.bin", jsQueued);
  job->SkimblerCount = 8;
  Run(job);
  ExpectDone(job, data);
  {
    auto g = job->Guard();
    EXPECT_EQ(job->Skimblers.size(), 8u);
    for (const auto& u : job->URLs) EXPECT_GT(u.Uses, 0) << u.URL << " was not used";
  }
  // The file was cut into ranges that the connections fetched from their own offsets.
  EXPECT_GE(RangeStarts(job).size(), 4u);
  const auto history = ReadWholeFile(home.File("history.htm"));
  ASSERT_TRUE(history);
  EXPECT_NE(history->find("<br><b>Save As:</b>" + home.File("big.bin")), std::string::npos);
  EXPECT_NE(history->find(">Finished</font>"), std::string::npos);
  // The speed display's total follows every byte received.
  EXPECT_TRUE(view.WaitUntil([&] { return view.LastTotal() >= static_cast<std::int64_t>(data.size()); }));
  EXPECT_EQ(list.Counter.TotalReceived(), static_cast<std::int64_t>(data.size()));
}

TEST_F(DownloadTest, AMirrorWithoutRangesBesideOneWithRanges) {
  // The first mirror is slowed down so that the others start while it still has work
  // (nginx lets a second's worth through at once).
  TNginxOptions options = Site(false, "limit_rate 500k;");
  options.Second = TNginxSite();
  options.Second->NoRanges = true;
  TNginx nginx(options);
  const std::string data = PatternBytes(2 * kMiB, 4);
  nginx.AddFile("m.bin", data);
  StartEngine();
  auto job = MakeJob({nginx.Url("m.bin"), nginx.Url("m.bin", true)}, "m.bin", jsQueued);
  job->SkimblerCount = 4;
  job->RetryDelay = 0;
  Run(job);
  ExpectDone(job, data);
  // The mirror without ranges was tried for a range and refused it ("不能从这里下载", an
  // error line; the log itself may have been emptied by later actions).
  auto g = job->Guard();
  EXPECT_GE(job->Errors, 1);
  const auto it = std::find_if(job->URLs.begin(), job->URLs.end(),
                               [&](const TURLInfo& u) { return u.URL == nginx.Url("m.bin", true); });
  ASSERT_NE(it, job->URLs.end());
  EXPECT_EQ(it->ResumeState, TResumeState::rsNoResume);
}

TEST_F(DownloadTest, AJobWhoseOnlyMirrorRefusesRangesStartsOverWithOneConnection) {
  TNginx nginx(Site(true));
  const std::string data = PatternBytes(3 * kMiB + 1000, 5);
  nginx.AddFile("n.bin", data);
  StartEngine();
  // A job resumed from an earlier run: half of the file is stored (here: wrong bytes, which
  // the new run must replace).
  auto job = MakeJob({nginx.Url("n.bin")}, "n.bin", jsQueued);
  job->FileSize = static_cast<std::int32_t>(data.size());
  job->Blocks.push_back(std::make_shared<TBlockInfo>(
      TBlockInfo{job->FileSize / 2, job->FileSize, false}));
  job->BuildBlockMap();
  job->SkimblerCount = 4;
  WriteFileAtomically(job->PartFileName(), std::string(data.size(), 'x'));
  Run(job);
  ExpectDone(job, data);
  const auto logs = Logs(job);
  EXPECT_EQ(CountLines(logs, kTextNoRange), 1);
  EXPECT_EQ(CountLines(logs, kTextNoTask), 3) << "the other connections found no work";
  auto g = job->Guard();
  EXPECT_GE(job->Received, job->FileSize) << "every byte was fetched again";
}

TEST_F(DownloadTest, AMirrorOfAnotherSizeFailsAndTheJobFinishesFromTheOther) {
  // Thirty chunks, sent slowly: the second connection starts while there is work, takes half
  // of it after the other mirror failed, and what is left then is too small to be split
  // again. So neither connection reaches the fifth action, which empties its log.
  auto data = std::make_shared<const std::string>(PatternBytes(30 * kChunkSize, 6));
  TScriptedServer good(Serve(data, Slowly(kChunkSize, 20ms)));
  TScriptedServer other(Serve(data, Announcing(static_cast<std::int64_t>(data->size()) + 1000)));
  StartEngine();
  auto job = MakeJob({"http://127.0.0.1:" + std::to_string(good.Port()) + "/s.bin",
                      "http://127.0.0.1:" + std::to_string(other.Port()) + "/s.bin"},
                     "s.bin", jsQueued);
  job->SkimblerCount = 2;
  Run(job);
  ExpectDone(job, *data);
  const auto logs = Logs(job);
  EXPECT_EQ(CountLines(logs, kTextSizeInvalid), 1) << Joined(logs);
  auto g = job->Guard();
  ASSERT_EQ(job->URLs.size(), 2u);
  EXPECT_TRUE(job->URLs.back().Failed) << "the failed mirror is ranked last";
  EXPECT_EQ(job->URLs.back().URL.find("127.0.0.1:" + std::to_string(other.Port())), 7u);
}

TEST_F(DownloadTest, AServerThatDropsConnectionsIsRetriedUntilEveryByteIsThere) {
  auto data = std::make_shared<const std::string>(PatternBytes(kMiB + 777, 9));
  TScriptedServer server(Serve(data, CutAt(64 * 1024)));
  StartEngine();
  auto job = MakeJob({"http://127.0.0.1:" + std::to_string(server.Port()) + "/d.bin"}, "d.bin",
                     jsQueued);
  job->SkimblerCount = 2;
  // Every response that ends short of its length is an error of the job.
  job->MaxErrors = 1000;
  Run(job);
  ExpectDone(job, *data);
  EXPECT_GE(server.Accepted(), 17);
  // A connection's log holds at most five actions: it starts again at action 5, 10, ...
  auto g = job->Guard();
  // Most responses end cut (a few only after the block they served was complete).
  EXPECT_GE(job->Errors, 8) << "a response cut short of its length is no success";
  for (const auto& s : job->Skimblers) {
    ASSERT_FALSE(s->Log.empty());
    const std::string first = s->Log.front().Text.substr(20);
    ASSERT_EQ(first.rfind("-----行动 ", 0), 0u) << first;
    const int action = std::stoi(first.substr(std::string("-----行动 ").size()));
    EXPECT_TRUE(action == 1 || action % 5 == 0) << first;
    int starts = 0;
    for (const auto& l : s->Log) starts += l.Text.find("-----行动 ") != std::string::npos &&
                                           l.Text.find("结束") == std::string::npos;
    EXPECT_LE(starts, 5);
  }
}

// A connection that has fetched its range leaves the ranges of the others whole and pauses;
// once they have stored the rest of the file its pause ends: the job waits for no pause.
//  - the request from byte 0 is served at about 256 KiB/s, ranged requests at once;
//  - connection 2 fetches the upper half and then pauses far longer than connection 1 needs
//    for the lower half. Had it cut connection 1's range in two, the cut-off part would wait
//    for the end of that pause.
TEST_F(DownloadTest, AFinishedConnectionGoesOnWithoutPauseAndTheSlowOnesPauseEndsWithTheJob) {
  auto data = std::make_shared<const std::string>(PatternBytes(kMiB, 12));
  TServeOptions slowFromZero = Slowly(2048, 8ms);
  slowFromZero.PiecesFromZeroOnly = true;
  TScriptedServer server(Serve(data, slowFromZero));
  StartEngine();
  auto job = MakeJob({"http://127.0.0.1:" + std::to_string(server.Port()) + "/p.bin"}, "p.bin",
                     jsQueued);
  constexpr int kDelay = 12;
  job->SkimblerCount = 2;
  job->RetryDelay = kDelay;
  const auto begin = std::chrono::steady_clock::now();
  Run(job);
  const auto took = std::chrono::steady_clock::now() - begin;
  ExpectDone(job, *data);
  EXPECT_LT(took, std::chrono::seconds(kDelay));
  const auto lines = Logs(job);
  // Connection 2 completed its range and shared the slow one's at once, without the pause
  // that follows a failed attempt; a pause the slow one took ended with the job.
  EXPECT_LE(CountLines(lines, "请等待 " + std::to_string(kDelay) + " 秒..."), 1);
  EXPECT_GE(RangeStarts(job).size(), 2u);
}

// One connection slows to a trickle after 256 KiB; its server sends, past the end a request
// names, bytes that are not the file's. Once the others have stored the rest of the file they
// take over the rest of its range, the job ends long before the trickle would have brought
// it, and nothing from beyond a range's end is stored.
TEST_F(DownloadTest, ATricklingConnectionDoesNotHoldTheJob) {
  // Four connections: the one that trickles gets a quarter of the file, 4 MiB.
  auto data = std::make_shared<const std::string>(PatternBytes(16 * kMiB, 21));
  auto trickled = std::make_shared<std::atomic<std::size_t>>(0);
  auto endless = std::make_shared<std::atomic<bool>>(false);
  // What had trickled when another connection first came to the end of its response after
  // the trickling one began: from then on a connection is out of work. How long the others
  // need for their ranges depends on the machine's load; how long they then leave the
  // trickle alone does not.
  auto trickling = std::make_shared<std::atomic<bool>>(false);
  auto trickledBefore = std::make_shared<std::atomic<std::int64_t>>(-1);
  const TScript script = [data, trickled, endless, trickling, trickledBefore](TPeerConnection& c) {
    // A response that ends, whole or cut short by the client.
    const auto ended = [&] {
      std::int64_t none = -1;
      if (c.Index() != 1 && trickling->load())
        trickledBefore->compare_exchange_strong(none,
                                                static_cast<std::int64_t>(trickled->load()));
    };
    try {
      const std::string head = c.ReadHead();
      std::size_t start = 0, last = data->size() - 1;
      const auto at = UpperAscii(head).find("RANGE: BYTES=");
      if (at != std::string::npos) {
        start = std::stoul(head.substr(at + 13));
        const auto dash = head.find('-', at + 13);
        if (dash + 1 < head.size() && std::isdigit(static_cast<unsigned char>(head[dash + 1])))
          last = std::stoul(head.substr(dash + 1));
        else
          endless->store(true);
      }
      const std::size_t size = data->size();
      c.Send(start > 0 ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                             std::to_string(start) + "-" + std::to_string(size - 1) + "/" +
                             std::to_string(size) + "\r\nContent-Length: " +
                             std::to_string(size - start) + "\r\nConnection: close\r\n\r\n"
                       : "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: " +
                             std::to_string(size) + "\r\nConnection: close\r\n\r\n");
      // On past the named end whatever was asked, with bytes that are not the file's; the
      // client stops at its range's end. (Made with whole-block copies: a loop over every
      // byte takes seconds under the thread sanitizer, and a connection waiting that long
      // for its first byte is rightly taken over.)
      std::string body = data->substr(start, last + 1 - start);
      body.append(std::min<std::size_t>(64 * 1024, size - 1 - last), 'X');
      if (c.Index() != 1) {
        c.Send(body);
        // The bytes may still wait in the socket's buffers: the client closes once it has
        // read its range.
        c.WaitForClientClose(120s);
        ended();
        return;
      }
      trickling->store(true);
      // Little, so that its range reaches far past it whatever the others have split off
      // by then.
      constexpr std::size_t kFast = 256 * 1024;
      c.Send(std::string_view(body).substr(0, std::min(kFast, body.size())));
      // Then 1 KiB/s, in quarters, until the client goes.
      for (std::size_t i = kFast; i < body.size(); i += 256) {
        c.Send(std::string_view(body).substr(i, 256));
        *trickled += 256;
        c.Pause(250ms);
      }
    } catch (const EPeerError&) {
      ended();
    }
  };
  struct Case {
    const char* what;
    std::uint8_t retryDelay;
  };
  for (const Case& k : {Case{"no pause", 0}, Case{"the usual pause", 5}}) {
    TScriptedServer server(script);
    trickled->store(0);
    trickling->store(false);
    trickledBefore->store(-1);
    if (!engine->Running()) StartEngine();
    auto job = MakeJob({"http://127.0.0.1:" + std::to_string(server.Port()) + "/t.bin"},
                       std::string("t") + std::to_string(k.retryDelay) + ".bin", jsQueued);
    job->SkimblerCount = 4;
    job->RetryDelay = k.retryDelay;
    Run(job, jsFinished, 120s);
    ExpectDone(job, *data);
    // The trickle had MiBs to bring at 1 KiB/s; far less came after the others were done
    // (a range is only split while it has 10 chunks, so without a take-over the trickle
    // brings at least the 4 chunks and more that the last split leaves it).
    EXPECT_GT(trickled->load(), 0u) << k.what << ": nothing trickled";
    // A range taken over is no failed attempt, even one that had not brought a byte yet.
    EXPECT_EQ(job->Errors, 0) << k.what;
    ASSERT_GE(trickledBefore->load(), 0) << k.what << ": no other response ended";
    EXPECT_LT(trickled->load() - static_cast<std::size_t>(trickledBefore->load()), 8u * 1024)
        << k.what;
    EXPECT_FALSE(endless->load()) << k.what << ": a ranged request without its end";
    for (const auto& l : Logs(job))
      if (l.rfind("Range: bytes=", 0) == 0) EXPECT_NE(l.back(), '-') << k.what << ": " << l;
  }
}

// One connection stalls after its first 256 KiB: headers, some bytes, then nothing, while its
// socket stays open. Once the others are done one of them takes over the rest of its range,
// and the job ends long before the data time-out would end the stalled one.
TEST_F(DownloadTest, AStalledConnectionDoesNotHoldTheJob) {
  auto data = std::make_shared<const std::string>(PatternBytes(8 * kMiB, 23));
  const TScript script = [data](TPeerConnection& c) {
    try {
      const std::string head = c.ReadHead();
      std::size_t start = 0, last = data->size() - 1;
      const auto at = UpperAscii(head).find("RANGE: BYTES=");
      if (at != std::string::npos) {
        start = std::stoul(head.substr(at + 13));
        const auto dash = head.find('-', at + 13);
        if (dash + 1 < head.size() && std::isdigit(static_cast<unsigned char>(head[dash + 1])))
          last = std::stoul(head.substr(dash + 1));
      }
      const std::size_t size = data->size();
      c.Send(start > 0 ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                             std::to_string(start) + "-" + std::to_string(last) + "/" +
                             std::to_string(size) + "\r\nContent-Length: " +
                             std::to_string(last + 1 - start) + "\r\nConnection: close\r\n\r\n"
                       : "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: " +
                             std::to_string(size) + "\r\nConnection: close\r\n\r\n");
      const std::string body = data->substr(start, last + 1 - start);
      if (c.Index() != 1) {
        c.Send(body);
      } else {
        c.Send(std::string_view(body).substr(0, std::min<std::size_t>(256 * 1024, body.size())));
      }
      c.WaitForClientClose(120s);
    } catch (const EPeerError&) {
    }
  };
  TScriptedServer server(script);
  StartEngine();
  auto job = MakeJob({"http://127.0.0.1:" + std::to_string(server.Port()) + "/s.bin"}, "s.bin",
                     jsQueued);
  job->SkimblerCount = 4;
  job->RetryDelay = 0;
  job->URLs[0].DataTimeout = 100;
  const auto begun = std::chrono::steady_clock::now();
  Run(job, jsFinished, 90s);
  ExpectDone(job, *data);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 60s) << Joined(Logs(job));
  EXPECT_EQ(job->Errors, 0);
}

// Two mirrors, the slow one first: the connections that started there hand their ranges
// back once the other is known to be much faster, none takes a new range there, and the fast
// mirror serves the job. nginx sends a limited response's first second at once, so the slow
// mirror's first bytes come as fast as any; and an unlimited mirror serves a range in a few
// milliseconds, which must count as fast, not as one range per second.
TEST_F(DownloadTest, ConnectionsLeaveAMuchSlowerMirror) {
  struct Case {
    const char* what;
    const char* slowLimit;
    const char* fastLimit;
    std::size_t mib;
    // The job outlasts the hand-backs: the connections that started on the slow mirror
    // fetch from the fast one afterwards.
    bool comeOver;
  };
  for (const Case& k : {Case{"1m beside 32k", "limit_rate 32k;", "limit_rate 1m;", 16, true},
                        Case{"unlimited beside 256k", "limit_rate 256k;", "", 32, false}}) {
    SCOPED_TRACE(k.what);
    TNginxOptions options =
        Site(false, std::string(k.slowLimit) + " access_log served.log served;");
    options.ExtraHttp = "log_format served '$server_port $body_bytes_sent';";
    options.Second = TNginxSite();
    // With 1m, one connection on the fast mirror alone would need 16 s: the others must come
    // over.
    options.Second->Extra = std::string(k.fastLimit) + " access_log served.log served;";
    TNginx nginx(options);
    const std::string data = PatternBytes(k.mib * kMiB, 22);
    nginx.AddFile("slow/m.bin", data);
    nginx.AddFile("fast/m.bin", data);
    if (!engine->Running()) StartEngine();
    auto job = MakeJob({nginx.Url("slow/m.bin"), nginx.Url("fast/m.bin", true)},
                       "m" + std::to_string(k.mib) + ".bin", jsQueued);
    job->SkimblerCount = 8;
    Run(job, jsFinished, 120s);
    ExpectDone(job, data);
    if (k.comeOver) {
      // Where each connection's last request went.
      int lastOnSlow = 0;
      auto g = job->Guard();
      for (const auto& s : job->Skimblers) {
        std::string last;
        for (const auto& l : s->Log)
          if (l.Text.find("GET /") != std::string::npos) last = l.Text;
        if (last.find("/slow/") != std::string::npos) ++lastOnSlow;
      }
      EXPECT_LE(lastOnSlow, 2);
    }
    // What the slow mirror served (nginx logs a request when it ends).
    std::int64_t slowBytes = 0;
    int slowRequests = 0;
    const std::string slowPort = std::to_string(nginx.Port()) + " ";
    view.WaitUntil([&] {
      const auto log = ReadWholeFile(nginx.File("served.log"));
      slowBytes = 0;
      slowRequests = 0;
      if (!log) return false;
      int lines = 0;
      std::size_t at = 0;
      while (at < log->size()) {
        const auto end = log->find('\n', at);
        const std::string line = log->substr(at, end == std::string::npos ? end : end - at);
        if (line.rfind(slowPort, 0) == 0) {
          slowBytes += std::stoll(line.substr(slowPort.size()));
          ++slowRequests;
        }
        ++lines;
        at = end == std::string::npos ? log->size() : end + 1;
      }
      return lines >= 8;
    }, 5s);
    EXPECT_LT(slowBytes, static_cast<std::int64_t>(data.size() / 4));
    // Each connection asked the slow mirror once at most, when it started and nothing was
    // known of the fast one.
    EXPECT_LE(slowRequests, job->SkimblerCount);
  }
}

TEST_F(DownloadTest, AServerThatNeverAnswersEndsTheJobInErrorAtTheErrorLimit) {
  TScriptedServer server(TPeerScript().Stall());
  StartEngine();
  auto job = MakeJob({"http://127.0.0.1:" + std::to_string(server.Port()) + "/x.bin"}, "x.bin",
                     jsQueued);
  job->URLs[0].DataTimeout = 1;
  job->MaxErrors = 2;
  job->SkimblerCount = 3;
  Run(job, jsError);
  const auto logs = Logs(job);
  EXPECT_EQ(CountLines(logs, kTextTimedOut), 2);
  EXPECT_EQ(CountLines(logs, kTextMaxErrors), 1);
  auto g = job->Guard();
  EXPECT_EQ(job->Errors, 2);
  EXPECT_EQ(job->Skimblers.size(), 1u) << "the others start only once the size is known";
}

TEST_F(DownloadTest, ARedirectOfTheFirstURLRenamesTheTarget) {
  StartEngine();
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "new name taken" : "new name free");
    TNginx nginx(Site(false, "", {{"/old.bin", "http://127.0.0.1:$server_port/new.bin", 302}}));
    const std::string data = PatternBytes(200000, taken ? 10 : 22);
    nginx.AddFile("new.bin", data);
    if (taken) WriteFileAtomically(home.File("new.bin"), "another file");
    auto job = Run(MakeJob({nginx.Url("old.bin")}, "old.bin", jsQueued));
    const std::string want = home.File(taken ? "new(1).bin" : "new.bin");
    {
      auto g = job->Guard();
      EXPECT_EQ(job->FileName, want);
      EXPECT_EQ(job->Name, FileNameOf(want));
      EXPECT_EQ(job->URLs[0].URL, nginx.Url("new.bin"));
    }
    ExpectDone(job, data);
    EXPECT_FALSE(PathExists(home.File("old.bin")));
    if (taken) {
      EXPECT_EQ(ReadWholeFile(home.File("new.bin")), "another file");
    }
  }
}

TEST_F(DownloadTest, ARedirectAfterThePartialFileWasOpenedTakesItAlong) {
  TNginx nginx;
  auto data = std::make_shared<const std::string>(PatternBytes(kMiB, 11));
  nginx.AddFile("moved.bin", *data);
  // The first connection gets the file, slowly; every later one is sent elsewhere.
  const std::string location = nginx.Url("moved.bin");
  TScriptedServer server(std::vector<TScript>{
      Serve(data, Slowly(32 * 1024, 10ms)),
      TPeerScript().ReadHead().Send("HTTP/1.1 302 Found\r\nLocation: " + location +
                                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")});
  StartEngine();
  auto job = MakeJob({"http://127.0.0.1:" + std::to_string(server.Port()) + "/first.bin"},
                     "first.bin", jsQueued);
  job->SkimblerCount = 2;
  Run(job);
  {
    auto g = job->Guard();
    EXPECT_EQ(job->FileName, home.File("moved.bin"));
  }
  ExpectDone(job, *data);
  EXPECT_FALSE(PathExists(home.File("first.bin.wyn")));
  EXPECT_FALSE(PathExists(home.File("first.bin.ji")));
  EXPECT_FALSE(PathExists(home.File("first.bin")));
}

TEST_F(DownloadTest, ARelativeRedirectIsRefused) {
  TNginx nginx(Site(false, "absolute_redirect off;", {{"/rel.bin", "/other.bin", 302}}));
  nginx.AddFile("other.bin", "x");
  StartEngine();
  auto job = MakeJob({nginx.Url("rel.bin")}, "rel.bin", jsQueued);
  Run(job, jsError);
  EXPECT_EQ(CountLines(Logs(job), kTextBadRedirect), 1);
  auto g = job->Guard();
  EXPECT_TRUE(job->URLs[0].Failed);
  EXPECT_EQ(job->FileName, home.File("rel.bin"));
}

TEST_F(DownloadTest, AServerThatGivesNoSizeCannotBeUsed) {
  TScriptedServer server(TPeerScript().ReadHead().Send(
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
      "5\r\nhello\r\n0\r\n\r\n"));
  StartEngine();
  auto job = MakeJob({"http://127.0.0.1:" + std::to_string(server.Port()) + "/u.bin"}, "u.bin",
                     jsQueued);
  Run(job, jsError);
  EXPECT_EQ(CountLines(Logs(job), kTextSizeUnknown), 1);
  EXPECT_FALSE(PathExists(home.File("u.bin.wyn")));
}

TEST_F(DownloadTest, FtpWithFourConnectionsPassiveAndActive) {
  // About 1 MB/s a connection: over loopback the first connection would otherwise fetch the
  // whole file before the others have started, leaving them no range to share.
  TVsftpdOptions options;
  options.Extra.push_back("anon_max_rate=1000000");
  TVsftpd ftp(options);
  const std::string data = PatternBytes((kSanitized ? 2 : 6) * kMiB + 123, 12);
  StartEngine();
  for (const bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    const std::string name = passive ? "pasv.bin" : "port.bin";
    ftp.AddFile(name, data);
    auto job = MakeJob({ftp.Url(name)}, name, jsQueued);
    job->URLs[0].Proxy.PASV = passive ? 1 : 0;
    job->SkimblerCount = 4;
    Run(job);
    ExpectDone(job, data);
    const auto logs = Logs(job);
    const auto begins = [&](const std::string& head) {
      return std::count_if(logs.begin(), logs.end(),
                           [&](const std::string& l) { return l.rfind(head, 0) == 0; });
    };
    {
      auto g = job->Guard();
      EXPECT_EQ(job->Skimblers.size(), 4u);
    }
    // A connection's log keeps its last actions only (a busy one may have done more), and
    // each retrieval kept there opened its data connection in the job's mode.
    EXPECT_GE(begins("RETR "), 1) << Joined(logs);
    EXPECT_GE(begins(passive ? "PASV" : "PORT "), begins("RETR ")) << Joined(logs);
    EXPECT_EQ(begins(passive ? "PORT " : "PASV"), 0) << Joined(logs);
    // Connections restarted the transfer inside the file: the ranges were shared out.
    EXPECT_GE(std::count_if(logs.begin(), logs.end(),
                            [](const std::string& l) {
                              return l.rfind("REST ", 0) == 0 && l != "REST 100" && l != "REST 0";
                            }),
              1)
        << Joined(logs);
  }
}

TEST_F(DownloadTest, ThroughAnHttpProxy) {
  TNginx nginx;
  TTinyproxy proxy;
  const std::string data = PatternBytes(300000, 13);
  nginx.AddFile("p.bin", data);
  StartEngine();
  auto job = MakeJob({nginx.Url("p.bin")}, "p.bin", jsQueued);
  job->URLs[0].Proxy.ProxyType = TProxyType::Http;
  job->URLs[0].Proxy.Address = "127.0.0.1";
  job->URLs[0].Proxy.Port = std::to_string(proxy.Port());
  job->SkimblerCount = 2;
  Run(job);
  ExpectDone(job, data);
  const auto requests = proxy.RequestLines();
  EXPECT_FALSE(requests.empty());
  for (const auto& r : requests) EXPECT_EQ(r.rfind("GET " + nginx.Url("p.bin"), 0), 0u) << r;
}

TEST_F(DownloadTest, AProxyPortThatIsNoNumberFailsTheActionWithAnErrorLine) {
  for (const char* port : {"abc", "", "70000", "0"}) {
    SCOPED_TRACE(port);
    if (!engine->Running()) StartEngine();
    auto job = MakeJob({std::string("http://127.0.0.1:9/proxied-") + port}, "pp.bin", jsQueued);
    job->FileName = home.File(std::string("pp-") + port);
    job->URLs[0].Proxy.ProxyType = TProxyType::Http;
    job->URLs[0].Proxy.Address = "127.0.0.1";
    job->URLs[0].Proxy.Port = port;
    Run(job, jsError);
    EXPECT_EQ(CountLines(Logs(job), kTextBadProxyPort), 1);
    auto g = job->Guard();
    EXPECT_TRUE(job->URLs[0].Failed);
    EXPECT_EQ(job->Errors, 1);
  }
}

TEST_F(DownloadTest, AURLPortThatIsNoNumberFailsTheActionWithAnErrorLine) {
  StartEngine();
  for (const char* url : {"http://127.0.0.1:8o8o/a.bin", "ftp://127.0.0.1:x/a.bin"}) {
    SCOPED_TRACE(url);
    auto job = MakeJob({url}, std::string("bp-") + url[0], jsQueued);
    Run(job, jsError);
    EXPECT_GE(CountLines(Logs(job), kTextBadPort), 1);
    // Every failed action counts, so the retries end at the error limit.
    auto g = job->Guard();
    EXPECT_EQ(job->Errors, job->MaxErrors);
  }
}

TEST_F(DownloadTest, AutomaticConnectionCountFollowsTheSize) {
  TNginx nginx;
  const std::string data = PatternBytes(kMiB, 14);
  nginx.AddFile("auto.bin", data);
  settings.Update([](TRegistryInfo& s) { s.EverySkimbler = 200; });
  StartEngine();
  auto job = MakeJob({nginx.Url("auto.bin")}, "auto.bin", jsQueued);
  job->AutoSkimblers = true;
  job->SkimblerCount = 1;
  Run(job);
  ExpectDone(job, data);
  auto g = job->Guard();
  EXPECT_EQ(job->SkimblerCount, 5);
  EXPECT_EQ(job->Skimblers.size(), 5u);
}

TEST_F(DownloadTest, AFinishedJobIsScannedRecordedAndDeletedFromTheListWhenSet) {
  TNginx nginx;
  const std::string data = PatternBytes(100000, 15);
  nginx.AddFile("v.bin", data);
  settings.Update([](TRegistryInfo& s) {
    s.VirusCheck = true;
    s.VirusScanner = "/opt/scanner/scan";
    s.ScannerArgs = " --quiet  -r --log '/tmp/scan log.txt' ;rm";
    s.DeleteComplete = true;
  });
  StartEngine();
  auto job = MakeJob({nginx.Url("v.bin")}, "v.bin", jsQueued);
  AddJob(job);
  ASSERT_TRUE(WaitForState(job, jsFinished));
  ASSERT_TRUE(post.WaitUntil([&] { return list.Count() == 0; }));
  Settle();
  EXPECT_TRUE(ReadWholeFile(home.File("v.bin")) == data) << "deleting a finished job keeps its file";
  const auto calls = launcher.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Program, "/opt/scanner/scan");
  // Quoted words stay whole and nothing is a shell's.
  EXPECT_EQ(calls[0].Args, (std::vector<std::string>{home.File("v.bin"), "--quiet", "-r", "--log",
                                                      "/tmp/scan log.txt", ";rm"}));
  const auto history = ReadWholeFile(home.File("history.htm"));
  ASSERT_TRUE(history);
  EXPECT_NE(history->find(home.File("v.bin")), std::string::npos);
  TJobList saved;
  saved.LoadFromFile(settings.Get()->CurListFile);
  EXPECT_EQ(saved.Count(), 0);
}

TEST_F(DownloadTest, AFailedMoveToTheTargetKeepsTheDataAndIsRetriedAtTheNextStart) {
  TNginx nginx;
  const std::string data = PatternBytes(150000, 16);
  nginx.AddFile("mv.bin", data);
  // A folder where the target should go: the partial file cannot take its name.
  MakeFolders(home.File("mv.bin/inside"));
  view.SetFileExistsAnswer(TRenameAnswer::Overwrite);
  StartEngine();
  auto job = MakeJob({nginx.Url("mv.bin")}, "mv.bin", jsQueued);
  Run(job, jsError);
  const auto problems = post.All<TFileErrorMessage>();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].Problem, TFileProblem::MoveFailed);
  EXPECT_EQ(NoticeText(problems[0]), "文件:\"" + home.File("mv.bin") + "\" 移动失败!");
  EXPECT_TRUE(ReadWholeFile(home.File("mv.bin.wyn")) == data) << "the data stays";
  EXPECT_TRUE(PathExists(home.File("mv.bin.ji")));
  EXPECT_TRUE(IsDirectory(home.File("mv.bin")));
  EXPECT_TRUE(launcher.Calls().empty());

  // Once the obstacle is gone, starting the job again finds every byte and moves the file.
  ::rmdir(home.File("mv.bin/inside").c_str());
  ::rmdir(home.File("mv.bin").c_str());
  Send(mcStartAll{});
  ASSERT_TRUE(WaitForState(job, jsFinished));
  ExpectDone(job, data);
  auto g = job->Guard();
  EXPECT_EQ(job->Received, 0) << "nothing was fetched again";
}

TEST_F(DownloadTest, AStoppedJobResumesWhereItStopped) {
  auto data = std::make_shared<const std::string>(PatternBytes(3 * kMiB, 17));
  TScriptedServer server(Serve(data, Slowly(16 * 1024, 5ms)));
  settings.Update([](TRegistryInfo& s) {
    s.AutoSave = true;
    s.EveryBytes = 64;
  });
  StartEngine();
  auto job = MakeJob({"http://127.0.0.1:" + std::to_string(server.Port()) + "/res.bin"},
                     "res.bin", jsQueued);
  job->SkimblerCount = 2;
  AddJob(job);
  ASSERT_TRUE(view.WaitUntil([&] {
    auto g = job->Guard();
    return job->DoneBytes > 512 * 1024;
  }));
  // While it runs the information file names what is missing.
  ASSERT_TRUE(view.WaitUntil([&] { return PathExists(home.File("res.bin.ji")); }));
  Send(mcStopAll{false});
  ASSERT_TRUE(WaitForState(job, jsStopped));
  std::int32_t stored = 0;
  {
    auto g = job->Guard();
    stored = job->DoneBytes;
  }
  auto reloaded = TJob::Create();
  reloaded->FileName = home.File("res.bin");
  reloaded->FileSize = static_cast<std::int32_t>(data->size());
  ASSERT_TRUE(reloaded->LoadInfoFile(false));
  reloaded->BuildBlockMap();
  EXPECT_EQ(reloaded->DoneBytes, stored) << "the information file of the stopped job is current";

  Send(mcStartAll{});
  ASSERT_TRUE(WaitForState(job, jsRunning));
  ASSERT_TRUE(WaitForState(job, jsFinished));
  ExpectDone(job, *data);
  auto g = job->Guard();
  EXPECT_EQ(job->Received, static_cast<std::int32_t>(data->size()) - stored)
      << "the second run fetched only what was missing";
}

TEST_F(DownloadTest, AStopEndsATransferAtOnce) {
  TNginx nginx(Site(false, "limit_rate 100k;"));
  nginx.AddFile("slow.bin", PatternBytes(4 * kMiB, 18));
  StartEngine();
  auto job = MakeJob({nginx.Url("slow.bin")}, "slow.bin", jsQueued);
  job->SkimblerCount = 2;
  AddJob(job);
  ASSERT_TRUE(view.WaitUntil([&] {
    auto g = job->Guard();
    return job->AllStarted && job->DoneBytes > 150 * 1024;
  }));
  // The basket's hint names the running job with its progress.
  ASSERT_TRUE(view.WaitUntil([&] {
    const auto hints = view.RunningHints();
    return hints.size() == 1 && hints[0].rfind("slow.bin-->[", 0) == 0;
  }));
  const auto asked = std::chrono::steady_clock::now();
  Send(mcStopAll{false});
  ASSERT_TRUE(WaitForState(job, jsStopped));
  const auto took = std::chrono::steady_clock::now() - asked;
  EXPECT_LT(took, kSanitized ? 3s : 1s);
  auto g = job->Guard();
  for (const auto& s : job->Skimblers) {
    ASSERT_GE(s->Log.size(), 2u);
    const auto& lines = s->Log;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const TLogLine& l) { return l.Text.substr(20) == kTextAborted; }))
        << "#" << s->Number;
    EXPECT_NE(lines.back().Text.find("结束-----"), std::string::npos) << lines.back().Text;
    EXPECT_EQ(s->State, TSkimblerState::ssStopped);
  }
}

TEST_F(DownloadTest, ConnectionsAddedStoppedRunAgainAndDeleted) {
  TNginx nginx(Site(false, "limit_rate 300k;"));
  const std::string data = PatternBytes(2 * kMiB, 19);
  nginx.AddFile("c.bin", data);
  StartEngine();
  auto job = MakeJob({nginx.Url("c.bin")}, "c.bin", jsQueued);
  job->SkimblerCount = 2;
  AddJob(job);
  ASSERT_TRUE(view.WaitUntil([&] {
    auto g = job->Guard();
    return job->AllStarted && job->ResumeState == TResumeState::rsResumable;
  }));
  Select({job});
  Send(mcAddSkimbler{focusedJob});
  Settle();
  std::shared_ptr<TSkimbler> third;
  {
    auto g = job->Guard();
    ASSERT_EQ(job->Skimblers.size(), 3u);
    EXPECT_EQ(job->SkimblerCount, 3);
    third = job->Skimblers.back();
    EXPECT_EQ(third->Number, 3);
  }
  // Stop the new connection, run it again, stop it again and delete it.
  Select({}, {third});
  const auto stopped = [&] {
    auto g = job->Guard();
    return third->State == TSkimblerState::ssStopped;
  };
  Send(mcStopSkimbler{focusedJob, focusedSkimbler});
  ASSERT_TRUE(view.WaitUntil(stopped));
  Send(mcRunSkimbler{focusedJob, focusedSkimbler});
  ASSERT_TRUE(view.WaitUntil([&] { return !stopped(); }));
  Send(mcStopSkimbler{focusedJob, focusedSkimbler});
  ASSERT_TRUE(view.WaitUntil(stopped));
  Send(mcDeleteSkimbler{focusedJob, focusedSkimbler});
  Settle();
  {
    auto g = job->Guard();
    EXPECT_EQ(job->Skimblers.size(), 2u);
    EXPECT_EQ(job->SkimblerCount, 2);
  }
  EXPECT_FALSE(list.FocusedSkimbler);
  ASSERT_TRUE(WaitForState(job, jsFinished));
  ExpectDone(job, data);
}

TEST_F(DownloadTest, NoConnectionIsAddedToAJobWhoseServerDoesNotResume) {
  TNginx nginx(Site(true, "limit_rate 500k;"));
  nginx.AddFile("nr.bin", PatternBytes(2 * kMiB, 20));
  StartEngine();
  auto job = MakeJob({nginx.Url("nr.bin")}, "nr.bin", jsQueued);
  job->SkimblerCount = 1;
  AddJob(job);
  ASSERT_TRUE(view.WaitUntil([&] {
    auto g = job->Guard();
    return job->AllStarted && job->DoneBytes > 0;
  }));
  {
    auto g = job->Guard();
    EXPECT_NE(job->ResumeState, TResumeState::rsResumable);
  }
  Select({job});
  Send(mcAddSkimbler{focusedJob});
  Settle();
  auto g = job->Guard();
  EXPECT_EQ(job->Skimblers.size(), 1u);
}

TEST_F(DownloadTest, TheFocusedJobShowsItsProgressAndItsConnectionsLog) {
  TNginx nginx(Site(false, "limit_rate 1m;"));
  const std::string data = PatternBytes(kMiB + 5000, 21);
  nginx.AddFile("f.bin", data);
  StartEngine();
  auto job = MakeJob({nginx.Url("f.bin")}, "f.bin", jsQueued);
  job->SkimblerCount = 2;
  list.Add(job);
  {
    Select({job});
  }
  Send(mcStartAll{});
  ASSERT_TRUE(view.WaitUntil([&] {
    auto g = job->Guard();
    return !job->Skimblers.empty();
  }));
  std::shared_ptr<TSkimbler> first;
  {
    auto g = job->Guard();
    first = job->Skimblers.front();
  }
  ASSERT_TRUE(WaitForState(job, jsFinished));
  EXPECT_EQ(view.LastInfo().Values[6], std::to_string(data.size()));  // bytes received
  const auto map = view.BlockMap();
  ASSERT_EQ(map.size(), static_cast<std::size_t>(ChunkCount(static_cast<std::int32_t>(data.size()))));
  EXPECT_TRUE(std::all_of(map.begin(), map.end(), [](std::uint8_t c) { return c == 1; }));

  // Focus on a connection: its log shows, and lines it writes are appended.
  Select({}, {first});
  Settle();
  std::vector<TLogLine> kept;
  {
    auto g = job->Guard();
    kept = first->Log;
  }
  EXPECT_EQ(view.LogList(), kept);
  EXPECT_TRUE(view.OnLogPage());
}

// Wake-ups of all threads of this process so far: a thread that sleeps until something
// arrives adds none, one that polls in short turns adds hundreds a second.
long WakeUps() {
  long total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
        total += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return total;
}

TEST_F(DownloadTest, AStalledTransferSleepsUntilSomethingArrives) {
  TScriptedServer server(TPeerScript().Stall());
  StartEngine(std::chrono::milliseconds(1000));
  auto job = MakeJob({"http://127.0.0.1:" + std::to_string(server.Port()) + "/st.bin"},
                     "st.bin", jsQueued);
  job->URLs[0].DataTimeout = 0;
  AddJob(job);
  ASSERT_TRUE(server.WaitForConnections(1));
  ASSERT_TRUE(view.WaitUntil([&] {
    auto g = job->Guard();
    return !job->Skimblers.empty() && job->Skimblers[0]->State == TSkimblerState::ssResponding;
  }));
  const long before = WakeUps();
  std::this_thread::sleep_for(2s);
  const long woken = WakeUps() - before;
  // The once-a-second ticks of the scheduler and the job wake a few threads; turns of 2 ms
  // would wake the worker a thousand times.
  EXPECT_LT(woken, 100) << "wake-ups while the transfer stalls";
}

// ---- https ----

TNginxSite TlsSite(const TCertFiles& files, std::vector<TNginxRedirect> redirects = {}) {
  TNginxSite site;
  site.Certificate = files.Certificate;
  site.Key = files.Key;
  site.Redirects = std::move(redirects);
  return site;
}

std::string WithHost(std::string url, const std::string& host) {
  const auto at = url.find("127.0.0.1");
  return url.replace(at, 9, host);
}

std::string Sha256Of(const std::string& path) {
  const auto r = RunProgram({"/usr/bin/sha256sum", path});
  return r.ExitCode == 0 ? r.Out.substr(0, 64) : "sha256sum failed: " + r.Err;
}

int CountStartingWith(const std::vector<std::string>& lines, const std::string& head) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.rfind(head, 0) == 0;
  }));
}

std::string AccessLog(const TNginx& nginx) {
  return ReadWholeFile(nginx.Folder() + "access.log").value_or("");
}

TEST_F(DownloadTest, HttpsWithEightConnectionsFromTwoMirrors) {
  const auto& certs = TTestCertificates::Shared();
  TNginxOptions options;
  options.Site = TlsSite(certs.Valid());
  options.Second = TlsSite(certs.Valid());
  TNginx nginx(options);
  const std::string data = PatternBytes((kSanitized ? 8 : 48) * kMiB + 1234, 31);
  nginx.AddFile("secure.bin", data);
  StartEngine();
  // One mirror by its address, the other by its name.
  auto job = MakeJob({nginx.Url("secure.bin"), WithHost(nginx.Url("secure.bin", true), "localhost")},
                     "secure.bin", jsQueued);
  job->SkimblerCount = 8;
  Run(job);
  ExpectDone(job, data);
  EXPECT_EQ(Sha256Of(home.File("secure.bin")), Sha256Of(nginx.DocRoot() + "secure.bin"));
  {
    auto g = job->Guard();
    EXPECT_EQ(job->Skimblers.size(), 8u);
    for (const auto& u : job->URLs) EXPECT_GT(u.Uses, 0) << u.URL << " was not used";
  }
  EXPECT_GE(RangeStarts(job).size(), 4u);
  const auto logs = Logs(job);
  EXPECT_GE(CountStartingWith(logs, "TLS连接完毕("), 8);
  EXPECT_EQ(CountStartingWith(logs, kTextCertificateFailed), 0);
}

TEST_F(DownloadTest, ARefusedCertificateFailsTheJobWithItsReasonAndStoresNothing) {
  const auto& certs = TTestCertificates::Shared();
  StartEngine();
  struct Case {
    const char* what;
    const TCertFiles& files;
    std::string reason;
  };
  const Case cases[] = {
      {"expired", certs.Expired(), "证书已过期"},
      {"another name", certs.OtherName(), "证书不属于主机[127.0.0.1]"},
      {"self-signed", certs.SelfSigned(), "自签名证书,不受信任"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TNginxOptions options;
    options.Site = TlsSite(c.files);
    TNginx nginx(options);
    nginx.AddFile("refused.bin", PatternBytes(300000, 40));
    const std::string name = "refused" + std::to_string(++n) + ".bin";
    auto job = MakeJob({nginx.Url("refused.bin")}, name, jsQueued);
    job->SkimblerCount = 4;
    Run(job, jsError);
    EXPECT_EQ(CountLines(Logs(job), std::string(kTextCertificateFailed) + ":" + c.reason), 1)
        << Joined(Logs(job));
    {
      auto g = job->Guard();
      EXPECT_TRUE(job->URLs[0].Failed);
      EXPECT_EQ(job->FileSize, 0);
      EXPECT_EQ(job->DoneBytes, 0);
    }
    EXPECT_FALSE(PathExists(home.File(name)));
    EXPECT_FALSE(PathExists(home.File(name + ".wyn")));
    EXPECT_FALSE(PathExists(home.File(name + ".ji")));
    EXPECT_EQ(list.Counter.TotalReceived(), 0);
    EXPECT_EQ(AccessLog(nginx), "");
  }
}

TEST_F(DownloadTest, AnHttpURLThatRedirectsToHttpsAndBack) {
  const auto& certs = TTestCertificates::Shared();
  TNginxOptions options;
  options.Site.Redirects = {{"/start.bin", "https://127.0.0.1:{second}/hop.bin", 302}};
  options.Second = TlsSite(certs.Valid(), {{"/hop.bin", "http://127.0.0.1:{port}/final.bin", 301}});
  TNginx nginx(options);
  const std::string data = PatternBytes(700000, 41);
  nginx.AddFile("final.bin", data);
  StartEngine();
  auto job = MakeJob({nginx.Url("start.bin")}, "start.bin", jsQueued);
  Run(job);
  {
    auto g = job->Guard();
    EXPECT_EQ(job->URLs[0].URL, nginx.Url("final.bin"));
    EXPECT_EQ(job->FileName, home.File("final.bin"));
  }
  ExpectDone(job, data);
  const auto logs = Logs(job);
  EXPECT_EQ(CountStartingWith(logs, "TLS连接完毕("), 1) << Joined(logs);
  EXPECT_EQ(CountLines(logs, kTextBadRedirect), 0);
}

// With SecureHttp off https is refused as before: no redirect to it is followed, no https URL
// is fetched (in the clear on port 80 least of all).
TEST_F(DownloadTest, WithSecureHttpOffHttpsIsRefusedAndNothingIsFetched) {
  const auto& certs = TTestCertificates::Shared();
  settings.Update([](TRegistryInfo& s) { s.SecureHttp = false; });
  TNginxOptions options;
  options.Site.Redirects = {{"/start.bin", "https://127.0.0.1:{second}/final.bin", 302}};
  options.Second = TlsSite(certs.Valid());
  TNginx nginx(options);
  nginx.AddFile("final.bin", PatternBytes(100000, 42));
  StartEngine();
  auto redirected = Run(MakeJob({nginx.Url("start.bin")}, "start.bin", jsQueued), jsError);
  EXPECT_EQ(CountLines(Logs(redirected), kTextBadRedirect), 1);
  auto direct = Run(MakeJob({nginx.Url("final.bin", true)}, "final.bin", jsQueued), jsError);
  EXPECT_EQ(CountLines(Logs(direct), kTextHttpsOff), 1);
  for (const auto& job : {redirected, direct}) {
    auto g = job->Guard();
    EXPECT_TRUE(job->URLs[0].Failed);
    EXPECT_EQ(job->FileSize, 0);
  }
  EXPECT_EQ(CountStartingWith(Logs(direct), "解析主机地址"), 0);
  EXPECT_FALSE(PathExists(home.File("final.bin.wyn")));
  // Only the plain request that was redirected reached the servers.
  const std::string log = AccessLog(nginx);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST_F(DownloadTest, HttpsThroughAnHttpProxyByConnectWithProxyCredentials) {
  const auto& certs = TTestCertificates::Shared();
  TTinyproxyOptions proxyOptions;
  proxyOptions.BasicAuthUser = "gate";
  proxyOptions.BasicAuthPassword = "pr0xy";
  TTinyproxy proxy(proxyOptions);
  TNginxOptions options;
  options.Site = TlsSite(certs.Valid());
  TNginx nginx(options);
  const std::string data = PatternBytes(900000, 43);
  nginx.AddFile("p.bin", data);
  StartEngine();
  auto job = MakeJob({nginx.Url("p.bin")}, "p.bin", jsQueued);
  TProxyInfo& p = job->URLs[0].Proxy;
  p.ProxyType = TProxyType::Http;
  p.Address = "127.0.0.1";
  p.Port = std::to_string(proxy.Port());
  p.Authenticate = 1;
  p.ProxyUser = proxyOptions.BasicAuthUser;
  p.ProxyPassword = proxyOptions.BasicAuthPassword;
  job->SkimblerCount = 2;
  Run(job);
  ExpectDone(job, data);
  const auto requests = proxy.RequestLines();
  EXPECT_FALSE(requests.empty());
  for (const auto& r : requests)
    EXPECT_EQ(r, "CONNECT 127.0.0.1:" + std::to_string(nginx.Port()) + " HTTP/1.1");
}

}  // namespace
}  // namespace nsk::test
