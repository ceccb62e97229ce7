// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/resolver.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace nsk {
namespace {

// Names in the top-level domain "invalid" are refused without asking the name service; case and
// one trailing dot are ignored, e.g. "Foo.INVALID." matches and "notinvalid" does not.
bool InInvalidDomain(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  constexpr std::string_view kTld = "invalid";
  if (name == kTld) return true;
  // The character before the suffix must be a dot, so only a whole last label matches.
  return name.size() > kTld.size() && name.ends_with(kTld) &&
         name[name.size() - kTld.size() - 1] == '.';
}

// A job without a cancel flag is never cancelled.
bool IsCancelled(const TLookupCancel& cancel) {
  return cancel && cancel->load(std::memory_order_acquire);
}

}  // namespace

// ---- TIpAddress ----

std::optional<TIpAddress> TIpAddress::FromText(const std::string& text) {
  in_addr v4{};
  // inet_aton also accepts shortened IPv4 forms such as "127.1"; IPv6 is tried only when IPv4
  // parsing fails.
  if (::inet_aton(text.c_str(), &v4)) return From(v4);
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) return From(v6);
  return std::nullopt;
}

TIpAddress TIpAddress::From(const in_addr& a) {
  TIpAddress ip;
  ip.Family = AF_INET;
  // The bytes are in network order; for IPv4 only the first 4 of Bytes are used.
  std::memcpy(ip.Bytes.data(), &a, sizeof a);
  return ip;
}

TIpAddress TIpAddress::From(const in6_addr& a, std::uint32_t scopeId) {
  TIpAddress ip;
  ip.Family = AF_INET6;
  std::memcpy(ip.Bytes.data(), &a, sizeof a);
  ip.ScopeId = scopeId;
  return ip;
}

// The length is checked before the cast, so a buffer too short for its family gives nullopt.
std::optional<TIpAddress> TIpAddress::From(const sockaddr* a, socklen_t length) {
  if (!a) return std::nullopt;
  if (a->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in)))
    return From(reinterpret_cast<const sockaddr_in*>(a)->sin_addr);
  if (a->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    const auto* a6 = reinterpret_cast<const sockaddr_in6*>(a);
    return From(a6->sin6_addr, a6->sin6_scope_id);
  }
  return std::nullopt;
}

std::string TIpAddress::Text() const {
  char buf[INET6_ADDRSTRLEN] = "";
  // When conversion fails, the unspecified address of the family is returned.
  if (!::inet_ntop(Family, Bytes.data(), buf, sizeof buf)) return Family == AF_INET6 ? "::" : "0.0.0.0";
  return buf;
}

bool TIpAddress::Unspecified() const {
  // Only the bytes of the family count, so IPv4 ignores bytes 4 to 15.
  const std::size_t n = Family == AF_INET6 ? 16 : 4;
  return std::all_of(Bytes.begin(), Bytes.begin() + n, [](unsigned char b) { return b == 0; });
}

socklen_t TIpAddress::ToSockaddr(std::uint16_t port, sockaddr_storage& out) const {
  // Zeroed so padding and unset fields such as sin6_flowinfo are 0.
  out = {};
  if (Family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&out);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(port);
    std::memcpy(&a->sin6_addr, Bytes.data(), sizeof a->sin6_addr);
    a->sin6_scope_id = ScopeId;
    return sizeof(sockaddr_in6);
  }
  auto* a = reinterpret_cast<sockaddr_in*>(&out);
  a->sin_family = AF_INET;
  a->sin_port = htons(port);
  std::memcpy(&a->sin_addr, Bytes.data(), sizeof a->sin_addr);
  return sizeof(sockaddr_in);
}

// ---- look-ups ----

TLookupResult LookUpHostNow(const std::string& host, int family) {
  TLookupResult result;
  // Empty names fail with EAI_NONAME without reaching getaddrinfo.
  if (host.empty() || InInvalidDomain(host)) {
    result.Error = EAI_NONAME;
    return result;
  }
  addrinfo hints{};
  hints.ai_family = family;
  // Limiting the look-up to stream sockets keeps getaddrinfo from listing each address once per
  // socket type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  result.Error = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (result.Error != 0) return result;
  for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
    const auto ip = TIpAddress::From(ai->ai_addr, ai->ai_addrlen);
    // The system's order of preference stays; an address listed twice counts once.
    if (ip && std::find(result.Addresses.begin(), result.Addresses.end(), *ip) ==
                  result.Addresses.end())
      result.Addresses.push_back(*ip);
  }
  ::freeaddrinfo(list);
  // getaddrinfo succeeded, but no entry was an IPv4 or IPv6 address.
  if (result.Addresses.empty()) result.Error = EAI_NODATA;
  return result;
}

// ---- TPooledResolver ----

// Everything the pool's threads use. Each thread holds it by a shared pointer, so it outlives
// the resolver for as long as a thread still runs.
struct TPooledResolver::TState {
  struct TJob {
    std::string Host;
    std::function<void(TLookupResult)> Done;
    TLookupCancel Cancel;
  };

