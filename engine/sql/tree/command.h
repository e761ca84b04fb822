#pragma once

// TTdbSqlCommand: one parsed SQL statement, the root of its tree. Queries, the data
// commands (INSERT, UPDATE, DELETE) and the definition commands (CREATE, ALTER, DROP,
// UPDATE INDEX) derive from it. A command is built by the parser, optimized once, and
// prepared and run by the statement that owns it.
//
// A query that encloses correlated sub-queries records here the outer references it
// handed out (CheckForOuterReference) and, before its current row is used by them,
// carries the row's values into their variables (UpdateOuterReferences).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql/expressions/prepare_options.h"
#include "sql/expressions/sql_variable.h"
#include "sql/expressions/syntax_node.h"
#include "sql/tree/name_lists.h"
#include "sql/tree/outer_reference.h"
#include "tables/values/column_type.h"

namespace lyravox {

class TTdbSqlCatalog;
class TTdbSqlContext;
class TTdbSqlQuery;

class TTdbSqlCommand : public TTdbSyntaxNode {
public:
  ~TTdbSqlCommand() override;
  TTdbSqlCommand& operator=(const TTdbSqlCommand&) = delete;

  std::unique_ptr<TTdbSqlCommand> Clone() const { return CreateCopy(); }

  TTdbSqlCatalog* Catalog() const noexcept { return FCatalog; }
  // The table the command works on (empty for a query).
  const std::u16string& TableName() const noexcept { return FTableName; }
  void SetTableName(std::u16string value) { FTableName = std::move(value); }

  // What the command is run against: the relations of its statement and the
  // statement's variables, where outer references keep their values. Not owned.
  TTdbSqlContext* Context() const noexcept { return FContext; }
  void SetContext(TTdbSqlContext* context, TTdbSqlVariableList* variables) noexcept;
  const std::vector<TSqlOuterReference>& OuterReferences() const noexcept { return FOuterReferences; }

  // One name per table the command reads or writes; the aliases parallel to them.
  virtual TTdbNameList TableNames() const { return {FTableName}; }
  virtual TTdbNameList AliasNames() const { return {std::u16string()}; }
  // "\"T_Szerzo\"", "\"T_Szerzo\",\"T_Konyv\"".
  std::u16string TableList() const { return NameListText(TableNames()); }
  std::u16string AliasList() const { return NameListText(AliasNames()); }
  virtual std::u16string SqlText() const = 0;
  // Whether the command works on that table (the catalog's rule for table names).
  virtual bool UsesTable(std::u16string_view tableName) const;
  // The command, then its parts.
  virtual void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor);
  // Asked by the sub-query source for a column it cannot bind: true, with the variable
  // that will carry the value, when the column is one of this command's relations.
  // Only queries have such columns.
  virtual bool CheckForOuterReference(TTdbSqlQuery& source, std::u16string_view columnName,
                                      TTdbSqlVariable*& variable);
  // The engine column type of the column ("NEV", "T_Szerzo.NEV", "Data.NEV", also in
  // braces) in the command's tables; false, columnType untouched, when none has it.
  virtual bool GetTdbColumnType(std::u16string_view columnName, TdbColumnType& columnType) const;
  // The rewrites run once after parsing.
  virtual void Optimize() {}

  // Preparation against the statement's context, in two phases. The first replaces the
  // aliases by internal names and binds the select elements; the second binds the ON,
  // WHERE and HAVING conditions, after which the command counts as prepared. A column
  // the context does not have goes to outerReference. Both raise what binding raises.
  virtual void PreparePhase1(TTdbSqlContext& context, TTdbPrepareOptions options,
                             const TTdbOuterReferenceCallback& outerReference);
  virtual void PreparePhase2(TTdbSqlContext& context, TTdbPrepareOptions options,
                             const TTdbOuterReferenceCallback& outerReference);
  bool IsPrepared() const noexcept { return FIsPrepared; }

  // Carries the current values of the outer-reference columns into their variables;
  // a sub-query whose variable changed must compute its result again.
  void UpdateOuterReferences();

protected:
  explicit TTdbSqlCommand(TTdbSqlCatalog* catalog, std::u16string tableName = {});
  // Copies the parse tree: no context, no outer references.
  TTdbSqlCommand(const TTdbSqlCommand& other);
  virtual std::unique_ptr<TTdbSqlCommand> CreateCopy() const = 0;

  // Records an outer reference of source to the context's column; the variable is
  // made in the statement's variables, named like the column.
  TTdbSqlVariable& AddOuterReference(TTdbSqlQuery& source, std::u16string_view columnName, TTdbRltnIdx rltnIdx,
                                     int16_t fieldNo);
  TTdbSqlVariableList* Variables() const noexcept { return FVariables; }
  // Whether two names name one table: the catalog's rule, or equal text without one.
  bool NamesSameTable(std::u16string_view name1, std::u16string_view name2) const;

private:
  TTdbSqlCatalog* FCatalog;
  TTdbSqlContext* FContext = nullptr;
  TTdbSqlVariableList* FVariables = nullptr;
  std::u16string FTableName;
  std::vector<TSqlOuterReference> FOuterReferences;
  bool FIsPrepared = false;
};

}  // namespace lyravox
