// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

namespace nsk {

// The numeric values are stored in job files and pick images in the job tree.

enum class TJobState : std::uint8_t {
  jsRunning = 0,   // a job thread and its connections are active
  jsQueued = 1,    // waiting for a free job slot
  jsStopped = 2,   // stopped by the user, or never started
  jsError = 3,     // the last run gave up
  jsFinished = 4,  // every byte stored, partial file moved to the target name
};

enum class TResumeState : std::uint8_t {
  rsUnknown = 0,    // not learnt yet in this run
  rsResumable = 1,  // the server delivers from an arbitrary offset
  rsNoResume = 2,   // the server delivers only from the start
};

enum class TSkimblerState : std::uint8_t {
  ssResolving = 0,
  ssConnecting = 1,
  ssRequesting = 2,
  ssResponding = 3,
  ssReceiving = 4,
  ssStopped = 5,  // no worker thread exists
  ssIdle = 6,     // between two attempts
};

inline constexpr int ToInt(TJobState s) { return static_cast<int>(s); }
inline constexpr int ToInt(TResumeState s) { return static_cast<int>(s); }
inline constexpr int ToInt(TSkimblerState s) { return static_cast<int>(s); }

// Files are mapped in chunks of 2048 bytes (block map, split granularity, block display).
inline constexpr std::int64_t kChunkSize = 2048;
inline constexpr std::int64_t ChunkOf(std::int64_t pos) { return pos / kChunkSize; }
// Number of chunks of a file of the given size.
inline constexpr std::int64_t ChunkCount(std::int64_t size) {
  return size <= 0 ? 0 : (size - 1) / kChunkSize + 1;
}

// The block map holds one byte per cell, and the window paints it by cells. A cell is one
// chunk as long as the map of the file has at most kMaxMapCells cells, that is for files up
// to 8 GiB: a 4 MiB map is cheap to hold per running job and to copy to the window once,
// while a window shows far fewer cells than that anyway. A larger file's cell stands for the
// smallest power-of-two number of chunks that keeps its map within kMaxMapCells cells, so
// no map ever passes 4 MiB (a 1 TiB file has cells of 256 KiB). Splitting and requests stay
// on the 2048-byte grid whatever the cell size.
inline constexpr std::int64_t kMaxMapCells = std::int64_t{1} << 22;
// Bytes one map cell stands for in a file of the given size.
inline constexpr std::int64_t CellBytes(std::int64_t fileSize) {
  std::int64_t cell = kChunkSize;
  while (fileSize > 0 && (fileSize - 1) / cell + 1 > kMaxMapCells) cell *= 2;
  return cell;
}
// Number of map cells of a file of the given size.
inline constexpr std::int64_t CellCount(std::int64_t fileSize) {
  return fileSize <= 0 ? 0 : (fileSize - 1) / CellBytes(fileSize) + 1;
}

}  // namespace nsk
