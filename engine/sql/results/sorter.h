#pragma once

// TTdbSorter: a session's in-memory sort of byte blocks. The caller starts a sort,
// hands in the blocks one by one, sorts them by an order of its own and takes them out
// in that order. Blocks the order cannot tell apart come out in the order they went in.
//
// Sorts nest: InitSort saves the sort in progress and starts an empty one, ExitSort
// drops it and takes the saved one back, so that work done while a sort is being
// filled (a sub-query computed again for each outer row) may sort as well.
//
// Everything lives in memory; nothing spills to files.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tables/keys/key_form.h"

namespace lyravox {

class TTdbSorter {
public:
  // Whether x must come before y.
  using TLess = std::function<bool(std::span<const uint8_t> x, std::span<const uint8_t> y)>;
  // A block's rank, when it has one (see TTdbKeyForm::SortRank): two blocks that both
  // have one and whose ranks differ are ordered as their ranks are, without asking less.
  using TRank = TTdbKeyForm::TSortRank;
  using TRankOf = std::function<bool(std::span<const uint8_t> block, TRank& rank)>;

  TTdbSorter() = default;
  TTdbSorter(const TTdbSorter&) = delete;
  TTdbSorter& operator=(const TTdbSorter&) = delete;

  // Saves the sort in progress and starts an empty one.
  void InitSort();
  // Drops the sort in progress and takes back the one InitSort saved last (an empty
  // one when none is saved).
  void ExitSort();
  // How many sorts InitSort has saved.
  size_t Depth() const noexcept { return FSaved.size(); }

  // Appends a copy of the block; false (and SortError) when memory runs out.
  bool ToSort(std::span<const uint8_t> block);
  // Appends a text as a block: its length in characters (16 bits) and its characters.
  // Texts of more than 65535 characters are refused (SortError).
  bool WStrToSort(std::u16string_view text);
  // Sorts the blocks handed in so far; they are then handed out from the first. A rank
  // spares most calls of less where many blocks have one.
  void SortStart(const TLess& less, const TRankOf& rankOf = {});
  // Whether no block is left to hand out.
  bool SortEmpty() const noexcept { return FNext >= FOrder.size(); }
  // The next block in sorted order, valid until the sorter changes; empty (and
  // SortError) when none is left.
  std::span<const uint8_t> FromSort();
  // The next block copied into block, which must have room for it: its size, or -1
  // (SortError) when none is left or it does not fit.
  int32_t FromSort(std::span<uint8_t> block);
  // The next block as a text WStrToSort made; false (SortError) when none is left.
  bool WStrFromSort(std::u16string& text);
  // Hands the blocks out from the first again.
  void ToStart() noexcept { FNext = 0; }
  // Forgets every block; the sort stays started.
  void ClearSort() noexcept;
  size_t Count() const noexcept { return FBlocks.size(); }
  bool SortError() const noexcept { return FSortError; }

private:
  struct TBlock {
    size_t Offset;
    size_t Size;
  };
  struct TState {
    std::vector<uint8_t> Data;
    std::vector<TBlock> Blocks;
    std::vector<uint32_t> Order;
    size_t Next;
    bool SortError;
  };

  std::span<const uint8_t> Block(uint32_t index) const noexcept {
    const TBlock& block = FBlocks[index];
    return {FData.data() + block.Offset, block.Size};
  }

  // The blocks' bytes one after the other, where each block says.
  std::vector<uint8_t> FData;
  std::vector<TBlock> FBlocks;
  // Block numbers in sorted order (in the order handed in before SortStart).
  std::vector<uint32_t> FOrder;
  size_t FNext = 0;
  bool FSortError = false;
  std::vector<TState> FSaved;
};

}  // namespace lyravox
