/*
 * Builds FROM-list entries and the list itself, and turns them back into names and SQL text. A
 * reference is either a leaf table or a join owning a left and right reference and an optional ON
 * condition; every method recurses through the joins, and on a leaf it either gives the leaf's own
 * name or does nothing. The list keeps the references in order, concatenates their names and joins
 * their texts with commas. Copies clone the whole tree.
 */
#include "sql/tree/table_reference.h"

namespace lyravox {

// FTableAlias is declared before FTableName, so the alias copies tableName before FTableName's
// initializer moves from it; reordering the fields would make the alias read a moved-from string.
TTdbSqlTableReference::TTdbSqlTableReference(std::u16string tableName, std::u16string tableAlias)
    : FIsJoinedTable(false),
      FTableAlias(tableAlias.empty() ? tableName : std::move(tableAlias)),
      FTableName(std::move(tableName)) {}

// A join leaves the table name, alias and internal name empty.
TTdbSqlTableReference::TTdbSqlTableReference(TTdbJoinType joinType, std::unique_ptr<TTdbSqlTableReference> left,
                                             std::unique_ptr<TTdbSqlTableReference> right,
                                             std::unique_ptr<TTdbSearchCondition> joinCondition)
    : FIsJoinedTable(true),
      FJoinType(joinType),
      FSqlTableReferenceLeft(std::move(left)),
      FSqlTableReferenceRight(std::move(right)),
      FSearchCondition(std::move(joinCondition)) {}

// Each owned side and the condition are cloned, so the copy shares no node with other; the
// internal name is copied as set, not as resolved.
TTdbSqlTableReference::TTdbSqlTableReference(const TTdbSqlTableReference& other)
    : TTdbSyntaxNode(other),
      FIsJoinedTable(other.FIsJoinedTable),
      FTableAlias(other.FTableAlias),
      FInternalName(other.FInternalName),
      FTableName(other.FTableName),
      FJoinType(other.FJoinType),
      FSqlTableReferenceLeft(other.FSqlTableReferenceLeft ? other.FSqlTableReferenceLeft->Clone() : nullptr),
      FSqlTableReferenceRight(other.FSqlTableReferenceRight ? other.FSqlTableReferenceRight->Clone() : nullptr),
      FSearchCondition(other.FSearchCondition ? other.FSearchCondition->Clone() : nullptr) {}

std::unique_ptr<TTdbSqlTableReference> TTdbSqlTableReference::Clone() const {
  return std::make_unique<TTdbSqlTableReference>(*this);
}

TTdbNameList TTdbSqlTableReference::TableNames() const {
  // A leaf gives one name; a join gives the left side's names followed by the right side's, so "a
  // JOIN b JOIN c" yields a, b, c.
  if (!FIsJoinedTable) return {FTableName};
  return ConcatNames(*FSqlTableReferenceLeft, FSqlTableReferenceRight.get(),
                     [](const TTdbSqlTableReference& operand) { return operand.TableNames(); });
}

TTdbNameList TTdbSqlTableReference::AliasNames() const {
  if (!FIsJoinedTable) return {FTableAlias};
  return ConcatNames(*FSqlTableReferenceLeft, FSqlTableReferenceRight.get(),
                     [](const TTdbSqlTableReference& operand) { return operand.AliasNames(); });
}

TTdbNameList TTdbSqlTableReference::InternalNames() const {
  if (!FIsJoinedTable) return {GetInternalName()};
  return ConcatNames(*FSqlTableReferenceLeft, FSqlTableReferenceRight.get(),
                     [](const TTdbSqlTableReference& operand) { return operand.InternalNames(); });
}

void TTdbSqlTableReference::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  // A leaf holds no condition, so only joins have anything to rewrite; both sides are walked
  // because a nested join carries its own ON condition.
  if (!FIsJoinedTable) return;
  FSqlTableReferenceLeft->ReplaceAlias(alias, internalName);
  FSqlTableReferenceRight->ReplaceAlias(alias, internalName);
  if (FSearchCondition) FSearchCondition->ReplaceAlias(alias, internalName);
}

void TTdbSqlTableReference::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  // The reference itself is never passed to the visitor; only nodes below a join are reached.
  if (!FIsJoinedTable) return;
  FSqlTableReferenceLeft->TraverseDepthFirst(visitor);
  FSqlTableReferenceRight->TraverseDepthFirst(visitor);
  if (FSearchCondition) FSearchCondition->TraverseDepthFirst(visitor);
}

