// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/net/scriptedserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace nsk::test {

using Clock = std::chrono::steady_clock;

// ---- TPeerConnection ----

TPeerConnection::TPeerConnection(int fd, int index, int stopFd, std::chrono::milliseconds timeout)
    : fd_(fd), index_(index), stopFd_(stopFd), timeout_(timeout) {
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

// The connection owns fd_; Close sets it to -1, so the destructor closes only a socket the script
// left open.
TPeerConnection::~TPeerConnection() {
  if (fd_ >= 0) ::close(fd_);
}

// Polls the socket and the stop eventfd with one timeout, where a negative timeout waits without
// limit. The stop check comes before the socket's result, so a stopping server raises EPeerError
// even if socket events arrived in the same poll. The result is true only when the socket itself
// reported an event.
bool TPeerConnection::WaitFor(short events, std::chrono::milliseconds timeout) {
  if (fd_ < 0) throw EPeerError("connection already closed by the script");
  pollfd p[2] = {{fd_, events, 0}, {stopFd_, POLLIN, 0}};
  const int ms = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
  int n;
  do n = ::poll(p, 2, ms);
  while (n < 0 && errno == EINTR);
  // Nothing reads the eventfd back after Stop writes it, so it stays readable: once the server is
  // stopping, every later wait on every connection throws at once.
  if (p[1].revents) throw EPeerError("server stopping");
  return n > 0 && p[0].revents;
}

// Bytes go to pending_, which only the script thread uses, and to received_, under mutex_ because
// Received may run on the test thread. The return is the count read, 0 on end of stream or a
// failed socket such as a reset, and SIZE_MAX when nothing is there yet.
std::size_t TPeerConnection::Fill() {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      pending_.append(buf, static_cast<std::size_t>(n));
      std::lock_guard lock(mutex_);
      received_.append(buf, static_cast<std::size_t>(n));
      return static_cast<std::size_t>(n);
    }
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    // SIZE_MAX is nonzero, so the read loops take a spurious wakeup as "poll again" rather than as
    // the end.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return SIZE_MAX;  // nothing yet
    return 0;  // reset: the stream is over too
  }
}

std::string TPeerConnection::ReadLine() {
  // A single deadline covers the whole line, not each recv: a client trickling one byte per poll
  // still fails once timeout_ has passed in total.
  const auto end = Clock::now() + timeout_;
  std::size_t lf;
  while ((lf = pending_.find('\n')) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    // left can reach zero between two checks; otherwise only the time still left is passed to
    // poll.
    if (left.count() <= 0 || !WaitFor(POLLIN, left))
      throw EPeerError("timed out waiting for a line; have \"" + pending_ + "\"");
    if (Fill() == 0) throw EPeerError("client closed before a line; have \"" + pending_ + "\"");
  }
  // The line keeps its LF, and any CR before it; bytes after the LF stay in pending_ for the next
  // read.
  lastLine_ = pending_.substr(0, lf + 1);
  pending_.erase(0, lf + 1);
  return lastLine_;
}

void TPeerConnection::Expect(std::string_view want) {
  std::string got = ReadLine();
  while (!got.empty() && (got.back() == '\n' || got.back() == '\r')) got.pop_back();
  if (got != want)
    ADD_FAILURE() << "scripted server, connection " << index_ << ": expected \"" << want
                  << "\", got \"" << got << "\"";
}

std::string TPeerConnection::ReadHead() {
  std::string head;
  for (;;) {
    std::string line = ReadLine();
    head += line;
    // The blank line that ends the head is part of the returned text. A read error in mid-head
    // throws, and the lines already read are not returned.
    if (line == "\r\n" || line == "\n") return head;
  }
}

