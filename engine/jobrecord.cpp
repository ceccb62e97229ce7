// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/jobrecord.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/utf8.h"

namespace nsk {
namespace {

// ReadJobRecord clamps SkimblerCount into 1..kMaxSkimblers, so a damaged count of 0 reads as 1 and
// 500 reads as 20.
constexpr std::int32_t kMaxSkimblers = 20;
// Upper bound for Priority on reading: a stored byte of 9 becomes 5, and lower values pass through
// unchanged.
constexpr std::uint8_t kMaxPriority = 5;
// Worked bound: 2147483 s × 1000 = 2,147,483,000 ms, just under the int32 maximum 2,147,483,647;
// one more second would overflow.
constexpr std::int32_t kMaxTimeoutSeconds = 2147483;

// Dates outside the years 1..9999 (or no number at all) cannot be shown: read as not set.
TDateTime SaneDate(double v) {
  return std::isfinite(v) && v >= -693593.0 && v < 2958466.0 ? v : kNoDate;
}

// Bytes 0, 1 and 2 convert directly to the enum; any other byte, such as 7, reads as rsUnknown.
TResumeState SaneResumeState(std::uint8_t v) {
  return v <= 2 ? static_cast<TResumeState>(v) : TResumeState::rsUnknown;
}

}  // namespace

// Little-endian, low byte first: 0x01020304 is written as 04 03 02 01, and a negative value is
// written as its two's-complement bytes.
void TRecordWriter::I32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(u >> (8 * i)));
}

void TRecordWriter::I64(std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(u >> (8 * i)));
}

// Writes the IEEE bit pattern rather than a formatted number, so F64 on the reading side returns
// exactly the same double.
void TRecordWriter::F64(double v) {
  const auto u = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(u >> (8 * i)));
}

// The field is always kStringFieldSize bytes: "abc" gives length 03, the three bytes, then 251
// zeros (1 + 3 + 251 = 255). The cut is at most 254 bytes, so the filler count never goes
// negative.
void TRecordWriter::Str(std::string_view text) {
  const std::string_view cut = Utf8Prefix(text, kMaxStringBytes);
  U8(static_cast<std::uint8_t>(cut.size()));
  out_.append(cut);
  out_.append(kStringFieldSize - 1 - cut.size(), '\0');
}

// Every reader method goes through here. An overrun throws TBadRecord before pos_ moves, so
// truncated data is never read past its end.
std::string_view TRecordReader::Take(std::size_t n) {
  if (n > Remaining()) throw TBadRecord();
  const std::string_view s = in_.substr(pos_, n);
  pos_ += n;
  return s;
}

std::uint8_t TRecordReader::U8() { return static_cast<std::uint8_t>(Take(1)[0]); }

