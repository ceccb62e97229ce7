// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/view.h"
#include "engine/windowpost.h"

namespace nsk::ui {

// The window's end of the engine's seam, without Qt. The engine's threads call its view
// operations and post its window messages from any thread; each call is kept as a value, in
// call order, and the window's thread applies them all to its own view and window post with
// Drain. Nothing here waits for the window: a call takes a short leaf lock and returns.
//
// High-rate calls are merged while they wait, so that the window repaints at most once per
// drain and never works through a backlog: the info values of one job replace the waiting
// ones of that job (unless the info list was cleared or showed another job in between), cell
// changes of one job's block map join the waiting batch of that job (unless the map was
// loaded, cleared or marked in between), and the running-jobs hint, the action flags, the
// activity and the progress snapshot replace their waiting value. The end state always
// arrives: a merged value is the newest one.
class TViewQueue final : public TView, public TWindowPost {
 public:
  // wake is called, on the calling engine thread, whenever the queue turns from empty to not
  // empty; the window then schedules a Drain on its own thread.
  explicit TViewQueue(std::function<void()> wake);
  TViewQueue(const TViewQueue&) = delete;
  TViewQueue& operator=(const TViewQueue&) = delete;

  // The window's thread: applies every waiting call, in order, and returns how many there
  // were after merging.
  std::size_t Drain(TView& view, TWindowPost& post);
  // Calls waiting now (for tests and the latency bench).
  std::size_t Pending() const;

  // --- TWindowPost ---
  void Post(TWindowMessage message) override;

  // --- TView ---
  void BeginTreeUpdate() override;
  void EndTreeUpdate() override;
  void ClearTree() override;
  void AddJobNode(TJobNodeView node) override;
  void RemoveJobNode(TJobId job) override;
  void RemoveSkimblerNodes(TJobId job) override;
  void UpdateJobNode(TJobNodeView node) override;
  void RefreshJobNode(TJobNodeView node) override;
  void ShowJobPriority(TJobId job, int priority) override;
  void AddSkimblerNode(TSkimblerNodeView node) override;
  void RemoveSkimblerNode(TSkimblerId skimbler) override;
  void UpdateSkimblerNode(TSkimblerNodeView node) override;
  void ShowJobInfo(TJobInfoValues info) override;
  void ClearJobInfo() override;
  void CheckPriorityItem(int priority) override;
  void RebuildCopyURLMenu(std::vector<std::string> urls) override;
  void ShowSkimblerLog(TSkimblerId skimbler, std::vector<TLogLine> lines) override;
  void AppendLogLine(TSkimblerId skimbler, TLogLine line) override;
  void ShowInfoPage() override;
  void LoadBlockMap(TJobId job, std::vector<std::uint8_t> map) override;
  void ClearBlockMap() override;
  void MarkSkimblerCells(TJobId job, std::vector<TBlockCell> cells) override;
  void SetBlockCell(TJobId job, std::int64_t index, TCellValue value) override;
  void SetBlockCells(TJobId job, std::int64_t from, std::int64_t to, TCellValue value) override;
  void ShowTransferRate(std::int64_t bytesLastSecond, std::int64_t totalReceived) override;
  void ShowActivity(bool active) override;
  void SetActionFlags(TActionFlags flags) override;
  void ShowRunningHints(std::vector<std::string> lines) override;
  void ShowProgress(TProgressSnapshot progress) override;
  void ShowJobEnd(TJobProgress end) override;
  void AskFileExists(TFileQuestion question) override;
  void WithdrawQuestion(TQuestionId question) override;
  void ShowEditJobDialog(TJobEdit job) override;
  void CopyToClipboard(std::string text) override;
  void OpenFile(std::string path) override;
  void ExploreFolder(std::string folder) override;

 private:
  // What a waiting call may merge with.
  enum class TKind : std::uint8_t {
    Other,
    Info,      // ShowJobInfo; key: the job
    InfoWall,  // ClearJobInfo: no info value merges across it
    Cells,     // cell changes; key: the job
    MapWall,   // LoadBlockMap, ClearBlockMap, MarkSkimblerCells: no cell merges across it
    Hints,
    Flags,
    Activity,
    Progress,
  };
  struct TCellRun {
    std::int64_t From = 0;
    std::int64_t To = 0;  // exclusive
    TCellValue Value = TCellValue::Missing;
  };
  using TApply = std::function<void(TView&, TWindowPost&)>;
  struct TEntry {
    TKind Kind = TKind::Other;
    std::uint64_t Key = 0;
    TApply Apply;
    std::vector<TCellRun> Cells;  // Kind Cells: the batch, applied in order
  };

  void Push(TKind kind, std::uint64_t key, TApply apply);
  // Replaces the waiting call of this kind (and key) with apply when nothing in between
  // forbids it; false when there is none to replace.
  bool Replace(TKind kind, std::uint64_t key, TApply& apply, TKind wall);
  void AddCells(TJobId job, TCellRun run);

  const std::function<void()> wake_;
  mutable std::mutex lock_;  // leaf: guards entries_
  std::deque<TEntry> entries_;
};

}  // namespace nsk::ui
