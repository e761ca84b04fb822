#pragma once

// TTdbAccessorSet: one accessor per relation index, and the order in which they were
// added. The catalog keeps the default set (one default accessor per open relation);
// a query keeps sets of its own over the relations it reads.
//
// It is the context SQL conditions over its relations are prepared against.
//
// The set owns the accessors it creates or is handed with ownership; accessors added
// by reference stay their owner's.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "components/session/rltn_idx_vector.h"
#include "sql/expressions/sql_context.h"
#include "tables/accessor/accessor.h"
#include "tables/expressions/rltn_idx.h"

namespace lyravox {

class TTdbCatalog;

// What PushEasyState saved: the set's order and primary relation; each accessor saves
// its own place (TTdbAccessor::Push).
struct TTdbAccessorSetState {
  TTdbRltnIdx PrimaryRltnIdx = 0;
  TTdbRltnIdxVector Order{};
  int32_t Count = 0;
};
using TTdbAccessorSetStack = std::vector<TTdbAccessorSetState>;

class TTdbAccessorSet final : public TTdbSqlContext {
public:
  TTdbAccessorSet(TTdbCatalog& catalog, bool isDefault);
  // A set holding one accessor (not owned).
  static std::unique_ptr<TTdbAccessorSet> CreateWithAccessor(TTdbCatalog& catalog, TTdbAccessor& accessor);
  ~TTdbAccessorSet() override;
  TTdbAccessorSet(const TTdbAccessorSet&) = delete;
  TTdbAccessorSet& operator=(const TTdbAccessorSet&) = delete;

  bool IsDefault() const noexcept { return FDefault; }
  int32_t Count() const noexcept { return FAccessorCount; }

  // Destroys the accessors the set owns and forgets the others; count and primary
  // become 0.
  void Clear();
  // Forgets every accessor without destroying any: those the set owned are handed to
  // the caller.
  std::vector<std::unique_ptr<TTdbAccessor>> ForgetAll();
  // Puts the accessor into the slot of its relation's index and at the end of the
  // order; the first one added becomes primary. An accessor already in that slot is
  // replaced (and destroyed when owned).
  void AddAccessor(std::unique_ptr<TTdbAccessor> accessor);
  void AddAccessor(TTdbAccessor& accessor);
  // Takes the index out of the order (later ones move up) and empties its slot.
  void DeleteAccessor(TTdbRltnIdx rltnIdx);
  // Clears the set and fills it with a new accessor, tagged, on the first record, for
  // every relation that has a default accessor in the catalog, in index order.
  void Populate(TTdbRltnIdx primaryRltnIdx, std::u16string_view accessorTag);
  // The order becomes the vector's (indexes without an accessor are left out).
  void SetOrder(const TTdbRltnIdxVector& order);
  // Each accessor takes the place of its relation's default accessor (a copy).
  void Initialize();
  // A column of that name in the set's relations; with deepSearch also a column of any
  // open relation that one of the set's relations shows (a relation over it).
  bool FindField(std::u16string_view fieldName, bool deepSearch, bool caseSensitive, TTdbRltnIdx& rltnIdx,
                 int16_t& fieldNo) const;
  // Saves (restores) the primary index, the order and count, and each accessor's place.
  void PushEasyState(TTdbAccessorSetStack& stack);
  void PopEasyState(TTdbAccessorSetStack& stack);

  void SetPrimaryRltnIdx(TTdbRltnIdx rltnIdx) noexcept { FPrimaryRltnIdx = rltnIdx; }
  TTdbRltnIdx PrimaryRltnIdx() const noexcept { return FPrimaryRltnIdx; }
  // The 0-based place of the index in the order; -1 when absent.
  int32_t RltnPosFromRltnIdx(TTdbRltnIdx rltnIdx) const;
  // The accessor at a 0-based place of the order; null beyond it.
  TTdbAccessor* GetAccessorAt(int32_t index) const;
  TTdbAccessor* GetAccessor(TTdbRltnIdx rltnIdx) const override;
  TTdbAccessor* GetPrimaryAccessor() const { return GetAccessor(FPrimaryRltnIdx); }
  int16_t GetPrimaryRltnHdl() const;
  TTdbRltnIdxSet GetRltnIdxSet() const;
  const TTdbRltnIdxVector& Order() const noexcept { return FRltnIdxVector; }

  // --- as an SQL context: "column" binds in the set's relations (the first that has it),
  // "table.column" in the set's relation of that table name ----------------------------
  TTdbSqlCatalog& Catalog() const override;
  bool FindField(std::u16string_view name, bool caseSensitive, TTdbRltnIdx& rltnIdx, int16_t& fieldNo) const override;
  int16_t RltnPos(TTdbRltnIdx rltnIdx) const override { return static_cast<int16_t>(RltnPosFromRltnIdx(rltnIdx)); }
  int32_t RltnCount() const override { return FAccessorCount; }
  TTdbRltnIdx RltnIdxAt(int32_t pos) const override;
  void SetRltnOrder(std::span<const TTdbRltnIdx> order) override;

private:
  void Place(TTdbRltnIdx rltnIdx, TTdbAccessor* accessor, std::unique_ptr<TTdbAccessor> owned);

  TTdbCatalog& FCatalog;
  bool FDefault;
  std::array<TTdbAccessor*, 256> FAccessors{};
  std::array<std::unique_ptr<TTdbAccessor>, 256> FOwned;
  TTdbRltnIdxVector FRltnIdxVector{};
  int32_t FAccessorCount = 0;
  TTdbRltnIdx FPrimaryRltnIdx = 0;
};

}  // namespace lyravox
