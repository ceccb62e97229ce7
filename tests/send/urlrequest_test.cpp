// SPDX-License-Identifier: GPL-2.0-or-later
// The URL check before anything is handed over, the cleaning of comments and the cutting of
// long lists into AddURLList arrays.
#include "send/urlrequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nsk::send {
namespace {

struct TURLCase {
  std::string URL;
  // An empty Problem means that URLProblem must return an empty string.
  const char* Problem;  // a part of the message, or "" when the URL passes
};

TEST(URLRequestTest, URLsWithControlCharactersOrAFolderNameAreRefused) {
  // Percent escapes, raw UTF-8, spaces, queries and fragments pass; each control byte is reported
  // separately as \x with two upper-case hex digits, so \r\n shows as \x0D\x0A.
  const TURLCase cases[] = {
      {"http://127.0.0.1/a.zip", ""},
      {"ftp://127.0.0.1/pub/%E6%96%87.zip", ""},
      {"http://127.0.0.1/\xe6\x96\x87 b.zip?x=1#f", ""},
      {"http://127.0.0.1/", ""},  // no file name: the program decides
      {"", "empty URL"},
      {"http://127.0.0.1/a.zip\r\nX-Evil: 1", "\\x0D\\x0A"},
      {std::string("http://127.0.0.1/a\0b", 20), "\\x00"},
      {"http://127.0.0.1/a\tb", "\\x09"},
      {"http://127.0.0.1/a\x7f", "\\x7F"},
      {"http://127.0.0.1/..", "names a folder"},
      {"ftp://127.0.0.1/pub/.", "names a folder"},
  };
  for (const TURLCase& c : cases) {
    const std::string problem = URLProblem(c.URL);
    if (*c.Problem == '\0')
      EXPECT_EQ(problem, "") << c.URL;
    else
      EXPECT_NE(problem.find(c.Problem), std::string::npos) << c.URL << " -> " << problem;
  }
  // An empty referer is allowed, while control bytes in a referer are reported in the same escaped
  // form as in a URL.
  EXPECT_EQ(RefererProblem(""), "");
  EXPECT_EQ(RefererProblem("http://127.0.0.1/page.html"), "");
  EXPECT_NE(RefererProblem("http://127.0.0.1/\n").find("\\x0A"), std::string::npos);
}

TEST(URLRequestTest, ARequestIsRefusedForItsFirstBadURLOrItsReferer) {
  TURLRequest list{true, "http://127.0.0.1/page", {{"http://127.0.0.1/1", ""},
                                                   {"http://127.0.0.1/2\n", ""}}};
  // The message for a bad link quotes its URL, with the newline escaped, so the text contains
  // /2\x0A.
  EXPECT_NE(RequestProblem(list).find("/2\\x0A"), std::string::npos);
  list.Links.pop_back();
  EXPECT_EQ(RequestProblem(list), "");
  list.Referer = "x\ry";
  // Once the links pass, the referer is checked on its own.
  EXPECT_NE(RequestProblem(list).find("referer"), std::string::npos);
  // A default request has no links and is refused for that alone.
  EXPECT_EQ(RequestProblem(TURLRequest{}), "no URL given");
}

TEST(URLRequestTest, CommentsLoseControlCharactersAndExtraSpace) {
  // Leading and trailing spaces go, and runs of spaces and control bytes shrink to one space; a
  // comment of control bytes only, or DEL between spaces, leaves nothing behind.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Download", "Download"},
      {"  Get\n\t the\r\nfile  ", "Get the file"},
      {"\x01\x02", ""},
      {"下载 \x7f 文件", "下载 文件"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CleanComment(in), out) << in;
}

TEST(URLRequestTest, RefusedLinksAreDroppedAndTheOthersKeepTheirOrder) {
  TURLRequest list{true, "r", {{"http://h/1", "a"}, {"", "b"}, {"http://h/2\n", "c"},
                               {"http://h/3", "d"}}};
  // Of the four links, the empty one and the one with a newline are dropped; the return value
  // counts them, 2.
  EXPECT_EQ(DropRefusedLinks(list), 2U);
  ASSERT_EQ(list.Links.size(), 2U);
  EXPECT_EQ(list.Links[0].URL, "http://h/1");
  // The surviving links are 1 and then 3, in their first order, each with its own comment.
  EXPECT_EQ(list.Links[1].Comment, "d");
}

TURLRequest Links(std::size_t n) {
  TURLRequest r{true, "http://127.0.0.1/page", {}};
  for (std::size_t i = 0; i < n; ++i)
    r.Links.push_back({"http://127.0.0.1/" + std::to_string(i), "c" + std::to_string(i)});
  return r;
}

TEST(URLRequestTest, ListArraysHoldTheRefererAndWholePairsUpToTheLimit) {
  // Small limits show the cut; each array is [referer, url, comment, ...].
  struct TCase {
    std::size_t Links, Max;
    std::vector<std::size_t> Sizes;
  };
  // Each array holds 1 + 2k elements: a limit of 5 fits 2 pairs, and so does 6, since a third pair
  // needs 7; 12,000 links give 4,999, 4,999 and 2,002 pairs, that is 9,999, 9,999 and 4,005
  // elements.
  const TCase cases[] = {
      {0, 10000, {1}},
      {2, 10000, {5}},
      {2, 5, {5}},
      {3, 5, {5, 3}},
      {3, 6, {5, 3}},  // an even limit leaves room for no half pair
      {4999, 10000, {9999}},
      {5000, 10000, {9999, 3}},
      {12000, 10000, {9999, 9999, 4005}},
  };
  for (const TCase& c : cases) {
    const TURLRequest request = Links(c.Links);
    const auto arrays = ListArrays(request, c.Max);
    std::vector<std::size_t> sizes;
    std::vector<std::string> links;
    for (const auto& a : arrays) {
      sizes.push_back(a.size());
      EXPECT_EQ(a.front(), request.Referer);
      // The referer is skipped, so links must equal all URL and comment pairs in request order,
      // with none lost or repeated across arrays.
      links.insert(links.end(), a.begin() + 1, a.end());
    }
    EXPECT_EQ(sizes, c.Sizes) << c.Links << " links, limit " << c.Max;
    ASSERT_EQ(links.size(), 2 * c.Links);
    for (std::size_t i = 0; i < c.Links; ++i) {
      EXPECT_EQ(links[2 * i], request.Links[i].URL);
      EXPECT_EQ(links[2 * i + 1], request.Links[i].Comment);
    }
  }
  // Without a limit ListArrays uses kMaxListElements, which must be 10,000.
  EXPECT_EQ(ListArrays(Links(3)).size(), 1U);
  EXPECT_EQ(kMaxListElements, 10000U);
}

}  // namespace
}  // namespace nsk::send
