#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace lyravox {

// A session's engine log: one text file per station in the private directory, the last
// few kept. Each line shows the local date and time, the level, the subsystem and the
// text, and reaches the disk before Write returns, so that a log survives a crash.
class TTdbLog {
public:
  static constexpr int16_t kMaxLevel = 4;
  static constexpr int kKeptFiles = 5;

  // "TdbLog<station>_<number, two digits>.txt".
  static std::string FileName(uint32_t station, int number);

  // Rotates the station's files (the oldest, number kKeptFiles, goes; each other moves
  // up one number), then creates number 01 at the level (1..kMaxLevel). False when the
  // file cannot be created; Path() then names it.
  bool Open(const std::filesystem::path& directory, uint32_t station, int16_t level);
  void Close();

  bool IsOpen() const { return FFile.is_open(); }
  // 0 while closed.
  int16_t Level() const { return FLevel; }
  // Changes the level of an open log, limited to 1..kMaxLevel.
  void SetLevel(int16_t level);
  const std::filesystem::path& Path() const { return FPath; }

  // Writes a line when the log is open and its level is not below level.
  void Write(int16_t level, std::u16string_view subSystem, std::u16string_view text);

private:
  std::ofstream FFile;
  int16_t FLevel = 0;
  std::filesystem::path FPath;
};

}  // namespace lyravox
