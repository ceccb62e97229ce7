// SPDX-License-Identifier: GPL-2.0-or-later
// The native messaging framing over a real pipe: messages in pieces, several in a row, the
// cap, and input that ends early.
#include "send/nativeframe.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace nsk::send {
namespace {

using namespace std::chrono_literals;

// A pipe whose ends close with the object.
class TPipe final {
 public:
  // A failing pipe2 is recorded as a test failure, but construction goes on with both ends at -1.
  TPipe() { EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0); }
  // Either end may already have been closed by the test; the close helpers skip -1, so each end is
  // closed at most once.
  ~TPipe() {
    CloseWrite();
    CloseRead();
  }
  TPipe(const TPipe&) = delete;
  TPipe& operator=(const TPipe&) = delete;
  int Read() const { return fds_[0]; }
  int Write() const { return fds_[1]; }
  // One write call must take all the bytes. A write larger than the pipe buffer blocks until the
  // other end reads, which is why the large inputs below are written from a thread.
  void Put(const std::string& bytes) const {
    ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  void CloseWrite() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }
  void CloseRead() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    fds_[0] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// The 4 bytes of n in the machine's byte order, the layout the first test expects in NativeFrame's
// prefix.
std::string Length(std::uint32_t n) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &n, 4);
  return bytes;
}

TEST(NativeFrameTest, TheLengthIsInTheMachinesByteOrder) {
  // The 7-byte text gets a 4-byte prefix, 11 bytes in all.
  const std::string frame = NativeFrame("{\"a\":1}");
  ASSERT_EQ(frame.size(), 4U + 7U);
  std::uint32_t length = 0;
  std::memcpy(&length, frame.data(), 4);
  EXPECT_EQ(length, 7U);
  EXPECT_EQ(frame.substr(4), "{\"a\":1}");
}

TEST(NativeFrameTest, MessagesInARowAndInPiecesArriveWhole) {
  TPipe pipe;
  const std::string first = "{\"action\":\"one\",\"url\":\"http://h/\xe6\x96\x87.zip\"}";
  // The middle frame has an empty payload, to show that a zero length is a message and not an end.
  const std::string all = NativeFrame(first) + NativeFrame("") + NativeFrame("[2]");
  // The writer sends the bytes in pieces that cut the length and the text.
  std::thread writer([&] {
    std::size_t done = 0;
    // Cuts at bytes 2 and 7 split the first length prefix and then the first text. The sleeps make
    // each piece arrive on its own, so ReadNativeFrame must keep reading until a frame is whole.
    for (const std::size_t cut : {std::size_t{2}, std::size_t{7}, all.size()}) {
      pipe.Put(all.substr(done, cut - done));
      done = cut;
      std::this_thread::sleep_for(20ms);
    }
    pipe.CloseWrite();
  });
  std::vector<TFrame> frames;
  // Reading stops at the first status that is not Message and keeps that frame, so the last
  // element tells how the stream ended.
  for (;;) {
    TFrame f = ReadNativeFrame(pipe.Read());
    if (f.Status != TFrameStatus::Message) {
      frames.push_back(std::move(f));
      break;
    }
    frames.push_back(std::move(f));
  }
  writer.join();
  ASSERT_EQ(frames.size(), 4U);
  EXPECT_EQ(frames[0].Payload, first);
  EXPECT_EQ(frames[1].Status, TFrameStatus::Message);
  EXPECT_EQ(frames[1].Payload, "");
  EXPECT_EQ(frames[2].Payload, "[2]");
  // The writer closed at a frame boundary, so the stream ends with End, not Truncated.
  EXPECT_EQ(frames[3].Status, TFrameStatus::End);
}

struct TEndCase {
  const char* Name;
  std::string Input;
  std::uint32_t Cap;
  TFrameStatus Status;
};

TEST(NativeFrameTest, EarlyEndsAndOversizedLengthsAreTold) {
  // Empty input is a clean End. Input that ends inside the 4-byte length or inside the text is
  // Truncated. A length over the cap is TooLarge even though its text never comes, and a length
  // equal to the cap is accepted.
  const TEndCase cases[] = {
      {"nothing", "", kMaxNativeMessage, TFrameStatus::End},
      {"inside the length", std::string("\x05\x00", 2), kMaxNativeMessage,
       TFrameStatus::Truncated},
      {"inside the text", Length(10) + "{\"a\"", kMaxNativeMessage, TFrameStatus::Truncated},
      {"one over the cap", Length(kMaxNativeMessage + 1) + "{}", kMaxNativeMessage,
       TFrameStatus::TooLarge},
      {"the largest length", Length(0xFFFFFFFFU), kMaxNativeMessage, TFrameStatus::TooLarge},
      {"a small cap", Length(6) + "123456", 5, TFrameStatus::TooLarge},
      {"exactly the cap", Length(5) + "12345", 5, TFrameStatus::Message},
  };
  for (const TEndCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPipe pipe;
    // Each input fits in the pipe buffer, so writing it all before reading cannot block.
    pipe.Put(c.Input);
    pipe.CloseWrite();
    const TFrame frame = ReadNativeFrame(pipe.Read(), c.Cap);
    EXPECT_EQ(frame.Status, c.Status);
    // Whatever goes wrong, the payload must be empty, never a partial text.
    if (c.Status != TFrameStatus::Message) {
      EXPECT_TRUE(frame.Payload.empty());
    }
  }
}

TEST(NativeFrameTest, TheCapIsOneMebibyteAndAWholeMessageOfThatSizePasses) {
  EXPECT_EQ(kMaxNativeMessage, 1048576U);
  TPipe pipe;
  const std::string big(kMaxNativeMessage, 'x');
  // The 1048576-byte frame is larger than a pipe buffer, so it is written from a thread while the
  // main thread reads.
  std::thread writer([&] {
    pipe.Put(NativeFrame(big));
    pipe.CloseWrite();
  });
  const TFrame frame = ReadNativeFrame(pipe.Read());
  writer.join();
  EXPECT_EQ(frame.Status, TFrameStatus::Message);
  EXPECT_EQ(frame.Payload.size(), big.size());
}

TEST(NativeFrameTest, AWriteToAReaderThatLeftFails) {
  TPipe pipe;
  ::signal(SIGPIPE, SIG_IGN);
  pipe.CloseRead();
  EXPECT_FALSE(WriteNativeFrame(pipe.Write(), "{}"));
}

}  // namespace
}  // namespace nsk::send
