// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The fixed records of the job list file and the job information file. Layout (all
// integers little-endian, int32 signed, date = 8-byte IEEE double, byte unsigned):
//
//   header        marker:1 (0 while written, 1 when complete)  format:4 = 01 01 00 00
//   string field  length:1 (<= 254)  text:length  filler up to 255 bytes in all
//   job record    AlwaysRetry:1 StartCount:4 AutoSkimblers:1 Category:255 Comment:255
//   (1065 bytes)  FileDate:8 Name:255 FileSize:4 MaxErrors:4 SkimblerCount:4 Priority:1
//                 ResumeState:1 RetryDelay:1 FileName:255 BeginTime:8 EndTime:8
//   URL record    URL:255 Auth:1 User:255 Password:255 Referer:255 UserAgent:255
//   (2324 bytes)  ConnectTimeout:4 DataTimeout:4 ResumeState:1 Proxy:1039 (raw TProxyInfo)
//
//   .mjl  header, job count:4, per job: job record, state:1 (4 finished, else 2),
//         URL count:4, URL records
//   .ji   header, job record, URL count:4, URL records, block count:4,
//         per block: StartPos:4 EndPos:4
//
// The wide form. A file size of 2 GiB or more (and with it the positions of the missing
// ranges) does not fit the 4-byte fields above. A file that holds such a job is written in
// the wide form instead; every other file keeps the layout above byte for byte. The wide
// form differs in three places only:
//
//   header        marker:1  format:4 = 01 02 00 00      (a reader of the layout above
//                                                       compares 01 01 00 00 and stops)
//   job record    ... Name:255 FileSize:8 MaxErrors:4 ...   (1069 bytes; all other fields
//                                                       as above, in the same order)
//   .ji block     StartPos:8 EndPos:8                   (16 bytes per block)
//
//   offset  0         1         5
//           +---------+---------+-------------------------------------------------+
//           | marker  | 01 02   | job count:4 | job record (1069) | state:1 | ... |  .mjl
//           |         | 00 00   +-------------------------------------------------+
//           |         |         | job record (1069) | URL count:4 | URL records   |  .ji
//           |         |         | block count:4 | StartPos:8 EndPos:8 | ...       |
//           +---------+---------+-------------------------------------------------+
//
//   job record, wide (offsets inside the record):
//     0 AlwaysRetry:1   1 StartCount:4   5 AutoSkimblers:1   6 Category:255
//   261 Comment:255   516 FileDate:8   524 Name:255   779 FileSize:8 (signed)
//   787 MaxErrors:4   791 SkimblerCount:4   795 Priority:1   796 ResumeState:1
//   797 RetryDelay:1   798 FileName:255   1053 BeginTime:8   1061 EndTime:8
//
// A list file is wide when any of its jobs needs it (all its records are then wide); an
// information file when its own job does. URL records are the same in both forms.
//
// The check of an information file. This program appends 8 bytes after the last block of
// every information file it writes, in both forms; the bytes before them stay as above:
//
//   ... | block count:4 | blocks ... | mark:4 = 'N' 'S' 'K' 'C' | CRC-32:4 |
//                                    ^ end of the layout above
//
// CRC-32 is that of zlib and PNG (polynomial 0xEDB88320, reflected, initial and final
// value 0xFFFFFFFF), little-endian, over every byte before the mark, with the completion
// marker at offset 0 as 1. A file that does not end in the mark (as written before the
// check existed, or on Windows) is read without a check; one that ends in the mark with
// another CRC-32 is damaged. Either way the record must end exactly where the mark (or
// the file) begins.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/job.h"

