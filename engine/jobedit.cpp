// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/jobedit.h"

#include "engine/job.h"

#include <algorithm>

#include "platform/fileops.h"

namespace nsk {
namespace {

// Moves from to to when from exists and to does not; false only when a move was due and
// failed.
bool MoveIfPresent(const std::string& from, const std::string& to) {
  if (!PathExists(from)) return true;
  // An existing target stops the move rather than being overwritten.
  if (PathExists(to)) return false;
  return MoveFile(from, to);
}

}  // namespace

// URL records are copied whole, run figures included; JobFromEdit clears those figures again,
// ApplyJobEdit does not.
TJobEdit JobEditOf(const TJob& job) {
  TJobEdit e;
  e.Job = job.Handle().Number();
  e.URLs = job.URLs;
  e.FileName = job.FileName;
  e.Name = job.Name;
  e.Category = job.Category;
  e.Comment = job.Comment;
  e.AutoSkimblers = job.AutoSkimblers;
  e.SkimblerCount = job.SkimblerCount;
  e.Priority = job.Priority;
  e.AlwaysRetry = job.AlwaysRetry;
  e.MaxErrors = job.MaxErrors;
  e.RetryDelay = job.RetryDelay;
  e.State = job.State;
  return e;
}

void ApplyJobEdit(TJob& job, const TJobEdit& edit) {
  if (edit.URLs.empty()) return;
  job.URLs = edit.URLs;
  // Each login is read again from the URL text; a URL without one keeps the Auth, User and
  // Password of its row.
  for (auto& u : job.URLs) u.TakeLoginFromURL();
  if (!edit.FileName.empty() && edit.FileName != job.FileName) {
    // The names are compared exactly: on this file system a name that differs only in case
    // is another file.
    const std::string from = job.FileName, to = edit.FileName;
    if (MoveIfPresent(from + ".wyn", to + ".wyn")) {
      // These two results are ignored: a target or information file blocked by an existing name
      // stays at the old path while FileName still moves.
      MoveIfPresent(from, to);
      MoveIfPresent(from + ".ji", to + ".ji");
      job.FileName = to;
    }
  }
  // Name always follows FileName here; edit.Name is used only by JobFromEdit.
  job.Name = FileNameOf(job.FileName);
  job.Category = edit.Category;
  job.Comment = edit.Comment;
  job.AutoSkimblers = edit.AutoSkimblers;
  // Example: a count of 0 becomes 1 and 25 becomes 20, a priority of 9 becomes 5, and MaxErrors
  // below 1 becomes 1; RetryDelay is taken as is.
  job.SkimblerCount = std::clamp(edit.SkimblerCount, 1, 20);
  job.Priority = std::min<std::uint8_t>(edit.Priority, 5);
  job.AlwaysRetry = edit.AlwaysRetry;
  job.MaxErrors = std::max(edit.MaxErrors, 1);
  job.RetryDelay = edit.RetryDelay;
}

std::shared_ptr<TJob> JobFromEdit(const TJobEdit& edit) {
  // TJobId::None gets a fresh number; any other id is reused as the job's number.
  auto job = edit.Job == TJobId::None ? TJob::Create() : TJob::Create(ToNumber(edit.Job));
  job->URLs = edit.URLs;
  for (auto& u : job->URLs) {
    u.ClearRunStatistics();
    u.TakeLoginFromURL();
  }
  job->FileName = edit.FileName;
  job->Name = edit.Name.empty() ? FileNameOf(edit.FileName) : edit.Name;
  job->Category = edit.Category;
  job->Comment = edit.Comment;
  job->AutoSkimblers = edit.AutoSkimblers;
  job->SkimblerCount = std::clamp(edit.SkimblerCount, 1, 20);
  job->Priority = std::min<std::uint8_t>(edit.Priority, 5);
  job->AlwaysRetry = edit.AlwaysRetry;
  job->MaxErrors = std::max(edit.MaxErrors, 1);
  job->RetryDelay = edit.RetryDelay;
  // Unlike ApplyJobEdit, the state is taken from the edit.
  job->State = edit.State;
  return job;
}

}  // namespace nsk
