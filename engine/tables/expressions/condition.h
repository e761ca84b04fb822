#pragma once

// TTdbCondition: a search condition attached to a definition, the condition of a check
// constraint. Like calculations, the concrete classes come from the SQL layer and the
// scripting language through the session's expression factory.

#include <memory>
#include <string>

#include "tables/expressions/calculation.h"

namespace lyravox {

class TTdbCondition {
public:
  explicit TTdbCondition(std::u16string source);
  virtual ~TTdbCondition();
  TTdbCondition& operator=(const TTdbCondition&) = delete;

  virtual TTdbExpressionSyntax Syntax() const = 0;
  virtual std::unique_ptr<TTdbCondition> Clone() const = 0;
  virtual void Unprepare() = 0;
  // Only a true result is true: false and unknown are not.
  virtual bool Evaluate(TTdbRltnIdxSet& usedRelations) = 0;
  bool Evaluate();

  const std::u16string& Source() const noexcept { return FSource; }
  // The text a table stores for this condition at `tableLevel`.
  std::u16string StoredText(int16_t tableLevel) const;

protected:
  TTdbCondition(const TTdbCondition& other) = default;

private:
  std::u16string FSource;
};

}  // namespace lyravox
