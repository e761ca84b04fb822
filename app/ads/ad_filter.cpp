/*
 * Parses a filter text into a tree of "and", "or" and "not" nodes over comparisons of a column
 * with a literal, and evaluates that tree against records. A tokenizer cuts the text into
 * parentheses, operators, quoted texts, numbers and words, and a recursive-descent parser pulls
 * them one at a time, noting each column it names. A literal's kind is only settled at match time:
 * it is read in the kind of the record's value (integer, date, time or text). Syntax errors and
 * kind mismatches both throw EAdStoreError.
 */
#include "app/ads/ad_filter.h"

#include <QRegularExpression>

#include <compare>
#include <optional>
#include <string>

#include "app/ads/ad_store_error.h"

namespace lyravox {
namespace {

enum class TOperator { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual };

using TLiteral = std::variant<qint64, bool, QString>;

enum class TTokenKind { End, Open, Close, Operator, Text, Number, Word };

// Text is filled for Text, Number and Word tokens; Operator only means something for Operator
// tokens.
struct TToken {
  TTokenKind Kind = TTokenKind::End;
  QString Text;  // the word, the unquoted text, the number's digits
  TOperator Operator = TOperator::Equal;
};

// Every syntax error quotes the whole filter text, not just the offending part.
[[noreturn]] void Refuse(const QString& text, const std::string& why) {
  throw EAdStoreError("filter \"" + text.toStdString() + "\": " + why);
}

class TTokenizer {
public:
  explicit TTokenizer(const QString& text) : FText(text) {}

  TToken Next() {
    while (FAt < FText.size() && FText[FAt].isSpace()) ++FAt;
    // A default TToken has kind End, so trailing spaces end the stream cleanly.
    if (FAt == FText.size()) return {};
    const QChar c = FText[FAt];
    if (c == u'(' || c == u')') {
      ++FAt;
      return {c == u'(' ? TTokenKind::Open : TTokenKind::Close, {}, {}};
    }
    if (c == u'<' || c == u'>' || c == u'=') return ReadOperator();
    if (c == u'\'') return ReadText();
    // A minus starts a number only when a digit follows it directly, so "-5" is one token; a skip
    // of 1 steps over the sign, which the digit test would reject.
    if (c.isDigit() || (c == u'-' && FAt + 1 < FText.size() && FText[FAt + 1].isDigit()))
      return ReadRun(TTokenKind::Number, [](QChar d) { return d.isDigit(); }, 1);
    if (c.isLetter() || c == u'_')
      return ReadRun(TTokenKind::Word, [](QChar d) { return d.isLetterOrNumber() || d == u'_'; },
                     0);
    Refuse(FText, "unexpected '" + QString(c).toStdString() + "'");
  }

private:
  TToken ReadOperator() {
    // Two-character spellings come first in the table, so "<=" is never read as "<" followed by
    // "=".
    const QStringView rest = QStringView(FText).mid(FAt);
    static const struct {
      const char16_t* Text;
      TOperator Operator;
    } operators[] = {
        {u"<=", TOperator::LessOrEqual}, {u">=", TOperator::GreaterOrEqual},
        {u"<>", TOperator::NotEqual},    {u"=", TOperator::Equal},
        {u"<", TOperator::Less},         {u">", TOperator::Greater},
    };
    for (const auto& candidate : operators) {
      const QStringView spelling(candidate.Text);
      if (rest.startsWith(spelling)) {
        FAt += spelling.size();
        return {TTokenKind::Operator, {}, candidate.Operator};
      }
    }
    Refuse(FText, "unknown operator");
  }

  TToken ReadText() {
    QString text;
    for (++FAt; FAt < FText.size(); ++FAt) {
      if (FText[FAt] == u'\'') {
        // Two quotes stand for one inside a quoted text.
        if (FAt + 1 < FText.size() && FText[FAt + 1] == u'\'') {
          text += u'\'';
          ++FAt;
          continue;
        }
        ++FAt;
        return {TTokenKind::Text, text, {}};
      }
      text += FText[FAt];
    }
    Refuse(FText, "a quoted text is not closed");
  }

  template <class TPart>
  TToken ReadRun(TTokenKind kind, TPart part, qsizetype skip) {
    const qsizetype start = FAt;
    FAt += skip;
    while (FAt < FText.size() && part(FText[FAt])) ++FAt;
    // The digits are not range-checked here; ParseLiteral does that when it converts them.
    return {kind, FText.mid(start, FAt - start), {}};
  }

