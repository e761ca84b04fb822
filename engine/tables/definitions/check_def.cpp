/*
 * Builds check constraints that own their condition. The constructor rejects a missing condition,
 * so the copy constructor, which Clone uses, can clone the condition without a null test.
 */
#include "tables/definitions/check_def.h"

#include <stdexcept>

namespace lyravox {

TTdbCheckDef::TTdbCheckDef(std::u16string name, std::unique_ptr<TTdbCondition> condition)
    : TTdbNamedDef(std::move(name)), FCondition(std::move(condition)) {
  if (!FCondition) throw std::invalid_argument("TTdbCheckDef: no condition");
}

TTdbCheckDef::TTdbCheckDef(const TTdbCheckDef& other)
    : TTdbNamedDef(other), FCondition(other.FCondition->Clone()) {}

std::unique_ptr<TTdbNamedDef> TTdbCheckDef::Clone() const {
  return std::make_unique<TTdbCheckDef>(*this);
}

}  // namespace lyravox
