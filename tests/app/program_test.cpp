// SPDX-License-Identifier: GPL-2.0-or-later
// The built program as a user, the desktop and other programs start, call and end it: the end
// by a signal, the one running instance, the URL service on a private session bus, its
// activation by the bus, and URLs on the command line.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/singleinstance.h"
#include "platform/fileops.h"
#include "tests/app/privatebus.h"
#include "tests/cli/clichild.h"
#include "tests/support/net/nginx.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace nsk {
namespace {

using namespace std::chrono_literals;

// Places of the test's own for everything a start touches outside its home: the lock, the
// activation file and the bus.
std::vector<std::string> IsolatedEnv(const std::string& home, const std::string& busAddress) {
  MakeFolders(home + "run", true);
  return {"NETSKIMBLER_HOME=" + home,       "XDG_RUNTIME_DIR=" + home + "run",
          "XDG_DATA_HOME=" + home + "data", "QT_QPA_PLATFORM=offscreen",
          "DBUS_SESSION_BUS_ADDRESS=" + busAddress};
}

// The environment with one entry replaced.
std::vector<std::string> With(std::vector<std::string> env, const std::string& entry) {
  const std::string name = entry.substr(0, entry.find('=') + 1);
  std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
  env.push_back(entry);
  return env;
}

TEST(Program, AnEndSignalSavesTheSettingsAndTheLayout) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    test::TTempDir home;
    // A layout and a setting from an earlier session, as the program wrote them.
    std::ofstream(home.File("registry.reg"))
        << "REGEDIT4\n\n"
           "[HKEY_CURRENT_USER\\Software\\NetSkimbler\\MainWindow]\n"
           "\"Width\"=dword:00000320\n"
           "\"Height\"=dword:00000200\n\n"
           "[HKEY_CURRENT_USER\\Software\\NetSkimbler\\Options]\n"
           "\"ShutAfter\"=dword:00000001\n\n"
           "[HKEY_CURRENT_USER\\Software\\NetSkimbler\\DropBasket]\n"
           "\"X\"=dword:0000012c\n"
           "\"Y\"=dword:00000064\n"
           "\"Visible\"=dword:00000001\n";
    test::TCliChild program(
        {NSK_APP_PATH},
        IsolatedEnv(home.Path(), "unix:path=/nonexistent/netskimbler-test-no-bus"),
        home.Path());
    // The signal may come at any time once the program runs: it waits blocked until the
    // window's thread takes it.
    std::this_thread::sleep_for(500ms);
    program.Signal(signal);
    const auto status = program.Wait(20s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0) << program.Err();

    const std::string saved = ReadWholeFile(home.File("registry.reg")).value_or("");
    EXPECT_NE(saved.find("\"Width\"=dword:00000320"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"ToolBarButtons\"="), std::string::npos) << "the layout is written";
    EXPECT_NE(saved.find("\"ShutAfter\"=dword:00000001"), std::string::npos);
    EXPECT_NE(saved.find("\"CurListFile\"="), std::string::npos) << "the options are written";
    // The drop window came back where it was, shown, and is saved so.
    const auto basket = saved.find("[HKEY_CURRENT_USER\\Software\\NetSkimbler\\DropBasket]");
    ASSERT_NE(basket, std::string::npos) << saved;
    const std::string placement = saved.substr(basket, saved.find("\n\n", basket) - basket);
    EXPECT_NE(placement.find("\"X\"=dword:0000012c"), std::string::npos) << placement;
    EXPECT_NE(placement.find("\"Visible\"=dword:00000001"), std::string::npos) << placement;
  }
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
  return s;
}