// Rebuilds the value from the last byte down, the inverse of TRecordWriter::I32.
std::int32_t TRecordReader::I32() {
  const std::string_view b = Take(4);
  std::uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<std::uint8_t>(b[static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(u);
}

std::int64_t TRecordReader::I64() {
  const std::string_view b = Take(8);
  std::uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | static_cast<std::uint8_t>(b[static_cast<std::size_t>(i)]);
  return static_cast<std::int64_t>(u);
}

double TRecordReader::F64() {
  const std::string_view b = Take(8);
  std::uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | static_cast<std::uint8_t>(b[static_cast<std::size_t>(i)]);
  return std::bit_cast<double>(u);
}

std::string TRecordReader::Str() {
  // The whole fixed field is consumed whatever its length byte says, so the next field starts at
  // the right offset.
  const std::string_view field = Take(kStringFieldSize);
  // A length byte of 255 cannot be right (the field holds 254 bytes of text): read 254.
  const std::size_t len = std::min<std::size_t>(static_cast<std::uint8_t>(field[0]), kMaxStringBytes);
  return TextFromFile(field.substr(1, len));
}

void TRecordReader::Raw(void* out, std::size_t n) {
  const std::string_view b = Take(n);
  std::memcpy(out, b.data(), n);
}

void TRecordReader::Skip(std::size_t n) { Take(n); }

// Copies the same fields as ApplyJobRecord in the other direction. A field added to TJobRecord
// needs both functions as well as WriteJobRecord and ReadJobRecord.
TJobRecord JobRecordOf(const TJob& j) {
  TJobRecord r;
  r.AlwaysRetry = j.AlwaysRetry;
  r.StartCount = j.StartCount;
  r.AutoSkimblers = j.AutoSkimblers;
  r.Category = j.Category;
  r.Comment = j.Comment;
  r.FileDate = j.FileDate;
  r.Name = j.Name;
  r.FileSize = j.FileSize;
  r.MaxErrors = j.MaxErrors;
  r.SkimblerCount = j.SkimblerCount;
  r.Priority = j.Priority;
  r.ResumeState = j.ResumeState;
  r.RetryDelay = j.RetryDelay;
  r.FileName = j.FileName;
  r.BeginTime = j.BeginTime;
  r.EndTime = j.EndTime;
  return r;
}

void ApplyJobRecord(const TJobRecord& r, TJob& j) {
  j.AlwaysRetry = r.AlwaysRetry;
  j.StartCount = r.StartCount;
  j.AutoSkimblers = r.AutoSkimblers;
  j.Category = r.Category;
  j.Comment = r.Comment;
  j.FileDate = r.FileDate;
  j.Name = r.Name;
  j.FileSize = r.FileSize;
  j.MaxErrors = r.MaxErrors;
  j.SkimblerCount = r.SkimblerCount;
  j.Priority = r.Priority;
  j.ResumeState = r.ResumeState;
  j.RetryDelay = r.RetryDelay;
  j.FileName = r.FileName;
  j.BeginTime = r.BeginTime;
  j.EndTime = r.EndTime;
}

// The marker is written as 0. ReadHeader accepts only 1, so a file whose writing broke off before
// its marker became 1 is rejected.
void WriteHeader(TRecordWriter& w, TFileForm form) {
  w.U8(0);
  // Both format arrays are 4 bytes long, so sizeof kFormatBytes serves for either form.
  w.Raw(form == TFileForm::Wide ? kWideFormatBytes : kFormatBytes, sizeof kFormatBytes);
}

// Empty data throws from U8. A marker other than 1, or format bytes matching neither form, gives
// nullopt.
std::optional<TFileForm> ReadHeader(TRecordReader& r) {
  if (r.U8() != 1) return std::nullopt;
  char format[4];
  r.Raw(format, sizeof format);
  if (std::memcmp(format, kFormatBytes, sizeof format) == 0) return TFileForm::Standard;
  if (std::memcmp(format, kWideFormatBytes, sizeof format) == 0) return TFileForm::Wide;
  return std::nullopt;
}

// The field order must match ReadJobRecord and the layout in jobrecord.h. Only FileSize differs by
// form, which makes 1065 bytes standard and 1069 wide.
void WriteJobRecord(TRecordWriter& w, const TJobRecord& j, TFileForm form) {
  w.U8(j.AlwaysRetry ? 1 : 0);
  w.I32(j.StartCount);
  w.U8(j.AutoSkimblers ? 1 : 0);
  w.Str(j.Category);
  w.Str(j.Comment);
  w.F64(j.FileDate);
  w.Str(j.Name);
  if (form == TFileForm::Wide)
    w.I64(j.FileSize);
  else
    // The caller chose the form for this size: it fits.
    w.I32(static_cast<std::int32_t>(j.FileSize));
  w.I32(j.MaxErrors);
  w.I32(j.SkimblerCount);
  w.U8(j.Priority);
  w.U8(static_cast<std::uint8_t>(j.ResumeState));
  w.U8(j.RetryDelay);
  w.Str(j.FileName);
  w.F64(j.BeginTime);
  w.F64(j.EndTime);
}

// Reads in the write order. StartCount and FileSize below 0 become 0, dates are checked by
// SaneDate, and MaxErrors and RetryDelay are taken as stored.
TJobRecord ReadJobRecord(TRecordReader& r, TFileForm form) {
  TJobRecord j;
  j.AlwaysRetry = r.U8() != 0;
  j.StartCount = std::max(0, r.I32());
  j.AutoSkimblers = r.U8() != 0;
  j.Category = r.Str();
  j.Comment = r.Str();
  j.FileDate = SaneDate(r.F64());
  j.Name = r.Str();
  // A damaged record must not make the engine allocate for a negative size, start
  // thousands of connections or index past the priority menu.
  j.FileSize = std::max<std::int64_t>(0, form == TFileForm::Wide ? r.I64() : r.I32());
  j.MaxErrors = r.I32();
  j.SkimblerCount = std::clamp(r.I32(), 1, kMaxSkimblers);
  j.Priority = std::min(r.U8(), kMaxPriority);
  j.ResumeState = SaneResumeState(r.U8());
  j.RetryDelay = r.U8();
  j.FileName = r.Str();
  j.BeginTime = SaneDate(r.F64());
  j.EndTime = SaneDate(r.F64());
  return j;
}

// The size adds up to kURLRecordSize: five strings of 255 (1275), Auth 1, two timeouts 8,
// ResumeState 1 and the raw proxy 1039, giving 2324.
void WriteURLRecord(TRecordWriter& w, const TURLInfo& u) {
  w.Str(u.URL);
  w.U8(u.Auth ? 1 : 0);
  w.Str(u.User);
  w.Str(u.Password);
  w.Str(u.Referer);
  w.Str(u.UserAgent);
  w.I32(u.ConnectTimeout);
  w.I32(u.DataTimeout);
  w.U8(static_cast<std::uint8_t>(u.ResumeState));
  w.Raw(&u.Proxy, sizeof u.Proxy);
}

TURLInfo ReadURLRecord(TRecordReader& r) {
  TURLInfo u;
  u.URL = r.Str();
  u.Auth = r.U8() != 0;
  u.User = r.Str();
  u.Password = r.Str();
  u.Referer = r.Str();
  u.UserAgent = r.Str();
  // Seconds that still fit in 32 bits once the clients turn them into milliseconds.
  u.ConnectTimeout = std::clamp(r.I32(), 0, kMaxTimeoutSeconds);
  u.DataTimeout = std::clamp(r.I32(), 0, kMaxTimeoutSeconds);
  u.ResumeState = SaneResumeState(r.U8());
  // The proxy is copied raw first, and its text members are converted afterwards like the other
  // string fields.
  r.Raw(&u.Proxy, sizeof u.Proxy);
  // The proxy's texts were written in the same code page as the record's strings.
  for (auto* text : {&u.Proxy.Title, &u.Proxy.Address, &u.Proxy.ProxyUser, &u.Proxy.ProxyPassword})
    *text = TextFromFile(text->View());
  u.Proxy.Port = TextFromFile(u.Proxy.Port.View());
  u.ClearRunStatistics();
  // A login saved inside the URL text (by an older version) moves to the login fields.
  u.TakeLoginFromURL();
  return u;
}

// Dividing Remaining by recordSize avoids overflowing n × recordSize. With recordSize 1065 and
// 3000 bytes left, a count of 2 passes and a count of 3 throws.
std::int32_t ReadCount(TRecordReader& r, std::size_t recordSize) {
  const std::int32_t n = r.I32();
  if (n < 0 || static_cast<std::size_t>(n) > r.Remaining() / recordSize) throw TBadRecord();
  return n;
}

namespace {

// Builds the 256-entry lookup table at compile time from the reflected polynomial described in
// jobrecord.h.
constexpr auto kCrcTable = [] {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}();

// One table step per byte. The caller supplies the initial value and applies the final XOR, so
// CompletedCrc can feed in a substituted first byte and then continue with the rest.
std::uint32_t CrcUpdate(std::uint32_t crc, std::string_view data) {
  for (const char ch : data) crc = kCrcTable[(crc ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
  return crc;
}

// The CRC-32 of data with its first byte read as the completion marker 1.
std::uint32_t CompletedCrc(std::string_view data) {
  // With no first byte there is nothing to substitute, so the plain CRC is used.
  if (data.empty()) return Crc32(data);
  // Feeds byte 1 in place of data[0], which is still the marker 0 while the file is being built.
  // The sum then equals Crc32 over the finished file once its marker is 1.
  std::uint32_t crc = CrcUpdate(0xFFFFFFFFu, std::string_view("\x01", 1));
  return CrcUpdate(crc, data.substr(1)) ^ 0xFFFFFFFFu;
}

}  // namespace

std::uint32_t Crc32(std::string_view data) { return CrcUpdate(0xFFFFFFFFu, data) ^ 0xFFFFFFFFu; }

// The check is appended while the marker is still 0, yet it verifies only after the marker becomes
// 1, because CompletedCrc already counts that byte as 1.
void AppendCheck(std::string& data) {
  const std::uint32_t crc = CompletedCrc(data);
  data.append(kCheckMark, sizeof kCheckMark);
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>(crc >> (8 * i)));
}

// Absent when the file is shorter than 13 bytes (5 header bytes plus 8 check bytes) or when its
// last 8 bytes do not begin with the mark. The whole file is then returned as the body.
TCheckedData SplitCheck(std::string_view file) {
  if (file.size() < kHeaderSize + kCheckSize ||
      file.substr(file.size() - kCheckSize, sizeof kCheckMark) !=
          std::string_view(kCheckMark, sizeof kCheckMark))
    return {file, TCheckState::Absent};
  const std::string_view body = file.substr(0, file.size() - kCheckSize);
  const std::string_view stored = file.substr(file.size() - 4);
  std::uint32_t crc = 0;
  // The stored CRC is little-endian, read back in the same way as TRecordReader::I32.
  for (int i = 3; i >= 0; --i) crc = (crc << 8) | static_cast<std::uint8_t>(stored[static_cast<std::size_t>(i)]);
  // The marker byte is part of the sum as it is on disk: a file whose marker is not 1 was
  // never completed and fails here.
  return {body, Crc32(body) == crc ? TCheckState::Good : TCheckState::Bad};
}

}  // namespace nsk
