// SPDX-License-Identifier: GPL-2.0-or-later
// netskimbler-send --native-host as the browser runs it: length-prefixed JSON on its input,
// one reply per message on its output, the URLs at the stand-in for the program on a private
// bus; malformed, oversized and cut-off messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "send/nativeframe.h"
#include "tests/send/childprocess.h"
#include "tests/send/privatebus.h"
#include "tests/support/tempdir.h"

#ifndef NSK_SEND_PATH
#error "NSK_SEND_PATH names the netskimbler-send program"
#endif

namespace nsk::test {
namespace {

using TStandIn = TPrivateBus::TStandIn;
using send::NativeFrame;

// Chromium passes the extension's origin, Firefox the manifest's path and the extension's id.
const std::vector<std::vector<std::string>> kBrowserArgs = {
    {NSK_SEND_PATH, "--native-host", "chrome-extension://abcdefghijklmnopabcdefghijklmnop/"},
    {NSK_SEND_PATH, "--native-host", "/home/u/.mozilla/native-messaging-hosts/netskimbler.json",
     "netskimbler@netskimbler.invalid"},
};

// Runs the host with the argument list of the browser at index browser, 0 or 1. busEnv sets the
// session bus, the system bus address points to a path that does not exist, and input becomes the
// host's standard input.
TProgramResult RunHost(const std::string& busEnv, const std::string& input,
                       std::size_t browser = 0) {
  // The three members are, in order, the variables to set, none to remove, and the bytes to feed.
  TChildInput child{{busEnv, "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/no-bus"}, {}, input};
  return RunChild(kBrowserArgs[browser], child);
}

// The replies on the host's output, each unframed; "<cut>" when the output ends inside one.
std::vector<std::string> Replies(const std::string& out) {
  // Each reply is a 4-byte length in the machine's byte order followed by that many bytes.
  std::vector<std::string> replies;
  std::size_t at = 0;
  while (at < out.size()) {
    std::uint32_t length = 0;
    // Fewer than 4 bytes left means the output ended inside a length.
    if (out.size() - at < 4) return replies.push_back("<cut>"), replies;
    std::memcpy(&length, out.data() + at, 4);
    // The length is compared with the bytes still left, so a reply longer than what remains is
    // reported as cut instead of read past the end.
    if (out.size() - at - 4 < length) return replies.push_back("<cut>"), replies;
    replies.push_back(out.substr(at + 4, length));
    at += 4 + length;
  }
  return replies;
}

// The reply to one message that reached the program: one sent, none dropped, with the keys in
// alphabetical order.
const std::string kOneSent = R"({"dropped":0,"ok":true,"sent":1})";

// An error reply has exactly the shape {"error":"…","ok":false}, and part may appear anywhere in
// it.
bool IsError(const std::string& reply, const std::string& part) {
  return reply.starts_with(R"({"error":")") && reply.ends_with(R"(","ok":false})") &&
         reply.find(part) != std::string::npos;
}

TEST(NativeHostTest, OneLinkAndAllLinksReachTheProgram) {
  // With TStandIn::Running the bus answers the host's calls and records each one for Calls().
  TPrivateBus bus(TStandIn::Running);
  ASSERT_TRUE(bus.Ready());
  // Both argument forms must give the same replies and make the same calls.
  for (std::size_t browser = 0; browser < kBrowserArgs.size(); ++browser) {
    SCOPED_TRACE(kBrowserArgs[browser].back());
    const std::string input =
        NativeFrame(R"({"action":"one","url":"http://127.0.0.1/a.zip","comment":"下载 a",)"
                    R"("referer":"http://127.0.0.1/page.html"})") +
        NativeFrame(R"({"action":"one","url":"ftp://127.0.0.1/b.iso"})") +
        NativeFrame(R"({"action":"all","referer":"http://127.0.0.1/links.html","links":[)"
                    R"({"url":"http://127.0.0.1/1.zip","text":"  One\n zip "},)"
                    R"({"url":"http://127.0.0.1/2\r\nX: y","text":"bad"},)"
                    R"({"url":"ftp://127.0.0.1/3.zip"}]})");
    const TProgramResult r = RunHost(bus.Env(), input, browser);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    // The test expects the link whose URL contains CR LF to be dropped (dropped 1, sent 2), and
    // the other two links to go through.
    EXPECT_EQ(Replies(r.Out), (std::vector<std::string>{
                                  kOneSent, kOneSent, R"({"dropped":1,"ok":true,"sent":2})"}));
  }
  // The calls one run should make. Its text "  One\n zip " arrives as "One zip", so the
  // whitespace, newline included, is collapsed and trimmed, and the third link's missing text
  // becomes empty. AddURLLine takes URL, comment and referer; AddURLListLine takes the referer,
  // then URL and text pairs.
  const std::vector<std::string> once = {
      AddURLLine("http://127.0.0.1/a.zip", "下载 a", "http://127.0.0.1/page.html"),
      AddURLLine("ftp://127.0.0.1/b.iso", "", ""),
      AddURLListLine({"http://127.0.0.1/links.html", "http://127.0.0.1/1.zip", "One zip",
                      "ftp://127.0.0.1/3.zip", ""}),
  };
  // Both runs used the same bus, so their calls are recorded one after the other.
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(bus.Calls(), twice);
}

struct TMalformedCase {
  std::string Message;
  const char* Error;
};

// Each is answered with an error, nothing is sent, and the host goes on with the next one.
TEST(NativeHostTest, MalformedMessagesAreAnsweredAndTheHostGoesOn) {
  TPrivateBus bus(TStandIn::Running);
  ASSERT_TRUE(bus.Ready());
  // The cases cover input that is not JSON (a cut text, invalid UTF-8, 5000 levels of nesting),
  // JSON that is not an object, a missing or unknown action, fields of the wrong type, and a NUL
  // or newline inside a URL or referer. The backslash-quoted parts match quotes as they are
  // escaped inside the reply's JSON string.
  const TMalformedCase cases[] = {
      {"", "not JSON"},
      {"{\"action\":\"one\",", "not JSON"},
      {"\xff\xfe{}", "not JSON"},
      {std::string(5000, '[') + std::string(5000, ']'), "not JSON"},
      {"[1,2]", "not a JSON object"},
      {"\"one\"", "the message is not"},
      {R"({"url":"http://127.0.0.1/a"})", "unknown action"},
      {R"({"action":"delete","url":"http://127.0.0.1/a"})", "unknown action"},
      {R"({"action":"one"})", "\\\"url\\\" is missing"},
      {R"({"action":"one","url":7})", "\\\"url\\\" is missing"},
      {R"({"action":"one","url":"http://127.0.0.1/a","comment":["x"]})", "comment"},
      {R"({"action":"one","url":"http://127.0.0.1/a","referer":{}})", "referer"},
      {R"({"action":"one","url":"http://127.0.0.1/a\u0000.zip"})", "control character"},
      {R"({"action":"one","url":"http://127.0.0.1/a","referer":"http://x/\n"})", "referer"},
      {R"({"action":"all","links":"http://127.0.0.1/a"})", "\\\"links\\\" is not an array"},
      {R"({"action":"all","links":[{"url":1}]})", "a link is not"},
      {R"({"action":"all","links":["http://127.0.0.1/a"]})", "a link is not"},
      {R"({"action":"all","links":[{"url":"http://127.0.0.1/a","text":false}]})", "a link is not"},
  };
  std::string input;
  for (const TMalformedCase& c : cases) input += NativeFrame(c.Message);
  // A valid message after all the bad ones shows the host keeps reading; it must be the only call
  // made.
  input += NativeFrame(R"({"action":"one","url":"http://127.0.0.1/after.zip"})");
  const TProgramResult r = RunHost(bus.Env(), input);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  const std::vector<std::string> replies = Replies(r.Out);
  // Exactly one reply per message, in order; a missing or extra reply would shift every comparison
  // after it.
  ASSERT_EQ(replies.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_TRUE(IsError(replies[i], cases[i].Error)) << cases[i].Message << " -> " << replies[i];
  EXPECT_EQ(replies.back(), kOneSent);
  EXPECT_EQ(bus.Calls(),
            std::vector<std::string>{AddURLLine("http://127.0.0.1/after.zip", "", "")});
}

// A 4-byte length in the machine's byte order with no text after it.
std::string LengthOnly(std::uint32_t n) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &n, 4);
  return bytes;
}

// A message over the cap is answered unread and ends the host: its bytes cannot be skipped
// safely. Input that ends inside a message ends the host too. Nothing is sent in either case,
// and what came before is served.
TEST(NativeHostTest, OversizedAndCutOffMessagesEndTheHostCleanly) {
  TPrivateBus bus(TStandIn::Running);
  ASSERT_TRUE(bus.Ready());
  const std::string before = NativeFrame(R"({"action":"one","url":"http://127.0.0.1/first"})");
  struct TCase {
    const char* Name;
    std::string Input;
    std::vector<std::string> Errors;  // parts of the replies after the first
  };
  // The first case sends all 1048577 bytes and then a valid message; the host must answer with the
  // limit error and stop before reaching the later message. The second announces 0xFFFFFFFF bytes.
  // The two cut cases expect no reply to the cut message, only the exit.
  const TCase cases[] = {
      {"one byte over", before + LengthOnly(send::kMaxNativeMessage + 1) +
                            std::string(send::kMaxNativeMessage + 1, ' ') +
                            NativeFrame(R"({"action":"one","url":"http://127.0.0.1/never"})"),
       {"1048577 bytes is over the limit of 1048576"}},
      {"4 GiB announced", before + LengthOnly(0xFFFFFFFFU) + "{}", {"over the limit"}},
      {"cut in the length", before + std::string("\x10\x00", 2), {}},
      {"cut in the text", before + LengthOnly(100) + R"({"action":"one","url":"http://1)", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The bus is shared across cases, so each run is measured against the count before it; exactly
    // one call, from the first message, may be added.
    const std::size_t callsBefore = bus.Calls().size();
    const TProgramResult r = RunHost(bus.Env(), c.Input);
    // Exit code 1 and a message on standard error starting with the program's name mark these
    // endings as failures, unlike the clean end of input that gives 0.
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Err.starts_with("netskimbler-send: ")) << r.Err;
    const std::vector<std::string> replies = Replies(r.Out);
    ASSERT_EQ(replies.size(), 1 + c.Errors.size());
    EXPECT_EQ(replies[0], kOneSent);
    for (std::size_t i = 0; i < c.Errors.size(); ++i)
      EXPECT_TRUE(IsError(replies[1 + i], c.Errors[i])) << replies[1 + i];
    EXPECT_EQ(bus.Calls().size(), callsBefore + 1);
  }
}

// A message of exactly the cap is read; the page's many links go in calls the service takes.
TEST(NativeHostTest, AMessageOfExactlyTheCapWithManyLinksArrivesWhole) {
  TPrivateBus bus(TStandIn::Running);
  ASSERT_TRUE(bus.Ready());
  std::string message = R"({"action":"all","referer":"http://127.0.0.1/big","links":[)";
  // 12000 links of roughly 40 bytes each stay under the cap, which the assertion checks before the
  // padding is added.
  const int links = 12000;
  for (int i = 0; i < links; ++i)
    message += std::string(i ? "," : "") + R"({"url":"http://127.0.0.1/f)" +
               std::to_string(i) + R"(.bin","text":"f)" + std::to_string(i) + "\"}";
  message += R"(],"padding":")";
  ASSERT_LT(message.size() + 2, send::kMaxNativeMessage);
  // The 2 bytes left over above are for the closing quote and brace, so the padding makes the
  // message exactly kMaxNativeMessage bytes; the host must ignore the unknown padding key.
  message += std::string(send::kMaxNativeMessage - message.size() - 2, 'p') + "\"}";
  ASSERT_EQ(message.size(), send::kMaxNativeMessage);
  const TProgramResult r = RunHost(bus.Env(), NativeFrame(message));
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(Replies(r.Out), std::vector<std::string>{R"({"dropped":0,"ok":true,"sent":12000})"});
  const std::vector<std::string> calls = bus.Calls();
  // The 12000 links arrive in 3 calls. The first starts with the referer and the first pair, and
  // the last ends with the last pair, so no link was lost at a split.
  ASSERT_EQ(calls.size(), 3U);
  EXPECT_NE(calls[0].find(R"(["http://127.0.0.1/big", "http://127.0.0.1/f0.bin", "f0", )"),
            std::string::npos);
  EXPECT_NE(calls[2].find(R"("http://127.0.0.1/f11999.bin", "f11999"]]})"), std::string::npos);
}

TEST(NativeHostTest, WithoutABusOrProgramEveryMessageIsAnsweredWithTheReason) {
  TTempDir dir;
  // TStandIn::None gives a bus where the program is not running; TStandIn::Failing gives one where
  // the program refuses the call.
  TPrivateBus empty(TStandIn::None);
  ASSERT_TRUE(empty.Ready());
  TPrivateBus failing(TStandIn::Failing);
  ASSERT_TRUE(failing.Ready());
  struct TCase {
    std::string Env;
    const char* Error;
  };
  // The first case points the session bus at a socket path inside an empty temporary directory, so
  // there is no bus to reach.
  const TCase cases[] = {
      {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir.File("none"), "no D-Bus session bus"},
      {empty.Env(), "not running"},
      {failing.Env(), "refused by the stand-in"},
  };
  const std::string message = NativeFrame(R"({"action":"one","url":"http://127.0.0.1/a"})");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Env);
    // Each input holds two messages to show that an error does not end the host: each message gets
    // its own reply and the exit code stays 0.
    const TProgramResult r = RunHost(c.Env, message + message);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const std::vector<std::string> replies = Replies(r.Out);
    ASSERT_EQ(replies.size(), 2U);
    for (const std::string& reply : replies) EXPECT_TRUE(IsError(reply, c.Error)) << reply;
  }
  // An empty input asks nothing: the host ends at once, without a bus.
  const TProgramResult idle = RunHost("DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir.File("none"), "");
  EXPECT_EQ(idle.ExitCode, 0);
  // With nothing to answer, no reply is written at all.
  EXPECT_EQ(idle.Out, "");
}

}  // namespace
}  // namespace nsk::test
