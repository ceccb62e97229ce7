// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "engine/joblist.h"
#include "platform/atomicfile.h"
#include "platform/fileops.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace nsk {
namespace {

// Runs the list command with NETSKIMBLER_HOME set to the given folder, so the settings and default
// list are looked up there and not in the user's real home.
test::TProgramResult List(const std::vector<std::string>& args, const std::string& home) {
  std::vector<std::string> argv = {NSK_CLI_PATH, "list"};
  argv.insert(argv.end(), args.begin(), args.end());
  return test::RunProgram(argv, {"NETSKIMBLER_HOME=" + home});
}

// The folder is joined to the name with no separator in between, so callers pass a path that
// already ends in one, as the expected "target" values show. Each job gets priority 4, 8
// connections and two URLs (http, then ftp) ending in the same name.
std::shared_ptr<TJob> MakeJob(const std::string& folder, const std::string& name,
                              TJobState state, std::int64_t size) {
  auto job = TJob::Create();
  job->FileName = folder + name;
  job->Name = name;
  job->State = state;
  job->FileSize = size;
  job->Priority = 4;
  job->SkimblerCount = 8;
  TURLInfo url;
  url.URL = "http://127.0.0.1:8080/" + name;
  job->URLs.push_back(url);
  url.URL = "ftp://127.0.0.1/pub/" + name;
  job->URLs.push_back(url);
  return job;
}

// A finished job and a stopped one with two missing ranges, saved as the program saves.
std::string SaveSampleList(const test::TTempDir& dir) {
  TJobList list;
  auto done = MakeJob(dir.Path(), "done.iso", TJobState::jsFinished, 10000);
  // Its last run took 2.5 s.
  done->BeginTime = 46000.5;
  // Times count in days, so 2.5 s is added as 2.5/86400 of a day; list reports the difference as
  // runMs 2500.
  done->EndTime = 46000.5 + 2.5 / 86400.0;
  list.Add(done);
  auto stopped = MakeJob(dir.Path(), "half \"zip\".zip", TJobState::jsStopped, 100000);
  // Each block is a missing range [start, end): 2048 bytes plus 10000 bytes gives 12048 missing.
  // That leaves 100000 - 12048 = 87952 done, which is 88% after rounding 87.952.
  stopped->Blocks.push_back(std::make_shared<TBlockInfo>(TBlockInfo{2048, 4096, false}));
  stopped->Blocks.push_back(std::make_shared<TBlockInfo>(TBlockInfo{90000, 100000, false}));
  list.Add(stopped);
  const std::string path = dir.File("sample.mjl");
  // After this save, an information file sits beside the stopped job's target.
  // MissingInformationFileMeansStartingOver deletes that file and expects the delete to succeed.
  EXPECT_TRUE(list.SaveToFile(path));
  return path;
}

// The whole output is compared byte for byte, so key order, indentation and the escaping of the
// quotes in the name are all part of what is checked.
TEST(ListCommand, JsonShowsJobsAndTheirMissingRanges) {
  test::TTempDir dir;
  const std::string path = SaveSampleList(dir);
  const auto r = List({"--json", path}, dir.Path());
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::string folder = dir.Path();
  const std::string want =
      "{\n"
      "  \"file\": \"" + path + "\",\n"
      "  \"complete\": true,\n"
      "  \"jobs\": [\n"
      "    {\n"
      "      \"state\": \"finished\",\n"
      "      \"name\": \"done.iso\",\n"
      "      \"target\": \"" + folder + "done.iso\",\n"
      "      \"category\": \"\",\n"
      "      \"comment\": \"\",\n"
      "      \"size\": 10000,\n"
      "      \"doneBytes\": 10000,\n"
      "      \"percent\": 100,\n"
      "      \"priority\": 4,\n"
      "      \"connections\": 8,\n"
      "      \"autoConnections\": false,\n"
      "      \"resume\": \"unknown\",\n"
      "      \"startCount\": 0,\n"
      "      \"runMs\": 2500,\n"
      "      \"fileDate\": null,\n"
      "      \"urls\": [\n"
      "        \"http://127.0.0.1:8080/done.iso\",\n"
      "        \"ftp://127.0.0.1/pub/done.iso\"\n"
      "      ],\n"
      "      \"resumesFromInfoFile\": false,\n"
      "      \"missing\": [],\n"
      "      \"missingBytes\": 0\n"
      "    },\n"
      "    {\n"
      "      \"state\": \"stopped\",\n"
      "      \"name\": \"half \\\"zip\\\".zip\",\n"
      "      \"target\": \"" + folder + "half \\\"zip\\\".zip\",\n"
      "      \"category\": \"\",\n"
      "      \"comment\": \"\",\n"
      "      \"size\": 100000,\n"
      "      \"doneBytes\": 87952,\n"
      "      \"percent\": 88,\n"
      "      \"priority\": 4,\n"
      "      \"connections\": 8,\n"
      "      \"autoConnections\": false,\n"
      "      \"resume\": \"unknown\",\n"
      "      \"startCount\": 0,\n"
      "      \"runMs\": 0,\n"
      "      \"fileDate\": null,\n"
      "      \"urls\": [\n"
      "        \"http://127.0.0.1:8080/half \\\"zip\\\".zip\",\n"
      "        \"ftp://127.0.0.1/pub/half \\\"zip\\\".zip\"\n"
      "      ],\n"
      "      \"resumesFromInfoFile\": true,\n"
      "      \"missing\": [\n"
      "        {\n"
      "          \"start\": 2048,\n"
      "          \"end\": 4096\n"
      "        },\n"
      "        {\n"
      "          \"start\": 90000,\n"
      "          \"end\": 100000\n"
      "        }\n"
      "      ],\n"
      "      \"missingBytes\": 12048\n"
      "    }\n"
      "  ]\n"
      "}\n";
  EXPECT_EQ(r.Out, want);
}

// Sizes and positions beyond 2^31 and 2^32 come out whole (the list file is then in its
// wide form).
TEST(ListCommand, ShowsSizesAndRangesBeyondFourGiB) {
  test::TTempDir dir;
  constexpr std::int64_t kGiB = std::int64_t{1} << 30;
  TJobList list;
  list.Add(MakeJob(dir.Path(), "dvd.iso", TJobState::jsFinished, 3 * kGiB));
  auto big = MakeJob(dir.Path(), "disk.img", TJobState::jsStopped, 5 * kGiB);
  // One missing range from 4 GiB + 100 to 5 GiB: 5368709120 - 4294967396 = 1073741724 bytes
  // missing. That leaves 4294967396 done, which is 80.0000019%, printed as 80.
  big->Blocks.push_back(std::make_shared<TBlockInfo>(TBlockInfo{4 * kGiB + 100, 5 * kGiB, false}));
  list.Add(big);
  const std::string path = dir.File("large.mjl");
  ASSERT_TRUE(list.SaveToFile(path));
  const auto json = List({"--json", path}, dir.Path());
  ASSERT_EQ(json.ExitCode, 0) << json.Err;
  // Only fragments are searched for; each one holds a number past 2^32 that would come out wrong
  // if it were cut to 32 bits.
  for (const char* part :
       {"\"size\": 3221225472,\n      \"doneBytes\": 3221225472,",
        "\"size\": 5368709120,\n      \"doneBytes\": 4294967396,\n      \"percent\": 80,",
        "\"start\": 4294967396,\n          \"end\": 5368709120", "\"missingBytes\": 1073741724"})
    EXPECT_NE(json.Out.find(part), std::string::npos) << part << "\n" << json.Out;
  // Without --json the same job list is printed as text, and the same sizes and ranges must appear
  // in it.
  const auto text = List({path}, dir.Path());
  ASSERT_EQ(text.ExitCode, 0) << text.Err;
  for (const char* part : {"5368709120 bytes, 4294967396 done (80%)",
                           "[4294967396, 5368709120)  1073741724 bytes", "1 range, 1073741724 bytes"})
    EXPECT_NE(text.Out.find(part), std::string::npos) << part << "\n" << text.Out;
}

TEST(ListCommand, TextNamesStateSizeURLsAndRanges) {
  test::TTempDir dir;
  const auto r = List({SaveSampleList(dir)}, dir.Path());
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // The fragments cover the count line, each job's state and name, the size line with its percent,
  // and the second URL's numbering from 0. They also cover the range summary and each half-open
  // range with its length.
  for (const char* part :
       {"2 jobs", "[finished] done.iso", "[stopped] half \"zip\".zip", "100000 bytes, 87952 done (88%)",
        "priority:    4   connections: 8", "URL[1]:      ftp://127.0.0.1/pub/done.iso",
        "2 ranges, 12048 bytes", "[2048, 4096)  2048 bytes", "[90000, 100000)  10000 bytes"})
    EXPECT_NE(r.Out.find(part), std::string::npos) << part << "\n" << r.Out;
}

TEST(ListCommand, MissingInformationFileMeansStartingOver) {
  test::TTempDir dir;
  const std::string path = SaveSampleList(dir);
  // Without its information file the stopped job has nothing to resume from, so its missing ranges
  // and size are no longer known.
  ASSERT_TRUE(RemoveFile(dir.File("half \"zip\".zip.ji")));
  const auto r = List({path}, dir.Path());
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("missing:     everything"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("size:        unknown"), std::string::npos) << r.Out;
}

TEST(ListCommand, DefaultIsTheCurrentListOfTheSettings) {
  test::TTempDir dir;
  const std::string saved = SaveSampleList(dir);
  // Renamed to the default list name inside the home folder, so a list call with no path must find
  // it there.
  ASSERT_TRUE(MoveFile(saved, dir.File("skimbler.mjl")));
  const auto r = List({"--json"}, dir.Path());
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("\"file\": \"" + dir.File("skimbler.mjl") + "\""), std::string::npos);
  EXPECT_NE(r.Out.find("\"name\": \"done.iso\""), std::string::npos);

