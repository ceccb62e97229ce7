// SPDX-License-Identifier: GPL-2.0-or-later
// URL list files, numbered patterns, the rows of the URL list dialog and the jobs its OK makes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "engine/batchurls.h"
#include "engine/urllistfile.h"
#include "engine/urllistjobs.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "tests/support/tempdir.h"

namespace nsk {
namespace {

using test::TTempDir;

void WriteRaw(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

void PrintTo(const TURLTriple& t, std::ostream* os) {
  *os << "{" << t.URL << " | " << t.Comment << " | " << t.Referer << "}";
}

namespace {

TEST(URLListFile, LinesAndFields) {
  struct Case {
    const char* what;
    std::string text;
    TURLTriples want;
  };
  const std::vector<Case> cases = {
      {"only a URL", "http://h/a.zip", {{"http://h/a.zip", "", ""}}},
      {"two separators then a referer", "http://h/a.zip;;http://ref/",
       {{"http://h/a.zip", "", "http://ref/"}}},
      {"after a third separator nothing counts", "ftp://h/b.bin;note;http://r/;extra;more",
       {{"ftp://h/b.bin", "note", "http://r/"}}},
      {"CR, LF and CR LF end lines; empty lines skipped",
       "http://h/1.zip\rhttp://h/2.zip\nhttp://h/3.zip\r\n\r\n\n\rhttp://h/4.zip",
       {{"http://h/1.zip", "", ""},
        {"http://h/2.zip", "", ""},
        {"http://h/3.zip", "", ""},
        {"http://h/4.zip", "", ""}}},
      {"lines whose URL names no file are skipped",
       "http://h/dir/;c;r\nmailto:x@y;c\nhttp://h\nnot a url\n;c;r\nhttp://h/ok.zip;c;r",
       {{"http://h/ok.zip", "c", "r"}}},
      {"a URL with a control character is refused", "http://h/a\tb.zip;c\nhttp://h/..;c",
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseURLList(c.text, true), c.want) << c.what;
}

TEST(URLListFile, WritesEveryItemWithCRLF) {
  const TURLTriples items = {{"http://h/a.zip", "甲", "http://r/"}, {"ftp://h/b", "", ""}};
  EXPECT_EQ(FormatURLList(items), "http://h/a.zip;甲;http://r/\r\nftp://h/b;;\r\n");
}

// A line break or ";" inside a field would split the item when the file is read again.
TEST(URLListFile, FieldsThatWouldBreakTheLineAreMadeWritable) {
  const TURLTriples items = {{"ftp://h/a;type=i", "one;two\r\nthree", "http://r/x;y"}};
  const std::string text = FormatURLList(items);
  EXPECT_EQ(text, "ftp://h/a%3Btype=i;one,two  three;http://r/x%3By\r\n");
  EXPECT_EQ(ParseURLList(text, true),
            (TURLTriples{{"ftp://h/a%3Btype=i", "one,two  three", "http://r/x%3By"}}));
}

TEST(URLListFile, ExportOfAnImportedListReadsBackTheSameRows) {
  TTempDir dir;
  WriteRaw(dir.File("in.lst"),
           "http://h/1.zip;one;http://r/\n\nhttp://h/dir/\r\nFTP://H/Two.BIN;二;\rhttp://h/3;;x\r\n");
  const auto imported = ReadURLListFile(dir.File("in.lst"), true);
  ASSERT_TRUE(imported);
  const TURLTriples& parsed = *imported;
  ASSERT_EQ(parsed.size(), 3u);
  // Import, show as rows (tick some: the export writes every row), export, import again.
  std::vector<TURLListRow> rows = URLListRows(parsed, true);
  rows[1].Ticked = true;
  ASSERT_TRUE(WriteURLListFile(dir.File("out.lst"), URLListItems(rows)));
  const auto again = ReadURLListFile(dir.File("out.lst"), true);
  ASSERT_TRUE(again);
  EXPECT_EQ(URLListRows(*again, true), URLListRows(parsed, true));
  EXPECT_EQ(*again, parsed);
}

TEST(URLListFile, FilesThatCannotBeReadOrWrittenAreReported) {
  TTempDir dir;
  EXPECT_FALSE(ReadURLListFile(dir.File("missing.lst"), true));
  EXPECT_FALSE(ReadURLListFile(dir.Path(), true));  // a folder
  EXPECT_FALSE(WriteURLListFile(dir.File("no/such/folder/x.lst"), {{"http://h/a", "", ""}}));
  // An unreadable file is not an empty list.
  WriteRaw(dir.File("locked.lst"), "http://h/a.zip\r\n");
  ::chmod(dir.File("locked.lst").c_str(), 0);
  if (::geteuid() != 0) {
    EXPECT_FALSE(ReadURLListFile(dir.File("locked.lst"), true));
  }
  WriteRaw(dir.File("empty.lst"), "");
  const auto empty = ReadURLListFile(dir.File("empty.lst"), true);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(URLListFile, AFileWrittenOnWindowsIsReadAsGBK) {
  TTempDir dir;
  WriteRaw(dir.File("gbk.lst"), "http://h/a.zip;\xD6\xD0\xCE\xC4;\r\n");
  const auto items = ReadURLListFile(dir.File("gbk.lst"), true);
  ASSERT_TRUE(items);
  EXPECT_EQ(*items, (TURLTriples{{"http://h/a.zip", "中文", ""}}));
}

TEST(BatchURLs, NumbersWidthAndDirection) {
  struct Case {
    TBatchPattern pattern;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {{"http://h/p", ".jpg", 8, 11, 2},
       {"http://h/p08.jpg", "http://h/p09.jpg", "http://h/p10.jpg", "http://h/p11.jpg"}},
      {{"http://h/p", ".jpg", 11, 8, 2},
       {"http://h/p08.jpg", "http://h/p09.jpg", "http://h/p10.jpg", "http://h/p11.jpg"}},
      {{"http://h/", ".gif", 7, 7, 3}, {"http://h/007.gif"}},
      {{"http://h/", "", 99, 101, 1}, {"http://h/99", "http://h/100", "http://h/101"}},
      // A longer number is not cut to the width.
      {{"http://h/", ".z", 1234, 1234, 2}, {"http://h/1234.z"}},
      // Only accepted URLs: no file name, not a URL, a control character.
      {{"http://h/", "/", 1, 2, 1}, {}},
      {{"news://h/", ".z", 1, 2, 1}, {}},
      {{"http://h/a\n", ".z", 1, 1, 1}, {}},
      // Out of the dialog's ranges: brought into them.
      {{"http://h/", ".z", -5, 0, 0}, {"http://h/0.z"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GenerateBatchURLs(c.pattern, true), c.want)
        << c.pattern.Before << c.pattern.From << ".." << c.pattern.To;
  EXPECT_EQ(GenerateBatchURLs({"http://h/", ".z", 0, 20000, 1}, true).size(), 10001u);
  EXPECT_EQ(BatchTriples({"http://h/p08.jpg"}),
            (TURLTriples{{"http://h/p08.jpg", "p08.jpg", ""}}));
}

TEST(URLListRows, FillKeepsAcceptedItemsWithTheirSuffix) {
  const TURLTriples items = {{"http://h/a.ZIP", "c1", "r1"},
                             {"http://h/dir/", "c2", "r2"},
                             {"ftp://h/readme", "c3", ""},
                             {"http://h/x.tar.gz", "", ""},
                             {"http://h/a\rb.zip", "", ""}};
  EXPECT_EQ(URLListRows(items, true), (std::vector<TURLListRow>{
                                    {"http://h/a.ZIP", "ZIP", "c1", "r1", false},
                                    {"ftp://h/readme", "", "c3", "", false},
                                    {"http://h/x.tar.gz", "gz", "", "", false},
                                }));
}

std::vector<bool> Ticks(const std::vector<TURLListRow>& rows) {
  std::vector<bool> t;
  for (const auto& r : rows) t.push_back(r.Ticked);
  return t;
}

TEST(URLListRows, SelectAndDeselectBySuffix) {
  const auto rows = URLListRows({{"http://h/a.ZIP", "", ""},
                                 {"http://h/b.htm", "", ""},
                                 {"http://h/c.Html", "", ""},
                                 {"http://h/readme", "", ""},
                                 {"http://h/d.zip", "", ""}},
                                true);
  struct Case {
    const char* suffixes;
    std::vector<bool> want;
  };
  const std::vector<Case> ticks = {
      {"zip", {true, false, false, false, true}},
      {"htm html", {false, true, true, false, false}},
      {"  HTML   Zip ", {true, false, true, false, true}},
      {"", {true, true, true, true, true}},  // the name without a dot only here
      {"   ", {true, true, true, true, true}},
      {"exe", {false, false, false, false, false}},
      {"zipzipzipzZIP", {false, false, false, false, false}},  // cut to 10 characters
  };
  for (const Case& c : ticks) {
    auto r = rows;
    SelectBySuffix(r, c.suffixes, true);
    EXPECT_EQ(Ticks(r), c.want) << "select " << c.suffixes;
  }
  // Deselect leaves the other rows as they were.
  auto r = rows;
  SelectBySuffix(r, "", true);
  SelectBySuffix(r, "zip", false);
  EXPECT_EQ(Ticks(r), (std::vector<bool>{false, true, true, true, false}));
  SelectBySuffix(r, "", false);
  EXPECT_EQ(Ticks(r), (std::vector<bool>(5, false)));
}

TRegistryInfo Settings() {
  TRegistryInfo s;
  TProxyInfo direct, http, ftp;
  direct.Title = "Direct Connection";
  http.Title = "web";
  http.ProxyType = TProxyType::Http;
  ftp.Title = "gate";
  ftp.ProxyType = TProxyType::FtpOpen;
  s.Proxies = {direct, http, ftp};
  s.DefaultHttp = 1;
  s.DefaultFtp = 2;
  TCategoryInfo a, b;
  a.Description = "一般";
  a.Directory = "/dl";
  b.Description = "音乐";
  b.Directory = "/music/";
  s.Categories = {a, b};
  s.CurrentCategory = 1;
  s.User = "me";
  s.Password = "pw";
  s.Referer = "http://settings-referer/";
  s.UserAgent = "Agent/2";
  s.ConnectionTimeout = 11;
  s.DataTimeout = 22;
  s.AutoSet = true;
  s.SkimblerNumber = 7;
  s.MaxErrors = 99;
  s.AlwaysRetry = true;
  s.RetryDelay = 9;
  s.DownNow = true;
  return s;
}

// https:// URLs come in from a list file, a pattern and the rows exactly when the SecureHttp
// setting is on; the jobs made of them are named after the file.
TEST(URLListSources, HttpsURLsAreTakenOnlyWithTheSecureSetting) {
  for (const bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "SecureHttp on" : "SecureHttp off");
    const TURLTriples parsed =
        ParseURLList("HTTPS://h/A.zip;c;r\r\nhttp://h/b.zip\r\nhttps://h/dir/\r\n", secure);
    TURLTriples want = {{"http://h/b.zip", "", ""}};
    if (secure) want.insert(want.begin(), {"HTTPS://h/A.zip", "c", "r"});
    EXPECT_EQ(parsed, want);

    std::vector<std::string> batch;
    if (secure) batch = {"https://h/p1.jpg", "https://h/p2.jpg"};
    EXPECT_EQ(GenerateBatchURLs({"https://h/p", ".jpg", 1, 2, 1}, secure), batch);

    TRegistryInfo s = Settings();
    s.SecureHttp = secure;
    auto rows = URLListRows({{"https://h/x.tar.gz", "c", ""}, {"ftp://h/y", "", ""}}, secure);
    ASSERT_EQ(rows.size(), secure ? 2u : 1u);
    if (secure) {
      EXPECT_EQ(rows[0], (TURLListRow{"https://h/x.tar.gz", "gz", "c", "", false}));
    }
    // A row typed in after the fill is checked again against the setting.
    rows.push_back({"https://h/typed.iso", "iso", "", "", false});
    for (TURLListRow& row : rows) row.Ticked = true;
    std::vector<std::string> names;
    for (const TJobEdit& job : BuildURLListJobs(s, rows, NewURLListJobForm(s)))
      names.push_back(job.Name);
    const std::vector<std::string> wantNames =
        secure ? std::vector<std::string>{"x.tar.gz", "y", "typed.iso"}
               : std::vector<std::string>{"y"};
    EXPECT_EQ(names, wantNames);
  }
}

TEST(URLListJobs, FormOpensWithTheSettings) {
  const TURLListJobForm form = NewURLListJobForm(Settings());
  EXPECT_EQ(form.Category, 1);
  EXPECT_EQ(form.Directory, "/music/");
  EXPECT_TRUE(form.AutoSkimblers);
  EXPECT_EQ(form.SkimblerCount, 7);
  EXPECT_EQ(form.MaxErrors, 99);
  EXPECT_TRUE(form.AlwaysRetry);
  EXPECT_EQ(form.RetryDelay, 9);
  EXPECT_TRUE(form.Now);
  EXPECT_EQ(form.Priority, 3);

  TRegistryInfo beyond = Settings();
  for (const int current : {2, -1, 1000}) {
    beyond.CurrentCategory = current;
    const TURLListJobForm first = NewURLListJobForm(beyond);
    EXPECT_EQ(first.Category, 0) << current;
    EXPECT_EQ(first.Directory, "/dl") << current;
  }
  beyond.Categories.clear();
  EXPECT_EQ(NewURLListJobForm(beyond).Category, -1);
}

TEST(URLListJobs, OneJobPerTickedAcceptedRowInOrder) {
  const TRegistryInfo s = Settings();
  auto rows = URLListRows({{"http://h/a.zip", "first", ""},
                           {"http://h/skip.zip", "not ticked", ""},
                           {"ftp://h/b.bin", "second", "http://page/"}}, true);
  rows[0].Ticked = rows[2].Ticked = true;
  // A row changed after the fill is checked again.
  rows.push_back({"http://h/bad\x7f.zip", "zip", "", "", true});
  TURLListJobForm form = NewURLListJobForm(s);
  form.Category = 0;
  form.Directory = "/tmp/x";
  form.AutoSkimblers = false;
  form.SkimblerCount = 4;
  form.Priority = 5;

  const auto jobs = BuildURLListJobs(s, rows, form);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_NE(jobs[0].Job, jobs[1].Job);
  const TJobEdit& a = jobs[0];
  EXPECT_EQ(a.Name, "a.zip");
  EXPECT_EQ(a.FileName, "/tmp/x/a.zip");
  EXPECT_EQ(a.Category, "一般");
  EXPECT_EQ(a.Comment, "first");
  EXPECT_FALSE(a.AutoSkimblers);
  EXPECT_EQ(a.SkimblerCount, 4);
  EXPECT_EQ(a.Priority, 5);
  EXPECT_TRUE(a.AlwaysRetry);
  EXPECT_EQ(a.MaxErrors, 99);
  EXPECT_EQ(a.RetryDelay, 9);
  EXPECT_EQ(a.State, TJobState::jsQueued);
  ASSERT_EQ(a.URLs.size(), 1u);
  const TURLInfo& u = a.URLs[0];
  EXPECT_EQ(u.URL, "http://h/a.zip");
  EXPECT_FALSE(u.Auth);
  EXPECT_EQ(u.Proxy.Title.Str(), "web");
  EXPECT_EQ(u.User, "me");
  EXPECT_EQ(u.Password, "pw");
  EXPECT_EQ(u.Referer, "");  // the row's, not the settings'
  EXPECT_EQ(u.UserAgent, "Agent/2");
  EXPECT_EQ(u.ConnectTimeout, 11);
  EXPECT_EQ(u.DataTimeout, 22);
  EXPECT_EQ(u.Speed, -1);
  EXPECT_EQ(u.ResumeState, TResumeState::rsUnknown);

  const TJobEdit& b = jobs[1];
  EXPECT_EQ(b.FileName, "/tmp/x/b.bin");
  EXPECT_EQ(b.Comment, "second");
  EXPECT_TRUE(b.URLs[0].Auth);
  EXPECT_EQ(b.URLs[0].Proxy.Title.Str(), "gate");
  EXPECT_EQ(b.URLs[0].Referer, "http://page/");
}

TEST(URLListJobs, StateFolderAndNothingTicked) {
  const TRegistryInfo s = Settings();
  auto rows = URLListRows({{"http://h/a.zip", "", ""}}, true);
  TURLListJobForm form = NewURLListJobForm(s);
  EXPECT_TRUE(BuildURLListJobs(s, rows, form).empty());

  rows[0].Ticked = true;
  struct Case {
    bool now;
    int priority;
    TJobState want;
  };
  for (const Case c : {Case{true, 3, TJobState::jsQueued}, Case{true, 0, TJobState::jsStopped},
                       Case{false, 3, TJobState::jsStopped}}) {
    form.Now = c.now;
    form.Priority = c.priority;
    const auto jobs = BuildURLListJobs(s, rows, form);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].State, c.want) << c.now << " " << c.priority;
  }
  // No folder: the user's download folder, never the root folder.
  form.Directory.clear();
  const auto jobs = BuildURLListJobs(s, rows, form);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].FileName, WithSlash(UserDownloadFolder()) + "a.zip");
}

}  // namespace
}  // namespace nsk
