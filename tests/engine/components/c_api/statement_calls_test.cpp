// The statement calls through the C interface: the statement list and its handles,
// SQL text, parameters and results, and what closing a session takes with it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "c_api_fixture.h"

namespace lyravox::test {
namespace {

const std::vector<std::pair<const char*, std::function<int32_t(TdbStmtHdl)>>>& StatementCalls() {
  static const std::vector<std::pair<const char*, std::function<int32_t(TdbStmtHdl)>>> calls = {
      {"SetSqlText", [](TdbStmtHdl h) { return TdbStmtSetSqlText(h, u"select 1 from T"); }},
      {"GetErrorPos", [](TdbStmtHdl h) { int32_t r, c; return TdbStmtGetErrorPos(h, &r, &c); }},
      {"ClearParams", [](TdbStmtHdl h) { return TdbStmtClearParams(h); }},
      {"AddParam", [](TdbStmtHdl h) { return TdbStmtAddParam(h, u"P", 16, 4); }},
      {"SetParam", [](TdbStmtHdl h) { return TdbStmtSetParam(h, u"P", u"1", 1); }},
      {"Prepare", [](TdbStmtHdl h) { return TdbStmtPrepare(h, TDB_CURSOR_STATIC); }},
      {"Execute", [](TdbStmtHdl h) { return TdbStmtExecute(h); }},
      {"CreateResultTableHdl", [](TdbStmtHdl h) { return TdbStmtCreateResultTableHdl(h); }},
      {"Unprepare", [](TdbStmtHdl h) { return TdbStmtUnprepare(h); }},
      {"Delete", [](TdbStmtHdl h) { return TdbStmtDelete(h); }},
  };
  return calls;
}

// Each bad handle must be refused by the handle check itself, before it reaches any session,
// because the fixed arguments of StatementCalls give no other reason to fail.
TEST_F(CApiTest, EveryStatementCallAnswersMinus104ForAHandleThatNamesNoStatement) {
  const TdbSessHdl sessHdl = OpenNewDatabase();
  const TdbStmtHdl deleted = TdbSessCreateStatement(sessHdl);
  ASSERT_GT(deleted, 0);
  ASSERT_EQ(TdbStmtDelete(deleted), TDB_OK);
  // A failed open first stores an error in the session, so the final check can show that no
  // refused statement call overwrote it.
  ASSERT_EQ(TdbSessOpenTable(sessHdl, u"Missing", u"", TDB_RIGHTS_ALL, 0, 0), TDB_ERR_CANNOT_OPEN_TABLE);
  const std::string error = LastError(sessHdl);
  // Zero and negative numbers, a handle freed by Delete, 255 (the top slot, never created here),
  // 256 and 257 just past the list, and numbers far outside it are all expected to answer the same
  // code.
  for (const int32_t handle : {0, -1, deleted, 255, 256, 257, 65536, INT32_MIN, INT32_MAX}) {
    for (const auto& [name, call] : StatementCalls()) {
      EXPECT_EQ(call(handle), TDB_ERR_INVALID_STATEMENT) << name << " with handle " << handle;
    }
  }
  // Nothing was stored in the session.
  EXPECT_EQ(LastError(sessHdl), error);
}

// The statement list belongs to the process, not to a session: both sessions draw their numbers
// from the same 255 slots.
TEST_F(CApiTest, TheStatementListHolds255AndGivesTheLowestFreedHandleBack) {
  const TdbSessHdl first = OpenNewDatabase("First.tdbd");
  const TdbSessHdl second = OpenNewDatabase("Second.tdbd");
  std::vector<TdbStmtHdl> handles;
  for (int i = 0; i < 255; ++i) {
    const TdbStmtHdl stmtHdl = TdbSessCreateStatement(i % 2 == 0 ? first : second);
    // With the list empty at the start, the i-th create answers i + 1 whichever session asks, so i
    // = 6 on the first session gives 7.
    ASSERT_EQ(stmtHdl, i + 1);
    handles.push_back(stmtHdl);
  }
  // The 256th, in either session, finds no room.
  EXPECT_EQ(TdbSessCreateStatement(first), TDB_ERR_OUT_OF_MEMORY);
  EXPECT_EQ(TdbSessCreateStatement(second), TDB_ERR_OUT_OF_MEMORY);
  // Handle 200 was made by the second session (i = 199 is odd) and 7 by the first (i = 6), so the
  // reuse below shows that a freed number goes to whichever session asks next.
  ASSERT_EQ(TdbStmtDelete(200), TDB_OK);
  ASSERT_EQ(TdbStmtDelete(7), TDB_OK);
  // The lowest free number comes back first: 7 goes to the second session even though it was freed
  // after 200.
  EXPECT_EQ(TdbSessCreateStatement(second), 7);
  EXPECT_EQ(TdbSessCreateStatement(first), 200);
  // Both freed slots are taken again, so the list is full once more.
  EXPECT_EQ(TdbSessCreateStatement(first), TDB_ERR_OUT_OF_MEMORY);
  // The vector still holds all 255 numbers, and 7 and 200 now name the reused statements, so every
  // slot is freed.
  for (const TdbStmtHdl stmtHdl : handles) EXPECT_EQ(TdbStmtDelete(stmtHdl), TDB_OK);
}

TEST_F(CApiTest, TextThatDoesNotParseAnswersMinus59WithItsPlace) {
  const TdbSessHdl sessHdl = OpenNewDatabase();
  const TdbStmtHdl stmtHdl = TdbSessCreateStatement(sessHdl);
  ASSERT_GT(stmtHdl, 0);
  // The misspelt keyword sits on the second line of the text, which the row check below relies on.
  EXPECT_EQ(TdbStmtSetSqlText(stmtHdl, u"select *\nfrom T wher A = 1"), TDB_ERR_SQL_SYNTAX);
  EXPECT_EQ(LastErrorCode(sessHdl), -56) << LastError(sessHdl);
  int32_t row = 0;
  int32_t col = 0;
  ASSERT_EQ(TdbStmtGetErrorPos(stmtHdl, &row, &col), TDB_OK);
  // Rows are counted from 1, so the second line of the text answers 2.
  EXPECT_EQ(row, 2);
  EXPECT_GT(col, 1);
  // Preparing after the text was refused, here with cursor kind 7, answers the general engine
  // error and stores a code of its own in the session.
  EXPECT_EQ(TdbStmtPrepare(stmtHdl, 7), TDB_ERR_ENGINE);
  EXPECT_EQ(LastErrorCode(sessHdl), -49) << LastError(sessHdl);
  EXPECT_EQ(TdbStmtDelete(stmtHdl), TDB_OK);
}

TEST_F(CApiTest, ParametersTakeTextNullAndBytes) {
  const TdbSessHdl sessHdl = OpenNewDatabase();
  ASSERT_EQ(Exec(sessHdl, u"create table T (N integer, S varchar(20), B longvarbinary)"), 0) << Failure();
  const TdbStmtHdl insert = TdbSessCreateStatement(sessHdl);
  ASSERT_EQ(TdbStmtSetSqlText(insert, u"insert into T values (:N, :S, :B)"), TDB_OK) << LastError(sessHdl);
  // B is declared as a blob before Prepare, and declaring the same name a second time is refused
  // with an engine error.
  ASSERT_EQ(TdbStmtAddParam(insert, u"B", TDB_TYPE_BLOB, 0), TDB_OK) << LastError(sessHdl);
  EXPECT_EQ(TdbStmtAddParam(insert, u"B", TDB_TYPE_BLOB, 0), TDB_ERR_ENGINE);
  EXPECT_EQ(LastErrorCode(sessHdl), -71) << LastError(sessHdl);
  ASSERT_EQ(TdbStmtPrepare(insert, TDB_CURSOR_STATIC), TDB_OK) << LastError(sessHdl);
  // Bytes: a zero character, then the bytes (size counts the two bytes of the zero).
  struct {
    TdbChar zero = 0;
    uint8_t bytes[4] = {0x00, 0xFF, 0x10, 0x7F};
  } blob;
  // Six bytes means no padding, so the size passed to SetParam covers exactly the zero character
  // and the four bytes.
  static_assert(sizeof(blob) == 6);
  const std::vector<std::tuple<std::u16string, std::u16string, int32_t>> rows = {
      {u"42", u"forty-two and more", 9}, {u"7", u"", -1}};
  for (const auto& [number, text, textSize] : rows) {
    // Values are cleared before each row so that nothing set for the previous row carries over.
    ASSERT_EQ(TdbStmtClearParams(insert), TDB_OK);
    ASSERT_EQ(TdbStmtSetParam(insert, u"N", number.c_str(), static_cast<int32_t>(number.size())), TDB_OK)
        << LastError(sessHdl);
    ASSERT_EQ(TdbStmtSetParam(insert, u"S", text.c_str(), textSize), TDB_OK) << LastError(sessHdl);
    ASSERT_EQ(TdbStmtSetParam(insert, u"B", &blob.zero, static_cast<int32_t>(sizeof(blob))), TDB_OK)
        << LastError(sessHdl);
    ASSERT_EQ(TdbStmtExecute(insert), 1) << LastError(sessHdl);
  }
  EXPECT_EQ(TdbStmtSetParam(insert, u"Unknown", u"1", 1), TDB_ERR_ENGINE);
  EXPECT_EQ(LastErrorCode(sessHdl), -50) << LastError(sessHdl);
  // A negative size other than -1 is refused.
  EXPECT_EQ(TdbStmtSetParam(insert, u"N", u"1", -2), TDB_ERR_ENGINE);
  EXPECT_EQ(TdbStmtDelete(insert), TDB_OK);

  // What went in, counted by conditions on each value (an update answers the rows it
  // touched).
  for (const auto& [condition, count] : std::vector<std::pair<std::u16string, int>>{
           {u"N = 42 and S = 'forty-two'", 1},
           {u"N = 7 and S is null", 1},
           {u"B is not null", 2},
       }) {
    // N = N changes nothing, so the count Exec answers is just the number of rows matching the
    // condition.
    EXPECT_EQ(Exec(sessHdl, u"update T set N = N where " + condition), count)
        << Utf16ToUtf8(condition) << ": " << Failure();
  }
}

TEST_F(CApiTest, AStatementWithoutRowsMakesNoTableHandle) {
  const TdbSessHdl sessHdl = OpenNewDatabase();
  ASSERT_EQ(Exec(sessHdl, u"create table T (N integer)"), 0) << Failure();
  const TdbStmtHdl stmtHdl = TdbSessCreateStatement(sessHdl);
  ASSERT_EQ(TdbStmtSetSqlText(stmtHdl, u"insert into T values (1)"), TDB_OK);
  ASSERT_EQ(TdbStmtPrepare(stmtHdl, TDB_CURSOR_LIVE), TDB_OK) << LastError(sessHdl);
  ASSERT_EQ(TdbStmtExecute(stmtHdl), 1) << LastError(sessHdl);
  // A statement that yields no rows answers 0 here instead of a table handle.
  EXPECT_EQ(TdbStmtCreateResultTableHdl(stmtHdl), 0);
  // Nothing was allocated: the next table handle is the first.
  const int32_t tableHdl = Query(sessHdl, u"select N from T order by N");
  // The new query's handle is 1 only if CreateResultTableHdl took no table slot.
  EXPECT_EQ(tableHdl, 1) << Failure();
  EXPECT_EQ(TdbStmtDelete(stmtHdl), TDB_OK);
  EXPECT_EQ(TdbTableDelete(tableHdl), TDB_OK);
}

TEST_F(CApiTest, ClosingOrDeletingASessionTakesItsStatementsAndTableHandlesOnly) {
  // The same checks run once with CloseDb and once with Delete, each time on fresh containers.
  for (const bool deleteSession : {false, true}) {
    const TdbSessHdl closing = OpenNewDatabase(deleteSession ? "A1.tdbd" : "A2.tdbd");
    const TdbSessHdl staying = OpenNewDatabase(deleteSession ? "B1.tdbd" : "B2.tdbd");
    for (const TdbSessHdl sessHdl : {closing, staying}) {
      ASSERT_EQ(Exec(sessHdl, u"create table T (N integer)"), 0) << Failure();
      ASSERT_EQ(Exec(sessHdl, u"insert into T values (5)"), 1) << Failure();
    }
    const TdbStmtHdl closingStmt = TdbSessCreateStatement(closing);
    const TdbStmtHdl stayingStmt = TdbSessCreateStatement(staying);
    ASSERT_EQ(TdbStmtSetSqlText(closingStmt, u"select * from T"), TDB_OK);
    // The closing session's statement is prepared, so the check after closing covers a statement
    // already bound to that catalog.
    ASSERT_EQ(TdbStmtPrepare(closingStmt, TDB_CURSOR_STATIC), TDB_OK) << LastError(closing);
    const int32_t closingTable = Query(closing, u"select * from T");
    const int32_t stayingTable = Query(staying, u"select * from T");
    ASSERT_GT(closingTable, 0);
    ASSERT_GT(stayingTable, 0);

    if (deleteSession) {
      ASSERT_EQ(TdbSessDelete(closing), TDB_OK);
    } else {
      ASSERT_EQ(TdbSessCloseDb(closing), TDB_OK);
    }
    // A prepared statement on the closed catalog would reach freed relations.
    EXPECT_EQ(TdbStmtExecute(closingStmt), TDB_ERR_INVALID_STATEMENT);
    EXPECT_EQ(TdbTableDelete(closingTable), TDB_ERR_INVALID_TABLE);
    // Statements and tables of the other session keep working after the close or delete.
    EXPECT_EQ(TdbStmtSetSqlText(stayingStmt, u"select * from T"), TDB_OK);
    EXPECT_EQ(TdbStmtDelete(stayingStmt), TDB_OK);
    EXPECT_EQ(TdbTableDelete(stayingTable), TDB_OK);
  }
}

}  // namespace
}  // namespace lyravox::test
