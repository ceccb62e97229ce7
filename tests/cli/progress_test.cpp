// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/progress.h"
#include "engine/job.h"
#include "engine/viewdata.h"

#include <gtest/gtest.h>

namespace nsk::cli {
namespace {

// Job times are counted in days, since EndTime is BeginTime plus c.seconds * kSecond, so one
// second is 1/86400 day; for example, 3 * kSecond is an Elapsed of three seconds.
constexpr double kSecond = 1.0 / 86400;
constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kGiB = 1024 * kMiB;

// The length and average come from EndTime minus BeginTime, not from the once-a-second figures. In
// "some seconds" the tick says 9 MiB/s over 3 s, yet 40 MiB over 4 s shows 10.0 MiB/s. For 3 TiB
// over 1000 s the average is 3072/1000 = 3.072, shown as 3.1 GiB/s. Runs of 0.5 to 5 s show
// seconds with one decimal; runs of 125 and 1000 s show hh:mm:ss.
TEST(EndStateLine, AFinishedRunIsTimedFromItsBeginToItsEnd) {
  struct Case {
    const char* what;
    double seconds;          // from BeginTime to EndTime; negative: no end time
    std::int64_t received;
    std::int64_t tickAverage;  // the job's once-a-second figures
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
      {"5 GiB", 5.0, 5 * kGiB, kGiB, 5 * kSecond,
       "(5.0 GiB, 5.0 GiB fetched in this run in 5.0 s, average 1.0 GiB/s)"},
      {"3 TiB", 1000.0, 3 * 1024 * kGiB, 0, 0,
       "(3.0 TiB, 3.0 TiB fetched in this run in 00:16:40, average 3.1 GiB/s)"},
  };
  for (const auto& c : cases) {
    auto job = TJob::Create();
    job->State = TJobState::jsFinished;
    job->FileName = "/dl/f.bin";
    job->FileSize = job->DoneBytes = job->Received = c.received;
    job->AverageSpeed = c.tickAverage;
    job->Elapsed = c.tickElapsed;
    job->BeginTime = 46000.5;
    // A negative length means no recorded end, so EndTime is kNoDate and the tick figures are
    // shown instead.
    job->EndTime = c.seconds < 0 ? kNoDate : job->BeginTime + c.seconds * kSecond;
    EXPECT_EQ(EndStateLine(ProgressOf(*job)), "finished: /dl/f.bin " + c.want) << c.what;
  }
}

TEST(ProgressLine, ShowsSizesAndSpeedsBeyondFourGiB) {
  auto job = TJob::Create();
  job->Name = "disk.img";
  job->State = TJobState::jsRunning;
  job->FileSize = 5 * kGiB;
  job->DoneBytes = 3 * kGiB + kGiB / 2;
  // UpdatePercent derives Percent from DoneBytes and FileSize, so it must follow both assignments:
  // 3.5 of 5 GiB gives 70.
  job->UpdatePercent();
  job->Received = job->DoneBytes;
  // Adding kGiB / 10 to 2 GiB shows as 2.1 GiB/s. No connections are set up, hence "0 of 0
  // connections active".
  job->CurrentSpeed = 2 * kGiB + kGiB / 10;
  job->AverageSpeed = 3 * kGiB;
  job->Elapsed = 2 * kSecond;
  job->Remaining = 1 * kSecond;
  EXPECT_EQ(ProgressLine(ProgressOf(*job)),
            "disk.img   70%  3.5 GiB of 5.0 GiB  2.1 GiB/s (average 3.0 GiB/s)  00:00:01 left  0 "
            "of 0 connections active");
}

}  // namespace
}  // namespace nsk::cli
