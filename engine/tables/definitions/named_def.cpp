/*
 * Keeps named definitions in an owning vector in the order they were added and finds them by a
 * linear scan that compares names with the built-in collation. Lookups and deletions act on the
 * first match only, and copying clones every definition.
 */
#include "tables/definitions/named_def.h"

#include <stdexcept>

#include "tables/collation/builtin_collation.h"

namespace lyravox {

bool TdbSameName(std::u16string_view a, std::u16string_view b) noexcept {
  // No options: case, accents and the ligature are all ignored.
  return BuiltinCompare(a, b, 0) == 0;
}

void TTdbNamedDefs::Add(std::unique_ptr<TTdbNamedDef> def) {
  if (!def) throw std::invalid_argument("TTdbNamedDefs::Add: no definition");
  FItems.push_back(std::move(def));
}

int32_t TTdbNamedDefs::FindByName(std::u16string_view name) const noexcept {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (TdbSameName(FItems[i]->Name(), name)) return static_cast<int32_t>(i);
  }
  return -1;
}

// When several definitions share a name, only the first is removed, so a later one becomes
// findable.
bool TTdbNamedDefs::DeleteByName(std::u16string_view name) {
  const int32_t index = FindByName(name);
  if (index < 0) return false;
  FItems.erase(FItems.begin() + index);
  return true;
}

TTdbNamedDef& TTdbNamedDefs::GetNamedDef(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= FItems.size()) {
    throw std::out_of_range("TTdbNamedDefs: index out of range");
  }
  return *FItems[static_cast<size_t>(index)];
}

// The clones go into a local vector first, so a Clone that throws leaves this list unchanged.
void TTdbNamedDefs::CopyFrom(const TTdbNamedDefs& other) {
  std::vector<std::unique_ptr<TTdbNamedDef>> items;
  items.reserve(other.FItems.size());
  for (const auto& def : other.FItems) items.push_back(def->Clone());
  FItems = std::move(items);
}

}  // namespace lyravox
