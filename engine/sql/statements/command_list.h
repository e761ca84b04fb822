#pragma once

// TTdbCommandList: the commands of a statement (or the sub-commands of one), owned, in
// statement order. The preparation steps run over the list in order and stop at the
// first negative result, which they answer.

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/expressions/sql_variable.h"
#include "sql/expressions/syntax_node.h"
#include "sql/statements/touched_relations.h"

namespace lyravox {

class TTdbCommand;
class TTdbSqlCatalog;
class TTdbSqlCommand;

class TTdbCommandList {
public:
  TTdbCommandList();
  ~TTdbCommandList();
  TTdbCommandList(const TTdbCommandList&) = delete;
  TTdbCommandList& operator=(const TTdbCommandList&) = delete;

  // The command for a syntax tree: a query, INSERT, UPDATE, DELETE, CREATE TABLE or
  // INDEX or FULLTEXTINDEX, ALTER TABLE, DROP, UPDATE INDEX. Any other tree is dropped.
  void AddSqlCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand);
  void Add(std::unique_ptr<TTdbCommand> command);
  int Count() const noexcept { return static_cast<int>(FCommands.size()); }
  TTdbCommand& GetCommand(int index) const { return *FCommands.at(static_cast<size_t>(index)); }
  // Drops every command (each unprepares itself).
  void Clear();

  int16_t SplitCommands();
  int16_t SetupTables(TTdbSqlVariableList& parameters);
  int16_t InitExecution();
  void UpdateParameterValues(const TTdbSqlVariableList& parameters);
  void Unprepare();
  void GetTouchedRelations(TTdbTouchedRelations& touched) const;
  // Each command's tree, then its sub-commands.
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor);
  // Runs every command but the correlated queries (they run when a row of their
  // enclosing query needs them): the sum of the results, or the first negative one.
  int32_t Execute();

private:
  std::vector<std::unique_ptr<TTdbCommand>> FCommands;
};

}  // namespace lyravox
