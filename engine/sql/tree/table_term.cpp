/*
 * Implements a table term: a primitive with an optional INTERSECT chain to a further term,
 * carrying the ALL and CORRESPONDING options. Names, text, optimization, traversal and alias
 * replacement all handle the primitive first and then recurse into the rest of the chain. Optimize
 * also turns a SELECT that reads one whole table into the equivalent "TABLE name" primitive.
 */
#include "sql/tree/table_term.h"

#include "sql/tree/select_expression.h"
#include "sql/tree/table_simple_primitive.h"

namespace lyravox {

TTdbSqlTableTerm::TTdbSqlTableTerm(std::unique_ptr<TTdbSqlTablePrimitive> primitive)
    : FTablePrimitive(std::move(primitive)) {}

// The primitive is cloned without a check, so every term must hold one; the rest of the chain is
// cloned only when present.
TTdbSqlTableTerm::TTdbSqlTableTerm(const TTdbSqlTableTerm& other)
    : TTdbSyntaxNode(other),
      FTablePrimitive(other.FTablePrimitive->Clone()),
      FTableTerm(other.FTableTerm ? other.FTableTerm->Clone() : nullptr),
      FAll(other.FAll),
      FCorrespondingFields(other.FCorrespondingFields) {}

TTdbSqlTableTerm::~TTdbSqlTableTerm() = default;

std::unique_ptr<TTdbSqlTableTerm> TTdbSqlTableTerm::Clone() const { return std::make_unique<TTdbSqlTableTerm>(*this); }

void TTdbSqlTableTerm::SetIntersect(bool all, std::optional<TTdbNameList> correspondingFields,
                                    std::unique_ptr<TTdbSqlTableTerm> rest) {
  FAll = all;
  FCorrespondingFields = std::move(correspondingFields);
  FTableTerm = std::move(rest);
}

std::unique_ptr<TTdbSqlTablePrimitive> TTdbSqlTableTerm::ReplaceTablePrimitive(
    std::unique_ptr<TTdbSqlTablePrimitive> primitive) {
  // The swap leaves the old primitive in the parameter, which is returned so the caller takes
  // ownership of it.
  std::swap(FTablePrimitive, primitive);
  return primitive;
}

TTdbNameList TTdbSqlTableTerm::TableNames() const {
  // The primitive's names come first, then those of the rest of the chain, if any.
  return ConcatNames(*FTablePrimitive, FTableTerm.get(), [](const auto& operand) { return operand.TableNames(); });
}

TTdbNameList TTdbSqlTableTerm::AliasNames() const {
  return ConcatNames(*FTablePrimitive, FTableTerm.get(), [](const auto& operand) { return operand.AliasNames(); });
}

TTdbNameList TTdbSqlTableTerm::InternalNames() const {
  return ConcatNames(*FTablePrimitive, FTableTerm.get(), [](const auto& operand) { return operand.InternalNames(); });
}

// An empty optional writes no CORRESPONDING and an empty list writes CORRESPONDING without BY; all
// with fields A and B gives " ALL CORRESPONDING BY (\"A\", \"B\")".
std::u16string SetOperationOptionsText(bool all, const std::optional<TTdbNameList>& correspondingFields) {
  std::u16string text;
  if (all) text += u" ALL";
  if (correspondingFields) {
    text += u" CORRESPONDING";
    if (!correspondingFields->empty()) {
      text += u" BY (";
      for (size_t i = 0; i < correspondingFields->size(); ++i) {
        if (i > 0) text += u", ";
        text += QuoteName((*correspondingFields)[i]);
      }
      text += u")";
    }
  }
  return text;
}

std::u16string TTdbSqlTableTerm::SqlText() const {
  std::u16string text = FTablePrimitive->SqlText();
  if (FTableTerm) {
    text += u" INTERSECT" + SetOperationOptionsText(FAll, FCorrespondingFields) + u" " + FTableTerm->SqlText();
  }
  return text;
}

namespace {

// A SELECT that reads its one table whole, as it is: "SELECT * FROM a" and the like.
const TTdbSqlTableReference* WholeTableRead(const TTdbSqlTablePrimitive& primitive) {
  // Returns nullptr, leaving the SELECT as it is, for anything but a SELECT with exactly one
  // unqualified * and no DISTINCT, TOP, WHERE, GROUP BY, HAVING or IsRastered.
  const auto* select = dynamic_cast<const TTdbSqlSelectExpression*>(&primitive);
  if (select == nullptr || select->Distinct() || select->HasTopCount()) return nullptr;
  if (select->SelectElementCount() != 1 || !select->SelectElement(0).IsUnqualifiedAsterisk()) return nullptr;
  if (select->SearchCondition() != nullptr || select->GroupByExpressionCount() != 0 ||
      select->HavingCondition() != nullptr || select->IsRastered()) {
    return nullptr;
  }
  // Whether the FROM holds exactly one table is left to SingleTable; its result, nullptr included,
  // is returned as is.
  return select->SingleTable();
}

}  // namespace

void TTdbSqlTableTerm::Optimize() {
  if (const TTdbSqlTableReference* table = WholeTableRead(*FTablePrimitive)) {
    // The name and alias are copied into the new primitive before the assignment destroys the
    // SELECT that table points into; "SELECT * FROM a AS b" becomes "TABLE a" with alias b.
    FTablePrimitive = std::make_unique<TTdbSqlTableSimplePrimitive>(table->TableName(), table->TableAlias());
  }
  FTablePrimitive->Optimize();
  if (FTableTerm) FTableTerm->Optimize();
}

void TTdbSqlTableTerm::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  // The term is visited before its primitive and the rest of the chain.
  visitor.PerformOperation(*this);
  FTablePrimitive->TraverseDepthFirst(visitor);
  if (FTableTerm) FTableTerm->TraverseDepthFirst(visitor);
}

void TTdbSqlTableTerm::ReplaceAliases() {
  FTablePrimitive->ReplaceAliases();
  if (FTableTerm) FTableTerm->ReplaceAliases();
}

}  // namespace lyravox
