// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/viewqueue.h"

#include <utility>

namespace nsk::ui {

// wake_ runs when the queue turns from empty to not empty, on whichever engine thread pushed; it
// may be empty, and each call site checks it before calling.
TViewQueue::TViewQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

// The count of waiting entries, not of calls: a Cells entry holding many runs counts once, and a
// merged value takes no place of its own.
std::size_t TViewQueue::Pending() const {
  std::lock_guard g(lock_);
  return entries_.size();
}

// The whole queue is swapped out under the lock and applied after the lock is released, so engine
// threads can keep pushing while the window works; anything pushed meanwhile waits for the next
// drain.
std::size_t TViewQueue::Drain(TView& view, TWindowPost& post) {
  std::deque<TEntry> taken;
  {
    std::lock_guard g(lock_);
    taken.swap(entries_);
  }
  for (auto& e : taken) {
    // A Cells entry replays its runs in the order they came. A run one cell wide goes to
    // SetBlockCell: {5,6} gives SetBlockCell(5), while {5,9} gives SetBlockCells(5,9).
    if (e.Kind == TKind::Cells) {
      const TJobId job{e.Key};
      for (const auto& run : e.Cells) {
        if (run.To == run.From + 1)
          view.SetBlockCell(job, run.From, run.Value);
        else
          view.SetBlockCells(job, run.From, run.To, run.Value);
      }
    } else {
      e.Apply(view, post);
    }
  }
  // The number of entries applied, which can be fewer than the view calls they made.
  return taken.size();
}

// The wake fires only for the push that makes an empty queue non-empty; a merged value never
// wakes, because the entry it lands in is already waiting.
void TViewQueue::Push(TKind kind, std::uint64_t key, TApply apply) {
  bool wasEmpty = false;
  {
    std::lock_guard g(lock_);
    // Info values stop merging at a ClearJobInfo (InfoWall), so a value shown after a clear is
    // never folded into one from before it; the other kinds pass Other, which means no wall.
    if (!Replace(kind, key, apply, kind == TKind::Info ? TKind::InfoWall : TKind::Other)) {
      wasEmpty = entries_.empty();
      entries_.push_back(TEntry{kind, key, std::move(apply), {}});
    }
  }
  if (wasEmpty && wake_) wake_();
}

// Only five kinds merge. The search runs from the newest entry back to the latest entry of the
// same kind, and swaps in the new apply only when that entry has the same key.
bool TViewQueue::Replace(TKind kind, std::uint64_t key, TApply& apply, TKind wall) {
  switch (kind) {
    case TKind::Info:
    case TKind::Hints:
    case TKind::Flags:
    case TKind::Activity:
    case TKind::Progress:
      break;
    default:
      return false;
  }
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    // A wall newer than the candidate ends the search, so the new value is appended after the
    // wall.
    if (wall != TKind::Other && it->Kind == wall) return false;
    if (it->Kind != kind) continue;
    // The info list shows one job: values of another job in between end the merging.
    if (it->Key != key) return false;
    // The newer value takes the waiting one's place: nothing between them reads it.
    it->Apply = std::move(apply);
    // apply has been moved from here; the caller sees true and appends nothing.
    return true;
  }
  return false;
}

// A run joins the newest Cells entry of the same job unless a MapWall (LoadBlockMap,
// ClearBlockMap, MarkSkimblerCells) lies after it, so cell changes never cross a map load or
// clear.
void TViewQueue::AddCells(TJobId job, TCellRun run) {
  bool wasEmpty = false;
  {
    std::lock_guard g(lock_);
    const std::uint64_t key = ToNumber(job);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if (it->Kind == TKind::MapWall) break;
      if (it->Kind == TKind::Cells && it->Key == key) {
        it->Cells.push_back(run);
        // The run has been added to a waiting entry, so no wake is needed.
        return;
      }
    }
    wasEmpty = entries_.empty();
    TEntry e{TKind::Cells, key, {}, {}};
    e.Cells.push_back(run);
    entries_.push_back(std::move(e));
  }
  if (wasEmpty && wake_) wake_();
}

// ---- the calls: each becomes a value applied on the window's thread ----

void TViewQueue::Post(TWindowMessage message) {
  // The lambda is mutable so the message can be moved out on its single application; Drain drops
  // each entry after applying it.
  Push(TKind::Other, 0, [m = std::move(message)](TView&, TWindowPost& p) mutable {
    p.Post(std::move(m));
  });
}

