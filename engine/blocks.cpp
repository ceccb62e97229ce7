// SPDX-License-Identifier: GPL-2.0-or-later
// The range allocator of a job: which missing range a connection gets, how a busy range is
// shared, how released ranges join again, and how received bytes are stored.
#include <algorithm>

#include "engine/job.h"

namespace nsk {
namespace {

// A busy block is split for another connection only when it spans this many chunks.
constexpr std::int32_t kMinSplitChunks = 10;
// Every part of a split keeps at least this many chunks.
constexpr std::int32_t kMinPartChunks = 5;
// A connection is much slower than the others when its rate is under 1/kSlowFactor of the
// best rate among them. Then a connection that takes the rest of its range finishes it in a
// quarter of the time or less, which pays for a new request and the bytes the slow one
// still had in flight, while the ordinary differences between connections of one server
// (a factor of two or so) never set it off.
constexpr std::int64_t kSlowFactor = 4;
// ... and when it would still need more than this to finish its range: what it is about to
// complete is left to it.
constexpr std::chrono::milliseconds kWorthTakingOver{1000};

std::int64_t SpannedChunks(const TBlockInfo& b) {
  return ChunkOf(b.EndPos - 1) - ChunkOf(b.StartPos) + 1;
}

}  // namespace

std::shared_ptr<TBlockInfo> TJob::ResetBlocks() {
  auto b = std::make_shared<TBlockInfo>(TBlockInfo{0, FileSize, true});
  Blocks.clear();
  Blocks.push_back(b);
  BlockMap.assign(static_cast<std::size_t>(CellCount(FileSize)), 0);
  return b;
}

void TJob::SortBlocks() {
  std::stable_sort(Blocks.begin(), Blocks.end(),
                   [](const auto& a, const auto& b) { return a->StartPos < b->StartPos; });
}

std::shared_ptr<TBlockInfo> TJob::PickBlock() const {
  std::shared_ptr<TBlockInfo> free, busy;
  std::int64_t freeLen = 0, busyLen = 0;
  for (const auto& b : Blocks) {
    const std::int64_t len = b->Length();
    if (len <= 0) continue;
    if (!b->Busy && len > freeLen) {
      free = b;
      freeLen = len;
    } else if (b->Busy && len > busyLen) {
      busy = b;
      busyLen = len;
    }
  }
  if (free) return free;
  if (busy && SpannedChunks(*busy) >= kMinSplitChunks) return busy;
  return nullptr;
}

std::shared_ptr<TBlockInfo> TJob::NextBlock() {
  auto p = PickBlock();
  if (!p || !p->Busy) return p;
  return SplitBlock(*p, 2) == 2 ? PickBlock() : nullptr;
}

bool TJob::AnyBusyBlock() const {
  return std::any_of(Blocks.begin(), Blocks.end(),
                     [](const auto& b) { return b->Busy && b->Length() > 0; });
}

TJob::TTakeOver TJob::FindTakeOver(const TSkimbler& asker,
                                   TRateMeter::Clock::time_point now) const {
  TTakeOver best;
  // Ranges are only taken over from mirrors that serve ranges: the taker asks for the rest.
  if (ResumeState != TResumeState::rsResumable || FileSize <= 0) return best;
  double bestWait = 0;
  for (const auto& c : Skimblers) {
    if (c.get() == &asker || !c->Block || !c->Block->Busy || !c->Meter.Active()) continue;
    const TBlockInfo& b = *c->Block;
    const std::int64_t left = b.Length();
    if (left <= 0 || std::find(Blocks.begin(), Blocks.end(), c->Block) == Blocks.end()) continue;
    const std::int64_t rate = c->Meter.Rate(now);
    if (rate < 0) continue;  // not measured long enough
    // The best rate of the others: the asker's last attempt and every other connection that
    // receives now.
    std::int64_t reference = asker.Meter.Active() ? -1 : asker.Meter.Rate(now);
    for (const auto& d : Skimblers)
      if (d != c && d.get() != &asker && d->Meter.Active())
        reference = std::max(reference, d->Meter.Rate(now));
    if (reference <= 0 || rate * kSlowFactor >= reference) continue;
    const double wait = static_cast<double>(left) / static_cast<double>(std::max<std::int64_t>(rate, 1));
    if (wait * 1000.0 <= static_cast<double>(kWorthTakingOver.count()) || wait <= bestWait)
      continue;
    // The slow connection keeps what it fetches while the taker fetches the rest, on the chunk
    // grid; when that is less than a chunk it keeps nothing.
    const double keep = static_cast<double>(left) * static_cast<double>(rate) /
                        static_cast<double>(rate + reference);
    std::int64_t at = b.StartPos;
    if (keep >= static_cast<double>(kChunkSize)) {
      const auto cut = b.StartPos + static_cast<std::int64_t>(keep);
      at = (cut + kChunkSize - 1) / kChunkSize * kChunkSize;
    }
    if (at >= b.EndPos) continue;
    bestWait = wait;
    best.Victim = c;
    best.At = at;
  }
  return best;
}

bool TJob::CanTakeOver(const TSkimbler& asker, TRateMeter::Clock::time_point now) const {
  return FindTakeOver(asker, now).Victim != nullptr;
}

std::shared_ptr<TBlockInfo> TJob::TakeOver(const TSkimbler& asker,
                                           TRateMeter::Clock::time_point now,
                                           std::shared_ptr<TSkimbler>& victim) {
  const TTakeOver t = FindTakeOver(asker, now);
  if (!t.Victim) return nullptr;
  victim = t.Victim;
  auto& old = victim->Block;
  auto taken = std::make_shared<TBlockInfo>(TBlockInfo{t.At, old->EndPos, true});
  old->EndPos = t.At;
  if (old->Length() <= 0) {
    // Nothing is left to the slow connection: its range is gone, and its next store finds
    // no block and ends its transfer.
    Blocks.erase(std::find(Blocks.begin(), Blocks.end(), old));
    old.reset();
  }
  Blocks.push_back(taken);
  SortBlocks();
  return taken;
}

std::int32_t TJob::SplitBlock(TBlockInfo& b, std::int32_t n) {
  if (n < 2 || b.Length() <= 0) return 1;
  const std::int64_t c0 = ChunkOf(b.StartPos);
  const std::int64_t chunks = ChunkOf(b.EndPos - 1) - c0 + 1;
  std::int32_t k = n;
  std::int64_t step = 0;
  for (; k > 1; --k) {
    step = chunks / k;
    if (step >= kMinPartChunks) break;
  }
  if (k <= 1) return 1;
  const std::int64_t oldEnd = b.EndPos;
  b.EndPos = (c0 + step) * kChunkSize;
  std::int64_t pos = b.EndPos;
  for (std::int32_t i = 0; i < k - 2; ++i) {
    Blocks.push_back(std::make_shared<TBlockInfo>(TBlockInfo{pos, pos + step * kChunkSize, false}));
    pos += step * kChunkSize;
  }
  Blocks.push_back(std::make_shared<TBlockInfo>(TBlockInfo{pos, oldEnd, false}));
  SortBlocks();
  return k;
}

void TJob::MarkStored(std::int64_t begin, std::int64_t end, TCommitResult& r) {
  if (BlockMap.empty() || begin >= end) return;
  const std::int64_t cell = CellBytes(FileSize);
  const auto cells = static_cast<std::int64_t>(BlockMap.size());
  // Cells the stored bytes touched; a cell is stored once no missing range touches it
  // (the same rule as MapOfBlocks). The first cell may begin before the bytes and the last
  // end after them: another connection's range may still hold bytes of either, and a cell
  // larger than a chunk may hold the ends of several ranges.
  std::int64_t from = begin / cell;
  std::int64_t to = std::min((end - 1) / cell + 1, cells);
  const auto untouched = [&](std::int64_t c) {
    const std::int64_t lo = c * cell, hi = lo + cell;
    return std::none_of(Blocks.begin(), Blocks.end(), [&](const auto& b) {
      return b->Length() > 0 && b->StartPos < hi && b->EndPos > lo;
    });
  };
  if (from < to && !untouched(from)) ++from;
  if (from < to && !untouched(to - 1)) --to;
  if (from < to) {
    std::fill(BlockMap.begin() + from, BlockMap.begin() + to, 1);
    r.MarkFrom = from;
    r.MarkTo = to;
  }
}

void TJob::MergeBlocks() {
  SortBlocks();
  // Each block absorbs the free blocks that follow it without a gap, except a busy block whose
  // connection asked its server for its range up to its end only: it would stop there with
  // the absorbed bytes its own, so they stay free for the next connection asking. A busy block
  // whose request runs on to the file's end (from byte 0, or FTP) streams on into them.
  const auto absorbs = [this](const TBlockInfo& b) {
    if (!b.Busy) return true;
    return std::any_of(Skimblers.begin(), Skimblers.end(), [&b](const auto& s) {
      return s->Block.get() == &b && !s->BoundedRequest;
    });
  };
  std::vector<std::shared_ptr<TBlockInfo>> kept;
  kept.reserve(Blocks.size());
  for (auto& b : Blocks) {
    if (!kept.empty() && !b->Busy && kept.back()->EndPos == b->StartPos && absorbs(*kept.back())) {
      kept.back()->EndPos = b->EndPos;
      continue;
    }
    kept.push_back(std::move(b));
  }
  Blocks = std::move(kept);
}

TCommitResult TJob::CommitData(TSkimbler& s, const char* data, std::int32_t n,
                               TByteCounter* counter) {
  TCommitResult r;
  const auto block = s.Block;
  if (!block || n < 0 ||
      std::find(Blocks.begin(), Blocks.end(), block) == Blocks.end())
    return r;  // NoBlock
  TBlockInfo& b = *block;
  // Bytes beyond the block's end belong to another connection's range: drop them.
  const std::int64_t remaining = std::max<std::int64_t>(0, b.EndPos - b.StartPos);
  if (n >= remaining) n = static_cast<std::int32_t>(remaining);
  r.Bytes = n;
  AddReceived(n);
  if (!PartFile.WriteAt(b.StartPos, data, static_cast<std::size_t>(n))) {
    r.Outcome = TCommitResult::TOutcome::WriteFailed;
    return r;
  }
  const std::int64_t begin = b.StartPos;
  const std::int64_t end = begin + n;
  if (n == remaining) {
    Blocks.erase(std::find(Blocks.begin(), Blocks.end(), block));
    s.Block.reset();
    r.Outcome = TCommitResult::TOutcome::BlockDone;
  } else {
    b.StartPos += n;
    r.Outcome = TCommitResult::TOutcome::Stored;
  }
  MarkStored(begin, end, r);
  DoneBytes = std::min(DoneBytes + n, std::max<std::int64_t>(FileSize, 0));
  UpdatePercent();
  if (counter) counter->Add(n);
  return r;
}

}  // namespace nsk
