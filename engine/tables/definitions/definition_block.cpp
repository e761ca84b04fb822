/*
 * Turns a table definition into the byte block kept in the table header and parses that block
 * back, for table levels 5 and 6 only. Write emits, in a fixed order, a check string, the encoded
 * password, the table collation, capacity, record size, the record-id index specification, the
 * level-6 type list, then the columns, candidate keys, checks and foreign keys. Read takes the
 * fields in the same order and rebuilds a TTdbTableDef, comparing each stored size and count with
 * what the rebuilt definitions compute. Disagreement throws the corrupt-header error, while a
 * wrong check string or an unconvertible password gives invalid credentials. Calculations and
 * conditions are rebuilt through the caller's expression factory.
 */
#include "tables/definitions/definition_block.h"

#include <algorithm>
#include <stdexcept>

#include "platform/os/file_stamps.h"
#include "platform/text/ansi_code_page.h"
#include "tables/definitions/definition_stream.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/expressions/expression_factory.h"
#include "tables/types/date_time_type.h"
#include "tables/types/enum_type.h"
#include "tables/types/numbers/float_type.h"
#include "tables/types/strings/string_type.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// 1-based positions of the letters a check string must carry.
constexpr size_t kCheckT = 8;
constexpr size_t kCheckD = 25;
constexpr size_t kCheckB = 38;
constexpr uint32_t kBlockAlignment = 8192;
constexpr uint32_t kSpareRoom = 16384;
// ReadColumnType enforces this limit by counting item separators.
constexpr size_t kMaxEnumItems = 255;
constexpr char16_t kItemSeparator = u'\n';
constexpr char16_t kNameSeparator = u',';
// A link or relation column whose linked table is the table itself.
constexpr std::u16string_view kSelfLink = u"@";

// Declared noreturn so the default case of ReadColumnType needs no return statement after it.
[[noreturn]] void RaiseCorrupt() { throw ETdbEngine(kTdbErrorCorruptTableHeader); }

void CheckLevel(int16_t level) {
  // Only levels 5 and 6 pass: a higher level means a damaged header, a lower one an old file this
  // code does not handle.
  if (level > 6) throw ETdbEngine(kTdbErrorCorruptTableHeader);
  if (level < 5) throw ETdbEngine(kTdbErrorOldTableFile);
}

std::u16string MakeCheckString() {
  std::u16string check(TTdbDefinitionBlock::kCheckStringLength, u'a');
  // Random lowercase letters with three fixed letters placed over them; Read checks only the
  // length and those three positions.
  for (char16_t& c : check) c = static_cast<char16_t>(u'a' + FileStampRandom32() % 26);
  check[kCheckT - 1] = u't';
  check[kCheckD - 1] = u'd';
  check[kCheckB - 1] = u'b';
  return check;
}

// The password as the field holds it: reversed and every bit inverted; at level 5 on
// its single-byte form, one byte per unit.
std::u16string EncodePassword(std::u16string_view password, int16_t level) {
  std::u16string units;
  if (level >= 6) {
    // Worked at level 6: "ab" is stored as 0xFF9D, 0xFF9E, reversed first and then each unit
    // inverted.
    units.assign(password.rbegin(), password.rend());
    for (char16_t& c : units) c = static_cast<char16_t>(~c);
  } else {
    bool lossy = false;
    const std::string bytes = Utf16ToAnsi(password, &lossy);
    // A character the ANSI code page cannot represent is refused instead of storing a changed
    // password.
    if (lossy) throw ETdbEngine(kTdbErrorInvalidCredentials);
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
      // Worked at level 5: the byte 0x62 is stored as the unit 0x009D; the high byte stays zero,
      // which DecodePassword tests.
      units.push_back(static_cast<char16_t>(static_cast<uint8_t>(~static_cast<uint8_t>(*it))));
    }
  }
  // The limit counts stored units after conversion, which at level 5 means bytes.
  if (units.size() > TTdbDefinitionBlock::kPasswordLength) {
    throw ETdbEngine(kTdbErrorInvalidCredentials);
  }
  return units;
}