  // A reference: the tokenizer must not outlive the string it was given.
  const QString& FText;
  qsizetype FAt = 0;
};

std::optional<QDate> DateOf(const QString& text) {
  // The dotted form is tried first. A string that fits neither form, or names a day that does not
  // exist, gives nothing.
  for (const QString& format : {QStringLiteral("yyyy.MM.dd"), QStringLiteral("yyyy-MM-dd")}) {
    const QDate date = QDate::fromString(text, format);
    if (date.isValid()) return date;
  }
  return std::nullopt;
}

std::optional<std::chrono::seconds> TimeOf(const QString& text) {
  // Hours take one to three digits, and seconds are optional. A missing group converts to 0, so
  // "10:30" gives 10*3600 + 30*60 + 0 = 37800 seconds.
  static const QRegularExpression pattern(
      QStringLiteral("^(\\d{1,3}):([0-5]\\d)(?::([0-5]\\d))?$"));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  return std::chrono::seconds(match.captured(1).toLongLong() * 3600 +
                              match.captured(2).toLongLong() * 60 +
                              match.captured(3).toLongLong());
}

bool Holds(std::partial_ordering order, TOperator op) {
  switch (op) {
    case TOperator::Equal: return order == 0;
    case TOperator::NotEqual: return order != 0;
    case TOperator::Less: return order < 0;
    case TOperator::Greater: return order > 0;
    case TOperator::LessOrEqual: return order <= 0;
    case TOperator::GreaterOrEqual: return order >= 0;
  }
  return false;
}

[[noreturn]] void Mismatch(const QString& column, const char* kind) {
  throw EAdStoreError("filter: column " + column.toStdString() + " cannot be compared with " +
                      kind);
}

// How the column's value stands to the literal, read in the column's kind; nothing for
// NULL.
std::optional<std::partial_ordering> Compare(const QString& column, const TMariaValue& value,
                                             const TLiteral& literal) {
  // A NULL yields nothing, so Matches is false even for "<>". Under "not", a comparison with NULL
  // therefore becomes true.
  if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
  const QString* text = std::get_if<QString>(&literal);
  if (const qint64* number = std::get_if<qint64>(&value)) {
    // A non-zero integer reads as true, so a stored 5 satisfies "= true", and false orders below
    // true.
    if (const bool* flag = std::get_if<bool>(&literal)) return (*number != 0) <=> *flag;
    if (const qint64* other = std::get_if<qint64>(&literal)) return *number <=> *other;
    bool ok = false;
    // The literal can only be text here, since the bool and integer cases returned above. A text
    // of '12' compares as the number 12.
    const qint64 other = text->toLongLong(&ok);
    if (!ok) Mismatch(column, "a text that is not a number");
    return *number <=> other;
  }
  if (const QDate* date = std::get_if<QDate>(&value)) {
    // Only a quoted literal can be a date; a number or boolean against a DATE column throws. Dates
    // compare by Julian day number.
    const std::optional<QDate> other = text != nullptr ? DateOf(*text) : std::nullopt;
    if (!other) Mismatch(column, "something that is not a date");
    return date->toJulianDay() <=> other->toJulianDay();
  }
  if (const auto* time = std::get_if<std::chrono::seconds>(&value)) {
    const std::optional<std::chrono::seconds> other =
        text != nullptr ? TimeOf(*text) : std::nullopt;
    if (!other) Mismatch(column, "something that is not a time");
    return *time <=> *other;
  }
  if (const QString* stored = std::get_if<QString>(&value)) {
    if (text == nullptr) Mismatch(column, "something that is not a text");
    // QString::compare is case-sensitive here, and its int result is turned into an ordering by
    // comparing it with 0.
    return stored->compare(*text) <=> 0;
  }
  Mismatch(column, "anything: it holds bytes");
}

}  // namespace

// And and Or use both children, Not only Left, and Compare neither; Compare uses Column, Operator
// and Literal instead.
struct TAdFilterNode {
  enum class TKind { And, Or, Not, Compare };

  TKind Kind = TKind::Compare;
  std::unique_ptr<TAdFilterNode> Left;
  std::unique_ptr<TAdFilterNode> Right;
  QString Column;
  TOperator Operator = TOperator::Equal;
  TLiteral Literal;

  bool Matches(const TMariaRecord& record) const {
    switch (Kind) {
      // Short-circuit evaluation means a mismatch on the right side throws only when the left side
      // does not decide the result.
      case TKind::And: return Left->Matches(record) && Right->Matches(record);
      case TKind::Or: return Left->Matches(record) || Right->Matches(record);
      case TKind::Not: return !Left->Matches(record);
      case TKind::Compare: break;
    }
    const std::optional<std::partial_ordering> order =
        Compare(Column, record.Value(Column), Literal);
    return order && Holds(*order, Operator);
  }
};

namespace {

// Recursive descent over the tokens:
//   or := and { "or" and }    and := not { "and" not }    not := "not" not | primary
//   primary := "(" or ")" | column operator literal
class TParser {
public:
  TParser(const QString& text, std::vector<QString>& columns)
      : FText(text), FTokens(text), FColumns(columns) {
    // Primes the first token: every Parse method treats FToken as the current, not yet consumed
    // token.
    Advance();
  }

