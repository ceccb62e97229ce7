// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/skimblerthread.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <limits>

#include "engine/jobthread.h"
#include "engine/monitorcommands.h"
#include "engine/urlintake.h"
#include "platform/textutil.h"
#include "engine/viewcalls.h"
#include "engine/viewdata.h"
#include "net/converterror.h"
#include "net/urlparts.h"
#include "net/wynftp.h"
#include "net/wynhttp.h"
#include "platform/fileops.h"
#include "platform/threadpriority.h"

namespace nsk {
namespace {

std::string Numbered(const char* format, std::int64_t n) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, static_cast<long long>(n));
  return buf;
}

std::int32_t Milliseconds(std::int32_t seconds) {
  const std::int64_t ms = static_cast<std::int64_t>(seconds) * 1000;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::int32_t>::max()));
}

// A proxy port as a number of 1..65535, or 0.
std::int32_t ProxyPortOf(const TProxyInfo& p) {
  try {
    const std::int32_t port = StrToInt(p.Port.View());
    return port >= 1 && port <= 65535 ? port : 0;
  } catch (const EConvertError&) {
    return 0;
  }
}

}  // namespace

TSkimblerThread::TSkimblerThread(TEngineContext& context, std::shared_ptr<TJob> job,
                                 std::shared_ptr<TSkimbler> s, TJobThread& owner)
    : context_(context),
      job_(std::move(job)),
      skimbler_(std::move(s)),
      owner_(owner),
      id_(NewHandleId()) {}

TSkimblerThread::~TSkimblerThread() { Join(); }

void TSkimblerThread::Start() {
  std::promise<void> started;
  auto ready = started.get_future();
  thread_ = std::thread([this, &started] {
    {
      std::lock_guard g(wakeLock_);
      waker_ = TEventLoop::ForThisThread().Waker();
    }
    started.set_value();
    Run();
  });
  ready.wait();
}

void TSkimblerThread::Join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TSkimblerThread::RangeCut() {
  rangeCut_.store(true, std::memory_order_release);
  std::lock_guard g(wakeLock_);
  waker_.Wake();
}

void TSkimblerThread::RequestStop() {
  stopRequest_.store(true, std::memory_order_release);
  std::lock_guard g(wakeLock_);
  waker_.Wake();
}

bool TSkimblerThread::JobFocused() const {
  return context_.JobList.ShownJobId.load(std::memory_order_acquire) == job_->Handle().Id();
}

bool TSkimblerThread::SkimblerFocused() const {
  return context_.JobList.ShownSkimblerId.load(std::memory_order_acquire) ==
         skimbler_->Handle().Id();
}

TCellValue TSkimblerThread::PositionValue() const {
  return SkimblerFocused() ? TCellValue::FocusedConnection : TCellValue::OtherConnection;
}

void TSkimblerThread::AbortClient() {
  if (client_) client_->Abort();
}

void TSkimblerThread::Run() {
  SetThreadPriority(TThreadPriority::tpLower);
  TEventLoop& loop = TEventLoop::ForThisThread();
  try {
    Execute(loop);
  } catch (...) {
    // Nothing may leave the thread; the record is still handed back below.
  }
  client_.reset();
  http_ = nullptr;
  ftp_ = nullptr;
  Finish();
}

void TSkimblerThread::Execute(TEventLoop& loop) {
  {
    auto jg = job_->Guard();
    skimbler_->Log.clear();
    if (SkimblerFocused()) context_.View.ShowSkimblerLog(skimbler_->Handle().Number(), {});
  }
  bool terminated = false;
  while (!terminated) {
    StartAction();
    if (PickWork() || AwaitWork(loop)) {
      // EndAttempt stores what is still buffered and gives the block back, however the
      // attempt ends.
      try {
        if (ConfigureClient()) RunAttempt();
      } catch (...) {
        EndAttempt();
        throw;
      }
      EndAttempt();
      if (StopRequested()) terminated = true;
    } else {
      AddLog(kTextNoTask, TLogType::ltState);
      terminated = true;
    }
    AddLog(Numbered("-----行动 %lld 结束-----", ActionCount), TLogType::ltState);
    if (!terminated && ShouldStop()) terminated = true;
    // The pause separates a failed attempt from the next; a range that was completed or
    // handed back is followed by the next one at once.
    if (!terminated && !doneAsPlanned_) terminated = RetryWait(loop);
  }
}

