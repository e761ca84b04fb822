/*
 * Turns a parsed CHECK constraint into the engine's check definition, or back into SQL text; both
 * paths start from the condition's SQL text.
 */
#include "sql/tree/check_constraint.h"

#include "sql/expressions/sql_errors.h"
#include "sql/tree/name_lists.h"
#include "tables/definitions/check_def.h"
#include "tables/expressions/expression_factory.h"

namespace lyravox {

std::unique_ptr<TTdbCheckDef> TTdbSqlCheckConstraint::CreateCheckDef(TTdbExpressionFactory& factory,
                                                                     int16_t tableLevel) const {
  // Levels 1 to 4 are refused before the factory is asked. Level 0 and levels above 4 pass
  // through.
  if (tableLevel >= 1 && tableLevel <= 4) {
    throw ESqlCommand(kTdbErrorNotSupported, {u"check constraints of tables of levels 1 to 4"});
  }
  return std::make_unique<TTdbCheckDef>(FName, factory.CreateCondition(FSearchCondition->SqlText(), tableLevel));
}

std::u16string TTdbSqlCheckConstraint::SqlText() const {
  std::u16string text;
  if (!FName.empty()) text = u"CONSTRAINT " + QuoteName(FName) + u" ";
  return text + u"CHECK (" + FSearchCondition->SqlText() + u")";
}

}  // namespace lyravox