std::u16string DecodePassword(std::u16string_view units, int16_t level) {
  if (level >= 6) {
    std::u16string password(units.rbegin(), units.rend());
    for (char16_t& c : password) c = static_cast<char16_t>(~c);
    return password;
  }
  std::string bytes;
  for (auto it = units.rbegin(); it != units.rend(); ++it) {
    // A level-5 unit above 0xFF cannot come from EncodePassword, so it is treated as a damaged
    // header.
    if (*it > 0xFF) RaiseCorrupt();
    bytes.push_back(static_cast<char>(static_cast<uint8_t>(~*it)));
  }
  return AnsiToUtf16(bytes);
}

// A list joined by a separator that none of its names may hold: such a name would
// come back as two.
std::u16string JoinedList(const TTdbNameList& names, char16_t separator) {
  for (const std::u16string& name : names) {
    // For example, a key column name containing "," would be read back as two names by
    // TdbSplitNames.
    if (name.find(separator) != std::u16string::npos) {
      throw ETdbEngine(kTdbErrorInvalidIdentifier, {TdbFormatArg(name)});
    }
  }
  return TdbJoinNames(names, std::u16string_view(&separator, 1));
}

std::u16string CalculationText(const TTdbColumnDef& column, int16_t level) {
  const TTdbCalculation* calculation = column.Calculation();
  // The stored text depends on the table level.
  return calculation ? calculation->StoredText(level) : std::u16string();
}

void WriteColumn(TTdbDefinitionWriter& writer, const TTdbColumnDef& column, int16_t level) {
  const TdbColumnType code = column.ColumnType();
  const std::u16string& name = column.Name();
  // The field order here must match ReadColumn exactly: code byte, name, options, size,
  // calculation text, then the extras of the kind.
  writer.WriteUInt8(static_cast<uint8_t>(code));
  writer.WriteShortWideString(name, name);
  writer.WriteInt32(static_cast<int32_t>(column.Options()));
  writer.WriteInt16(column.Size());
  writer.WriteShortWideString(CalculationText(column, level), name);
  // The extras come from the type, which every definition has, and from the kind of
  // definition where only that knows them.
  const TTdbDataType& type = column.DataType();
  switch (code) {
    case AnsiString:
    case WideString:
      writer.WriteShortWideString(column.Collation(), name);
      // The maximum length is stored in 16 bits, but ReadColumnType ignores it and derives the
      // length from the size.
      writer.WriteUInt16(
          static_cast<uint16_t>(static_cast<const TTdbStringType&>(type).MaxLength()));
      break;
    case Memo:
    case WideMemo: writer.WriteShortWideString(column.Collation(), name); break;
    case Float: {
      const int16_t scale = static_cast<const TTdbFloatType&>(type).Scale();
      // The scale must fit in one byte; any other value is refused before anything is written for
      // it.
      if (scale < 0 || scale > 0xFF) {
        throw ETdbEngine(kTdbErrorFeatureNotSupported,
                         {TdbFormatArg(name), TdbFormatArg(u"Scale")});
      }
      writer.WriteUInt8(static_cast<uint8_t>(scale));
      break;
    }
    case Time:
      writer.WriteUInt8(
          static_cast<uint8_t>(static_cast<const TTdbDateTimeType&>(type).Precision()));
      break;
    case Enum: {
      TTdbNameList items;
      for (const TTdbEnumItem& item : static_cast<const TTdbEnumType&>(type).EnumItems()) {
        items.push_back(item.Name);
      }
      // Items are joined by a newline, so JoinedList refuses any item name that contains one.
      writer.WriteShortWideString(JoinedList(items, kItemSeparator), name);
      break;
    }
    case Link:
    case Relation: {
      const auto* link = dynamic_cast<const TTdbAdlColumnDef*>(&column);
      // A Link or Relation column that is no TTdbAdlColumnDef is written with an empty
      // linked-table name.
      writer.WriteShortWideString(link ? link->LinkedTable() : std::u16string(), name);
      break;
    }
    default: break;
  }
}

