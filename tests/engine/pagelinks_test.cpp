// SPDX-License-Identifier: GPL-2.0-or-later
// The links of web pages: pages served by nginx, fetched as the page link dialog fetches them,
// and their links found with the HTML parser.
#include "engine/pagelinks.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "engine/pagefetch.h"
#include "engine/pagerequest.h"
#include "tests/support/net/nginx.h"
#include "tests/support/net/testcerts.h"

namespace nsk {

void PrintTo(const TURLTriple& t, std::ostream* os) {
  *os << "{" << t.URL << " | " << t.Comment << " | " << t.Referer << "}";
}

namespace {

using test::TNginx;

// The page at url as the dialog gets it.
std::string Fetch(const std::string& url) {
  std::promise<std::string> page;
  TPageFetchOptions options;
  options.ConnectTimeOut = options.DataTimeOut = 10000;
  TPageFetch fetch(url, options, {}, [&](std::string p) { page.set_value(std::move(p)); });
  return page.get_future().get();
}

// Runs work on a thread with a small stack (512 KiB): work whose stack grows with the depth of
// the page would overflow it long before 100,000 levels.
void OnSmallStack(const std::function<void()>& work) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
  pthread_t thread;
  auto run = [](void* w) -> void* {
    (*static_cast<const std::function<void()>*>(w))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// One nginx for every test of the suite.
class PageLinks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { nginx_ = new TNginx(); }
  static void TearDownTestSuite() {
    delete nginx_;
    nginx_ = nullptr;
  }
  static TNginx* nginx_;
};
TNginx* PageLinks::nginx_ = nullptr;

TEST_F(PageLinks, LinksOfAServedPage) {
  nginx_->AddFile("site/index.html", R"html(<!DOCTYPE html>
<HTML><BODY>
<A HREF="http://Files.Example/Pub/Big.ZIP">Big
file</A>
<a href="#top">top</a>
<a href="MAILTO:me@example.com">mail</a>
<a href="mailto:me@example.com">mail</a>
<a href="news://group/x.txt">news</a>
<a href="https://secure.example/a.zip">https</a>
<a href="javascript:go('x.zip')">js</a>
<a href="data:text/plain,x.zip">data</a>
<a href="sub/Case/Read.Me?Q=A&amp;b=C">  relative &amp; &#x4E2D;&#25991; </a>
<a href="/Root/Doc.PDF"><b>site</b>-<i>absolute</i></a>
<a href="FTP://ftp.example/Pub/Tool.EXE">ftp</a>
<a href="http://h/line&#13;&#10;break.zip">control characters</a>
<a href="http://h/dir/">a folder</a>
<a>no href</a><a href="">empty href</a>
<div><span><p><a href="deep.bin">deep</a></p></span></div>
<svg><a href="svg.zip">in svg</a></svg>
</BODY></HTML>
)html");
  const std::string url = nginx_->Url("site/index.html");
  const std::string page = Fetch(url);
  ASSERT_NE(page.find("deep.bin"), std::string::npos);
  const std::string referer = PageReferer(url);
  EXPECT_EQ(referer, nginx_->Url("site/"));

  TURLTriples want = {
      {"http://Files.Example/Pub/Big.ZIP", "Big file", referer},
      {referer + "sub/Case/Read.Me?Q=A&b=C", "relative & 中文", referer},
      {referer + "Root/Doc.PDF", "site-absolute", referer},
      {"FTP://ftp.example/Pub/Tool.EXE", "ftp", referer},
      {referer + "deep.bin", "deep", referer},
      {referer + "svg.zip", "in svg", referer},
  };
  EXPECT_EQ(ExtractPageLinks(page, referer, false), want);
  // With the SecureHttp setting on, the https link is taken in its place.
  want.insert(want.begin() + 1, {"https://secure.example/a.zip", "https", referer});
  EXPECT_EQ(ExtractPageLinks(page, referer, true), want);
}

TEST_F(PageLinks, RefererOfAFolderURLAndWithoutOne) {
  nginx_->AddFile("folder/index.html", R"(<a href="x.zip">x</a><a href="/y.zip">y</a>)");
  const std::string url = nginx_->Url("folder/");
  const std::string page = Fetch(url);
  // A URL ending in "/" is its own referer and relative links are appended to it.
  ASSERT_EQ(PageReferer(url), url);
  EXPECT_EQ(ExtractPageLinks(page, url, true),
            (TURLTriples{{url + "x.zip", "x", url}, {url + "y.zip", "y", url}}));
  // The base gets its "/" when the referer has none; the links keep the referer as typed.
  const std::string typed = url.substr(0, url.size() - 1);
  EXPECT_EQ(ExtractPageLinks(page, typed, true),
            (TURLTriples{{url + "x.zip", "x", typed}, {url + "y.zip", "y", typed}}));
  // Without a referer a relative link is no URL and is dropped.
  EXPECT_TRUE(ExtractPageLinks(page, "", true).empty());
}

// A page served over TLS is fetched like any other, and its relative links keep its scheme.
TEST(PageLinksSecure, AnHttpsPageGivesItsLinksWhenSecureHttpIsOn) {
  const test::TCertFiles& cert = test::TTestCertificates::Shared().Valid();
  test::TNginxOptions options;
  options.Site.Certificate = cert.Certificate;
  options.Site.Key = cert.Key;
  TNginx nginx(options);
  nginx.AddFile("s/index.html",
                R"(<a href="get/a.zip">a</a><a href="https://127.0.0.1/b.iso">b</a>)");
  const std::string url = nginx.Url("s/index.html");
  ASSERT_EQ(url.substr(0, 8), "https://");
  ASSERT_TRUE(PageURLFetchable(url, true));
  const std::string referer = PageReferer(url);
  EXPECT_EQ(referer, nginx.Url("s/"));
  const std::string page = Fetch(url);
  EXPECT_EQ(ExtractPageLinks(page, referer, true),
            (TURLTriples{{referer + "get/a.zip", "a", referer},
                         {"https://127.0.0.1/b.iso", "b", referer}}));
  EXPECT_FALSE(PageURLFetchable(url, false));
  EXPECT_TRUE(ExtractPageLinks(page, referer, false).empty());
}

TEST_F(PageLinks, DeeplyNestedPageDoesNotCrash) {
  constexpr int kDepth = 100000;
  std::string html = "<html><body>";
  html.reserve(kDepth * 14 + 100);
  for (int i = 0; i < kDepth; ++i) html += "<span>";
  html += R"(<a href="http://h/deep.zip">deep <em>text</em></a>)";
  // And a link that holds the same depth.
  html += R"(<a href="http://h/outer.zip">)";
  for (int i = 0; i < kDepth; ++i) html += "<span>x";
  html += "</a>";
  nginx_->AddFile("nested.html", html);
  const std::string page = Fetch(nginx_->Url("nested.html"));
  ASSERT_EQ(page.size(), html.size());
  TURLTriples links;
  OnSmallStack([&] { links = ExtractPageLinks(page, "http://h/", true); });
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0], (TURLTriple{"http://h/deep.zip", "deep text", "http://h/"}));
  EXPECT_EQ(links[1].URL, "http://h/outer.zip");
  EXPECT_EQ(links[1].Comment.substr(0, 3), "xxx");
}

TEST_F(PageLinks, PageOverTheCapIsCut) {
  // A link at the start, filler, and a link only beyond the cap.
  std::string html = R"(<a href="http://h/first.zip">first</a><!-- )";
  html.append(kMaxPageBytes, 'f');
  html += R"( --><a href="http://h/beyond.zip">beyond</a>)";
  nginx_->AddFile("big.html", html);
  const std::string page = Fetch(nginx_->Url("big.html"));
  EXPECT_EQ(page.size(), kMaxPageBytes);
  EXPECT_EQ(ExtractPageLinks(page, "", true), (TURLTriples{{"http://h/first.zip", "first", ""}}));
  // Text handed over whole (a file, a pasted page) is searched only up to the cap as well.
  EXPECT_EQ(ExtractPageLinks(html, "", true), (TURLTriples{{"http://h/first.zip", "first", ""}}));
}

TEST(PageLinkText, SchemesAndTextOfLinks) {
  struct Case {
    const char* html;
    TURLTriples want;
  };
  const std::vector<Case> cases = {
      {R"(<a href="HtTp://H/Mixed/Case.ZIP">a</a>)", {{"HtTp://H/Mixed/Case.ZIP", "a", "http://b/d"}}},
      {R"(<a href="rel.zip">a&#13;&#10;b&#10;c</a>)", {{"http://b/d/rel.zip", "a b c", "http://b/d"}}},
      {R"(<a href="https://h/a.zip">s</a><a href="Mailto:x">m</a><a href="#x.zip">h</a>)", {}},
      {R"(<a href="c++:x.zip">odd scheme</a><a href="./x:y.zip">colon in a path</a>)",
       {{"http://b/d/./x:y.zip", "colon in a path", "http://b/d"}}},
      {R"(<a href="http://h/a&#127;b.zip">delete</a><a href="http://h/a&#9;b.zip">tab</a>)", {}},
      {R"(<a href="http://h/..">dots</a>)", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractPageLinks(c.html, "http://b/d", false), c.want) << c.html;
  }
  EXPECT_EQ(ExtractPageLinks(R"(<a href="HTTPS://h/a.zip">s</a><a href="https://h/">no file</a>)",
                             "http://b/d", true),
            (TURLTriples{{"HTTPS://h/a.zip", "s", "http://b/d"}}));
}

}  // namespace
}  // namespace nsk
