#pragma once

// TTdbCheckDef: a check constraint, a named condition every record must fulfil.

#include <memory>
#include <string>

#include "tables/definitions/named_def.h"
#include "tables/expressions/condition.h"

namespace lyravox {

class TTdbCheckDef : public TTdbNamedDef {
public:
  TTdbCheckDef(std::u16string name, std::unique_ptr<TTdbCondition> condition);
  // A deep copy (the condition is cloned).
  TTdbCheckDef(const TTdbCheckDef& other);

  std::unique_ptr<TTdbNamedDef> Clone() const override;

  const TTdbCondition& Condition() const noexcept { return *FCondition; }
  TTdbCondition& Condition() noexcept { return *FCondition; }

private:
  std::unique_ptr<TTdbCondition> FCondition;
};

}  // namespace lyravox
