// UNION, EXCEPT and INTERSECT of two table names (Split has handed every other operand
// to a sub-command): their columns matched, the result table's columns typed, and the
// rows of the operands moved into it.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sql/expressions/sql_catalog.h"
#include "sql/expressions/sql_errors.h"
#include "sql/results/row_key.h"
#include "sql/statements/query.h"
#include "sql/statements/result_rows.h"
#include "sql/tree/table_expression.h"
#include "sql/tree/table_simple_primitive.h"
#include "sql/tree/table_term.h"
#include "tables/accessor/accessor.h"
#include "tables/definitions/column_def.h"
#include "tables/errors/services.h"
#include "tables/relations/relation.h"
#include "tables/types/strings/string_type.h"

namespace lyravox {

namespace {

// "The number of columns given does not fit".
constexpr int16_t kTdbErrorColumnCount = 57;

// The two operands of the set operation and how their columns pair up.
struct TSetOperation {
  bool IsUnion = false;
  bool IsIntersect = false;
  bool All = false;
  TTdbRelation* Left = nullptr;
  TTdbRelation* Right = nullptr;
  TTdbRltnIdx LeftRltnIdx = 0;
  TTdbRltnIdx RightRltnIdx = 0;
  // Per result column, the column of each operand.
  std::vector<int16_t> LeftColumns, RightColumns;
};

TTdbRltnIdx OperandRltnIdx(TTdbSqlCatalog& catalog, const TTdbSqlTablePrimitive& primitive) {
  const TTdbRltnIdx rltnIdx = catalog.FindRltnIdx(primitive.InternalName());
  if (rltnIdx <= 0) {
    const auto& simple = static_cast<const TTdbSqlTableSimplePrimitive&>(primitive);
    throw ESqlCommand(kTdbErrorTableNotFound, {TdbFormatArg(simple.TableName())});
  }
  return rltnIdx;
}

int16_t ColumnNamed(const TTdbRelation& relation, const std::u16string& name) {
  const int16_t fieldNo = relation.FindColumn(name, false);
  if (fieldNo <= 0) throw ESqlCommand(kTdbErrorUnknownIdentifier, {TdbFormatArg(name)});
  return fieldNo;
}

TSetOperation Describe(TTdbSqlCatalog& catalog, const TTdbSqlTableExpression& top) {
  TSetOperation operation;
  const TTdbSqlTableTerm& term = top.TableTerm();
  const TTdbSqlTablePrimitive* right = nullptr;
  std::optional<TTdbNameList> corresponding;
  if (top.TableExpression() != nullptr) {
    operation.IsUnion = top.IsUnion();
    operation.All = top.WithDuplicates();
    corresponding = top.CorrespondingFields();
    right = &top.TableExpression()->TableTerm().TablePrimitive();
  } else {
    operation.IsIntersect = true;
    operation.All = term.All();
    corresponding = term.CorrespondingFields();
    right = &term.TableTerm()->TablePrimitive();
  }
  operation.LeftRltnIdx = OperandRltnIdx(catalog, term.TablePrimitive());
  operation.RightRltnIdx = OperandRltnIdx(catalog, *right);
  operation.Left = catalog.GetRelation(operation.LeftRltnIdx);
  operation.Right = catalog.GetRelation(operation.RightRltnIdx);
  if (!corresponding) {
    if (operation.Left->ColumnCount() != operation.Right->ColumnCount()) throw ESqlCommand(kTdbErrorColumnCount);
    for (int16_t fieldNo = 1; fieldNo <= operation.Left->ColumnCount(); ++fieldNo) {
      operation.LeftColumns.push_back(fieldNo);
      operation.RightColumns.push_back(fieldNo);
    }
    return operation;
  }
  // CORRESPONDING without a list pairs every column of the left operand by its name.
  TTdbNameList names = *corresponding;
  if (names.empty()) {
    for (int16_t fieldNo = 1; fieldNo <= operation.Left->ColumnCount(); ++fieldNo) {
      names.push_back(operation.Left->GetFieldName(fieldNo));
    }
  }
  for (const std::u16string& name : names) {
    operation.LeftColumns.push_back(ColumnNamed(*operation.Left, name));
    operation.RightColumns.push_back(ColumnNamed(*operation.Right, name));
  }
  return operation;
}

// The result column for a pair: the type both sides convert to (the longer string, the
// greater scale or precision), nullable when either is; a record id is a plain integer.
std::unique_ptr<TTdbColumnDef> PairColumn(const TTdbColumnDef& left, const TTdbColumnDef& right) {
  constexpr int16_t kLevel = 6;
  const auto plain = [](const TTdbColumnDef& column) -> const TTdbDataType& {
    if (column.ColumnType() == TdbColumnTypes::RecordId) {
      return *TTdbDataType::GetDataType(TdbColumnTypes::Integer, column.Nullable(), kLevel);
    }
    if (column.ColumnType() == TdbColumnTypes::Relation) {
      return *TTdbDataType::GetStringType(TdbColumnTypes::WideString, true, kLevel, u"", 255);
    }
    return column.DataType();
  };
  const TTdbDataType& leftType = plain(left);
  const TTdbDataType& rightType = plain(right);
  const TTdbDataType* type = TTdbDataType::GetSuperType(leftType, rightType);
  if (type == nullptr) {
    throw ESqlCommand(kTdbErrorTypeMismatch, {TdbFormatArg(leftType.SqlName() + u"<->" + rightType.SqlName())});
  }
  const bool nullable = left.Nullable() || right.Nullable() || type->Nullable();
  if (nullable) type = type->GetNullableType(true);
  return TTdbColumnDef::CreateColumnDef(left.Name(), *type, nullable ? TdbColumnOption::Nullable : 0);
}

int16_t Check(int16_t result) {
  if (result < 0) throw ESqlCommand(kTdbNonCriticalCode);
  return result;
}

}  // namespace

int16_t TTdbQuery::CreateSetOperationResult() {
  TTdbSqlCatalog& catalog = Catalog();
  const TSetOperation operation = Describe(catalog, SqlQuery().TableExpression());
  FQueryType = operation.IsUnion ? tqtUnion : operation.IsIntersect ? tqtIntersect : tqtDirect;
  TTdbColumnDefs columnDefs;
  for (size_t i = 0; i < operation.LeftColumns.size(); ++i) {
    columnDefs.Add(PairColumn(operation.Left->GetColumnDef(operation.LeftColumns[i]),
                              operation.Right->GetColumnDef(operation.RightColumns[i])));
  }
  const int16_t rltnIdx = catalog.CreateAndOpenTempTable(catalog.CalcTemporaryTableName(u"SetOpResult"), columnDefs);
  if (rltnIdx < 0) return rltnIdx;
  FResultSet = static_cast<TTdbRltnIdx>(rltnIdx);
  return IndexResultByOrderBy();
}

int32_t TTdbQuery::ExecuteSetOperation() {
  TTdbSqlCatalog& catalog = Catalog();
  const TSetOperation operation = Describe(catalog, SqlQuery().TableExpression());
  TTdbRelation& result = *catalog.GetRelation(FResultSet);
  if (const int16_t emptied = TdbDeleteAllRows(result); emptied < 0) return emptied;
  // Each result column takes the paired column of the operand.
  const std::vector<int16_t>& leftVector = operation.LeftColumns;
  const std::vector<int16_t>& rightVector = operation.RightColumns;
  if (operation.IsUnion) {
    for (const auto& [source, vector] : {std::pair{operation.LeftRltnIdx, &leftVector}, {operation.RightRltnIdx, &rightVector}}) {
      if (const int32_t moved = catalog.TransferRelation(source, FResultSet, *vector, !operation.All); moved < 0) return moved;
    }
    return 0;
  }
  // Each row is made a row of the result first, so that both operands' rows compare
  // as rows of the result's columns.
  TTdbAccessor output(result, u"SetOperation_Result");
  const auto keysOf = [&](TTdbRelation& relation, const std::vector<int16_t>& vector, const auto& take) {
    TTdbAccessor rows(relation, u"SetOperation_Operand");
    int16_t step = rows.First();
    for (; step == 0; step = rows.Next()) {
      Check(output.Append());
      if (const int16_t assigned = output.AssignRecordFrom(rows, vector, false); assigned < 0) {
        output.Cancel();
        Check(assigned);
      }
      if (take(TdbRowKey(output))) {
        if (const int16_t posted = output.Post(); posted < 0) {
          output.Cancel();
          Check(posted);
        }
      } else {
        Check(output.Cancel());
      }
    }
    if (step != -kTdbErrorRecordNotFound) Check(step);
  };
  std::unordered_map<std::string, int32_t> inRight;
  keysOf(*operation.Right, rightVector, [&](const std::string& key) {
    ++inRight[key];
    return false;
  });
  // With ALL, a row that occurs m times on the left and n times on the right occurs
  // min(m, n) times in INTERSECT and m - n times in EXCEPT; without, at most once.
  std::unordered_map<std::string, int32_t> seen;
  keysOf(*operation.Left, leftVector, [&](const std::string& key) {
    const int32_t before = seen[key]++;
    const auto found = inRight.find(key);
    const int32_t right = found != inRight.end() ? found->second : 0;
    if (operation.IsIntersect) return operation.All ? before < right : before == 0 && right > 0;
    return operation.All ? before >= right : before == 0 && right == 0;
  });
  return 0;
}

}  // namespace lyravox
