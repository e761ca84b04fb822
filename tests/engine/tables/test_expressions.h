/*
 * Supplies the session's expression factory with calculations and conditions that compute nothing
 * and only keep their source text and syntax kind. Each factory call first rejects a source that
 * begins with "!" by throwing the engine error, and only then builds the object.
 * ParseExpressionText picks the kind from the table level and a leading "@". A TestCalculation
 * made from the same text and kind as another counts as the same through IsSame. Every
 * TestCondition evaluates to true.
 */
#pragma once

// Calculations and conditions for the definition tests: they keep their text and the
// language it was given in, as the SQL layer's will, and compute nothing. A text that
// begins with "!" does not compile.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "tables/errors/engine_error.h"
#include "tables/expressions/expression_factory.h"

namespace lyravox::test {

// The language and source of a stored text, as the session's factory reads it.
inline std::pair<TTdbExpressionSyntax, std::u16string> ParseExpressionText(
    std::u16string_view text, int16_t tableLevel) {
  // At levels up to 4 the whole text is kept as tesVurivUR, even with a leading "@". For example,
  // "@x" at level 4 stays "@x", at level 6 it becomes "x" with tesVurivUR, and a plain "x" at
  // level 6 is tesReruvARI.
  if (tableLevel <= 4) return {TTdbExpressionSyntax::tesVurivUR, std::u16string(text)};
  if (!text.empty() && text.front() == u'@') {
    return {TTdbExpressionSyntax::tesVurivUR, std::u16string(text.substr(1))};
  }
  return {TTdbExpressionSyntax::tesReruvARI, std::u16string(text)};
}

// Clone copies both the kind and the base's source, so a clone is IsSame with its original, while
// Calculate always leaves an empty result.
class TestCalculation : public TTdbCalculation {
public:
  TestCalculation(TTdbExpressionSyntax kind, std::u16string source)
      : TTdbCalculation(std::move(source)), FKind(kind) {}

  TTdbExpressionSyntax Kind() const override { return FKind; }
  std::unique_ptr<TTdbCalculation> Clone() const override {
    return std::make_unique<TestCalculation>(*this);
  }
  void Unprepare() override {}
  // Only the kind and the source text are compared, so two calculations built separately from the
  // same text match.
  bool IsSame(const TTdbCalculation& other) const override {
    return other.Kind() == FKind && other.Source() == Source();
  }
  void Calculate(TTdbDataValue& result) override { result.Clear(); }

private:
  TTdbExpressionSyntax FKind;
};

// Evaluate accepts every record set it is given, so no test condition ever filters anything out.
class TestCondition : public TTdbCondition {
public:
  TestCondition(TTdbExpressionSyntax syntax, std::u16string source)
      : TTdbCondition(std::move(source)), FSyntax(syntax) {}

  TTdbExpressionSyntax Syntax() const override { return FSyntax; }
  std::unique_ptr<TTdbCondition> Clone() const override {
    return std::make_unique<TestCondition>(*this);
  }
  void Unprepare() override {}
  bool Evaluate(TTdbRltnIdxSet&) override { return true; }

private:
  TTdbExpressionSyntax FSyntax;
};

class TestExpressionFactory : public TTdbExpressionFactory {
public:
  std::unique_ptr<TTdbCalculation> CreateCalculation(std::u16string_view source,
                                                     int16_t tableLevel) override {
    Compile(source);
    auto [kind, text] = ParseExpressionText(source, tableLevel);
    return std::make_unique<TestCalculation>(kind, std::move(text));
  }
  std::unique_ptr<TTdbCondition> CreateCondition(std::u16string_view source,
                                                 int16_t tableLevel) override {
    Compile(source);
    auto [syntax, text] = ParseExpressionText(source, tableLevel);
    return std::make_unique<TestCondition>(syntax, std::move(text));
  }

private:
  // The raw source is checked before "@" is stripped. At level 6, "@!x" therefore compiles to
  // tesVurivUR "!x", while "!x" throws error 25 with the source as its format argument.
  static void Compile(std::u16string_view source) {
    if (!source.empty() && source.front() == u'!') {
      throw ETdbEngine(25, {TdbFormatArg(std::u16string(source))});
    }
  }
};

}  // namespace lyravox::test
