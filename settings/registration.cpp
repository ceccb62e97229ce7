// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/registration.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "platform/registry.h"

namespace nsk {
namespace {

constexpr std::string_view kCompanionLibrary = "libnsapi.so";

struct TMenuEntry {
  std::string_view Text;
  std::string_view Page;
  std::uint32_t Contexts;  // written only when the entry has none
};

constexpr TMenuEntry kMenuEntries[] = {
    {kMenuGetOne, "NSGetOne.htm", 0x22},
    {kMenuGetAll, "NSGetAll.htm", 0xF3},
};

// A file or folder that only its owner may change (group and others have no write bit).
bool OnlyOwnerWrites(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool RegisterBrowserMenu(TRegistry& registry, const std::string& programFolder) {
  if (!registry.KeyExists(kBrowserKey)) return false;
  const std::string folder = WithSlash(programFolder);
  for (const TMenuEntry& entry : kMenuEntries) {
    const TRegKey key =
        registry.OpenKey(std::string(kMenuExtKey) + "\\" + std::string(entry.Text), true);
    // The page is rewritten every time so the entry follows the program folder; a
    // "Contexts" the user or the browser set stays as it is.
    key.WriteString("", folder + std::string(entry.Page));
    if (!key.ValueExists("Contexts")) key.WriteDword("Contexts", entry.Contexts);
  }
  return true;
}

void RegisterBrowserMenu() {
  // Quiet: a damaged file has been reported by the settings load just before.
  TRegistry registry;
  registry.Load(RegistryFilePath(), false);
  if (RegisterBrowserMenu(registry, ProgramFolder())) registry.Save();
}

std::string CompanionLibraryFolder() {
  // The library runs inside the program, so it comes from where the program itself was
  // installed, a place only whoever installed it can write to: lib/netskimbler/ next to the
  // executable's bin/ (architecture-dependent files belong in lib/, not in the share/ folder
  // of the user guide). The data folder (ProgramFolder(), $NETSKIMBLER_HOME or the XDG data
  // folder) is the user's and writable by any program the user runs, so it is never asked.
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !exe.is_absolute()) return {};
  return (exe.parent_path().parent_path() / "lib" / "netskimbler").string() + "/";
}

void RegisterCompanionLibrary() {
  const std::string folder = CompanionLibraryFolder();
  if (!folder.empty()) RegisterCompanionLibrary(folder);
}

void RegisterCompanionLibrary(const std::string& libraryFolder) {
  const std::string folder = WithSlash(libraryFolder);
  const std::string path = folder + std::string(kCompanionLibrary);
  // Anybody who could replace the file would have their code run in the program.
  if (!OnlyOwnerWrites(folder) || !OnlyOwnerWrites(path)) return;
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return;
  if (void* symbol = ::dlsym(library, "DllRegisterServer")) {
    using TRegisterServer = int (*)();
    reinterpret_cast<TRegisterServer>(symbol)();
  }
  ::dlclose(library);
}

}  // namespace nsk
