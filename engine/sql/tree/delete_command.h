/*
 * Declares DELETE FROM table with an optional search condition owned by the command. The
 * condition, when present, is copied, printed, traversed and optimized together with it.
 */
#pragma once

// TTdbSqlDeleteCommand: DELETE FROM table [WHERE condition].

#include <memory>
#include <string>

#include "sql/expressions/search_condition.h"
#include "sql/tree/command.h"

namespace lyravox {

class TTdbSqlDeleteCommand : public TTdbSqlCommand {
public:
  explicit TTdbSqlDeleteCommand(TTdbSqlCatalog* catalog) : TTdbSqlCommand(catalog) {}
  ~TTdbSqlDeleteCommand() override;

  // Setting a new condition frees the old one. Passing nullptr makes the command cover every row.
  void SetSearchCondition(std::unique_ptr<TTdbSearchCondition> condition) { FSearchCondition = std::move(condition); }
  // nullptr: every row.
  TTdbSearchCondition* SearchCondition() const noexcept { return FSearchCondition.get(); }

  std::u16string SqlText() const override;
  void TraverseDepthFirst(TTdbSyntaxNodeVisitor& visitor) override;
  void Optimize() override;

protected:
  TTdbSqlDeleteCommand(const TTdbSqlDeleteCommand& other);
  std::unique_ptr<TTdbSqlCommand> CreateCopy() const override;

private:
  // Null when no WHERE clause was written.
  std::unique_ptr<TTdbSearchCondition> FSearchCondition;
};

}  // namespace lyravox
