// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/textutil.h"

#include <gtest/gtest.h>

#include "platform/atomicfile.h"
#include "platform/fileops.h"
#include "tests/support/tempdir.h"

namespace nsk {
namespace {

TEST(FileNameFromURL, AcceptsOnlyDownloadableURLs) {
  struct Case { std::string url, name; };
  // Each row pairs a URL with the name FileNameFromURL should return, and an empty name means the
  // URL is refused. The scheme matches in any case. The name is the text after the last slash,
  // even when that slash sits inside a query. A URL with no host, no path or a trailing slash
  // gives nothing, and with the default second argument https is refused too.
  const Case cases[] = {
      {"http://h/a/b.zip", "b.zip"},
      {"HTTP://H/X.ZIP", "X.ZIP"},
      {"Ftp://h/pub/f.tar.gz", "f.tar.gz"},
      {"http://h/a?b=c/d.zip", "d.zip"},
      {"http://h", ""},
      {"http://h/dir/", ""},
      {"ftp://h/pub/", ""},
      {"ftp://h", ""},
      {"http:///x.zip", ""},
      {"http://", ""},
      {"mailto:x", ""},
      {"https://h/a.zip", ""},
      {"", ""},
  };
  // Streaming the URL into the failure message shows which row failed.
  for (const auto& c : cases) EXPECT_EQ(FileNameFromURL(c.url), c.name) << c.url;
}

TEST(FileNameFromURL, HttpsURLsOnlyWhenSecureHttpAllowsThem) {
  struct Case { std::string url, name; };
  const Case cases[] = {
      {"https://h/a/b.zip", "b.zip"},
      {"HTTPS://H/X.ZIP", "X.ZIP"},
      {"hTtPs://h:8443/d/e.iso?x=1", "e.iso?x=1"},
      {"https://h", ""},
      {"https://h/dir/", ""},
      {"https:///x.zip", ""},
      {"https:/h/x.zip", ""},
      {"httpss://h/x.zip", ""},
  };
  // Each case runs both ways: with true the expected name comes back, and with false every https
  // URL, well formed or not, gives an empty name. The port case shows that a query with no slash
  // after it stays in the name.
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameFromURL(c.url, true), c.name) << c.url;
    EXPECT_EQ(FileNameFromURL(c.url, false), "") << c.url;
  }
  // The other schemes do not depend on it.
  for (const bool secure : {false, true}) {
    EXPECT_EQ(FileNameFromURL("http://h/a.zip", secure), "a.zip");
    EXPECT_EQ(FileNameFromURL("ftp://h/a.zip", secure), "a.zip");
  }
}

TEST(FileNameFromURL, LongNamesAreCutTo250BytesOnACharacterBoundary) {
  // 300 one-byte characters are cut to exactly 250 bytes, the plain byte limit.
  EXPECT_EQ(FileNameFromURL("http://h/" + std::string(300, 'n')), std::string(250, 'n'));
  // 83 three-byte characters are 249 bytes; the 84th would cross the limit.
  std::string zh;
  // 100 copies of one three-byte sequence make 300 bytes, so the plain limit would fall inside a
  // character.
  for (int i = 0; i < 100; ++i) zh += "\xE4\xB8\x8B";
  const std::string name = FileNameFromURL("http://h/" + zh);
  EXPECT_EQ(name.size(), 249u);
  EXPECT_EQ(name, zh.substr(0, 249));
}

TEST(LastCharPos, TextAfterTheLastOccurrence) {
  EXPECT_EQ(LastCharPos("a/b/c", '/'), "c");
  // LastCharPos returns empty both when the separator ends the text and when it never occurs, so a
  // caller cannot tell these two apart.
  EXPECT_EQ(LastCharPos("a/b/", '/'), "");
  EXPECT_EQ(LastCharPos("abc", '/'), "");
}