std::string TPeerConnection::ReadBytes(std::size_t n) {
  const auto end = Clock::now() + timeout_;
  // With n of 0, or enough bytes already pending, this returns without waiting; bytes beyond n
  // stay in pending_.
  while (pending_.size() < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0 || !WaitFor(POLLIN, left))
      throw EPeerError("timed out waiting for " + std::to_string(n) + " bytes");
    if (Fill() == 0) throw EPeerError("client closed before " + std::to_string(n) + " bytes");
  }
  std::string out = pending_.substr(0, n);
  pending_.erase(0, n);
  return out;
}

std::string TPeerConnection::ReadToEnd() {
  // Unlike ReadLine this always polls first, and only end of stream stops it. The result also
  // holds whatever earlier reads left in pending_.
  const auto end = Clock::now() + timeout_;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0 || !WaitFor(POLLIN, left))
      throw EPeerError("timed out waiting for the client to close");
    if (Fill() == 0) break;
  }
  std::string out;
  out.swap(pending_);
  return out;
}

void TPeerConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a vanished client into an EPIPE error, thrown as EPeerError, instead of a
    // SIGPIPE that would kill the test process. Partial sends loop, and each blocked wait gets a
    // full timeout_ of its own.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(POLLOUT, timeout_)) throw EPeerError("timed out sending");
      continue;
    }
    throw EPeerError(std::string("send failed: ") + std::strerror(errno));
  }
}

void TPeerConnection::SendPieces(std::string_view bytes, std::size_t pieceSize,
                                 std::chrono::milliseconds gap) {
  // A pieceSize of 0 counts as 1. The pause comes before every piece but the first, so 10 bytes in
  // pieces of 4 go out as 4, pause, 4, pause, 2.
  pieceSize = std::max<std::size_t>(pieceSize, 1);
  for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
    if (at) Pause(gap);
    Send(bytes.substr(at, pieceSize));
  }
}

void TPeerConnection::SendSplit(std::string_view bytes, const std::vector<std::size_t>& cuts,
                                std::chrono::milliseconds gap) {
  // Cuts are offsets into bytes, clamped to its size, and a cut not past the previous one is
  // skipped, so duplicates give no empty sends. "220 ok\r\n" with cuts {1, 4} sends "2", pause,
  // "20 ", pause, "ok\r\n".
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    cut = std::min(cut, bytes.size());
    if (cut <= from) continue;
    Send(bytes.substr(from, cut - from));
    Pause(gap);
    from = cut;
  }
  Send(bytes.substr(from));
}

void TPeerConnection::Pause(std::chrono::milliseconds d) {
  pollfd p{stopFd_, POLLIN, 0};
  // Only the stop eventfd is polled, so the socket is not read meanwhile and a stop cuts the pause
  // short with EPeerError.
  if (::poll(&p, 1, static_cast<int>(d.count())) > 0) throw EPeerError("server stopping");
}

void TPeerConnection::Stall() {
  if (fd_ < 0) return;
  // POLLRDHUP reports the client's half-close without reading, so its bytes stay in the kernel
  // buffer, where they can make a client's send block. A stop ends the stall quietly, without
  // throwing.
  pollfd p[2] = {{fd_, POLLRDHUP, 0}, {stopFd_, POLLIN, 0}};
  int n;
  do n = ::poll(p, 2, -1);
  while (n < 0 && errno == EINTR);
}

bool TPeerConnection::WaitForClientClose(std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    // A time-out gives false, but a server stop still throws through WaitFor. Data the client
    // sends meanwhile is kept in pending_ and received_.
    if (left.count() <= 0 || !WaitFor(POLLIN, left)) return false;
    if (Fill() == 0) return true;
  }
}

void TPeerConnection::ShutdownWrite() {
  // Half-closes: the client sees end of stream while the script can still read from it.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void TPeerConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  // With fd_ at -1, ShutdownWrite, Reset, Stall and the destructor do nothing, and any read or
  // send throws.
  fd_ = -1;
}

