// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/net/scriptedftp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace nsk::test {
namespace {

// A socket closed when it goes out of scope.
struct TFd {
  // -1 means no socket. Reset closes any held socket before taking the new value, so replacing it
  // never leaves the old one open.
  int fd = -1;
  explicit TFd(int f = -1) : fd(f) {}
  ~TFd() { Reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  void Reset(int f = -1) {
    if (fd >= 0) ::close(fd);
    fd = f;
  }
};

// Only ASCII a-z change, so verbs match in any case, "retr" as "RETR".
std::string Upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A listening socket on 127.0.0.1 and a free port, or -1.
int ListenLoopback(std::uint16_t* port) {
  // Binding port 0 lets the kernel pick a port, and getsockname then reads back the one chosen.
  // The backlog of 1 suits a listener that serves a single data connection.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

int AcceptWithin(int listenFd, int ms) {
  pollfd p{listenFd, POLLIN, 0};
  // A timeout or poll error gives -1 like a failed accept, so a client that never connects ends
  // the wait after ms instead of hanging the script.
  if (::poll(&p, 1, ms) != 1) return -1;
  return ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
}

int ConnectTo(const sockaddr_in& a) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // In PORT mode the server dials the address the client gave, with a blocking connect.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends until done or the client has gone (it closes early once its range is complete).
void SendData(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. A result of 0 or less
    // ends the loop, leaving the rest unsent.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// "h1,h2,h3,h4,p1,p2" as an address.
bool ParsePort(const std::string& arg, sockaddr_in* a) {
  unsigned v[6];
  if (std::sscanf(arg.c_str(), "%u,%u,%u,%u,%u,%u", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
    return false;
  *a = {};
  a->sin_family = AF_INET;
  a->sin_addr.s_addr = htonl(v[0] << 24 | v[1] << 16 | v[2] << 8 | v[3]);
  a->sin_port = htons(static_cast<std::uint16_t>(v[4] << 8 | v[5]));
  return true;
}

}  // namespace

// counts is shared with the caller so a test can read totals after the session; when null, a
// private one is made. b and counts are captured by shared_ptr and live as long as the returned
// script.
TScript FtpScript(std::shared_ptr<const TFtpBehaviour> b, std::shared_ptr<TFtpCounts> counts) {
  if (!counts) counts = std::make_shared<TFtpCounts>();
  // Each call serves one control connection. offset, passive and active belong to that session and
  // are reset after every RETR.
  return [b, counts](TPeerConnection& c) {
    try {
      c.Send("220 Scripted FTP ready.\r\n");
      std::size_t offset = 0;
      TFd passive;
      bool active = false;
      sockaddr_in activeAddress{};
      for (;;) {
        std::string line = c.ReadLine();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        const auto space = line.find(' ');
        // The verb is the text up to the first space, upper-cased, and the argument is everything
        // after it, or "" for a bare verb: "REST 1000" gives REST and "1000".
        const std::string verb = Upper(line.substr(0, space));
        const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
        if (verb == "USER") {
          // An empty reply field in TFtpBehaviour means the default reply. A set one is sent as it
          // stands, so it must carry its own CRLF.
          c.Send(b->UserReply.empty() ? "331 Password please.\r\n" : b->UserReply);
        } else if (verb == "PASS") {
          c.Send("230 Logged in.\r\n");
        } else if (verb == "TYPE") {
          c.Send("200 Type set.\r\n");
        } else if (verb == "SIZE") {
          // The default size is that of b->Data, e.g. "213 5" for five bytes.
          c.Send(b->SizeReply.empty() ? "213 " + std::to_string(b->Data.size()) + "\r\n"
                                      : b->SizeReply);
        } else if (verb == "REST") {
          if (b->RefuseRest) {
            c.Send("502 REST not implemented.\r\n");
          } else {
            // The offset holds until the next RETR, which sends Data from that byte on.
            offset = std::stoul(arg);
            c.Send("350 Restarting at " + arg + ".\r\n");
          }
        } else if (verb == "PASV") {
          std::uint16_t port = 0;
          // The comma expression opens a listener only when PASV is not refused, replacing any
          // earlier one. Failing to listen also gives 502.
          if (b->RefusePasv || (passive.Reset(ListenLoopback(&port)), passive.fd < 0)) {
            c.Send("502 Passive mode refused.\r\n");
          } else {
            active = false;
            // The port is split into high and low bytes: 8000 gives "31,64".
            c.Send("227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
                   std::to_string(port % 256) + ").\r\n");
          }
        } else if (verb == "EPSV") {
          c.Send("502 EPSV not implemented.\r\n");
        } else if (verb == "PORT") {
          if (b->RefusePort || !ParsePort(arg, &activeAddress)) {
            c.Send("500 Illegal PORT command.\r\n");
          } else {
            // PORT drops any pending passive listener, so the next RETR dials out.
            active = true;
            passive.Reset();
            c.Send("200 PORT command successful.\r\n");
          }
        } else if (verb == "RETR") {
          // continue skips the reset below, so a REST offset survives for a later RETR.
          if (!active && passive.fd < 0) {
            c.Send("425 Use PORT or PASV first.\r\n");
            continue;
          }
          c.Send("150 Opening BINARY mode data connection.\r\n");
          // In passive mode the client gets at most ten seconds to connect.
          TFd data(active ? ConnectTo(activeAddress) : AcceptWithin(passive.fd, 10000));
          if (data.fd < 0) {
            c.Send("425 Cannot open data connection.\r\n");
          } else {
            // The counters rise only once a data connection is made. RangedRetrievals counts those
            // after a nonzero REST.
            ++counts->Retrievals;
            if (offset > 0) ++counts->RangedRetrievals;
            ++(active ? counts->ActiveData : counts->PassiveData);
            // An offset at or past the end sends nothing. With ten bytes of Data, REST 4 sends
            // bytes 4 to 9.
            SendData(data.fd, offset < b->Data.size() ? std::string_view(b->Data).substr(offset)
                                                      : std::string_view());
            // The data socket closes before the 226, so the client sees the end of the data before
            // the completion reply.
            data.Reset();
            c.Send("226 Transfer complete.\r\n");
          }
          // Each data channel serves one RETR, whether or not it worked. The next one needs PASV
          // or PORT again and starts at offset 0.
          passive.Reset();
          active = false;
          offset = 0;
        } else if (verb == "QUIT") {
          c.Send("221 Goodbye.\r\n");
          return;
        } else if (verb == "NOOP") {
          c.Send("200 NOOP ok.\r\n");
        } else if (verb == "ABOR") {
          // ABOR only answers 226. RETR sends its data within its own branch, so no transfer is
          // running when another command is read.
          c.Send("226 Aborted.\r\n");
        } else {
          // Any other verb, such as LIST or STOR, gets 502.
          c.Send("502 Command not implemented.\r\n");
        }
      }
    } catch (const EPeerError&) {
      // The client went away: its business, not a failure of the server.
    }
  };
}

}  // namespace nsk::test
