#pragma once

// The call interface as a program sees it: sessions on new databases in a scratch
// directory, SQL run through statement handles, and the last error as text. Everything
// goes through the C calls.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "components/c_api/include/lyravox/tdb.h"
#include "engine/platform/scratch_directory.h"
#include "platform/text/utf16.h"

namespace lyravox::test {

class CApiTest : public testing::Test {
protected:
  void TearDown() override {
    for (const TdbSessHdl sessHdl : FSessions) TdbSessDelete(sessHdl);
  }

  // A new session, deleted when the test ends.
  TdbSessHdl NewSession() {
    const int32_t sessHdl = TdbCreateSession(u"");
    EXPECT_GT(sessHdl, 0);
    if (sessHdl > 0) FSessions.push_back(sessHdl);
    return sessHdl;
  }
  // The path of a database named name in the scratch directory.
  std::u16string PathOf(std::string_view name) const { return Utf8ToUtf16(FScratch / std::string(name)); }
  // A session on a new, empty, unmanaged container (or directory) database.
  TdbSessHdl OpenNewDatabase(std::string_view name = "Data.tdbd", int32_t type = TDB_DB_SINGLE_FILE) {
    const TdbSessHdl sessHdl = NewSession();
    const std::u16string path = PathOf(name);
    EXPECT_EQ(TdbSessCreateDatabase(sessHdl, type, path.c_str(), TDB_UNMANAGED, temNone, u""), TDB_OK)
        << LastError(sessHdl);
    EXPECT_EQ(TdbSessOpenDb(sessHdl, path.c_str(), u"", u"", 0, 0), TDB_OK) << LastError(sessHdl);
    return sessHdl;
  }

  // Runs SQL text through a new statement: what TdbStmtExecute answers (the rows
  // affected), or the first failure, whose error Failure() then tells (the calls that
  // delete the statement clear it from the session).
  static int32_t Exec(TdbSessHdl sessHdl, std::u16string_view sql) {
    return Run(sessHdl, sql, TDB_CURSOR_STATIC, false);
  }
  // A table handle on the rows of a query (the statement is gone again), or the failure.
  static int32_t Query(TdbSessHdl sessHdl, std::u16string_view sql, int32_t cursorType = TDB_CURSOR_STATIC) {
    return Run(sessHdl, sql, cursorType, true);
  }
  // The last failure of Exec or Query on this thread.
  static const std::string& Failure() { return FailureText(); }

  // The session's last error: "code message".
  static std::string LastError(TdbSessHdl sessHdl) {
    int32_t code = 0;
    TdbChar message[512];
    if (TdbSessGetLastError(sessHdl, &code, message, 512) < 0) return "(no session)";
    return std::to_string(code) + " " + Utf16ToUtf8(message);
  }
  static int32_t LastErrorCode(TdbSessHdl sessHdl) {
    int32_t code = 0;
    TdbSessGetLastError(sessHdl, &code, nullptr, 0);
    return code;
  }

  ScratchDirectory FScratch;
  std::vector<TdbSessHdl> FSessions;

private:
  static std::string& FailureText() {
    thread_local std::string text;
    return text;
  }
  static int32_t Run(TdbSessHdl sessHdl, std::u16string_view sql, int32_t cursorType, bool rows) {
    const TdbStmtHdl stmtHdl = TdbSessCreateStatement(sessHdl);
    if (stmtHdl <= 0) return stmtHdl;
    const std::u16string text(sql);
    int32_t result = TdbStmtSetSqlText(stmtHdl, text.c_str());
    if (result >= 0) result = TdbStmtPrepare(stmtHdl, cursorType);
    if (result >= 0) result = TdbStmtExecute(stmtHdl);
    if (result >= 0 && rows) result = TdbStmtCreateResultTableHdl(stmtHdl);
    FailureText() = result < 0 ? LastError(sessHdl) : std::string();
    TdbStmtDelete(stmtHdl);
    return result;
  }
};

}  // namespace lyravox::test
