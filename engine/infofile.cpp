// SPDX-License-Identifier: GPL-2.0-or-later
// The job information file (FileName + ".ji"): the job's settings and URLs again plus its
// missing ranges, so that a stopped job resumes where it stopped.
#include <algorithm>
#include <optional>
#include <string_view>

#include "engine/infofile.h"
#include "engine/jobrecord.h"
#include "engine/urlintake.h"
#include "platform/atomicfile.h"
#include "platform/fileops.h"

namespace nsk {
namespace {

constexpr mode_t kJobFileMode = 0600;

// Missing ranges as this program writes them: each inside the file and not empty, none
// overlapping another. Anything else cannot be trusted to name every missing byte.
std::optional<std::vector<std::shared_ptr<TBlockInfo>>> SoundBlocks(std::vector<TBlockInfo> in,
                                                                    std::int64_t fileSize) {
  std::stable_sort(in.begin(), in.end(),
                   [](const auto& a, const auto& b) { return a.StartPos < b.StartPos; });
  std::vector<std::shared_ptr<TBlockInfo>> out;
  std::int64_t end = 0;
  for (const auto& b : in) {
    if (b.StartPos < end || b.StartPos >= b.EndPos || b.EndPos > fileSize) return std::nullopt;
    end = b.EndPos;
    out.push_back(std::make_shared<TBlockInfo>(TBlockInfo{b.StartPos, b.EndPos, false}));
  }
  return out;
}

}  // namespace

bool TJob::SaveInfoFile() {
  if (FileSize == 0) return true;
  if (State == TJobState::jsFinished) return RemoveFile(InfoFileName());
  // Missing ranges lie inside the file, so the size alone decides the form.
  const TFileForm form = FormFor(FileSize);
  TRecordWriter w;
  WriteHeader(w, form);
  WriteJobRecord(w, JobRecordOf(*this), form);
  w.I32(static_cast<std::int32_t>(URLs.size()));
  for (const auto& u : URLs) WriteURLRecord(w, u);
  const auto blocks = std::count_if(Blocks.begin(), Blocks.end(),
                                    [](const auto& b) { return b->Length() > 0; });
  w.I32(static_cast<std::int32_t>(blocks));
  for (const auto& b : Blocks) {
    if (b->Length() <= 0) continue;
    if (form == TFileForm::Wide) {
      w.I64(b->StartPos);
      w.I64(b->EndPos);
    } else {
      w.I32(static_cast<std::int32_t>(b->StartPos));
      w.I32(static_cast<std::int32_t>(b->EndPos));
    }
  }
  std::string data = w.Data();
  AppendCheck(data);
  TAtomicFile file(InfoFileName(), kJobFileMode);
  return file.Write(data) && file.WriteAt(0, std::string_view("\x01", 1)) && file.Commit();
}

bool TJob::LoadInfoFile(bool withURLs) { return LoadInfoFileFrom(InfoFileName(), withURLs); }

bool TJob::LoadInfoFileFrom(const std::string& path, bool withURLs) {
  if (!withURLs && (State == TJobState::jsFinished || FileSize == 0)) return false;
  // Whatever is wrong with the file, the job forgets its size and starts over.
  const auto fail = [this] {
    Blocks.clear();
    FileSize = 0;
    return false;
  };
  // A file that is this job's own but cannot be trusted: the partial file beside it is the
  // job's too, and the next start fetches everything again into it.
  const auto damaged = [&] {
    if (!withURLs) InfoFileDamaged = true;
    return fail();
  };
  const auto data = ReadWholeFile(path);
  if (!data) return fail();
  const TCheckedData checked = SplitCheck(*data);
  if (checked.State == TCheckState::Bad) return damaged();
  TRecordReader r(checked.Body);
  std::optional<TFileForm> form;
  try {
    form = ReadHeader(r);
  } catch (const TBadRecord&) {
  }
  // Not complete or of another format, as before: only the size is forgotten.
  if (!form) return fail();
  try {
    const bool wide = *form == TFileForm::Wide;
    const TJobRecord record = ReadJobRecord(r, *form);
    const std::int32_t urlCount = ReadCount(r, kURLRecordSize);
    std::vector<TURLInfo> urls;
    if (withURLs) {
      for (std::int32_t i = 0; i < urlCount; ++i) urls.push_back(ReadURLRecord(r));
    } else {
      r.Skip(static_cast<std::size_t>(urlCount) * kURLRecordSize);
    }
    const std::int32_t blockCount = ReadCount(r, wide ? kWideBlockRecordSize : kBlockRecordSize);
    std::vector<TBlockInfo> blocks;
    blocks.reserve(static_cast<std::size_t>(blockCount));
    for (std::int32_t i = 0; i < blockCount; ++i) {
      TBlockInfo b;
      b.StartPos = wide ? r.I64() : r.I32();
      b.EndPos = wide ? r.I64() : r.I32();
      blocks.push_back(b);
    }
    // The blocks end the record: bytes after them mean that a count or a size was read
    // wrong. A size of its own that is none, or not the size the list knows, contradicts
    // the file's ranges.
    if (r.Remaining() != 0 || record.FileSize <= 0 || (!withURLs && record.FileSize != FileSize))
      return damaged();
    auto sound = SoundBlocks(std::move(blocks), record.FileSize);
    if (!sound) return damaged();
    // Applied only once the whole file was read, so a damaged file changes nothing but the
    // size. The target of a listed job is the list's: a file found under the job's name
    // cannot send the download somewhere else.
    const std::string fileName = FileName, name = Name;
    ApplyJobRecord(record, *this);
    if (!withURLs) {
      FileName = fileName;
      Name = name;
    }
    for (auto& u : urls) URLs.push_back(std::move(u));
    Blocks = std::move(*sound);
    InfoFileDamaged = false;
    return true;
  } catch (const TBadRecord&) {
    return damaged();
  }
}

std::shared_ptr<TJob> ImportJob(const std::string& path) {
  // Only an information file: the target is its name without ".ji", and cutting those three
  // characters off any other name would make a target of something else.
  if (path.size() <= 3 || path.compare(path.size() - 3, 3, ".ji") != 0) return nullptr;
  auto job = TJob::Create();
  job->FileName = path.size() >= 3 ? path.substr(0, path.size() - 3) : std::string();
  // The picked file itself is read (its name need not end in ".ji"); the record then
  // replaces FileName with the path stored in it.
  if (!job->LoadInfoFileFrom(path, true) || job->URLs.empty()) return nullptr;
  // A file from elsewhere passes the check every URL passes before it can reach the wire.
  for (const auto& u : job->URLs)
    if (!URLInfoAcceptable(u)) return nullptr;
  job->CountDone();
  return job;
}

}  // namespace nsk