namespace {

std::u16string_view JoinKeywords(TTdbJoinType joinType) {
  switch (joinType) {
    case TTdbJoinType::tjtCrossJoin: return u" CROSS JOIN ";
    case TTdbJoinType::tjtInnerJoin: return u" INNER JOIN ";
    case TTdbJoinType::tjtLeftOuterJoin: return u" LEFT OUTER JOIN ";
    case TTdbJoinType::tjtRightOuterJoin: return u" RIGHT OUTER JOIN ";
    case TTdbJoinType::tjtFullOuterJoin: return u" FULL OUTER JOIN ";
    case TTdbJoinType::tjtNone: break;
  }
  // tjtNone and any unlisted value write a comma, as in a FROM list.
  return u", ";
}

// A join written after a cross join would become part of the cross join's right side,
// and a join on the right side of another must keep its own bounds: such operands go
// between parentheses.
std::u16string OperandText(const TTdbSqlTableReference& operand, bool bracket) {
  // A leaf table is never bracketed, whatever bracket says.
  if (!bracket || !operand.IsJoinedTable()) return operand.SqlText();
  return u"(" + operand.SqlText() + u")";
}

}  // namespace

std::u16string TTdbSqlTableReference::SqlText() const {
  if (!FIsJoinedTable) {
    std::u16string text = QuoteName(FTableName);
    if (FTableAlias != FTableName) text += u" AS " + QuoteName(FTableAlias);
    return text;
  }
  // Only a left side built as a cross or comma join is bracketed; an inner or outer join on the
  // left is written bare. For a left side "a CROSS JOIN b", right side c and condition x the text
  // is "(a CROSS JOIN b) INNER JOIN c ON x".
  const bool leftNeedsBrackets = FSqlTableReferenceLeft->JoinType() == TTdbJoinType::tjtCrossJoin ||
                                 FSqlTableReferenceLeft->JoinType() == TTdbJoinType::tjtNone;
  std::u16string text = OperandText(*FSqlTableReferenceLeft, leftNeedsBrackets);
  text += JoinKeywords(FJoinType);
  // A right side that is itself a join is always bracketed.
  text += OperandText(*FSqlTableReferenceRight, true);
  // A join built without a condition, such as a cross join, writes no ON clause.
  if (FSearchCondition) text += u" ON " + FSearchCondition->SqlText();
  return text;
}

TTdbSqlTableReferenceList::TTdbSqlTableReferenceList(const TTdbSqlTableReferenceList& other) {
  // Reserves once, then clones each reference so the new list owns its own trees.
  FTableReferences.reserve(other.FTableReferences.size());
  for (const auto& reference : other.FTableReferences) FTableReferences.push_back(reference->Clone());
}

void TTdbSqlTableReferenceList::AddTableReference(std::unique_ptr<TTdbSqlTableReference> reference) {
  FTableReferences.push_back(std::move(reference));
}

TTdbNameList TTdbSqlTableReferenceList::TableNames() const {
  TTdbNameList names;
  for (const auto& reference : FTableReferences) AppendNames(names, reference->TableNames());
  return names;
}

TTdbNameList TTdbSqlTableReferenceList::AliasNames() const {
  TTdbNameList names;
  for (const auto& reference : FTableReferences) AppendNames(names, reference->AliasNames());
  return names;
}

TTdbNameList TTdbSqlTableReferenceList::InternalNames() const {
  TTdbNameList names;
  for (const auto& reference : FTableReferences) AppendNames(names, reference->InternalNames());
  return names;
}

void TTdbSqlTableReferenceList::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  for (auto& reference : FTableReferences) reference->ReplaceAlias(alias, internalName);
}

void TTdbSqlTableReferenceList::TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) {
  for (auto& reference : FTableReferences) reference->TraverseDepthFirst(visitor);
}

std::u16string TTdbSqlTableReferenceList::SqlText() const {
  std::u16string text;
  for (size_t i = 0; i < FTableReferences.size(); ++i) {
    // An empty list gives an empty string.
    if (i > 0) text += u", ";
    text += FTableReferences[i]->SqlText();
  }
  return text;
}

}  // namespace lyravox
