// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/listsummary.h"

#include "engine/joblist.h"
#include "engine/viewdata.h"

namespace nsk {

TListContents ReadListFile(const std::string& path) {
  TListContents out;
  TJobList list;
  out.Load = list.LoadFromFile(path);
  // Taken out of the list one by one, each job's record is freed as soon as its summary
  // is made.
  for (auto& job : list.TakeAll()) {
    TJobSummary s;
    {
      auto jg = job->Guard();
      s.Progress = ProgressOf(*job);
      s.Category = job->Category;
      s.Comment = job->Comment;
      s.SkimblerCount = job->SkimblerCount;
      s.AutoSkimblers = job->AutoSkimblers;
      s.ResumeState = job->ResumeState;
      s.StartCount = job->StartCount;
      s.FileDate = job->FileDate;
      for (const auto& u : job->URLs) s.URLs.push_back(u.URL);
      s.ResumesFromInfoFile = job->State != TJobState::jsFinished && job->FileSize > 0;
      for (const auto& b : job->Blocks) s.Missing.push_back({b->StartPos, b->EndPos});
    }
    job.reset();
    out.Jobs.push_back(std::move(s));
  }
  return out;
}

}  // namespace nsk
