// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/ids.h"
#include "engine/jobedit.h"
#include "engine/progress.h"
#include "engine/logline.h"

namespace nsk {

// What the engine shows in a front end goes through TView. Every operation carries values
// that the caller built while it held the job's lock, and names jobs, connections and
// questions by number only. A front end queues the calls for its own thread in call order
// and returns at once, so no engine thread waits for a front end and no front end reads an
// engine record.

// A job node: "!" column, tree column and the two images.
struct TJobNodeView {
  TJobId Job = TJobId::None;
  std::string Priority;  // the priority as a digit
  std::string Name;
  int StateImage = 3;    // job state + 1 (1 running .. 5 finished), normal and selected look
  int ResumeImage = 6;   // resume state + 6 (6 unknown, 7 resumable, 8 not resumable)

  friend bool operator==(const TJobNodeView&, const TJobNodeView&) = default;
};

// A connection node under its job's node.
struct TSkimblerNodeView {
  static constexpr int kImage = 9;
  static constexpr int kSelectedImage = 10;

  TSkimblerId Skimbler = TSkimblerId::None;
  TJobId Job = TJobId::None;  // the parent node
  std::string Text;           // "#" + Number
  std::string WorkingURL;     // "Working URL" column and hint; empty without a current URL
  int StateImage = 16;        // connection state + 11 (11 resolving .. 17 idle)

  friend bool operator==(const TSkimblerNodeView&, const TSkimblerNodeView&) = default;
};

// The 18 values of the info list, indexed by column id (labels in kInfoLabels).
inline constexpr int kInfoValueCount = 18;
struct TJobInfoValues {
  TJobId Job = TJobId::None;
  std::array<std::string, kInfoValueCount> Values;

  friend bool operator==(const TJobInfoValues&, const TJobInfoValues&) = default;
};

// Block map cell values.
enum class TCellValue : std::uint8_t {
  Missing = 0,
  Stored = 1,
  OtherConnection = 2,    // a connection is working at this chunk
  FocusedConnection = 3,  // the focused connection is working at this chunk
};

struct TBlockCell {
  std::int64_t Index = 0;  // a cell of the map (see CellBytes)
  TCellValue Value = TCellValue::Missing;

  friend bool operator==(const TBlockCell&, const TBlockCell&) = default;
};

// The file-exists question: a job about to start finds its target or partial file present.
// The answer goes back with mcAnswerFileExists carrying the same numbers.
struct TFileQuestion {
  TQuestionId Question = TQuestionId::None;
  TJobId Job = TJobId::None;
  std::string FileName;

  friend bool operator==(const TFileQuestion&, const TFileQuestion&) = default;
};

class TView {
 public:
  virtual ~TView() = default;

  // --- job tree ---
  virtual void BeginTreeUpdate() = 0;
  virtual void EndTreeUpdate() = 0;
  virtual void ClearTree() = 0;
  // A top-level node for the job; its connection nodes follow as AddSkimblerNode calls.
  virtual void AddJobNode(TJobNodeView node) = 0;
  // Deletes the job's node together with its connection nodes.
  virtual void RemoveJobNode(TJobId job) = 0;
  virtual void RemoveSkimblerNodes(TJobId job) = 0;
  // Sets the state image and the resume image again.
  virtual void UpdateJobNode(TJobNodeView node) = 0;
  // Sets the text, the "!" column and the resume image again.
  virtual void RefreshJobNode(TJobNodeView node) = 0;
  // The node's "!" column and, when that row is visible, the "Priority" info row.
  virtual void ShowJobPriority(TJobId job, int priority) = 0;
  virtual void AddSkimblerNode(TSkimblerNodeView node) = 0;
  virtual void RemoveSkimblerNode(TSkimblerId skimbler) = 0;
  // Sets the state image and the "Working URL" column again.
  virtual void UpdateSkimblerNode(TSkimblerNodeView node) = 0;

