// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of netskimbler-send: which call each form makes, and the refusals.
#include "send/sendcommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nsk::send {
namespace {

// Args are the words after the program name; Request is what ParseSendCommand must build from
// them.
struct TSendCase {
  std::vector<std::string> Args;
  TURLRequest Request;
};

TEST(SendCommandTest, EachFormBuildsItsRequest) {
  // A newline in a comment arrives as a space, and empty comment and referer words equal leaving
  // them out; with --list the referer comes first, may be empty, and URL and comment words follow
  // in pairs.
  const TSendCase cases[] = {
      {{"http://h/a.zip"}, {false, "", {{"http://h/a.zip", ""}}}},
      {{"http://h/a.zip", "文件"}, {false, "", {{"http://h/a.zip", "文件"}}}},
      {{"http://h/a.zip", "two\nlines", "http://h/"},
       {false, "http://h/", {{"http://h/a.zip", "two lines"}}}},
      {{"http://h/a.zip", "", ""}, {false, "", {{"http://h/a.zip", ""}}}},
      {{"--list", "http://h/", "http://h/1", "one", "ftp://h/2", ""},
       {true, "http://h/", {{"http://h/1", "one"}, {"ftp://h/2", ""}}}},
      {{"--list", "", "http://h/1", ""}, {true, "", {{"http://h/1", ""}}}},
  };
  for (const TSendCase& c : cases) {
    const TSendCommand command = ParseSendCommand(c.Args);
    // ASSERT ends the loop at the first form not parsed as Send, printing its first word and the
    // parser's error.
    ASSERT_EQ(command.Mode, TSendMode::Send) << c.Args.front() << ": " << command.Error;
    EXPECT_EQ(command.Request.List, c.Request.List);
    EXPECT_EQ(command.Request.Referer, c.Request.Referer);
    // Sizes must match before the loop indexes both Links vectors with the same i.
    ASSERT_EQ(command.Request.Links.size(), c.Request.Links.size());
    for (std::size_t i = 0; i < c.Request.Links.size(); ++i) {
      EXPECT_EQ(command.Request.Links[i].URL, c.Request.Links[i].URL);
      EXPECT_EQ(command.Request.Links[i].Comment, c.Request.Links[i].Comment);
    }
  }
}

TEST(SendCommandTest, HelpAndTheNativeHostWithTheBrowsersArguments) {
  EXPECT_EQ(ParseSendCommand({"--help"}).Mode, TSendMode::Help);
  EXPECT_EQ(ParseSendCommand({"-h"}).Mode, TSendMode::Help);
  // The native host mode is accepted with no browser arguments, with one, or with two.
  EXPECT_EQ(ParseSendCommand({"--native-host"}).Mode, TSendMode::NativeHost);
  EXPECT_EQ(ParseSendCommand({"--native-host", "chrome-extension://abc/"}).Mode,
            TSendMode::NativeHost);
  EXPECT_EQ(ParseSendCommand({"--native-host", "/home/u/.mozilla/native-messaging-hosts/x.json",
                              "netskimbler@netskimbler.invalid"})
                .Mode,
            TSendMode::NativeHost);
  // The usage text must name the --list form as it is typed.
  EXPECT_NE(UsageText().find("--list REFERER URL COMMENT"), std::string::npos);
}

struct TRefusedCase {
  std::vector<std::string> Args;
  // The check is that the message contains this text, not that it equals it.
  const char* Error;  // a part of the message
};

TEST(SendCommandTest, WrongUsageAndRefusedURLsAreErrors) {
  // An odd number of words after the referer is refused for a missing comment, a lone URL after it
  // for having no pair, and a URL ending in a folder name is refused inside a list as well.
  const TRefusedCase cases[] = {
      {{}, "no URL"},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"http://h/a", "c", "r", "extra"}, "too many arguments"},
      {{"--list"}, "referer"},
      {{"--list", "http://h/"}, "at least one URL"},
      {{"--list", "http://h/", "http://h/1"}, "at least one URL"},
      {{"--list", "http://h/", "http://h/1", "c", "http://h/2"}, "no comment"},
      {{"http://h/a\r\nHost: x"}, "control character"},
      {{""}, "empty URL"},
      {{"http://h/a", "c", "http://h/\n"}, "referer"},
      {{"--list", "http://h/", "http://h/1", "c", "http://h/..", "d"}, "folder"},
  };
  for (const TRefusedCase& c : cases) {
    const TSendCommand command = ParseSendCommand(c.Args);
    // On failure the whole argument list is printed, since several cases share their first word.
    EXPECT_EQ(command.Mode, TSendMode::Error) << testing::PrintToString(c.Args);
    EXPECT_NE(command.Error.find(c.Error), std::string::npos)
        << testing::PrintToString(c.Args) << " -> " << command.Error;
  }
}

}  // namespace
}  // namespace nsk::send