const TTdbDataType* ReadColumnType(TTdbDefinitionReader& reader, TdbColumnType code,
                                   TdbColumnOptions options, int16_t size, int16_t level,
                                   std::u16string& extra) {
  const bool nullable = (options & TdbColumnOption::Nullable) != 0;
  const bool hasNullByte = (options & TdbColumnOption::HasNullByte) != 0;
  switch (code) {
    case AnsiString:
    case WideString: {
      const std::u16string collation = reader.ReadShortWideString();
      // The value is read only to stay in step; the length is recomputed from the stored size and
      // must lie between 1 and the limit of the kind.
      reader.ReadUInt16();  // the stored maximum length; the size decides
      const int32_t maxLength = TTdbStringType::CalcMaxLength(code, nullable, level,
                                                              static_cast<uint32_t>(size));
      const int32_t limit = code == AnsiString ? TTdbStringType::kAnsiLengthLimit
                                               : TTdbStringType::kWideLengthLimit;
      if (maxLength < 1 || maxLength > limit) RaiseCorrupt();
      extra = collation;
      return TTdbDataType::GetStringType(code, nullable, level, collation, maxLength);
    }
    case Memo:
    case WideMemo: {
      const std::u16string collation = reader.ReadShortWideString();
      extra = collation;
      return TTdbDataType::GetStringType(code, nullable, level, collation, 0);
    }
    case Float:
      return TTdbDataType::GetFloatType(code, nullable, level,
                                        static_cast<int16_t>(reader.ReadUInt8()));
    case Time: {
      const uint8_t precision = reader.ReadUInt8();
      // A precision above the default cannot be stored, so it marks a damaged header.
      if (precision > TTdbDateTimeType::kDefaultPrecision) RaiseCorrupt();
      return TTdbDataType::GetDateTimeType(code, nullable, level, hasNullByte,
                                           static_cast<int16_t>(precision));
    }
    case Date:
    case TimeStamp:
      // Date and TimeStamp take the Assigned-byte bit from the stored options, so level-6 dates
      // without one read back at their smaller size.
      return TTdbDataType::GetDateTimeType(code, nullable, level, hasNullByte,
                                           TTdbDateTimeType::kDefaultPrecision);
    case Enum: {
      const std::u16string items = reader.ReadShortWideString();
      // Worked: 255 items carry 254 separators and pass; 256 items carry 255 and are rejected.
      if (std::count(items.begin(), items.end(), kItemSeparator) >=
          static_cast<std::ptrdiff_t>(kMaxEnumItems)) {
        RaiseCorrupt();
      }
      return TTdbDataType::GetEnumType(nullable, false, level, std::nullopt, kItemSeparator,
                                       items);
    }
    case Link:
    case Relation:
      extra = reader.ReadShortWideString();
      return TTdbDataType::GetDataType(code, nullable, level);
    case Char:
    case SmallInt:
    case Byte:
    case Boolean:
    case RecordId:
    case Blob:
    case Integer:
    case BigInt:
    case Guid: return TTdbDataType::GetDataType(code, nullable, level);
    // Null, Time-less codes such as 14 and 15 and everything unknown land here and fail.
    default: RaiseCorrupt();  // no column type, or one no table column has
  }
}

std::unique_ptr<TTdbColumnDef> ReadColumn(TTdbDefinitionReader& reader, int16_t level,
                                          std::u16string_view tableName,
                                          TTdbExpressionFactory& factory) {
  // All fixed fields are read before any check, so the reader stays in step with WriteColumn.
  const auto code = static_cast<TdbColumnType>(reader.ReadUInt8());
  std::u16string name = reader.ReadShortWideString();
  const auto options = static_cast<TdbColumnOptions>(reader.ReadInt32());
  const int16_t size = reader.ReadInt16();
  const std::u16string calculationText = reader.ReadShortWideString();
  if (size < 0) RaiseCorrupt();
  std::u16string extra;
  const TTdbDataType* type = ReadColumnType(reader, code, options, size, level, extra);
  // CreateColumnDef recomputes the size and the Assigned-byte bit from the type, and both are
  // compared with the stored values next.
  std::unique_ptr<TTdbColumnDef> column =
      TTdbColumnDef::CreateColumnDef(std::move(name), *type, options);
  // The size alone does not tell a nullable field from a longer non-nullable one: the
  // Assigned-byte bit must agree with the type too.
  if (!column || column->Size() != size ||
      (column->Options() & TdbColumnOption::HasNullByte) !=
          (options & TdbColumnOption::HasNullByte)) {
    RaiseCorrupt();
  }
  if (auto* link = dynamic_cast<TTdbAdlColumnDef*>(column.get())) {
    // The self-link marker is replaced by the table name the caller passes in.
    link->SetLinkedTable(extra == kSelfLink ? std::u16string(tableName) : extra);
  }
  // Text stored with NoCalculation is read and discarded; other non-empty text must parse, or the
  // header counts as damaged.
  if (!calculationText.empty() && (options & TdbColumnOption::NoCalculation) == 0) {
    std::unique_ptr<TTdbCalculation> calculation =
        factory.CreateCalculation(calculationText, level);
    if (!calculation) RaiseCorrupt();
    column->SetCalculation(std::move(calculation));
  }
  return column;
}

}  // namespace

