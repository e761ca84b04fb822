// Building a query's result relation: the live view or key-set result of a TABLE query,
// the result set of a SELECT block with its columns, and the sort definition of an
// ORDER BY.

#include <algorithm>
#include <string>

#include "platform/text/utf16.h"
#include "sql/expressions/expression.h"
#include "sql/expressions/function.h"
#include "sql/expressions/simple_factor.h"
#include "sql/expressions/sql_catalog.h"
#include "sql/expressions/sql_errors.h"
#include "sql/plan/execution_plan.h"
#include "sql/results/result_set.h"
#include "sql/statements/query.h"
#include "sql/tree/select_expression.h"
#include "sql/tree/table_expression.h"
#include "sql/tree/table_simple_primitive.h"
#include "sql/tree/table_term.h"
#include "sql/tree/visitors.h"
#include "tables/collation/builtin_collation.h"
#include "tables/definitions/column_def.h"
#include "tables/errors/services.h"
#include "tables/relations/relation.h"

namespace lyravox {

namespace {

// Tags for the accessors this file opens: AdoptResult uses the result tag on the final relation,
// and CreateSelectResult uses the intermediate tag on a grouping's intermediate table.
constexpr std::u16string_view kResultHolderTag = u"Statement_ResultSetHolder";
constexpr std::u16string_view kIntermediateHolderTag = u"Statement_IntermediateHolder";
// Result set rights: append, edit, delete, index and 0x100.
constexpr TTdbAccessRights kResultSetRights = 271;
// Longest column name this file produces. UniqueColumnName cuts suffixed names to it, and
// BuildResultColumns cuts the SQL-text fallback name to it.
constexpr size_t kMaxColumnName = 40;

// Two names count as equal when BuiltinCompare reports 0. This compares result column names and
// the relation qualifier of a sort column.
bool SameName(std::u16string_view a, std::u16string_view b) { return BuiltinCompare(a, b, 0) == 0; }

// The element's single simple factor when it is a column reference, bound.
const TTdbSimpleFactor* ColumnFactor(const TTdbExpression& expression) {
  const TTdbSimpleFactor* factor = expression.SimpleFactor();
  // Any other factor type gives nullptr, and so does an expression with no single simple factor,
  // so only a bare column reference qualifies.
  return factor != nullptr && factor->Type() == TTdbSimpleFactorType::sftColumn ? factor : nullptr;
}

// For MAX, MIN, MAXN, MINN, FIRST, LAST and PICK of a column: that column.
const TTdbSimpleFactor* AggregatedColumn(const TTdbExpression& expression) {
  const TTdbSimpleFactor* factor = expression.SimpleFactor();
  if (factor == nullptr || factor->Function() == nullptr) return nullptr;
  const TTdbFunction& function = *factor->Function();
  std::u16string name = function.Name();
  // Only ASCII a to z are upper-cased, by subtracting 32 (for example 'm' 109 becomes 'M' 77), so
  // "max" and "Max" both match the list below.
  std::transform(name.begin(), name.end(), name.begin(), [](char16_t c) { return c >= u'a' && c <= u'z' ? c - 32 : c; });
  static constexpr std::u16string_view kKeeping[] = {u"MAX", u"MIN", u"MAXN", u"MINN", u"FIRST", u"LAST", u"PICK"};
  if (std::find(std::begin(kKeeping), std::end(kKeeping), name) == std::end(kKeeping)) return nullptr;
  // A call with no arguments has no column to take the type from.
  if (function.ArgumentCount() == 0) return nullptr;
  // Only the first argument counts, and only when it is a plain column. MAX(a) gives a, while
  // MAX(a+1) gives nullptr, so the column is then typed from the expression.
  return ColumnFactor(function.Argument(0));
}

// A clone of the source column: nullable when asked, a record id as a plain integer.
std::unique_ptr<TTdbColumnDef> CloneSourceColumn(const TTdbColumnDef& source, bool nullable, int16_t level) {
  // A record id that is asked to be nullable is not cloned. It is rebuilt as a nullable Integer
  // column with the same name.
  if (source.ColumnType() == TdbColumnTypes::RecordId && nullable) {
    return TTdbColumnDef::CreateColumnDef(source.Name(),
                                          *TTdbDataType::GetDataType(TdbColumnTypes::Integer, true, level),
                                          TdbColumnOption::Nullable);
  }
  std::unique_ptr<TTdbColumnDef> clone = source.Clone();
  // Nullability is only ever added, never removed, and only where MayBeNullable allows it for the
  // column type at this level. Otherwise the clone keeps the source's setting.
  if (nullable && !clone->Nullable() && TTdbColumnDef::MayBeNullable(clone->ColumnType(), level)) {
    clone->SetNullable(true, level);
  }
  return clone;
}

// The name with the first free suffix "_1", "_2" ... when an earlier column has it,
// cut so that it stays within 40 characters.
std::u16string UniqueColumnName(std::u16string name, const TTdbColumnDefs& columnDefs) {
  // Linear scan over the columns added so far, so each candidate costs one pass over columnDefs.
  const auto taken = [&columnDefs](std::u16string_view candidate) {
    for (int32_t i = 0; i < columnDefs.Count(); ++i) {
      if (SameName(columnDefs.GetColumnDef(i).Name(), candidate)) return true;
    }
    return false;
  };
  if (!taken(name)) return name;
  // Suffixes are tried from 1 upward until one is free. Each number gives a different candidate,
  // and only finitely many columns exist, so the loop ends.
  for (int number = 1;; ++number) {
    const std::u16string suffix = Utf8ToUtf16(std::to_string(number));
    std::u16string base = name;
    // Example: a 40-character name with suffix "1" would need 40 + 1 + 1 = 42 characters. The base
    // is cut to 40 - 1 - 1 = 38, so the candidate is exactly 40 characters.
    if (base.size() + 1 + suffix.size() > kMaxColumnName) base.resize(kMaxColumnName - 1 - suffix.size());
    std::u16string candidate = base + u"_" + suffix;
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace

// Picks the builder by query shape: a set operation, a single SELECT block, or a plain table. Any
// exception thrown by a builder becomes a recorded negative code through RecordException.
int16_t TTdbQuery::CreateResult(TTdbSqlVariableList& parameters) {
  TTdbSqlTableExpression& expression = SqlQuery().TableExpression();
  int16_t result = 0;
  try {
    if (!SqlQuery().IsPrimitiveQuery()) {
      result = CreateSetOperationResult();
    } else if (TTdbSqlSelectExpression* select = expression.SingleSelect()) {
      result = CreateSelectResult(*select, parameters);
    } else {
      auto& primitive = static_cast<TTdbSqlTableSimplePrimitive&>(expression.TableTerm().TablePrimitive());
      if (primitive.TableExpression() != nullptr) {
        result = Catalog().Services().SetLastError(kTdbErrorNotSupported, u"Stand-alone table expression");
      } else {
        result = CreateTableResult(primitive);
      }
    }
  } catch (...) {
    result = RecordException(std::current_exception());
  }
  // On failure, FreeResults drops any accessor and relation built so far, so a failed call leaves
  // no result set or intermediate behind.
  if (result < 0) {
    FreeResults();
    return result;
  }
  // On success, the relation in FResultSet is made temporary, published to the SQL query and held
  // open by the result accessor.
  AdoptResult(FResultSet);
  return result;
}

// Has two paths. For cursor types other than static and key-set, it builds a live view over the
// table, ordered through an index when ORDER BY is given. Otherwise, or when no index is found, it
// builds a key-set result set holding every column of the table.
int16_t TTdbQuery::CreateTableResult(TTdbSqlTableSimplePrimitive& primitive) {
  TTdbSqlCatalog& catalog = Catalog();
  const TTdbRltnIdx rltnIdx = catalog.FindRltnIdx(primitive.InternalName());
  // An index of 0 or below means the internal name matches no relation in the catalog.
  if (rltnIdx <= 0) return catalog.Services().SetLastError(kTdbErrorTableNotFound, primitive.TableName());
  TTdbRelation& relation = *catalog.GetRelation(rltnIdx);
  const TTdbSqlSortSpecificationList& order = SqlQuery().SortSpecificationList();
  const bool keySet = FRequestedCursorType == TTdbCursorType::tctStatic ||
                      FRequestedCursorType == TTdbCursorType::tctKeySet;
  if (!keySet) {
    const int16_t viewIdx = catalog.OpenVirtualRelation(catalog.CalcTemporaryTableName(u"TableResultSet"), rltnIdx);
    // A negative view index is an error code and is returned unchanged.
    if (viewIdx < 0) return viewIdx;
    FResultSet = static_cast<TTdbRltnIdx>(viewIdx);
    TTdbRelation& view = *catalog.GetRelation(FResultSet);
    view.SetTemporary(true);
    if (order.IsEmpty()) return 0;
    // Qualified sort columns name the view from here on.
    SqlQuery().SortSpecificationList().ReplaceAlias(primitive.InternalName(), view.Name());
    // The primitive is renamed too, so later lookups by its internal name reach the view rather
    // than the base table.
    primitive.SetInternalName(view.Name());
    std::unique_ptr<TTdbSortDef> sortDef;
    // Fails with an unknown-identifier error when a sort column does not name a column of the
    // view.
    if (const int16_t result = BuildSortDef(view, sortDef); result < 0) return result;
    bool reverse = false;
    const int16_t indexNo = view.FindIndex(*sortDef, tifoCreate | tifoNoReverse, reverse);
    if (indexNo >= 0) {
      // The found index number is kept in FLiveResultIndexNo, which the statement reports through
      // GetResultIndexNo.
      FLiveResultIndexNo = indexNo;
      return 0;
    }
    // No index and none can be made (the storage takes no files): the rows are sorted
    // by a key-set result instead.
    catalog.FreeRelation(FResultSet);
    FResultSet = 0;
    // The error left by the failed index lookup is cleared, since the key-set path below takes
    // over.
    catalog.Services().ClearLastError();
  }
  TTdbColumnDefs columnDefs;
  std::vector<TTdbColumnOrigin> origins;
  // Field numbers run from 1 to ColumnCount. Each clone records its base relation and field, and
  // gets a matching data origin.
  for (int16_t fieldNo = 1; fieldNo <= relation.ColumnCount(); ++fieldNo) {
    std::unique_ptr<TTdbColumnDef> column = relation.GetColumnDef(fieldNo).Clone();
    column->SetBase(rltnIdx, fieldNo);
    columnDefs.Add(std::move(column));
    origins.push_back(TTdbColumnOrigin::Data(rltnIdx, fieldNo));
  }
  auto resultSet = std::make_unique<TTdbResultSet>(catalog, catalog.CalcTemporaryTableName(u"KeySetResult"));
  resultSet->SetSchema(std::move(columnDefs), std::move(origins));
  auto plan = std::make_unique<TTdbQueryExecutionPlan>(catalog);
  // The plan reads only relation rltnIdx, through the query's context.
  plan->InitFromRelation(*GetContext(), rltnIdx);
  resultSet->SetAccessors(ShareContext());
  resultSet->SetQueryExecutionPlan(std::move(plan));
  if (!order.IsEmpty()) {
    // A sort failure returns before AddRelation, so resultSet is destroyed with its unique_ptr and
    // nothing is registered.
    if (const int16_t result = resultSet->SetSortOrder(order.GetTdbText()); result < 0) return result;
  }
  const int16_t resultIdx = catalog.AddRelation(std::move(resultSet));
  if (resultIdx < 0) return resultIdx;
  FResultSet = static_cast<TTdbRltnIdx>(resultIdx);
  return 0;
}

// Aggregated or DISTINCT selects become grouping queries. For these, the result set built here is
// an intermediate table and CreateGroupResult builds the final one. Other selects are simple, and
// this set is their result.
int16_t TTdbQuery::CreateSelectResult(TTdbSqlSelectExpression& select, TTdbSqlVariableList& parameters) {
  TTdbSqlCatalog& catalog = Catalog();
  std::u16string orderText;
  if (select.IsAggregated() || select.Distinct()) {
    FQueryType = tqtGrouping;
    if (select.IsAggregated()) {
      // Only aggregated selects take an order from GroupOrderText. A DISTINCT select without
      // aggregates leaves orderText empty here.
      if (const int16_t result = GroupOrderText(select, orderText); result < 0) return result;
    }
  } else {
    FQueryType = tqtSimple;
    // Only simple queries sort their rows directly by the ORDER BY text.
    orderText = SqlQuery().SortSpecificationList().GetTdbText();
  }
  auto resultSet = std::make_unique<TTdbResultSet>(catalog, catalog.CalcTemporaryTableName(u"SimpleResultSet"));
  resultSet->SetRights(kResultSetRights);
  auto variables = std::make_unique<TTdbSqlVariableList>();
  // The result set gets a separate variable list that mirrors the parameters: each name and type,
  // and the value only when both a value and a type are present.
  for (size_t i = 0; i < parameters.Count(); ++i) {
    TTdbSqlVariable& copy = variables->FindOrAdd(parameters[i].Name());
    copy.SetDataType(parameters[i].DataType());
    if (parameters[i].HasValue() && parameters[i].DataType() != nullptr) {
      copy.Assign(parameters[i].Value(), *parameters[i].DataType());
    }
  }
  resultSet->SetVariables(std::move(variables));
  TTdbColumnDefs columnDefs;
  std::vector<TTdbColumnOrigin> origins;
  // First pass, with secondPass false, so aggregated elements are left out of this schema.
  BuildResultColumns(select, false, columnDefs, &origins, resultSet->Variables());
  resultSet->SetSchema(std::move(columnDefs), std::move(origins));
  resultSet->SetAccessors(ShareContext());
  BindParameters(*resultSet->Variables());
  if (!orderText.empty()) {
    if (const int16_t result = resultSet->SetSortOrder(orderText); result < 0) return result;
  }
  // TOP is handed to the result set only for simple queries.
  if (FQueryType == tqtSimple) resultSet->SetTopCount(select.TopCount());
  const int16_t resultIdx = catalog.AddRelation(std::move(resultSet));
  if (resultIdx < 0) return resultIdx;
  if (FQueryType == tqtSimple) {
    FResultSet = static_cast<TTdbRltnIdx>(resultIdx);
    return 0;
  }
  // Grouping path: the registered set is kept as the intermediate, made temporary and held by its
  // own accessor before CreateGroupResult runs.
  FIntermediateResultSet = static_cast<TTdbRltnIdx>(resultIdx);
  TTdbRelation& intermediate = *catalog.GetRelation(FIntermediateResultSet);
  intermediate.SetTemporary(true);
  FIntermediateAccessor = std::make_unique<TTdbAccessor>(intermediate, std::u16string(kIntermediateHolderTag));
  return CreateGroupResult(select);
}

// Adds one column per select element, in order, and skips aggregated elements unless secondPass is
// set. nullable is true with more than one table reference, with a single joined reference, or for
// a grouping query. When columnOrigins is given, it gets one origin per added column, in the same
// order.
void TTdbQuery::BuildResultColumns(TTdbSqlSelectExpression& select, bool secondPass, TTdbColumnDefs& columnDefs,
                                   std::vector<TTdbColumnOrigin>* columnOrigins, TTdbSqlVariableList* variables) {
  TTdbSqlCatalog& catalog = Catalog();
  const bool nullable = select.TableReferences().Count() > 1 || FQueryType == tqtGrouping ||
                        (select.TableReferences().Count() == 1 && select.TableReferences()[0].IsJoinedTable());
  constexpr int16_t kLevel = 6;
  for (int i = 0; i < select.SelectElementCount(); ++i) {
    TTdbExpression& expression = *select.SelectElement(i).ScalarExpression();
    const bool aggregated = expression.IsAggregated();
    if (aggregated && !secondPass) continue;
    std::unique_ptr<TTdbColumnDef> column;
    std::u16string name = select.Label(i);
    // There are three kinds of column. A plain column reference is cloned from its source and tied
    // to it by SetBase. A keeping aggregate of a column copies that column's type. Anything else
    // is typed from the expression.
    if (const TTdbSimpleFactor* factor = ColumnFactor(expression)) {
      column = CloneSourceColumn(catalog.GetRelation(factor->RltnIdx())->GetColumnDef(factor->FieldNo()), nullable, kLevel);
      column->SetBase(factor->RltnIdx(), factor->FieldNo());
    } else if (const TTdbSimpleFactor* argument = AggregatedColumn(expression)) {
      // Always made nullable and never given SetBase, so only the type comes from the argument
      // column.
      column = CloneSourceColumn(catalog.GetRelation(argument->RltnIdx())->GetColumnDef(argument->FieldNo()), true, kLevel);
    } else {
      const TTdbDataType& type = *expression.DataType();
      column = TTdbColumnDef::CreateColumnDef(u"", type, type.Nullable() ? TdbColumnOption::Nullable : 0);
      if (column == nullptr) {
        // A type with no column definition throws. CreateResult turns the exception into a
        // negative code.
        throw ETdbEngine(kTdbErrorTypeNotKnown, {expression.SqlText()});
      }
    }
    if (name.empty()) {
      // An unlabelled column reference keeps the source column's name. Any other unlabelled
      // expression is named by its SQL text, cut to 40 characters.
      name = ColumnFactor(expression) != nullptr ? column->Name() : expression.SqlText().substr(0, kMaxColumnName);
    }
    // A repeated name gets a suffix, so SELECT a, a yields the columns a and a_1.
    column->SetName(UniqueColumnName(std::move(name), columnDefs));
    const TTdbSimpleFactor* factor = ColumnFactor(expression);
    if (columnOrigins != nullptr) {
      if (aggregated) {
        columnOrigins->push_back(TTdbColumnOrigin::Aggregate());
      } else if (factor != nullptr) {
        columnOrigins->push_back(TTdbColumnOrigin::Data(factor->RltnIdx(), factor->FieldNo()));
      } else {
        // A calculated column carries its own clone of the expression. Its nodes are initialised
        // against the result set's variables and then prepared against the query context.
        std::unique_ptr<TTdbExpression> calculation = expression.Clone();
        TTdbInitNodesVisitor bind(variables);
        calculation->TraverseDepthFirst(bind);
        calculation->Prepare(*GetContext(), tpoCaseInsensitive, OuterReferenceCallback());
        columnOrigins->push_back(TTdbColumnOrigin::Calculated(std::move(calculation)));
      }
    }
    columnDefs.Add(std::move(column));
  }
}

int16_t TTdbQuery::BuildSortDef(TTdbRelation& relation, std::unique_ptr<TTdbSortDef>& sortDef) {
  const TTdbSqlSortSpecificationList& order = SqlQuery().SortSpecificationList();
  std::u16string specification;
  for (int i = 0; i < order.Count(); ++i) {
    std::u16string text = order[i].ColumnNameOrIdx();
    std::u16string column = text;
    // A qualifier before the last dot must name this relation, and the text after the dot is the
    // column.
    if (const size_t point = text.rfind(u'.'); point != std::u16string::npos) {
      if (!SameName(std::u16string_view(text).substr(0, point), relation.Name())) {
        return Catalog().Services().SetLastError(kTdbErrorUnknownIdentifier, text);
      }
      column = text.substr(point + 1);
    }
    int16_t fieldNo = relation.FindColumn(column, false);
    // An all-digit item that names no column is read as a 1-based position. A position outside 1
    // to ColumnCount becomes 0 and gives the unknown-identifier error below.
    if (fieldNo <= 0 && !column.empty() && std::all_of(column.begin(), column.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
      const long number = std::stol(Utf16ToUtf8(column));
      fieldNo = number >= 1 && number <= relation.ColumnCount() ? static_cast<int16_t>(number) : int16_t{0};
    }
    if (fieldNo <= 0) return Catalog().Services().SetLastError(kTdbErrorUnknownIdentifier, text);
    if (!specification.empty()) specification += u", ";
    if (!order[i].Asc()) specification += u"-";
    specification += relation.GetColumnDef(fieldNo).Name();
  }
  sortDef = relation.CalcIndexDefinition(specification, false);
  return 0;
}

// Makes the relation temporary, publishes it to the SQL query and opens the holding accessor.
// FreeResults undoes each of these steps.
void TTdbQuery::AdoptResult(TTdbRltnIdx rltnIdx) {
  TTdbRelation& result = *Catalog().GetRelation(rltnIdx);
  result.SetTemporary(true);
  SqlQuery().SetResultSet(&result);
  FResultAccessor = std::make_unique<TTdbAccessor>(result, std::u16string(kResultHolderTag));
}

TTdbResultSet* TTdbQuery::ResultSetOf(TTdbRltnIdx rltnIdx) const {
  // An index of 0 or below gives nullptr. So does a relation that is not a TTdbResultSet, such as
  // a live view, through the dynamic_cast.
  return rltnIdx > 0 ? dynamic_cast<TTdbResultSet*>(Catalog().GetRelation(rltnIdx)) : nullptr;
}

// Accessors are dropped before their relations are freed. Both indexes are reset to 0, so a second
// call finds nothing to free.
void TTdbQuery::FreeResults() {
  FResultAccessor.reset();
  FIntermediateAccessor.reset();
  SqlQuery().SetResultSet(nullptr);
  for (TTdbRltnIdx* rltnIdx : {&FResultSet, &FIntermediateResultSet}) {
    if (*rltnIdx > 0) Catalog().FreeRelation(*rltnIdx);
    *rltnIdx = 0;
  }
  FLiveResultIndexNo = kNoResultIndex;
}

}  // namespace lyravox
