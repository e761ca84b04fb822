#pragma once

// The differential test's peer: an in-memory SQLite database that compares and orders
// text as we do. Its text columns are declared with the collation "DIRIRIR", which is
// our built-in collation (case-insensitive, accents breaking ties) called on the UTF-16
// form of both texts, and its LIKE is replaced by a matcher of its own under the same
// per-character equality that never answers NULL: a NULL on either side does not match.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/utf16.h"
#include "tables/collation/builtin_collation.h"

namespace lyravox::test {

// A result row: every value as text (UTF-8), NULL as nullopt.
using TResultRow = std::vector<std::optional<std::string>>;

class SqlitePeer {
public:
  SqlitePeer() {
    if (sqlite3_open(":memory:", &FDb) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
    if (sqlite3_create_collation(FDb, "DIRIRIR", SQLITE_UTF8, nullptr, Collate) != SQLITE_OK ||
        sqlite3_create_function(FDb, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Like, nullptr,
                                nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(FDb));
    }
  }
  ~SqlitePeer() { sqlite3_close(FDb); }
  SqlitePeer(const SqlitePeer&) = delete;
  SqlitePeer& operator=(const SqlitePeer&) = delete;

  // Runs a statement that returns no rows; throws with SQLite's message on failure.
  void Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string text = message ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error("SQLite refused \"" + sql + "\": " + text);
    }
  }

  // Every row of a query; throws with SQLite's message on failure.
  std::vector<TResultRow> Query(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error("SQLite refused \"" + sql + "\": " + sqlite3_errmsg(FDb));
    }
    std::vector<TResultRow> rows;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      TResultRow& row = rows.emplace_back();
      for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
          row.emplace_back();
        } else {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
          row.emplace_back(std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column))));
        }
      }
    }
    const std::string message = sqlite3_errmsg(FDb);
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE) throw std::runtime_error("SQLite failed on \"" + sql + "\": " + message);
    return rows;
  }

  // Our collation's answer for two UTF-8 texts.
  static int Compare(std::string_view a, std::string_view b) { return BuiltinCompare(Utf8ToUtf16(a), Utf8ToUtf16(b)); }

  // LIKE with "%" and "_", literal characters equal when the collation finds them equal.
  static bool Matches(std::u16string_view value, std::u16string_view pattern) {
    // matched[j]: the first i value characters can match the first j pattern characters.
    std::vector<char> matched(pattern.size() + 1, 0);
    matched[0] = 1;
    for (size_t j = 0; j < pattern.size() && pattern[j] == u'%'; ++j) matched[j + 1] = 1;
    for (const char16_t c : value) {
      std::vector<char> next(pattern.size() + 1, 0);
      for (size_t j = 0; j < pattern.size(); ++j) {
        const char16_t p = pattern[j];
        if (p == u'%') {
          next[j + 1] = next[j] || matched[j + 1] || matched[j];
        } else if (matched[j] && (p == u'_' || BuiltinCompare(std::u16string_view(&c, 1), std::u16string_view(&p, 1)) == 0)) {
          next[j + 1] = 1;
        }
      }
      matched = std::move(next);
    }
    return matched[pattern.size()] != 0;
  }

private:
  static int Collate(void*, int lengthA, const void* a, int lengthB, const void* b) {
    return Compare(std::string_view(static_cast<const char*>(a), static_cast<size_t>(lengthA)),
                   std::string_view(static_cast<const char*>(b), static_cast<size_t>(lengthB)));
  }
  // like(pattern, value), as SQLite calls it for "value LIKE pattern".
  static void Like(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
      sqlite3_result_int(context, 0);
      return;
    }
    const auto text = [](sqlite3_value* value) {
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
      return Utf8ToUtf16(std::string_view(bytes, static_cast<size_t>(sqlite3_value_bytes(value))));
    };
    sqlite3_result_int(context, Matches(text(arguments[1]), text(arguments[0])) ? 1 : 0);
  }

  sqlite3* FDb = nullptr;
};

}  // namespace lyravox::test
