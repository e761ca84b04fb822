/*
 * Stores every block's bytes end to end in one vector, with an offset and size for each block and
 * a separate list of block numbers that sorting reorders. FNext walks that list to hand blocks
 * out. InitSort pushes the whole state on a stack and ExitSort pops it back, so nested sorts never
 * mix blocks.
 */
#include "sql/results/sorter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace lyravox {

void TTdbSorter::InitSort() {
  // Moves the current state onto the stack, then resets the moved-from members so the new sort
  // starts empty and without error.
  FSaved.push_back({std::move(FData), std::move(FBlocks), std::move(FOrder), FNext, FSortError});
  FData = {};
  FBlocks = {};
  FOrder = {};
  FNext = 0;
  FSortError = false;
}

void TTdbSorter::ExitSort() {
  // With nothing saved, the current sort is emptied and its error cleared instead.
  if (FSaved.empty()) {
    ClearSort();
    FSortError = false;
    return;
  }
  TState& saved = FSaved.back();
  FData = std::move(saved.Data);
  FBlocks = std::move(saved.Blocks);
  FOrder = std::move(saved.Order);
  FNext = saved.Next;
  FSortError = saved.SortError;
  FSaved.pop_back();
}

bool TTdbSorter::ToSort(std::span<const uint8_t> block) {
  // FOrder holds block numbers as uint32_t, so no more blocks are taken than that type can number.
  if (FBlocks.size() >= std::numeric_limits<uint32_t>::max()) {
    FSortError = true;
    return false;
  }
  // If memory runs out in any of the three appends, the error flag is set and false returned.
  try {
    const size_t offset = FData.size();
    FData.insert(FData.end(), block.begin(), block.end());
    FBlocks.push_back({offset, block.size()});
    FOrder.push_back(static_cast<uint32_t>(FBlocks.size() - 1));
  } catch (const std::bad_alloc&) {
    FSortError = true;
    return false;
  }
  return true;
}

bool TTdbSorter::WStrToSort(std::u16string_view text) {
  // The length prefix has 16 bits, which caps a text at 65535 characters.
  if (text.size() > std::numeric_limits<uint16_t>::max()) {
    FSortError = true;
    return false;
  }
  // For "abc" the block is 2 + 3*2 = 8 bytes: the length 3, then the six bytes of the characters.
  std::vector<uint8_t> block(sizeof(uint16_t) + text.size() * sizeof(char16_t));
  const auto length = static_cast<uint16_t>(text.size());
  std::memcpy(block.data(), &length, sizeof length);
  if (!text.empty()) std::memcpy(block.data() + sizeof length, text.data(), text.size() * sizeof(char16_t));
  return ToSort(block);
}

void TTdbSorter::SortStart(const TLess& less, const TRankOf& rankOf) {
  // Block numbers ascend in the order handed in: a stable sort keeps that order among
  // blocks the order cannot tell apart.
  if (!rankOf) {
    std::stable_sort(FOrder.begin(), FOrder.end(),
                     [&](uint32_t x, uint32_t y) { return less(Block(x), Block(y)); });
    FNext = 0;
    return;
  }
  struct TEntry {
    TRank Rank;
    bool Ranked;
    uint32_t Block;
  };
  std::vector<TEntry> entries;
  entries.reserve(FOrder.size());
  for (const uint32_t block : FOrder) {
    // Each block's rank is computed once here rather than on every comparison.
    TEntry entry{{}, false, block};
    entry.Ranked = rankOf(Block(block), entry.Rank);
    entries.push_back(entry);
  }
  std::stable_sort(entries.begin(), entries.end(), [&](const TEntry& x, const TEntry& y) {
    // Two ranked blocks with different ranks are ordered by rank alone; equal ranks, or a block
    // without one, fall back to less.
    if (x.Ranked && y.Ranked && x.Rank != y.Rank) return x.Rank < y.Rank;
    return less(Block(x.Block), Block(y.Block));
  });
  // Writes the sorted block numbers back, and FromSort then starts from the first.
  for (size_t i = 0; i < entries.size(); ++i) FOrder[i] = entries[i].Block;
  FNext = 0;
}

std::span<const uint8_t> TTdbSorter::FromSort() {
  // Past the last block, an empty span comes back with the error flag set.
  if (SortEmpty()) {
    FSortError = true;
    return {};
  }
  return Block(FOrder[FNext++]);
}

int32_t TTdbSorter::FromSort(std::span<uint8_t> block) {
  // Emptiness is checked before FOrder[FNext] is read; blocks larger than the buffer or than the
  // int32_t result allows are refused.
  if (SortEmpty() || FBlocks[FOrder[FNext]].Size > block.size() ||
      FBlocks[FOrder[FNext]].Size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    FSortError = true;
    return -1;
  }
  const std::span<const uint8_t> next = FromSort();
  std::copy(next.begin(), next.end(), block.begin());
  return static_cast<int32_t>(next.size());
}

bool TTdbSorter::WStrFromSort(std::u16string& text) {
  const std::span<const uint8_t> block = FromSort();
  uint16_t length = 0;
  if (block.size() < sizeof length) {
    FSortError = true;
    return false;
  }
  std::memcpy(&length, block.data(), sizeof length);
  // Size must match the prefix exactly: a 3-character text needs exactly 8 bytes. An empty span
  // from FromSort fails the check above.
  if (block.size() != sizeof length + length * sizeof(char16_t)) {
    FSortError = true;
    return false;
  }
  text.resize(length);
  if (length > 0) std::memcpy(text.data(), block.data() + sizeof length, length * sizeof(char16_t));
  return true;
}

// The saved stack and the error flag are left as they are.
void TTdbSorter::ClearSort() noexcept {
  FData.clear();
  FBlocks.clear();
  FOrder.clear();
  FNext = 0;
}

}  // namespace lyravox
