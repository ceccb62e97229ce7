// SPDX-License-Identifier: GPL-2.0-or-later
// A 5 GiB file from nginx: netskimbler-cli get with 8 connections, killed with kill -9 in the
// middle and finished with run from its job files. The file served is sparse; what is
// downloaded takes 5 GiB of real disk until the test's folders are removed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fileops.h"
#include "settings/registryinfo.h"
#include "tests/cli/clichild.h"
#include "tests/support/net/nginx.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace nsk::test {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kGiB = std::int64_t{1} << 30;
constexpr std::int64_t kFileSize = 5 * kGiB;

// Free bytes for an unprivileged user in the folder's file system.
std::int64_t FreeBytes(const std::string& folder) {
  struct statvfs s{};
  if (::statvfs(folder.c_str(), &s) != 0) return 0;
  return static_cast<std::int64_t>(s.f_bavail) * static_cast<std::int64_t>(s.f_frsize);
}

// A sparse file of the given size with a few marked stretches, so that bytes stored at a
// wrong offset change its checksum: at the start, around 2 GiB and 4 GiB, and at the end.
bool MakeSparseFile(const std::string& path, std::int64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, size) == 0;
  std::string mark(64 * 1024, '\0');
  const std::int64_t at[] = {0, 2 * kGiB - 1000, 3 * kGiB + 12345, 4 * kGiB - 7, size - 65536};
  for (std::size_t k = 0; ok && k < std::size(at); ++k) {
    for (std::size_t i = 0; i < mark.size(); ++i)
      mark[i] = static_cast<char>((i * 131 + k * 17 + 1) % 251 + 1);
    ok = ::pwrite(fd, mark.data(), mark.size(), at[k]) == static_cast<ssize_t>(mark.size());
  }
  return ::close(fd) == 0 && ok;
}

int LastPercent(const std::string& out) {
  int best = -1;
  static const std::regex re(" (\\d+)%  ");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator();
       ++it)
    best = std::max(best, std::stoi((*it)[1]));
  return best;
}

std::int64_t JsonNumber(const std::string& json, const std::string& key) {
  const std::regex re("\"" + key + "\": (-?\\d+)");
  std::smatch m;
  return std::regex_search(json, m, re) ? std::stoll(m[1]) : -1;
}

std::string Sha256Of(const std::string& path) {
  const auto r = RunProgram({"/usr/bin/sha256sum", path});
  return r.ExitCode == 0 ? r.Out.substr(0, 64) : "sha256sum failed: " + r.Err;
}

class LargeFileTest : public ::testing::Test {
 protected:
  LargeFileTest() {
    TRegistryInfo s;
    s.RetryDelay = 0;
    s.SaveOptions();
  }
  TProgramResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), NSK_CLI_PATH);
    return RunProgram(args, {"NETSKIMBLER_HOME=" + home.Path()});
  }

  THomeDir home;
  TTempDir downloads;
  TTempDir logs;
};

TEST_F(LargeFileTest, AFiveGiBFileDownloadsWithEightConnectionsAndResumesAfterKill9) {
  // The download writes every byte: 5 GiB, and a little room for everything else.
  const std::int64_t free = FreeBytes(downloads.Path());
  if (free < kFileSize + kGiB)
    GTEST_SKIP() << "needs " << (kFileSize + kGiB) / kGiB << " GiB free in " << downloads.Path()
                 << ", has " << free / (1024 * 1024) << " MiB";

  // Slow while slow.flag exists (8 connections at 40 MiB/s each), so that the kill finds
  // the download in the middle; every request's Range and status are logged.
  TNginxOptions o;
  o.ExtraHttp = "log_format ranges '$http_range $status $body_bytes_sent';";
  o.Site.Extra =
      "set $rate 0; if (-f $document_root/slow.flag) { set $rate 40m; } limit_rate $rate; "
      "access_log ranges.log ranges;";
  TNginx nginx(o);
  nginx.AddFile("slow.flag", "");
  const std::string source = nginx.DocRoot() + "disk.img";
  ASSERT_TRUE(MakeSparseFile(source, kFileSize));
  const std::string url = nginx.Url("disk.img");
  const std::string target = downloads.File("disk.img");

  {
    const std::vector<std::string> env = {"NETSKIMBLER_HOME=" + home.Path()};
    TCliChild child({NSK_CLI_PATH, "get", "-n", "8", "-d", downloads.Path(), url}, env,
                    logs.Path());
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (LastPercent(child.Out()) < 25 && std::chrono::steady_clock::now() < deadline &&
           !child.Wait(0ms))
      std::this_thread::sleep_for(50ms);
    const int percent = LastPercent(child.Out());
    ASSERT_GE(percent, 25) << child.Out() << child.Err();
    child.Signal(SIGKILL);
    ASSERT_EQ(child.Wait(10s), 128 + SIGKILL);
    EXPECT_NE(child.Out().find(" of 5.0 GiB  "), std::string::npos) << child.Out();
  }
  ASSERT_TRUE(PathExists(target + ".ji"));
  const auto killed = Cli({"list", "--json"});
  ASSERT_EQ(killed.ExitCode, 0) << killed.Err;
  EXPECT_EQ(JsonNumber(killed.Out, "size"), kFileSize) << killed.Out;
  EXPECT_NE(killed.Out.find("\"state\": \"stopped\""), std::string::npos) << killed.Out;
  const std::int64_t missing = JsonNumber(killed.Out, "missingBytes");
  EXPECT_GT(missing, 0) << killed.Out;
  // The information file is saved every so many bytes, so it may lag a little behind the
  // progress the kill came after; a good part of the file is kept all the same.
  EXPECT_LT(missing, kFileSize * 9 / 10) << killed.Out;

  RemoveFile(nginx.DocRoot() + "slow.flag");
  const auto run = Cli({"run"});
  ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("finished: " + target + " (5.0 GiB, "), std::string::npos) << run.Out;
  EXPECT_FALSE(PathExists(target + ".wyn"));
  EXPECT_FALSE(PathExists(target + ".ji"));
  const auto done = Cli({"list", "--json"});
  EXPECT_EQ(JsonNumber(done.Out, "size"), kFileSize) << done.Out;
  EXPECT_EQ(JsonNumber(done.Out, "doneBytes"), kFileSize) << done.Out;
  EXPECT_NE(done.Out.find("\"state\": \"finished\""), std::string::npos) << done.Out;

  // Ranges were asked for beyond 4 GiB, each from where a connection's range began.
  std::istringstream log(ReadWholeFile(nginx.File("ranges.log")).value_or(""));
  int beyond = 0;
  for (std::string range, status, bytes; log >> range >> status >> bytes;) {
    if (range.rfind("bytes=", 0) != 0) continue;
    const std::int64_t from = std::stoll(range.substr(6));
    EXPECT_LT(from, kFileSize) << range;
    EXPECT_EQ(status, "206") << range;
    beyond += from >= 4 * kGiB ? 1 : 0;
  }
  EXPECT_GE(beyond, 1);

  EXPECT_EQ(Sha256Of(target), Sha256Of(source));
  RemoveFile(target);

  // fetch from an offset beyond 4 GiB: the size and the last bytes.
  const std::string tail = downloads.File("tail.bin");
  const auto fetch = Cli({"fetch", "--from", std::to_string(kFileSize - 100), url, tail});
  ASSERT_EQ(fetch.ExitCode, 0) << fetch.Err;
  EXPECT_NE(fetch.Out.find("Size: 5368709120\n"), std::string::npos) << fetch.Out;
}

}  // namespace
}  // namespace nsk::test
