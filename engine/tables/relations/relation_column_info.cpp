// What a relation tells of its columns beyond their place in the record: options, the
// description the call interface hands out, enumeration items and linked tables, and
// whether another relation lays its records out alike.

#include "tables/definitions/column_def.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/relation.h"
#include "tables/types/enum_type.h"

namespace lyravox {

using namespace TdbColumnTypes;

// True only when the Computed option is set and the column also holds a calculation; the option
// alone is not enough.
bool TTdbRelation::GetCalculated(int16_t fieldNo) const {
  return IsOptionSet(fieldNo, TdbColumnOption::Computed) && GetColumnDef(fieldNo).Calculation() != nullptr;
}

// A bit test against the column's options: when option holds several bits, any one of them being
// set gives true.
bool TTdbRelation::IsOptionSet(int16_t fieldNo, TdbColumnOptions option) const {
  return (GetColumnDef(fieldNo).Options() & option) != 0;
}

TTdbFieldSpec TTdbRelation::GetFieldSpec(int16_t fieldNo) const {
  const TTdbColumnDef& column = GetColumnDef(fieldNo);
  TTdbFieldSpec spec;
  spec.No = fieldNo;
  spec.Name = column.Name();
  // Only the low byte of the options fits the spec, so higher option bits are dropped; options
  // 0x0104 give 0x04.
  spec.Options = static_cast<uint8_t>(column.Options() & 0xFF);
  spec.RangeOrFormula = column.CalculationSource();
  spec.FldType = column.ColumnType();
  spec.InternalPosition = static_cast<int16_t>(column.Position());
  spec.InternalSize = column.Size();
  // Only the first cast that matches fills SelectOrLink and Param; a column of none of these
  // classes leaves both at the spec's defaults.
  if (const auto* text = dynamic_cast<const TTdbTextColumnDef*>(&column)) {
    spec.SelectOrLink = text->CollationName();
    spec.Param = text->MaxLen();
  } else if (const auto* number = dynamic_cast<const TTdbNumberColumnDef*>(&column)) {
    // Only a Float column reports its precision; every other number column reports 0.
    spec.Param = column.ColumnType() == Float ? number->Precision() : 0;
  } else if (const auto* time = dynamic_cast<const TTdbTimeColumnDef*>(&column)) {
    spec.Param = time->Precision();
  } else if (const auto* enumeration = dynamic_cast<const TTdbEnumColumnDef*>(&column)) {
    // All enumeration items are joined into one text, with commas between them.
    spec.SelectOrLink = enumeration->CalcEnumValueList(u",");
  } else if (const auto* recordId = dynamic_cast<const TTdbRecordIdColumnDef*>(&column)) {
    spec.SelectOrLink = recordId->IndexSpec();
  } else if (const auto* link = dynamic_cast<const TTdbAdlColumnDef*>(&column)) {
    spec.SelectOrLink = link->LinkedTable();
  }
  return spec;
}

std::u16string TTdbRelation::GetEnumString(int16_t fieldNo, int32_t ordinal) const {
  const auto* enumeration = dynamic_cast<const TTdbEnumColumnDef*>(&GetColumnDef(fieldNo));
  if (enumeration == nullptr) {
    // The failure shows as an empty text; the recorded error is what marks it.
    FServices.SetLastError(kTdbErrorTypeMismatch, {TdbFormatArg(GetFieldName(fieldNo))});
    return {};
  }
  return enumeration->GetEnumValue(ordinal);
}

int32_t TTdbRelation::GetEnumValue(int16_t fieldNo, std::u16string_view name) const {
  const auto* enumeration = dynamic_cast<const TTdbEnumColumnDef*>(&GetColumnDef(fieldNo));
  // On a column that is not an enumeration, the result of SetLastError is returned in place of an
  // item's ordinal.
  if (enumeration == nullptr) return FServices.SetLastError(kTdbErrorTypeMismatch, {TdbFormatArg(GetFieldName(fieldNo))});
  return enumeration->EnumType().FindItem(name);
}

std::u16string TTdbRelation::GetLinkedTableName(int16_t fieldNo) const {
  const auto* link = dynamic_cast<const TTdbAdlColumnDef*>(&GetColumnDef(fieldNo));
  // A column that is not a link gives an empty name and, unlike the enumeration lookups, records
  // no error.
  return link != nullptr ? link->LinkedTable() : std::u16string();
}

bool TTdbRelation::HasSameLayout(const TTdbRelation& other) const {
  bool same = ColumnCount() == other.ColumnCount() && RecordSize() == other.RecordSize();
  // Fields are numbered from 1, and the loop stops at the first field whose type, position or size
  // differs; names and options are not compared.
  for (int16_t fieldNo = 1; same && fieldNo <= ColumnCount(); ++fieldNo) {
    same = GetDataType(fieldNo) == other.GetDataType(fieldNo) && GetFieldPos(fieldNo) == other.GetFieldPos(fieldNo) &&
           GetFieldSize(fieldNo) == other.GetFieldSize(fieldNo);
  }
  return same;
}

}  // namespace lyravox
