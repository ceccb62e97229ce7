// SPDX-License-Identifier: GPL-2.0-or-later
// netskimbler-cli get and run over FTP: real servers (pyftpdlib, vsftpd) and scripted ones
// that refuse restarts, refuse PORT, lie about the size or cut the data short.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>
#include <chrono>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fileops.h"
#include "settings/registryinfo.h"
#include "tests/cli/clichild.h"
#include "tests/engine/filedata.h"
#include "tests/support/net/pyftpd.h"
#include "tests/support/net/scriptedftp.h"
#include "tests/support/net/scriptedserver.h"
#include "tests/support/net/vsftpd.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace nsk::test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMiB = 1024 * 1024;

std::string JsonText(const std::string& json, const std::string& key) {
  const std::regex re("\"" + key + "\": \"([^\"]*)\"");
  std::smatch m;
  return std::regex_search(json, m, re) ? m[1].str() : std::string();
}

long JsonNumber(const std::string& json, const std::string& key) {
  const std::regex re("\"" + key + "\": (-?\\d+)");
  std::smatch m;
  return std::regex_search(json, m, re) ? std::stol(m[1]) : -1;
}

int LastPercent(const std::string& out) {
  int best = -1;
  static const std::regex re(" (\\d+)%  ");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator();
       ++it)
    best = std::max(best, std::stoi((*it)[1]));
  return best;
}

// The bytes the end-state line says this run fetched ("..., 1.5 MiB fetched in this run").
double FetchedBytes(const std::string& out) {
  static const std::regex re(", ([\\d.]+) (B|KiB|MiB) fetched in this run");
  std::smatch m;
  if (!std::regex_search(out, m, re)) return -1;
  const double v = std::stod(m[1]);
  return m[2] == "MiB" ? v * kMiB : m[2] == "KiB" ? v * 1024 : v;
}

class FtpGetRunTest : public ::testing::Test {
 protected:
  FtpGetRunTest() {
    // No pause between two actions of a connection, and a small error limit: the failing
    // cases end quickly.
    TRegistryInfo s;
    s.RetryDelay = 0;
    s.MaxErrors = 4;
    s.SaveOptions();
  }

  TProgramResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), NSK_CLI_PATH);
    return RunProgram(args, {"NETSKIMBLER_HOME=" + home.Path()});
  }
  std::unique_ptr<TCliChild> Spawn(std::vector<std::string> args) {
    args.insert(args.begin(), NSK_CLI_PATH);
    return std::make_unique<TCliChild>(args,
                                       std::vector<std::string>{"NETSKIMBLER_HOME=" + home.Path()},
                                       logs.Path());
  }
  std::string ListJson() {
    const auto r = Cli({"list", "--json"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    return r.Out;
  }
  static std::string Sha256Of(const std::string& path) {
    const auto r = RunProgram({"/usr/bin/sha256sum", path});
    return r.ExitCode == 0 ? r.Out.substr(0, 64) : "sha256sum failed: " + r.Err;
  }
  static std::string Sha256OfText(const std::string& text, const TTempDir& dir) {
    WriteFileForTest(dir.File("expected.bin"), text);
    return Sha256Of(dir.File("expected.bin"));
  }
  static void WriteFileForTest(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static bool WaitForProgress(TCliChild& child, int minPercent) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (LastPercent(child.Out()) >= minPercent) return true;
      if (child.Wait(0ms)) return false;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  THomeDir home;
  TTempDir downloads;
  TTempDir logs;
};

// pyftpdlib refuses REST in ASCII type; after TYPE I it restarts. A killed four-connection
// get resumes with run on four connections, fetching only what was missing. The login comes
// from the URL (escaped "@" and ":" in the password) and shows nowhere.
TEST_F(FtpGetRunTest, AKilledGetFromPyftpdlibResumesWithRunOnFourConnections) {
  TPyFtpdOptions options;
  options.SlowRate = 256 * 1024;
  TPyFtpd server(options);
  const std::string data = PatternBytes(6 * kMiB, 3);
  server.AddFile("big.bin", data);
  server.AddFile("slow.flag", "");
  const std::string url = server.UrlWithLogin("big.bin");
  const std::string plainUrl = "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/big.bin";
  const std::string target = downloads.File("big.bin");
  std::string shown;
  {
    auto child = Spawn({"get", "-n", "4", "-d", downloads.Path(), url});
    ASSERT_TRUE(WaitForProgress(*child, 40)) << child->Out() << child->Err() << server.Diagnostics();
    child->Signal(SIGKILL);
    ASSERT_EQ(child->Wait(10s), 128 + SIGKILL);
    shown = child->Out() + child->Err();
  }
  EXPECT_NE(shown.find("get " + plainUrl + " -> " + target), std::string::npos) << shown;
  std::string json = ListJson();
  EXPECT_EQ(JsonText(json, "state"), "stopped");
  EXPECT_EQ(JsonText(json, "resume"), "resumable") << json;
  const long missing = JsonNumber(json, "missingBytes");
  ASSERT_GT(missing, 0) << json;
  EXPECT_LT(missing, static_cast<long>(data.size()));
  EXPECT_NE(json.find("\"" + plainUrl + "\""), std::string::npos) << json;
  std::vector<std::pair<long, long>> gaps;
  static const std::regex range("\"start\": (\\d+),\\s*\"end\": (\\d+)");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), range);
       it != std::sregex_iterator(); ++it)
    gaps.emplace_back(std::stol((*it)[1]), std::stol((*it)[2]));
  ASSERT_FALSE(gaps.empty()) << json;
  shown += json + Cli({"list"}).Out;

  // The log line of a killed retrieval comes when the server notices the client is gone.
  std::size_t before = server.LogLines().size();
  for (int quiet = 0, i = 0; quiet < 10 && i < 100; ++i) {
    std::this_thread::sleep_for(100ms);
    const std::size_t now = server.LogLines().size();
    quiet = now == before ? quiet + 1 : 0;
    before = now;
  }
  RemoveFile(server.Root() + "slow.flag");
  const auto r = Cli({"run"});
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err << server.Diagnostics();
  shown += r.Out + r.Err;
  EXPECT_EQ(Sha256Of(target), Sha256Of(server.Root() + "big.bin"));
  EXPECT_NE(r.Out.find("finished: " + target), std::string::npos) << r.Out;
  EXPECT_LT(FetchedBytes(r.Out), static_cast<double>(data.size())) << r.Out;

  // The second run restarted retrievals inside the missing ranges, on all four connections
  // (the server's byte counts include what a socket took beyond a range's end, so the
  // offsets tell more than they do).
  const auto lines = server.LogLines();
  std::set<std::string> clients;
  int restarts = 0;
  static const std::regex rest("^\\S+:(127\\.0\\.0\\.1:\\d+)-\\S* <- REST (\\d+)$");
  std::smatch m;
  for (std::size_t i = before; i < lines.size(); ++i) {
    if (!std::regex_search(lines[i], m, rest) || m[2] == "100" || m[2] == "0") continue;
    ++restarts;
    clients.insert(m[1]);
    const long offset = std::stol(m[2]);
    EXPECT_TRUE(std::any_of(gaps.begin(), gaps.end(),
                            [&](const auto& g) { return g.first <= offset && offset < g.second; }))
        << lines[i];
  }
  EXPECT_GE(restarts, 3) << server.Diagnostics();
  EXPECT_GE(clients.size(), 3u) << server.Diagnostics();

  // The password shows in no output; the job file keeps the URL without it (the password is
  // the URL record's own field).
  for (const std::string secret : {std::string(TPyFtpd::kPassword), std::string("p%40ss")})
    EXPECT_EQ(shown.find(secret), std::string::npos) << secret << "\n" << shown;
  const auto list = ReadWholeFile(home.File("skimbler.mjl"));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->find("p%40ss"), std::string::npos);
  EXPECT_EQ(list->find("@127.0.0.1"), std::string::npos);
  TRegistryInfo saved;
  saved.LoadOptions();
  for (const auto& u : saved.URLHistory) EXPECT_EQ(u.find("p%40ss"), std::string::npos) << u;
}

