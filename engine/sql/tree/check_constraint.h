#pragma once

// TTdbSqlCheckConstraint: CHECK (condition) of CREATE or ALTER TABLE, with its
// constraint name (empty when none was written).

#include <memory>
#include <string>

#include "sql/expressions/search_condition.h"

namespace lyravox {

class TTdbCheckDef;
class TTdbExpressionFactory;

class TTdbSqlCheckConstraint {
public:
  TTdbSqlCheckConstraint(std::u16string name, std::unique_ptr<TTdbSearchCondition> searchCondition)
      : FName(std::move(name)), FSearchCondition(std::move(searchCondition)) {}
  TTdbSqlCheckConstraint(const TTdbSqlCheckConstraint& other)
      : FName(other.FName), FSearchCondition(other.FSearchCondition->Clone()) {}
  TTdbSqlCheckConstraint& operator=(const TTdbSqlCheckConstraint&) = delete;

  const std::u16string& Name() const noexcept { return FName; }
  TTdbSearchCondition& SearchCondition() const noexcept { return *FSearchCondition; }

  // The engine's check definition: the factory compiles the condition's SQL text for a
  // table of that level. Tables of levels 1 to 4 keep their checks in the engine's own
  // script language, which this engine does not write: ESqlCommand 187.
  std::unique_ptr<TTdbCheckDef> CreateCheckDef(TTdbExpressionFactory& factory, int16_t tableLevel) const;
  // "[CONSTRAINT \"name\" ]CHECK (condition)".
  std::u16string SqlText() const;

private:
  std::u16string FName;
  std::unique_ptr<TTdbSearchCondition> FSearchCondition;
};

}  // namespace lyravox