void TSkimblerThread::StartAction() {
  ++ActionCount;
  doneAsPlanned_ = false;
  handedBack_ = false;
  settings_ = context_.Settings.Get();
  if (ActionCount % 5 == 0) {
    // A connection's log holds at most five actions.
    auto jg = job_->Guard();
    skimbler_->Log.clear();
    if (SkimblerFocused()) context_.View.ShowSkimblerLog(skimbler_->Handle().Number(), {});
  }
  AddLog(Numbered("-----行动 %lld-----", ActionCount), TLogType::ltState);
}

bool TSkimblerThread::PickWork() {
  auto jg = job_->Guard();
  TJob& job = *job_;
  TSkimbler& s = *skimbler_;
  if (job.FileSize > 0 && job.Blocks.empty()) {
    // Every byte is stored. Without this test a connection that starts late on a job whose
    // mirrors do not resume would throw the finished file away and fetch it again.
    s.URLIndex = -1;
    UpdateSkimblerNode(context_.View, job, s);
    return false;
  }
  const TAttempt a = job.BeginAttempt(s);
  // The connection cut short stops at its new end at once.
  if (a.TakenFrom && a.TakenFrom->Thread) a.TakenFrom->Thread->RangeCut();
  if (a.GoesAhead() && JobFocused()) {
    if (a.Kind == TAttemptKind::Restart) {
      // Every byte is fetched again: the map starts empty.
      context_.View.LoadBlockMap(job.Handle().Number(), job.BlockMap);
      context_.View.ShowJobInfo(JobInfoOf(job));
    }
    if (s.Block)
      context_.View.SetBlockCell(job.Handle().Number(), job.MapCellOf(s.Block->StartPos),
                                 PositionValue());
  }
  UpdateSkimblerNode(context_.View, job, s);
  return a.GoesAhead();
}

bool TSkimblerThread::AwaitWork(TEventLoop& loop) {
  constexpr auto kLook = std::chrono::milliseconds(100);
  for (;;) {
    if (StopRequested()) return false;
    bool ready = false;
    {
      auto jg = job_->Guard();
      const TJob& job = *job_;
      // Only a job whose mirrors serve ranges can share a busy range; one whose ranges are all
      // done has nothing left.
      if (job.FileSize <= 0 || job.ResumeState != TResumeState::rsResumable ||
          !job.AnyBusyBlock() || job.ChooseURL() < 0)
        return false;
      ready = job.PickBlock() != nullptr ||
              job.CanTakeOver(*skimbler_, std::chrono::steady_clock::now());
    }
    if (ready && PickWork()) return true;
    loop.RunOnce(kLook);
  }
}

template <class TClient>
void TSkimblerThread::AttachHandlers(TClient& c) {
  c.OnHostResolving = [this](TWynSock&) { SetState(TSkimblerState::ssResolving); };
  c.OnConnecting = [this](TWynSock&) { SetState(TSkimblerState::ssConnecting); };
  c.OnRequest = [this](TWynSock&) { SetState(TSkimblerState::ssRequesting); };
  c.OnResponse = [this](TWynSock&) { SetState(TSkimblerState::ssResponding); };
  c.OnReceive = [this](TWynSock&) {
    SetState(TSkimblerState::ssReceiving);
    AddLog(kTextReceiving, TLogType::ltState);
  };
  c.OnIdle = [this](TWynSock&) { DoIdle(); };
  c.OnLogMessage = [this](TWynSock&, const std::string& text, TLogType type) {
    AddLog(text, type);
  };
  c.OnPacketRecvd = [this](TWynSock& sender, std::int32_t n) { DoPacket(sender, n); };
  c.OnGetResumeState = [this](TWynSock&) { DoResumeState(); };
  c.OnGetFileSize = [this](TWynSock&) { DoFileSize(); };
  c.OnGetFileDate = [this](TWynSock&) { DoFileDate(); };
  c.OnError = [this](TWynSock&) { DoError(); };
  // A stop request wakes the wait, so the client's waits need no periodic turns.
  c.IdleTurn = TEventLoop::kNoTimeout;
}

