// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <limits>
#include <ostream>
#include <vector>

#include "engine/job.h"
#include "platform/fileops.h"
#include "tests/support/tempdir.h"

namespace nsk {
namespace {

// Holds a block as a half-open range [Start, End) with its busy flag. The defaulted == lets whole
// block lists be compared, and << prints them in failure messages.
struct R {
  std::int64_t Start, End;
  bool Busy;
  friend bool operator==(const R&, const R&) = default;
  friend std::ostream& operator<<(std::ostream& o, const R& r) {
    return o << "[" << r.Start << "," << r.End << (r.Busy ? ") busy" : ")");
  }
};

// K is the chunk size: the tests count "chunks" as multiples of K, and CellBytes equals K up to 8
// GiB.
constexpr std::int64_t K = 2048;
constexpr std::int64_t GiB = std::int64_t{1} << 30;

// Builds a job whose Blocks list keeps the given order, each entry a new shared record.
std::shared_ptr<TJob> JobWith(std::int64_t size, const std::vector<R>& blocks) {
  auto job = TJob::Create();
  job->FileSize = size;
  for (const auto& b : blocks)
    job->Blocks.push_back(std::make_shared<TBlockInfo>(TBlockInfo{b.Start, b.End, b.Busy}));
  return job;
}

// Returns the logical length by seeking to the end, or -1 if the file cannot be opened. This is
// used on sparse files, where the length exceeds the room actually taken.
std::int64_t FileSizeOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  return size;
}

// Reads up to n bytes at offset. A short read shortens the result, and a failed read leaves it
// empty.
std::string ReadAt(const std::string& path, std::int64_t offset, std::size_t n) {
  std::string out(n, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t got = ::pread(fd, out.data(), n, offset);
  ::close(fd);
  out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return out;
}

std::vector<R> BlocksOf(const TJob& job) {
  std::vector<R> out;
  for (const auto& b : job.Blocks) out.push_back({b->StartPos, b->EndPos, b->Busy});
  return out;
}

TEST(SplitBlock, CutsOnChunkBoundariesAndKeepsFiveChunksPerPart) {
  struct Case {
    const char* what;
    R block;
    std::int32_t n;
    std::int32_t parts;
    std::vector<R> after;  // the split block first, then a block behind it that stays
  };
  // The tail block lies behind the one being split. It must stay last, which shows that new parts
  // are inserted directly after the split block.
  const std::int32_t tailStart = 200 * K;
  const R tail{tailStart, tailStart + 3 * K, false};
  // Parts are cut on chunk boundaries, counting the chunks the block touches, with at least 5
  // chunks per part. For [3000, 21K), chunks 1 to 20 give a step of 10, so the first cut is at
  // chunk 1 + 10 = 11K. For 20 chunks in 3 parts the step is 6, giving 6, 6 and 8. For 12 chunks
  // asked for 3 parts, 4 per part is under 5, so 2 parts of 6 are made. The first part stays busy
  // and the new ones are free. An n of 1 or less, or an empty block, leaves the list unchanged and
  // returns 1.
  const Case cases[] = {
      {"start inside the first chunk, 20 chunks", {100, 40960, true}, 2, 2,
       {{100, 20480, true}, {20480, 40960, false}, tail}},
      {"10 chunks give two parts of 5", {0, 10 * K, true}, 2, 2,
       {{0, 5 * K, true}, {5 * K, 10 * K, false}, tail}},
      {"9 chunks are not split", {0, 9 * K, true}, 2, 1, {{0, 9 * K, true}, tail}},
      {"three parts of 6 chunks and the rest", {0, 20 * K, true}, 3, 3,
       {{0, 6 * K, true}, {6 * K, 12 * K, false}, {12 * K, 20 * K, false}, tail}},
      {"12 chunks asked for 3 give 2", {0, 12 * K, true}, 3, 2,
       {{0, 6 * K, true}, {6 * K, 12 * K, false}, tail}},
      {"the running part may be shorter than a step", {3000, 21 * K, true}, 2, 2,
       {{3000, 11 * K, true}, {11 * K, 21 * K, false}, tail}},
      {"an end inside a chunk stays with the last part", {0, 20000, true}, 2, 2,
       {{0, 5 * K, true}, {5 * K, 20000, false}, tail}},
      {"n of 1", {0, 40 * K, true}, 1, 1, {{0, 40 * K, true}, tail}},
      {"n of 0", {0, 40 * K, true}, 0, 1, {{0, 40 * K, true}, tail}},
      {"negative n", {0, 40 * K, true}, -3, 1, {{0, 40 * K, true}, tail}},
      {"an empty block", {K, K, true}, 2, 1, {{K, K, true}, tail}},
  };
  for (const auto& c : cases) {
    auto job = JobWith(tail.End, {c.block, tail});
    // SplitBlock takes the block as it sits in the job's list and returns the number of parts it
    // now forms.
    EXPECT_EQ(job->SplitBlock(*job->Blocks[0], c.n), c.parts) << c.what;
    EXPECT_EQ(BlocksOf(*job), c.after) << c.what;
  }
}

// Positions past 2^31 and 2^32 are cut as any other: a position held in 32 bits would wrap.
TEST(SplitBlock, WorksTheSameBeyondTwoAndFourGiB) {
  struct Case {
    const char* what;
    std::int64_t size;
    R block;
    std::vector<R> after;
  };
  // 5 GiB is an even number of chunks, so its half, five / 2, is chunk-aligned. In the uneven
  // case, [five - 20K, five + 1000) touches 21 chunks: the step is 10, and the last part keeps 11.
  const std::int64_t two = 2 * GiB, four = 4 * GiB, five = 5 * GiB;
  const Case cases[] = {
      {"the whole of a 5 GiB file", five, {0, five, true},
       {{0, five / 2, true}, {five / 2, five, false}}},
      {"a range across 2 GiB", five, {two - 10 * K, two + 10 * K, true},
       {{two - 10 * K, two, true}, {two, two + 10 * K, false}}},
      {"a range across 4 GiB", five, {four - 10 * K, four + 10 * K, true},
       {{four - 10 * K, four, true}, {four, four + 10 * K, false}}},
      {"a start inside a chunk beyond 4 GiB", five, {four + 100, four + 20 * K, true},
       {{four + 100, four + 10 * K, true}, {four + 10 * K, four + 20 * K, false}}},
      {"the file's uneven end beyond 4 GiB", five + 1000, {five - 20 * K, five + 1000, true},
       {{five - 20 * K, five - 10 * K, true}, {five - 10 * K, five + 1000, false}}},
  };
  for (const auto& c : cases) {
    auto job = JobWith(c.size, {c.block});
    EXPECT_EQ(job->SplitBlock(*job->Blocks[0], 2), 2) << c.what;
    EXPECT_EQ(BlocksOf(*job), c.after) << c.what;
  }
  // The 10-chunk rule counts chunks beyond 4 GiB too.
  auto nine = JobWith(five, {{four + K, four + 10 * K, true}});
  EXPECT_EQ(nine->NextBlock(), nullptr);
  auto ten = JobWith(five, {{four, four + 10 * K, true}});
  const auto half = ten->NextBlock();
  ASSERT_NE(half, nullptr);
  EXPECT_EQ((R{half->StartPos, half->EndPos, half->Busy}), (R{four + 5 * K, four + 10 * K, false}));
}

TEST(NextBlock, HandsOutTheLargestFreeRangeOrHalfOfTheLargestBusyOne) {
  struct Case {
    const char* what;
    std::vector<R> blocks;
    bool expectBlock;
    R returned;             // when expectBlock
    std::vector<R> after;
  };
  // NextBlock returns the largest free, non-empty block unchanged, taking the first of equals and
  // leaving it not busy. Only when no such block exists does it halve the first of the largest
  // busy blocks that touch at least 10 chunks. In the last case, [2047, 18433) is only 16386
  // bytes, but it touches chunks 0 to 9, so it is cut at 5K.
  const Case cases[] = {
      {"no blocks", {}, false, {}, {}},
      {"busy blocks of 9 chunks at most give nothing",
       {{0, 9 * K, true}, {9 * K, 12 * K, true}}, false, {},
       {{0, 9 * K, true}, {9 * K, 12 * K, true}}},
      {"a busy block of 10 chunks is split into two halves of 5", {{0, 10 * K, true}}, true,
       {5 * K, 10 * K, false}, {{0, 5 * K, true}, {5 * K, 10 * K, false}}},
      {"the largest free block, the first of equal ones",
       {{0, 3 * K, false}, {3 * K, 8 * K, false}, {8 * K, 13 * K, false}}, true,
       {3 * K, 8 * K, false}, {{0, 3 * K, false}, {3 * K, 8 * K, false}, {8 * K, 13 * K, false}}},
      {"a short free block wins over a long busy one", {{0, 40 * K, true}, {40 * K, 40 * K + 1, false}},
       true, {40 * K, 40 * K + 1, false}, {{0, 40 * K, true}, {40 * K, 40 * K + 1, false}}},
      {"empty and inverted blocks are never taken", {{K, K, false}, {3 * K, 2 * K, false}}, false,
       {}, {{K, K, false}, {3 * K, 2 * K, false}}},
      {"of two equally long busy blocks the first is split",
       {{0, 10 * K, true}, {10 * K, 20 * K, true}}, true, {5 * K, 10 * K, false},
       {{0, 5 * K, true}, {5 * K, 10 * K, false}, {10 * K, 20 * K, true}}},
      {"the busy block is measured in chunks it touches",
       {{K - 1, 10 * K - 2047, true}}, true, {5 * K, 10 * K - 2047, false},
       {{K - 1, 5 * K, true}, {5 * K, 10 * K - 2047, false}}},
  };
  for (const auto& c : cases) {
    auto job = JobWith(100 * K, c.blocks);
    const auto b = job->NextBlock();
    ASSERT_EQ(b != nullptr, c.expectBlock) << c.what;
    if (b) {
      EXPECT_EQ((R{b->StartPos, b->EndPos, b->Busy}), c.returned) << c.what;
    }
    EXPECT_EQ(BlocksOf(*job), c.after) << c.what;
  }
}

// PickBlock returns the very record from Blocks. A free block is preferred; once both are busy it
// returns the 10-chunk busy one, but does not split it, so the list stays at two.
TEST(PickBlock, ReturnsTheBlockItselfWithoutChangingTheList) {
  auto job = JobWith(100 * K, {{0, 10 * K, true}, {10 * K, 11 * K, false}});
  EXPECT_EQ(job->PickBlock(), job->Blocks[1]);
  job->Blocks[1]->Busy = true;
  EXPECT_EQ(job->PickBlock(), job->Blocks[0]);
  EXPECT_EQ(job->Blocks.size(), 2u);
}

TEST(MergeBlocks, JoinsFreeRangesToTheRangeBeforeThem) {
  struct Case {
    const char* what;
    std::vector<R> before, after;
  };
  // The list is sorted by start, then a free block is folded into the block before it only when
  // that block is free too and ends where it starts. A busy block neither grows nor is absorbed,
  // and a gap keeps ranges apart.
  const Case cases[] = {
      {"a running block keeps its end; the released ranges behind it join each other",
       {{0, 100, true}, {100, 200, false}, {200, 300, false}},
       {{0, 100, true}, {100, 300, false}}},
      {"a busy block neither absorbs nor is absorbed",
       {{0, 100, false}, {100, 200, true}, {200, 300, false}},
       {{0, 100, false}, {100, 200, true}, {200, 300, false}}},
      {"a gap keeps ranges apart", {{0, 100, true}, {150, 200, false}},
       {{0, 100, true}, {150, 200, false}}},
      {"the list is sorted first", {{200, 300, false}, {0, 100, false}, {100, 200, false}},
       {{0, 300, false}}},
      {"free ranges join each other", {{0, 10, false}, {10, 20, false}}, {{0, 20, false}}},
      {"two busy neighbours stay two", {{0, 10, true}, {10, 20, true}},
       {{0, 10, true}, {10, 20, true}}},
      {"one block", {{0, 10, false}}, {{0, 10, false}}},
      {"none", {}, {}},
  };
  for (const auto& c : cases) {
    auto job = JobWith(1000, c.before);
    job->MergeBlocks();
    EXPECT_EQ(BlocksOf(*job), c.after) << c.what;
  }
}

// The earlier record is kept and its EndPos extended. Anyone holding that pointer therefore sees
// the merged range.
TEST(MergeBlocks, TheAbsorbingBlockStaysTheSameRecord) {
  auto job = JobWith(1000, {{0, 100, false}, {100, 200, false}});
  const auto first = job->Blocks[0];
  job->MergeBlocks();
  ASSERT_EQ(job->Blocks.size(), 1u);
  EXPECT_EQ(job->Blocks[0], first);
  EXPECT_EQ(first->EndPos, 200);
}

// Each byte depends on its absolute file position. Since 251 is prime and 7 is not a multiple of
// it, the values repeat only every 251 positions, so data stored at the wrong offset compares
// unequal.
std::string Pattern(std::int64_t from, std::int32_t n) {
  std::string s;
  for (std::int32_t i = 0; i < n; ++i) s.push_back(static_cast<char>((from + i) * 7 % 251));
  return s;
}

TEST(CommitData, StoresAtTheBlockOffsetCutsAtTheEndAndMarksCompletedChunks) {
  using O = TCommitResult::TOutcome;
  struct Case {
    const char* what;
    std::int64_t size;
    std::vector<R> blocks;  // the first is the connection's
    std::int32_t n;
    O outcome;
    std::int32_t bytes;
    std::int64_t startAfter;  // of the connection's block, when it stays
    std::int64_t markFrom, markTo;
    std::size_t blocksAfter;
  };
  // A chunk is marked stored once no block left in the list touches it. Crossing the end of [0,
  // 5000) stores only 5000 bytes and marks chunks 0 and 1; chunk 2 still overlaps [5000, 10K).
  // Reaching 2048 from position 100 marks chunk 0, because its first 100 bytes lie in no block.
  // BlockDone removes the finished block from the list.
  const Case cases[] = {
      {"inside the block", 10 * K, {{0, 10 * K, true}}, 3000, O::Stored, 3000, 3000, 0, 1, 1},
      {"crossing the block's end", 10 * K, {{0, 5000, true}, {5000, 10 * K, true}}, 6000,
       O::BlockDone, 5000, 0, 0, 2, 1},
      {"exactly the rest", 10 * K, {{K, 2 * K, true}}, K, O::BlockDone, K, 0, 1, 2, 0},
      {"the last byte of a file of uneven size", 5000, {{4096, 5000, true}}, 904, O::BlockDone,
       904, 0, 2, 3, 0},
      {"a few bytes inside one chunk", 10 * K, {{100, 10 * K, true}}, 10, O::Stored, 10, 110, 0,
       0, 1},
      {"reaching a chunk's end from inside it", 10 * K, {{100, 10 * K, true}}, K - 100,
       O::Stored, K - 100, K, 0, 1, 1},
      {"nothing", 10 * K, {{0, 10 * K, true}}, 0, O::Stored, 0, 0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    test::TTempDir dir;
    auto job = JobWith(c.size, c.blocks);
    job->FileName = dir.File("f");
    // BlockMap holds one entry per chunk, all unset at the start.
    job->BlockMap.assign(static_cast<std::size_t>(ChunkCount(c.size)), 0);
    // A nonzero start shows that CommitData adds to DoneBytes rather than recomputing it.
    job->DoneBytes = 100;  // what other blocks already brought
    ASSERT_TRUE(job->OpenPartFile()) << c.what;
    auto s = TSkimbler::Create(job->Handle(), 1);
    s->Block = job->Blocks[0];
    const std::int64_t start = s->Block->StartPos;
    TByteCounter counter;
    // 100 more bytes than committed are handed over, so anything written past the cut would appear
    // as nonzero bytes after it.
    const std::string data = Pattern(start, c.n + 100);
    const TCommitResult r = job->CommitData(*s, data.data(), c.n, &counter);
    EXPECT_EQ(r.Outcome, c.outcome) << c.what;
    EXPECT_EQ(r.Bytes, c.bytes) << c.what;
    EXPECT_EQ(r.MarkFrom, c.markFrom) << c.what;
    EXPECT_EQ(r.MarkTo, c.markTo) << c.what;
    EXPECT_EQ(job->Blocks.size(), c.blocksAfter) << c.what;
    if (c.outcome == O::BlockDone) {
      EXPECT_EQ(s->Block, nullptr) << c.what;
    } else {
      ASSERT_NE(s->Block, nullptr) << c.what;
      EXPECT_EQ(s->Block->StartPos, c.startAfter) << c.what;
    }
    EXPECT_EQ(job->Received, c.bytes) << c.what;
    EXPECT_EQ(job->DoneBytes, 100 + c.bytes) << c.what;
    EXPECT_EQ(counter.TotalReceived(), c.bytes) << c.what;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(job->BlockMap.size()); ++i)
      EXPECT_EQ(job->BlockMap[static_cast<std::size_t>(i)], i >= c.markFrom && i < c.markTo ? 1 : 0)
          << c.what << " chunk " << i;
    job->PartFile.Close();
    // The partial file is FileName plus ".wyn" and has the full file size from the start.
    const auto disk = ReadWholeFile(dir.File("f.wyn"));
    ASSERT_TRUE(disk) << c.what;
    ASSERT_EQ(disk->size(), static_cast<std::size_t>(c.size)) << c.what;
    EXPECT_EQ(disk->substr(static_cast<std::size_t>(start), static_cast<std::size_t>(c.bytes)),
              data.substr(0, static_cast<std::size_t>(c.bytes)))
        << c.what;
    // Nothing lands beyond the cut.
    const std::size_t after = static_cast<std::size_t>(start + c.bytes);
    // Only the range after the stored bytes is checked for zeros.
    EXPECT_EQ(disk->find_first_not_of('\0', after), std::string::npos) << c.what;
  }
}

// The partial file is sparse: only what is stored takes room.
TEST(CommitData, StoresAndMarksBeyondFourGiB) {
  test::TTempDir dir;
  const std::int64_t size = 5 * GiB + 1000;
  const std::int64_t at = 4 * GiB + 3 * K;  // chunk 2097155
  auto job = JobWith(size, {{at, size, true}});
  job->FileName = dir.File("big");
  // At 5 GiB + 1000, which is under 8 GiB, cells are single chunks.
  job->BlockMap.assign(static_cast<std::size_t>(CellCount(size)), 0);
  ASSERT_TRUE(job->OpenPartFile());
  auto s = TSkimbler::Create(job->Handle(), 1);
  s->Block = job->Blocks[0];
  const std::string data = Pattern(at, 5000);
  const TCommitResult r = job->CommitData(*s, data.data(), 5000, nullptr);
  EXPECT_EQ(r.Outcome, TCommitResult::TOutcome::Stored);
  // at is chunk-aligned at 4 GiB / 2048 + 3 = 2097155. 5000 bytes fill chunks 2097155 and 2097156
  // (4096 bytes) and reach 904 bytes into 2097157, which stays unmarked because the block still
  // covers it.
  EXPECT_EQ(r.MarkFrom, 2097155);
  EXPECT_EQ(r.MarkTo, 2097157);
  EXPECT_EQ(s->Block->StartPos, at + 5000);
  EXPECT_EQ(job->DoneBytes, 5000);
  // The last bytes of the file complete its last, short chunk.
  auto last = TSkimbler::Create(job->Handle(), 2);
  // The first block is cut short where the new one starts, so the two ranges do not overlap.
  job->Blocks[0]->EndPos = size - 1000;
  job->Blocks.push_back(std::make_shared<TBlockInfo>(TBlockInfo{size - 1000, size, true}));
  last->Block = job->Blocks[1];
  const std::string tail = Pattern(size - 1000, 1000);
  const TCommitResult e = job->CommitData(*last, tail.data(), 1000, nullptr);
  EXPECT_EQ(e.Outcome, TCommitResult::TOutcome::BlockDone);
  // The final 1000 bytes fill the last, short cell, so exactly that cell is marked.
  EXPECT_EQ(e.MarkFrom, CellCount(size) - 1);
  EXPECT_EQ(e.MarkTo, CellCount(size));
  job->PartFile.Close();
  EXPECT_EQ(FileSizeOf(dir.File("big.wyn")), size);
  EXPECT_EQ(ReadAt(dir.File("big.wyn"), at, 5000), data);
  EXPECT_EQ(ReadAt(dir.File("big.wyn"), size - 1000, 1000), tail);
}

// A file beyond 8 GiB has cells of 4096 bytes: one cell may hold the ends of two ranges,
// and it shows as stored only when both are.
TEST(CommitData, ACellOfALargeFileIsStoredOnlyWhenNoRangeTouchesIt) {
  test::TTempDir dir;
  const std::int64_t size = 10 * GiB;
  ASSERT_EQ(CellBytes(size), 2 * K);
  auto job = JobWith(size, {{0, K, true}, {K, size, true}});
  job->FileName = dir.File("huge");
  job->BlockMap.assign(static_cast<std::size_t>(CellCount(size)), 0);
  ASSERT_TRUE(job->OpenPartFile());
  auto a = TSkimbler::Create(job->Handle(), 1), b = TSkimbler::Create(job->Handle(), 2);
  a->Block = job->Blocks[0];
  b->Block = job->Blocks[1];
  // Cells here are 4096 bytes, two chunks each.
  const std::string data = Pattern(0, 20 * K);
  // b stores chunks 1 to 4: cell 0 still waits for a's chunk, cell 2 for b's own rest.
  TCommitResult r = job->CommitData(*b, data.data() + K, static_cast<std::int32_t>(4 * K), nullptr);
  EXPECT_EQ(r.MarkFrom, 1);
  EXPECT_EQ(r.MarkTo, 2);
  EXPECT_EQ(job->BlockMap[0], 0);
  // a's chunk completes cell 0.
  r = job->CommitData(*a, data.data(), static_cast<std::int32_t>(K), nullptr);
  EXPECT_EQ(r.Outcome, TCommitResult::TOutcome::BlockDone);
  EXPECT_EQ(r.MarkFrom, 0);
  EXPECT_EQ(r.MarkTo, 1);
  // Marks made one commit at a time must match the map derived from the remaining blocks.
  EXPECT_EQ(job->BlockMap, job->MapOfBlocks());
  job->PartFile.Close();
}

// A cell is one chunk up to 8 GiB, then doubles each time the size passes the next power of two:
// 1024 GiB gives 128K. CellCount never exceeds kMaxMapCells, and it equals the size divided by the
// cell, rounded up. For example, 5 GiB / 2048 = 2621440.
TEST(MapCells, OneChunkPerCellUpToEightGiBThenPowersOfTwo) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {0, K},
      {1, K},
      {5 * GiB, K},
      {8 * GiB, K},
      {8 * GiB + 1, 2 * K},
      {16 * GiB, 2 * K},
      {16 * GiB + 1, 4 * K},
      {1024 * GiB, 128 * K},
      {std::numeric_limits<std::int64_t>::max(), std::int64_t{1} << 41},
  };
  for (const auto& [size, cell] : cases) {
    EXPECT_EQ(CellBytes(size), cell) << size;
    EXPECT_LE(CellCount(size), kMaxMapCells) << size;
    if (size > 0) {
      EXPECT_EQ(CellCount(size), (size - 1) / cell + 1) << size;
    }
  }
  EXPECT_EQ(CellCount(5 * GiB), 2621440);
  EXPECT_EQ(CellCount(0), 0);
}