  // A home folder with no list at all is not an error: list succeeds with an empty job array.
  test::TTempDir empty;
  const auto first = List({"--json"}, empty.Path());
  EXPECT_EQ(first.ExitCode, 0);
  EXPECT_NE(first.Out.find("\"jobs\": []"), std::string::npos) << first.Out;
}

TEST(ListCommand, BadInputGivesAMessageAndFailure) {
  test::TTempDir dir;
  // Each broken case below is made from the bytes of a good saved list, so only the one deliberate
  // change differs.
  const std::string good = *ReadWholeFile(SaveSampleList(dir));
  std::string marker0 = good;
  marker0[0] = '\0';
  std::string format = good;
  format[3] = '\x07';
  struct Case { const char* name; std::string bytes; const char* message; int exit; };
  const Case cases[] = {
      {"marker0.mjl", marker0, "not a complete job list", 1},
      {"format.mjl", format, "not a complete job list", 1},
      {"short.mjl", good.substr(0, 3), "not a complete job list", 1},
      {"empty.mjl", "", "not a complete job list", 1},
      {"cut.mjl", good.substr(0, 9 + 1065 + 1 + 4 + 2 * 2324 + 500), "breaks off after 1 of its 2",
       1},
  };
  for (const auto& c : cases) {
    // Each case is written under its own name, so one failing case does not change the bytes of
    // another.
    ASSERT_TRUE(WriteFileAtomically(dir.File(c.name), c.bytes));
    const auto r = List({dir.File(c.name)}, dir.Path());
    EXPECT_EQ(r.ExitCode, c.exit) << c.name;
    EXPECT_NE(r.Err.find(c.message), std::string::npos) << c.name << ": " << r.Err;
  }
  // Even with exit code 1, the jobs read before the break are still printed on standard output.
  const auto cut = List({dir.File("cut.mjl")}, dir.Path());
  EXPECT_NE(cut.Out.find("[finished] done.iso"), std::string::npos) << cut.Out;

  // A path that does not exist and a path that is a folder both fail with exit code 1. Each gets
  // its own message.
  const auto missing = List({dir.File("nothing.mjl")}, dir.Path());
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_NE(missing.Err.find("does not exist"), std::string::npos) << missing.Err;
  const auto folder = List({dir.Path()}, dir.Path());
  EXPECT_EQ(folder.ExitCode, 1);
  EXPECT_NE(folder.Err.find("is a folder"), std::string::npos) << folder.Err;
  // An unknown option is a usage error, which exits with 2 rather than 1.
  const auto usage = List({"--bogus"}, dir.Path());
  EXPECT_EQ(usage.ExitCode, 2);
}

}  // namespace
}  // namespace nsk
