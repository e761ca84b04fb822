// The class functions of TTdbDataType that hand out shared types.

#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/types/binary_type.h"
#include "tables/types/data_type.h"
#include "tables/types/data_type_errors.h"
#include "tables/types/date_time_type.h"
#include "tables/types/enum_type.h"
#include "tables/types/guid_type.h"
#include "tables/types/null_type.h"
#include "tables/types/numbers/float_type.h"
#include "tables/types/numbers/integer_type.h"
#include "tables/types/relation_type.h"
#include "tables/types/strings/ansi_string_type.h"
#include "tables/types/strings/char_type.h"
#include "tables/types/strings/wide_string_type.h"
#include "tables/types/type_registry.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// Enumeration values are single bytes.
constexpr size_t kMaxEnumItems = 255;

}  // namespace

// Builds the types that need nothing beyond code, nullability and level, and interns them, so
// equal requests return the same pointer. Codes that need more parameters return nullptr.
const TTdbDataType* TTdbDataType::GetDataType(TdbColumnType code, bool nullable, int16_t level) {
  if (IsIntegerColumnType(code)) {
    return TTdbTypeRegistry::Intern(std::make_unique<TTdbIntegerType>(code, level, nullable));
  }
  switch (code) {
    case Null: return GetNullType(level);
    // A float type from this overload always has scale 2.
    case Float: return GetFloatType(code, nullable, level, 2);
    case Char: return TTdbTypeRegistry::Intern(std::make_unique<TTdbCharType>(level, nullable));
    case Relation:
      return TTdbTypeRegistry::Intern(std::make_unique<TTdbRelationType>(level, nullable));
    case Guid: return TTdbTypeRegistry::Intern(std::make_unique<TTdbGuidType>(level, nullable));
    case Date:
    case Time:
    case TimeStamp:
      return GetDateTimeType(code, nullable, level, TTdbDateTimeType::kDefaultPrecision);
    case Memo:
    // The length 0 is not checked: GetStringType replaces it with the unbounded length for memo
    // codes.
    case WideMemo: return GetStringType(code, nullable, level, u"", 0);
    case Blob:
    // Both binary codes get maximum length 0 here.
    case FixedBinary: return GetBinaryType(code, nullable, level, 0);
    default: return nullptr;  // 1, 8 and 18 need more; 14, 15 and the rest are no types
  }
}

// Derives a string's maximum length from the size in bytes of its record field. Codes other than
// AnsiString and WideString ignore the size and fall back to the overload above.
const TTdbDataType* TTdbDataType::GetDataType(TdbColumnType code, bool nullable, int16_t level,
                                              uint32_t size) {
  const auto field = static_cast<int64_t>(size);
  int64_t maxLength = 0;
  if (code == AnsiString) {
    if (nullable) {
      // A nullable field takes one byte more of overhead than a non-nullable one, and fields above
      // 256 or 257 bytes one more again: nullable 100 gives 98 and 300 gives 297; non-nullable 100
      // gives 99 and 300 gives 298.
      maxLength = field <= 257 ? field - 2 : field - 3;
    } else {
      maxLength = field - 1 - (field > 256 ? 1 : 0);
    }
  } else if (code == WideString) {
    // Two bytes per unit after the overhead, with an odd leftover byte dropped: nullable 83 gives
    // (83 - 3) / 2 = 40, and non-nullable 82 gives 40 as well.
    maxLength = (field - (nullable ? 3 : 2)) / 2;
  } else {
    return GetDataType(code, nullable, level);
  }
  // A field too small for any text, such as a nullable ANSI field of 2 bytes giving 0, is rejected
  // by the range check in GetStringType.
  return GetStringType(code, nullable, level, u"", static_cast<int32_t>(maxLength));
}

const TTdbStringType* TTdbDataType::GetStringType(TdbColumnType code, bool nullable,
                                                  int16_t level,
                                                  std::u16string_view collationName,
                                                  int32_t maxLength) {
  // Non-string codes give nullptr rather than an error.
  if (!IsStringColumnType(code)) return nullptr;
  const bool wide = IsWideStringColumnType(code);
  // For memo codes the given length is ignored.
  if (IsLongColumnType(code)) {
    maxLength = TTdbStringType::kUnboundedLength;
  } else {
    const int32_t limit = wide ? TTdbStringType::kWideLengthLimit : TTdbStringType::kAnsiLengthLimit;
    // Bounded strings must have from 1 to the limit for their width; otherwise this throws,
    // reporting the length and both bounds.
    if (maxLength < 1 || maxLength > limit) {
      throw ETdbEngine(kTdbErrorStringTypeLength,
                       {TdbFormatArg(int64_t{maxLength}), TdbFormatArg(int64_t{1}),
                        TdbFormatArg(int64_t{limit})});
    }
  }
  TTdbCollation collation = ResolveCollation(collationName);
  if (wide) {
    return TTdbTypeRegistry::Intern(std::make_unique<TTdbWideStringType>(
        code, level, nullable, maxLength, std::move(collation)));
  }
  return TTdbTypeRegistry::Intern(std::make_unique<TTdbAnsiStringType>(
      code, level, nullable, maxLength, std::move(collation)));
}

