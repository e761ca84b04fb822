#pragma once

// An SQLite database file, the peer of the table benchmarks: open while the object
// lives; a statement that fails throws std::runtime_error naming it.

#include <sqlite3.h>

#include <span>
#include <stdexcept>
#include <string>

namespace lyravox::bench {

class TSqliteDatabase {
public:
  explicit TSqliteDatabase(const std::string& fileName) {
    if (sqlite3_open(fileName.c_str(), &FDb) != SQLITE_OK) {
      sqlite3_close(FDb);
      throw std::runtime_error("sqlite3_open " + fileName);
    }
  }
  ~TSqliteDatabase() { sqlite3_close(FDb); }
  TSqliteDatabase(const TSqliteDatabase&) = delete;
  TSqliteDatabase& operator=(const TSqliteDatabase&) = delete;

  sqlite3* Handle() const { return FDb; }
  void Exec(const char* sql) {
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sql);
  }
  // Binds the texts to an INSERT's parameters in order (an empty text as NULL), runs it
  // and resets it for the next row.
  static void InsertTexts(sqlite3_stmt* insert, std::span<const std::string* const> texts) {
    for (size_t column = 0; column < texts.size(); ++column) {
      const std::string& text = *texts[column];
      const int parameter = static_cast<int>(column) + 1;
      if (text.empty()) {
        sqlite3_bind_null(insert, parameter);
      } else {
        sqlite3_bind_text(insert, parameter, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      }
    }
    if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("sqlite insert");
    sqlite3_reset(insert);
  }
  // The caller finalizes the statement.
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(FDb, sql, -1, &statement, nullptr) != SQLITE_OK) throw std::runtime_error(sql);
    return statement;
  }

private:
  sqlite3* FDb = nullptr;
};

}  // namespace lyravox::bench
