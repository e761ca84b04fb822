#pragma once

// An SQLite database file, the peer of the table benchmarks: open while the object
// lives; a statement that fails throws std::runtime_error naming it.

#include <sqlite3.h>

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