bool TSkimblerThread::ConfigureClient() {
  TURLInfo u;
  bool http = false;
  std::int32_t index = -1;
  {
    auto jg = job_->Guard();
    index = skimbler_->URLIndex;
    if (index < 0 || static_cast<std::size_t>(index) >= job_->URLs.size()) return false;
    u = job_->URLs[static_cast<std::size_t>(index)];
    http = job_->UsesHttp(index);
  }
  // A URL that still carries a login (a redirect target) logs in with it.
  u.TakeLoginFromURL();
  const TProxyInfo& p = u.Proxy;
  const bool viaProxy =
      http ? p.ProxyType == TProxyType::Http
           : static_cast<int>(p.ProxyType) > static_cast<int>(TProxyType::Http);
  std::int32_t proxyPort = 0;
  if (viaProxy) {
    proxyPort = ProxyPortOf(p);
    if (proxyPort == 0) {
      // A proxy record whose port is no port cannot serve this URL at all.
      {
        auto jg = job_->Guard();
        job_->MarkURLFailed(index);
        RefreshJobNode(context_.View, *job_);
      }
      AddLog(kTextBadProxyPort, TLogType::ltError);
      return false;
    }
  }
  if (http && IsHttpsURL(u.URL) && !settings_->SecureHttp) {
    // Refused as every other place refuses it: never fetched in the clear instead.
    {
      auto jg = job_->Guard();
      job_->MarkURLFailed(index);
      RefreshJobNode(context_.View, *job_);
    }
    AddLog(kTextHttpsOff, TLogType::ltError);
    return false;
  }
  try {
    if (http) {
      auto h = std::make_unique<TWynHttp>();
      AttachHandlers(*h);
      h->OnRedirect = [this](TWynSock&) { DoRedirect(); };
      if (u.Auth) {
        h->User = u.User;
        h->Password = u.Password;
      }
      if (viaProxy) {
        h->Proxy = p.Address.Str();
        h->ProxyPort = proxyPort;
        h->NoCache = p.NoCache != 0;
        if (p.Authenticate) {
          h->ProxyUser = p.ProxyUser.Str();
          h->ProxyPassword = p.ProxyPassword.Str();
        }
      }
      h->Referer = u.Referer;
      h->UserAgent = u.UserAgent;
      http_ = h.get();
      client_ = std::move(h);
    } else {
      auto f = std::make_unique<TWynFtp>();
      AttachHandlers(*f);
      if (viaProxy) {
        f->Proxy = p.Address.Str();
        f->ProxyPort = proxyPort;
        if (p.Authenticate) {
          f->ProxyUser = p.ProxyUser.Str();
          f->ProxyPassword = p.ProxyPassword.Str();
        }
      }
      f->Passive = p.PASV != 0;
      f->User = u.User;
      f->Password = u.Password;
      ftp_ = f.get();
      client_ = std::move(f);
    }
  } catch (const std::exception&) {
    // No socket could be made.
    AddLog(kTextSocketError, TLogType::ltError);
    return false;
  }
  client_->ConnectTimeOut = Milliseconds(u.ConnectTimeout);
  client_->DataTimeOut = Milliseconds(u.DataTimeout);
  return true;
}