// Tree calls are Other: each is kept and applied in call order, never merged.
void TViewQueue::BeginTreeUpdate() {
  Push(TKind::Other, 0, [](TView& v, TWindowPost&) { v.BeginTreeUpdate(); });
}
void TViewQueue::EndTreeUpdate() {
  Push(TKind::Other, 0, [](TView& v, TWindowPost&) { v.EndTreeUpdate(); });
}
void TViewQueue::ClearTree() {
  Push(TKind::Other, 0, [](TView& v, TWindowPost&) { v.ClearTree(); });
}
void TViewQueue::AddJobNode(TJobNodeView node) {
  Push(TKind::Other, 0, [n = std::move(node)](TView& v, TWindowPost&) mutable {
    v.AddJobNode(std::move(n));
  });
}
void TViewQueue::RemoveJobNode(TJobId job) {
  Push(TKind::Other, 0, [job](TView& v, TWindowPost&) { v.RemoveJobNode(job); });
}
void TViewQueue::RemoveSkimblerNodes(TJobId job) {
  Push(TKind::Other, 0, [job](TView& v, TWindowPost&) { v.RemoveSkimblerNodes(job); });
}
void TViewQueue::UpdateJobNode(TJobNodeView node) {
  Push(TKind::Other, 0, [n = std::move(node)](TView& v, TWindowPost&) mutable {
    v.UpdateJobNode(std::move(n));
  });
}
void TViewQueue::RefreshJobNode(TJobNodeView node) {
  Push(TKind::Other, 0, [n = std::move(node)](TView& v, TWindowPost&) mutable {
    v.RefreshJobNode(std::move(n));
  });
}
void TViewQueue::ShowJobPriority(TJobId job, int priority) {
  Push(TKind::Other, 0, [=](TView& v, TWindowPost&) { v.ShowJobPriority(job, priority); });
}
void TViewQueue::AddSkimblerNode(TSkimblerNodeView node) {
  Push(TKind::Other, 0, [n = std::move(node)](TView& v, TWindowPost&) mutable {
    v.AddSkimblerNode(std::move(n));
  });
}
void TViewQueue::RemoveSkimblerNode(TSkimblerId skimbler) {
  Push(TKind::Other, 0, [=](TView& v, TWindowPost&) { v.RemoveSkimblerNode(skimbler); });
}
void TViewQueue::UpdateSkimblerNode(TSkimblerNodeView node) {
  Push(TKind::Other, 0, [n = std::move(node)](TView& v, TWindowPost&) mutable {
    v.UpdateSkimblerNode(std::move(n));
  });
}

void TViewQueue::ShowJobInfo(TJobInfoValues info) {
  // The job number is the key, so info for job 3 never replaces waiting info for job 4.
  const std::uint64_t key = ToNumber(info.Job);
  Push(TKind::Info, key, [i = std::move(info)](TView& v, TWindowPost&) mutable {
    v.ShowJobInfo(std::move(i));
  });
}
void TViewQueue::ClearJobInfo() {
  // Because InfoWall is not a merging kind, each clear is kept.
  Push(TKind::InfoWall, 0, [](TView& v, TWindowPost&) { v.ClearJobInfo(); });
}
void TViewQueue::CheckPriorityItem(int priority) {
  Push(TKind::Other, 0, [=](TView& v, TWindowPost&) { v.CheckPriorityItem(priority); });
}
void TViewQueue::RebuildCopyURLMenu(std::vector<std::string> urls) {
  Push(TKind::Other, 0, [u = std::move(urls)](TView& v, TWindowPost&) mutable {
    v.RebuildCopyURLMenu(std::move(u));
  });
}
void TViewQueue::ShowSkimblerLog(TSkimblerId skimbler, std::vector<TLogLine> lines) {
  Push(TKind::Other, 0, [=, l = std::move(lines)](TView& v, TWindowPost&) mutable {
    v.ShowSkimblerLog(skimbler, std::move(l));
  });
}
void TViewQueue::AppendLogLine(TSkimblerId skimbler, TLogLine line) {
  Push(TKind::Other, 0, [=, l = std::move(line)](TView& v, TWindowPost&) mutable {
    v.AppendLogLine(skimbler, std::move(l));
  });
}
void TViewQueue::ShowInfoPage() {
  Push(TKind::Other, 0, [](TView& v, TWindowPost&) { v.ShowInfoPage(); });
}

