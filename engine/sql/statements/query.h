#pragma once

// TTdbQuery: a query command. Preparation builds its result relation, which a cursor
// then reads:
//
// - TABLE t (also what SELECT * FROM t became): a live view of the stored table, in the
//   order of an index found or made for its ORDER BY; for a static or key-set cursor a
//   result set over the table instead;
// - a SELECT without grouping: a result set that keeps, for every row, the record
//   numbers of its source records and computes its columns when a row is read, its
//   rows found by a plan over the FROM list;
// - a SELECT with GROUP BY, aggregates or DISTINCT: a result set of the ungrouped rows
//   (the intermediate result) and a temporary table of the groups;
// - UNION, EXCEPT and INTERSECT of table names: a temporary table (operands that are
//   not table names are split off into sub-commands first, as are the sub-queries of
//   WHERE and HAVING).
//
// The query computes its result again whenever it is executed; a correlated sub-query
// is executed through its tree's recalculation event instead, when a row of its
// enclosing query needs it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql/results/column_origin.h"
#include "sql/statements/command.h"
#include "sql/statements/cursor_type.h"
#include "sql/tree/query.h"
#include "tables/accessor/accessor.h"
#include "tables/definitions/column_defs.h"
#include "tables/definitions/sort_def.h"

namespace lyravox {

class TTdbRelation;
class TTdbResultSet;
class TTdbSqlSelectExpression;
class TTdbSqlTableSimplePrimitive;
class TTdbSqlTableReference;

// What a query's result is made of.
enum TTdbQueryType : uint8_t {
  // TABLE, or EXCEPT.
  tqtDirect,
  tqtUnion,
  tqtIntersect,
  // A SELECT without grouping.
  tqtSimple,
  // A SELECT with GROUP BY, aggregates or DISTINCT.
  tqtGrouping,
};

class TTdbQuery : public TTdbDmlCommand {
public:
  // No index names the result's order.
  static constexpr int16_t kNoResultIndex = 255;

  // The tree must be a query; the command becomes its recalculation event.
  TTdbQuery(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand);
  ~TTdbQuery() override;

  TTdbSqlQuery& SqlQuery() const noexcept;
  TTdbQueryType QueryType() const noexcept { return FQueryType; }
  TTdbCursorType RequestedCursorType() const noexcept { return FRequestedCursorType; }
  void SetRequestedCursorType(TTdbCursorType value) noexcept { FRequestedCursorType = value; }
  // The result relation; 0 while unprepared.
  TTdbRltnIdx ResultRltnIdx() const noexcept { return FResultSet; }
  // The ungrouped rows of a grouping query; 0 for none.
  TTdbRltnIdx IntermediateRltnIdx() const noexcept { return FIntermediateResultSet; }
  // The index of the result through which its rows are read; kNoResultIndex for none.
  int16_t LiveResultIndexNo() const noexcept { return FLiveResultIndexNo; }

  // --- TTdbCommand ---------------------------------------------------------------------
  TTdbSqlContext* GetAccessors() const override;
  int16_t Split() override;
  void RenameSplitTables() override;
  bool ResolveOuterReference(std::u16string_view columnName, TTdbSqlVariable*& variable) override;
  int16_t CreateResult(TTdbSqlVariableList& parameters) override;
  int16_t OpenTables() override;
  int16_t PrepareExecution() override;
  void UpdateParameterValues(const TTdbSqlVariableList& parameters) override;
  int32_t Execute() override;
  void Unprepare() override;
  void GetTouchedRelations(TTdbTouchedRelations& touched) const override;

protected:
  // The recalculation event goes onto the new tree.
  void TreeRestored() override;

private:
  // --- opening the tables (query_tables.cpp) ---
  // A table of the FROM list (joins recursively, left before right) or a TABLE
  // primitive: the stored table opened, a relation of its own over it for this mention,
  // the mention's internal name set and its alias replaced.
  int16_t OpenTableMention(const std::u16string& tableName, std::u16string& internalName);
  int16_t OpenTableReference(TTdbSqlTableReference& reference, TTdbSqlSelectExpression& select);
  // "*" and "t.*" become one column reference per column, in place.
  int16_t ExpandSelectList(TTdbSqlSelectExpression& select);

  // --- the result (query_result.cpp) ---
  // TABLE t: the live view over the mention, or a result set for a static cursor.
  int16_t CreateTableResult(TTdbSqlTableSimplePrimitive& primitive);
  // A SELECT block: a result set over the FROM list, and for grouping the group table.
  int16_t CreateSelectResult(TTdbSqlSelectExpression& select, TTdbSqlVariableList& parameters);
  // The columns of a result over the block: the first pass every element that is not
  // aggregated, with where its value comes from; the second every element.
  // Computed columns of the first pass read the parameters from variables.
  void BuildResultColumns(TTdbSqlSelectExpression& select, bool secondPass, TTdbColumnDefs& columnDefs,
                          std::vector<TTdbColumnOrigin>* columnOrigins, TTdbSqlVariableList* variables = nullptr);
  // The ORDER BY as a sort definition on the relation: 0, or -50 for a column it does
  // not have (recorded).
  int16_t BuildSortDef(TTdbRelation& relation, std::unique_ptr<TTdbSortDef>& sortDef);
  // The result relation becomes the result: temporary, held, the tree's result set.
  void AdoptResult(TTdbRltnIdx rltnIdx);
  TTdbResultSet* ResultSetOf(TTdbRltnIdx rltnIdx) const;
  // Frees the result relations built so far.
  void FreeResults();

  // --- the plan of a SELECT block (query_plan.cpp) ---
  // Its relations ordered by how well the conditions narrow them, outer joins swapped
  // where that helps, index ranges where the conditions allow.
  void BuildPlan(TTdbSqlSelectExpression& select, TTdbResultSet& resultSet);

  // --- grouping and DISTINCT (query_grouping.cpp) ---
  // For an aggregated block: each element that is not aggregated must appear in
  // GROUP BY (-172); the group order text, "$i" for each GROUP BY expression.
  int16_t GroupOrderText(TTdbSqlSelectExpression& select, std::u16string& orderText);
  // The temporary table the groups are written to.
  int16_t CreateGroupResult(TTdbSqlSelectExpression& select);
  // The groups computed from the intermediate result.
  int32_t ExecuteGrouping(TTdbSqlSelectExpression& select);
  // DISTINCT without aggregation: the intermediate rows copied, duplicates dropped.
  int32_t ExecuteDistinct(TTdbSqlSelectExpression& select);

  // --- set operations (query_set_operations.cpp) ---
  int16_t CreateSetOperationResult();
  int32_t ExecuteSetOperation();

  // --- sub-queries (query_split.cpp) ---
  // The recalculation event: a correlated sub-query computes its result again.
  void Recalculate();

  TTdbQueryType FQueryType = tqtDirect;
  TTdbCursorType FRequestedCursorType = TTdbCursorType::tctLiveResult;
  TTdbRltnIdx FIntermediateResultSet = 0;
  std::unique_ptr<TTdbAccessor> FIntermediateAccessor;
  TTdbRltnIdx FResultSet = 0;
  std::unique_ptr<TTdbAccessor> FResultAccessor;
  int16_t FLiveResultIndexNo = kNoResultIndex;
};

}  // namespace lyravox
