// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/engine/recordingview.h"

#include <algorithm>

namespace nsk::test {

// Callers hold lock_ while calling this, as every view method below does, since it takes no lock
// itself and Calls and CountOf read calls_ under that lock; signal_ is notified once per recorded
// call.
void TRecordingView::Record(const char* op) {
  calls_.emplace_back(op);
  signal_.Notify();
}

// Answer posts replies to whatever thread id is stored here at the moment it runs.
void TRecordingView::SetMonitor(TThreadId monitor) {
  std::lock_guard g(lock_);
  monitor_ = monitor;
}

void TRecordingView::Answer(const TFileQuestion& question, TRenameAnswer answer) {
  // The id is copied under lock_, and the post happens after the lock is released, so posting
  // never runs with the lock held.
  TThreadId monitor = 0;
  {
    std::lock_guard g(lock_);
    monitor = monitor_;
  }
  // The reply carries the question's id and job along with the chosen answer.
  PostCommand(monitor, mcAnswerFileExists{question.Question, question.Job, answer});
}

// Each accessor returns a copy made under lock_, so a test reads a whole snapshot even while other
// threads keep calling the view methods.
std::vector<TQuestionId> TRecordingView::Withdrawn() const {
  std::lock_guard g(lock_);
  return withdrawn_;
}
std::vector<TJobProgress> TRecordingView::JobEnds() const {
  std::lock_guard g(lock_);
  return ends_;
}
std::vector<TProgressSnapshot> TRecordingView::ProgressShown() const {
  std::lock_guard g(lock_);
  return progress_;
}
TActionFlags TRecordingView::Flags() const {
  std::lock_guard g(lock_);
  return flags_;
}
std::vector<std::string> TRecordingView::RunningHints() const {
  std::lock_guard g(lock_);
  return hints_;
}

std::vector<std::string> TRecordingView::Calls() const {
  std::lock_guard g(lock_);
  return calls_;
}

// Only the call log is cleared; nodes, log lines, the map and other recorded values stay.
void TRecordingView::ClearCalls() {
  std::lock_guard g(lock_);
  calls_.clear();
}

// Counts the exact matches of op among the recorded names.
int TRecordingView::CountOf(const std::string& op) const {
  std::lock_guard g(lock_);
  return static_cast<int>(std::count(calls_.begin(), calls_.end(), op));
}

std::map<std::uint64_t, TJobNodeView> TRecordingView::JobNodes() const {
  std::lock_guard g(lock_);
  return jobNodes_;
}
std::map<std::uint64_t, TSkimblerNodeView> TRecordingView::SkimblerNodes() const {
  std::lock_guard g(lock_);
  return skimblerNodes_;
}
TJobInfoValues TRecordingView::LastInfo() const {
  std::lock_guard g(lock_);
  return info_;
}
std::vector<TLogLine> TRecordingView::LogList() const {
  std::lock_guard g(lock_);
  return log_;
}
std::vector<std::uint8_t> TRecordingView::BlockMap() const {
  std::lock_guard g(lock_);
  return map_;
}
std::vector<TBlockCell> TRecordingView::LastMarkedCells() const {
  std::lock_guard g(lock_);
  return marked_;
}
bool TRecordingView::Activity() const {
  std::lock_guard g(lock_);
  return activity_;
}
std::int64_t TRecordingView::LastRate() const {
  std::lock_guard g(lock_);
  return rate_;
}
std::int64_t TRecordingView::LastTotal() const {
  std::lock_guard g(lock_);
  return total_;
}
int TRecordingView::CheckedPriority() const {
  std::lock_guard g(lock_);
  return checkedPriority_;
}
std::vector<std::string> TRecordingView::CopyURLMenu() const {
  std::lock_guard g(lock_);
  return copyMenu_;
}
bool TRecordingView::OnLogPage() const {
  std::lock_guard g(lock_);
  return logPage_;
}

void TRecordingView::BeginTreeUpdate() {
  std::lock_guard g(lock_);
  Record("BeginTreeUpdate");
}
void TRecordingView::EndTreeUpdate() {
  std::lock_guard g(lock_);
  Record("EndTreeUpdate");
}
// Clearing the tree empties both node maps, while nodeHistory_ keeps its entries.
void TRecordingView::ClearTree() {
  std::lock_guard g(lock_);
  Record("ClearTree");
  jobNodes_.clear();
  skimblerNodes_.clear();
}
// Every add and update goes into nodeHistory_; the map keeps one node per job number, so a later
// add for the same job replaces the earlier one.
void TRecordingView::AddJobNode(TJobNodeView node) {
  std::lock_guard g(lock_);
  Record("AddJobNode");
  nodeHistory_.push_back(node);
  jobNodes_[ToNumber(node.Job)] = std::move(node);
}
// Removing a job also drops every skimbler node whose Job matches it, as RemoveSkimblerNodes does.
void TRecordingView::RemoveJobNode(TJobId job) {
  std::lock_guard g(lock_);
  Record("RemoveJobNode");
  jobNodes_.erase(ToNumber(job));
  std::erase_if(skimblerNodes_, [&](const auto& kv) { return kv.second.Job == job; });
}
void TRecordingView::RemoveSkimblerNodes(TJobId job) {
  std::lock_guard g(lock_);
  Record("RemoveSkimblerNodes");
  std::erase_if(skimblerNodes_, [&](const auto& kv) { return kv.second.Job == job; });
}
// The update is logged in nodeHistory_ even for an unknown job, but only the two images of a known
// node change, while name and priority stay.
void TRecordingView::UpdateJobNode(TJobNodeView node) {
  std::lock_guard g(lock_);
  Record("UpdateJobNode");
  nodeHistory_.push_back(node);
  const auto it = jobNodes_.find(ToNumber(node.Job));
  if (it == jobNodes_.end()) return;
  it->second.StateImage = node.StateImage;
  it->second.ResumeImage = node.ResumeImage;
}
// A refresh changes the name, priority and resume image of a known node and is not added to
// nodeHistory_.
void TRecordingView::RefreshJobNode(TJobNodeView node) {
  std::lock_guard g(lock_);
  Record("RefreshJobNode");
  const auto it = jobNodes_.find(ToNumber(node.Job));
  if (it == jobNodes_.end()) return;
  it->second.Name = node.Name;
  it->second.Priority = node.Priority;
  it->second.ResumeImage = node.ResumeImage;
}
// The priority is kept as decimal text, so 3 is stored as "3", the form that Priority holds.
void TRecordingView::ShowJobPriority(TJobId job, int priority) {
  std::lock_guard g(lock_);
  Record("ShowJobPriority");
  const auto it = jobNodes_.find(ToNumber(job));
  if (it != jobNodes_.end()) it->second.Priority = std::to_string(priority);
}
void TRecordingView::AddSkimblerNode(TSkimblerNodeView node) {
  std::lock_guard g(lock_);
  Record("AddSkimblerNode");
  skimblerNodes_[ToNumber(node.Skimbler)] = std::move(node);
}
void TRecordingView::RemoveSkimblerNode(TSkimblerId skimbler) {
  std::lock_guard g(lock_);
  Record("RemoveSkimblerNode");
  skimblerNodes_.erase(ToNumber(skimbler));
}
// Replaces the whole node, but only for a skimbler already added.
void TRecordingView::UpdateSkimblerNode(TSkimblerNodeView node) {
  std::lock_guard g(lock_);
  Record("UpdateSkimblerNode");
  const auto it = skimblerNodes_.find(ToNumber(node.Skimbler));
  if (it != skimblerNodes_.end()) it->second = std::move(node);
}
void TRecordingView::ShowJobInfo(TJobInfoValues info) {
  std::lock_guard g(lock_);
  Record("ShowJobInfo");
  info_ = std::move(info);
}
void TRecordingView::ClearJobInfo() {
  std::lock_guard g(lock_);
  Record("ClearJobInfo");
  info_ = {};
}
void TRecordingView::CheckPriorityItem(int priority) {
  std::lock_guard g(lock_);
  Record("CheckPriorityItem");
  checkedPriority_ = priority;
}
void TRecordingView::RebuildCopyURLMenu(std::vector<std::string> urls) {
  std::lock_guard g(lock_);
  Record("RebuildCopyURLMenu");
  copyMenu_ = std::move(urls);
}
// The skimbler id is ignored; the log shown is replaced, and the view counts as being on the log
// page until ShowInfoPage.
void TRecordingView::ShowSkimblerLog(TSkimblerId, std::vector<TLogLine> lines) {
  std::lock_guard g(lock_);
  Record("ShowSkimblerLog");
  log_ = std::move(lines);
  logPage_ = true;
}
// Appends whatever page is shown and whichever skimbler the line came from.
void TRecordingView::AppendLogLine(TSkimblerId, TLogLine line) {
  std::lock_guard g(lock_);
  Record("AppendLogLine");
  log_.push_back(std::move(line));
}
void TRecordingView::ShowInfoPage() {
  std::lock_guard g(lock_);
  Record("ShowInfoPage");
  log_.clear();
  logPage_ = false;
}
// Remembers which job the map belongs to, since the cell calls below change it only for that job.
void TRecordingView::LoadBlockMap(TJobId job, std::vector<std::uint8_t> map) {
  std::lock_guard g(lock_);
  Record("LoadBlockMap");
  mapJob_ = job;
  map_ = std::move(map);
}
void TRecordingView::ClearBlockMap() {
  std::lock_guard g(lock_);
  Record("ClearBlockMap");
  // With TJobId::None as the map's job, cell changes for other jobs do nothing until the next
  // LoadBlockMap.
  mapJob_ = TJobId::None;
  map_.clear();
}
// Cell changes apply to the map of their job only, as in a window.
void TRecordingView::MarkSkimblerCells(TJobId job, std::vector<TBlockCell> cells) {
  std::lock_guard g(lock_);
  Record("MarkSkimblerCells");
  if (job != mapJob_) return;
  // Indexes outside the map are skipped and values are cut to a byte, yet marked_ keeps every cell
  // passed, skipped ones included.
  for (const auto& c : cells)
    if (c.Index >= 0 && static_cast<std::size_t>(c.Index) < map_.size())
      map_[static_cast<std::size_t>(c.Index)] = static_cast<std::uint8_t>(c.Value);
  marked_ = std::move(cells);
}
void TRecordingView::SetBlockCell(TJobId job, std::int64_t index, TCellValue value) {
  std::lock_guard g(lock_);
  Record("SetBlockCell");
  if (job != mapJob_) return;
  if (index >= 0 && static_cast<std::size_t>(index) < map_.size())
    map_[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value);
}
void TRecordingView::SetBlockCells(TJobId job, std::int64_t from, std::int64_t to,
                                   TCellValue value) {
  std::lock_guard g(lock_);
  Record("SetBlockCells");
  if (job != mapJob_) return;
  // Sets the half-open range [from, to), with from raised to 0 and the end held to the map size;
  // from -3 to 2 on a 5 cell map sets cells 0 and 1.
  for (std::int64_t i = std::max<std::int64_t>(from, 0); i < to && static_cast<std::size_t>(i) < map_.size(); ++i)
    map_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
}
void TRecordingView::ShowTransferRate(std::int64_t bytesLastSecond, std::int64_t totalReceived) {
  std::lock_guard g(lock_);
  Record("ShowTransferRate");
  rate_ = bytesLastSecond;
  total_ = totalReceived;
}
void TRecordingView::ShowActivity(bool active) {
  std::lock_guard g(lock_);
  Record("ShowActivity");
  activity_ = active;
}

// An empty answer leaves questions recorded but unanswered, while a set one is posted back for
// every later question.
void TRecordingView::SetFileExistsAnswer(std::optional<TRenameAnswer> answer) {
  std::lock_guard g(lock_);
  fileExistsAnswer_ = answer;
}
std::vector<TFileQuestion> TRecordingView::FileQuestions() const {
  std::lock_guard g(lock_);
  return questions_;
}
std::optional<TJobEdit> TRecordingView::LastEditDialog() const {
  std::lock_guard g(lock_);
  return editDialog_;
}
std::vector<std::string> TRecordingView::Clipboard() const {
  std::lock_guard g(lock_);
  return clipboard_;
}
std::vector<TJobNodeView> TRecordingView::JobNodeHistory() const {
  std::lock_guard g(lock_);
  return nodeHistory_;
}
std::vector<std::string> TRecordingView::Opened() const {
  std::lock_guard g(lock_);
  return opened_;
}
void TRecordingView::SetActionFlags(TActionFlags flags) {
  std::lock_guard g(lock_);
  Record("SetActionFlags");
  flags_ = flags;
}
void TRecordingView::ShowRunningHints(std::vector<std::string> lines) {
  std::lock_guard g(lock_);
  Record("ShowRunningHints");
  hints_ = std::move(lines);
}
void TRecordingView::ShowProgress(TProgressSnapshot progress) {
  std::lock_guard g(lock_);
  Record("ShowProgress");
  progress_.push_back(std::move(progress));
}
void TRecordingView::ShowJobEnd(TJobProgress end) {
  std::lock_guard g(lock_);
  Record("ShowJobEnd");
  ends_.push_back(std::move(end));
}
void TRecordingView::AskFileExists(TFileQuestion question) {
  std::optional<TRenameAnswer> answer;
  {
    std::lock_guard g(lock_);
    Record("AskFileExists");
    // The question is stored and the answer read in one locked step, so FileQuestions already
    // holds the question when the reply is posted.
    questions_.push_back(question);
    answer = fileExistsAnswer_;
  }
  // Posting never blocks, as the dialog's answer does not.
  if (answer) Answer(question, *answer);
}
void TRecordingView::WithdrawQuestion(TQuestionId question) {
  std::lock_guard g(lock_);
  Record("WithdrawQuestion");
  withdrawn_.push_back(question);
}
void TRecordingView::ShowEditJobDialog(TJobEdit job) {
  std::lock_guard g(lock_);
  Record("ShowEditJobDialog");
  editDialog_ = std::move(job);
}
void TRecordingView::CopyToClipboard(std::string text) {
  std::lock_guard g(lock_);
  Record("CopyToClipboard");
  clipboard_.push_back(std::move(text));
}
// The prefixes tell opened files from explored folders in the one ordered list that Opened
// returns.
void TRecordingView::OpenFile(std::string path) {
  std::lock_guard g(lock_);
  Record("OpenFile");
  opened_.push_back("open:" + path);
}
void TRecordingView::ExploreFolder(std::string folder) {
  std::lock_guard g(lock_);
  Record("ExploreFolder");
  opened_.push_back("explore:" + folder);
}

}  // namespace nsk::test
