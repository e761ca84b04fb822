/*
 * Parses one newtable column operand "NAME:TYPE[:SIZE]" into a TTdbToolColumnSpec: it splits at
 * the first colon and the next, upper-cases the type, looks it up in the fixed kTypes table and
 * checks the size part against that type's TSizeUse. The same table supplies the list of type
 * names for messages through TdbToolColumnTypeNames. Every rejected operand leaves through Refuse
 * as an ETdbToolUsageError naming the operand.
 */
#include "tdbtool/column_spec.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "platform/text/utf16.h"
#include "tdbtool/tool_error.h"

namespace lyravox {

namespace {

// What a type does with the size part.
enum class TSizeUse { None, Required, Optional };

// One row of kTypes: the SQL name, the engine column type it maps to, whether a size is refused,
// needed or optional, and the size used when none is given.
struct TSqlType {
  std::string_view Name;
  TdbColumnType ColumnType;
  TSizeUse Size;
  int32_t DefaultSize;
};

using namespace TdbColumnTypes;

// The SQL names of the column types, as CREATE TABLE spells them. A float's size is its
// number of decimals (4 unless given), a time's its precision (0: the table level's
// default), an AUTOINC column's the first number it hands out.
constexpr std::array<TSqlType, 21> kTypes{{
    {"AUTOINC", RecordId, TSizeUse::Optional, 1},
    {"BIGINT", BigInt, TSizeUse::None, 0},
    {"BOOLEAN", Boolean, TSizeUse::None, 0},
    {"BYTE", Byte, TSizeUse::None, 0},
    {"CHAR", AnsiString, TSizeUse::Required, 0},
    {"DATE", Date, TSizeUse::None, 0},
    {"DECIMAL", Float, TSizeUse::Optional, 4},
    {"DOUBLE", Float, TSizeUse::Optional, 4},
    {"FLOAT", Float, TSizeUse::Optional, 4},
    {"GUID", Guid, TSizeUse::None, 0},
    {"INTEGER", Integer, TSizeUse::None, 0},
    {"LONGVARBINARY", Blob, TSizeUse::None, 0},
    {"LONGVARCHAR", Memo, TSizeUse::None, 0},
    {"LONGVARWCHAR", WideMemo, TSizeUse::None, 0},
    {"REAL", Float, TSizeUse::Optional, 4},
    {"SMALLINT", SmallInt, TSizeUse::None, 0},
    {"TIME", Time, TSizeUse::Optional, 0},
    {"TIMESTAMP", TimeStamp, TSizeUse::None, 0},
    {"VARCHAR", AnsiString, TSizeUse::Required, 0},
    {"VARWCHAR", WideString, TSizeUse::Required, 0},
    {"WCHAR", WideString, TSizeUse::Required, 0},
}};

// Types of SQL that a NAME:TYPE:SIZE operand cannot describe: they need a list or a
// table name.
constexpr std::array<std::string_view, 3> kRefusedTypes{"ENUM", "LINK", "RELATION"};

// The message quotes the whole operand as typed, so the user sees which of several columns failed.
[[noreturn]] void Refuse(std::string_view operand, const std::string& reason) {
  throw ETdbToolUsageError("tdbtool: column \"" + std::string(operand) + "\": " + reason +
                           " (see tdbtool newtable --help)");
}

// Only ASCII a to z are raised, so "varchar" finds VARCHAR while any other letters stay as given
// and then fail the lookup.
std::string Upper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  return upper;
}

// "12x", "+5" and a value beyond int32_t give nullopt, as does an empty text.
std::optional<int32_t> ParseSize(std::string_view text) {
  int32_t size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return size;
}

}  // namespace

TTdbToolColumnSpec ParseTdbToolColumnSpec(std::string_view operand) {
  // The name is everything before the first colon; the size is everything after the second, so
  // "a:CHAR:10:2" has size text "10:2" and fails as no number.
  const size_t colon = operand.find(':');
  if (colon == std::string_view::npos) Refuse(operand, "give it as NAME:TYPE or NAME:TYPE:SIZE");
  const std::string_view name = operand.substr(0, colon);
  std::string_view rest = operand.substr(colon + 1);
  const size_t sizeColon = rest.find(':');
  const std::optional<std::string_view> sizeText =
      sizeColon == std::string_view::npos ? std::nullopt : std::optional(rest.substr(sizeColon + 1));
  // Without a second colon, substr up to npos takes the whole rest as the type name.
  const std::string typeName = Upper(rest.substr(0, sizeColon));
  // Checked after splitting, so ":INTEGER" is refused for its missing name.
  if (name.empty()) Refuse(operand, "no column name");

  const auto type = std::find_if(kTypes.begin(), kTypes.end(), [&](const TSqlType& t) { return t.Name == typeName; });
  if (type == kTypes.end()) {
    // ENUM, LINK and RELATION get their own message rather than the list of known types.
    if (std::find(kRefusedTypes.begin(), kRefusedTypes.end(), typeName) != kRefusedTypes.end())
      Refuse(operand, typeName + " columns cannot be made with newtable");
    Refuse(operand, (typeName.empty() ? std::string("no type") : "unknown type " + typeName) + "; the types are " +
                        TdbToolColumnTypeNames());
  }
  // Size starts at the type's default: "price:FLOAT" gets 4, "id:AUTOINC" gets 1, "t:TIME" gets 0.
  TTdbToolColumnSpec spec{Utf8ToUtf16(name), typeName, type->ColumnType, type->DefaultSize};
  if (sizeText) {
    // A size on a sizeless type is refused before it is parsed: "n:INTEGER:4" fails here.
    if (type->Size == TSizeUse::None) Refuse(operand, typeName + " takes no size");
    const std::optional<int32_t> size = ParseSize(*sizeText);
    if (!size) Refuse(operand, "size \"" + std::string(*sizeText) + "\" is no number");
    spec.Size = *size;
  } else if (type->Size == TSizeUse::Required) {
    Refuse(operand, typeName + " needs a size: " + std::string(name) + ":" + typeName + ":LENGTH");
  }
  return spec;
}

// Names come out in table order, e.g. "AUTOINC, BIGINT, BOOLEAN, ...".
std::string TdbToolColumnTypeNames() {
  std::string names;
  for (const TSqlType& type : kTypes) {
    if (!names.empty()) names += ", ";
    names += type.Name;
  }
  return names;
}

}  // namespace lyravox
