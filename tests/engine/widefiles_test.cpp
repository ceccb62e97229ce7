// SPDX-License-Identifier: GPL-2.0-or-later
// Job files of files of 2 GiB and more: the wide form, and the standard layout that every
// other list and information file keeps byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "engine/infofile.h"
#include "engine/joblist.h"
#include "platform/fileops.h"
#include "tests/engine/filebytes.h"
#include "tests/support/tempdir.h"

namespace nsk {
namespace {

using test::TFileBytes;
using test::TJobFields;
using test::TURLFields;

// Bytes in a GiB, as 64 bits so that multiples above 2^31 do not overflow.
constexpr std::int64_t GiB = std::int64_t{1} << 30;
// Four bytes read from offset 1 of a list file; the two marks differ only in their second byte.
const std::string kStandardMark("\x01\x01\x00\x00", 4);
const std::string kWideMark("\x01\x02\x00\x00", 4);

// An unreadable file gives "<missing>", which no expected byte string equals, so it fails a
// comparison instead of matching empty bytes.
std::string Bytes(const std::string& path) { return ReadWholeFile(path).value_or("<missing>"); }

// Truncates first so a shorter write leaves no old bytes behind.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One job as the engine holds it and as its record's fields are laid out.
struct TSample {
  // The engine's job, saved and loaded through TJobList.
  std::shared_ptr<TJob> Job;
  // The same job's record fields, from which the expected bytes are laid out.
  TJobFields Fields;
  // One record per URL of Job, in the same order.
  std::vector<TURLFields> URLs;
};

// Sets every field on both the job and its record to the same value, varied by salt so jobs in one
// list differ, and gives each job two URLs; the state is set on the job only, since the list
// writes it as a byte of its own.
TSample Sample(const std::string& path, std::int64_t size, TJobState state, int salt) {
  TSample s;
  auto& j = s.Job = TJob::Create();
  auto& f = s.Fields;
  f.AlwaysRetry = j->AlwaysRetry = salt % 2 == 0;
  f.StartCount = j->StartCount = 3 + salt;
  f.AutoSkimblers = j->AutoSkimblers = true;
  f.Category = j->Category = "软件";
  f.Comment = j->Comment = "备注 " + std::to_string(salt);
  f.FileDate = j->FileDate = 45123.25 + salt;
  f.FileName = j->FileName = path;
  f.Name = j->Name = FileNameOf(path);
  f.FileSize = j->FileSize = size;
  f.MaxErrors = j->MaxErrors = 99;
  f.SkimblerCount = j->SkimblerCount = 8;
  f.Priority = j->Priority = 5;
  // The record holds the resume state as a number and the job as an enum, so the two are set
  // apart.
  f.ResumeState = 1;
  j->ResumeState = TResumeState::rsResumable;
  f.RetryDelay = j->RetryDelay = 9;
  f.BeginTime = j->BeginTime = 45200.5;
  f.EndTime = j->EndTime = 45200.75;
  j->State = state;
  for (int k = 0; k < 2; ++k) {
    TURLFields u;
    u.URL = "http://127.0.0.1/" + std::to_string(salt) + "/" + std::to_string(k) + ".iso";
    u.Auth = 1;
    u.User = "用户";
    u.Password = "pw";
    u.Referer = "http://ref/";
    u.UserAgent = "Agent/1";
    u.ConnectTimeout = 30 + k;
    u.DataTimeout = 60 + k;
    u.ResumeState = 1;
    u.Proxy = test::ProxyBlock("代理", "127.0.0.1", "3128", 1, 1, 0, 1, "pu", "pp");
    TURLInfo info;
    info.URL = u.URL;
    info.Auth = true;
    info.User = u.User;
    info.Password = u.Password;
    info.Referer = u.Referer;
    info.UserAgent = u.UserAgent;
    info.ConnectTimeout = u.ConnectTimeout;
    info.DataTimeout = u.DataTimeout;
    info.ResumeState = TResumeState::rsResumable;
    // Copies the proxy record's raw bytes into the URL's proxy so both sides hold identical bytes.
    std::memcpy(&info.Proxy, u.Proxy.data(), sizeof info.Proxy);
    j->URLs.push_back(info);
    s.URLs.push_back(u);
  }
  return s;
}

// Adds a busy range to the job's Blocks; ranges read back from disk come back not busy.
void AddBlock(TSample& s, std::int64_t start, std::int64_t end) {
  s.Job->Blocks.push_back(std::make_shared<TBlockInfo>(TBlockInfo{start, end, true}));
}

// The list file's bytes as the layout describes them (string filler as the program writes
// it: zero bytes).
std::string ListBytes(const std::vector<TSample>& jobs, bool wide) {
  // Expected list file: header, job count, then for each job its record, a state byte, a URL count
  // and the URL records, strings padded with zero bytes.
  TFileBytes b;
  if (wide)
    b.WideHeader();
  else
    b.Header();
  b.Int(static_cast<std::int32_t>(jobs.size()));
  for (const auto& s : jobs) {
    AppendJob(b, s.Fields, wide, '\0');
    // Every state other than finished, stopped and error alike, is written as 2.
    b.Byte(s.Job->State == TJobState::jsFinished ? 4 : 2);
    b.Int(static_cast<std::int32_t>(s.URLs.size()));
    for (const auto& u : s.URLs) AppendURL(b, u, '\0');
  }
  return b.Str();
}

// Expected information file: header, job record, URLs, then the ranges as 64-bit positions in the
// wide form and 32-bit ones in the standard form.
std::string InfoBytes(const TSample& s, bool wide) {
  TFileBytes b;
  if (wide)
    b.WideHeader();
  else
    b.Header();
  AppendJob(b, s.Fields, wide, '\0');
  b.Int(static_cast<std::int32_t>(s.URLs.size()));
  for (const auto& u : s.URLs) AppendURL(b, u, '\0');
  b.Int(static_cast<std::int32_t>(s.Job->Blocks.size()));
  for (const auto& r : s.Job->Blocks) {
    if (wide)
      b.Long(r->StartPos).Long(r->EndPos);
    else
      b.Int(static_cast<std::int32_t>(r->StartPos)).Int(static_cast<std::int32_t>(r->EndPos));
  }
  return b.Check().Str();
}

TEST(JobFileForms, AListOfSmallJobsKeepsTheStandardLayoutByteForByte) {
  test::TTempDir dir;
  // The largest size the standard layout holds, a finished job and one of unknown size.
  TSample largest = Sample(dir.File("largest.bin"), 2147483647, TJobState::jsStopped, 1);
  AddBlock(largest, 4096, 10000);
  AddBlock(largest, 2147000000, 2147483647);
  TSample finished = Sample(dir.File("done.bin"), 4097, TJobState::jsFinished, 2);
  TSample unknown = Sample(dir.File("new.bin"), 0, TJobState::jsError, 3);
  TJobList list;
  for (auto* s : {&largest, &finished, &unknown}) list.Add(s->Job);
  const std::string path = dir.File("l.mjl");
  ASSERT_TRUE(list.SaveToFile(path));

  EXPECT_EQ(Bytes(path), ListBytes({largest, finished, unknown}, false));
  EXPECT_EQ(Bytes(largest.Job->InfoFileName()), InfoBytes(largest, false));
  // Neither the finished job nor the one of size zero gets an information file.
  EXPECT_FALSE(PathExists(finished.Job->InfoFileName()));
  EXPECT_FALSE(PathExists(unknown.Job->InfoFileName()));
}

// One 5 GiB job makes the list file wide; each information file is wide only for its own job's
// size, and the finished job of exactly 2 GiB, one past the standard limit, already counts as
// wide.
TEST(JobFileForms, AJobOf2GiBOrMoreMakesBothFilesWide) {
  test::TTempDir dir;
  const std::int64_t five = 5 * GiB;
  TSample big = Sample(dir.File("big.iso"), five, TJobState::jsStopped, 1);
  // Ranges beyond 2^31 and 2^32, and one that a 32-bit position would wrap onto.
  AddBlock(big, 100, 2048);
  AddBlock(big, 3 * GiB, 3 * GiB + 4096);
  AddBlock(big, 4 * GiB + 100, five);
  TSample small = Sample(dir.File("small.bin"), 30000, TJobState::jsStopped, 2);
  AddBlock(small, 0, 30000);
  TSample exact = Sample(dir.File("exact.bin"), 2 * GiB, TJobState::jsFinished, 3);
  TJobList list;
  for (auto* s : {&big, &small, &exact}) list.Add(s->Job);
  const std::string path = dir.File("l.mjl");
  ASSERT_TRUE(list.SaveToFile(path));

  const std::string raw = Bytes(path);
  EXPECT_EQ(raw, ListBytes({big, small, exact}, true));
  // What a reader of the standard layout compares, and refuses on.
  EXPECT_EQ(raw.substr(1, 4), kWideMark);
  EXPECT_NE(raw.substr(1, 4), kStandardMark);
  EXPECT_EQ(Bytes(big.Job->InfoFileName()), InfoBytes(big, true));
  // The small job's own information file keeps the standard layout.
  EXPECT_EQ(Bytes(small.Job->InfoFileName()), InfoBytes(small, false));

  // Read back, DoneBytes is the size less the ranges: 5 GiB - (2048 - 100) - 4096 - (5 GiB - 4 GiB
  // - 100).
  TJobList back;
  const TListLoadResult r = back.LoadFromFile(path);
  ASSERT_EQ(r.JobsLoaded, 3);
  const auto jobs = back.Jobs();
  EXPECT_EQ(jobs[0]->FileSize, five);
  ASSERT_EQ(jobs[0]->Blocks.size(), 3u);
  EXPECT_EQ(jobs[0]->Blocks[1]->StartPos, 3 * GiB);
  EXPECT_EQ(jobs[0]->Blocks[2]->StartPos, 4 * GiB + 100);
  EXPECT_EQ(jobs[0]->Blocks[2]->EndPos, five);
  // Ranges saved as busy load as not busy.
  EXPECT_FALSE(jobs[0]->Blocks[2]->Busy);
  EXPECT_EQ(jobs[0]->DoneBytes, five - 1948 - 4096 - (five - 4 * GiB - 100));
  EXPECT_EQ(jobs[0]->URLs[1].URL, big.URLs[1].URL);
  EXPECT_EQ(jobs[0]->Comment, big.Fields.Comment);
  EXPECT_EQ(jobs[1]->FileSize, 30000);
  // The small job's one range covers all 30000 bytes, so nothing counts as done.
  EXPECT_EQ(jobs[1]->DoneBytes, 0);
  EXPECT_EQ(jobs[2]->FileSize, 2 * GiB);
  // The finished job has no ranges, so all of its 2 GiB count as done.
  EXPECT_EQ(jobs[2]->DoneBytes, 2 * GiB);
  EXPECT_EQ(jobs[2]->State, TJobState::jsFinished);

  // Once the large job is gone, the list is standard again.
  back.TakeAll();
  TJobList rest;
  rest.Add(small.Job);
  // The list saved again holds only the small job, so it keeps the standard layout byte for byte.
  ASSERT_TRUE(rest.SaveToFile(path));
  EXPECT_EQ(Bytes(path), ListBytes({small}, false));
}

// Builds a one-job wide list and its information file by hand from the layout and checks how the
// loader reads them.
TEST(JobFileForms, ReadsWideFilesBuiltFromTheLayout) {
  test::TTempDir dir;
  const std::string target = dir.File("disk.img");
  TJobFields f;
  f.Name = "disk.img";
  f.FileName = target;
  f.FileSize = 6 * GiB + 7;
  f.StartCount = 2;
  f.MaxErrors = 33;
  f.SkimblerCount = 6;
  f.RetryDelay = 4;
  TURLFields u;
  u.URL = "ftp://127.0.0.1/pub/disk.img";
  TFileBytes l;
  l.WideHeader().Int(1);
  AppendJob(l, f, true);
  l.Byte(2).Int(1);
  AppendURL(l, u);
  // A 5-byte header, a 4-byte job count, the 1069-byte wide job record, the state byte, a 4-byte
  // URL count and one 2324-byte URL record.
  ASSERT_EQ(l.Size(), 5u + 4 + 1069 + 1 + 4 + 2324);
  WriteBytes(dir.File("w.mjl"), l.Str());
  TFileBytes i;
  i.WideHeader();
  AppendJob(i, f, true);
  // The information file lists no URLs and two 64-bit ranges; it lies beside the target under its
  // name plus ".ji", where the loader finds it.
  i.Int(0).Int(2).Long(5 * GiB).Long(5 * GiB + 4096).Long(6 * GiB).Long(6 * GiB + 7);
  WriteBytes(target + ".ji", i.Str());

  TJobList list;
  ASSERT_EQ(list.LoadFromFile(dir.File("w.mjl")).JobsLoaded, 1);
  // Counts and sizes come from the records, ranges from the information file and the URL from the
  // list, since the information file lists none.
  const TJob& j = *list.Jobs()[0];
  EXPECT_EQ(j.FileSize, 6 * GiB + 7);
  EXPECT_EQ(j.StartCount, 2);
  EXPECT_EQ(j.MaxErrors, 33);
  EXPECT_EQ(j.SkimblerCount, 6);
  EXPECT_EQ(j.RetryDelay, 4);
  EXPECT_EQ(j.FileName, target);
  ASSERT_EQ(j.Blocks.size(), 2u);
  EXPECT_EQ(j.Blocks[0]->StartPos, 5 * GiB);
  EXPECT_EQ(j.Blocks[1]->EndPos, 6 * GiB + 7);
  // DoneBytes is the size less the two ranges of 4096 and 7 bytes.
  EXPECT_EQ(j.DoneBytes, 6 * GiB + 7 - 4096 - 7);
  ASSERT_EQ(j.URLs.size(), 1u);
  EXPECT_EQ(j.URLs[0].URL, u.URL);
}

// A list whose mark is neither form loads no job; a rejected information file still loads the job
// but with size zero, while the intact one gives 5 GiB.
TEST(JobFileForms, MarksOfNeitherFormAndDamagedWideFilesAreRefused) {
  test::TTempDir dir;
  const std::string target = dir.File("big.iso");
  TSample big = Sample(target, 5 * GiB, TJobState::jsStopped, 1);
  AddBlock(big, 4 * GiB, 5 * GiB);
  TJobList list;
  list.Add(big.Job);
  ASSERT_TRUE(list.SaveToFile(dir.File("l.mjl")));
  const std::string good = Bytes(dir.File("l.mjl"));
  const std::string info = Bytes(target + ".ji");
  struct Case {
    const char* what;
    std::string list;
    std::string info;
    int jobs;
    std::int64_t size;  // of the job loaded
  };
  std::string otherMark = good;
  // Changing the byte at offset 2 gives a mark that matches neither form.
  otherMark[2] = '\x03';
  std::string infoMark = info;
  infoMark[2] = '\x03';
  std::string incomplete = info;
  // A zero first byte makes the information file read as incomplete.
  incomplete[0] = '\0';
  std::string negative = info;
  // The wide size field of the record, at offset 5 + 779, made negative.
  for (int k = 0; k < 8; ++k) negative[5 + 779 + static_cast<std::size_t>(k)] = '\xFF';
  const Case cases[] = {
      {"as written", good, info, 1, 5 * GiB},
      {"a list of another format mark", otherMark, info, 0, 0},
      {"an information file of another format mark: starts over", good, infoMark, 1, 0},
      {"an incomplete wide information file: starts over", good, incomplete, 1, 0},
      {"a negative wide size reads as unknown", good, negative, 1, 0},
      {"a wide information file cut inside a range", good, info.substr(0, info.size() - 3), 1, 0},
  };
  // Each case rewrites both files and loads them into a fresh list.
  for (const auto& c : cases) {
    WriteBytes(dir.File("c.mjl"), c.list);
    WriteBytes(target + ".ji", c.info);
    TJobList back;
    EXPECT_EQ(back.LoadFromFile(dir.File("c.mjl")).JobsLoaded, c.jobs) << c.what;
    // Only a loaded job has a size to check.
    if (c.jobs == 1) {
      EXPECT_EQ(back.Jobs()[0]->FileSize, c.size) << c.what;
    }
  }
}

}  // namespace
}  // namespace nsk
