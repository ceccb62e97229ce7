// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/bytecounter.h"
#include "engine/handle.h"
#include "engine/partfile.h"
#include "engine/skimbler.h"
#include "engine/states.h"
#include "engine/threadlinks.h"
#include "engine/urlinfo.h"
#include "platform/datetime.h"
#include "settings/proxyinfo.h"

namespace nsk {

// One missing byte range [StartPos, EndPos) of the file.
struct TBlockInfo {
  std::int64_t StartPos = 0;
  std::int64_t EndPos = 0;
  bool Busy = false;

  std::int64_t Length() const { return EndPos - StartPos; }
};

// What a connection is to do in the attempt it starts (see TJob::BeginAttempt).
enum class TAttemptKind {
  NoWork,     // nothing to do: the connection ends
  LearnSize,  // no block: fetch from byte 0 to learn the size
  Restart,    // no mirror resumes: the whole file is one new busy block, fetch from byte 0
  Block,      // a block was taken: fetch from its StartPos
};

struct TAttempt {
  TAttemptKind Kind = TAttemptKind::NoWork;
  std::int32_t URLIndex = -1;
  std::int64_t StartPos = 0;  // where the request starts
  // The connection whose range was cut short to make this one's (a take-over), if any: its
  // worker is to be told, so that it stops at its new end at once.
  std::shared_ptr<TSkimbler> TakenFrom;

  bool GoesAhead() const { return Kind != TAttemptKind::NoWork; }
};

// What CommitData did with a packet.
struct TCommitResult {
  enum class TOutcome {
    Stored,       // the bytes were stored; the block continues at its new StartPos
    BlockDone,    // the bytes completed the block: it was removed, the connection has no
                  // block any more and should end its transfer
    WriteFailed,  // no partial file or the write failed: log "写文件错误" as ltError and end
                  // the transfer; only Received has grown
    NoBlock,      // the connection has no block (or it is no longer one of the job's): nothing
                  // was stored
  };
  TOutcome Outcome = TOutcome::NoBlock;
  std::int32_t Bytes = 0;     // bytes taken from the packet (cut at the block's end)
  std::int64_t MarkFrom = 0;  // cells [MarkFrom, MarkTo) of the map became 1
  std::int64_t MarkTo = 0;

  bool Stored() const { return Outcome == TOutcome::Stored || Outcome == TOutcome::BlockDone; }
};

// A job: one remote file, its mirrors, its missing ranges, block map and connections. Every
// field except Handle() is guarded by Lock; callers that also hold the job list's lock take
// that one first, and nobody holds two job locks at once.
class TJob final {
  struct TPassKey {};

 public:
  // A new job (state jsStopped) owned by the caller until it is handed to the job list.
  static std::shared_ptr<TJob> Create();
  // The same with a number taken from NewHandleId() before (a job a front end described).
  static std::shared_ptr<TJob> Create(std::uint64_t id);
  explicit TJob(TPassKey);
  TJob(const TJob&) = delete;
  TJob& operator=(const TJob&) = delete;

  // The job's lock: re-entrant, like the critical section it stands for.
  mutable std::recursive_mutex Lock;
  void Enter() const { Lock.lock(); }
  void Leave() const { Lock.unlock(); }
  [[nodiscard]] std::unique_lock<std::recursive_mutex> Guard() const {
    return std::unique_lock(Lock);
  }

  const JobHandle& Handle() const { return handle_; }

  std::int64_t Received = 0;        // bytes received since the last start
  std::int64_t ReceivedAtTick = 0;  // Received at the previous one-second tick
  std::vector<TURLInfo> URLs;       // in rank order
  std::string FileName;             // full path of the target file
  std::string Category;
  std::string Name;                 // file-name part of FileName
  std::int64_t FileSize = 0;        // 0 = unknown
  TDateTime FileDate = kNoDate;
  std::uint8_t Percent = 0;
  std::int64_t DoneBytes = 0;       // bytes already stored in the partial file
  std::int64_t CurrentSpeed = 0;    // bytes per second
  std::int64_t AverageSpeed = 0;
  TDateTime Elapsed = 0;
  TDateTime Remaining = 0;
  bool AutoSkimblers = false;
  std::int32_t SkimblerCount = 3;   // 1..20
  std::int32_t Errors = 0;
  std::string Comment;
  TResumeState ResumeState = TResumeState::rsUnknown;
  TJobState State = TJobState::jsStopped;
  bool TreeNode = false;            // the view shows a node for this job
  std::shared_ptr<TJobThreadLink> Thread;  // the job thread while the job runs
  TDateTime BeginTime = kNoDate;
  TDateTime EndTime = kNoDate;
  // One byte per map cell (see CellBytes): 1 stored, 0 missing; held only while the job runs
  // (a list of large files would otherwise hold a byte per 2 KiB of each). The map of a job
  // that does not run is made from its missing ranges when it is shown.
  std::vector<std::uint8_t> BlockMap;
  bool AlwaysRetry = false;
  std::int32_t MaxErrors = 10;
  std::uint8_t RetryDelay = 5;      // seconds
  std::uint8_t Priority = 3;        // 0 = never started by the queue, 1..5
  std::int32_t StartCount = 0;
  std::vector<std::shared_ptr<TSkimbler>> Skimblers;   // owned
  std::vector<std::shared_ptr<TBlockInfo>> Blocks;     // owned, sorted by StartPos
  TPartFile PartFile;
  bool Probing = false;
  bool AllStarted = false;
  // The information file read with the list was damaged: the size was forgotten, and the
  // next start fetches the file again from byte 0 into the job's own partial file.
  bool InfoFileDamaged = false;

