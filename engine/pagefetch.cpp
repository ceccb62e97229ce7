// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/pagefetch.h"

#include <algorithm>
#include <utility>

#include "engine/pagelinks.h"
#include "net/wynhttp.h"

namespace nsk {

TPageFetch::TPageFetch(std::string url, TPageFetchOptions options, TStatusFn status,
                       TDoneFn done)
    : url_(std::move(url)),
      options_(std::move(options)),
      status_(std::move(status)),
      done_(std::move(done)),
      thread_([this] { Run(); }) {}

TPageFetch::~TPageFetch() {
  Abort();
  Wait();
}

void TPageFetch::Abort() {
  abort_.store(true, std::memory_order_release);
  std::lock_guard g(clientLock_);
  if (client_) client_->Abort();
}

void TPageFetch::Wait() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TPageFetch::Run() {
  std::string page;
  try {
    Fetch(page);
  } catch (...) {
    // A failed fetch keeps what arrived and says nothing more than "完成".
  }
  if (status_) status_(kPageDone);
  if (done_) done_(std::move(page));
}

void TPageFetch::Fetch(std::string& page) {
  // The client belongs to this thread and its event loop.
  TWynHttp http;
  http.Proxy = options_.Proxy;
  http.ProxyPort = options_.ProxyPort;
  http.NoCache = options_.NoCache;
  http.ProxyUser = options_.ProxyUser;
  http.ProxyPassword = options_.ProxyPassword;
  http.Referer = options_.Referer;
  http.UserAgent = options_.UserAgent;
  http.ConnectTimeOut = options_.ConnectTimeOut;
  http.DataTimeOut = options_.DataTimeOut;

  const auto step = [this](const char* text) {
    return [this, text](TWynSock&) {
      if (status_) status_(text);
    };
  };
  http.OnHostResolving = step(kPageResolving);
  http.OnHostResolved = step(kPageResolved);
  http.OnConnecting = step(kPageConnecting);
  http.OnConnected = step(kPageConnected);
  http.OnRequest = step(kPageRequest);
  http.OnResponse = step(kPageResponse);
  http.OnReceive = step(kPageReceiving);
  http.OnPacketRecvd = [&page](TWynSock& sender, std::int32_t count) {
    const auto room = kMaxPageBytes - page.size();
    const auto n = std::min<std::size_t>(room, static_cast<std::size_t>(std::max(count, 0)));
    page.append(sender.Buffer, n);
    // Beyond the cap nothing is stored, so there is nothing more to fetch.
    if (page.size() >= kMaxPageBytes) sender.Abort();
  };
  // Connect clears an abort that came before it; every turn of a wait looks again.
  http.OnIdle = [this](TWynSock& sender) {
    if (abort_.load(std::memory_order_acquire)) sender.Abort();
  };
  {
    std::lock_guard g(clientLock_);
    if (abort_.load(std::memory_order_acquire)) return;
    client_ = &http;
  }
  try {
    http.Get(url_, 0);
  } catch (...) {
    std::lock_guard g(clientLock_);
    client_ = nullptr;
    throw;
  }
  std::lock_guard g(clientLock_);
  client_ = nullptr;
}

}  // namespace nsk
