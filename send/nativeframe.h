// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nsk::send {

// The browsers' native messaging framing: every message, in both directions, is a 32-bit
// length in the machine's byte order followed by that many bytes of UTF-8 JSON.
//
//   +----------------+---------------------------+
//   | length (u32,   | JSON text, length bytes   |
//   | native order)  |                           |
//   +----------------+---------------------------+

// Messages a browser sends us are small (a link, or the links of one page); anything longer
// is refused unread, so a broken or hostile sender cannot make the host allocate gigabytes.
inline constexpr std::uint32_t kMaxNativeMessage = 1024 * 1024;

enum class TFrameStatus : std::uint8_t {
  Message,    // Payload holds one whole message
  End,        // the input ended cleanly before a new message began
  Truncated,  // the input ended inside a length or a message
  TooLarge,   // the length exceeds the cap; nothing of the message was read
  ReadError,  // the read failed
};

struct TFrame {
  TFrameStatus Status = TFrameStatus::End;
  std::string Payload;
  std::uint32_t Length = 0;  // the length the sender announced
};

// Reads one message from fd, waiting as long as it takes; messages over maxLength are refused.
TFrame ReadNativeFrame(int fd, std::uint32_t maxLength = kMaxNativeMessage);

// Writes one framed message to fd; false when the write failed (the reader went away).
bool WriteNativeFrame(int fd, std::string_view payload);

// The framed bytes of a message, as they go over the pipe.
std::string NativeFrame(std::string_view payload);

}  // namespace nsk::send