// Seven commits of 1000 bytes reach 6144: the last one stores only 144 bytes and ends the block,
// clearing s->Block and stopping the loop. The cap of 100 only bounds the loop.
TEST(CommitData, DoneBytesNeverExceedsTheFileSize) {
  test::TTempDir dir;
  auto job = JobWith(3 * K, {{0, 3 * K, true}});
  job->FileName = dir.File("f");
  job->BlockMap.assign(3, 0);
  ASSERT_TRUE(job->OpenPartFile());
  auto s = TSkimbler::Create(job->Handle(), 1);
  s->Block = job->Blocks[0];
  const std::string data = Pattern(0, 10 * K);
  for (int i = 0; i < 100 && s->Block; ++i) job->CommitData(*s, data.data(), 1000, nullptr);
  EXPECT_EQ(job->DoneBytes, 3 * K);
  EXPECT_EQ(job->Percent, 100);
  EXPECT_EQ(job->BlockMap, std::vector<std::uint8_t>(3, 1));
  EXPECT_TRUE(job->Blocks.empty());
}

// With no partial file open the write fails. Only Received grows: DoneBytes, the block's start,
// the map and the counter stay unchanged, and the connection keeps its block.
TEST(CommitData, AFailingWriteOnlyCountsTheReceivedBytes) {
  auto job = JobWith(10 * K, {{0, 10 * K, true}});
  job->BlockMap.assign(10, 0);  // no partial file is open
  auto s = TSkimbler::Create(job->Handle(), 1);
  s->Block = job->Blocks[0];
  TByteCounter counter;
  const std::string data(500, 'x');
  const TCommitResult r = job->CommitData(*s, data.data(), 500, &counter);
  EXPECT_EQ(r.Outcome, TCommitResult::TOutcome::WriteFailed);
  EXPECT_FALSE(r.Stored());
  EXPECT_EQ(job->Received, 500);
  EXPECT_EQ(job->DoneBytes, 0);
  EXPECT_EQ(job->Blocks[0]->StartPos, 0);
  EXPECT_EQ(job->BlockMap, std::vector<std::uint8_t>(10, 0));
  EXPECT_EQ(counter.TotalReceived(), 0);
  EXPECT_EQ(s->Block, job->Blocks[0]);
}

