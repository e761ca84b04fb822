#pragma once

// Statement handles: the process's list of statements the call interface made. Handle
// n is entry n; a new statement takes the lowest empty entry. The list holds at most
// 255 statements, since handles of 256 and above are never local.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sql/statements/statement.h"

namespace lyravox {

class TTdbSqlCatalog;

class TTdbStatementList {
public:
  static constexpr int32_t kMaxStatements = 255;

  // The process's list. The session registry outlives it, so that statements left at
  // exit go before their catalogs.
  static TTdbStatementList& Instance();

  // A new statement on the catalog in the lowest empty entry: its handle, or -2 when
  // all entries are taken.
  int32_t Add(TTdbSqlCatalog& catalog);
  // Null for a handle that names no statement.
  TTdbStatement* Find(int32_t stmtHdl) const;
  // Empties the entry and destroys its statement.
  void Delete(int32_t stmtHdl);
  // Destroys every statement on the catalog.
  void DeleteAllOf(const TTdbSqlCatalog& catalog);

private:
  TTdbStatementList() = default;
  static bool IsLocalHandle(int32_t stmtHdl) { return stmtHdl >= 1 && stmtHdl <= kMaxStatements; }

  mutable std::mutex FLock;
  std::array<std::unique_ptr<TTdbStatement>, kMaxStatements> FStatements;
};

}  // namespace lyravox