// vsftpd with PORT switched off: the client's default active mode falls back to passive.
TEST_F(FtpGetRunTest, VsftpdWithoutPortIsReachedPassively) {
  TVsftpdOptions options;
  options.Extra = {"port_enable=NO"};
  TVsftpd server(options);
  const std::string data = PatternBytes(3 * kMiB + 77, 4);
  server.AddFile("pub/p.bin", data);
  const auto r = Cli({"get", "-n", "2", "-d", downloads.Path(), server.Url("pub/p.bin")});
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err << server.Diagnostics();
  EXPECT_EQ(Sha256Of(downloads.File("p.bin")), Sha256Of(server.AnonRoot() + "pub/p.bin"));
  const auto log = ReadWholeFile(server.LogFile()).value_or("");
  EXPECT_NE(log.find("\"PORT "), std::string::npos) << log;
  EXPECT_NE(log.find("\"PASV\""), std::string::npos) << log;
}

// ftp://user:password@ logs in to vsftpd as that user (a system account: root only).
TEST_F(FtpGetRunTest, ALoginInTheUrlLogsInToVsftpdAsThatUser) {
  if (!RunningAsRoot()) GTEST_SKIP() << "vsftpd serves user logins only when run as root";
  TVsftpdOptions options;
  options.UserLogin = true;
  TVsftpd server(options);
  const std::string data = PatternBytes(kMiB + 5, 5);
  server.AddFile("u.bin", data, true);
  const std::string url = "ftp://" + std::string(TVsftpd::kUser) + ":" + TVsftpd::kPassword +
                          "@127.0.0.1:" + std::to_string(server.Port()) + server.Path("u.bin", true);
  const auto r = Cli({"get", "-n", "2", "-d", downloads.Path(), url});
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err << server.Diagnostics();
  EXPECT_EQ(Sha256Of(downloads.File("u.bin")), Sha256Of(server.UserRoot() + "u.bin"));
  EXPECT_EQ((r.Out + r.Err).find(TVsftpd::kPassword), std::string::npos) << r.Out << r.Err;
  const auto log = ReadWholeFile(server.LogFile()).value_or("");
  EXPECT_NE(log.find("\"USER " + std::string(TVsftpd::kUser) + "\""), std::string::npos) << log;
  EXPECT_EQ(log.find("\"USER anonymous\""), std::string::npos) << log;
}

