/*
 * Checks the SQL scanner and the literal helpers from the outside. Scan drives a TSqlScanner from
 * Restart until the end-of-statement token and collects each token's type and text, and the
 * table-driven tests compare those lists with expected ones. Further tests cover ODBC parameter
 * numbering with saved and restored scanner state, a local decimal separator, the fields of the
 * ESqlParser errors the scanner throws, the keyword table with its display texts, and how
 * TypeSqlNumber and SqlStringLiteralType type literals.
 */
#include "sql/parser/sql_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql/parser/sql_literals.h"

namespace lyravox {
namespace {

using enum TSqlTokenType;

// Type and text of one scanned token; the defaulted equality lets whole token vectors be compared
// with EXPECT_EQ.
struct Token {
  TSqlTokenType Type;
  std::u16string Text;
  bool operator==(const Token&) const = default;
};

// gtest finds this through argument-dependent lookup, so a failure prints a token as its numeric
// type, a colon and its quoted text.
void PrintTo(const Token& token, std::ostream* os) {
  *os << static_cast<int>(token.Type) << ":" << ::testing::PrintToString(token.Text);
}

// Restart already reads the first token, so empty or blank-only text yields an empty vector;
// scanner errors leave as exceptions to the caller.
std::vector<Token> Scan(std::u16string text, TSqlScannerOptions options = {}) {
  TSqlScanner scanner(std::move(text), options);
  std::vector<Token> tokens;
  // The end-of-statement token ends the loop and is never stored.
  for (scanner.Restart(); !scanner.Is(sqltEndOfStatement); scanner.NextToken()) {
    tokens.push_back({scanner.TokenType(), scanner.TokenString()});
  }
  return tokens;
}

struct LexemeCase {
  std::u16string Text;
  std::vector<Token> Tokens;
};

TEST(SqlScanner, SplitsTextIntoTokens) {
  // Strings and quoted names come back as their unquoted contents with doubled quotes collapsed,
  // e.g. 'O''Brien' gives O'Brien. Keywords match in any case and keep their written spelling,
  // "ascending" gives the ASC token, "||" comes back as a plus token, and an unclosed block
  // comment just ends the scan.
  const std::vector<LexemeCase> cases = {
      {u"'O''Brien'", {{sqltString, u"O'Brien"}}},
      {u"''", {{sqltString, u""}}},
      {u"[order]", {{sqltReference, u"order"}}},
      {u"\"order\"", {{sqltReference, u"order"}}},
      {u"\"a\"\"b\"", {{sqltReference, u"a\"b"}}},
      {u"[a\"b]", {{sqltReference, u"a\"b"}}},
      {u"order", {{sqltOrder, u"order"}}},
      {u"$NEV", {{sqltReference, u"NEV"}}},
      {u"x-1", {{sqltIdentifier, u"x-1"}}},
      {u"x - 1", {{sqltIdentifier, u"x"}, {sqltMinus, u"-"}, {sqltNumber, u"1"}}},
      {u"1-2", {{sqltNumber, u"1"}, {sqltMinus, u"-"}, {sqltNumber, u"2"}}},
      {u"Stra\u00DFe_\u00E4", {{sqltIdentifier, u"Stra\u00DFe_\u00E4"}}},
      {u"\u00D6rs", {{sqltIdentifier, u"\u00D6rs"}}},
      {u"Select By ascending Descending numeric",
       {{sqltSelect, u"Select"}, {sqltBy, u"By"}, {sqltAsc, u"ascending"},
        {sqltDesc, u"Descending"}, {sqltIdentifier, u"numeric"}}},
      {u"2018.12.10", {{sqltNumber, u"2018.12.10"}}},
      {u"2018.12.10_12:30", {{sqltNumber, u"2018.12.10_12:30"}}},
      {u"12:30:15.5", {{sqltNumber, u"12:30:15.5"}}},
      {u"1.2.3.4", {{sqltNumber, u"1.2.3.4"}}},
      {u"1.5e-3 2E+4 7e3", {{sqltNumber, u"1.5e-3"}, {sqltNumber, u"2E+4"}, {sqltNumber, u"7e3"}}},
      {u"1,2", {{sqltNumber, u"1"}, {sqltComma, u","}, {sqltNumber, u"2"}}},
      {u":name :a1", {{sqltParameter, u"name"}, {sqltParameter, u"a1"}}},
      {u"a || b", {{sqltIdentifier, u"a"}, {sqltPlus, u"||"}, {sqltIdentifier, u"b"}}},
      {u"<> != <= >= < > = !",
       {{sqltNotEqual, u"<>"}, {sqltNotEqual, u"!="}, {sqltEqualOrLess, u"<="},
        {sqltEqualOrGreater, u">="}, {sqltLess, u"<"}, {sqltGreater, u">"},
        {sqltEqual, u"="}, {sqltExclamationMark, u"!"}}},
      {u"(),;*+./%",
       {{sqltLeftParenthesis, u"("}, {sqltRightParenthesis, u")"}, {sqltComma, u","},
        {sqltSemicolon, u";"}, {sqltAsterisk, u"*"}, {sqltPlus, u"+"}, {sqltDot, u"."},
        {sqltDivisor, u"/"}, {sqltMod, u"%"}}},
      {u"a -- comment\nb // more\r\nc /* x\n y */ d /* open",
       {{sqltIdentifier, u"a"}, {sqltIdentifier, u"b"}, {sqltIdentifier, u"c"},
        {sqltIdentifier, u"d"}}},
      {u"\t\r\n ", {}},
      // Names go on over "-": a comment right after one needs a blank.
      {u"a-- x", {{sqltIdentifier, u"a--"}, {sqltIdentifier, u"x"}}},
      {u"1--x\n2", {{sqltNumber, u"1"}, {sqltNumber, u"2"}}},
  };
  // The text is printed beside a failure because the loop gives no other hint which case failed.
  for (const LexemeCase& c : cases) {
    EXPECT_EQ(Scan(c.Text), c.Tokens) << ::testing::PrintToString(c.Text);
  }
}

TEST(SqlScanner, OdbcModeNumbersQuestionMarksAndRefusesNamedParameters) {
  const TSqlScannerOptions odbc{.IsOdbcCompatible = true};
  // In ODBC mode each "?" becomes a parameter named Param followed by a running count from 1.
  EXPECT_EQ(Scan(u"? = ?", odbc), (std::vector<Token>{{sqltParameter, u"Param1"},
                                                     {sqltEqual, u"="},
                                                     {sqltParameter, u"Param2"}}));
  // A state taken before a "?" and restored reads the same parameter again.
  TSqlScanner scanner(u"? ?", odbc);
  scanner.Restart();
  // Saved while the current token is the first "?", Param1; restoring must also roll back the
  // count, so the next NextToken yields Param2 again rather than Param3.
  const TSqlScannerState saved = scanner.State();
  scanner.NextToken();
  EXPECT_EQ(scanner.TokenString(), u"Param2");
  scanner.Restore(saved);
  EXPECT_EQ(scanner.TokenString(), u"Param1");
  scanner.NextToken();
  EXPECT_EQ(scanner.TokenString(), u"Param2");
}

TEST(SqlScanner, LocalDecimalSeparatorBelongsToNumbers) {
  const TSqlScannerOptions local{.LocalDecimalChar = u','};
  // With ',' as the local decimal character "1,5" is one number, while a comma followed by a blank
  // stays a comma, so "2, 3" gives number, comma, number.
  EXPECT_EQ(Scan(u"1,5 2, 3", local),
            (std::vector<Token>{{sqltNumber, u"1,5"}, {sqltNumber, u"2"}, {sqltComma, u","},
                                {sqltNumber, u"3"}}));
}

// One expected scanner failure: the options, error code, message, 1-based row and column, and the
// full text of the failing line.
struct ScanErrorCase {
  std::u16string Text;
  TSqlScannerOptions Options;
  int16_t Code;
  std::u16string Message;
  int32_t Row;
  int32_t Column;
  std::u16string Line;
};

TEST(SqlScanner, FaultsCarryCodeMessageRowColumnAndLine) {
  const TSqlScannerOptions odbc{.IsOdbcCompatible = true};
  // Code 45 goes with the not-allowed message and 56 with the expected-but-found message. The
  // column is where the failing token starts: "12abc" reports 1, not the "a" at 3, and "x = 'abc"
  // reports the opening quote at 5. "\r\n" counts as one line break and a tab as one column. "?"
  // is refused outside ODBC mode and ":x" inside it.
  const std::vector<ScanErrorCase> cases = {
      {u"12abc", {}, 45, u"The character \"a\" is not allowed here", 1, 1, u"12abc"},
      {u"a = 1\n  x \u00E1", {}, 45, u"The character \"\u00E1\" is not allowed here", 2, 5,
       u"  x \u00E1"},
      {u"T\u00E1bla", {}, 45, u"The character \"\u00E1\" is not allowed here", 1, 2, u"T\u00E1bla"},
      {u"a |", {}, 45, u"The character \"|\" is not allowed here", 1, 3, u"a |"},
      {u"a | b", {}, 45, u"The character \"|\" is not allowed here", 1, 3, u"a | b"},
      {u"x = 'abc", {}, 56, u"\"'\" expected but \"<end of statement>\" found", 1, 5, u"x = 'abc"},
      {u"\r\n\"abc", {}, 56, u"\"\"\" expected but \"<end of statement>\" found", 2, 1, u"\"abc"},
      {u"[abc", {}, 56, u"\"]\" expected but \"<end of statement>\" found", 1, 1, u"[abc"},
      {u"a = ?", {}, 45, u"The character \"?\" is not allowed here", 1, 5, u"a = ?"},
      {u"a = :x", odbc, 45, u"The character \":\" is not allowed here", 1, 5, u"a = :x"},
      {u"a = :1", {}, 45, u"The character \"1\" is not allowed here", 1, 5, u"a = :1"},
      {u"a = :", {}, 45, u"The character \":\" is not allowed here", 1, 5, u"a = :"},
      {u"$ x", {}, 45, u"The character \"$\" is not allowed here", 1, 1, u"$ x"},
      {u"\ta @", {}, 45, u"The character \"@\" is not allowed here", 1, 4, u"\ta @"},
      {u"1.5end", {}, 45, u"The character \"e\" is not allowed here", 1, 1, u"1.5end"},
      {u"x \U0001F600", {}, 45, u"The character \"\U0001F600\" is not allowed here", 1, 3,
       u"x \U0001F600"},
  };
  for (const ScanErrorCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Text));
    // Scan must throw; reaching ADD_FAILURE means the text scanned without error.
    try {
      Scan(c.Text, c.Options);
      ADD_FAILURE() << "no error";
    } catch (const ESqlParser& e) {
      EXPECT_EQ(e.Code(), c.Code);
      EXPECT_EQ(e.Message(), c.Message);
      EXPECT_EQ(e.ErrorLineNo(), c.Row);
      EXPECT_EQ(e.ErrorCharNo(), c.Column);
      EXPECT_EQ(e.ErrorLine(), c.Line);
      EXPECT_EQ(e.ErrorUnitName(), u"SQL command");
      // Only code 56 errors are of the derived ETdbSqlUnexpectedToken type; every other code must
      // be a plain ESqlParser.
      EXPECT_EQ(c.Code == 56, dynamic_cast<const ETdbSqlUnexpectedToken*>(&e) != nullptr);
    }
  }
}

