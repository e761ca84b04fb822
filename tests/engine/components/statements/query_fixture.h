#pragma once

// Queries on the cursor fixture's session (T_Szerzo with ten lexicon-shaped rows,
// the empty T_Ures, T_Jegyzet, T_Mu): prepared and executed, their result read through
// a cursor as the call interface reads it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cursors/cursor_fixture.h"
#include "sql/statements/statement.h"

namespace lyravox::test {

class QueryTest : public CursorTest {
protected:
  void TearDown() override {
    FCursors.clear();
    FStatements.clear();
    CursorTest::TearDown();
  }

  // A statement of the session given the text; fails the test on a syntax error.
  TTdbStatement& NewStatement(std::u16string_view text, TTdbCursorType cursorType = TTdbCursorType::tctLiveResult) {
    FStatements.push_back(std::make_unique<TTdbStatement>(Catalog()));
    TTdbStatement& statement = *FStatements.back();
    statement.SetRequestedCursorType(cursorType);
    EXPECT_EQ(statement.SetText(text), 0) << LastError(*FSession);
    return statement;
  }
  // Prepared and executed; fails the test when either fails.
  TTdbStatement& Run(std::u16string_view text, TTdbCursorType cursorType = TTdbCursorType::tctLiveResult) {
    TTdbStatement& statement = NewStatement(text, cursorType);
    EXPECT_GE(statement.Prepare(), 0) << LastError(*FSession);
    EXPECT_GE(statement.Execute(), 0) << LastError(*FSession);
    return statement;
  }
  // A cursor on the statement's result, in the order the statement names.
  TTdbCursor& ResultCursor(TTdbStatement& statement) {
    TTdbCursor& cursor = OpenCursor(statement.GetResultRltnIdx());
    const int16_t indexNo = statement.GetResultIndexNo();
    if (indexNo >= 0 && indexNo < 128) {
      EXPECT_EQ(cursor.SetIndex(cursor.Relation().GetIndexName(indexNo), false), 0) << LastError(*FSession);
    }
    return cursor;
  }
  // The texts of a column of every row of the result, in its order.
  std::vector<std::string> Column(TTdbStatement& statement, int16_t fieldNo) {
    TTdbCursor& cursor = ResultCursor(statement);
    std::vector<std::string> values;
    for (int16_t result = cursor.First(); result == 1 || result == 0; result = cursor.Next()) {
      std::string value;
      if (cursor.Accessor().GetAsString(fieldNo, value) < 0) value = "<error>";
      values.push_back(value);
    }
    return values;
  }

  std::vector<std::unique_ptr<TTdbStatement>> FStatements;
};

}  // namespace lyravox::test
