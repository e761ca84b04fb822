// Queries run end to end: TABLE queries as live views or key-set results, SELECT blocks
// as result sets, their columns and their order, read through a cursor; what a
// statement answers when it cannot run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/ansi_code_page.h"
#include "query_fixture.h"
#include "sql/results/result_set.h"
#include "sql/statements/command.h"
#include "sql/statements/query.h"
#include "sql/tree/command.h"
#include "sql/tree/query.h"

namespace lyravox::test {
namespace {

using StatementQuery = QueryTest;

// Nine of the ten authors' names fit the pattern, rows 1 to 9 in this order, per the assertions. A
// SELECT with WHERE has no result index to set.
TEST_F(StatementQuery, ASelectWithWhereReturnsTheMatchingRows) {
  TTdbStatement& statement = Run(u"SELECT NEV, SZUL_HELY FROM T_Szerzo WHERE NEV LIKE '%-0000_' AND NEV <> 'x'");
  EXPECT_EQ(statement.GetResultIndexNo(), TTdbQuery::kNoResultIndex);
  const std::vector<std::string> names = Column(statement, 1);
  ASSERT_EQ(names.size(), 9u);
  EXPECT_EQ(names.front(), RowName(0, 1));
  EXPECT_EQ(names.back(), RowName(0, 9));
  // Every matching row has Budapest as its second column.
  EXPECT_EQ(Column(statement, 2), std::vector<std::string>(9, "Budapest"));
}

// Live result and unspecified cursor types give a live view of T_Szerzo: not a TTdbResultSet, with
// an index number below 128. Static and key-set types give a result set. Every type must still
// read the rows in descending name order.
TEST_F(StatementQuery, ATableQueryIsALiveViewOrAKeySetResultAsTheCursorAsks) {
  struct Case {
    TTdbCursorType cursorType;
    bool live;
  };
  for (const Case& c : {Case{TTdbCursorType::tctLiveResult, true}, Case{TTdbCursorType::tctUnspecified, true},
                        Case{TTdbCursorType::tctStatic, false}, Case{TTdbCursorType::tctKeySet, false}}) {
    TTdbStatement& statement = Run(u"SELECT * FROM T_Szerzo ORDER BY NEV DESC", c.cursorType);
    TTdbRelation& result = *Catalog().GetRelation(statement.GetResultRltnIdx());
    EXPECT_EQ(dynamic_cast<TTdbResultSet*>(&result) == nullptr, c.live) << static_cast<int>(c.cursorType);
    EXPECT_EQ(statement.GetResultIndexNo() < 128, c.live);
    const std::vector<std::string> names = Column(statement, 1);
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.front(), RowName(0, 10));
    EXPECT_EQ(names.back(), RowName(0, 1));
  }
}

TEST_F(StatementQuery, TheLiveViewShowsTheStoredRowsThemselves) {
  // The alias X is used in ORDER BY as X.NEV, so the live view must resolve qualified names
  // through the alias.
  TTdbStatement& statement = Run(u"SELECT * FROM T_Szerzo X ORDER BY X.NEV");
  TTdbCursor& view = ResultCursor(statement);
  ASSERT_EQ(view.First(), 1);
  // The edit goes through the view's cursor; the check below reads it back through a separate
  // cursor on the stored table.
  EditText(view, 2, "Pest");
  TTdbCursor& stored = OpenCursor(kAuthors);
  ASSERT_EQ(stored.First(), 1);
  std::string place;
  stored.Accessor().GetAsString(2, place);
  EXPECT_EQ(place, "Pest");
}

TEST_F(StatementQuery, OrderByOnAReadOnlyTableNeverFails) {
  const std::vector<std::string> descending = {RowName(0, 10), RowName(0, 9), RowName(0, 8), RowName(0, 7),
                                               RowName(0, 6),  RowName(0, 5), RowName(0, 4), RowName(0, 3),
                                               RowName(0, 2),  RowName(0, 1)};
  // A table opened read-only where the storage takes files gets its temporary index.
  ASSERT_EQ(Catalog().CloseRelation(kAuthors, true, true), 0);
  // OpenTable answers a positive number on success.
  ASSERT_GT(Catalog().OpenTable(u"T_Szerzo", u"", 0, true, false, true), 0) << LastError(*FSession);
  ASSERT_TRUE(Catalog().FindRelation(u"T_Szerzo")->ReadOnly());
  TTdbStatement& statement = Run(u"SELECT * FROM T_Szerzo ORDER BY NEV DESC");
  // Even read-only, the browse gets an index below 128 and the descending order.
  EXPECT_LT(statement.GetResultIndexNo(), 128);
  EXPECT_EQ(Column(statement, 1), descending);

}

// A repeated name gets a suffix, and names that differ only in case count as repeats: a, a, A
// become a, a_1, A_2. The name keeps the case it was written in. A forty-character name is cut to
// 38 characters before _1, so the name stays at forty. A computed column is named after its
// expression, with || written as +.
TEST_F(StatementQuery, ResultColumnsAreNamedUniquelyWithinFortyCharacters) {
  const std::u16string forty(40, u'x');
  const std::string fortyText(40, 'x');
  struct Case {
    std::u16string text;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {u"SELECT NEV, NEV FROM T_Szerzo", {"NEV", "NEV_1"}},
      {u"SELECT NEV a, SZUL_HELY a, ELH_HELY A FROM T_Szerzo", {"a", "a_1", "A_2"}},
      {u"SELECT NEV " + forty + u", SZUL_HELY " + forty + u" FROM T_Szerzo",
       {fortyText, std::string(38, 'x') + "_1"}},
      {u"SELECT SZUL_EV, SZUL_EV || '-' || ELH_EV FROM T_Szerzo", {"SZUL_EV", "SZUL_EV + '-' + ELH_EV"}},
  };
  for (const Case& c : cases) {
    TTdbStatement& statement = Run(c.text);
    TTdbRelation& result = *Catalog().GetRelation(statement.GetResultRltnIdx());
    std::vector<std::string> names;
    for (int16_t fieldNo = 1; fieldNo <= result.ColumnCount(); ++fieldNo) {
      names.push_back(Utf16ToUtf8(result.GetColumnDef(fieldNo).Name()));
    }
    EXPECT_EQ(names, c.names) << Utf16ToUtf8(c.text);
  }
}

// All ten fixture rows share the years 1823 and 1849, so every row yields the same text, and the
// constant expression yields 42.
TEST_F(StatementQuery, CalculatedColumnsAreComputedForEachRow) {
  TTdbStatement& years = NewStatement(u"SELECT SZUL_EV || '-' || ELH_EV, 2 * 21 FROM T_Szerzo");
  ASSERT_EQ(years.Prepare(), 0) << LastError(*FSession);
  ASSERT_EQ(years.Execute(), 0) << LastError(*FSession);
  EXPECT_EQ(Column(years, 1), std::vector<std::string>(10, "1823-1849"));
  EXPECT_EQ(Column(years, 2), std::vector<std::string>(10, "42"));
  // A long column cannot be computed.
  TTdbStatement& memo = NewStatement(u"SELECT LEIRAS || 'x' FROM T_Szerzo");
  // Concatenating the LEIRAS long column is refused at Prepare with -117.
  EXPECT_EQ(memo.Prepare(), -117);
}

TEST_F(StatementQuery, ParametersTakeTheirValuesAtEachExecution) {
  TTdbStatement& statement = NewStatement(u"SELECT NEV FROM T_Szerzo WHERE NEV = :name");
  // Parameters are added before Prepare. A second name differing only in case is refused with -71.
  ASSERT_EQ(statement.AddParameter(u"name", TdbColumnTypes::AnsiString, 150), 0);
  EXPECT_EQ(statement.AddParameter(u"NAME", TdbColumnTypes::AnsiString, 150), -71);
  ASSERT_EQ(statement.Prepare(), 0) << LastError(*FSession);
  // The statement is prepared once; each new value is followed only by Execute, and the result
  // holds just the matching name.
  for (int row : {3, 7}) {
    const std::string name = RowName(0, row);
    ASSERT_EQ(statement.SetParamValue(u"name", {reinterpret_cast<const uint8_t*>(name.data()), name.size()},
                                      static_cast<int32_t>(name.size())),
              0);
    ASSERT_EQ(statement.Execute(), 0) << LastError(*FSession);
    EXPECT_EQ(Column(statement, 1), std::vector<std::string>{name});
  }
}

// A parameter added with type 0 and size 0 takes its type from the text of its first value: 12
// gives BigInt, abc WideString, 1.5 Float, and 2018.12.10 Date. No Prepare is needed for this.
TEST_F(StatementQuery, AParameterWithoutTypeTakesTheTypeOfItsFirstValue) {
  struct Case {
    std::string text;
    TdbColumnType type;
  };
  for (const Case& c : {Case{"12", TdbColumnTypes::BigInt}, Case{"abc", TdbColumnTypes::WideString},
                        Case{"1.5", TdbColumnTypes::Float}, Case{"2018.12.10", TdbColumnTypes::Date}}) {
    TTdbStatement& statement = NewStatement(u"SELECT NEV FROM T_Szerzo");
    ASSERT_EQ(statement.AddParameter(u"p", 0, 0), 0);
    ASSERT_EQ(statement.SetParamValue(u"p", {reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()},
                                      static_cast<int32_t>(c.text.size())),
              0)
        << c.text;
    const TTdbSqlVariable& parameter = *statement.Parameters().Find(u"p");
    ASSERT_NE(parameter.DataType(), nullptr) << c.text;
    EXPECT_EQ(parameter.DataType()->ColumnType(), c.type) << c.text;
  }
}

// abc is not an integer: SetParamValue answers -100, and the last error code is 46.
TEST_F(StatementQuery, ParameterValuesThatDoNotFitAreRefused) {
  TTdbStatement& statement = NewStatement(u"SELECT NEV FROM T_Szerzo");
  ASSERT_EQ(statement.AddParameter(u"n", TdbColumnTypes::Integer, 0), 0);
  const std::string text = "abc";
  // The type's own error: not a number.
  EXPECT_EQ(statement.SetParamValue(u"n", {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, 3), -100);
  EXPECT_EQ(Services().LastErrorCode(), 46) << LastError(*FSession);
  // An unknown name, in either form, is a failure, never a success.
  EXPECT_EQ(statement.SetParamValue(u"x", {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, 3), -43);
  EXPECT_EQ(Services().LastErrorCode(), 50);
  const TTdbDataType& integer = *TTdbDataType::GetDataType(TdbColumnTypes::Integer, true, 6);
  TTdbDataValue value;
  integer.SetInteger(value, 5);
  EXPECT_EQ(statement.SetParamValue(u"x", value, integer), -43);
  EXPECT_EQ(Services().LastErrorCode(), 50);
  // The known name with a typed value succeeds, and the parameter then holds 5.
  EXPECT_EQ(statement.SetParamValue(u"n", value, integer), 0);
  EXPECT_EQ(integer.GetInteger(statement.Parameters().Find(u"n")->Value()), 5);
}

TEST_F(StatementQuery, StatementsThatCannotRunSayWhy) {
  struct Case {
    std::u16string text;
    int16_t prepared;
    int16_t code;
  };
  // An unknown table answers -88 with *, but -37 when a column is named. An unknown column, an
  // unknown qualifier, an unknown ORDER BY column and ORDER BY 12, beyond the result's columns,
  // all answer -50.
  for (const Case& c : {Case{u"SELECT * FROM T_Nincs", -88, 88}, Case{u"SELECT NEV FROM T_Nincs", -37, 37},
                        Case{u"SELECT NINCS FROM T_Szerzo", -50, 50}, Case{u"SELECT x.* FROM T_Szerzo", -50, 50},
                        Case{u"SELECT * FROM T_Szerzo ORDER BY NINCS", -50, 50},
                        Case{u"SELECT * FROM T_Szerzo ORDER BY 12", -50, 50}}) {
    TTdbStatement& statement = NewStatement(c.text);
    EXPECT_EQ(statement.Prepare(), c.prepared) << Utf16ToUtf8(c.text);
    EXPECT_EQ(Services().LastErrorCode(), c.code) << Utf16ToUtf8(c.text);
    // A failed Prepare leaves the statement unprepared, and Execute then answers -46.
    EXPECT_FALSE(statement.IsPrepared());
    EXPECT_EQ(statement.Execute(), -46);
  }
  TTdbStatement& syntax = *FStatements.emplace_back(std::make_unique<TTdbStatement>(Catalog()));
  // WHERE follows FROM with no table. It starts on row 2 at column 6: F, R, O, M and the space
  // take columns 1 to 5. No command is kept.
  EXPECT_EQ(syntax.SetText(u"SELECT NEV\nFROM WHERE"), -59);
  EXPECT_EQ(syntax.LastErrorRow(), 2);
  EXPECT_EQ(syntax.LastErrorCol(), 6);
  EXPECT_EQ(syntax.Commands().Count(), 0);
}

TEST_F(StatementQuery, AStatementIsPreparedAgainAfterAFailureOrAnUnprepare) {
  // T_Later does not exist yet, so Execute answers -46 and Prepare fails.
  TTdbStatement& statement = NewStatement(u"SELECT T.NEV, M.CIM FROM T_Szerzo T, T_Later M WHERE T.NEV = M.SZERZO");
  EXPECT_EQ(statement.Execute(), -46);
  EXPECT_LT(statement.Prepare(), 0);
  Run(u"CREATE TABLE T_Later (SZERZO VARCHAR(150), CIM VARCHAR(60))");
  Run(u"INSERT INTO T_Later VALUES ('" + AnsiToUtf16(RowName(0, 4)) + u"', 'Versek')");
  // Two rounds show that Prepare works again after Unprepare. The cursors are cleared before each
  // Unprepare.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(statement.Prepare(), 0) << LastError(*FSession);
    ASSERT_EQ(statement.Execute(), 0) << LastError(*FSession);
    EXPECT_EQ(Column(statement, 2), std::vector<std::string>{"Versek"}) << round;
    FCursors.clear();
    statement.Unprepare();
  }
}

// A command that raises what no engine code raises.
class RaisingCommand final : public TTdbDdlCommand {
public:
  // inPrepare picks where the exception is thrown: in CreateResult during Prepare, or in Execute.
  RaisingCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> tree, bool inPrepare)
      : TTdbDdlCommand(catalog, std::move(tree)), FInPrepare(inPrepare) {}
  int16_t CreateResult(TTdbSqlVariableList&) override {
    if (FInPrepare) throw std::out_of_range("a field number out of range");
    return 0;
  }
  // Execute throws on every call.
  int32_t Execute() override { throw std::runtime_error("the disk went away"); }

private:
  bool FInPrepare;
};

TEST_F(StatementQuery, ExceptionsOfOtherKindsBecomeError52WithTheirText) {
  for (const bool inPrepare : {true, false}) {
    TTdbStatement& statement = NewStatement(u"SELECT NEV FROM T_Szerzo");
    // The tree is cloned before Clear discards the parsed command, and is handed to the
    // replacement.
    auto tree = statement.Commands().GetCommand(0).SqlCommand().Clone();
    statement.Commands().Clear();
    statement.Commands().Add(std::make_unique<RaisingCommand>(Catalog(), std::move(tree), inPrepare));
    if (inPrepare) {
      // An exception of another kind during Prepare answers -52, with Unknown error: followed by
      // the exception's text as the message.
      EXPECT_EQ(statement.Prepare(), -52);
      EXPECT_EQ(Services().LastErrorMsg(), u"Unknown error: a field number out of range");
    } else {
      ASSERT_EQ(statement.Prepare(), 0);
      // The same during Execute answers -60, with last error code 52 and the same message form.
      EXPECT_EQ(statement.Execute(), -60);
      EXPECT_EQ(Services().LastErrorCode(), 52);
      EXPECT_EQ(Services().LastErrorMsg(), u"Unknown error: the disk went away");
    }
  }
}

}  // namespace
}  // namespace lyravox::test