void TViewQueue::LoadBlockMap(TJobId job, std::vector<std::uint8_t> map) {
  // Map loads, clears and marks are walls that cell runs cannot merge past.
  Push(TKind::MapWall, 0, [=, m = std::move(map)](TView& v, TWindowPost&) mutable {
    v.LoadBlockMap(job, std::move(m));
  });
}
void TViewQueue::ClearBlockMap() {
  Push(TKind::MapWall, 0, [](TView& v, TWindowPost&) { v.ClearBlockMap(); });
}
void TViewQueue::MarkSkimblerCells(TJobId job, std::vector<TBlockCell> cells) {
  Push(TKind::MapWall, 0, [=, c = std::move(cells)](TView& v, TWindowPost&) mutable {
    v.MarkSkimblerCells(job, std::move(c));
  });
}
void TViewQueue::SetBlockCell(TJobId job, std::int64_t index, TCellValue value) {
  // Runs are half-open: cell index becomes [index, index+1).
  AddCells(job, {index, index + 1, value});
}
void TViewQueue::SetBlockCells(TJobId job, std::int64_t from, std::int64_t to, TCellValue value) {
  // An empty or reversed range queues nothing; for example, from 7 to 7 is dropped.
  if (to > from) AddCells(job, {from, to, value});
}

void TViewQueue::ShowTransferRate(std::int64_t bytesLastSecond, std::int64_t totalReceived) {
  // Every second's sample is a bar of the histogram: none is merged away.
  Push(TKind::Other, 0, [=](TView& v, TWindowPost&) {
    v.ShowTransferRate(bytesLastSecond, totalReceived);
  });
}
void TViewQueue::ShowActivity(bool active) {
  // Activity, flags, hints and progress all use key 0: the newest value replaces any waiting one,
  // so three SetActionFlags calls within one frame give a single call with the last flags.
  Push(TKind::Activity, 0, [=](TView& v, TWindowPost&) { v.ShowActivity(active); });
}
void TViewQueue::SetActionFlags(TActionFlags flags) {
  Push(TKind::Flags, 0, [=](TView& v, TWindowPost&) { v.SetActionFlags(flags); });
}
void TViewQueue::ShowRunningHints(std::vector<std::string> lines) {
  Push(TKind::Hints, 0, [l = std::move(lines)](TView& v, TWindowPost&) mutable {
    v.ShowRunningHints(std::move(l));
  });
}
void TViewQueue::ShowProgress(TProgressSnapshot progress) {
  Push(TKind::Progress, 0, [p = std::move(progress)](TView& v, TWindowPost&) mutable {
    v.ShowProgress(std::move(p));
  });
}
// Each job's end is kept, because ShowJobEnd is not a merging kind.
void TViewQueue::ShowJobEnd(TJobProgress end) {
  Push(TKind::Other, 0, [e = std::move(end)](TView& v, TWindowPost&) mutable {
    v.ShowJobEnd(std::move(e));
  });
}

// Questions and their withdrawals are Other, so a withdrawal is always applied after the question
// it follows.
void TViewQueue::AskFileExists(TFileQuestion question) {
  Push(TKind::Other, 0, [q = std::move(question)](TView& v, TWindowPost&) mutable {
    v.AskFileExists(std::move(q));
  });
}
void TViewQueue::WithdrawQuestion(TQuestionId question) {
  Push(TKind::Other, 0, [=](TView& v, TWindowPost&) { v.WithdrawQuestion(question); });
}
void TViewQueue::ShowEditJobDialog(TJobEdit job) {
  Push(TKind::Other, 0, [j = std::move(job)](TView& v, TWindowPost&) mutable {
    v.ShowEditJobDialog(std::move(j));
  });
}
void TViewQueue::CopyToClipboard(std::string text) {
  Push(TKind::Other, 0, [t = std::move(text)](TView& v, TWindowPost&) mutable {
    v.CopyToClipboard(std::move(t));
  });
}
void TViewQueue::OpenFile(std::string path) {
  Push(TKind::Other, 0, [p = std::move(path)](TView& v, TWindowPost&) mutable {
    v.OpenFile(std::move(p));
  });
}
void TViewQueue::ExploreFolder(std::string folder) {
  Push(TKind::Other, 0, [f = std::move(folder)](TView& v, TWindowPost&) mutable {
    v.ExploreFolder(std::move(f));
  });
}

}  // namespace nsk::ui