// The block length is contentSize + 16384 − r, where r (0 to 8191) is what rounding
// kLengthOffset+4+contentSize+16384 down to a multiple of 8192 removes. So 8193 to 16384 spare
// bytes remain, and the block ends on a multiple of 8192.
uint32_t TTdbDefinitionBlock::CalcBlockLength(size_t contentSize) {
  const uint64_t end = kLengthOffset + 4 + static_cast<uint64_t>(contentSize) + kSpareRoom;
  return static_cast<uint32_t>(end / kBlockAlignment * kBlockAlignment - kLengthOffset - 4);
}

std::vector<uint8_t> TTdbDefinitionBlock::Write(const TTdbTableDef& tableDef,
                                                std::u16string_view password,
                                                int32_t capacity) {
  const int16_t level = tableDef.Level();
  CheckLevel(level);
  // Capacity must be positive, the same rule Read applies.
  if (capacity <= 0) throw std::invalid_argument("TTdbDefinitionBlock: capacity must be positive");
  const TTdbColumnDefs& columns = tableDef.ColumnDefs();
  if (columns.Count() == 0) throw std::invalid_argument("TTdbDefinitionBlock: no columns");
  // The record size must stay below kRecordSizeLimit, which Read also demands.
  if (columns.Count() > TTdbTableDef::kMaxColumns ||
      columns.RecordSize() >= TTdbTableDef::kRecordSizeLimit) {
    throw ETdbEngine(kTdbErrorTooManyColumns);
  }

  TTdbDefinitionWriter writer;
  writer.WriteShortWideString(MakeCheckString(), {});
  const std::u16string encoded = EncodePassword(password, level);
  writer.WriteShortWideString(encoded, {});
  // Zero padding gives the password field a fixed width, so Read can read it with a fixed unit
  // count.
  writer.WriteZeros(2 * (kPasswordLength - encoded.size()));
  writer.WriteShortWideString(tableDef.CollationName(), {});
  writer.WriteInt32(capacity);
  // Four zero bytes that Read skips.
  writer.WriteInt32(0);
  writer.WriteInt16(static_cast<int16_t>(columns.RecordSize()));
  // Two zero bytes that Read skips.
  writer.WriteInt16(0);

  // Only the first record-id column is considered.
  const auto* recordId = dynamic_cast<const TTdbRecordIdColumnDef*>(columns.FindFirst(RecordId));
  const std::u16string indexSpec = recordId ? recordId->IndexSpec() : std::u16string();
  writer.WriteShortWideString(indexSpec, recordId ? recordId->Name() : std::u16string());
  // The flag byte follows only a non-empty specification; Read uses the same test to decide
  // whether to read it.
  if (!indexSpec.empty()) writer.WriteUInt8(recordId->UniqueIdInfo() ? 1 : 0);

  // The type list exists only at level 6, and Read reads it under the same test.
  if (level >= 6) {
    const auto& types = tableDef.TypeDefs();
    writer.WriteCount(static_cast<size_t>(types.Count()), u"Types");
    for (int32_t i = 0; i < types.Count(); ++i) {
      const TTdbTypeDef& type = types.Get(i);
      writer.WriteShortWideString(type.Name(), type.Name());
      writer.WriteInt16(type.TypeCode());
      writer.WriteInt16(type.SuperTypeCode());
    }
  }

  writer.WriteCount(static_cast<size_t>(columns.Count()), u"Columns");
  // Columns are written in record order, so the Add calls in Read reproduce the same positions.
  for (int32_t i = 0; i < columns.Count(); ++i) WriteColumn(writer, columns.GetColumnDef(i), level);

  const auto& keys = tableDef.KeyDefs();
  writer.WriteCount(static_cast<size_t>(keys.Count()), u"Keys");
  for (int32_t i = 0; i < keys.Count(); ++i) {
    const TTdbCandidateKeyDef& key = keys.Get(i);
    writer.WriteUInt8(key.IsPrimaryKey() ? 1 : 0);
    writer.WriteShortWideString(key.Name(), key.Name());
    writer.WriteShortWideString(JoinedList(key.ColumnNames(), kNameSeparator), key.Name());
  }

  const auto& checks = tableDef.CheckDefs();
  writer.WriteCount(static_cast<size_t>(checks.Count()), u"Checks");
  for (int32_t i = 0; i < checks.Count(); ++i) {
    const TTdbCheckDef& check = checks.Get(i);
    writer.WriteShortWideString(check.Name(), check.Name());
    writer.WriteShortWideString(check.Condition().StoredText(level), check.Name());
    // A third string, always written empty, which Read reads and discards.
    writer.WriteShortWideString({}, check.Name());
  }

  const auto& foreignKeys = tableDef.ForeignKeyDefs();
  writer.WriteCount(static_cast<size_t>(foreignKeys.Count()), u"Foreign keys");
  for (int32_t i = 0; i < foreignKeys.Count(); ++i) {
    const TTdbForeignKeyDef& key = foreignKeys.Get(i);
    writer.WriteShortWideString(key.Name(), key.Name());
    writer.WriteShortWideString(JoinedList(key.ColumnNames(), kNameSeparator), key.Name());
    writer.WriteShortWideString(key.ParentTableName(), key.Name());
    writer.WriteShortWideString(JoinedList(key.ParentColumnNames(), kNameSeparator), key.Name());
    // Actions are stored as bytes, and Read rejects values above kTdbLastReferentialAction.
    writer.WriteUInt8(static_cast<uint8_t>(key.UpdateAction()));
    writer.WriteUInt8(static_cast<uint8_t>(key.DeleteAction()));
  }
  return writer.TakeBytes();
}