  std::unique_ptr<TAdFilterNode> ParseAll() {
    auto root = ParseOr();
    // For example "a = 1 b = 2" stops after the first comparison and is refused here.
    if (FToken.Kind != TTokenKind::End) Refuse(FText, "unexpected text after the end");
    return root;
  }

private:
  using TNode = TAdFilterNode;

  void Advance() { FToken = FTokens.Next(); }

  bool AtWord(const char* word) const {
    return FToken.Kind == TTokenKind::Word &&
           FToken.Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
  }

  std::unique_ptr<TNode> Join(TNode::TKind kind, std::unique_ptr<TNode> left,
                              std::unique_ptr<TNode> right) {
    auto node = std::make_unique<TNode>();
    node->Kind = kind;
    node->Left = std::move(left);
    node->Right = std::move(right);
    return node;
  }

  std::unique_ptr<TNode> ParseOr() {
    auto left = ParseAnd();
    while (AtWord("or")) {
      Advance();
      // Left-associative: "a=1 or b=2 or c=3" becomes Or(Or(a, b), c).
      left = Join(TNode::TKind::Or, std::move(left), ParseAnd());
    }
    return left;
  }

  std::unique_ptr<TNode> ParseAnd() {
    auto left = ParseNot();
    while (AtWord("and")) {
      Advance();
      left = Join(TNode::TKind::And, std::move(left), ParseNot());
    }
    return left;
  }

  std::unique_ptr<TNode> ParseNot() {
    if (!AtWord("not")) return ParsePrimary();
    Advance();
    // Recursing allows "not not x"; the child sits in Left and Right stays null.
    return Join(TNode::TKind::Not, ParseNot(), nullptr);
  }

  std::unique_ptr<TNode> ParsePrimary() {
    if (FToken.Kind == TTokenKind::Open) {
      Advance();
      auto inner = ParseOr();
      if (FToken.Kind != TTokenKind::Close) Refuse(FText, "a parenthesis is not closed");
      Advance();
      return inner;
    }
    // Keywords cannot stand as column names. A "not" has already been taken by ParseNot before
    // this point.
    if (FToken.Kind != TTokenKind::Word || AtWord("and") || AtWord("or") || AtWord("true") ||
        AtWord("false"))
      Refuse(FText, "a column name is missing");
    auto node = std::make_unique<TNode>();
    node->Column = FToken.Text;
    // Pushed on every mention, so a column named twice appears twice in Columns.
    FColumns.push_back(FToken.Text);
    Advance();
    if (FToken.Kind != TTokenKind::Operator) Refuse(FText, "a comparison is missing");
    node->Operator = FToken.Operator;
    Advance();
    node->Literal = ParseLiteral();
    return node;
  }

  TLiteral ParseLiteral() {
    const TToken token = FToken;
    // The token is consumed before it is checked, so the parser moves on whichever literal kind it
    // turns out to be.
    Advance();
    if (token.Kind == TTokenKind::Text) return token.Text;
    if (token.Kind == TTokenKind::Number) {
      bool ok = false;
      const qint64 number = token.Text.toLongLong(&ok);
      // For example 99999999999999999999 does not fit in a qint64.
      if (!ok) Refuse(FText, "a number is out of range");
      return number;
    }
    if (token.Kind == TTokenKind::Word) {
      if (token.Text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
      if (token.Text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    }
    Refuse(FText, "a value is missing after a comparison");
  }

  const QString& FText;
  TTokenizer FTokens;
  std::vector<QString>& FColumns;
  TToken FToken;
};

}  // namespace

// The parser writes names straight into FColumns. A syntax error throws out of the constructor, so
// no filter exists.
TAdFilter::TAdFilter(const QString& text) {
  TParser parser(text, FColumns);
  FRoot = parser.ParseAll();
}

TAdFilter::~TAdFilter() = default;
TAdFilter::TAdFilter(TAdFilter&&) noexcept = default;
TAdFilter& TAdFilter::operator=(TAdFilter&&) noexcept = default;

// The whole tree is evaluated again for each record; nothing is cached between calls.
bool TAdFilter::Matches(const TMariaRecord& record) const { return FRoot->Matches(record); }

}  // namespace lyravox