void TSkimblerThread::RunAttempt() {
  ActionBytes = 0;
  ActionStart = std::chrono::steady_clock::now();
  abortLogged_ = false;
  errorLogged_ = false;
  redirected_ = false;
  workGone_ = false;
  std::string url;
  std::int64_t start = 0;
  std::int32_t index = -1;
  {
    auto jg = job_->Guard();
    index = skimbler_->URLIndex;
    const auto i = static_cast<std::size_t>(index);
    if (i >= job_->URLs.size()) return;
    url = job_->URLs[i].URL;
    start = skimbler_->Block ? skimbler_->Block->StartPos : 0;
    // A ranged request names the range's end: no server sends more than the range holds.
    if (http_) http_->RangeLast = skimbler_->Block ? skimbler_->Block->EndPos - 1 : -1;
    // Only a ranged request names its end; one from byte 0 asks for the whole file.
    skimbler_->BoundedRequest = http_ && skimbler_->Block && start > 0;
    pending_.Reset(start);
    blockLeft_ = skimbler_->Block ? skimbler_->Block->Length() : 0;
    meterBytes_ = 0;
    meterAt_ = ActionStart;
  }
  // The chain of redirects goes on only where the last one pointed.
  if (redirectChain_.empty() || chainIndex_ != index || redirectChain_.back() != url) {
    redirectChain_.assign(1, url);
    chainIndex_ = index;
  }
  try {
    if (http_)
      http_->Get(url, start);
    else if (ftp_)
      ftp_->Get(url, start);
  } catch (const EConvertError&) {
    // A port that is no number: the clients raise it without a log line, and an action that
    // fails silently would be retried for ever.
    AddLog(kTextBadPort, TLogType::ltError);
  } catch (const ECertificateError&) {
    // Logged with its reason by the client. A refused certificate is this mirror's for
    // every attempt: the others go on, the job fails when none is left.
    auto jg = job_->Guard();
    const auto i = static_cast<std::size_t>(skimbler_->URLIndex);
    if (i < job_->URLs.size() && job_->URLs[i].URL == url) {
      job_->MarkURLFailed(skimbler_->URLIndex);
      RefreshJobNode(context_.View, *job_);
    }
  } catch (...) {
    // The clients and the handlers have logged what there is to log.
  }
  // Bytes that arrived before the end, the abort or the failure are valid data.
  StoreAll();
  if (ActionBytes > 0) redirectChain_.clear();
  CountFruitlessAttempt(url);
  auto jg = job_->Guard();
  const auto i = static_cast<std::size_t>(skimbler_->URLIndex);
  if (i < job_->URLs.size() && job_->URLs[i].URL == url) UpdateSpeed(true);
}

void TSkimblerThread::CountFruitlessAttempt(const std::string& url) {
  // A range handed back for a faster mirror is no failure either.
  if (redirected_ || errorLogged_ || handedBack_ || StopRequested()) return;
  bool noLocation = false;
  {
    auto jg = job_->Guard();
    // Nothing was left to fetch: the attempt did not fail.
    if (WorkGone()) return;
    // Stored bytes are progress, except where no mirror resumes: the next attempt starts
    // over from byte 0, and a server that always breaks off would be asked for ever.
    if (ActionBytes > 0 &&
        !(job_->ResumeState == TResumeState::rsNoResume && skimbler_->Block))
      return;
    const std::int32_t reply = http_ ? http_->ReplyNumber() : 0;
    if (reply >= 300 && reply <= 399) {
      // A redirect without a Location (one with a Location was followed or refused).
      noLocation = true;
      const auto i = static_cast<std::size_t>(skimbler_->URLIndex);
      if (i < job_->URLs.size() && job_->URLs[i].URL == url) {
        job_->MarkURLFailed(skimbler_->URLIndex);
        RefreshJobNode(context_.View, *job_);
      }
    }
  }
  AddLog(noLocation ? kTextBadRedirect : kTextDownloadFailed, TLogType::ltError);
}

bool TSkimblerThread::WorkGone() const {
  if (workGone_) return true;
  const TJob& job = *job_;
  if (job.FileSize > 0 && job.Blocks.empty()) return true;
  const auto& b = skimbler_->Block;
  return b && std::find(job.Blocks.begin(), job.Blocks.end(), b) == job.Blocks.end();
}

void TSkimblerThread::EndAttempt() {
  // Buffered bytes are stored before the block is given back: a range the job lists as
  // stored is in the partial file.
  StoreAll();
  {
    auto jg = job_->Guard();
    const auto now = std::chrono::steady_clock::now();
    skimbler_->Meter.Count(meterBytes_, now);
    meterBytes_ = 0;
    const auto released = job_->EndAttempt(*skimbler_, now);
    if (released && JobFocused())
      context_.View.SetBlockCell(job_->Handle().Number(), job_->MapCellOf(*released),
                                 TCellValue::Missing);
    UpdateSkimblerNode(context_.View, *job_, *skimbler_);
  }
  client_.reset();
  http_ = nullptr;
  ftp_ = nullptr;
}

