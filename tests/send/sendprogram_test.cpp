// SPDX-License-Identifier: GPL-2.0-or-later
// netskimbler-send from the command line against a stand-in for the program on a private bus:
// what arrives, what is refused before anything is sent, no bus, a failing program, and the
// program started by the bus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/send/childprocess.h"
#include "tests/send/privatebus.h"
#include "tests/support/tempdir.h"

#ifndef NSK_SEND_PATH
#error "NSK_SEND_PATH names the netskimbler-send program"
#endif

namespace nsk::test {
namespace {

using TStandIn = TPrivateBus::TStandIn;

// The program path becomes argv[0]; the vector is taken by value, so the caller's list is left
// alone.
std::vector<std::string> Args(std::vector<std::string> rest) {
  rest.insert(rest.begin(), NSK_SEND_PATH);
  return rest;
}

// Before anything else: should a program under test reach for the system bus by mistake, it
// finds none.
const TChildInput& NoSystemBus(TChildInput& input) {
  // The entry is appended to the list of variables to set, and the same input is returned so that
  // it can be passed on in one expression.
  input.Set.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/netskimbler-no-bus");
  return input;
}

TProgramResult RunSend(const TPrivateBus& bus, std::vector<std::string> args) {
  // The child gets only this bus's address added; the other two lists stay empty.
  TChildInput input{{bus.Env()}, {}, {}};
  return RunChild(Args(std::move(args)), NoSystemBus(input));
}

// One line on stderr that starts with the program's name.
void ExpectOneLine(const TProgramResult& r, const std::string& part) {
  EXPECT_TRUE(r.Err.starts_with("netskimbler-send: ")) << r.Err;
  // The first newline must be the last character, so the message is exactly one line ending in a
  // newline.
  EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
  EXPECT_NE(r.Err.find(part), std::string::npos) << r.Err;
}

struct TAddURLCase {
  std::vector<std::string> Args;
  std::string Call;
};

TEST(SendProgramTest, AddURLArgumentsArriveExactly) {
  // All cases share one bus, so the log is compared once at the end against the calls in the order
  // they were sent.
  TPrivateBus bus(TStandIn::Running);
  ASSERT_TRUE(bus.Ready());
  const TAddURLCase cases[] = {
      {{"http://127.0.0.1/a.zip"}, AddURLLine("http://127.0.0.1/a.zip", "", "")},
      {{"ftp://127.0.0.1/pub/b.tar.gz", "备份 文件"},
       AddURLLine("ftp://127.0.0.1/pub/b.tar.gz", "备份 文件", "")},
      {{"http://127.0.0.1/dir/c d.exe?x=1&y=\"2\"", "line one\nline two",
        "http://127.0.0.1/page.html"},
       AddURLLine("http://127.0.0.1/dir/c d.exe?x=1&y=\"2\"", "line one line two",
                  "http://127.0.0.1/page.html")},
  };
  std::vector<std::string> expected;
  for (const TAddURLCase& c : cases) {
    const TProgramResult r = RunSend(bus, c.Args);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    expected.push_back(c.Call);
  }
  EXPECT_EQ(bus.Calls(), expected);
}

TEST(SendProgramTest, AListArrivesAsOneArrayOfVariants) {
  TPrivateBus bus(TStandIn::Running);
  ASSERT_TRUE(bus.Ready());
  const TProgramResult r = RunSend(bus, {"--list", "http://127.0.0.1/links.html",
                                     "http://127.0.0.1/1.zip", "第一", "ftp://127.0.0.1/2.zip",
                                     "", "http://127.0.0.1/3.zip", "three"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  // The whole list arrives as one AddURLList call whose array starts with the referer and then
  // holds each URL and comment, an empty comment included.
  EXPECT_EQ(bus.Calls(), std::vector<std::string>{AddURLListLine(
                             {"http://127.0.0.1/links.html", "http://127.0.0.1/1.zip", "第一",
                              "ftp://127.0.0.1/2.zip", "", "http://127.0.0.1/3.zip",
                              "three"})});
}

// The service reads at most 10,000 elements of one array: a longer list goes in two calls.
TEST(SendProgramTest, AListOverTheServicesLimitGoesInSeveralCalls) {
  TPrivateBus bus(TStandIn::Running);
  ASSERT_TRUE(bus.Ready());
  // Both expected arrays start with the referer "r", because every array sent begins with it.
  std::vector<std::string> args{"--list", "r"}, first{"r"}, second{"r"};
  for (int i = 0; i < 5001; ++i) {
    const std::string url = "http://127.0.0.1/" + std::to_string(i);
    const std::string comment = "c" + std::to_string(i);
    args.insert(args.end(), {url, comment});
    // With 10,000 elements allowed, 4,999 pairs plus the referer make 9,999 elements in the first
    // call; the last 2 of the 5,001 pairs plus the referer make 5 elements in the second.
    std::vector<std::string>& call = i < 4999 ? first : second;
    call.insert(call.end(), {url, comment});
  }
  const TProgramResult r = RunSend(bus, args);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(bus.Calls(), (std::vector<std::string>{AddURLListLine(first), AddURLListLine(second)}));
}

struct TRefusedCase {
  std::vector<std::string> Args;
  const char* Message;
};

TEST(SendProgramTest, RefusedInputIsToldAndNothingIsSent) {
  TPrivateBus bus(TStandIn::Running);
  ASSERT_TRUE(bus.Ready());
  const TRefusedCase cases[] = {
      {{}, "no URL given"},
      {{"http://127.0.0.1/a.zip\r\nX-Injected: 1"}, "control character"},
      {{"http://127.0.0.1/a.zip", "c", "http://127.0.0.1/\x01"}, "referer"},
      {{"--list", "r", "http://127.0.0.1/1.zip", "c", "http://127.0.0.1/2.zip\t", "d"},
       "\\x09"},
      {{"--list", "r", "http://127.0.0.1/1.zip"}, "URL and its comment"},
      {{"--bogus"}, "unknown option"},
  };
  for (const TRefusedCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    const TProgramResult r = RunSend(bus, c.Args);
    // Refused input exits with 2, unlike the bus failures, which exit with 1.
    EXPECT_EQ(r.ExitCode, 2);
    ExpectOneLine(r, c.Message);
  }
  EXPECT_TRUE(bus.Calls().empty());
}

TEST(SendProgramTest, HelpPrintsTheUsage) {
  TPrivateBus bus(TStandIn::None);
  const TProgramResult r = RunSend(bus, {"--help"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_NE(r.Out.find("netskimbler-send URL [COMMENT [REFERER]]"), std::string::npos);
  EXPECT_NE(r.Out.find("--list REFERER URL COMMENT"), std::string::npos);
  EXPECT_NE(r.Out.find("--native-host"), std::string::npos);
}

TEST(SendProgramTest, WithoutASessionBusItSaysSoAndFails) {
  TTempDir runtime;
  struct TCase {
    const char* Name;
    TChildInput Input;
  };
  // Unset, the library would also try $XDG_RUNTIME_DIR/bus and an X11 start: both are kept
  // from finding anything.
  const TCase cases[] = {
      {"unset", {{"XDG_RUNTIME_DIR=" + runtime.Path()}, {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY"}, {}}},
      {"unreachable",
       {{"DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime.File("no-bus-here")}, {}, {}}},
      {"not an address", {{"DBUS_SESSION_BUS_ADDRESS=nonsense"}, {}, {}}},
  };
  // Each case is taken by copy because NoSystemBus adds to the input and the array is const.
  for (TCase c : cases) {
    SCOPED_TRACE(c.Name);
    const TProgramResult r = RunChild(Args({"http://127.0.0.1/a.zip"}), NoSystemBus(c.Input));
    EXPECT_EQ(r.ExitCode, 1);
    // An unset variable, a socket path that does not exist and an unparsable address all give the
    // same one-line message.
    ExpectOneLine(r, "no D-Bus session bus");
  }
}

TEST(SendProgramTest, AFailingProgramOrNoneFailsWithItsReason) {
  {
    TPrivateBus bus(TStandIn::Failing);
    ASSERT_TRUE(bus.Ready());
    for (const auto& args : {std::vector<std::string>{"http://127.0.0.1/a.zip"},
                             std::vector<std::string>{"--list", "", "http://127.0.0.1/a", ""}}) {
      const TProgramResult r = RunSend(bus, args);
      EXPECT_EQ(r.ExitCode, 1);
      ExpectOneLine(r, "refused by the stand-in");
    }
    EXPECT_EQ(bus.Calls().size(), 2U);
  }
  // This bus has no service folder and nobody owns the name, so the program finds it not running
  // instead of having it started.
  TPrivateBus empty(TStandIn::None);
  ASSERT_TRUE(empty.Ready());
  const TProgramResult r = RunSend(empty, {"http://127.0.0.1/a.zip"});
  EXPECT_EQ(r.ExitCode, 1);
  ExpectOneLine(r, "not running");
}

TEST(SendProgramTest, TheBusStartsTheProgramWhenItIsNotRunning) {
  TPrivateBus bus(TStandIn::ByActivation);
  ASSERT_TRUE(bus.Ready());
  EXPECT_FALSE(bus.StandInStarted());
  TProgramResult r = RunSend(bus, {"http://127.0.0.1/a.zip", "c", "http://127.0.0.1/"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(bus.StandInStarted());
  // The second call finds it running.
  r = RunSend(bus, {"--list", "", "http://127.0.0.1/b.zip", "b"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(bus.Calls(),
            (std::vector<std::string>{AddURLLine("http://127.0.0.1/a.zip", "c", "http://127.0.0.1/"),
                                      AddURLListLine({"", "http://127.0.0.1/b.zip", "b"})}));
}

}  // namespace
}  // namespace nsk::test