TTdbDefinitionBlock::TContents TTdbDefinitionBlock::Read(std::span<const uint8_t> block,
                                                         int16_t level,
                                                         std::u16string_view tableName,
                                                         TTdbExpressionFactory& factory) {
  // The level comes from the caller, not from the block.
  CheckLevel(level);
  TTdbDefinitionReader reader(block, kTdbErrorCorruptTableHeader);

  const std::u16string check = reader.ReadShortWideString();
  // A wrong check string is reported as invalid credentials, not as a damaged header.
  if (check.size() != kCheckStringLength || check[kCheckT - 1] != u't' ||
      check[kCheckD - 1] != u'd' || check[kCheckB - 1] != u'b') {
    throw ETdbEngine(kTdbErrorInvalidCredentials);
  }
  const uint16_t passwordLength = reader.ReadUInt16();
  if (passwordLength > kPasswordLength) RaiseCorrupt();
  std::u16string passwordUnits;
  // All kPasswordLength units are read and only the first passwordLength are kept, so the reader
  // lands on the collation.
  for (size_t i = 0; i < kPasswordLength; ++i) {
    const auto unit = static_cast<char16_t>(reader.ReadUInt16());
    if (i < passwordLength) passwordUnits.push_back(unit);
  }
  std::u16string password = DecodePassword(passwordUnits, level);

  // Capacity starts at 0 and is read next; the collation string comes straight after the password
  // field.
  TContents contents{TTdbTableDef(level, reader.ReadShortWideString()), std::move(password), 0};
  contents.Capacity = reader.ReadInt32();
  if (contents.Capacity <= 0) RaiseCorrupt();
  reader.Skip(4);
  const uint16_t recordSize = reader.ReadUInt16();
  if (recordSize == 0 || recordSize >= TTdbTableDef::kRecordSizeLimit) RaiseCorrupt();
  reader.Skip(2);
  const std::u16string indexSpec = reader.ReadShortWideString();
  // The && skips reading the flag byte when the specification is empty, mirroring Write.
  const bool uniqueIdInfo = !indexSpec.empty() && reader.ReadUInt8() != 0;

  TTdbTableDef& tableDef = contents.TableDef;
  if (level >= 6) {
    const uint16_t typeCount = reader.ReadUInt16();
    for (uint16_t i = 0; i < typeCount; ++i) {
      std::u16string name = reader.ReadShortWideString();
      const int16_t typeCode = reader.ReadInt16();
      const int16_t superTypeCode = reader.ReadInt16();
      tableDef.TypeDefs().Add(std::make_unique<TTdbTypeDef>(std::move(name), typeCode,
                                                            superTypeCode));
    }
  }

  const uint16_t columnCount = reader.ReadUInt16();
  // A table needs at least one column, and no more than kMaxColumns.
  if (columnCount == 0 || columnCount > TTdbTableDef::kMaxColumns) RaiseCorrupt();
  TTdbColumnDefs& columns = tableDef.ColumnDefs();
  for (uint16_t i = 0; i < columnCount; ++i) {
    // Add places each column directly after the previous one, so the record size afterwards is the
    // sum of the sizes read.
    columns.Add(ReadColumn(reader, level, tableName, factory));
  }
  // The sum of the column sizes must equal the stored record size.
  if (columns.RecordSize() != recordSize) RaiseCorrupt();
  if (!indexSpec.empty()) {
    auto* recordId = dynamic_cast<TTdbRecordIdColumnDef*>(columns.FindFirst(RecordId));
    // A stored index specification without a record-id column marks a damaged header.
    if (!recordId) RaiseCorrupt();
    recordId->SetIndexSpec(indexSpec);
    recordId->SetUniqueIdInfo(uniqueIdInfo);
  }

  const uint16_t keyCount = reader.ReadUInt16();
  for (uint16_t i = 0; i < keyCount; ++i) {
    const bool primary = reader.ReadUInt8() != 0;
    auto key = std::make_unique<TTdbCandidateKeyDef>(reader.ReadShortWideString(), primary);
    // Column names are split on the comma that Write joined them with.
    for (std::u16string& name : TdbSplitNames(reader.ReadShortWideString(), kNameSeparator)) {
      key->AddColumnName(std::move(name));
    }
    tableDef.KeyDefs().Add(std::move(key));
  }

  const uint16_t checkCount = reader.ReadUInt16();
  for (uint16_t i = 0; i < checkCount; ++i) {
    std::u16string name = reader.ReadShortWideString();
    const std::u16string conditionText = reader.ReadShortWideString();
    reader.ReadShortWideString();  // always empty
    std::unique_ptr<TTdbCondition> condition = factory.CreateCondition(conditionText, level);
    // A check condition the factory cannot parse marks a damaged header.
    if (!condition) RaiseCorrupt();
    tableDef.CheckDefs().Add(std::make_unique<TTdbCheckDef>(std::move(name),
                                                            std::move(condition)));
  }

  const uint16_t foreignKeyCount = reader.ReadUInt16();
  for (uint16_t i = 0; i < foreignKeyCount; ++i) {
    auto key = std::make_unique<TTdbForeignKeyDef>(reader.ReadShortWideString());
    for (std::u16string& name : TdbSplitNames(reader.ReadShortWideString(), kNameSeparator)) {
      key->AddColumnName(std::move(name));
    }
    key->SetParentTableName(reader.ReadShortWideString());
    for (std::u16string& name : TdbSplitNames(reader.ReadShortWideString(), kNameSeparator)) {
      key->AddParentColumnName(std::move(name));
    }
    const uint8_t updateAction = reader.ReadUInt8();
    const uint8_t deleteAction = reader.ReadUInt8();
    // Both action bytes must lie within the known referential actions before they are cast.
    if (updateAction > kTdbLastReferentialAction || deleteAction > kTdbLastReferentialAction) {
      RaiseCorrupt();
    }
    key->SetUpdateAction(static_cast<TTdbReferentialAction>(updateAction));
    key->SetDeleteAction(static_cast<TTdbReferentialAction>(deleteAction));
    tableDef.ForeignKeyDefs().Add(std::move(key));
  }
  return contents;
}

}  // namespace lyravox
