/*
 * CURRENTRECORDID binds a table name to a relation of the SQL context during Prepare, keeping the
 * context pointer and the relation index. DoCalculate then asks that context's accessor for the
 * current record id, on each call. Prepare must come first, and the context must outlive the
 * function. The result is a nullable integer, and each calculation marks the relation as read.
 */
#include "sql/expressions/current_record_id_function.h"

#include "sql/expressions/sql_catalog.h"
#include "sql/expressions/sql_context.h"
#include "sql/expressions/sql_errors.h"
#include "sql/expressions/sql_text.h"
#include "tables/accessor/accessor.h"
#include "tables/relations/relation.h"

namespace lyravox {

TSqlCurrentRecordIdFunction::TSqlCurrentRecordIdFunction(std::u16string tableName)
    : TSqlStdFunction(TFunctionId::fnCurrentRecordId), FTableName(std::move(tableName)) {}

TSqlCurrentRecordIdFunction::TSqlCurrentRecordIdFunction(const TSqlCurrentRecordIdFunction& other)
    : TSqlStdFunction(other), FTableName(other.FTableName), FContext(other.FContext), FRltnIdx(other.FRltnIdx) {}

TSqlCurrentRecordIdFunction::~TSqlCurrentRecordIdFunction() = default;

std::unique_ptr<TTdbFunction> TSqlCurrentRecordIdFunction::CreateCopy() const {
  return std::unique_ptr<TTdbFunction>(new TSqlCurrentRecordIdFunction(*this));
}

void TSqlCurrentRecordIdFunction::Prepare(const TTdbSqlContext& context, TTdbPrepareOptions, const TTdbOuterReferenceCallback&) {
  const TTdbRelation* relation = context.Catalog().FindRelation(FTableName);
  // Preparing fails with an unknown identifier both when the name matches no relation and when the
  // context has no accessor for it.
  if (relation == nullptr || context.GetAccessor(relation->RltnIdx()) == nullptr) {
    throw ESqlCommand(kTdbErrorUnknownIdentifier, {TdbFormatArg(FTableName)});
  }
  FContext = &context;
  FRltnIdx = relation->RltnIdx();
  FResultType = CalcResultType();
}

const TTdbDataType* TSqlCurrentRecordIdFunction::CalcResultType() const {
  return TTdbDataType::GetDataType(TdbColumnTypes::Integer, true, kTdbExpressionLevel);
}

void TSqlCurrentRecordIdFunction::DoCalculate(TTdbRltnIdxSet& rltnIdxs) {
  TTdbAccessor* accessor = FContext->GetAccessor(FRltnIdx);
  const int32_t recordId = accessor != nullptr ? accessor->GetRecordId() : -1;
  // A negative id, which also covers a missing accessor, aborts the calculation with the
  // non-critical code instead of producing a value.
  if (recordId < 0) throw ESqlCommand(kTdbNonCriticalCode);
  // Marks the relation whose current row was read, so callers know which rows the value depends
  // on.
  rltnIdxs.set(static_cast<size_t>(FRltnIdx));
  FResultType->SetInteger(FValue, recordId);
}

std::u16string TSqlCurrentRecordIdFunction::SqlText() const { return u"CURRENTRECORDID(" + SqlNameText(FTableName) + u")"; }

bool TSqlCurrentRecordIdFunction::IsSyntacticallyEqual(const TTdbFunction& other) const {
  return TSqlStdFunction::IsSyntacticallyEqual(other) &&
         SqlSameText(static_cast<const TSqlCurrentRecordIdFunction&>(other).FTableName, FTableName);
}

void TSqlCurrentRecordIdFunction::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  // Renames the table only when its name matches the alias, so that a later Prepare looks up the
  // internal name.
  if (SqlSameText(FTableName, alias)) FTableName = internalName;
}

void TSqlCurrentRecordIdFunction::CollectInvolvedTables(TTdbRltnIdxSet& rltnIdxs) const {
  // Before Prepare no relation is bound, and nothing is added.
  if (FContext != nullptr) rltnIdxs.set(static_cast<size_t>(FRltnIdx));
}

}  // namespace lyravox