bool TSkimblerThread::ShouldStop() {
  {
    auto jg = job_->Guard();
    if (job_->ChooseURL() == -1) return true;
    // Only asks whether work is left. Splitting a busy range here would cut its connection
    // short and leave the other half to nobody until this connection's pause is over.
    // A busy range may still pass to this connection (see AwaitWork).
    if (job_->FileSize >= 1 && !job_->PickBlock() &&
        !(job_->ResumeState == TResumeState::rsResumable && job_->AnyBusyBlock()))
      return true;
    if (job_->AlwaysRetry) return false;
    if (job_->Errors < job_->MaxErrors) return false;
  }
  AddLog(kTextMaxErrors, TLogType::ltState);
  return true;
}

bool TSkimblerThread::RetryWait(TEventLoop& loop) {
  std::int32_t delay = 0;
  {
    auto jg = job_->Guard();
    delay = job_->RetryDelay;
  }
  AddLog(Numbered("请等待 %lld 秒...", delay), TLogType::ltState);
  if (delay <= 0) return false;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(delay);
  // A stop request wakes the loop, so it is seen at once. Every 100 ms the pause also looks
  // whether the other connections have stored the rest of the file: the next action would
  // find nothing to do, and waiting for it would only hold up the end of the job.
  constexpr auto kTurn = std::chrono::milliseconds(100);
  for (;;) {
    if (StopRequested()) {
      AddLog(kTextAborted, TLogType::ltState);
      return true;
    }
    const auto now = Clock::now();
    if (now >= deadline || EveryByteStored()) return false;
    loop.RunOnce(std::min<Clock::duration>(deadline - now, kTurn));
  }
}

bool TSkimblerThread::EveryByteStored() const {
  auto jg = job_->Guard();
  return job_->FileSize > 0 && job_->Blocks.empty();
}

void TSkimblerThread::Finish() {
  {
    auto jg = job_->Guard();
    skimbler_->State = TSkimblerState::ssStopped;
    skimbler_->URLIndex = -1;
    UpdateSkimblerNode(context_.View, *job_, *skimbler_);
    skimbler_->Thread.reset();
  }
  context_.JobList.UpdateActionFlags(context_.View);
  // The last act: the job thread joins this thread once it has the report.
  TThreadQueue::Post(owner_.Id(), TM_JOB_COMMAND, StopRequested() ? 1 : 0,
                     static_cast<std::intptr_t>(TJobCode::jcSkimblerEnded), MakePayload(id_));
}

void TSkimblerThread::AddLog(std::string_view text, TLogType level) {
  auto jg = job_->Guard();
  const TLogLine& line = skimbler_->AddLog(text, level, context_.Clock.Now());
  LogLine = line.Text;
  LogLevel = level;
  if (SkimblerFocused()) context_.View.AppendLogLine(skimbler_->Handle().Number(), line);
  if (level == TLogType::ltError) {
    errorLogged_ = true;
    // Every error line of every connection counts toward the job's error limit.
    ++job_->Errors;
    if (JobFocused()) context_.View.ShowJobInfo(JobInfoOf(*job_));
  }
}

void TSkimblerThread::SetState(TSkimblerState state) {
  auto jg = job_->Guard();
  skimbler_->State = state;
  UpdateSkimblerNode(context_.View, *job_, *skimbler_);
}

void TSkimblerThread::DoIdle() {
  if (rangeCut_.exchange(false, std::memory_order_acq_rel)) ApplyRangeCut();
  if (!StopRequested()) return;
  AbortClient();
  if (!abortLogged_) {
    abortLogged_ = true;
    AddLog(kTextAborted, TLogType::ltState);
  }
}