// NoBlock is returned for a connection without a block, for a record that is not in Blocks even
// when its range matches, and for a negative length. In every such case nothing is counted.
TEST(CommitData, AConnectionWithoutABlockOfTheJobStoresNothing) {
  test::TTempDir dir;
  auto job = JobWith(10 * K, {{0, 10 * K, true}});
  job->FileName = dir.File("f");
  ASSERT_TRUE(job->OpenPartFile());
  auto s = TSkimbler::Create(job->Handle(), 1);
  const std::string data(500, 'x');
  EXPECT_EQ(job->CommitData(*s, data.data(), 500, nullptr).Outcome, TCommitResult::TOutcome::NoBlock);
  s->Block = std::make_shared<TBlockInfo>(TBlockInfo{0, 10 * K, true});  // not one of Blocks
  EXPECT_EQ(job->CommitData(*s, data.data(), 500, nullptr).Outcome, TCommitResult::TOutcome::NoBlock);
  s->Block = job->Blocks[0];
  EXPECT_EQ(job->CommitData(*s, data.data(), -1, nullptr).Outcome, TCommitResult::TOutcome::NoBlock);
  EXPECT_EQ(job->Received, 0);
  EXPECT_EQ(job->DoneBytes, 0);
}

// All blocks are replaced by one busy block over the whole file, which is returned. The map keeps
// its length but is cleared.
TEST(ResetBlocks, OneBusyBlockOverTheFileAndAnEmptyMap) {
  auto job = JobWith(5000, {{0, 100, false}, {200, 300, true}});
  job->BlockMap = {1, 1, 1};
  const auto b = job->ResetBlocks();
  EXPECT_EQ(BlocksOf(*job), (std::vector<R>{{0, 5000, true}}));
  EXPECT_EQ(job->Blocks[0], b);
  EXPECT_EQ(job->BlockMap, std::vector<std::uint8_t>(3, 0));
}

