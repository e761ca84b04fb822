#pragma once

// The memo and blob values of a record that are still to be written: a record holds
// only references into the memo and blob files, so a new value travels beside the
// record until the table stores it and puts the reference in.

#include <cstdint>
#include <string>
#include <vector>

namespace lyravox {

struct TTdbBlobData {
  int16_t FieldNo = 0;  // 1-based
  // A memo's text or a blob's bytes (its two type bytes first).
  std::string AnsiData;
  // A UTF-16 memo's text.
  std::u16string WideData;
};

using TTdbBlobDataList = std::vector<TTdbBlobData>;

}  // namespace lyravox
