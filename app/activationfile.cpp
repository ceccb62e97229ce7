// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/activationfile.h"

#include <cstdlib>

#include "app/urlapinames.h"
#include "platform/atomicfile.h"
#include "platform/fileops.h"
#include "platform/paths.h"

namespace nsk {
namespace {

// The bus splits Exec like a shell: a path of plain characters stays as it is, any other is
// put in single quotes (a quote inside closes, escapes and reopens them).
std::string ExecWord(const std::string& path) {
  const bool plain = !path.empty() && path.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789/._+-,:@") == std::string::npos;
  if (plain) return path;
  std::string word = "'";
  for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

}  // namespace

std::string ActivationFilePath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  const std::string base = data && data[0] == '/' ? WithSlash(data)
                                                  : WithSlash(HomeFolder()) + ".local/share/";
  return base + "dbus-1/services/" + std::string(kURLAPIService) + ".service";
}

std::optional<std::string> ActivationFileText(const std::string& program) {
  if (program.empty() || program[0] != '/' || program.find_first_of("\r\n") != std::string::npos)
    return std::nullopt;
  return "[D-BUS Service]\nName=" + std::string(kURLAPIService) + "\nExec=" + ExecWord(program) +
         " /AUTOMATION\n";
}

bool WriteActivationFile(const std::string& program) {
  const auto text = ActivationFileText(program);
  if (!text) return false;
  const std::string path = ActivationFilePath();
  const std::string folder = FolderOf(path);
  if (!MakeFolders(folder.substr(0, folder.size() - 1))) return false;
  return WriteFileAtomically(path, *text);
}

bool RemoveActivationFile() { return RemoveFile(ActivationFilePath()); }

}  // namespace nsk
