#pragma once

// Column definitions: one per column of a table or query result. A definition holds
// the column's name, its shared value type, its size and position in the record, its
// option bits and, for computed columns and default values, an owned calculation.
// Definitions are made by CreateColumnDef, which picks the class that carries what a
// kind of column needs beyond that (collation, scale, enumeration items, record-id
// index, linked table, time precision) and keeps the options in step with the type.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tables/collation/builtin_collation.h"
#include "tables/expressions/calculation.h"
#include "tables/expressions/rltn_idx.h"
#include "tables/types/data_type.h"
#include "tables/values/column_type.h"

namespace lyravox {

class TTdbStringType;
class TTdbFloatType;
class TTdbEnumType;
class TTdbDateTimeType;

// Column option bits.
using TdbColumnOptions = uint32_t;
namespace TdbColumnOption {
// With a calculation: the column is computed. Clear: the calculation only supplies the
// initial (default) value.
inline constexpr TdbColumnOptions Computed = 0x01;
// The text given with the column is no calculation (a value range of old tables); no
// calculation object is made.
inline constexpr TdbColumnOptions NoCalculation = 0x02;
// With Computed: computed when a record is appended only, else whenever it is written.
inline constexpr TdbColumnOptions AppendOnly = 0x04;
// The stored value has an Assigned byte.
inline constexpr TdbColumnOptions HasNullByte = 0x08;
inline constexpr TdbColumnOptions Nullable = 0x20;
// Record-id columns only: stored with the record-id index specification.
inline constexpr TdbColumnOptions UniqueIdInfo = 0x40;
}  // namespace TdbColumnOption

class TTdbColumnDef {
public:
  // The options are taken as given; CreateColumnDef is the way to make a definition
  // whose options agree with its type.
  TTdbColumnDef(std::u16string name, TdbColumnOptions options, const TTdbDataType& dataType);
  // A deep copy of this class's part only: polymorphic copies go through Clone.
  TTdbColumnDef(const TTdbColumnDef& other);
  virtual ~TTdbColumnDef();
  TTdbColumnDef& operator=(const TTdbColumnDef&) = delete;

  // A deep copy (the calculation is cloned too).
  virtual std::unique_ptr<TTdbColumnDef> Clone() const;
  // Takes the type's twin for the table level. Date and TimeStamp values of level 6
  // tables need no Assigned byte (a date of zeros names no day), so they drop it there
  // and the size shrinks with it.
  virtual void SetTableLevel(int16_t level);

  // The definition for a column of this type: nullptr for the codes that are no column
  // type (14, 15 and above 21). The NULL type becomes a nullable Byte column; the
  // Assigned-byte bit follows the type (never set for memo, blob and wide memo).
  static std::unique_ptr<TTdbColumnDef> CreateColumnDef(std::u16string name,
                                                        const TTdbDataType& dataType,
                                                        TdbColumnOptions options);
  // A text column with the collation: the type is taken in that collation (error 138
  // for an unknown one).
  static std::unique_ptr<TTdbColumnDef> CreateStringColumnDef(std::u16string name,
                                                              const TTdbStringType& stringType,
                                                              std::u16string_view collationName,
                                                              TdbColumnOptions options);
  // Record ids are never nullable; tables of levels 1 to 3 know no nullable Char,
  // String or WideString columns.
  static bool MayBeNullable(TdbColumnType columnType, int16_t tableLevel) noexcept;
  // Bytes a column of this type and options takes in a record.
  static int32_t CalcSize(const TTdbDataType& dataType, TdbColumnOptions options);

  // Takes the nullable or non-nullable twin of the type and sets the option bits to
  // match. Error 117 ("Nullable") when the column cannot be nullable at that level.
  void SetNullable(bool value, int16_t tableLevel);

  const std::u16string& Name() const noexcept { return FName; }
  // A copy renamed: a result column keeps its source's definition under its own name.
  void SetName(std::u16string name) { FName = std::move(name); }
  const TTdbDataType& DataType() const noexcept { return *FDataType; }
  TdbColumnType ColumnType() const noexcept { return FDataType->ColumnType(); }
  int16_t Size() const noexcept { return FSize; }
  TdbColumnOptions Options() const noexcept { return FOptions; }
  int32_t Position() const noexcept { return FPosition; }
  bool HasNullByte() const noexcept { return (FOptions & TdbColumnOption::HasNullByte) != 0; }
  bool Nullable() const noexcept { return (FOptions & TdbColumnOption::Nullable) != 0; }

  const TTdbCalculation* Calculation() const noexcept { return FCalculation.get(); }
  TTdbCalculation* Calculation() noexcept { return FCalculation.get(); }
  void SetCalculation(std::unique_ptr<TTdbCalculation> calculation) noexcept;
  // The calculation's text, or empty.
  std::u16string CalculationSource() const;
  TTdbCalculationPurposes CalculationPurposes() const noexcept;

  // From the type when it is a string type, else empty and 0.
  std::u16string Collation() const;
  uint32_t LocaleId() const noexcept;
  TdbCollationOptions StrCmpOptions() const noexcept;