void TPeerConnection::Reset() {
  if (fd_ < 0) return;
  // A zero-second linger makes close drop unsent data and send RST, so the client sees a reset
  // rather than an orderly end of stream.
  linger l{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  Close();
}

std::string TPeerConnection::Received() const {
  // A copy is returned under the lock, since the script thread may still be appending.
  std::lock_guard lock(mutex_);
  return received_;
}

// ---- TPeerScript ----

TPeerScript& TPeerScript::Do(TScript step) {
  // Steps run in the order added, and each builder method wraps its call in a lambda that owns its
  // arguments.
  steps_.push_back(std::move(step));
  return *this;
}
TPeerScript& TPeerScript::Send(std::string bytes) {
  return Do([b = std::move(bytes)](TPeerConnection& c) { c.Send(b); });
}
TPeerScript& TPeerScript::SendPieces(std::string bytes, std::size_t pieceSize,
                                     std::chrono::milliseconds gap) {
  return Do([b = std::move(bytes), pieceSize, gap](TPeerConnection& c) {
    c.SendPieces(b, pieceSize, gap);
  });
}
TPeerScript& TPeerScript::SendSplit(std::string bytes, std::vector<std::size_t> cuts,
                                    std::chrono::milliseconds gap) {
  return Do([b = std::move(bytes), cuts = std::move(cuts), gap](TPeerConnection& c) {
    c.SendSplit(b, cuts, gap);
  });
}
TPeerScript& TPeerScript::ReadLine() {
  return Do([](TPeerConnection& c) { c.ReadLine(); });
}
TPeerScript& TPeerScript::Expect(std::string line) {
  return Do([l = std::move(line)](TPeerConnection& c) { c.Expect(l); });
}
TPeerScript& TPeerScript::ReadHead() {
  return Do([](TPeerConnection& c) { c.ReadHead(); });
}
TPeerScript& TPeerScript::ReadBytes(std::size_t n) {
  return Do([n](TPeerConnection& c) { c.ReadBytes(n); });
}
TPeerScript& TPeerScript::ReadToEnd() {
  return Do([](TPeerConnection& c) { c.ReadToEnd(); });
}
TPeerScript& TPeerScript::Pause(std::chrono::milliseconds d) {
  return Do([d](TPeerConnection& c) { c.Pause(d); });
}
TPeerScript& TPeerScript::Stall() {
  return Do([](TPeerConnection& c) { c.Stall(); });
}
TPeerScript& TPeerScript::ShutdownWrite() {
  return Do([](TPeerConnection& c) { c.ShutdownWrite(); });
}
TPeerScript& TPeerScript::Close() {
  return Do([](TPeerConnection& c) { c.Close(); });
}
TPeerScript& TPeerScript::Reset() {
  return Do([](TPeerConnection& c) { c.Reset(); });
}

TPeerScript::operator TScript() const {
  // The lambda copies steps_, so the builder may change or die afterwards; a step that throws
  // skips the rest.
  return [steps = steps_](TPeerConnection& c) {
    for (const auto& step : steps) step(c);
  };
}

// ---- TScriptedServer ----

TScriptedServer::TScriptedServer(TScript script, TServerOptions options)
    : TScriptedServer(std::vector<TScript>{std::move(script)}, options) {}

TScriptedServer::TScriptedServer(std::vector<TScript> scripts, TServerOptions options)
    : scripts_(std::move(scripts)), options_(options) {
  // RunConnection indexes scripts_.size() - 1, which an empty list would make invalid.
  if (scripts_.empty()) throw std::invalid_argument("scripted server without a script");
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  const int family = options_.Ipv6 ? AF_INET6 : AF_INET;
  listenFd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (stopFd_ < 0 || listenFd_ < 0) throw std::runtime_error("scripted server: no socket");
  const int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Set on the listener before listen so that the accepted sockets carry the smaller buffer.
  if (options_.ReceiveBuffer > 0)
    ::setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &options_.ReceiveBuffer,
                 sizeof options_.ReceiveBuffer);
  // The zeroed address leaves port 0, so bind picks a free port and getsockname reads the chosen
  // one back.
  sockaddr_storage a{};
  socklen_t len;
  if (options_.Ipv6) {
    auto& a6 = reinterpret_cast<sockaddr_in6&>(a);
    a6.sin6_family = AF_INET6;
    a6.sin6_addr = in6addr_loopback;
    len = sizeof a6;
  } else {
    auto& a4 = reinterpret_cast<sockaddr_in&>(a);
    a4.sin_family = AF_INET;
    a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof a4;
  }
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
      ::listen(listenFd_, options_.Backlog) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    // errno is saved before close can overwrite it.
    const std::string why = std::strerror(errno);
    ::close(listenFd_);
    ::close(stopFd_);
    throw std::runtime_error(std::string("scripted server: cannot listen on ") +
                             (options_.Ipv6 ? "[::1]" : "127.0.0.1") + ": " + why);
  }
  port_ = ntohs(options_.Ipv6 ? reinterpret_cast<sockaddr_in6&>(a).sin6_port
                              : reinterpret_cast<sockaddr_in&>(a).sin_port);
  // The acceptor starts last, once the descriptors and port_ it reads are set.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

