// SPDX-License-Identifier: GPL-2.0-or-later
// The parts of a start that need no window: the command line, the claim of the one running
// instance, and the bus activation file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/activationfile.h"
#include "app/singleinstance.h"
#include "app/startrequest.h"
#include "platform/fileops.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace nsk {
namespace {

TEST(StartRequest, SwitchesInAnyCaseWithSlashOrDashAndURLs) {
  using enum TStartSwitch;
  struct TCase {
    std::vector<std::string> Args;
    TStartSwitch Switch;
    std::vector<std::string> URLs;
  };
  // Switches take a slash or a single dash in any case; a double dash or no prefix gives no
  // switch, and a switch is never a URL. With the three switches shown, the result is UnregServer.
  // The values 1234abcd and offscreen that follow their options are not URLs either.
  const TCase cases[] = {
      {{}, None, {}},
      {{"/REGSERVER"}, RegServer, {}},
      {{"-regserver"}, RegServer, {}},
      {{"/UnRegServer"}, UnregServer, {}},
      {{"-Automation"}, Automation, {}},
      {{"/EMBEDDING"}, Embedding, {}},
      {{"--regserver"}, None, {}},
      {{"REGSERVER"}, None, {}},
      {{"/AUTOMATION", "-unregserver", "/regserver"}, UnregServer, {}},
      {{"http://h/a.bin", "ftp://h/b.zip"}, None, {"http://h/a.bin", "ftp://h/b.zip"}},
      // What the toolkit or the session manager add is no URL.
      {{"-session", "1234abcd", "-platform", "offscreen", "http://h/a.bin"},
       None,
       {"http://h/a.bin"}},
  };
  // PrintToString puts the argument list into each failure message, which names the failing case.
  for (const TCase& c : cases) {
    const TStartRequest r = ParseStartArguments(c.Args);
    EXPECT_EQ(r.Switch, c.Switch) << testing::PrintToString(c.Args);
    EXPECT_EQ(r.URLs, c.URLs) << testing::PrintToString(c.Args);
  }
}

TEST(SingleInstance, OneClaimAtATimeAndNoneKeptByAStartedProgram) {
  test::TTempDir dir;
  const std::string lock = dir.File("NetSkimbler.lock");
  pid_t child = -1;
  {
    TSingleInstance first(lock);
    ASSERT_TRUE(first.Owned());
    // The temporary claim is destroyed at the end of this statement, before the child is spawned.
    EXPECT_FALSE(TSingleInstance(lock).Owned()) << "a second claim while the first holds";
    // A program started while the claim is held (a tool, a scanner) outlives it.
    ASSERT_EQ(test::SpawnProgram(child, {"/bin/sleep", "30"}, {}, nullptr), 0);
  }
  // The first claim has ended while the sleep child still runs, so the child does not keep the
  // lock.
  EXPECT_TRUE(TSingleInstance(lock).Owned()) << "free once the holder is gone";
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

// Only an absolute runtime folder is used; a relative one is treated like an unset one, and both
// fall back to the folder of home.
TEST(SingleInstance, TheLockLivesInTheRuntimeFolderElseTheDataFolder) {
  test::THomeDir home;
  test::TTempDir runtime;
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string previous = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  EXPECT_EQ(InstanceLockPath(), runtime.File("NetSkimbler.lock"));
  ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
  EXPECT_EQ(InstanceLockPath(), home.File("NetSkimbler.lock"));
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(InstanceLockPath(), home.File("NetSkimbler.lock"));
  // When the variable was unset before, the unsetenv above already left it that way, so only a
  // saved value needs restoring.
  if (saved) ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
}

TEST(ActivationFile, NamesTheServiceAndTheProgramWithAutomation) {
  struct TCase {
    std::string Program;
    std::string Exec;
  };
  // Plain paths stay bare; a path with a space is single-quoted, and a single quote inside is
  // written as '\'' to close, escape and reopen.
  const TCase cases[] = {
      {"/usr/bin/netskimbler", "Exec=/usr/bin/netskimbler /AUTOMATION\n"},
      {"/home/a b/net skimbler", "Exec='/home/a b/net skimbler' /AUTOMATION\n"},
      {"/opt/it's/netskimbler", "Exec='/opt/it'\\''s/netskimbler' /AUTOMATION\n"},
  };
  for (const TCase& c : cases) {
    const auto text = ActivationFileText(c.Program);
    ASSERT_TRUE(text.has_value()) << c.Program;
    EXPECT_EQ(*text, "[D-BUS Service]\nName=NetSkimbler.URLAPI\n" + c.Exec);
  }
  // A newline would start another line of the file; it gives no text, and so does a relative path.
  EXPECT_FALSE(ActivationFileText("/bin/a\nExec=/bin/evil").has_value());
  EXPECT_FALSE(ActivationFileText("netskimbler").has_value());
}

TEST(ActivationFile, WrittenAndRemovedBelowTheUsersDataFolder) {
  test::TTempDir data;
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string previous = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
  const std::string path = data.File("dbus-1/services/NetSkimbler.URLAPI.service");
  EXPECT_EQ(ActivationFilePath(), path);
  ASSERT_TRUE(WriteActivationFile("/usr/bin/netskimbler"));
  EXPECT_EQ(ReadWholeFile(path), ActivationFileText("/usr/bin/netskimbler"));
  // A second write replaces the content instead of failing.
  ASSERT_TRUE(WriteActivationFile("/opt/bin/netskimbler")) << "replaced";
  EXPECT_EQ(ReadWholeFile(path), ActivationFileText("/opt/bin/netskimbler"));
  EXPECT_TRUE(RemoveActivationFile());
  EXPECT_FALSE(PathExists(path));
  EXPECT_TRUE(RemoveActivationFile()) << "already gone";
  // Restores the earlier value or unsets the variable, so that later tests see the environment as
  // it was.
  if (saved)
    ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace nsk
