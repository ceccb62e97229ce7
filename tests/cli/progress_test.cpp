// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/progress.h"
#include "engine/job.h"
#include "engine/viewdata.h"

#include <gtest/gtest.h>

namespace nsk::cli {
namespace {

constexpr double kSecond = 1.0 / 86400;
constexpr std::int32_t kMiB = 1024 * 1024;

TEST(EndStateLine, AFinishedRunIsTimedFromItsBeginToItsEnd) {
  struct Case {
    const char* what;
    double seconds;          // from BeginTime to EndTime; negative: no end time
    std::int32_t received;
    std::int32_t tickAverage;  // the job's once-a-second figures
    double tickElapsed;
    std::string want;
  };
  const Case cases[] = {
      {"shorter than the first tick", 0.5, 512 * kMiB, 0, 0,
       "(512.0 MiB, 512.0 MiB fetched in this run in 0.5 s, average 1.0 GiB/s)"},
      {"some seconds", 4.0, 40 * kMiB, 9 * kMiB, 3 * kSecond,
       "(40.0 MiB, 40.0 MiB fetched in this run in 4.0 s, average 10.0 MiB/s)"},
      {"minutes", 125.0, 125 * kMiB, kMiB, 125 * kSecond,
       "(125.0 MiB, 125.0 MiB fetched in this run in 00:02:05, average 1.0 MiB/s)"},
      {"no end time", -1, 2048, 1024, 2 * kSecond,
       "(2.0 KiB, 2.0 KiB fetched in this run in 00:00:02, average 1.0 KiB/s)"},
  };
  for (const auto& c : cases) {
    auto job = TJob::Create();
    job->State = TJobState::jsFinished;
    job->FileName = "/dl/f.bin";
    job->FileSize = job->DoneBytes = job->Received = c.received;
    job->AverageSpeed = c.tickAverage;
    job->Elapsed = c.tickElapsed;
    job->BeginTime = 46000.5;
    job->EndTime = c.seconds < 0 ? kNoDate : job->BeginTime + c.seconds * kSecond;
    EXPECT_EQ(EndStateLine(ProgressOf(*job)), "finished: /dl/f.bin " + c.want) << c.what;
  }
}

}  // namespace
}  // namespace nsk::cli
