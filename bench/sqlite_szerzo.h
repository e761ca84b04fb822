#pragma once

// T_Szerzo in SQLite as the peer of the lexicon's statements holds it: the texts of the
// authors over and over in code page 1250 as our table gives them (a description's line
// breaks as CR LF), without portraits,
// and the built-in collation registered as SQLite's collation "DIRIRIR", so that both
// engines order NEV alike.

#include <sqlite3.h>

#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/session/catalog.h"
#include "lexicon_database/szerzo_record.h"
#include "lexicon_source/lexicon_authors.h"
#include "sqlite_database.h"
#include "tables/collation/builtin_collation.h"

namespace lyravox::bench {

inline void RegisterBuiltinCollation(TSqliteDatabase& db) {
  const auto compare = [](void*, int lengthA, const void* a, int lengthB, const void* b) {
    return BuiltinCompare(std::string_view(static_cast<const char*>(a), static_cast<size_t>(lengthA)),
                          std::string_view(static_cast<const char*>(b), static_cast<size_t>(lengthB)));
  };
  if (sqlite3_create_collation(db.Handle(), "DIRIRIR", SQLITE_UTF8, nullptr, compare) != SQLITE_OK) {
    throw std::runtime_error("sqlite3_create_collation");
  }
}

// The collation registered, as much cache as a session gives our page cache, and
// T_Szerzo with `rows` rows; nevType declares NEV ("TEXT", or with a collation).
// The description as our memo gives it back.
inline std::string SqliteDescription(const TLexiconAuthor& author) {
  std::string text;
  for (const char c : SzerzoText(LexiconDescriptionText(author.Leiras))) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

inline void FillSqliteSzerzo(TSqliteDatabase& db, const std::vector<TLexiconAuthor>& authors, int rows,
                             const std::string& nevType) {
  RegisterBuiltinCollation(db);
  const std::string cacheSize = "PRAGMA cache_size=-" + std::to_string(TTdbCatalog::kDefaultCacheSize);
  db.Exec(cacheSize.c_str());
  db.Exec("PRAGMA synchronous=OFF");
  const std::string create = "CREATE TABLE T_Szerzo(NEV " + nevType +
                             ", SZUL_HELY TEXT, SZUL_EV TEXT, ELH_HELY TEXT, ELH_EV TEXT, NEMZETISEG TEXT, "
                             "TEVEKENYSEG TEXT, LEIRAS TEXT, FOTO BLOB)";
  db.Exec(create.c_str());
  sqlite3_stmt* insert = db.Prepare("INSERT INTO T_Szerzo VALUES(?,?,?,?,?,?,?,?,NULL)");
  db.Exec("BEGIN");
  for (int row = 0; row < rows; ++row) {
    const TLexiconAuthor& a = authors[static_cast<size_t>(row) % authors.size()];
    const std::string texts[] = {SzerzoText(a.Nev),         SzerzoText(a.SzulHely),   SzerzoText(a.SzulEv),
                                 SzerzoText(a.ElhHely),     SzerzoText(a.ElhEv),      SzerzoText(a.Nemzetiseg),
                                 SzerzoText(a.Tevekenyseg), SqliteDescription(a)};
    const std::string* fields[std::size(texts)];
    for (size_t i = 0; i < std::size(texts); ++i) fields[i] = &texts[i];
    TSqliteDatabase::InsertTexts(insert, fields);
  }
  db.Exec("COMMIT");
  sqlite3_finalize(insert);
}

}  // namespace lyravox::bench