void TSkimblerThread::ApplyRangeCut() {
  // The store cuts the buffered bytes at the new end; a block that is gone ends the transfer
  // there.
  StoreAll();
  bool gone = false;
  {
    auto jg = job_->Guard();
    gone = !skimbler_->Block;
    blockLeft_ = gone ? 0 : skimbler_->Block->Length();
  }
  if (gone) {
    // Its range went to a faster connection: nothing is left for this attempt, which did not
    // fail, even when nothing had arrived yet (a stalled connection is taken over too).
    workGone_ = true;
    if (client_ && !client_->Aborted()) {
      AbortClient();
      AddLog(kTextTakenOver, TLogType::ltState);
    }
  }
}

void TSkimblerThread::DoPacket(TWynSock& sender, std::int32_t byteCount) {
  if (byteCount <= 0) return;
  meterBytes_ += byteCount;
  if (const auto now = std::chrono::steady_clock::now(); now - meterAt_ >= kMeterEvery) {
    bool handBack = false;
    {
      auto jg = job_->Guard();
      skimbler_->Meter.Count(meterBytes_, now);
      meterBytes_ = 0;
      meterAt_ = now;
      // Asked at every turn of the meter, not only when the buffer is stored: a slow
      // connection stores about once a second, and each second on a much slower mirror
      // holds the job up.
      handBack = !handedBack_ && !doneAsPlanned_ && job_->ShouldHandBack(*skimbler_, now);
    }
    if (handBack) {
      // A much faster mirror is known: the range goes back to the job and this connection's
      // next action takes that mirror. The bytes received so far are stored when the
      // transfer ends.
      handedBack_ = doneAsPlanned_ = true;
      AbortClient();
      AddLog(kTextFasterMirror, TLogType::ltState);
    }
  }
  // The packet waits with the ones before it; they are stored together in one write.
  pending_.Append(sender.Buffer, static_cast<std::size_t>(byteCount));
  if (const std::size_t due = pending_.Due(blockLeft_)) StoreBuffered(due);
}

void TSkimblerThread::StoreAll() {
  if (!pending_.Empty()) StoreBuffered(pending_.Size());
}

void TSkimblerThread::StoreBuffered(std::size_t n) {
  bool abort = false;
  bool writeFailed = false;
  std::int32_t stored = 0;
  {
    // Only the job's lock: the other jobs' connections and the scheduler's commands never
    // wait for this job's disk.
    auto jg = job_->Guard();
    TJob& job = *job_;
    const TCommitResult r =
        job.CommitData(*skimbler_, pending_.Data(), static_cast<std::int32_t>(n), nullptr);
    switch (r.Outcome) {
      case TCommitResult::TOutcome::NoBlock:
        abort = true;  // bytes nobody asked for: end the transfer
        workGone_ = true;
        pending_.Clear();
        blockLeft_ = 0;
        break;
      case TCommitResult::TOutcome::WriteFailed:
        writeFailed = true;
        pending_.Clear();
        break;
      case TCommitResult::TOutcome::Stored:
      case TCommitResult::TOutcome::BlockDone: {
        stored = r.Bytes;
        if (r.Outcome == TCommitResult::TOutcome::BlockDone) {
          // A finished block ends the transfer: the server would go on past its end. What
          // lay beyond the block's end belongs to another connection's range.
          abort = true;
          doneAsPlanned_ = true;
          pending_.Clear();
          blockLeft_ = 0;
        } else {
          pending_.Consume(n);
          blockLeft_ = skimbler_->Block ? skimbler_->Block->Length() : 0;
        }
        const bool focused = JobFocused();
        const TJobId number = job.Handle().Number();
        if (focused && r.MarkTo > r.MarkFrom)
          context_.View.SetBlockCells(number, r.MarkFrom, r.MarkTo, TCellValue::Stored);
        UnsavedBytes += stored;
        const std::int64_t every = static_cast<std::int64_t>(std::max(settings_->EveryBytes, 0)) * 1024;
        if (UnsavedBytes >= every) {
          // One write may hold several periods' worth; one save covers them all.
          UnsavedBytes = every > 0 ? UnsavedBytes % every : 0;
          if (settings_->AutoSave && owner_.TakeAutoSaveTurn(std::chrono::steady_clock::now()))
            job.SaveInfoFile();
        }
        if (focused) {
          // The info values go a few times a second at most; the job thread's tick and the
          // end of the run send the figures that stand.
          const auto now = std::chrono::steady_clock::now();
          if (r.Outcome == TCommitResult::TOutcome::BlockDone || now - infoShownAt_ >= kInfoEvery) {
            infoShownAt_ = now;
            context_.View.ShowJobInfo(JobInfoOf(job));
          }
          if (skimbler_->Block)
            context_.View.SetBlockCell(number, job.MapCellOf(skimbler_->Block->StartPos),
                                       PositionValue());
        }
        ActionBytes += stored;
        UpdateSpeed(false);
        break;
      }
    }
  }
  if (abort || writeFailed) AbortClient();
  if (writeFailed) {
    AddLog(kTextWriteError, TLogType::ltError);
    return;
  }
  if (stored > 0) context_.JobList.Counter.Add(stored);
}

