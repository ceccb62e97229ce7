// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace nsk {

// SIGTERM and SIGINT become an orderly end on the window's thread, so that a kill or a log-out
// loses no setting the user confirmed: they are blocked and read from a descriptor that the
// window's loop watches. Made before any thread exists, so that no other thread takes them.
class TEndSignals final {
 public:
  TEndSignals();
  ~TEndSignals();
  TEndSignals(const TEndSignals&) = delete;
  TEndSignals& operator=(const TEndSignals&) = delete;

  // -1 when the signals could not be turned into a descriptor (they then end the process).
  int Fd() const { return fd_; }
  // The signals end the process again, for a start that runs no window.
  void Unblock() const;

 private:
  int fd_ = -1;
};

}  // namespace nsk