  std::string PartFileName() const { return FileName + ".wyn"; }
  std::string InfoFileName() const { return FileName + ".ji"; }
  // The first URL's text, empty when the job has none.
  std::string FirstURL() const;

  // --- partial file and progress ---
  bool OpenPartFile();
  void AddReceived(std::int64_t n);
  // Once a second, after Elapsed was set to now - BeginTime.
  void UpdateRates();
  // DoneBytes and Percent from Blocks (after loading): all of the size for a finished job.
  void CountDone();
  // CountDone, and BlockMap made from Blocks (when a run starts); a finished job gets its
  // figures and no map.
  void BuildBlockMap();
  // Frees the map's memory (a run ended).
  void ReleaseBlockMap();
  // The map as the block display shows it: BlockMap while the job runs, else made from
  // Blocks; all stored for a finished job.
  std::vector<std::uint8_t> BlockMapForView() const;
  // A map made from Blocks: 1 where no missing range touches the cell.
  std::vector<std::uint8_t> MapOfBlocks() const;
  // The map cell that holds the byte at pos.
  std::int64_t MapCellOf(std::int64_t pos) const { return pos / CellBytes(FileSize); }
  // Percent := DoneBytes / FileSize in whole percent (0 while the size is unknown).
  void UpdatePercent();

  // --- blocks ---
  // Blocks := one busy block over the whole file; BlockMap := all zero. Returns that block.
  std::shared_ptr<TBlockInfo> ResetBlocks();
  std::shared_ptr<TBlockInfo> PickBlock() const;
  std::shared_ptr<TBlockInfo> NextBlock();
  // Cuts b (one of Blocks) into up to n parts of at least 5 chunks; returns the parts made.
  std::int32_t SplitBlock(TBlockInfo& b, std::int32_t n);
  // Some range is being fetched by a connection.
  bool AnyBusyBlock() const;
  // The end game: a connection that is much slower than the others (see blocks.cpp) gives
  // the rest of its range, from where it could no longer finish first, to asker. Returns the
  // new busy block for asker, or null; victim is the connection cut short.
  std::shared_ptr<TBlockInfo> TakeOver(const TSkimbler& asker, TRateMeter::Clock::time_point now,
                                       std::shared_ptr<TSkimbler>& victim);
  // Whether TakeOver would find a range to take now.
  bool CanTakeOver(const TSkimbler& asker, TRateMeter::Clock::time_point now) const;
  void MergeBlocks();
  void SortBlocks();
  void ClearBlocks() { Blocks.clear(); }
  // Stores n bytes that arrived for the connection's block; the byte counter (if given)
  // grows by what was stored.
  TCommitResult CommitData(TSkimbler& s, const char* data, std::int32_t n,
                           TByteCounter* counter);

  // --- mirrors ---
  std::int32_t ChooseURL() const;
  bool UsesHttp(std::int32_t index) const;
  TResumeState UpdateResumeState();
  bool AnyURLInUse() const;
  bool AllURLsFailed() const;
  void RankURLs();
  // Marks URL index failed when exactly one connection uses it, then UpdateResumeState.
  void MarkURLFailed(std::int32_t index);
  // Whether s, receiving from a mirror measured at under a quarter of the best other usable
  // mirror's speed, is to give its range back so that a faster mirror serves it.
  bool ShouldHandBack(const TSkimbler& s, TRateMeter::Clock::time_point now) const;

  // --- a connection takes and returns work ---
  // Chooses a mirror and a range for s; sets s.URLIndex and s.Block. When the attempt goes
  // ahead the URL's Users and Uses grow by one.
  // When no free range is left, a range of a much slower connection is taken over before a
  // busy range is split (see TakeOver).
  TAttempt BeginAttempt(TSkimbler& s,
                        TRateMeter::Clock::time_point now = TRateMeter::Clock::now());
  // The attempt of s ended: the URL's Users shrinks, s.URLIndex := -1, its block (if any)
  // is released and merged, s.State := ssIdle. Returns the released block's StartPos.
  std::optional<std::int64_t> EndAttempt(TSkimbler& s,
                                         TRateMeter::Clock::time_point now = TRateMeter::Clock::now());

  // --- run bookkeeping ---
  void ResetForStart(TDateTime now = Now());

  // --- connections ---
  void AddSkimbler(std::shared_ptr<TSkimbler> s) { Skimblers.push_back(std::move(s)); }
  std::shared_ptr<TSkimbler> FindSkimbler(const SkimblerHandle& h) const;
  std::shared_ptr<TSkimbler> FindSkimbler(TSkimblerId id) const;
  // Takes the record out of Skimblers; the caller frees it by dropping the pointer.
  std::shared_ptr<TSkimbler> RemoveSkimbler(const SkimblerHandle& h);

  // --- job information file (FileName + ".ji") ---
  // Nothing when FileSize is 0; deletes the file of a finished job; otherwise writes it.
  // False when the write failed (the previous file then stays as it was).
  bool SaveInfoFile();
  // Reads the information file; see infofile.cpp for the rules.
  bool LoadInfoFile(bool withURLs);
  bool LoadInfoFileFrom(const std::string& path, bool withURLs);

 private:
  struct TTakeOver {
    std::shared_ptr<TSkimbler> Victim;
    std::int64_t At = 0;  // the victim's new end
  };
  TTakeOver FindTakeOver(const TSkimbler& asker, TRateMeter::Clock::time_point now) const;
  // Marks the map cells that bytes [begin, end), just stored, completed.
  void MarkStored(std::int64_t begin, std::int64_t end, TCommitResult& r);

  JobHandle handle_;
};

}  // namespace nsk