TEST(SqlScanner, KeywordTableAndDisplayTexts) {
  // Each of the 91 words, scanned alone, must give exactly one token of its listed type, spelled
  // as in the table.
  EXPECT_EQ(SqlKeywords().size(), 91u);
  for (const TSqlKeyword& keyword : SqlKeywords()) {
    EXPECT_EQ(Scan(std::u16string(keyword.Word)), (std::vector<Token>{{keyword.Token, std::u16string(keyword.Word)}}));
  }
  // Keywords display in upper case, while the name token and end of statement show the descriptive
  // placeholders seen in the code 56 messages.
  const std::vector<std::pair<TSqlTokenType, std::u16string_view>> texts = {
      {sqltAsc, u"ASC"},
      {sqltDesc, u"DESC"},
      {sqltMod, u"MOD"},
      {sqltSelect, u"SELECT"},
      {sqltFulltextIndex, u"FULLTEXTINDEX"},
      {sqltReference, u"<name of table, index, column etc.>"},
      {sqltEndOfStatement, u"<end of statement>"},
      {sqltNotEqual, u"!="},
      {sqltParameter, u":"},
      {sqltPipe, u"|"},
      {sqltRightParenthesis, u")"},
      {sqltNull, u"NULL"},
  };
  for (const auto& [token, text] : texts) EXPECT_EQ(SqlTokenDisplayText(token), text);
}

