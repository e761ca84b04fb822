#pragma once

// The move file beside a table's lock file: the record moves one session made, for the
// other sessions to follow. A flat sequence of 8-byte entries, each the 32-bit
// destination record number, then the 32-bit source record number, appended at the
// end. Its lock file creates and deletes it (under the lock file's guard); this class
// knows only the entries.

#include <cstdint>
#include <memory>

#include "storage/files/file_system_stream.h"

namespace lyravox {

class TTdbMoveFile {
public:
  static constexpr int64_t kEntrySize = 8;

  explicit TTdbMoveFile(std::unique_ptr<TdwFileSystemStream> stream);

  int64_t Size();
  // Appends one move at the end; answers the new end. EdwStreamError when it cannot.
  int64_t Append(int32_t fromRecNo, int32_t toRecNo);
  // The move at pos, when a whole entry lies there (the tail of one being appended does
  // not count yet); false otherwise.
  bool ReadAt(int64_t pos, int32_t& fromRecNo, int32_t& toRecNo);

private:
  std::unique_ptr<TdwFileSystemStream> FStream;
};

}  // namespace lyravox