// Rounds a wanted length up to a coarse step, so nearby lengths produce the same maximum length
// and so the same interned type.
const TTdbStringType* TTdbDataType::GetApproxStringType(TdbColumnType code, bool nullable,
                                                        int16_t level,
                                                        std::u16string_view collationName,
                                                        int32_t length) {
  // roundUp(47, 10) = 56 / 10 * 10 = 50; 101 rounded to steps of 100 gives 200; 4321 rounded to
  // steps of 1000 gives 5000.
  const auto roundUp = [](int32_t n, int32_t step) { return (n + step - 1) / step * step; };
  int32_t maxLength = 0;
  if (length <= 10) {
    // Any length up to 10, including zero or a negative one, becomes 10.
    maxLength = 10;
  } else if (length <= 100) {
    maxLength = roundUp(length, 10);
  } else if (length <= 1000) {
    maxLength = roundUp(length, 100);
  } else if (length <= 10000) {
    maxLength = roundUp(length, 1000);
  } else {
    // Lengths above 10000 take the full limit; any code other than AnsiString takes the wide
    // limit.
    maxLength = code == AnsiString ? TTdbStringType::kAnsiLengthLimit
                                   : TTdbStringType::kWideLengthLimit;
  }
  return GetStringType(code, nullable, level, collationName, maxLength);
}

const TTdbFloatType* TTdbDataType::GetFloatType(TdbColumnType code, bool nullable, int16_t level,
                                                int16_t scale) {
  if (code != Float) return nullptr;
  return TTdbTypeRegistry::Intern(std::make_unique<TTdbFloatType>(level, nullable, scale));
}

const TTdbDateTimeType* TTdbDataType::GetDateTimeType(TdbColumnType code, bool nullable,
                                                      int16_t level, bool hasNullByte,
                                                      int16_t precision) {
  if (!IsDateTimeColumnType(code)) return nullptr;
  return TTdbTypeRegistry::Intern(
      std::make_unique<TTdbDateTimeType>(code, level, nullable, hasNullByte, precision));
}

const TTdbDateTimeType* TTdbDataType::GetDateTimeType(TdbColumnType code, bool nullable,
                                                      int16_t level, int16_t precision) {
  // In this overload the null byte is present exactly when the type is nullable.
  return GetDateTimeType(code, nullable, level, nullable, precision);
}

const TTdbEnumType* TTdbDataType::GetEnumType(bool nullable, bool flags, int16_t level,
                                              std::optional<char16_t> quote, char16_t separator,
                                              std::u16string_view enumText) {
  const std::vector<std::u16string> names =
      TTdbEnumType::CalcEnumNames(enumText, separator, quote);
  return GetEnumType(nullable, flags, level, names);
}

const TTdbEnumType* TTdbDataType::GetEnumType(bool nullable, bool flags, int16_t level,
                                              std::span<const std::u16string> items) {
  // Checked before items are numbered, so 256 names raise an error even if some of them repeat.
  if (items.size() > kMaxEnumItems) {
    RaiseDataTypeError(u"An enumeration holds at most 255 items.");
  }
  std::vector<TTdbEnumItem> enumItems;
  enumItems.reserve(items.size());
  for (const std::u16string& name : items) {
    // Items are numbered from 1 in the given order: the first name gets 1 and the 255th gets 255.
    // Repeated names are not merged here.
    enumItems.push_back({name, static_cast<int32_t>(enumItems.size() + 1)});
  }
  return TTdbTypeRegistry::Intern(
      std::make_unique<TTdbEnumType>(level, nullable, flags, std::move(enumItems)));
}

const TTdbBinaryType* TTdbDataType::GetBinaryType(TdbColumnType code, bool nullable,
                                                  int16_t level, uint32_t maxLength) {
  if (!IsBinaryColumnType(code)) return nullptr;
  return TTdbTypeRegistry::Intern(
      std::make_unique<TTdbBinaryType>(code, level, nullable, maxLength));
}

// A null type is told apart only by its level.
const TTdbNullType* TTdbDataType::GetNullType(int16_t level) {
  return TTdbTypeRegistry::Intern(std::make_unique<TTdbNullType>(level));
}

}  // namespace lyravox