TEST(BuildBlockMap, DerivesMapDoneBytesAndPercentFromTheMissingRanges) {
  struct Case {
    const char* what;
    TJobState state;
    std::int32_t size;
    std::vector<R> blocks;
    std::vector<std::uint8_t> map;
    std::int32_t done;
    int percent;
  };
  // In "two ranges" chunks 1 to 3 are touched by missing bytes, so 10240 - 2048 - 2192 = 6000
  // bytes are done, and 58.6% shows as 59. With no size, the map stays empty and DoneBytes keeps
  // its 77.
  const Case cases[] = {
      // A finished job keeps no map; it is made when shown.
      {"finished", TJobState::jsFinished, 5000, {{0, 10, false}}, {}, 5000, 100},
      {"unknown size", TJobState::jsStopped, 0, {}, {}, 77, 0},
      {"two ranges", TJobState::jsStopped, 5 * K, {{K, 2 * K, false}, {6000, 4 * K, false}},
       {1, 0, 0, 0, 1}, 5 * K - K - (4 * K - 6000), 59},
      {"the uneven last chunk", TJobState::jsStopped, 5000, {{4000, 5000, false}}, {1, 0, 0},
       4000, 80},
      {"nothing stored", TJobState::jsStopped, 5000, {{0, 5000, false}}, {0, 0, 0}, 0, 0},
      {"complete but not finished", TJobState::jsError, 4 * K, {}, {1, 1, 1, 1}, 4 * K, 100},
  };
  for (const auto& c : cases) {
    auto job = JobWith(c.size, c.blocks);
    job->State = c.state;
    // A marker value shows whether BuildBlockMap recomputes DoneBytes or leaves it.
    job->DoneBytes = 77;
    job->BuildBlockMap();
    EXPECT_EQ(job->BlockMap, c.map) << c.what;
    // For a finished job the map is made only for the view: 5000 bytes give 3 chunks, all set.
    if (c.state == TJobState::jsFinished)
      EXPECT_EQ(job->BlockMapForView(), std::vector<std::uint8_t>(3, 1)) << c.what;
    else
      EXPECT_EQ(job->BlockMapForView(), c.map) << c.what;
    EXPECT_EQ(job->DoneBytes, c.done) << c.what;
    EXPECT_EQ(job->Percent, c.percent) << c.what;
  }
}

}  // namespace
}  // namespace nsk
