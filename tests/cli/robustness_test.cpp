// SPDX-License-Identifier: GPL-2.0-or-later
// netskimbler-cli against servers that misbehave and URLs as browsers hand them over: answers
// whose lengths are wrong never end as a finished file, escaped and raw names reach real
// servers and are saved decoded, a redirect built from the Host header stays on the port, and
// every command answers --help.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fileops.h"
#include "platform/percentcoding.h"
#include "settings/registryinfo.h"
#include "tests/engine/filedata.h"
#include "tests/support/net/apache.h"
#include "tests/support/net/nginx.h"
#include "tests/support/net/scriptedserver.h"
#include "tests/support/net/vsftpd.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace nsk::test {
namespace {

// The name a browser shows for "%E6%B5%8B%E8%AF%95%20%E6%96%87%E4%BB%B6.bin".
constexpr char kChineseName[] = "测试 文件.bin";
// The test asserts that PercentEncodeTarget produces exactly this text inside the FTP URL, so the
// FTP case really requests an escaped name.
constexpr char kChineseEscaped[] = "%E6%B5%8B%E8%AF%95%20%E6%96%87%E4%BB%B6.bin";

// Each test gets a fresh home folder and a fresh downloads folder. Both are members, so they exist
// before the constructor body runs.
class CliRobustnessTest : public ::testing::Test {
 protected:
  CliRobustnessTest() {
    // No pause between two actions of a connection: a job reaches its error limit quickly.
    TRegistryInfo s;
    s.RetryDelay = 0;
    s.SaveOptions();
  }

  // The program path is put first as argv[0]. NETSKIMBLER_HOME points at the test's own home,
  // where the job list skimbler.mjl is looked for by the checks below.
  TProgramResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), NSK_CLI_PATH);
    return RunProgram(args, {"NETSKIMBLER_HOME=" + home.Path()});
  }
  // Keeps the first 64 characters of sha256sum's output, which is the hex digest. On failure it
  // returns the error text in place of the digest, so a mismatch message shows why.
  static std::string Sha256Of(const std::string& path) {
    const auto r = RunProgram({"/usr/bin/sha256sum", path});
    return r.ExitCode == 0 ? r.Out.substr(0, 64) : "sha256sum failed: " + r.Err;
  }
  // get URL into the downloads folder; the file must arrive whole under name.
  void ExpectGot(const std::string& url, const std::string& name, const std::string& source) {
    const auto r = Cli({"get", "-n", "4", "-d", downloads.Path(), url});
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    const std::string target = downloads.File(name);
    EXPECT_EQ(Sha256Of(target), Sha256Of(source)) << r.Out;
    // The finished line names the full target path followed by " (", which is the summary
    // EndStateLine builds.
    EXPECT_NE(r.Out.find("finished: " + target + " ("), std::string::npos) << r.Out;
    // The .wyn partial file must be gone once the download is complete.
    EXPECT_FALSE(PathExists(target + ".wyn"));
  }

  THomeDir home;
  TTempDir downloads;
};

// rfind(text, 0) == 0 is a starts-with test. Every help form must print only to standard output,
// exit 0 and begin with its usage line.
TEST_F(CliRobustnessTest, EveryCommandAnswersHelpWithItsUsage) {
  const std::vector<std::vector<std::string>> calls = {
      {"get", "--help"},  {"get", "-h"},   {"run", "--help"},   {"run", "-h"},
      {"list", "--help"}, {"list", "-h"},  {"fetch", "--help"}, {"fetch", "-h"},
      {"help", "get"},    {"help", "fetch"}};
  for (const auto& args : calls) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const auto r = Cli(args);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    // For "help get" the command being described is the second word.
    const std::string command = args[0] == "help" ? args[1] : args[0];
    EXPECT_EQ(r.Out.rfind("usage: netskimbler-cli " + command + " ", 0), 0u) << r.Out;
    EXPECT_EQ(r.Err, "");
  }
  for (const char* top : {"help", "--help", "-h"}) {
    const auto r = Cli({top});
    EXPECT_EQ(r.ExitCode, 0) << top;
    EXPECT_EQ(r.Out.rfind("usage: netskimbler-cli COMMAND", 0), 0u) << r.Out;
  }
  // Asking for help must not create the job list in the home folder.
  EXPECT_FALSE(PathExists(home.File("skimbler.mjl"))) << "help wrote the job list";
}

