/*
 * Wraps an owned search condition together with the context it was last prepared against. FContext
 * is the prepared flag that PreparedCondition checks before every evaluation.
 */
#include "sql/plan/context_condition.h"

#include "sql/expressions/search_condition.h"
#include "sql/expressions/sql_errors.h"

namespace lyravox {

TTdbContextCondition::TTdbContextCondition(std::unique_ptr<TTdbSearchCondition> condition, std::u16string source)
    : TTdbCondition(std::move(source)), FCondition(std::move(condition)) {}

TTdbContextCondition::~TTdbContextCondition() = default;

void TTdbContextCondition::Prepare(const TTdbSqlContext& context) {
  // Cleared first, so a Prepare that throws leaves the condition unprepared rather than bound to
  // an earlier context.
  FContext = nullptr;
  FCondition->Prepare(context);
  FContext = &context;
}

std::unique_ptr<TTdbCondition> TTdbContextCondition::Clone() const {
  // The copy owns a clone of the condition and is prepared again only when this one is.
  auto copy = std::make_unique<TTdbContextCondition>(FCondition->Clone(), Source());
  if (FContext != nullptr) copy->Prepare(*FContext);
  return copy;
}

void TTdbContextCondition::Unprepare() { FContext = nullptr; }

TTdbSearchCondition& TTdbContextCondition::PreparedCondition() const {
  if (FContext == nullptr) throw ESqlCommand(kTdbErrorInvalidParameter, u"condition not prepared");
  return *FCondition;
}

TTdbTruthValue TTdbContextCondition::EvaluateTruth(TTdbRltnIdxSet& usedRelations) {
  return PreparedCondition().EvaluateTruth(usedRelations);
}

bool TTdbContextCondition::Evaluate(TTdbRltnIdxSet& usedRelations) {
  // Unknown and false both reject the row.
  return EvaluateTruth(usedRelations) == TTdbTruthValue::tvTrue;
}

}  // namespace lyravox