// Every row's server refuses PORT, so each also shows the command line's default active mode
// falling back to passive.
TEST_F(FtpGetRunTest, ScriptedServersEndEveryJobWithTheRightStateAndText) {
  const std::string file = PatternBytes(300000, 6);
  struct Case {
    const char* what;
    std::string data;       // what a retrieval from byte 0 sends
    std::string sizeReply;  // empty: the size of data
    std::string userReply;
    bool refuseRest;
    std::string state;      // of the end-state line
    std::string lastError;  // the end-state line's last error
  };
  const std::string size = "213 " + std::to_string(file.size()) + "\r\n";
  const Case cases[] = {
      {"REST refused: one connection from byte 0", file, "", "", true, "finished", ""},
      {"negative size", "hello", "213 -5\r\n", "", true, "error", "文件大小无效"},
      {"size without digits", "hello", "213 big\r\n", "", true, "error", "文件大小无效"},
      {"data shorter than the size", file.substr(0, 100000), size, "", false, "error", "下载失败"},
      {"login refused", file, "", "500 OOPS: cannot change directory\r\n", false, "error",
       "Ftp连接错误"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto behaviour = std::make_shared<TFtpBehaviour>();
    behaviour->Data = c.data;
    behaviour->SizeReply = c.sizeReply;
    behaviour->UserReply = c.userReply;
    behaviour->RefuseRest = c.refuseRest;
    behaviour->RefusePort = true;
    auto counts = std::make_shared<TFtpCounts>();
    TScriptedServer control(FtpScript(behaviour, counts));
    const std::string name = "s" + std::to_string(++n) + ".bin";
    const std::string url = "ftp://127.0.0.1:" + std::to_string(control.Port()) + "/" + name;
    const auto r = Cli({"get", "-n", "4", "-d", downloads.Path(), url});
    const std::string json = ListJson();
    // The last job of the list is this one.
    const auto at = json.rfind("\"state\"");
    ASSERT_NE(at, std::string::npos) << json;
    const std::string target = downloads.File(name);
    // The end-state line; the list keeps an unfinished job as stopped.
    EXPECT_NE(r.Out.find(c.state + ": " + target), std::string::npos) << r.Out << r.Err;
    EXPECT_EQ(JsonText(json.substr(at), "state"), c.state == "finished" ? "finished" : "stopped");
    if (c.state == "finished") {
      EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
      EXPECT_EQ(Sha256Of(target), Sha256OfText(file, logs));
      EXPECT_EQ(JsonText(json.substr(at), "resume"), "no-resume") << json;
      // Without restarts only one connection can work: the others find nothing to do.
      EXPECT_EQ(control.Accepted(), 1);
      EXPECT_EQ(counts->Retrievals.load(), 1);
      EXPECT_EQ(counts->PassiveData.load(), 1);
    } else {
      EXPECT_NE(r.ExitCode, 0) << r.Out << r.Err;
      EXPECT_FALSE(PathExists(target)) << "a failed job left a target";
      EXPECT_NE(r.Out.find("last: " + c.lastError), std::string::npos) << r.Out << r.Err;
    }
  }
}

// The same login in an http URL goes out as Basic authentication, as the URL's login fields
// would; the request line and the output carry no password.
TEST_F(FtpGetRunTest, ALoginInAnHttpUrlIsSentAsBasicAuthentication) {
  const std::string body = PatternBytes(20000, 7);
  TScriptedServer server([body](TPeerConnection& c) {
    try {
      c.ReadHead();
      c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\n\r\n" + body);
    } catch (const EPeerError&) {
    }
  });
  const std::string port = std::to_string(server.Port());
  const auto r = Cli({"get", "-d", downloads.Path(),
                      "http://bob:p%40ss@127.0.0.1:" + port + "/basic.bin"});
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_EQ(Sha256Of(downloads.File("basic.bin")), Sha256OfText(body, logs));
  const std::string head = server.Received(0);
  EXPECT_EQ(head.rfind("GET /basic.bin HTTP/1.1\r\n", 0), 0u) << head;
  // base64("bob:p@ss")
  EXPECT_NE(head.find("\r\nAuthorization: Basic Ym9iOnBAc3M=\r\n"), std::string::npos) << head;
  EXPECT_EQ((r.Out + r.Err).find("p%40ss"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("get http://127.0.0.1:" + port + "/basic.bin -> "), std::string::npos)
      << r.Out;
}

// A redirect whose target carries a login: the login goes to the URL's login fields, so the
// list and its output never hold the password, and the next request sends it.
TEST_F(FtpGetRunTest, ALoginInARedirectTargetIsUsedAndNotKeptInTheURL) {
  const std::string body = PatternBytes(20000, 9);
  auto port = std::make_shared<std::atomic<int>>(0);
  TScriptedServer server([body, port](TPeerConnection& c) {
    try {
      const std::string head = c.ReadHead();
      if (head.rfind("GET /old.bin ", 0) == 0)
        c.Send("HTTP/1.1 302 Found\r\nLocation: http://bob:p%40ss@127.0.0.1:" +
               std::to_string(port->load()) + "/new.bin\r\nContent-Length: 0\r\n\r\n");
      else
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body);
    } catch (const EPeerError&) {
    }
  });
  port->store(server.Port());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  const auto r = Cli({"get", "-d", downloads.Path(), base + "/old.bin"});
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_EQ(Sha256Of(downloads.File("new.bin")), Sha256OfText(body, logs));
  const std::string second = server.Received(1);
  EXPECT_EQ(second.rfind("GET /new.bin HTTP/1.1\r\n", 0), 0u) << second;
  EXPECT_NE(second.find("\r\nAuthorization: Basic Ym9iOnBAc3M=\r\n"), std::string::npos)
      << second;
  const auto list = Cli({"list", "--json"});
  ASSERT_EQ(list.ExitCode, 0) << list.Err;
  EXPECT_NE(list.Out.find(base + "/new.bin"), std::string::npos) << list.Out;
  EXPECT_EQ((r.Out + r.Err + list.Out).find("p%40ss"), std::string::npos) << list.Out;
}

}  // namespace
}  // namespace nsk::test
