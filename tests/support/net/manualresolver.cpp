// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/net/manualresolver.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <chrono>

namespace nsk::test {

void TManualResolver::Start(const std::string& host, std::function<void(TLookupResult)> done,
                            TLookupCancel) {
  // The answer is copied out under the lock and done runs after the lock is released, so a
  // callback that calls back into the resolver does not block on mutex_.
  std::optional<TLookupResult> answer;
  {
    std::lock_guard lock(mutex_);
    hosts_.push_back(host);
    // In immediate mode done never enters pending_, so Pending() and Complete() do not see that
    // look-up, though its host is still recorded.
    if (atOnce_)
      answer = atOnce_;
    else
      pending_.push_back(std::move(done));
  }
  // Notified on every look-up so that WaitPending checks its count again.
  changed_.notify_all();
  if (answer) done(*answer);
}

void TManualResolver::AnswerAtOnce(std::optional<TLookupResult> result) {
  std::lock_guard lock(mutex_);
  atOnce_ = std::move(result);
}

bool TManualResolver::Complete(TLookupResult result) {
  std::function<void(TLookupResult)> done;
  {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return false;
    // Look-ups complete first in, first out. The callback runs outside the lock on the thread that
    // calls Complete.
    done = std::move(pending_.front());
    pending_.pop_front();
  }
  done(std::move(result));
  return true;
}

std::size_t TManualResolver::Pending() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

bool TManualResolver::WaitPending(std::size_t n, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return pending_.size() >= n; });
}

std::vector<std::string> TManualResolver::Hosts() const {
  std::lock_guard lock(mutex_);
  return hosts_;
}

TLookupResult TManualResolver::Address(const char* text) {
  TLookupResult r;
  // Unparsable text gives a default TIpAddress rather than no address, so the result always holds
  // one entry.
  r.Addresses.push_back(TIpAddress::FromText(text).value_or(TIpAddress{}));
  return r;
}

TLookupResult TManualResolver::Failure() {
  TLookupResult r;
  // The getaddrinfo code for an unknown name.
  r.Error = EAI_NONAME;
  return r;
}

}  // namespace nsk::test
