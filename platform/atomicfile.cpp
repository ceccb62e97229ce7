// SPDX-License-Identifier: GPL-2.0-or-later
#include "atomicfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

namespace nsk {
namespace {

// Loops until every byte is written, since pwrite may write fewer bytes than asked: with 10 bytes
// and a first call that writes 4, the offset moves on by 4 and the remaining 6 are written next.
// EINTR is retried, and any other error returns false. pwrite leaves the descriptor's file
// position alone, so Write and WriteAt never disturb each other.
bool WriteAll(int fd, std::string_view data, std::int64_t offset) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

// Flushes the folder that holds path, so a finished rename survives a crash. A bare name uses "."
// and "a/b.txt" uses "a/". If the folder cannot be opened, nothing happens.
void SyncFolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

// Creates the temporary file in the target's own folder, so rename never crosses file systems. For
// example, "dir/f.txt" becomes "dir/.f.txt.XXXXXX". mkostemp rewrites the X's in place, which is
// why it gets a writable, NUL-terminated copy. If creation fails, fd_ stays -1 and every later
// Write and Commit returns false.
TAtomicFile::TAtomicFile(std::string path, mode_t mode, Sync sync)
    : path_(std::move(path)), sync_(sync) {
  const auto slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  std::string pattern = folder + "." + name + ".XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  fd_ = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd_ < 0) return;
  temp_.assign(buf.data());
  if (::fchmod(fd_, mode) != 0) Discard();
}

TAtomicFile::~TAtomicFile() { Discard(); }

// Acts only while the descriptor is open. Commit sets fd_ to -1, so the destructor never removes a
// file that has already been renamed.
void TAtomicFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
  }
}

bool TAtomicFile::Write(std::string_view data) {
  // Once a write has failed, failed_ stays set, and every later Write, WriteAt and Commit fails.
  if (fd_ < 0 || failed_) return false;
  if (!WriteAll(fd_, data, end_)) {
    failed_ = true;
    return false;
  }
  end_ += static_cast<std::int64_t>(data.size());
  return true;
}

bool TAtomicFile::WriteAt(std::int64_t offset, std::string_view data) {
  if (fd_ < 0 || failed_) return false;
  if (!WriteAll(fd_, data, offset)) {
    failed_ = true;
    return false;
  }
  // end_ only grows. With end_ at 50, writing 10 bytes at offset 100 makes it 110, so the next
  // Write appends at 110 and bytes 50 to 99 read as zeros.
  if (offset + static_cast<std::int64_t>(data.size()) > end_)
    end_ = offset + static_cast<std::int64_t>(data.size());
  return true;
}

bool TAtomicFile::Commit() {
  if (fd_ < 0 || failed_) {
    Discard();
    return false;
  }
  bool ok = sync_ == Sync::None || ::fdatasync(fd_) == 0;
  // The close comes before "&& ok", so the descriptor is closed even when the sync failed.
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (ok && ::rename(temp_.c_str(), path_.c_str()) == 0) {
    if (sync_ == Sync::Durable) SyncFolderOf(path_);
    return true;
  }
  ::unlink(temp_.c_str());
  return false;
}

namespace {

// Whether entry is "." + name + "." followed by the six characters mkostemp puts in.
bool IsTemporaryOf(std::string_view entry, std::string_view name) {
  constexpr std::size_t kRandom = 6;
  // The size must be the name plus two dots plus six characters.
  if (entry.size() != name.size() + 2 + kRandom || entry.front() != '.' ||
      entry.substr(1, name.size()) != name || entry[name.size() + 1] != '.')
    return false;
  for (const char c : entry.substr(name.size() + 2))
    if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z'))
      return false;
  return true;
}

}  // namespace

void RemoveLeftoverTemporaries(const std::vector<std::string>& paths) {
  // Grouping the names by folder means each folder is read only once.
  std::map<std::string, std::set<std::string>> names;  // folder -> names of files in it
  for (const auto& path : paths) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!name.empty()) names[folder].insert(name);
  }
  for (const auto& [folder, wanted] : names) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) continue;
    // Entries are collected first and unlinked after closedir, so the folder is never changed
    // while it is being read.
    std::vector<std::string> doomed;
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view entry = e->d_name;
      // The name between the leading "." and the six characters.
      if (entry.size() < 9) continue;
      const std::string name(entry.substr(1, entry.size() - 8));
      if (wanted.count(name) && IsTemporaryOf(entry, name)) doomed.emplace_back(entry);
    }
    ::closedir(dir);
    const std::string prefix = folder == "." ? "" : folder;
    for (const auto& entry : doomed) {
      const std::string full = prefix + entry;
      struct stat st {};
      // lstat ensures that symbolic links and anything else that is not a regular file stay in
      // place.
      if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(full.c_str());
    }
  }
}

bool WriteFileAtomically(const std::string& path, std::string_view data, mode_t mode,
                         TAtomicFile::Sync sync) {
  TAtomicFile f(path, mode, sync);
  // If the constructor or Write failed, Commit is skipped and the destructor removes the temporary
  // file.
  return f.Write(data) && f.Commit();
}

}  // namespace nsk
