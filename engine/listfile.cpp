// SPDX-License-Identifier: GPL-2.0-or-later
// The job list file (.mjl): every job of the list with its settings and URLs.
#include <string_view>

#include "engine/jobrecord.h"
#include "engine/joblist.h"
#include "engine/urlintake.h"
#include "platform/atomicfile.h"
#include "platform/fileops.h"

namespace nsk {
namespace {

// The list and information files hold passwords in plain text: only the user may read them.
constexpr mode_t kJobFileMode = 0600;

constexpr std::uint8_t kStoredStopped = 2;
constexpr std::uint8_t kStoredError = 3;
constexpr std::uint8_t kStoredFinished = 4;

// Finished and failed jobs keep their state; nothing runs or waits while a list is read, so
// any other value, running and queued included, is a stopped job.
TJobState StoredState(std::uint8_t stored) {
  if (stored == kStoredFinished) return TJobState::jsFinished;
  if (stored == kStoredError) return TJobState::jsError;
  return TJobState::jsStopped;
}

// The same check as for every other way a job comes in: a job file written elsewhere or
// edited by hand may hold anything.
bool JobAcceptable(const TJob& job) {
  if (job.URLs.empty()) return true;  // nothing to fetch, nothing to send
  for (const auto& u : job.URLs)
    if (!URLInfoAcceptable(u)) return false;
  const std::string name = FileNameOf(job.FileName);
  return TextInputProblem(job.FileName) == TInputProblem::None && name != "." && name != "..";
}

}  // namespace

bool TJobList::SaveToFile(const std::string& path) {
  // The caller is the only thread that changes the membership, so the copy stays the list;
  // no lock is held while the disk works, so connections and commands never wait for it.
  std::vector<std::shared_ptr<TJob>> jobs;
  {
    auto g = Guard();
    jobs = jobs_;
  }
  // Each job is taken once, under its lock: its record, and what follows the record (the
  // state, the URLs), which is the same in both forms. The form of the whole file is known
  // only when every size has been seen (a running job may learn its size meanwhile).
  struct TTaken {
    TJobRecord Record;
    std::string Rest;
  };
  std::vector<TTaken> taken;
  taken.reserve(jobs.size());
  TFileForm form = TFileForm::Standard;
  for (const auto& job : jobs) {
    TTaken t;
    TRecordWriter rest;
    {
      auto jg = job->Guard();
      t.Record = JobRecordOf(*job);
      // Every unfinished job is stored as stopped: nothing runs right after a start.
      rest.U8(job->State == TJobState::jsFinished ? kStoredFinished : kStoredStopped);
      rest.I32(static_cast<std::int32_t>(job->URLs.size()));
      for (const auto& u : job->URLs) WriteURLRecord(rest, u);
      job->SaveInfoFile();
    }
    if (FormFor(t.Record.FileSize) == TFileForm::Wide) form = TFileForm::Wide;
    t.Rest = rest.Data();
    taken.push_back(std::move(t));
  }
  // Written under a temporary name and renamed at the end: a failed or interrupted save
  // leaves the previous list file as it was.
  TAtomicFile file(path, kJobFileMode);
  TRecordWriter head;
  WriteHeader(head, form);
  head.I32(static_cast<std::int32_t>(taken.size()));
  if (!file.Write(head.Data())) return false;
  for (auto& t : taken) {
    TRecordWriter w;
    WriteJobRecord(w, t.Record, form);
    if (!file.Write(w.Data()) || !file.Write(t.Rest)) return false;
    std::string().swap(t.Rest);
  }
  return file.WriteAt(0, std::string_view("\x01", 1)) && file.Commit();
}

TListLoadResult TJobList::LoadFromFile(const std::string& path) {
  TListLoadResult result;
  result.Title = ListTitle(path);
  // Saves cut short by a kill left their temporary files; nothing writes them now.
  RemoveLeftoverTemporaries({path});
  const auto data = ReadWholeFile(path);
  if (!data) return result;
  TRecordReader r(*data);
  std::int32_t count = 0;
  TFileForm form = TFileForm::Standard;
  try {
    const auto read = ReadHeader(r);
    if (!read) return result;
    form = *read;
    count = r.I32();
  } catch (const TBadRecord&) {
    return result;
  }
  result.Complete = true;
  result.JobsInFile = count;
  std::vector<std::string> infoFiles;
  for (std::int32_t i = 0; i < count; ++i) {
    auto job = TJob::Create();
    try {
      ApplyJobRecord(ReadJobRecord(r, form), *job);
      job->State = StoredState(r.U8());
      const std::int32_t urls = ReadCount(r, kURLRecordSize);
      for (std::int32_t k = 0; k < urls; ++k) job->URLs.push_back(ReadURLRecord(r));
    } catch (const TBadRecord&) {
      break;  // the jobs read before the damaged record stay
    }
    if (!JobAcceptable(*job)) {
      ++result.JobsRefused;
      continue;
    }
    infoFiles.push_back(job->InfoFileName());
    // Only the figures: the map is made when the job runs or is shown.
    if (job->State != TJobState::jsFinished) job->LoadInfoFile(false);
    job->CountDone();
    Add(std::move(job));
    ++result.JobsLoaded;
  }
  RemoveLeftoverTemporaries(infoFiles);
  return result;
}

}  // namespace nsk
