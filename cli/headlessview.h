// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/view.h"
#include "engine/windowpost.h"
#include "platform/threadqueue.h"

namespace nsk::cli {

// Thread messages from the engine's threads to the command's own thread.
enum class TFrontMessage : std::uint32_t {
  Window = 1,      // payload: TWindowMessage
  FileExists = 2,  // payload: TFileQuestion
  FilterPass = 3,  // the scheduler finished applying a view filter
  Progress = 4,    // payload: TProgressSnapshot
  JobEnd = 5,      // payload: TJobProgress
  Withdrawn = 6,   // payload: TQuestionId
};

// The view of the headless front end. This is where the engine's threads cross to the
// command's thread: what the command shows or acts on (the progress once a second, each
// job's end, the file-exists question and its withdrawal, the end of a filter pass, which
// tells that every command posted before it was handled) is posted to its queue as a value,
// in the order the engine made the calls; what only a window draws (tree, info list, log
// list, block map) is dropped. No call takes a lock of the engine or waits.
class THeadlessView final : public TView {
 public:
  explicit THeadlessView(TThreadId frontEnd) : frontEnd_(frontEnd) {}

  void BeginTreeUpdate() override {}
  void EndTreeUpdate() override;
  void ClearTree() override { cleared_.store(true); }
  void AddJobNode(TJobNodeView) override {}
  void RemoveJobNode(TJobId) override {}
  void RemoveSkimblerNodes(TJobId) override {}
  void UpdateJobNode(TJobNodeView) override {}
  void RefreshJobNode(TJobNodeView) override {}
  void ShowJobPriority(TJobId, int) override {}
  void AddSkimblerNode(TSkimblerNodeView) override {}
  void RemoveSkimblerNode(TSkimblerId) override {}
  void UpdateSkimblerNode(TSkimblerNodeView) override {}

  void ShowJobInfo(TJobInfoValues) override {}
  void ClearJobInfo() override {}
  void CheckPriorityItem(int) override {}
  void RebuildCopyURLMenu(std::vector<std::string>) override {}
  void ShowSkimblerLog(TSkimblerId, std::vector<TLogLine>) override {}
  void AppendLogLine(TSkimblerId, TLogLine) override {}
  void ShowInfoPage() override {}

  void LoadBlockMap(TJobId, std::vector<std::uint8_t>) override {}
  void ClearBlockMap() override {}
  void MarkSkimblerCells(TJobId, std::vector<TBlockCell>) override {}
  void SetBlockCell(TJobId, std::int64_t, TCellValue) override {}
  void SetBlockCells(TJobId, std::int64_t, std::int64_t, TCellValue) override {}

  void ShowTransferRate(std::int64_t, std::int64_t) override {}
  void ShowActivity(bool) override {}
  void SetActionFlags(TActionFlags) override {}
  void ShowRunningHints(std::vector<std::string>) override {}
  void ShowProgress(TProgressSnapshot progress) override;
  void ShowJobEnd(TJobProgress end) override;

  void AskFileExists(TFileQuestion question) override;
  void WithdrawQuestion(TQuestionId question) override;
  void ShowEditJobDialog(TJobEdit) override {}
  void CopyToClipboard(std::string) override {}
  void OpenFile(std::string) override {}
  void ExploreFolder(std::string) override {}

 private:
  template <class T>
  void Send(TFrontMessage kind, T value) {
    TThreadQueue::Post(frontEnd_, static_cast<std::uint32_t>(kind), 0, 0,
                       MakePayload(std::move(value)));
  }

  const TThreadId frontEnd_;
  std::atomic<bool> cleared_{false};
};

// The window post of the headless front end: every message goes to the command's thread.
class THeadlessPost final : public TWindowPost {
 public:
  explicit THeadlessPost(TThreadId frontEnd) : frontEnd_(frontEnd) {}
  void Post(TWindowMessage message) override;

 private:
  const TThreadId frontEnd_;
};

}  // namespace nsk::cli