  // For a column of a query result: the base table and column it comes from.
  TTdbRltnIdx BaseRltnIdx() const noexcept { return FBaseRltnIdx; }
  int16_t BaseFieldNo() const noexcept { return FBaseFieldNo; }
  void SetBase(TTdbRltnIdx rltnIdx, int16_t fieldNo) noexcept {
    FBaseRltnIdx = rltnIdx;
    FBaseFieldNo = fieldNo;
  }

protected:
  // Replaces the type and recomputes the size.
  void SetDataType(const TTdbDataType& dataType);
  void SetOptions(TdbColumnOptions options);
  const TTdbStringType* StringType() const noexcept;

private:
  friend class TTdbColumnDefs;

  std::unique_ptr<TTdbCalculation> FCalculation;
  std::u16string FName;
  const TTdbDataType* FDataType;
  int16_t FSize = 0;
  TdbColumnOptions FOptions;
  int32_t FPosition = 0;
  TTdbRltnIdx FBaseRltnIdx = 0;
  int16_t FBaseFieldNo = 0;
};

// Char, String, Memo, WideString and WideMemo columns.
class TTdbTextColumnDef : public TTdbColumnDef {
public:
  TTdbTextColumnDef(std::u16string name, TdbColumnOptions options, const TTdbDataType& dataType,
                    std::u16string collationName);
  std::unique_ptr<TTdbColumnDef> Clone() const override;

  const std::u16string& CollationName() const noexcept { return FCollationName; }
  // Characters the column holds: 1 for Char, unbounded (2147483647) for memos.
  int32_t MaxLen() const noexcept;

private:
  std::u16string FCollationName;
};

// Float columns: 15 digits and a scale that tells displays how many decimals to show.
class TTdbNumberColumnDef : public TTdbColumnDef {
public:
  using TTdbColumnDef::TTdbColumnDef;
  std::unique_ptr<TTdbColumnDef> Clone() const override;

  int16_t Precision() const noexcept;
  int16_t Scale() const noexcept;
  void SetScale(int16_t scale);

private:
  const TTdbFloatType& FloatType() const noexcept;
};

class TTdbEnumColumnDef : public TTdbColumnDef {
public:
  using TTdbColumnDef::TTdbColumnDef;
  std::unique_ptr<TTdbColumnDef> Clone() const override;

  const TTdbEnumType& EnumType() const noexcept;
  // The item names joined by the separator.
  std::u16string CalcEnumValueList(std::u16string_view separator) const;
  // The name of item number `value` (1-based, as stored), or empty.
  std::u16string GetEnumValue(int32_t value) const;
};

// The record-id column: unique numbers handed out from the start value.
class TTdbRecordIdColumnDef : public TTdbColumnDef {
public:
  using TTdbColumnDef::TTdbColumnDef;
  std::unique_ptr<TTdbColumnDef> Clone() const override;

  // The index that makes record ids unique.
  const std::u16string& IndexSpec() const noexcept { return FIndexSpec; }
  void SetIndexSpec(std::u16string indexSpec) { FIndexSpec = std::move(indexSpec); }
  int32_t StartValue() const noexcept { return FStartValue; }
  void SetStartValue(int32_t value) noexcept { FStartValue = value; }
  bool UniqueIdInfo() const noexcept {
    return (Options() & TdbColumnOption::UniqueIdInfo) != 0;
  }
  void SetUniqueIdInfo(bool value);

private:
  std::u16string FIndexSpec;
  int32_t FStartValue = 1;
};

// Link and relation columns: they tie the table to another one.
class TTdbAdlColumnDef : public TTdbColumnDef {
public:
  using TTdbColumnDef::TTdbColumnDef;
  std::unique_ptr<TTdbColumnDef> Clone() const override;

  const std::u16string& LinkedTable() const noexcept { return FLinkedTable; }
  void SetLinkedTable(std::u16string table) { FLinkedTable = std::move(table); }
  int32_t StartValue() const noexcept { return 1; }

  // Resolved when the table is open.
  TTdbRltnIdx LinkedRltnIdx() const noexcept { return FLinkedRltnIdx; }
  TTdbRltnIdx RelatedRltnIdx() const noexcept { return FRelatedRltnIdx; }
  int16_t LinkIndexNo() const noexcept { return FLinkIndexNo; }
  int16_t LinkColumnNo() const noexcept { return FLinkColumnNo; }
  void SetLink(TTdbRltnIdx linkedRltnIdx, TTdbRltnIdx relatedRltnIdx, int16_t linkIndexNo,
               int16_t linkColumnNo) noexcept {
    FLinkedRltnIdx = linkedRltnIdx;
    FRelatedRltnIdx = relatedRltnIdx;
    FLinkIndexNo = linkIndexNo;
    FLinkColumnNo = linkColumnNo;
  }

private:
  std::u16string FLinkedTable;
  TTdbRltnIdx FLinkedRltnIdx = 0;
  TTdbRltnIdx FRelatedRltnIdx = 0;
  int16_t FLinkIndexNo = 0;
  int16_t FLinkColumnNo = 0;
};

class TTdbTimeColumnDef : public TTdbColumnDef {
public:
  using TTdbColumnDef::TTdbColumnDef;
  std::unique_ptr<TTdbColumnDef> Clone() const override;

  int16_t Precision() const noexcept;
};

}  // namespace lyravox