  // A maximum of 0 becomes 1, so a queued job always has a thread that may run it.
  TState(std::size_t maxThreads, TLookUpFunction lookUp, std::chrono::milliseconds idleEnd)
      : MaxThreads(std::max<std::size_t>(maxThreads, 1)),
        LookUp(std::move(lookUp)),
        IdleEnd(idleEnd) {}

  const std::size_t MaxThreads;
  const TLookUpFunction LookUp;
  const std::chrono::milliseconds IdleEnd;

  mutable std::mutex Mutex;
  std::condition_variable WorkCame;
  std::deque<TJob> Queue;
  // Alive counts threads started and not yet ended, and Idle counts those waiting for work; Start
  // compares both with the queue length.
  std::size_t Alive = 0;
  std::size_t Idle = 0;
  // The highest value Alive has reached.
  std::size_t Peak = 0;
  bool Stopping = false;
};

namespace {

// Thread body: takes jobs until it has waited IdleEnd with an empty queue, or until the resolver
// stops, then ends.
void RunLookUps(const std::shared_ptr<TPooledResolver::TState>& s) {
  std::unique_lock lock(s->Mutex);
  for (;;) {
    if (s->Queue.empty() && !s->Stopping) {
      ++s->Idle;
      // Returns on new work, on a stop or on timeout; a timeout with the queue still empty ends
      // the thread below.
      s->WorkCame.wait_for(lock, s->IdleEnd, [&] { return !s->Queue.empty() || s->Stopping; });
      --s->Idle;
    }
    if (s->Stopping || s->Queue.empty()) break;
    auto job = std::move(s->Queue.front());
    s->Queue.pop_front();
    // The look-up and the answer run without the lock, so Start and the other threads are not held
    // up.
    lock.unlock();
    // The cancel flag is checked before and after the possibly long look-up, so a job cancelled
    // meanwhile gets no answer.
    if (!IsCancelled(job.Cancel)) {
      TLookupResult result;
      try {
        result = s->LookUp(job.Host);
      } catch (...) {
        // A look-up function that throws is reported as EAI_SYSTEM, and the thread goes on.
        result = TLookupResult{EAI_SYSTEM, {}};
      }
      if (!IsCancelled(job.Cancel)) job.Done(std::move(result));
    }
    // What the answer's receiver keeps alive is let go outside the lock.
    job = {};
    lock.lock();
  }
  --s->Alive;
}

}  // namespace

// A null look-up function is replaced by LookUpHostNow with its default family.
TPooledResolver::TPooledResolver(std::size_t threads, TLookUpFunction lookUp,
                                 std::chrono::milliseconds idleEnd)
    : state_(std::make_shared<TState>(
          threads,
          lookUp ? std::move(lookUp)
                 : TLookUpFunction([](const std::string& host) { return LookUpHostNow(host); }),
          idleEnd)) {}

TPooledResolver::~TPooledResolver() {
  std::deque<TState::TJob> dropped;
  {
    std::lock_guard lock(state_->Mutex);
    state_->Stopping = true;
    // The queued jobs are destroyed when dropped leaves scope, after the lock is released; their
    // done functions never run.
    dropped.swap(state_->Queue);
  }
  // No join: a thread inside getaddrinfo may take as long as the name service likes, and
  // must hold up neither its owner nor the end of the process.
  state_->WorkCame.notify_all();
}

void TPooledResolver::Start(const std::string& host, std::function<void(TLookupResult)> done,
                            TLookupCancel cancel) {
  std::unique_lock lock(state_->Mutex);
  state_->Queue.push_back({host, std::move(done), std::move(cancel)});
  // A new thread starts only when queued jobs outnumber idle threads and the cap allows it; e.g.
  // with two idle threads and three queued jobs, a third thread starts.
  if (state_->Queue.size() > state_->Idle && state_->Alive < state_->MaxThreads) {
    ++state_->Alive;
    state_->Peak = std::max(state_->Peak, state_->Alive);
    try {
      // Detached: the thread holds the state by shared pointer.
      std::thread([s = state_] { RunLookUps(s); }).detach();
    } catch (const std::system_error&) {
      --state_->Alive;
      if (state_->Alive == 0) {
        // Nobody would ever take the look-up: it fails now, as a busy name service would.
        auto job = std::move(state_->Queue.back());
        state_->Queue.pop_back();
        lock.unlock();
        // Runs on the caller's thread, before Start returns.
        job.Done(TLookupResult{EAI_AGAIN, {}});
        return;
      }
    }
  }
  lock.unlock();
  // Wakes one idle thread, if any is waiting.
  state_->WorkCame.notify_one();
}

std::size_t TPooledResolver::Threads() const {
  std::lock_guard lock(state_->Mutex);
  return state_->Alive;
}

std::size_t TPooledResolver::PeakThreads() const {
  std::lock_guard lock(state_->Mutex);
  return state_->Peak;
}

std::size_t TPooledResolver::Queued() const {
  std::lock_guard lock(state_->Mutex);
  return state_->Queue.size();
}

std::shared_ptr<THostResolver> SystemResolver() {
  // One pool, made on first use, serves every caller in the process; initialisation of a
  // function-local static is thread-safe.
  static const std::shared_ptr<THostResolver> resolver = std::make_shared<TPooledResolver>();
  return resolver;
}

}  // namespace nsk
