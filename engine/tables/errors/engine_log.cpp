/*
 * Writes a station's engine log. Open rotates up to kKeptFiles numbered files in a directory and
 * then truncates number 01. Each Write formats a timestamped line, converts it to UTF-8 and
 * flushes it. FLevel is the only gate and stays 0 while the log is closed, so nothing is written
 * until an Open succeeds.
 */
#include "tables/errors/engine_log.h"

#include <algorithm>
#include <system_error>

#include "platform/os/date_time.h"
#include "platform/text/utf16.h"
#include "platform/text/message_format.h"

namespace lyravox {

namespace {

std::u16string LocalTimestamp() {
  const TdwDateTimeParts now = DecodeDateTime(Now());
  // Zero-padded widths give a fixed-width stamp: for example, month 3 appears as 03 and
  // millisecond 7 as 007.
  return TdbFormat(u"%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d",
                   {int64_t{now.Year}, int64_t{now.Month}, int64_t{now.Day}, int64_t{now.Hour},
                    int64_t{now.Minute}, int64_t{now.Second}, int64_t{now.Millisecond}})
      .value();
}

}  // namespace

std::string TTdbLog::FileName(uint32_t station, int number) {
  return Utf16ToUtf8(
      TdbFormat(u"TdbLog%d_%.2d.txt", {int64_t{station}, int64_t{number}}).value());
}

bool TTdbLog::Open(const std::filesystem::path& directory, uint32_t station, int16_t level) {
  Close();
  std::error_code ignored;
  // Errors are ignored because a missing file only means that fewer than kKeptFiles logs exist
  // yet.
  std::filesystem::remove(directory / FileName(station, kKeptFiles), ignored);
  // Counting down keeps each rename from landing on a file that is still needed: 04 moves to the
  // freed 05 before 03 moves to 04.
  for (int number = kKeptFiles - 1; number >= 1; --number)
    std::filesystem::rename(directory / FileName(station, number),
                            directory / FileName(station, number + 1), ignored);

  FPath = directory / FileName(station, 1);
  FFile.open(FPath, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!FFile.is_open()) return false;
  // The level is set only after the file has opened, because SetLevel ignores a closed file.
  SetLevel(level);
  return true;
}

void TTdbLog::Close() {
  if (FFile.is_open()) FFile.close();
  FLevel = 0;
}

void TTdbLog::SetLevel(int16_t level) {
  if (FFile.is_open()) FLevel = std::clamp<int16_t>(level, 1, kMaxLevel);
}

void TTdbLog::Write(int16_t level, std::u16string_view subSystem, std::u16string_view text) {
  // A closed log (level 0) drops every line; with FLevel 2, lines of level 1 and 2 are written and
  // lines of level 3 and 4 are not.
  if (FLevel <= 0 || level > FLevel) return;
  const auto line = TdbFormat(u"%12s %2d %20s %s\n",
                              {LocalTimestamp(), int64_t{level},
                               std::u16string(subSystem), std::u16string(text)});
  FFile << Utf16ToUtf8(*line);
  FFile.flush();
}

}  // namespace lyravox