void TSkimblerThread::UpdateSpeed(bool ended) {
  // Bytes per second of the action so far, timed to the millisecond: a mirror that serves a
  // range in a few milliseconds must not look as slow as one that needs a second for it, or
  // the choice of mirrors and the hand-backs compare figures that mean nothing.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - ActionStart)
                      .count();
  // The first moments of a transfer that goes on say little: a server may send its first
  // second's worth at once (a rate limit that starts with a full allowance), and a slow
  // mirror would look as fast as any. An action that ended is counted whatever its length.
  if (!ended && ms < kSpeedSettle.count()) return;
  const std::int64_t s = ActionBytes * 1000 / std::max<std::int64_t>(ms, 1);
  const auto i = static_cast<std::size_t>(skimbler_->URLIndex);
  if (i >= job_->URLs.size()) return;
  TURLInfo& u = job_->URLs[i];
  const std::int64_t next = u.Speed == -1 ? s : u.Speed * 3 / 4 + s / 4;
  u.Speed = std::max<std::int64_t>(next, 0);
}

void TSkimblerThread::DoResumeState() {
  const bool r = http_ ? http_->Resume() : ftp_ ? ftp_->Resume() : false;
  bool report = false;
  {
    auto jg = job_->Guard();
    const auto i = static_cast<std::size_t>(skimbler_->URLIndex);
    if (i >= job_->URLs.size()) return;
    TURLInfo& u = job_->URLs[i];
    switch (u.ResumeState) {
      case TResumeState::rsUnknown:
        u.ResumeState = r ? TResumeState::rsResumable : TResumeState::rsNoResume;
        report = !r && skimbler_->Block && skimbler_->Block->StartPos > 0;
        break;
      case TResumeState::rsNoResume:
        if (r) u.ResumeState = TResumeState::rsResumable;
        break;
      case TResumeState::rsResumable:
        if (!r) {
          u.ResumeState = TResumeState::rsNoResume;
          report = true;
        }
        break;
    }
    if (report) AbortClient();
    job_->UpdateResumeState();
    RefreshJobNode(context_.View, *job_);
  }
  // A mirror that does not resume can only serve an action that starts at byte 0.
  if (report) AddLog(kTextNoRange, TLogType::ltError);
}

void TSkimblerThread::DoFileSize() {
  const std::int64_t size = http_ ? http_->Size() : ftp_ ? ftp_->Size() : 0;
  const char* failure = nullptr;
  if (size == 0) {
    AbortClient();
    auto jg = job_->Guard();
    job_->MarkURLFailed(skimbler_->URLIndex);
    RefreshJobNode(context_.View, *job_);
    failure = kTextSizeUnknown;
  } else {
    auto jg = job_->Guard();
    TJob& job = *job_;
    if (job.FileSize != 0 && size == job.FileSize) {
      if (job.Probing) {
        TThreadQueue::Post(owner_.Id(), TM_JOB_COMMAND, 0,
                           static_cast<std::intptr_t>(TJobCode::jcStartOthers));
        job.Probing = false;
      }
    } else if (job.FileSize != 0) {
      AbortClient();
      job.MarkURLFailed(skimbler_->URLIndex);
      RefreshJobNode(context_.View, job);
      failure = kTextSizeInvalid;
    } else {
      job.FileSize = size;
      if (job.OpenPartFile()) {
        const bool focused = JobFocused();
        if (focused) context_.View.ShowJobInfo(JobInfoOf(job));
        // The first block covers the whole file and is this connection's.
        skimbler_->Block = job.ResetBlocks();
        pending_.Reset(0);
        blockLeft_ = skimbler_->Block->Length();
        job.DoneBytes = 0;
        job.Percent = 0;
        if (focused) {
          context_.View.LoadBlockMap(job.Handle().Number(), job.BlockMap);
          context_.View.SetBlockCell(job.Handle().Number(), 0, PositionValue());
        }
        if (job.Probing) {
          TThreadQueue::Post(owner_.Id(), TM_JOB_COMMAND, 0,
                             static_cast<std::intptr_t>(TJobCode::jcStartOthers));
          PostCommand(owner_.MonitorId(), mcSaveList{});
          job.Probing = false;
        }
      } else {
        job.FileSize = 0;
        AbortClient();
        failure = kTextCreateFileError;
      }
    }
  }
  if (failure) AddLog(failure, TLogType::ltError);
}

