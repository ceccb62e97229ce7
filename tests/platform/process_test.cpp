// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/atomicfile.h"
#include "platform/commandline.h"
#include "platform/fileops.h"
#include "tests/support/tempdir.h"

namespace nsk {
namespace {

// The file's content once the program wrote it (it runs on its own, so the test waits).
std::optional<std::string> WaitForFile(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    // Polls every 10 ms for up to 20 s. The scripts write to a temporary file and rename it, so
    // once text ending in a newline appears it is the complete output.
    if (const auto text = ReadWholeFile(path); text && !text->empty() && text->back() == '\n')
      return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

TEST(StartDetached, RunsTheProgramWithEachArgumentWholeAndLeavesNoChild) {
  test::TTempDir dir;
  const std::string out = dir.File("out.txt");
  // The script writes the arguments after its first one, one per line.
  const std::string script = dir.File("show.sh");
  WriteFileAtomically(script,
                      "#!/bin/sh\nout=\"$1\"; shift\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$out.tmp\"\n"
                      "mv \"$out.tmp\" \"$out\"\n",
                      0755);
  // The arguments include a path with blanks, a leading dash and an empty string. The expected
  // output shows that each one arrives as exactly one argument.
  ASSERT_EQ(StartDetached(script, {out, dir.File("a file with blanks.bin"), "-x", ""}), 0);
  // The intermediate child is reaped already and the program is not a child of this process.
  int status = 0;
  errno = 0;
  // waitpid on -1 failing with ECHILD shows this process has no child left at all, neither running
  // nor unreaped.
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  const auto text = WaitForFile(out);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "[" + dir.File("a file with blanks.bin") + "]\n[-x]\n[]\n");
}

TEST(StartDetached, FindsProgramsInThePathAndReportsWhatCannotRun) {
  test::TTempDir dir;
  // A bare program name is looked up through PATH.
  EXPECT_FALSE(FindInPath("sh").empty());
  EXPECT_EQ(StartDetached("sh", {"-c", "exit 0"}), 0);
  EXPECT_EQ(StartDetached("no-such-program-of-netskimbler", {}), ENOENT);
  EXPECT_EQ(StartDetached(dir.File("missing"), {}), ENOENT);
  const std::string plain = dir.File("plain.txt");
  WriteFileAtomically(plain, "not a program", 0644);
  // The return value is an errno-style code with 0 for success. A file that exists but is not
  // executable gives EACCES, while a missing file or an empty name gives ENOENT.
  EXPECT_EQ(StartDetached(plain, {}), EACCES);
  EXPECT_EQ(StartDetached("", {}), ENOENT);
}

TEST(SplitCommandLine, SplitsLikeAShellAndExpandsNothing) {
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"  -a   -b\t-c ", {"-a", "-b", "-c"}},
      {"--out 'a file.txt' \"two words\"", {"--out", "a file.txt", "two words"}},
      {"x\\ y", {"x y"}},
      {"\"say \\\"hi\\\" \\n\"", {"say \"hi\" \\n"}},
      {"'it''s' \"\" ''", {"its", "", ""}},
      {"a;touch x | rm -rf ~ $(id) `id` *", {"a;touch", "x", "|", "rm", "-rf", "~", "$(id)", "`id`", "*"}},
      {"'unclosed text", {"unclosed text"}},
      {"pre\"mid dle\"post", {"premid dlepost"}},
  };
  // Quotes group words and backslashes escape outside quotes. Inside double quotes, \" gives a
  // quote but \n stays as two characters. Adjacent quoted pieces join into one word, an unclosed
  // quote runs to the end of the text, and $(), backticks, ~, globs and operators stay literal.
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.text), c.words) << c.text;
}

TEST(StartDetached, RunsInTheWorkingFolderAndNoShellSeesTheArguments) {
  test::TTempDir dir;
  const std::string out = dir.File("out.txt");
  const std::string work = dir.File("work");
  ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
  const std::string script = dir.File("where.sh");
  WriteFileAtomically(script,
                      "#!/bin/sh\nout=\"$1\"; shift\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$out.tmp\"\n"
                      "mv \"$out.tmp\" \"$out\"\n",
                      0755);
  std::vector<std::string> args = {out};
  // Backticks are not quotes, so the blank splits "`touch z`" into "`touch" and "z`".
  for (auto& w : SplitCommandLine("';touch x' \"$(touch y)\" `touch z`")) args.push_back(w);
  ASSERT_EQ(StartDetached(script, args, work), 0);
  const auto text = WaitForFile(out);
  ASSERT_TRUE(text);
  // The pwd line shows that the program ran in the working folder.
  EXPECT_EQ(*text, work + "\n[;touch x]\n[$(touch y)]\n[`touch]\n[z`]\n");
  for (const char* name : {"x", "y", "z"}) {
    // No file was created in either folder, so no shell ran the embedded commands.
    EXPECT_FALSE(IsRegularFile(work + "/" + name)) << name;
    EXPECT_FALSE(IsRegularFile(dir.File(name))) << name;
  }
  // A working folder that does not exist makes StartDetached return ENOENT.
  EXPECT_EQ(StartDetached(script, {out}, dir.File("no-such-folder")), ENOENT);
}

}  // namespace
}  // namespace nsk