// A home with confirmation off and one category folder, nginx with files to fetch, and a
// private session bus whose activation files are read from the home's data folder.
class ProgramBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeFolders(home_.File("dl"));
    MakeFolders(ServiceDir());
    std::ofstream(home_.File("registry.reg"))
        << "REGEDIT4\n\n"
           "[HKEY_CURRENT_USER\\Software\\NetSkimbler\\Options]\n"
           "\"Confirm\"=dword:00000000\n"
           "\"DownNow\"=dword:00000001\n\n"
           "[HKEY_CURRENT_USER\\Software\\NetSkimbler\\Category\\00000000]\n"
           "\"Description\"=\"test\"\n"
           "\"Directory\"=\""
        << home_.File("dl/") << "\"\n";
    bus_ = std::make_unique<test::TPrivateBus>(ServiceDir(), BaseEnv());
    ASSERT_TRUE(bus_->Started());
  }

  void TearDown() override {
    // A program the bus started is no child of the test: end it here.
    if (const auto pid = ServiceOwnerPid()) ::kill(*pid, SIGKILL);
  }

  std::string ServiceDir() const { return home_.File("data/dbus-1/services"); }
  std::string ActivationFile() const {
    return ServiceDir() + "/NetSkimbler.URLAPI.service";
  }

  // What the bus passes on to the programs it starts (it adds its own address).
  std::vector<std::string> BaseEnv() const { return IsolatedEnv(home_.Path(), ""); }
  std::vector<std::string> Env() const { return IsolatedEnv(home_.Path(), bus_->Address()); }

  // The program with the arguments, its output in a folder of its own.
  std::unique_ptr<test::TCliChild> Start(const std::vector<std::string>& args,
                                         std::vector<std::string> env = {}) {
    const std::string folder = home_.File("child" + std::to_string(++children_) + "/");
    MakeFolders(folder);
    std::vector<std::string> argv{NSK_APP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    if (env.empty()) env = Env();
    return std::make_unique<test::TCliChild>(argv, env, folder);
  }

  test::TProgramResult Gdbus(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"/usr/bin/gdbus", "call", "--session"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::RunProgram(argv, {bus_->EnvEntry()});
  }

  test::TProgramResult AddURL(const std::string& url) const {
    return Gdbus({"--dest", "NetSkimbler.URLAPI", "--object-path", "/URLAPI", "--method",
                  "NetSkimbler.IURLAPI.AddURL", "'" + url + "'", "'c'", "''"});
  }

  bool ServiceOnBus() const {
    return Gdbus({"--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                  "--method", "org.freedesktop.DBus.NameHasOwner", "NetSkimbler.URLAPI"})
               .Out.find("true") != std::string::npos;
  }

  bool WaitForService() const {
    for (int i = 0; i < 300; ++i) {
      if (ServiceOnBus()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  std::optional<pid_t> ServiceOwnerPid() const {
    const auto r = Gdbus({"--dest", "org.freedesktop.DBus", "--object-path",
                          "/org/freedesktop/DBus", "--method",
                          "org.freedesktop.DBus.GetConnectionUnixProcessID",
                          "NetSkimbler.URLAPI"});
    const auto at = r.Out.find("uint32 ");
    if (r.ExitCode != 0 || at == std::string::npos) return std::nullopt;
    return static_cast<pid_t>(std::stol(r.Out.substr(at + 7)));
  }

  // Whether an instance holds the lock.
  bool InstanceRuns() const {
    return !TSingleInstance(home_.File("run/NetSkimbler.lock")).Owned();
  }

  // Serves a file and returns its URL.
  std::string Serve(const std::string& name, unsigned seed) {
    nginx_.AddFile(name, RandomBytes(512 * 1024 + seed, seed));
    return nginx_.Url(name);
  }

  static std::string Sha256Of(const std::string& path) {
    const auto r = test::RunProgram({"/usr/bin/sha256sum", path});
    return r.ExitCode == 0 ? r.Out.substr(0, 64) : "sha256sum failed: " + r.Err;
  }

  // Waits until the job of the served file has finished into the category folder, and
  // compares the bytes.
  ::testing::AssertionResult Downloaded(const std::string& name) const {
    const std::string target = home_.File("dl/" + name);
    for (int i = 0; i < 600 && !IsRegularFile(target); ++i) std::this_thread::sleep_for(100ms);
    if (!IsRegularFile(target)) return ::testing::AssertionFailure() << name << " never came";
    const std::string got = Sha256Of(target), want = Sha256Of(nginx_.DocRoot() + name);
    if (got != want) return ::testing::AssertionFailure() << name << ": " << got << " != " << want;
    return ::testing::AssertionSuccess();
  }

  test::TTempDir home_;
  test::TNginx nginx_;
  std::unique_ptr<test::TPrivateBus> bus_;
  int children_ = 0;
};

TEST_F(ProgramBusTest, AnAddURLCallQueuesAndDownloadsTheJob) {
  const std::string url = Serve("a.bin", 1);
  auto program = Start({});
  ASSERT_TRUE(WaitForService()) << program->Err();
  // Every start tells the bus how to start the program.
  EXPECT_TRUE(IsRegularFile(ActivationFile()));
  const auto r = AddURL(url);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "()\n");
  EXPECT_TRUE(Downloaded("a.bin"));
  EXPECT_FALSE(program->Wait(0ms).has_value()) << "still running";
}

TEST_F(ProgramBusTest, ASecondStartEndsWithoutAWindowAndAKilledInstancesLockIsFree) {
  auto first = Start({});
  ASSERT_TRUE(WaitForService()) << first->Err();

  // A display it cannot open: the second start would fail if it made any window.
  auto second = Start({}, With(Env(), "QT_QPA_PLATFORM=no-such-platform"));
  const auto status = second->Wait(10s);
  ASSERT_TRUE(status.has_value()) << "the second start did not end";
  EXPECT_EQ(*status, 0) << second->Err();
  EXPECT_EQ(second->Err(), "");
  EXPECT_FALSE(first->Wait(0ms).has_value()) << "the first runs on";

  first->Signal(SIGKILL);
  ASSERT_TRUE(first->Wait(10s).has_value());
  EXPECT_FALSE(InstanceRuns());
  auto third = Start({});
  EXPECT_TRUE(WaitForService()) << third->Err();
  EXPECT_TRUE(InstanceRuns());
  EXPECT_FALSE(third->Wait(0ms).has_value()) << third->Err();
}

// The bus starts the program for a call while a manually started instance has the lock but
// no service yet: the started one waits for that instance's service and then ends, so that
// the bus hands the call over instead of failing it.
TEST_F(ProgramBusTest, AStartByTheBusBesideAStartingInstanceEndsOnceThatOneServes) {
  auto starting = std::make_unique<TSingleInstance>(home_.File("run/NetSkimbler.lock"));
  ASSERT_TRUE(starting->Owned());
  auto byBus = Start({"/AUTOMATION"}, With(Env(), "QT_QPA_PLATFORM=no-such-platform"));
  EXPECT_FALSE(byBus->Wait(1500ms).has_value()) << byBus->Err();
  starting.reset();
  auto running = Start({});
  EXPECT_EQ(byBus->Wait(20s), std::optional<int>(0)) << byBus->Err();
  EXPECT_TRUE(ServiceOnBus());
  EXPECT_FALSE(running->Wait(0ms).has_value()) << running->Err();
}

TEST_F(ProgramBusTest, TheBusStartsTheProgramForACallOnceRegistered) {
  const std::string url = Serve("activated.bin", 2);
  auto reg = Start({"/RegServer"});
  ASSERT_EQ(reg->Wait(20s), std::optional<int>(0)) << reg->Err();
  const std::string program = std::filesystem::canonical(NSK_APP_PATH).string();
  EXPECT_EQ(ReadWholeFile(ActivationFile()).value_or(""),
            "[D-BUS Service]\nName=NetSkimbler.URLAPI\nExec=" + program + " /AUTOMATION\n");
  ASSERT_FALSE(InstanceRuns()) << "registering starts nothing";

  // No instance runs: the call starts one, which takes the URL.
  const auto r = AddURL(url);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(Downloaded("activated.bin"));
  EXPECT_TRUE(InstanceRuns());

  const auto pid = ServiceOwnerPid();
  ASSERT_TRUE(pid.has_value());
  ::kill(*pid, SIGTERM);
  for (int i = 0; i < 200 && InstanceRuns(); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_FALSE(InstanceRuns()) << "the started program ends on SIGTERM";

  auto unreg = Start({"-unregserver"});
  ASSERT_EQ(unreg->Wait(20s), std::optional<int>(0)) << unreg->Err();
  EXPECT_FALSE(PathExists(ActivationFile()));
}

// netskimbler-send, as scripts and the browser extension use it: with no program running, its
// call starts the program through the activation file of a normal start, which takes the URL.
TEST_F(ProgramBusTest, TheSendCommandStartsTheProgramWhichDownloads) {
  const std::string first = Serve("sent1.bin", 6);
  const std::string second = Serve("sent2.bin", 7);
  {
    auto program = Start({});
    ASSERT_TRUE(WaitForService()) << program->Err();
    program->Signal(SIGTERM);
    ASSERT_EQ(program->Wait(20s), std::optional<int>(0)) << program->Err();
  }
  ASSERT_TRUE(IsRegularFile(ActivationFile()));
  ASSERT_FALSE(ServiceOnBus());

  for (const std::string& url : {first, second}) {
    const auto r = test::RunProgram({NSK_SEND_PATH, url, "sent"}, {bus_->EnvEntry()});
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  }
  EXPECT_TRUE(Downloaded("sent1.bin"));
  EXPECT_TRUE(Downloaded("sent2.bin"));
  EXPECT_TRUE(InstanceRuns());
}

// The browser extension's way in: a message framed as browsers frame them, written to the
// native messaging host, reaches the running program, which downloads the link.
TEST_F(ProgramBusTest, TheBrowsersNativeHostHandsALinkToTheRunningProgram) {
  const std::string url = Serve("from-browser.bin", 8);
  auto program = Start({});
  ASSERT_TRUE(WaitForService()) << program->Err();
  const std::string frame =
      "import json, struct, sys\n"
      "m = json.dumps({'action': 'one', 'url': sys.argv[1], 'comment': 'c',"
      " 'referer': 'http://127.0.0.1/page.html'}).encode()\n"
      "sys.stdout.buffer.write(struct.pack('=I', len(m)) + m)\n";
  const auto r = test::RunProgram(
      {"/bin/sh", "-c",
       "/usr/bin/python3 -c \"$0\" \"$1\" | \"$2\" --native-host chrome-extension://test/",
       frame, url, NSK_SEND_PATH},
      {bus_->EnvEntry()});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("\"ok\":true"), std::string::npos) << r.Out;
  EXPECT_TRUE(Downloaded("from-browser.bin"));
}

TEST_F(ProgramBusTest, CommandLineURLsGoToTheFirstInstanceOrAreHandedToIt) {
  const std::string own = Serve("own.bin", 3);
  const std::string handed1 = Serve("handed1.bin", 4);
  const std::string handed2 = Serve("handed2.bin", 5);
  // The first start takes its URL itself.
  auto first = Start({own});
  EXPECT_TRUE(Downloaded("own.bin")) << first->Err();

  // A second start hands its URLs over and ends, without a display of its own.
  auto second = Start({handed1, handed2}, With(Env(), "QT_QPA_PLATFORM=no-such-platform"));
  EXPECT_EQ(second->Wait(20s), std::optional<int>(0)) << second->Err();
  EXPECT_TRUE(Downloaded("handed1.bin"));
  EXPECT_TRUE(Downloaded("handed2.bin"));
  EXPECT_FALSE(first->Wait(0ms).has_value()) << first->Err();
}

}  // namespace
}  // namespace nsk
