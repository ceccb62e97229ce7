// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/desktopurls.h"

#include <gtest/gtest.h>

namespace nsk::ui {
namespace {

// Each text must be one whole URL, with no leading space or other words, whose extension matches a
// listed type regardless of case. The extension runs to the end of the text, so a query string
// becomes part of it.
TEST(ClipboardCapture, TakesURLsOfTheListedFileTypesOnly) {
  const std::vector<std::string> types = {"ZIP", "exe"};
  const struct {
    const char* text;
    bool captured;
  } cases[] = {
      {"http://h/a.zip", true},
      {"HTTP://H/A.ZiP", true},
      {"ftp://h/pub/setup.EXE", true},
      {"http://h/a.zip?x=1", false},  // its extension is ".ZIP?X=1"
      {"http://h/dir/", false},       // names no file
      {"http://h/a.tar.gz", false},
      {"http://h/zip", false},        // no extension at all
      {"see http://h/a.zip", false},  // the whole text is the URL
      {" http://h/a.zip", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ClipboardCaptures(c.text, types, true), c.captured) << c.text;
  // The third argument admits or refuses https URLs, as the last two checks show.
  EXPECT_FALSE(ClipboardCaptures("http://h/a.zip", {}, true)) << "no file types capture nothing";
  EXPECT_TRUE(ClipboardCaptures("https://h/a.zip", types, true));
  EXPECT_FALSE(ClipboardCaptures("https://h/a.zip", types, false)) << "secure http turned off";
}

// Each drop format yields at most one URL. A URI list gives its first line that is not a "#"
// comment, a Mozilla URL its first line (the title follows), and plain text the text with its
// outer whitespace trimmed. Nothing left gives nullopt.
TEST(DroppedURL, EachFormatGivesItsLink) {
  const struct {
    TDropFormat format;
    const char* data;
    std::optional<std::string> url;
  } cases[] = {
      {TDropFormat::UriList, "http://h/a.bin\r\n", "http://h/a.bin"},
      {TDropFormat::UriList, "# from a page\r\nhttp://h/a.bin\r\nhttp://h/b.bin\r\n",
       "http://h/a.bin"},
      {TDropFormat::UriList, "# only a comment\r\n", std::nullopt},
      {TDropFormat::MozUrl, "http://h/a.bin\nThe link's title", "http://h/a.bin"},
      {TDropFormat::PlainText, "  http://h/a.bin\n", "http://h/a.bin"},
      {TDropFormat::PlainText, "\r\n", std::nullopt},
      // Inner line breaks stay: the acceptance check refuses such a URL afterwards.
      {TDropFormat::PlainText, "http://h/a\nb.bin", "http://h/a\nb.bin"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DroppedURL(c.format, c.data), c.url) << c.data;
}

}  // namespace
}  // namespace nsk::ui
