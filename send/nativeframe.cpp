// SPDX-License-Identifier: GPL-2.0-or-later
#include "send/nativeframe.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nsk::send {
namespace {

// NothingRead separates an input that ended cleanly between messages from one that ended partway,
// which is Partial.
enum class TReadResult : std::uint8_t { Full, NothingRead, Partial, Error };

// Reads exactly size bytes unless the input ends or fails first.
TReadResult ReadFull(int fd, char* data, std::size_t size) {
  // Pipes may return fewer bytes than asked for, so reads repeat until size is reached. A read
  // interrupted by a signal (EINTR) is retried.
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      return done == 0 ? TReadResult::NothingRead : TReadResult::Partial;
    } else if (errno != EINTR) {
      return TReadResult::Error;
    }
  }
  return TReadResult::Full;
}

}  // namespace

TFrame ReadNativeFrame(int fd, std::uint32_t maxLength) {
  TFrame frame;
  char header[sizeof(std::uint32_t)];
  // The 4-byte length comes first; how its read ended decides between a clean end, truncation and
  // error.
  switch (ReadFull(fd, header, sizeof header)) {
    case TReadResult::Full: break;
    case TReadResult::NothingRead: frame.Status = TFrameStatus::End; return frame;
    case TReadResult::Partial: frame.Status = TFrameStatus::Truncated; return frame;
    case TReadResult::Error: frame.Status = TFrameStatus::ReadError; return frame;
  }
  // memcpy takes the length in host byte order and needs no alignment of header.
  std::memcpy(&frame.Length, header, sizeof header);
  // The cap is checked before resize, so an announced length of gigabytes allocates nothing.
  if (frame.Length > maxLength) {
    frame.Status = TFrameStatus::TooLarge;
    return frame;
  }
  frame.Payload.resize(frame.Length);
  // A zero length reads nothing, returns Full at once and gives an empty Message.
  switch (ReadFull(fd, frame.Payload.data(), frame.Length)) {
    case TReadResult::Full: frame.Status = TFrameStatus::Message; break;
    // Here input that ends before any payload byte still counts as truncated, since the header
    // promised bytes. Clearing Payload keeps partial data from the caller.
    case TReadResult::NothingRead:
    case TReadResult::Partial: frame.Status = TFrameStatus::Truncated; frame.Payload.clear(); break;
    case TReadResult::Error: frame.Status = TFrameStatus::ReadError; frame.Payload.clear(); break;
  }
  return frame;
}

std::string NativeFrame(std::string_view payload) {
  const auto length = static_cast<std::uint32_t>(payload.size());
  std::string bytes(sizeof length, '\0');
  std::memcpy(bytes.data(), &length, sizeof length);
  bytes.append(payload);
  return bytes;
}

bool WriteNativeFrame(int fd, std::string_view payload) {
  const std::string bytes = NativeFrame(payload);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Partial writes continue from done, and EINTR retries. With SIGPIPE ignored, as main does for
    // the host, a closed reader makes write fail, and the function returns false.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace nsk::send
