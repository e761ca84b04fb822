#pragma once

// TTdbSqlFulltextPredicate: CONTAINS (text IN columns): whether the columns hold the
// words of the text, answered by the full-text index of the table. The columns are
// "*" (all of the table), "t.*", "t.c" or "c". This engine builds no full-text indexes:
// preparing or evaluating the predicate raises ESqlCommand 187 ("This feature is not
// supported: CONTAINS"); it parses and prints so that statements can name it.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sql/expressions/boolean_factor.h"

namespace lyravox {

class TTdbSqlFulltextPredicate : public TTdbBooleanFactor {
public:
  static constexpr std::u16string_view kFeature = u"CONTAINS";

  // searchText: a string literal or a parameter.
  explicit TTdbSqlFulltextPredicate(std::unique_ptr<TTdbExpression> searchText);
  ~TTdbSqlFulltextPredicate() override;

  // tableName empty for an unqualified column or "*"; columnName "*" for all columns.
  void AddSearchColumn(std::u16string tableName, std::u16string columnName);
  // Each column as (table, column).
  const std::vector<std::pair<std::u16string, std::u16string>>& SearchColumnNames() const noexcept {
    return FSearchColumnNames;
  }

  void Prepare(const TTdbSqlContext& context, TTdbPrepareOptions options,
               const TTdbOuterReferenceCallback& outerReference) override;
  TTdbTruthValue EvaluateTruth(TTdbRltnIdxSet& rltnIdxs) override;
  // "CONTAINS ('text' IN \"NEV\", \"T\".*)", after "NOT " when negated.
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TTdbBooleanFactor& other) const override;
  // The search text, and columns qualified by the alias.
  void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) override;

protected:
  TTdbSqlFulltextPredicate(const TTdbSqlFulltextPredicate& other);
  std::unique_ptr<TTdbBooleanFactor> CreateCopy() const override;

private:
  std::vector<std::pair<std::u16string, std::u16string>> FSearchColumnNames;
};

}  // namespace lyravox