// Each case sends one scripted reply. A body cut short leaves on disk what did arrive (50 bytes,
// or "hello"). A negative length leaves an empty file rather than none, since value_or("(none)")
// would tell the two apart.
TEST_F(CliRobustnessTest, FetchFailsWhenTheBodyIsShorterThanItsLength) {
  struct Case {
    const char* name;
    std::string reply;
    int exit;
    std::string says;  // on standard error
    std::string body;
  };
  const Case cases[] = {
      {"closed after half the length",
       "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(50, 'a'), 1,
       "the body ended after 50 of its 100 bytes", std::string(50, 'a')},
      {"a chunked body without its last chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", 1,
       "fetch failed: 下载失败", "hello"},
      {"a negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello", 1,
       "fetch failed: 文件大小无效", ""},
      {"the whole body", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 0, "Received: 5",
       "hello"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScriptedServer server(TPeerScript().ReadHead().Send(c.reply));
    const std::string file = downloads.File("out.bin");
    const auto r = Cli({"fetch", "http://127.0.0.1:" + std::to_string(server.Port()) + "/f", file});
    EXPECT_EQ(r.ExitCode, c.exit) << r.Err;
    // Both streams are searched together because the success case reports "Received: 5" on
    // standard output, while failures go to standard error.
    EXPECT_NE((r.Err + r.Out).find(c.says), std::string::npos) << r.Err << r.Out;
    EXPECT_EQ(ReadWholeFile(file).value_or("(none)"), c.body);
  }
}

// Each server answers every request the same wrong way: the job reaches its error limit with
// the fitting last error, and no target file appears.
TEST_F(CliRobustnessTest, AnswersWithWrongLengthsNeverEndAsAFinishedFile) {
  struct Case {
    const char* name;
    std::string reply;
    std::string lastError;
  };
  const Case cases[] = {
      {"a negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello", "文件大小无效"},
      {"two different lengths",
       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 20\r\n\r\n0123456789",
       "文件大小无效"},
      {"a list of different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 10, 20\r\n\r\nx",
       "文件大小无效"},
      {"a length beside chunked coding",
       "HTTP/1.1 200 OK\r\nContent-Length: 20\r\nTransfer-Encoding: chunked\r\n\r\n"
       "5\r\nhello\r\n0\r\n\r\n",
       "文件大小未知"},
      {"a body that always ends at half its length",
       "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(50000, 'h'),
       "下载失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler serves every connection. An EPeerError on one connection is swallowed, so the
    // server keeps answering the repeated attempts that follow.
    TScriptedServer server([reply = c.reply](TPeerConnection& conn) {
      try {
        conn.ReadHead();
        conn.Send(reply);
      } catch (const EPeerError&) {
      }
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/x.bin";
    // With RetryDelay set to 0 in the fixture, the repeated attempts run without pause until the
    // job's error limit ends the run with exit code 1.
    const auto r = Cli({"get", "-n", "2", "-d", downloads.Path(), url});
    EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
    EXPECT_EQ(r.Out.find("finished:"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("last: " + c.lastError), std::string::npos) << r.Out;
    EXPECT_FALSE(PathExists(downloads.File("x.bin")));
    // The next case starts with a list of its own.
    RemoveFile(home.File("skimbler.mjl"));
    RemoveFile(downloads.File("x.bin.wyn"));
    RemoveFile(downloads.File("x.bin.ji"));
  }
}

TEST_F(CliRobustnessTest, EscapedAndRawNamesFromNginxAndVsftpd) {
  // The size, 3 MiB plus 17, is not a multiple of the 2048-byte chunk, so the last chunk is short.
  const std::string data = PatternBytes(3 * 1024 * 1024 + 17, 5);
  TNginx nginx;
  nginx.AddFile(kChineseName, data);
  nginx.AddFile("a b.bin", data);
  // The URL carries the escaped name, but the file must be saved under the decoded name.
  ExpectGot(nginx.Url(kChineseEscaped), kChineseName, nginx.DocRoot() + kChineseName);
  ExpectGot(nginx.Url("a b.bin"), "a b.bin", nginx.DocRoot() + "a b.bin");

  TVsftpd ftp;
  ftp.AddFile(kChineseName, data);
  const std::string path = ftp.Path(kChineseName);
  const std::string url =
      "ftp://127.0.0.1:" + std::to_string(ftp.Port()) + PercentEncodeTarget(path);
  ASSERT_NE(url.find(kChineseEscaped), std::string::npos) << url;
  // The nginx run already saved a file of this name here. Removing it makes the hash check prove
  // that the FTP download wrote it.
  RemoveFile(downloads.File(kChineseName));
  ExpectGot(url, kChineseName, ftp.AnonRoot() + kChineseName);
}

// Apache answers /old.bin with a 302. The file must still arrive whole under the new name, and the
// access log must show both requests reaching this same server.
TEST_F(CliRobustnessTest, ARedirectApacheBuildsFromTheHostHeaderStaysOnItsPort) {
  TApacheOptions options;
  options.Directives = {"Redirect 302 /old.bin /new.bin"};
  TApache apache(options);
  const std::string data = PatternBytes(2 * 1024 * 1024 + 3, 8);
  apache.AddFile("new.bin", data);
  ExpectGot(apache.Url("old.bin"), "new.bin", apache.DocRoot() + "new.bin");
  int redirected = 0, served = 0;
  for (const auto& line : apache.AccessLog()) {
    redirected += line.rfind("GET /old.bin HTTP/1.1 302", 0) == 0 ? 1 : 0;
    // The prefix "20" accepts any 2xx status, for example 200 or 206.
    served += line.rfind("GET /new.bin HTTP/1.1 20", 0) == 0 ? 1 : 0;
  }
  EXPECT_GE(redirected, 1) << apache.Diagnostics();
  EXPECT_GE(served, 1) << apache.Diagnostics();
}

}  // namespace
}  // namespace nsk::test
