#pragma once

// The lexicon's table T_Szerzo: seven texts, the description (a memo) and the portrait
// (a blob), each nullable, at level 6. Record size 365: the texts hold an Assigned byte,
// a length byte and their characters, the memo and the blob a 4-byte reference each.

#include <cstdint>
#include <string_view>

#include "tables/definitions/table_def.h"

namespace lyravox {

// Its file is T_Szerzo.tdbt, with T_Szerzo.tdbm (descriptions) and T_Szerzo.tdbb
// (portraits) beside it.
inline constexpr std::u16string_view kSzerzoTableName = u"T_Szerzo";
inline constexpr int16_t kSzerzoLevel = 6;
inline constexpr int32_t kSzerzoCapacity = 10'000'000;

// Field numbers (1-based, in record order).
namespace SzerzoField {
inline constexpr int16_t Nev = 1;
inline constexpr int16_t SzulHely = 2;
inline constexpr int16_t SzulEv = 3;
inline constexpr int16_t ElhHely = 4;
inline constexpr int16_t ElhEv = 5;
inline constexpr int16_t Nemzetiseg = 6;
inline constexpr int16_t Tevekenyseg = 7;
inline constexpr int16_t Leiras = 8;
inline constexpr int16_t Foto = 9;
}  // namespace SzerzoField

// Throws std::runtime_error when a column is refused.
TTdbTableDef MakeSzerzoTable();

}  // namespace lyravox