// Expected TypeSqlNumber result: an error code and, only when that is 0, the column type and
// canonical text.
struct NumberCase {
  std::u16string Text;
  int16_t Code;
  TdbColumnType Type;
  std::u16string Canonical;
};

TEST(SqlLiterals, NumbersAreTypedByTheirPunctuation) {
  // Digits alone give BigInt until the value passes the int64 maximum, then Float. One dot gives
  // Float and two give Date in year-first or day-first order, written back as day.month.year.
  // Colons give Time with seconds filled in and milliseconds to three digits, and an underscore
  // joins a date and a time into TimeStamp. Impossible calendar values and stray punctuation give
  // 158, and three dots give 41.
  const std::vector<NumberCase> cases = {
      {u"10", 0, TdbColumnTypes::BigInt, u"10"},
      {u"9223372036854775807", 0, TdbColumnTypes::BigInt, u"9223372036854775807"},
      {u"9223372036854775808", 0, TdbColumnTypes::Float, u"9223372036854775808"},
      {u"1.5", 0, TdbColumnTypes::Float, u"1.5"},
      {u"1.5e-3", 0, TdbColumnTypes::Float, u"1.5e-3"},
      {u"2018.12.10", 0, TdbColumnTypes::Date, u"10.12.2018"},
      {u"10.12.2018", 0, TdbColumnTypes::Date, u"10.12.2018"},
      {u"2018.02.30", 158, 0, u""},
      {u"12:30", 0, TdbColumnTypes::Time, u"12:30:00"},
      {u"12:30:15.25", 0, TdbColumnTypes::Time, u"12:30:15.250"},
      {u"24:00", 158, 0, u""},
      {u"2018.12.10_12:30", 0, TdbColumnTypes::TimeStamp, u"10.12.2018 12:30:00"},
      {u"2018.12.10_", 158, 0, u""},
      {u"1_000", 158, 0, u""},
      {u"1.2.3.4", 41, 0, u""},
      {u"1.2.3", 0, TdbColumnTypes::Date, u"01.02.0003"},
      {u"1.13.2000", 158, 0, u""},
      {u"1..", 158, 0, u""},
      {u"1.5.", 158, 0, u""},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Text));
    const TSqlNumberLiteral literal = TypeSqlNumber(c.Text);
    EXPECT_EQ(literal.ErrorCode, c.Code);
    // Failing cases list 0 and an empty string here, so type and text are only compared on
    // success.
    if (c.Code == 0) {
      EXPECT_EQ(literal.ColumnType, c.Type);
      EXPECT_EQ(literal.Text, c.Canonical);
    }
  }
  // The canonical text always uses a dot, even when a local decimal character was accepted.
  EXPECT_EQ(TypeSqlNumber(u"1,5", u',').Text, u"1.5");
  EXPECT_EQ(TypeSqlNumber(u"1,5", u',').ColumnType, TdbColumnTypes::Float);
}

TEST(SqlLiterals, StringsAboveTheFirst256CharactersAreWide) {
  // ö lies within the first 256 code points and stays ANSI, ő lies above them and makes the string
  // wide; the empty string counts as ANSI.
  EXPECT_EQ(SqlStringLiteralType(u"%Pet\u00F6fi%"), TdbColumnTypes::AnsiString);
  EXPECT_EQ(SqlStringLiteralType(u"%Pet\u0151fi%"), TdbColumnTypes::WideString);
  EXPECT_EQ(SqlStringLiteralType(u""), TdbColumnTypes::AnsiString);
}

}  // namespace
}  // namespace lyravox
