/*
 * Implements the relation column type, which takes no record bytes and has no null byte. Every
 * store just marks the value as held under the relation code, so IsNull reports true for any
 * value, and a relation type meets only another relation type.
 */
#include "tables/types/relation_type.h"

namespace lyravox {

TTdbRelationType::TTdbRelationType(int16_t level, bool nullable)
    : TTdbDataType(TdbColumnTypes::Relation, level, nullable) {}

std::unique_ptr<TTdbDataType> TTdbRelationType::CloneWith(int16_t level, bool nullable) const {
  return std::make_unique<TTdbRelationType>(level, nullable);
}

// Zero bytes: the column takes no room in the record, and it has no null byte either.
uint32_t TTdbRelationType::DataSize() const { return 0; }
bool TTdbRelationType::HasNullByte() const { return false; }
std::u16string TTdbRelationType::SqlName() const { return u"Relation"; }
std::u16string TTdbRelationType::TplName() const { return u"Relation"; }

// A relation has no value to hold: every store leaves an empty held value.
void TTdbRelationType::GetDefault(TTdbDataValue& value) const { value.SetHeld(ColumnType()); }
void TTdbRelationType::GetMaximum(TTdbDataValue& value) const { value.SetHeld(ColumnType()); }
void TTdbRelationType::SetSmallest(TTdbDataValue& value) const { value.SetHeld(ColumnType()); }
// True for any value, whatever was stored in it.
bool TTdbRelationType::IsNull(const TTdbDataValue&) const { return true; }
void TTdbRelationType::SetNull(TTdbDataValue& value) const { value.SetHeld(ColumnType()); }

void TTdbRelationType::AssignSameCode(TTdbDataValue& thisValue, const TTdbDataValue&,
                                      const TTdbDataType&) const {
  thisValue.SetHeld(ColumnType());
}

// The result is nullable if either side is; any other code gives nullptr.
const TTdbDataType* TTdbRelationType::GetSuperType(const TTdbDataType& otherType) const {
  return otherType.ColumnType() == ColumnType() ? GetNullableType(Nullable() || otherType.Nullable())
                                                : nullptr;
}

}  // namespace lyravox
