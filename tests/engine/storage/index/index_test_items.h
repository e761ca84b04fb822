#pragma once

// Index items for tests: a 4-byte record number, a 1-byte key length, the key bytes,
// then whatever fills the caller's buffer. The order reads only what the length says,
// as the table layer's keys do, so a buffer's tail never matters.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "storage/index/tree_base.h"

namespace lyravox {

inline std::vector<uint8_t> IndexItem(uint32_t recordNo, std::string_view key,
                                      size_t size = 0) {
  std::vector<uint8_t> item(std::max(size, 5 + key.size()));
  std::memcpy(item.data(), &recordNo, 4);
  item[4] = static_cast<uint8_t>(key.size());
  std::memcpy(item.data() + 5, key.data(), key.size());
  return item;
}

// Key bytes first, then the record number. Bytes missing from a short or damaged item
// count as an empty key, so any bytes compare without reading past them.
inline bool IndexItemLess(std::span<const uint8_t> x, std::span<const uint8_t> y, const void*,
                          bool&) {
  const auto key = [](std::span<const uint8_t> item) {
    if (item.size() < 5) return std::span<const uint8_t>();
    return item.subspan(5, std::min<size_t>(item[4], item.size() - 5));
  };
  const auto recordNo = [](std::span<const uint8_t> item) {
    uint32_t number = 0;
    if (item.size() >= 4) std::memcpy(&number, item.data(), 4);
    return number;
  };
  const std::span<const uint8_t> a = key(x);
  const std::span<const uint8_t> b = key(y);
  const size_t common = std::min(a.size(), b.size());
  const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (order != 0) return order < 0;
  if (a.size() != b.size()) return a.size() < b.size();
  return recordNo(x) < recordNo(y);
}

inline TVglFun IndexItemOrder() { return IndexItemLess; }

}  // namespace lyravox