  // --- info list, menus, log list ---
  // Values of the job the engine streams (the focused one); a front end shows values of
  // another job only when it shows that job.
  virtual void ShowJobInfo(TJobInfoValues info) = 0;
  virtual void ClearJobInfo() = 0;
  virtual void CheckPriorityItem(int priority) = 0;
  virtual void RebuildCopyURLMenu(std::vector<std::string> urls) = 0;
  // Replaces the log list with the connection's lines and shows the log page.
  virtual void ShowSkimblerLog(TSkimblerId skimbler, std::vector<TLogLine> lines) = 0;
  // One more line of a connection; shown when the log list shows that connection.
  virtual void AppendLogLine(TSkimblerId skimbler, TLogLine line) = 0;
  // Empties the log list and shows the info page.
  virtual void ShowInfoPage() = 0;

  // --- block map ---
  // The map of the job, one byte per cell (1 stored, 0 missing); a cell is one 2048-byte
  // chunk, or for a file beyond 8 GiB a power-of-two number of chunks (CellBytes). Like the info values, a
  // front end shows a map only of the job it shows: a connection may send its job's map
  // just as the selection moves on.
  virtual void LoadBlockMap(TJobId job, std::vector<std::uint8_t> map) = 0;
  virtual void ClearBlockMap() = 0;
  // Cell changes of a job's map; a front end applies them only to the map of that job, so a
  // change that crosses a switch of the shown job is dropped. Cells outside the map are
  // ignored.
  virtual void MarkSkimblerCells(TJobId job, std::vector<TBlockCell> cells) = 0;
  virtual void SetBlockCell(TJobId job, std::int64_t index, TCellValue value) = 0;
  // Cells [from, to) get value: the cells one store completed.
  virtual void SetBlockCells(TJobId job, std::int64_t from, std::int64_t to,
                             TCellValue value) = 0;

  // --- histogram, status bar, tray, actions, progress ---
  // Bytes received in the last second by all connections, and in all since program start.
  virtual void ShowTransferRate(std::int64_t bytesLastSecond, std::int64_t totalReceived) = 0;
  // Basket animation and tray icon cycling on while a job is running or queued.
  virtual void ShowActivity(bool active) = 0;
  // Which job and connection actions are enabled now; sent whenever a flag changes.
  virtual void SetActionFlags(TActionFlags flags) = 0;
  // One line Name + "-->[" + Percent + "%]" per running job, or the no-running-job line;
  // sent whenever the lines change.
  virtual void ShowRunningHints(std::vector<std::string> lines) = 0;
  // Once a second: the running jobs and the length of the queue.
  virtual void ShowProgress(TProgressSnapshot progress) = 0;
  // A job stopped running or waiting (it ended, failed, finished or left the queue): its
  // values at that moment.
  virtual void ShowJobEnd(TJobProgress end) = 0;

  // --- questions and the desktop ---
  // Ask the user whether to rename the job automatically, overwrite or cancel. The call does
  // not wait; the answer comes back as a command. Every question is either answered or
  // withdrawn.
  virtual void AskFileExists(TFileQuestion question) = 0;
  // The asking job thread no longer waits (its job was stopped): close the question; an
  // answer sent anyway is dropped by the engine.
  virtual void WithdrawQuestion(TQuestionId question) = 0;
  // The add-job dialog in edit mode for this snapshot of a job (mcEditJob); on OK it sends
  // the edited values with mcJobEdited.
  virtual void ShowEditJobDialog(TJobEdit job) = 0;
  // Puts the text on the clipboard (mcCopyURL). The clipboard change that follows is the
  // program's own and is not captured as a new URL.
  virtual void CopyToClipboard(std::string text) = 0;
  // A finished job's file opened with the desktop's opener (mcLaunch), or its folder shown
  // (mcExplore).
  virtual void OpenFile(std::string path) = 0;
  virtual void ExploreFolder(std::string folder) = 0;
};

}  // namespace nsk
