#pragma once

// Making a new table whole: its table file with the definitions, the memo and blob files
// its columns need, and the index files of its keys, foreign keys and the indexes asked
// for, all filled in before anyone uses the table. Either every file is there and the
// table opens as made, or, whatever step failed, none of them is left behind.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/crypto/encryption_methods.h"
#include "tables/definitions/table_def.h"
#include "tables/relations/table_session.h"

namespace lyravox {

// An index a new table gets besides those of its keys.
struct TTdbNewIndex {
  std::u16string Name;
  // Its columns as an index specification reads them ("NEV, -SZUL_EV", "${NEV}") or a
  // calculation in parentheses.
  std::u16string Specification;
  bool Unique = false;
};

// Everything a new table is made of.
struct TTdbNewTable {
  static constexpr int32_t kDefaultCapacity = 10'000'000;

  explicit TTdbNewTable(TTdbTableDef definitions) : Definitions(std::move(definitions)) {}

  // The level, the collation, the columns, the candidate keys (each gets its index
  // "sys_" and its name), the checks and the foreign keys (each gets an index over its
  // columns, "IR_" and its name, unless an index already covers them).
  TTdbTableDef Definitions;
  std::vector<TTdbNewIndex> Indexes;
  // The number of records the table is made for; it sizes the index pages.
  int32_t Capacity = kDefaultCapacity;
  // temDefault is none here; a catalog makes it its database's method.
  TTdbEncryptionMethod EncryptionMethod = temDefault;
  // The table's password; needed by every method but none.
  std::u16string Key;
};

// The file name of a table called name at that level: name itself when it has an
// extension, else name with ".tdbt" (level 6) or ".dat" (below).
std::u16string TdbTableFileName(std::u16string_view name, int16_t level);

// Creates the table fileName in the session's data file system ("T_Szerzo.tdbt"; its
// extension must be ".tdbt" at level 6 and ".dat" below, error 49) and leaves it closed.
// A level-6 table whose first column is the record id "_XXX" keeps its records in a B+
// tree; every other table is a heap file. The foreign keys' parent tables are reached
// through the session's RelationOpener, or are the table itself.
//
// Refused before anything is written: a file of the new table that exists already (72),
// an encryption the level does not allow (117), a method without a key (38), a capacity
// below 1 (49), an index whose name is taken, empty, holds a delimiter or is of a kind
// that is not a user's (176), an index over columns the table does not have (98).
// Answers 0 and, when madeFiles is given, the files it made; or records the error in the
// session and answers its negated code.
int16_t TdbCreateTable(TTdbTableSession& session, std::u16string_view fileName, const TTdbNewTable& table,
                       std::vector<std::u16string>* madeFiles = nullptr);

}  // namespace lyravox