bool TScriptedServer::Ipv6LoopbackAvailable() {
  // A throwaway socket bound to [::1] at port 0; any failure, including socket creation, means no.
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

TScriptedServer::~TScriptedServer() {
  // Stop joins every thread before the descriptors they poll are closed.
  Stop();
  ::close(listenFd_);
  ::close(stopFd_);
}

void TScriptedServer::Stop() {
  // exchange makes a second Stop, or the destructor after an explicit Stop, do nothing.
  if (stopping_.exchange(true)) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
  // Joining the acceptor first means threads_ no longer grows while it is iterated.
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

void TScriptedServer::AcceptLoop() {
  for (;;) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    // A failed accept is skipped and the loop polls again.
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // The index is the size of connections_ under the same lock as the push, so connections are
    // numbered 0, 1, 2 in accept order.
    auto c = std::make_shared<TPeerConnection>(fd, static_cast<int>(connections_.size()), stopFd_,
                                               options_.Timeout);
    connections_.push_back(c);
    // The thread holds its own shared_ptr, and connections_ keeps the object alive for Received
    // after the script ends.
    threads_.emplace_back([this, c] { RunConnection(c); });
    changed_.notify_all();
  }
}

void TScriptedServer::RunConnection(std::shared_ptr<TPeerConnection> c) {
  // With two scripts, connections 1, 2 and 3 all run scripts_[1].
  const TScript& script = scripts_[std::min<std::size_t>(c->Index(), scripts_.size() - 1)];
  try {
    script(*c);
  } catch (const EPeerError& e) {
    // While stopping, every wait throws EPeerError, so those are expected and not reported; other
    // exceptions always fail the test.
    if (!stopping_)
      ADD_FAILURE() << "scripted server, connection " << c->Index() << ": " << e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "scripted server, connection " << c->Index() << ": " << e.what();
  }
  // The client sees the end as soon as the script returns, not when the server is destroyed.
  c->Close();
  std::lock_guard lock(mutex_);
  // finished_ counts scripts in whatever order they end; WaitForScripts compares only this count.
  ++finished_;
  changed_.notify_all();
}

int TScriptedServer::Accepted() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(connections_.size());
}

bool TScriptedServer::WaitForConnections(int n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // wait_for with a predicate returns the predicate's last value: false on time-out.
  return changed_.wait_for(lock, timeout, [&] { return int(connections_.size()) >= n; });
}

bool TScriptedServer::WaitForScripts(int n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return finished_ >= n; });
}

std::string TScriptedServer::Received(int i) const {
  std::lock_guard lock(mutex_);
  // An index out of range gives an empty string rather than throwing.
  if (i < 0 || i >= int(connections_.size())) return {};
  return connections_[i]->Received();
}

}  // namespace nsk::test
