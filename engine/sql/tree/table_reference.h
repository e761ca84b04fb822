#pragma once

// TTdbSqlTableReference: one entry of a FROM list: a table with its alias, or a join of
// two references with its kind and ON condition (joins nest to the left). A plain
// reference's alias is its table name unless one was given; its internal name, the
// name its relation is registered under when the statement is prepared, falls back to
// the table name until it is set. TTdbSqlTableReferenceList is the FROM list.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql/expressions/search_condition.h"
#include "sql/expressions/syntax_node.h"
#include "sql/tree/name_lists.h"

namespace lyravox {

enum class TTdbJoinType : uint8_t {
  tjtNone, tjtCrossJoin, tjtInnerJoin, tjtLeftOuterJoin, tjtRightOuterJoin, tjtFullOuterJoin
};

class TTdbSqlTableReference : public TTdbSyntaxNode {
public:
  // A table; an empty alias means the table name.
  TTdbSqlTableReference(std::u16string tableName, std::u16string tableAlias);
  // A join; joinCondition is the ON condition (none for a cross join).
  TTdbSqlTableReference(TTdbJoinType joinType, std::unique_ptr<TTdbSqlTableReference> left,
                        std::unique_ptr<TTdbSqlTableReference> right,
                        std::unique_ptr<TTdbSearchCondition> joinCondition);
  TTdbSqlTableReference(const TTdbSqlTableReference& other);
  TTdbSqlTableReference& operator=(const TTdbSqlTableReference&) = delete;

  std::unique_ptr<TTdbSqlTableReference> Clone() const;

  bool IsJoinedTable() const noexcept { return FIsJoinedTable; }
  const std::u16string& TableName() const noexcept { return FTableName; }
  const std::u16string& TableAlias() const noexcept { return FTableAlias; }
  const std::u16string& GetInternalName() const noexcept { return FInternalName.empty() ? FTableName : FInternalName; }
  void SetInternalName(std::u16string value) { FInternalName = std::move(value); }
  TTdbJoinType JoinType() const noexcept { return FJoinType; }
  TTdbSqlTableReference* Left() const noexcept { return FSqlTableReferenceLeft.get(); }
  TTdbSqlTableReference* Right() const noexcept { return FSqlTableReferenceRight.get(); }
  TTdbSearchCondition* JoinCondition() const noexcept { return FSearchCondition.get(); }

  // One name per table, left to right through the joins.
  TTdbNameList TableNames() const;
  TTdbNameList AliasNames() const;
  TTdbNameList InternalNames() const;
  std::u16string TableList() const { return NameListText(TableNames()); }
  std::u16string TableAliasList() const { return NameListText(AliasNames()); }
  std::u16string InternalNameList() const { return NameListText(InternalNames()); }

  // In the ON conditions.
  void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName);
  // The two sides and the ON condition; not the reference itself.
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor);

  // "\"T_Szerzo\"", "\"T_Szerzo\" AS \"Data\"", "a INNER JOIN b ON c".
  std::u16string SqlText() const;

private:
  bool FIsJoinedTable;
  std::u16string FTableAlias;
  std::u16string FInternalName;
  std::u16string FTableName;
  TTdbJoinType FJoinType = TTdbJoinType::tjtNone;
  std::unique_ptr<TTdbSqlTableReference> FSqlTableReferenceLeft;
  std::unique_ptr<TTdbSqlTableReference> FSqlTableReferenceRight;
  std::unique_ptr<TTdbSearchCondition> FSearchCondition;
};

class TTdbSqlTableReferenceList {
public:
  TTdbSqlTableReferenceList() = default;
  TTdbSqlTableReferenceList(const TTdbSqlTableReferenceList& other);
  TTdbSqlTableReferenceList& operator=(const TTdbSqlTableReferenceList&) = delete;
  TTdbSqlTableReferenceList(TTdbSqlTableReferenceList&&) noexcept = default;
  TTdbSqlTableReferenceList& operator=(TTdbSqlTableReferenceList&&) noexcept = default;

  void AddTableReference(std::unique_ptr<TTdbSqlTableReference> reference);
  int Count() const noexcept { return static_cast<int>(FTableReferences.size()); }
  TTdbSqlTableReference& operator[](int index) const { return *FTableReferences.at(index); }
  void Clear() noexcept { FTableReferences.clear(); }

  TTdbNameList TableNames() const;
  TTdbNameList AliasNames() const;
  TTdbNameList InternalNames() const;
  void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName);
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor);
  // The references separated by ", ".
  std::u16string SqlText() const;

private:
  std::vector<std::unique_ptr<TTdbSqlTableReference>> FTableReferences;
};

}  // namespace lyravox
