// SPDX-License-Identifier: GPL-2.0-or-later
// netskimbler-cli fetch, the built program, against nginx and tinyproxy on loopback.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "settings/registryinfo.h"
#include "tests/support/net/nginx.h"
#include "tests/support/net/squid.h"
#include "tests/support/net/testcerts.h"
#include "tests/support/net/tinyproxy.h"
#include "tests/support/net/pyftpd.h"
#include "tests/support/net/vsftpd.h"
#include "tests/support/tempdir.h"

namespace nsk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// status holds the exit code, or 128 plus the signal number when the program was killed, and -1
// until set.
struct TRun {
  int status = -1;
  std::string out, err;
};

// A file that does not exist reads as an empty string, as the stream has no characters to copy.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs netskimbler-cli with args; standard output and error are collected in dir.
TRun RunCli(const test::TTempDir& dir, const std::vector<std::string>& args) {
  // NSK_CLI_PATH, given by the build, is both argv[0] and the path passed to execv.
  std::vector<std::string> argv = {NSK_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargs;
  // execv wants mutable char pointers ended by a null; they point into argv's strings, which live
  // until the call.
  for (auto& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  const std::string out = dir.File("stdout"), err = dir.File("stderr");
  const pid_t pid = ::fork();
  // In the child, standard output and error are moved onto the two files before the program
  // replaces it; exit 127 marks an exec that failed.
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execv(cargs[0], cargs.data());
    ::_exit(127);
  }
  TRun r;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program killed by signal 9, for example, gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

// A fixed seed gives the same bytes on every run; each draw keeps only its low 8 bits.
std::string RandomBytes(std::size_t n) {
  std::mt19937 gen(5);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

class FetchCommand : public ::testing::Test {
 protected:
  // The second site ignores Range headers, so a fetch from it with an offset gets the whole file.
  static test::TNginxOptions Options() {
    test::TNginxOptions o;
    o.Second = test::TNginxSite{};
    o.Second->NoRanges = true;
    return o;
  }
  // The file's access and modification times are fixed so the served date matches the FileDate
  // line checked below.
  void SetUp() override {
    nginx_.AddFile("file.bin", data_);
    const std::string path = nginx_.DocRoot() + "file.bin";
    const timespec times[2] = {{1614834367, 0}, {1614834367, 0}};  // 2021-03-04 05:06:07 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  // 2 MiB plus 99 bytes is 2097251 bytes.
  const std::string data_ = RandomBytes(2 * 1024 * 1024 + 99);
  test::TNginx nginx_{Options()};
  test::TTempDir dir_;
};

// The target already holds 5 MiB, more than the download; full equality shows the fetch cut it to
// the new length.
TEST_F(FetchCommand, AWholeFileWithWhatWasLearnt) {
  const std::string target = dir_.File("whole.bin");
  WriteFile(target, std::string(5 * 1024 * 1024, 'x'));  // an older, longer file is replaced
  const TRun r = RunCli(dir_, {"fetch", nginx_.Url("file.bin"), target});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFile(target) == data_);
  EXPECT_THAT(r.out, HasSubstr("Size: " + std::to_string(data_.size()) + "\n"));
  EXPECT_THAT(r.out, HasSubstr("Resume: yes\n"));
  EXPECT_THAT(r.out, HasSubstr("FileDate: 2021-03-04 05:06:07\n"));
  EXPECT_THAT(r.err, HasSubstr("[state] 主机连接完毕\n"));
  EXPECT_THAT(r.err, HasSubstr("[command] GET /file.bin HTTP/1.1\n"));
  EXPECT_THAT(r.err, HasSubstr("[server] HTTP/1.1 200 OK\n"));
}

// The target holds the first 1000001 bytes; the ranged body fills the rest, 2097251 - 1000001 =
// 1097250 bytes, while the mirror sends all 2097251 from byte 0 and reports no resume.
TEST_F(FetchCommand, TheBodyOfARangedFetchGoesToItsOffset) {
  const std::size_t from = 1000001;
  struct Case {
    bool mirror;  // ignores ranges: the whole file comes and goes to byte 0
    const char* resume;
  };
  for (const Case c : {Case{false, "Resume: yes\n"}, Case{true, "Resume: no\n"}}) {
    SCOPED_TRACE(c.mirror);
    const std::string target = dir_.File("part.bin");
    WriteFile(target, data_.substr(0, from));
    const TRun r = RunCli(dir_, {"fetch", "--from", std::to_string(from),
                                 nginx_.Url("file.bin", c.mirror), target});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadFile(target) == data_);
    EXPECT_THAT(r.out, HasSubstr(c.resume));
    // The Range header is sent in both cases; only the server's answer differs.
    EXPECT_THAT(r.err, HasSubstr("[command] Range: bytes=" + std::to_string(from) + "-\n"));
    EXPECT_THAT(r.out, HasSubstr("Received: " + std::to_string(c.mirror ? data_.size()
                                                                         : data_.size() - from)));
  }
}

// With "-" as the file, the body from byte 10 on goes to standard output, so the Size report moves
// to standard error.
TEST_F(FetchCommand, StandardOutputGetsTheBodyAndStandardErrorTheRest) {
  const TRun r = RunCli(dir_, {"fetch", "--from", "10", nginx_.Url("file.bin"), "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == data_.substr(10));
  EXPECT_THAT(r.err, HasSubstr("Size: " + std::to_string(data_.size()) + "\n"));
}

// A missing file makes the GET fail with exit status 1 and the error text on standard error.
TEST_F(FetchCommand, AFailedGetExitsWithItsText) {
  const TRun r = RunCli(dir_, {"fetch", nginx_.Url("missing.bin"), dir_.File("missing.bin")});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("[error] 客户或服务器端错误\n"));
  EXPECT_THAT(r.err, HasSubstr("fetch failed: 下载失败\n"));
}

// Through an HTTP proxy the request line carries the whole URL, and the connection report names
// the proxy.
TEST_F(FetchCommand, ThroughAnHttpProxy) {
  test::TTinyproxy proxy;
  const std::string target = dir_.File("proxied.bin");
  const TRun r = RunCli(dir_, {"fetch", "--proxy", "127.0.0.1:" + std::to_string(proxy.Port()),
                               nginx_.Url("file.bin"), target});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFile(target) == data_);
  EXPECT_THAT(r.err, HasSubstr("[command] GET " + nginx_.Url("file.bin") + " HTTP/1.1\n"));
  EXPECT_THAT(r.err, HasSubstr("[state] 代理服务器连接完毕\n"));
}

TEST(FetchHttps, AnHttpsUrlDirectlyAndByConnectAndRefusedWithSecureHttpOff) {
  test::THomeDir home;
  test::TTempDir dir;
  const auto& certs = test::TTestCertificates::Shared();
  test::TNginxOptions o;
  o.Site.Certificate = certs.Valid().Certificate;
  o.Site.Key = certs.Valid().Key;
  test::TNginx nginx(o);
  const std::string data = RandomBytes(300000);
  nginx.AddFile("s.bin", data);
  test::TTinyproxy proxy;
  const std::string url = nginx.Url("s.bin"), target = dir.File("s.bin");
  // Each pass fetches into the same target, directly and then through the proxy, which tunnels
  // with CONNECT to the server's port while the GET inside still uses only the path.
  for (const bool viaProxy : {false, true}) {
    SCOPED_TRACE(viaProxy ? "through the proxy" : "direct");
    std::vector<std::string> args = {"fetch", url, target};
    if (viaProxy) args.insert(args.begin() + 1, {"--proxy", "127.0.0.1:" + std::to_string(proxy.Port())});
    const TRun r = RunCli(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadFile(target) == data);
    EXPECT_THAT(r.err, HasSubstr("[state] TLS连接完毕(TLSv1.3 "));
    EXPECT_THAT(r.err, HasSubstr("[command] GET /s.bin HTTP/1.1\n"));
    if (viaProxy) {
      EXPECT_THAT(r.err, HasSubstr("[command] CONNECT 127.0.0.1:" + std::to_string(nginx.Port())));
    }
  }
  // A certificate for another name is refused with its reason.
  test::TNginxOptions wrong;
  wrong.Site.Certificate = certs.OtherName().Certificate;
  wrong.Site.Key = certs.OtherName().Key;
  test::TNginx other(wrong);
  other.AddFile("s.bin", data);
  // The run exits 1, prints the reason both as the error and as the failure, and leaves the target
  // empty or absent.
  const TRun refused = RunCli(dir, {"fetch", other.Url("s.bin"), dir.File("refused.bin")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("[error] 证书验证失败:证书不属于主机[127.0.0.1]\n"));
  EXPECT_THAT(refused.err, HasSubstr("fetch failed: 证书验证失败:证书不属于主机[127.0.0.1]\n"));
  EXPECT_EQ(ReadFile(dir.File("refused.bin")), "");

  TRegistryInfo settings;
  settings.SecureHttp = false;
  settings.SaveOptions();
  const TRun off = RunCli(dir, {"fetch", url, dir.File("off.bin")});
  EXPECT_EQ(off.status, 2);
  EXPECT_THAT(off.err, HasSubstr("is an https:// URL, and the setting SecureHttp is off"));
  EXPECT_NE(::access(dir.File("off.bin").c_str(), F_OK), 0);
}

// Each bad command line exits with status 2, its own message and the usage line.
TEST_F(FetchCommand, BadArgumentsAreExplained) {
  const std::string url = nginx_.Url("file.bin");
  const std::string file = dir_.File("never.bin");
  // 9223372036854775808 is 2^63, one past the largest 64-bit offset; proxy ports must lie between
  // 1 and 65535, so 0 and 65536 are refused.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"fetch"}, "fetch wants a URL and a FILE"},
      {{"fetch", url}, "fetch wants a URL and a FILE"},
      {{"fetch", url, file, "extra"}, "fetch wants a URL and a FILE"},
      {{"fetch", "--from", "x", url, file}, "--from wants a byte offset"},
      {{"fetch", "--from", "-1", url, file}, "--from wants a byte offset"},
      {{"fetch", "--from", "9223372036854775808", url, file}, "--from wants a byte offset"},
      {{"fetch", url, file, "--from"}, "--from needs a number"},
      {{"fetch", "--proxy", "nohost", url, file}, "--proxy wants HOST:PORT"},
      {{"fetch", "--proxy", "127.0.0.1:0", url, file}, "--proxy wants HOST:PORT"},
      {{"fetch", "--proxy", "127.0.0.1:65536", url, file}, "--proxy wants HOST:PORT"},
      {{"fetch", "--password", "p", url, file}, "--password needs --user"},
      {{"fetch", "--passive", "--active", url, file}, "exclude each other"},
      {{"fetch", "--verbose", url, file}, "unknown option \"--verbose\""},
      {{"fetch", "file:///etc/passwd", file}, "only http://, https:// and ftp:// URLs"},
  };
  for (const auto& [args, message] : cases) {
    const TRun r = RunCli(dir_, args);
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_THAT(r.err, HasSubstr(message));
    EXPECT_THAT(r.err, HasSubstr("usage: netskimbler-cli fetch"));
  }
  EXPECT_NE(::access(file.c_str(), F_OK), 0);  // nothing was created
  // A port in the URL that is not a number fails before connecting.
  const TRun r = RunCli(dir_, {"fetch", "http://127.0.0.1:8o/x", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("'8o' is not a valid integer value"));
  EXPECT_THAT(r.err, Not(HasSubstr("[state]")));
}

// Each mode resumes its own target from byte 777777, so the log must hold REST with that offset
// and then PASV or a PORT command.
TEST_F(FetchCommand, AnFtpUrlWithTheFtpClientPassiveAndActive) {
  test::TVsftpd ftp;
  ftp.AddFile("pub/file.bin", data_);
  const std::size_t from = 777777;
  for (const char* mode : {"--passive", "--active"}) {
    SCOPED_TRACE(mode);
    const std::string target = dir_.File(std::string("ftp") + mode + ".bin");
    WriteFile(target, data_.substr(0, from));
    const TRun r = RunCli(dir_, {"fetch", mode, "--from", std::to_string(from),
                                 ftp.Url("pub/file.bin"), target});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadFile(target) == data_);
    EXPECT_THAT(r.out, HasSubstr("Size: " + std::to_string(data_.size()) + "\n"));
    EXPECT_THAT(r.out, HasSubstr("Resume: yes\n"));
    EXPECT_THAT(r.err, HasSubstr("[command] USER anonymous\n"));
    EXPECT_THAT(r.err, HasSubstr("[command] REST " + std::to_string(from) + "\n"));
    EXPECT_THAT(r.err, HasSubstr(std::string("[command] ") +
                                 (mode == std::string("--passive") ? "PASV" : "PORT ")));
    EXPECT_THAT(r.err, HasSubstr("[command] RETR " + ftp.Path("pub/file.bin") + "\n"));
  }
  // A missing FTP file exits 1 with the FTP reply error.
  const TRun missing = RunCli(dir_, {"fetch", ftp.Url("pub/none.bin"), dir_.File("none.bin")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("fetch failed: Ftp响应错误\n"));
}

// pyftpdlib restarts in image type only; the login comes from the URL, its password escaped.
TEST_F(FetchCommand, AnFtpUrlWithALoginFromPyftpdlibAndARestart) {
  test::TPyFtpd ftp;
  ftp.AddFile("file.bin", data_);
  const std::size_t from = 4097;
  const std::string target = dir_.File("py.bin");
  WriteFile(target, data_.substr(0, from));
  const TRun r = RunCli(dir_, {"fetch", "--from", std::to_string(from),
                               ftp.UrlWithLogin("file.bin"), target});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFile(target) == data_);
  EXPECT_THAT(r.out, HasSubstr("Resume: yes\n"));
  EXPECT_THAT(r.err, HasSubstr(std::string("[command] USER ") + test::TPyFtpd::kUser + "\n"));
  // The password is logged as four stars, and its text must not appear anywhere in standard error.
  EXPECT_THAT(r.err, HasSubstr("[command] PASS ****\n"));
  EXPECT_EQ(r.err.find(test::TPyFtpd::kPassword), std::string::npos) << r.err;
}

TEST_F(FetchCommand, AnFtpUrlThroughAnHttpProxyGoesWithTheHttpClient) {
  test::TVsftpd ftp;
  ftp.AddFile("pub/file.bin", data_);
  test::TSquid squid;
  const std::string target = dir_.File("squid.bin");
  const TRun r = RunCli(dir_, {"fetch", "--proxy", "127.0.0.1:" + std::to_string(squid.Port()),
                               ftp.Url("pub/file.bin"), target});
  EXPECT_EQ(r.status, 0) << r.err << squid.Diagnostics();
  EXPECT_TRUE(ReadFile(target) == data_);
  EXPECT_THAT(r.err, HasSubstr("[command] GET " + ftp.Url("pub/file.bin") + " HTTP/1.1\n"));
}

}  // namespace
}  // namespace nsk