namespace nsk {

inline constexpr std::size_t kHeaderSize = 5;
inline constexpr std::size_t kStringFieldSize = 255;
inline constexpr std::size_t kMaxStringBytes = 254;
inline constexpr std::size_t kJobRecordSize = 1065;
inline constexpr std::size_t kWideJobRecordSize = 1069;
inline constexpr std::size_t kURLRecordSize = 2324;
inline constexpr std::size_t kBlockRecordSize = 8;
inline constexpr std::size_t kWideBlockRecordSize = 16;
inline constexpr char kFormatBytes[4] = {1, 1, 0, 0};
inline constexpr char kWideFormatBytes[4] = {1, 2, 0, 0};

// Which layout a job file has (see above).
enum class TFileForm { Standard, Wide };

// Sizes and positions from this value on need the wide form.
inline constexpr std::int64_t kFirstWideSize = std::int64_t{1} << 31;
inline constexpr TFileForm FormFor(std::int64_t fileSize) {
  return fileSize >= kFirstWideSize ? TFileForm::Wide : TFileForm::Standard;
}

// Thrown when a record breaks off or holds a value no reader can accept.
struct TBadRecord : std::runtime_error {
  TBadRecord() : std::runtime_error("bad job file record") {}
};

class TRecordWriter final {
 public:
  void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void I32(std::int32_t v);
  void I64(std::int64_t v);
  void F64(double v);
  // A 255-byte string field; a longer text keeps its first 254 bytes that end on a whole
  // UTF-8 character.
  void Str(std::string_view text);
  void Raw(const void* data, std::size_t n) { out_.append(static_cast<const char*>(data), n); }
  const std::string& Data() const { return out_; }

 private:
  std::string out_;
};

class TRecordReader final {
 public:
  explicit TRecordReader(std::string_view data) : in_(data) {}
  std::uint8_t U8();
  std::int32_t I32();
  std::int64_t I64();
  double F64();
  // A string field as UTF-8 (text written on Windows is converted from GBK).
  std::string Str();
  void Raw(void* out, std::size_t n);
  void Skip(std::size_t n);
  std::size_t Remaining() const { return in_.size() - pos_; }
  std::size_t Position() const { return pos_; }

 private:
  std::string_view Take(std::size_t n);
  std::string_view in_;
  std::size_t pos_ = 0;
};

// The fields of a job record.
struct TJobRecord {
  bool AlwaysRetry = false;
  std::int32_t StartCount = 0;
  bool AutoSkimblers = false;
  std::string Category, Comment;
  TDateTime FileDate = kNoDate;
  std::string Name;
  std::int64_t FileSize = 0;
  std::int32_t MaxErrors = 10;
  std::int32_t SkimblerCount = 3;
  std::uint8_t Priority = 3;
  TResumeState ResumeState = TResumeState::rsUnknown;
  std::uint8_t RetryDelay = 5;
  std::string FileName;
  TDateTime BeginTime = kNoDate, EndTime = kNoDate;
};

TJobRecord JobRecordOf(const TJob& job);
void ApplyJobRecord(const TJobRecord& r, TJob& job);

void WriteHeader(TRecordWriter& w, TFileForm form);  // marker 0 and the format bytes
// The form, or nothing when the marker is not 1 or the format bytes are neither form's.
std::optional<TFileForm> ReadHeader(TRecordReader& r);

void WriteJobRecord(TRecordWriter& w, const TJobRecord& job, TFileForm form);
// Values that the engine cannot work with are brought into range (see jobrecord.cpp).
TJobRecord ReadJobRecord(TRecordReader& r, TFileForm form);
void WriteURLRecord(TRecordWriter& w, const TURLInfo& url);
// The run statistics of the record read are cleared.
TURLInfo ReadURLRecord(TRecordReader& r);

inline constexpr char kCheckMark[4] = {'N', 'S', 'K', 'C'};
inline constexpr std::size_t kCheckSize = 8;

// CRC-32 of data (see the check above).
std::uint32_t Crc32(std::string_view data);
// Appends the mark and the CRC-32 of data, whose first byte is taken as 1.
void AppendCheck(std::string& data);

enum class TCheckState { Absent, Good, Bad };
struct TCheckedData {
  std::string_view Body;  // the bytes before the check (all of them without one)
  TCheckState State = TCheckState::Absent;
};
TCheckedData SplitCheck(std::string_view file);

// Reads a count of records of recordSize bytes each; a negative count, or one that the rest
// of the data cannot hold, is a bad record (so that a damaged count never makes the reader
// allocate or loop for nothing).
std::int32_t ReadCount(TRecordReader& r, std::size_t recordSize);

}  // namespace nsk
