// SPDX-License-Identifier: GPL-2.0-or-later
// The fetch of a web page on a thread of its own: its steps, its settings, its abort.
#include "engine/pagefetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/pagelinks.h"
#include "tests/support/net/scriptedserver.h"

namespace nsk {
namespace {

using namespace std::chrono_literals;
using test::TPeerScript;
using test::TScriptedServer;

// Builds a URL on the loopback address at the port this test's own scripted server listens on, so
// each fetch reaches only the server created beside it.
std::string Local(const TScriptedServer& server, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
}

// What a fetch reported, recorded from its thread.
class TRecorder final {
 public:
  // Each step is appended under the lock and every waiter is woken. The lambda captures this, so
  // the recorder must outlive any fetch that still holds the callback.
  TPageFetch::TStatusFn Status() {
    return [this](const std::string& s) {
      std::lock_guard g(lock_);
      steps_.push_back(s);
      changed_.notify_all();
    };
  }
  // Storing the page, even an empty one, is what WaitForPage waits for, so a fetch that reports no
  // page still counts as ended.
  TPageFetch::TDoneFn Done() {
    return [this](std::string page) {
      std::lock_guard g(lock_);
      page_ = std::move(page);
      changed_.notify_all();
    };
  }
  // Looks for the step anywhere among the recorded steps, not only as the latest, so a step that
  // was already passed still counts; returns false only when the timeout runs out first.
  bool WaitForStep(const std::string& step, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock g(lock_);
    return changed_.wait_for(g, timeout, [&] {
      return std::find(steps_.begin(), steps_.end(), step) != steps_.end();
    });
  }
  // Returns the page if Done ran within the timeout, and an empty optional otherwise; with a zero
  // timeout it only checks whether Done has already run.
  std::optional<std::string> WaitForPage(std::chrono::milliseconds timeout = 10s) {
    std::unique_lock g(lock_);
    changed_.wait_for(g, timeout, [&] { return page_.has_value(); });
    return page_;
  }
  // Returns a copy taken under the lock, so the caller can read it while the fetch thread may
  // still be appending.
  std::vector<std::string> Steps() const {
    std::lock_guard g(lock_);
    return steps_;
  }

