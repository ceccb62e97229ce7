// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/registration.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/atomicfile.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tests/support/tempdir.h"

namespace nsk {
namespace {

using ::testing::ElementsAre;

// The menu keys sit under kMenuExtKey, named by the menu entries' texts.
const std::string kGetOneKey = std::string(kMenuExtKey) + "\\用Lumo下载下载";
const std::string kGetAllKey = std::string(kMenuExtKey) + "\\用Lumo下载下载所有链接";

TEST(BrowserMenu, NothingIsWrittenWithoutTheBrowserKey) {
  TRegistry reg;
  reg.CreateKey("Software\\Microsoft\\Windows");
  // The whole registry is captured as text, so any write at all would show up in the comparison.
  const std::string before = reg.ToText();
  EXPECT_FALSE(RegisterBrowserMenu(reg, "/opt/ns/"));
  EXPECT_EQ(reg.ToText(), before);
  EXPECT_FALSE(reg.KeyExists(kMenuExtKey));
}

TEST(BrowserMenu, BothEntriesPointIntoTheProgramFolder) {
  TRegistry reg;
  reg.CreateKey("Software\\Microsoft\\Internet Explorer");
  // A folder given without a trailing slash still yields a single slash before the page name.
  EXPECT_TRUE(RegisterBrowserMenu(reg, "/opt/ns"));
  EXPECT_THAT(reg.SubkeyNames(kMenuExtKey), ElementsAre("用Lumo下载下载", "用Lumo下载下载所有链接"));
  EXPECT_EQ(reg.ReadString(kGetOneKey, ""), "/opt/ns/NSGetOne.htm");
  // The test expects 0x22 and 0xF3 as the DWORD Contexts values of the two entries.
  EXPECT_EQ(reg.ReadDword(kGetOneKey, "Contexts"), 0x22u);
  EXPECT_EQ(reg.ReadString(kGetAllKey, ""), "/opt/ns/NSGetAll.htm");
  EXPECT_EQ(reg.ReadDword(kGetAllKey, "Contexts"), 0xF3u);
}

TEST(BrowserMenu, PageIsRewrittenButAnExistingContextsStays) {
  TRegistry reg;
  // The browser key is never created here; the existing menu keys are enough for the registration
  // to go ahead.
  reg.WriteString(kGetOneKey, "", "/old/place/NSGetOne.htm");
  reg.WriteDword(kGetOneKey, "Contexts", 1);
  reg.WriteString(kGetAllKey, "Contexts", "odd");
  EXPECT_TRUE(RegisterBrowserMenu(reg, "/new/place/"));
  EXPECT_EQ(reg.ReadString(kGetOneKey, ""), "/new/place/NSGetOne.htm");
  // A Contexts value already present is kept, whatever its type; the string "odd" survives as a
  // string.
  EXPECT_EQ(reg.ReadDword(kGetOneKey, "Contexts"), 1u);
  EXPECT_EQ(reg.ReadString(kGetAllKey, ""), "/new/place/NSGetAll.htm");
  EXPECT_EQ(reg.ReadString(kGetAllKey, "Contexts"), "odd");
}

TEST(BrowserMenu, TheRegistryFileIsWrittenOnlyWhenTheBrowserKeyIsThere) {
  test::THomeDir home;
  // The overload without arguments works on the registry file of the temporary home; without the
  // browser key it must not create that file.
  RegisterBrowserMenu();
  EXPECT_FALSE(PathExists(RegistryFilePath()));

  {
    TRegistry reg;
    reg.Load(RegistryFilePath());
    reg.CreateKey(kBrowserKey);
    // The browser key has to be saved to the file before the second call, which loads from that
    // same file.
    ASSERT_TRUE(reg.Save());
  }
  RegisterBrowserMenu();
  TRegistry reg;
  ASSERT_EQ(reg.Load(RegistryFilePath()), TRegistry::TLoadStatus::Loaded);
  // The page now points into ProgramFolder().
  EXPECT_EQ(reg.ReadString(kGetOneKey, ""), ProgramFolder() + "NSGetOne.htm");
}

TEST(CompanionLibrary, RegistrationIsCalledWhenPresentAndSilentOtherwise) {
  const struct {
    const char* what;
    // The library case, the "not an ELF file" case and a world-writable 0777 file or a
    // group-writable 0775 folder are all refused, and the export is called only when none of these
    // apply.
    const char* library;  // copied into the library folder as libnsapi.so; nullptr: none
    bool notALibrary;
    mode_t fileMode;
    mode_t folderMode;
    bool called;
  } cases[] = {
      {"no library", nullptr, false, 0755, 0755, false},
      {"a file that is no library", nullptr, true, 0755, 0755, false},
      {"library without the export", NSK_COMPANION_WITHOUT_EXPORT, false, 0755, 0755, false},
      {"library with the export", NSK_COMPANION_WITH_EXPORT, false, 0755, 0755, true},
      {"a library anybody may replace", NSK_COMPANION_WITH_EXPORT, false, 0777, 0755, false},
      {"a library in a folder its group may change", NSK_COMPANION_WITH_EXPORT, false, 0755,
       0775, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh home per case keeps one case's marker from showing in the next.
    test::THomeDir home;  // where the stand-in leaves its marker
    test::TTempDir libraries;
    const std::string target = libraries.File("libnsapi.so");
    if (c.library) {
      // The library is copied with mode 0755, and the chmod below then sets the case's own mode.
      ASSERT_TRUE(WriteFileAtomically(target, *ReadWholeFile(c.library), 0755));
    }
    if (c.notALibrary) {
      ASSERT_TRUE(WriteFileAtomically(target, "not an ELF file"));
    }
    if (PathExists(target)) {
      ASSERT_EQ(::chmod(target.c_str(), c.fileMode), 0);
    }
    // The folder mode is set in every case, including those without a library file.
    ASSERT_EQ(::chmod(libraries.Path().c_str(), c.folderMode), 0);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    RegisterCompanionLibrary(libraries.Path());
    // Stdout and stderr are captured around the call to show that it prints nothing in any case,
    // refused ones included.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A missing marker file reads as nullopt, so a refused library must leave no file behind.
    EXPECT_EQ(ReadWholeFile(home.File("companion-registered")),
              c.called ? std::optional<std::string>("registered\n") : std::nullopt);
  }
}

// The library folder of this test program as the program derives it: lib/netskimbler/ beside
// the folder of the executable. Made for one test and removed with what it made.
class TInstalledLibraryFolder final {
 public:
  TInstalledLibraryFolder() {
    // The executable's path comes from /proc/self/exe; from bin/test, two parents up plus
    // lib/netskimbler gives the folder the program looks in.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    const auto lib = exe.parent_path().parent_path() / "lib";
    folder_ = lib / "netskimbler";
    // The destructor removes lib only when lib did not exist before, so an existing folder there
    // is left alone.
    madeLib_ = !std::filesystem::exists(lib);
    std::filesystem::create_directories(folder_);
  }
  ~TInstalledLibraryFolder() {
    std::error_code ignored;
    // The error_code overloads keep a failed cleanup from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ignored);
    if (madeLib_) std::filesystem::remove(folder_.parent_path(), ignored);
  }
  TInstalledLibraryFolder(const TInstalledLibraryFolder&) = delete;
  TInstalledLibraryFolder& operator=(const TInstalledLibraryFolder&) = delete;
  std::string Path() const { return folder_.string() + "/"; }

 private:
  std::filesystem::path folder_;
  bool madeLib_ = false;
};

// Sets an environment variable for the life of the object.
class TEnvVar final {
 public:
  TEnvVar(const char* name, const std::string& value) : name_(name) {
    // The old value is saved before it is overwritten, so the destructor can tell a variable that
    // was unset from one that was set to an empty string.
    if (const char* old = std::getenv(name)) previous_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~TEnvVar() {
    if (previous_)
      ::setenv(name_, previous_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  TEnvVar(const TEnvVar&) = delete;
  TEnvVar& operator=(const TEnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

TEST(CompanionLibrary, TheProgramLoadsItFromItsInstalledLibraryFolderOnly) {
  test::THomeDir home;
  test::TTempDir xdg;
  TEnvVar xdgData("XDG_DATA_HOME", xdg.Path());
  // Both planted copies carry the export, so an unplanted marker can only mean they were not
  // loaded.
  const std::string library = *ReadWholeFile(NSK_COMPANION_WITH_EXPORT);
  // Planted in the data folder, with and without the home variable: never loaded.
  ASSERT_TRUE(WriteFileAtomically(ProgramFolder() + "libnsapi.so", library, 0755));
  RegisterCompanionLibrary();
  ::unsetenv("NETSKIMBLER_HOME");
  ASSERT_TRUE(WriteFileAtomically(ProgramFolder() + "libnsapi.so", library, 0755));
  ASSERT_EQ(ProgramFolder(), xdg.Path() + "netskimbler/");
  RegisterCompanionLibrary();
  ::setenv("NETSKIMBLER_HOME", home.Path().c_str(), 1);
  EXPECT_FALSE(PathExists(home.File("companion-registered")));

  // Beside the program, where an installation puts it, it is loaded.
  TInstalledLibraryFolder installed;
  // Only now does the folder beside the executable exist, and CompanionLibraryFolder must name
  // exactly that path.
  EXPECT_EQ(CompanionLibraryFolder(), installed.Path());
  ASSERT_TRUE(WriteFileAtomically(installed.Path() + "libnsapi.so", library, 0755));
  RegisterCompanionLibrary();
  // Only the copy in the installed folder produces the marker.
  EXPECT_EQ(ReadWholeFile(home.File("companion-registered")),
            std::optional<std::string>("registered\n"));
}

}  // namespace
}  // namespace nsk