void TSkimblerThread::DoFileDate() {
  const TDateTime date = http_ ? http_->FileDate() : ftp_ ? ftp_->FileDate() : kNoDate;
  auto jg = job_->Guard();
  if (job_->FileDate < 0) {
    job_->FileDate = date;
    if (JobFocused()) context_.View.ShowJobInfo(JobInfoOf(*job_));
  }
}

void TSkimblerThread::DoError() {
  auto jg = job_->Guard();
  job_->MarkURLFailed(skimbler_->URLIndex);
  RefreshJobNode(context_.View, *job_);
}

void TSkimblerThread::DoRedirect() {
  if (!http_) return;
  const std::string location = http_->Location();
  const std::string name = FileNameFromURL(location, settings_->SecureHttp);
  // A target without a file name, one that fails the check every URL passes, one already
  // visited in this chain (a loop, or the URL itself) and one past the hop limit are refused
  // alike: following them could only go round for ever or send a bad request.
  const bool usable = !name.empty() && URLInputProblem(location) == TInputProblem::None &&
                      std::find(redirectChain_.begin(), redirectChain_.end(), location) ==
                          redirectChain_.end() &&
                      redirectChain_.size() <= kMaxRedirects;
  {
    auto jg = job_->Guard();
    TJob& job = *job_;
    const std::int32_t index = skimbler_->URLIndex;
    if (index < 0 || static_cast<std::size_t>(index) >= job.URLs.size()) return;
    if (!usable) {
      job.MarkURLFailed(index);
      RefreshJobNode(context_.View, job);
    } else {
      TURLInfo& u = job.URLs[static_cast<std::size_t>(index)];
      u.URL = location;
      // A login in the target goes to the login fields: the URL is saved and shown.
      u.TakeLoginFromURL();
      if (index == 0) {
        // The target follows the first URL's new name.
        std::string path = FolderOf(job.FileName) + name;
        if (path != job.FileName && (PathExists(path) || PathExists(path + ".wyn")))
          path = UniqueFileName(path);
        bool follow = true;
        if (path != job.FileName && job.PartFile.IsOpen()) {
          // The open partial file (and its information file) take the new name too; the
          // descriptor stays valid. When that fails the job keeps its old name.
          follow = std::rename(job.PartFileName().c_str(), (path + ".wyn").c_str()) == 0;
          if (follow && PathExists(job.InfoFileName()))
            std::rename(job.InfoFileName().c_str(), (path + ".ji").c_str());
        }
        if (follow) {
          job.FileName = path;
          job.Name = FileNameOf(path);
        }
      }
      u.ResumeState = TResumeState::rsUnknown;
      u.Speed = -1;
      u.Failed = false;
      u.Uses = 0;
      job.UpdateResumeState();
      RefreshJobNode(context_.View, job);
    }
  }
  if (!usable) {
    AddLog(kTextBadRedirect, TLogType::ltError);
    return;
  }
  redirected_ = true;
  redirectChain_.push_back(location);
  PostCommand(owner_.MonitorId(), mcSaveList{});
}

}  // namespace nsk
