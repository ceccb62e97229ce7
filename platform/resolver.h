// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nsk {

// An IPv4 or IPv6 address.
struct TIpAddress {
  int Family = AF_INET;                // AF_INET or AF_INET6
  std::array<unsigned char, 16> Bytes{};  // network order; the first 4 for IPv4
  std::uint32_t ScopeId = 0;           // IPv6 link-local addresses only

  // An address written out: IPv4 in any form inet_aton takes ("127.0.0.1", "127.1"), IPv6 as
  // inet_pton takes it ("::1"); nullopt for anything else, host names included.
  static std::optional<TIpAddress> FromText(const std::string& text);
  static TIpAddress From(const in_addr& a);
  static TIpAddress From(const in6_addr& a, std::uint32_t scopeId = 0);
  // nullopt for a family other than AF_INET and AF_INET6.
  static std::optional<TIpAddress> From(const sockaddr* a, socklen_t length);

  // "127.0.0.1", "::1".
  std::string Text() const;
  // 0.0.0.0 or ::, which name no host.
  bool Unspecified() const;
  // The socket address of this address and port; returns its length.
  socklen_t ToSockaddr(std::uint16_t port, sockaddr_storage& out) const;

  bool operator==(const TIpAddress&) const = default;
};

// Outcome of a host-name look-up: Error is 0 or an EAI_* code of getaddrinfo; Addresses holds
// the addresses, IPv6 and IPv4, in the resolver's order of preference (empty on failure).
struct TLookupResult {
  int Error = 0;
  std::vector<TIpAddress> Addresses;
};

// Set by a requester that no longer wants the answer of its look-up: a look-up not yet begun
// is then dropped without asking any name server, and one under way is not answered.
using TLookupCancel = std::shared_ptr<const std::atomic<bool>>;

// Resolves host names. Start may be called from any thread and must not block; done is called
// at most once, from any thread, possibly long after the requester has gone away. It is called
// exactly once unless cancel was set first or the resolver was destroyed before the look-up
// began.
class THostResolver {
 public:
  virtual ~THostResolver() = default;
  virtual void Start(const std::string& host, std::function<void(TLookupResult)> done,
                     TLookupCancel cancel) = 0;
};

// Look-ups run by a small, fixed number of threads, the rest waiting in a queue. The threads
// are made when look-ups come and end after a while without work. They are detached and
// share their state with the resolver, so that none touches freed memory: destroying the
// resolver drops the queued look-ups and returns at once, even while a look-up hangs in the
// name service; a look-up under way then ends on its own and answers.
class TPooledResolver final : public THostResolver {
 public:
  using TLookUpFunction = std::function<TLookupResult(const std::string& host)>;
  static constexpr std::size_t kDefaultThreads = 4;
  static constexpr std::chrono::milliseconds kDefaultIdleEnd{10000};

  // lookUp runs on the pool's threads (LookUpHostNow unless given).
  explicit TPooledResolver(std::size_t threads = kDefaultThreads, TLookUpFunction lookUp = {},
                           std::chrono::milliseconds idleEnd = kDefaultIdleEnd);
  ~TPooledResolver() override;
  TPooledResolver(const TPooledResolver&) = delete;
  TPooledResolver& operator=(const TPooledResolver&) = delete;

  void Start(const std::string& host, std::function<void(TLookupResult)> done,
             TLookupCancel cancel) override;

  // Threads alive now, and the most that were ever alive at once.
  std::size_t Threads() const;
  std::size_t PeakThreads() const;
  // Look-ups waiting for a thread.
  std::size_t Queued() const;

  struct TState;

 private:
  std::shared_ptr<TState> state_;
};

// The system resolver: a TPooledResolver of kDefaultThreads threads on getaddrinfo, shared by
// the whole process.
std::shared_ptr<THostResolver> SystemResolver();

// A blocking look-up through getaddrinfo of the addresses of the given family (AF_UNSPEC:
// IPv6 and IPv4). Names in the reserved "invalid" domain fail at once with EAI_NONAME,
// without asking any name server.
TLookupResult LookUpHostNow(const std::string& host, int family = AF_UNSPEC);

}  // namespace nsk