 private:
  // Mutable so that the const Steps can lock it.
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> steps_;
  std::optional<std::string> page_;
};

// Connect and data time-outs of 60,000 ms (the settings test shows they are milliseconds). They
// are long enough that a test ending within seconds shows the server, an abort or destruction
// ended the fetch, not a time-out.
TPageFetchOptions Options() {
  TPageFetchOptions o;
  o.Referer = "http://ref.example/";
  o.UserAgent = "Agent/9";
  o.ConnectTimeOut = 60000;
  o.DataTimeOut = 60000;
  return o;
}

// A 200 head without Content-Length, so the body lasts until the server ends the connection.
constexpr char kHead[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";

TEST(PageFetch, StepsInOrderAndThePage) {
  // The body goes out split into pieces, so the fetch has to join several reads into one page.
  TScriptedServer server(TPeerScript().ReadHead().Send(kHead).SendPieces("<a>page</a>", 4));
  TRecorder r;
  TPageFetch fetch(Local(server, "/dir/index.html"), Options(), r.Status(), r.Done());
  // The page is checked as Done delivered it, before the thread is joined.
  EXPECT_EQ(r.WaitForPage(), "<a>page</a>");
  // Wait joins the fetch thread, so no step can be added after it and Steps below is final.
  fetch.Wait();
  // Every step is reported exactly once, in this order, ending with the final step.
  EXPECT_EQ(r.Steps(), (std::vector<std::string>{"解析中...", "解析完毕", "连接中...", "连接完毕",
                                                 "发送请求", "等待响应...", "接收中...", "完成"}));
  // Received(0) is the raw head of the first connection. It shows that the request line carries
  // only the path, and that the Referer and User-Agent headers come from the options.
  const std::string request = server.Received(0);
  EXPECT_EQ(request.rfind("GET /dir/index.html HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("Referer: http://ref.example/\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("User-Agent: Agent/9\r\n"), std::string::npos) << request;
}

TEST(PageFetch, FailuresEndWithDoneAndKeepWhatArrived) {
  struct Case {
    const char* what;
    test::TScript script;
    const char* page;
  };
  // An empty expected page means only that Done ran is checked, not what the page holds. The
  // broken body must keep the bytes that arrived before the reset.
  const std::vector<Case> cases = {
      {"not found", TPeerScript().ReadHead().Send("HTTP/1.1 404 Not Found\r\n\r\ngone"), ""},
      {"connection lost in the body",
       TPeerScript().ReadHead().Send(std::string(kHead) + "<html>half").Reset(), "<html>half"},
      {"no response at all", TPeerScript().ReadHead().Close(), ""},
  };
  for (const Case& c : cases) {
    TScriptedServer server(c.script);
    TRecorder r;
    TPageFetch fetch(Local(server, "/p.html"), Options(), r.Status(), r.Done());
    const auto page = r.WaitForPage();
    ASSERT_TRUE(page) << c.what;
    if (*c.page) {
      EXPECT_EQ(*page, c.page) << c.what;
    }
    // Whatever the failure, the last step reported is kPageDone, the same as for a successful
    // fetch.
    EXPECT_EQ(r.Steps().back(), kPageDone) << c.what;
  }
  // Nobody listening.
  std::string refused;
  {
    // The server is destroyed when the block ends, so nothing listens on its port afterwards and
    // the connect is refused.
    TScriptedServer server(TPeerScript().Close());
    refused = Local(server, "/p.html");
  }
  TRecorder r;
  TPageFetch fetch(refused, Options(), r.Status(), r.Done());
  // A refused connection still ends with Done and an empty page.
  EXPECT_EQ(r.WaitForPage(), "");
  EXPECT_EQ(r.Steps().back(), kPageDone);
}

// Abort at every stage of a fetch from a server that never finishes: the fetch ends at once
// with what it has, however long the time-outs.
TEST(PageFetch, AbortAtAnyMoment) {
  struct Case {
    const char* after;  // the step after which the abort comes; empty: at once
    const char* page;
  };
  const std::vector<Case> cases = {
      {"", ""}, {kPageConnected, ""}, {kPageResponse, ""}, {kPageReceiving, "<html>begun"}};
  for (const Case& c : cases) {
    // An early abort may hang up before the request is sent: the server takes that calmly.
    TScriptedServer server(TPeerScript().Do([](test::TPeerConnection& peer) {
      // An early abort makes a read or send fail; catching the error lets the script end quietly.
      try {
        peer.ReadHead();
        // The pause holds back the response, so the aborts after connecting and after the response
        // step come before any body has arrived.
        peer.Pause(100ms);
        peer.Send(std::string(kHead) + "<html>begun");
        // Stall keeps the connection open without sending more, so only the abort can end the
        // fetch.
        peer.Stall();
      } catch (const test::EPeerError&) {
      }
    }));
    TRecorder r;
    TPageFetch fetch(Local(server, "/slow.html"), Options(), r.Status(), r.Done());
    if (*c.after) {
      // Waits for the chosen step to be recorded before aborting. The steps after it may already
      // have started.
      ASSERT_TRUE(r.WaitForStep(c.after)) << c.after;
      // Let the bytes that follow the step arrive.
      if (*c.page) std::this_thread::sleep_for(200ms);
    }
    // Timing starts just before Abort. With one-minute time-outs, a Done within 3 s proves that
    // the abort, not a time-out, ended the fetch.
    const auto start = std::chrono::steady_clock::now();
    fetch.Abort();
    const auto page = r.WaitForPage(5s);
    ASSERT_TRUE(page) << c.after;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << c.after;
    EXPECT_EQ(*page, c.page) << c.after;
    EXPECT_EQ(r.Steps().back(), kPageDone) << c.after;
  }
}

TEST(PageFetch, DestructionAbortsAndWaits) {
  // The server sends the head and then stalls, so the fetch sits in the receiving step until
  // something ends it.
  TScriptedServer server(TPeerScript().ReadHead().Send(kHead).Stall());
  TRecorder r;
  const auto start = std::chrono::steady_clock::now();
  {
    TPageFetch fetch(Local(server, "/slow.html"), Options(), r.Status(), r.Done());
    // Leaving the block destroys the fetch while it is receiving. The destructor has to abort it
    // and wait for its thread before returning.
    ASSERT_TRUE(r.WaitForStep(kPageReceiving));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // Done has run before the destructor returned.
  EXPECT_EQ(r.WaitForPage(0ms), "");
}

TEST(PageFetch, StoresAtMostTheCapAndStops) {
  // A server that would send twice the cap.
  const std::string chunk(1 << 20, 'x');
  TScriptedServer server(TPeerScript().ReadHead().Send(kHead).Do([&](test::TPeerConnection& c) {
    try {
      // A send fails once the client closes after reaching its cap, and the catch ends the script
      // without an error.
      for (int i = 0; i < 16; ++i) c.Send(chunk);
    } catch (const test::EPeerError&) {
      // The client hangs up once it has what it keeps.
    }
  }));
  TRecorder r;
  TPageFetch fetch(Local(server, "/big.html"), Options(), r.Status(), r.Done());
  const auto page = r.WaitForPage(30s);
  ASSERT_TRUE(page);
  // The page holds exactly kMaxPageBytes: what came beyond the cap is not kept.
  EXPECT_EQ(page->size(), kMaxPageBytes);
}

TEST(PageFetch, ThroughTheProxyOfTheOptions) {
  // The target host ends in .invalid, a reserved name that never resolves, so the page can only
  // have come through the scripted proxy.
  TScriptedServer proxy(TPeerScript().ReadHead().Send(std::string(kHead) + "via proxy"));
  TPageFetchOptions o = Options();
  o.Proxy = "127.0.0.1";
  o.ProxyPort = proxy.Port();
  o.ProxyUser = "pu";
  o.ProxyPassword = "pp";
  o.NoCache = true;
  TRecorder r;
  TPageFetch fetch("http://pages.invalid/list.html", o, r.Status(), r.Done());
  EXPECT_EQ(r.WaitForPage(), "via proxy");
  const std::string request = proxy.Received(0);
  // Through a proxy, the request line carries the absolute URL instead of the path.
  EXPECT_EQ(request.rfind("GET http://pages.invalid/list.html HTTP/1.1\r\n", 0), 0u) << request;
  // The proxy user and password travel as Basic credentials in a Proxy-Authorization header.
  EXPECT_NE(request.find("Proxy-Authorization: Basic cHU6cHA=\r\n"), std::string::npos) << request;
  // NoCache puts a no-cache directive somewhere in the request.
  EXPECT_NE(request.find("no-cache"), std::string::npos) << request;
}

// Builds a proxy entry with a fixed address, user and password. The port is a string that the
// settings conversion has to parse, and login decides whether the user and password are used.
TProxyInfo Proxy(TProxyType type, const char* port, bool login) {
  TProxyInfo p;
  p.Title = "p";
  p.Address = "proxy.example";
  p.Port = port;
  p.ProxyType = type;
  p.NoCache = 1;
  p.Authenticate = login ? 1 : 0;
  p.ProxyUser = "u";
  p.ProxyPassword = "w";
  return p;
}

TEST(PageFetchOptions, FromTheSettings) {
  TRegistryInfo s;
  s.Referer = "http://r/";
  s.UserAgent = "UA";
  s.ConnectionTimeout = 12;
  s.DataTimeout = 34;
  // DefaultHttp indexes this list from zero. Entry 0 is of the direct type, so its address and
  // login are ignored. Entry 3's port is not a number, and entry 4's port 70000 is above the
  // largest TCP port, 65535; both lead to a direct fetch.
  s.Proxies = {Proxy(TProxyType::Direct, "8080", true), Proxy(TProxyType::Http, "8080", true),
               Proxy(TProxyType::Http, "3128", false), Proxy(TProxyType::Http, "80x", false),
               Proxy(TProxyType::Http, "70000", false)};
  struct Case {
    int defaultHttp;
    const char* proxy;
    int port;
    const char* user;
  };
  const std::vector<Case> cases = {
      {0, "", 0, ""},                           // a direct connection
      {1, "proxy.example", 8080, "u"},          // with its login
      {2, "proxy.example", 3128, ""},           // without
      {3, "", 0, ""},                           // a port that is no number: fetched directly
      {4, "", 0, ""},                           // nor a port
      {9, "", 0, ""},                           // no such proxy
  };
  for (const Case& c : cases) {
    s.DefaultHttp = c.defaultHttp;
    const TPageFetchOptions o = PageFetchOptionsOf(s);
    EXPECT_EQ(o.Proxy, c.proxy) << c.defaultHttp;
    EXPECT_EQ(o.ProxyPort, c.port) << c.defaultHttp;
    EXPECT_EQ(o.ProxyUser, c.user) << c.defaultHttp;
    // The password is passed on only together with the user, that is, only when the proxy has
    // login on.
    EXPECT_EQ(o.ProxyPassword, *c.user ? "w" : "") << c.defaultHttp;
    // NoCache is on only when a proxy is actually used: the direct, rejected and out-of-range
    // cases leave it off even though every entry sets it.
    EXPECT_EQ(o.NoCache, *c.proxy != 0) << c.defaultHttp;
    EXPECT_EQ(o.Referer, "http://r/");
    EXPECT_EQ(o.UserAgent, "UA");
    // The settings hold seconds and the options hold milliseconds: 12 becomes 12000 and 34 becomes
    // 34000.
    EXPECT_EQ(o.ConnectTimeOut, 12000);
    EXPECT_EQ(o.DataTimeOut, 34000);
  }
}

TEST(PageRequest, WhatIsFetchedAndRemembered) {
  // The scheme is matched regardless of case. https is fetchable only when secure is true, and a
  // scheme with no host, as in "http:/", is never fetchable.
  for (const bool secure : {false, true}) {
    EXPECT_TRUE(PageURLFetchable("http://h/", secure));
    EXPECT_TRUE(PageURLFetchable("HTTP://H", secure));
    EXPECT_EQ(PageURLFetchable("https://h/", secure), secure);
    EXPECT_EQ(PageURLFetchable("HTTPS://H", secure), secure);
    EXPECT_FALSE(PageURLFetchable("ftp://h/a.html", secure));
    EXPECT_FALSE(PageURLFetchable("http:/", secure));
    EXPECT_FALSE(PageURLFetchable("https:/", secure));
  }

  std::vector<std::string> history = {"http://a/"};
  RememberPage(history, "HTTP://A/");
  RememberPage(history, "http://b/x.html");
  RememberPage(history, "http://B/X.HTML");
  EXPECT_EQ(history, (std::vector<std::string>{"http://a/", "http://b/x.html"}));

  // The referer is cut just after the last "/" of the path, which drops the file name and the
  // query. A URL ending in "/" stays whole, and a bare host with no path comes back unchanged.
  EXPECT_EQ(PageReferer("http://h/dir/page.html?x=1"), "http://h/dir/");
  EXPECT_EQ(PageReferer("http://h/dir/"), "http://h/dir/");
  EXPECT_EQ(PageReferer("http://h"), "http://h");
  EXPECT_EQ(PageReferer("https://h/dir/page.html"), "https://h/dir/");
  // A name longer than the 250 characters a file name keeps: still cut at its "/".
  EXPECT_EQ(PageReferer("http://h/d/" + std::string(300, 'n')), "http://h/d/");
}

}  // namespace
}  // namespace nsk
