// Grouping and DISTINCT: the rows of the intermediate result (the ungrouped rows, in
// group order) become the rows of the group table.

#include <string>
#include <vector>

#include "platform/text/utf16.h"
#include "sql/expressions/expression.h"
#include "sql/expressions/function.h"
#include "sql/expressions/search_condition.h"
#include "sql/expressions/simple_factor.h"
#include "sql/expressions/sql_catalog.h"
#include "sql/statements/query.h"
#include "sql/statements/result_rows.h"
#include "sql/tree/select_expression.h"
#include "sql/tree/visitors.h"
#include "tables/collation/builtin_collation.h"
#include "tables/errors/message_numbers.h"
#include "tables/errors/services.h"
#include "tables/relations/relation.h"

namespace lyravox {

namespace {

// "The GROUP BY clause must list all aggregated SELECT elements but no non-aggregated
// SELECT element. \"%s\" does not satisfy this rule".
constexpr int16_t kTdbErrorGroupingRule = 172;

// Returns a column reference of an opened relation (index above 0), else null, so comparing two
// columns needs only their relation and field numbers.
const TTdbSimpleFactor* ColumnOf(const TTdbExpression& expression) {
  const TTdbSimpleFactor* factor = expression.SimpleFactor();
  return factor != nullptr && factor->Type() == TTdbSimpleFactorType::sftColumn && factor->RltnIdx() > 0 ? factor
                                                                                                        : nullptr;
}

// The same column, or else the same text (the built-in collation without options: case
// and accents do not count).
bool SameExpression(const TTdbExpression& a, const TTdbExpression& b) {
  // Example: t.a and a, resolved to the same relation and field, match despite different text; a+1
  // and A+1 fall back to the text and also match.
  const TTdbSimpleFactor* x = ColumnOf(a);
  const TTdbSimpleFactor* y = ColumnOf(b);
  if (x != nullptr && y != nullptr) return x->RltnIdx() == y->RltnIdx() && x->FieldNo() == y->FieldNo();
  return BuiltinCompare(a.SqlText(), b.SqlText(), 0) == 0;
}

// Whether two rows of the intermediate result belong to one group: every column equal
// under its collation, NULL equal to NULL.
bool SameGroup(const TTdbRelation& relation, std::span<uint8_t> row1, std::span<uint8_t> row2) {
  TTdbDataValue value1, value2;
  // Long columns are skipped, so rows that differ only there fall into one group.
  for (int16_t fieldNo = 1; fieldNo <= relation.ColumnCount(); ++fieldNo) {
    const TTdbDataType& type = relation.GetColumnDef(fieldNo).DataType();
    if (IsLongColumnType(type.ColumnType())) continue;
    relation.GetValue(row1, fieldNo, value1);
    relation.GetValue(row2, fieldNo, value2);
    const bool null1 = type.IsNull(value1);
    const bool null2 = type.IsNull(value2);
    if (null1 || null2) {
      if (null1 != null2) return false;
      continue;
    }
    if (type.CompareTo(value1, value2, 0, type) != kTdbCompareEqual) return false;
  }
  return true;
}

// The function nodes of the select list and of HAVING.
std::vector<TTdbFunction*> AggregatedFunctions(TTdbSqlSelectExpression& select) {
  // Only the select elements and HAVING are walked, depth first; functions in WHERE and GROUP BY
  // are not collected.
  TTdbCollectFunctionsVisitor visitor;
  for (int i = 0; i < select.SelectElementCount(); ++i) select.SelectElement(i).ScalarExpression()->TraverseDepthFirst(visitor);
  if (select.HavingCondition() != nullptr) select.HavingCondition()->TraverseDepthFirst(visitor);
  return visitor.Functions();
}

// Example: 3 gives {1, 2, 3}, mapping each column to the same column of the other relation.
std::vector<int16_t> Identity(int32_t count) {
  std::vector<int16_t> vector;
  for (int16_t fieldNo = 1; fieldNo <= count; ++fieldNo) vector.push_back(fieldNo);
  return vector;
}

}  // namespace

// First every non-aggregated element must match a GROUP BY expression, then every GROUP BY
// expression must match such an element; its position among them, counted from 1, names it.
// Example: SELECT a, COUNT(*), b ... GROUP BY b, a gives "$2, $1", while adding c to the GROUP BY
// fails with 172 naming c.
int16_t TTdbQuery::GroupOrderText(TTdbSqlSelectExpression& select, std::u16string& orderText) {
  TTdbServices& services = Catalog().Services();
  std::vector<const TTdbExpression*> ungrouped;
  for (int i = 0; i < select.SelectElementCount(); ++i) {
    const TTdbExpression& element = *select.SelectElement(i).ScalarExpression();
    if (element.IsAggregated()) continue;
    bool grouped = false;
    for (int g = 0; g < select.GroupByExpressionCount() && !grouped; ++g) {
      grouped = SameExpression(element, select.GroupByExpression(g));
    }
    if (!grouped) return services.SetLastError(kTdbErrorGroupingRule, element.SqlText());
    ungrouped.push_back(&element);
  }
  orderText.clear();
  for (int g = 0; g < select.GroupByExpressionCount(); ++g) {
    const TTdbExpression& expression = select.GroupByExpression(g);
    size_t position = 0;
    while (position < ungrouped.size() && !SameExpression(*ungrouped[position], expression)) ++position;
    if (position == ungrouped.size()) return services.SetLastError(kTdbErrorGroupingRule, expression.SqlText());
    if (!orderText.empty()) orderText += u", ";
    orderText += u"$" + Utf8ToUtf16(std::to_string(position + 1));
  }
  return 0;
}

int16_t TTdbQuery::CreateGroupResult(TTdbSqlSelectExpression& select) {
  TTdbSqlCatalog& catalog = Catalog();
  TTdbColumnDefs columnDefs;
  BuildResultColumns(select, true, columnDefs, nullptr);
  // The table has one column per select element, from the second pass. If creation fails, its
  // negative answer is returned and FResultSet is left as it was.
  const int16_t rltnIdx = catalog.CreateAndOpenTempTable(catalog.CalcTemporaryTableName(u"GroupResultSet"), columnDefs);
  if (rltnIdx < 0) return rltnIdx;
  FResultSet = static_cast<TTdbRltnIdx>(rltnIdx);
  return IndexResultByOrderBy();
}

int16_t TTdbQuery::IndexResultByOrderBy() {
  // Without ORDER BY, FLiveResultIndexNo is left as it was.
  if (SqlQuery().SortSpecificationList().IsEmpty()) return 0;
  TTdbRelation& result = *Catalog().GetRelation(FResultSet);
  std::unique_ptr<TTdbSortDef> sortDef;
  if (const int16_t built = BuildSortDef(result, sortDef); built < 0) return built;
  bool reverse = false;
  // With tifoCreate, an index matching the sort definition is found or made; failing that, the
  // error names ORDER BY.
  const int16_t indexNo = result.FindIndex(*sortDef, tifoCreate | tifoNoReverse, reverse);
  if (indexNo < 0) return Catalog().Services().SetLastError(kTdbErrorNoSuitableIndex, u"ORDER BY");
  FLiveResultIndexNo = indexNo;
  return 0;
}

int32_t TTdbQuery::ExecuteGrouping(TTdbSqlSelectExpression& select) {
  TTdbSqlCatalog& catalog = Catalog();
  TTdbRelation& intermediate = *catalog.GetRelation(FIntermediateResultSet);
  TTdbRelation& groups = *catalog.GetRelation(FResultSet);
  // Groups from an earlier execution are deleted, so each execution writes them anew.
  if (const int16_t result = TdbDeleteAllRows(groups); result < 0) return result;
  if (const int16_t result = intermediate.WaitRead(); result < 0) return result;
  // Ends the read begun by WaitRead on every return below, errors included.
  struct TReadLock {
    TTdbRelation& Relation;
    ~TReadLock() { Relation.EndRead(); }
  } readLock{intermediate};

  const int32_t topCount = select.TopCount();
  // With an ORDER BY index, TOP must apply to the sorted groups, so all groups are written and cut
  // to topCount at the end. Otherwise writing stops once topCount groups are kept.
  const bool cutAfterwards = select.HasTopCount() && FLiveResultIndexNo != kNoResultIndex;
  TTdbAccessor walk(intermediate, u"Grouping");
  TTdbAccessor output(groups, u"Grouping_Result");
  int32_t emitted = 0;
  // Appends the group the context's accessors stand in; HAVING decides whether it stays.
  const auto emit = [&]() -> int16_t {
    // Column i+1 takes element i, and long and relation columns are left unset. A group for which
    // HAVING is not true is cancelled and not counted, so TOP counts only the groups that are
    // kept.
    if (const int16_t result = output.Append(); result < 0) return result;
    for (int i = 0; i < select.SelectElementCount(); ++i) {
      TTdbExpression& expression = *select.SelectElement(i).ScalarExpression();
      const TTdbDataType& type = *expression.DataType();
      if (IsLongColumnType(type.ColumnType()) || type.ColumnType() == TdbColumnTypes::Relation) continue;
      TTdbRltnIdxSet read;
      expression.Calculate(read);
      if (const int16_t result = output.SetValue(static_cast<int16_t>(i + 1), expression.Value(), type); result < 0) {
        output.Cancel();
        return result;
      }
    }
    TTdbRltnIdxSet read;
    if (select.HavingCondition() != nullptr && select.HavingCondition()->EvaluateTruth(read) != TTdbTruthValue::tvTrue) {
      return output.Cancel();
    }
    if (const int16_t result = output.Post(); result < 0) {
      output.Cancel();
      return result;
    }
    ++emitted;
    return 0;
  };
  const auto topReached = [&] { return select.HasTopCount() && !cutAfterwards && emitted >= topCount; };

  const std::vector<TTdbFunction*> functions = AggregatedFunctions(select);
  // Aggregates are reset before the first group and after each emitted one, so a group accumulates
  // only its own rows.
  const auto reset = [&functions] {
    for (TTdbFunction* function : functions) function->ResetAggregations();
  };
  reset();
  std::vector<uint8_t> previous;
  int16_t step = walk.First();
  // Rows arrive in group order, and a differing row closes the group. Example: for rows x, x, y,
  // reading y steps back to the second x, emits x with aggregates over two rows, steps forward to
  // y and starts the next group with it.
  for (; step == 0 && !topReached(); step = walk.Next()) {
    // Reading the row moves the context's accessors onto its source records.
    std::span<uint8_t> row = walk.RecordPtr();
    if (!previous.empty() && !SameGroup(intermediate, previous, row)) {
      // The group is computed on one of its own rows.
      if (const int16_t result = walk.Prior(); result < 0) return result;
      walk.RecordPtr();
      if (const int16_t result = emit(); result < 0) return result;
      if (const int16_t result = walk.Next(); result < 0) return result;
      row = walk.RecordPtr();
      reset();
      if (topReached()) break;
    }
    // A copy of the row is kept for comparing with the next one.
    previous.assign(row.begin(), row.end());
    TTdbRltnIdxSet read;
    for (TTdbFunction* function : functions) function->CalcAggregations(read);
  }
  // Running past the last row ends the walk; any other negative step is returned.
  if (step < 0 && step != -kTdbErrorRecordNotFound) return step;
  // Once TOP is reached, the last open group is not written.
  if (!topReached()) {
    if (!previous.empty()) {
      // The last group: its last row is the one read last.
      if (const int16_t result = walk.Last(); result < 0) return result;
      walk.RecordPtr();
      if (const int16_t result = emit(); result < 0) return result;
    } else if (select.GroupByExpressionCount() == 0) {
      // Aggregates over no rows at all still give their one row (COUNT(*) is 0).
      if (const int16_t result = emit(); result < 0) return result;
    }
  }
  // Keeps the first topCount groups in the order of the ORDER BY index.
  if (cutAfterwards) return TdbKeepFirstRows(groups, FLiveResultIndexNo, topCount);
  return 0;
}

int32_t TTdbQuery::ExecuteDistinct(TTdbSqlSelectExpression& select) {
  TTdbSqlCatalog& catalog = Catalog();
  TTdbRelation& groups = *catalog.GetRelation(FResultSet);
  if (const int16_t result = TdbDeleteAllRows(groups); result < 0) return result;
  // The intermediate result has the columns of the group table, in the same order.
  const int32_t copied =
      catalog.TransferRelation(FIntermediateResultSet, FResultSet, Identity(groups.ColumnCount()), true);
  // A negative count from the transfer is returned. TOP then keeps the first rows in the order of
  // FLiveResultIndexNo.
  if (copied < 0) return copied;
  if (select.HasTopCount()) return TdbKeepFirstRows(groups, FLiveResultIndexNo, select.TopCount());
  return 0;
}

}  // namespace lyravox