TEST(SplitWords, BlanksSeparateAndWordsAreCut) {
  struct Case { std::string text; std::vector<std::string> words; };
  // SplitWords splits only at spaces, so a tab stays inside its word. It drops the empty words
  // that repeated or trailing spaces would make, keeps duplicates, and cuts each word to 10 bytes:
  // "VERYLONGEXTENSION" keeps its first 10 letters.
  const Case cases[] = {
      {"ZIP EXE ", {"ZIP", "EXE"}},
      {"zip  rar", {"zip", "rar"}},
      {"VERYLONGEXTENSION", {"VERYLONGEX"}},
      {"  ", {}},
      {"a a", {"a", "a"}},
      {"tab\tx", {"tab\tx"}},
      // Four 3-byte characters: the cut keeps the three that fit in 10 bytes.
      {"\xE5\x8E\x8B\xE5\x8E\x8B\xE5\x8E\x8B\xE5\x8E\x8B rar",
       {"\xE5\x8E\x8B\xE5\x8E\x8B\xE5\x8E\x8B", "rar"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitWords(c.text), c.words) << c.text;
}

TEST(ExtractField, FieldsBetweenSeparators) {
  struct Case { std::string text; char sep; int n; std::string want; };
  // Fields are numbered from 1, and two separators in a row make an empty field. In the URL rows
  // field 2 is the empty text between the two slashes and field 3 is the host. A number past the
  // last field, and any field of an empty text, give empty.
  const Case cases[] = {
      {"http://host:8080/a/b", '/', 3, "host:8080"},
      {"http://host:8080/a/b", '/', 1, "http:"},
      {"http://host:8080/a/b", '/', 2, ""},
      {"http://host:8080/a/b", '/', 5, "b"},
      {"a,,c", ',', 2, ""},
      {"a,,c", ',', 3, "c"},
      {"a,,c", ',', 4, ""},
      {"", ',', 1, ""},
      {"abc", ',', 1, "abc"},
      {"abc,", ',', 2, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExtractField(c.text, c.sep, c.n), c.want) << c.text << " #" << c.n;
}

TEST(UniqueFileName, NumbersTheFileNameOnly) {
  test::TTempDir dir;
  const std::string dl = dir.Path();
  // With no file present the first candidate already carries number 1. The number goes before the
  // last dot, so "a.tar.gz" becomes "a.tar(1).gz", and a name without a dot gets it at the end.
  EXPECT_EQ(UniqueFileName(dl + "a.zip"), dl + "a(1).zip");
  EXPECT_EQ(UniqueFileName(dl + "readme"), dl + "readme(1)");
  EXPECT_EQ(UniqueFileName(dl + "a.tar.gz"), dl + "a.tar(1).gz");

  // The directory's name contains a dot, so the next checks show that only the last path component
  // is numbered.
  ASSERT_TRUE(MakeFolders(dl + "old.zip"));
  EXPECT_EQ(UniqueFileName(dl + "old.zip/c.zip"), dl + "old.zip/c(1).zip");
  EXPECT_EQ(UniqueFileName(dl + "old.zip/readme"), dl + "old.zip/readme(1)");
  // Numbering a file inside the directory must leave the directory itself in place.
  EXPECT_TRUE(IsDirectory(dl + "old.zip"));
}

TEST(UniqueFileName, SkipsTakenNamesAndPartialFiles) {
  test::TTempDir dir;
  const std::string dl = dir.Path();
  // An empty partial file with the ".wyn" suffix makes "a(1).zip" count as taken, so the next free
  // number is 2. Creating "a(2).zip" then moves the answer on to 3.
  ASSERT_TRUE(WriteFileAtomically(dl + "a(1).zip.wyn", ""));
  EXPECT_EQ(UniqueFileName(dl + "a.zip"), dl + "a(2).zip");
  ASSERT_TRUE(WriteFileAtomically(dl + "a(2).zip", ""));
  EXPECT_EQ(UniqueFileName(dl + "a.zip"), dl + "a(3).zip");
}

}  // namespace
}  // namespace nsk
