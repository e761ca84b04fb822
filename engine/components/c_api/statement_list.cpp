/*
 * Keeps the process's statements in a fixed array guarded by one mutex, with handle n in entry n -
 * 1. Add fills the lowest empty entry. Delete and DeleteAllOf move statements out under the lock,
 * so they are destroyed only after the lock is released.
 */
#include "components/c_api/statement_list.h"

#include "components/c_api/include/lyravox/tdb.h"
#include "components/session/session_list.h"

namespace lyravox {

TTdbStatementList& TTdbStatementList::Instance() {
  // Touching the session registry first has its static built earlier, and so destroyed later, than
  // this list.
  TSessionList::Instance();
  static TTdbStatementList list;
  return list;
}

int32_t TTdbStatementList::Add(TTdbSqlCatalog& catalog) {
  // Built before the lock is taken; if no entry is empty, it is freed on return.
  auto statement = std::make_unique<TTdbStatement>(catalog);
  const std::lock_guard guard(FLock);
  for (size_t entry = 0; entry < FStatements.size(); ++entry) {
    if (!FStatements[entry]) {
      FStatements[entry] = std::move(statement);
      return static_cast<int32_t>(entry) + 1;
    }
  }
  return TDB_ERR_OUT_OF_MEMORY;
}

TTdbStatement* TTdbStatementList::Find(int32_t stmtHdl) const {
  if (!IsLocalHandle(stmtHdl)) return nullptr;
  const std::lock_guard guard(FLock);
  return FStatements[static_cast<size_t>(stmtHdl - 1)].get();
}

void TTdbStatementList::Delete(int32_t stmtHdl) {
  if (!IsLocalHandle(stmtHdl)) return;
  std::unique_ptr<TTdbStatement> statement;
  {
    const std::lock_guard guard(FLock);
    statement = std::move(FStatements[static_cast<size_t>(stmtHdl - 1)]);
  }
}

void TTdbStatementList::DeleteAllOf(const TTdbSqlCatalog& catalog) {
  std::vector<std::unique_ptr<TTdbStatement>> statements;
  {
    const std::lock_guard guard(FLock);
    for (auto& statement : FStatements) {
      if (statement && &statement->Catalog() == &catalog) statements.push_back(std::move(statement));
    }
  }
}

}  // namespace lyravox
