// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/percentcoding.h"

#include <gtest/gtest.h>

#include "platform/textutil.h"

namespace nsk {
namespace {

// Bytes outside the allowed set become %XX with upper-case hex. A '%' that does not start two hex
// digits becomes %25, so in "/a%2" the percent sign is escaped, giving "/a%252".
TEST(PercentCoding, RequestTargetsGetEscapesOnlyWhereAByteIsNotAllowed) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"/a b.bin", "/a%20b.bin"},
      {"/测试.bin", "/%E6%B5%8B%E8%AF%95.bin"},
      // Existing escapes stay, in whatever letter case they came; a lone "%" is escaped.
      {"/%E6%b5%8B%20x.bin", "/%E6%b5%8B%20x.bin"},
      {"/100%.bin", "/100%25.bin"},
      {"/a%2", "/a%252"},
      {"/a%zz", "/a%25zz"},
      // What RFC 3986 allows in a path and a query goes out as it is.
      {"/d/a-._~!$&'()*+,;=:@/x?q=1&r=/s?t", "/d/a-._~!$&'()*+,;=:@/x?q=1&r=/s?t"},
      {"/a\"<>\\^`{|}[]#.bin", "/a%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D%23.bin"},
      {"/a\x7F\x01", "/a%7F%01"},
      {"", ""},
  };
  // An empty input maps to an empty output.
  for (const auto& c : cases) EXPECT_EQ(PercentEncodeTarget(c.in), c.out) << c.in;
}

TEST(PercentCoding, DecodingGivesUtf8OrNothing) {
  EXPECT_EQ(PercentDecodeUtf8("%E6%B5%8B%E8%AF%95%20%e6%96%87%E4%BB%B6.bin"), "测试 文件.bin");
  EXPECT_EQ(PercentDecodeUtf8("100%"), "100%");
  EXPECT_EQ(PercentDecodeUtf8("a%2"), "a%2");
  EXPECT_EQ(PercentDecodeUtf8("a%G0"), "a%G0");
  // Decoding happens in one pass: "%25" becomes "%", and the "41" after it is not decoded again.
  // Escapes that are not well formed stay as text, but a result that is not valid UTF-8 gives
  // nullopt.
  EXPECT_EQ(PercentDecodeUtf8("%2541"), "%41") << "decoded once only";
  // GBK bytes, half a character, a lone continuation byte.
  EXPECT_EQ(PercentDecodeUtf8("%B2%E2%CA%D4.bin"), std::nullopt);
  EXPECT_EQ(PercentDecodeUtf8("%E6%B5.bin"), std::nullopt);
  EXPECT_EQ(PercentDecodeUtf8("%80"), std::nullopt);
}

TEST(PercentCoding, ANameIsDecodedOnlyWhenItStaysAPlainNameOfItsFolder) {
  struct Case { std::string raw, name; };
  const Case cases[] = {
      {"%E6%B5%8B%E8%AF%95%20%E6%96%87%E4%BB%B6.bin", "测试 文件.bin"},
      {"a%20b.bin", "a b.bin"},
      {"plain.bin", "plain.bin"},
      {"%B2%E2%CA%D4.bin", "%B2%E2%CA%D4.bin"},  // not UTF-8: raw
      {"..%2Fetc%2Fpasswd", "..%2Fetc%2Fpasswd"},  // would hold "/"
      {"%2E%2E", "%2E%2E"},
      {"%2e", "%2e"},
      {"%00", "%00"},
      {"a%0Ab", "a%0Ab"},
      {"%7F", "%7F"},
      {"%2E%2E.bin", "...bin"},
  };
  // When the decoded name would contain "/", be exactly "." or "..", hold control bytes such as
  // NUL, LF or DEL, or not be UTF-8, the raw text is kept. "%2E%2E.bin" decodes to "...bin", which
  // is not exactly "..", so it is accepted.
  for (const auto& c : cases) EXPECT_EQ(DecodedFileName(c.raw), c.name) << c.raw;
}

TEST(PercentCoding, APathIsDecodedUnlessItWouldBreakACommandLine) {
  EXPECT_EQ(DecodedPath("/pub/%E6%B5%8B%20a.bin"), "/pub/测 a.bin");
  // A decoded "/" is accepted inside a path, but CR, LF or invalid UTF-8 keeps the raw text.
  EXPECT_EQ(DecodedPath("/a%2Fb/c"), "/a/b/c");
  EXPECT_EQ(DecodedPath("/x%0D%0ADELE%20y"), "/x%0D%0ADELE%20y");
  EXPECT_EQ(DecodedPath("/%FF"), "/%FF");
}

TEST(FileNameFromURL, TheNameIsPercentDecodedAndNeverLeavesItsFolder) {
  struct Case { std::string url, name; };
  const Case cases[] = {
      {"http://h/d/%E6%B5%8B%E8%AF%95%20%E6%96%87%E4%BB%B6.bin", "测试 文件.bin"},
      {"ftp://h/pub/a%20b.bin", "a b.bin"},
      {"http://h/get?f=a%2Fb.zip", "get?f=a%2Fb.zip"},
      {"http://h/%2E%2E", "%2E%2E"},
      {"http://h/%2e", "%2e"},
      {"http://h/%B2%E2.bin", "%B2%E2.bin"},
      {"http://h/%0A.bin", "%0A.bin"},
      {"http://h/d/", ""},
  };
  // The name is the last path segment, query included. The "get?f=a%2Fb.zip" case stays raw
  // because decoding would put a "/" in it. A trailing slash gives an empty name.
  for (const auto& c : cases) EXPECT_EQ(FileNameFromURL(c.url), c.name) << c.url;
  // The 250-byte cut applies to the decoded name: 100 escaped "测" are 300 bytes decoded.
  std::string escaped;
  for (int i = 0; i < 100; ++i) escaped += "%E6%B5%8B";
  const std::string name = FileNameFromURL("http://h/" + escaped);
  // Each "测" is 3 bytes, and 250 is not a multiple of 3. The cut therefore stops at 249 bytes,
  // which is 83 whole characters, rather than splitting a character.
  EXPECT_EQ(name.size(), 249u);
  EXPECT_EQ(name.substr(0, 3), "测");
}

}  // namespace
}  // namespace nsk
