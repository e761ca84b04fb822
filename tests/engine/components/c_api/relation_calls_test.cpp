// The relation calls through the C interface: relation handles that name no open
// relation, and what an open one tells.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "c_api_fixture.h"

namespace lyravox::test {
namespace {

// A table is opened by name so that one real relation handle exists beside the handles that must
// name nothing; the test then shows that refusing those handles leaves the real one working.
TEST_F(CApiTest, EveryRelationCallAnswersMinus17ForAHandleThatNamesNoRelation) {
  const TdbSessHdl sessHdl = OpenNewDatabase();
  ASSERT_EQ(Exec(sessHdl, u"create table T (N integer)"), 0) << Failure();
  // What the statement opened goes, so that the table opens by name here.
  ASSERT_EQ(TdbSessCloseUnneededTables(sessHdl), TDB_OK);
  const int32_t open = TdbSessOpenTable(sessHdl, u"T", u"", TDB_RIGHTS_ALL, 0, 0);
  ASSERT_GT(open, 0) << LastError(sessHdl);
  const TdbSessHdl notOpen = NewSession();
  // Relation handles carry their session in steps of 256, so session 1 owns the numbers from 0 up
  // and session 2 those from 256 up; base is the first number of this session's range.
  const int32_t base = (sessHdl - 1) * 256;
  const std::vector<std::pair<const char*, std::function<int32_t(TdbRltnHdl)>>> calls = {
      {"RecordCount", TdbRltnRecordCount},
      {"ActivateEditLocks", [](TdbRltnHdl h) { return TdbRltnActivateEditLocks(h, 1); }},
      {"GetTableInfo", [](TdbRltnHdl h) { TTdbTableInfo i; return TdbRltnGetTableInfo(h, &i); }},
      {"GetIndexNames", [](TdbRltnHdl h) { TdbChar b[8]; return TdbRltnGetIndexNames(h, b, 8); }},
      {"TdbTableCreate", [](TdbRltnHdl h) { return TdbTableCreate(h, u"T"); }},
  };
  // Each of these names no open relation: zero and negative numbers, the two ends of this
  // session's range, the number just past the open relation, a number in the range of a session
  // with nothing open, numbers far past any session, and the limits of int32_t.
  for (const int32_t handle : {0, -1, base, base + 255, open + 1, base + 254, (notOpen - 1) * 256 + 1,
                               99 * 256 + 1, 100 * 256 + 1, INT32_MIN, INT32_MAX}) {
    for (const auto& [name, call] : calls) {
      EXPECT_EQ(call(handle), TDB_ERR_INVALID_RELATION) << name << " with handle " << handle;
    }
  }
  // The refusals store no error in the session that owns the range: its last error is still the
  // one the successful open left.
  EXPECT_EQ(LastErrorCode(sessHdl), 0);
  // After all the bad handles the real one still answers, with 0 rows for the empty table.
  EXPECT_EQ(TdbRltnRecordCount(open), 0);
}

TEST_F(CApiTest, RelationsOpenByNameAndAreFoundAgain) {
  const TdbSessHdl sessHdl = OpenNewDatabase();
  ASSERT_EQ(Exec(sessHdl, u"create table Books (Title varchar(40))"), 0) << Failure();
  ASSERT_EQ(Exec(sessHdl, u"insert into Books values ('One')"), 1) << Failure();
  ASSERT_EQ(Exec(sessHdl, u"insert into Books values ('Two')"), 1) << Failure();
  ASSERT_EQ(TdbSessCloseUnneededTables(sessHdl), TDB_OK);
  // Closing the unneeded tables dropped what the statements had opened, so nothing named Books is
  // found before the open.
  EXPECT_EQ(TdbSessFindRltnHdl(sessHdl, u"Books"), 0);
  const int32_t rltnHdl = TdbSessOpenTable(sessHdl, u"Books", u"", TDB_RIGHTS_ALL, 0, 0);
  ASSERT_GT(rltnHdl, 0) << LastError(sessHdl);
  // Open already: refused, the reason stored.
  EXPECT_EQ(TdbSessOpenTable(sessHdl, u"Books", u"", TDB_RIGHTS_ALL, 0, 0), TDB_ERR_CANNOT_OPEN_TABLE);
  // The code answered and the code stored differ: the call answers TDB_ERR_CANNOT_OPEN_TABLE,
  // while -35 is what the engine stored as the reason.
  EXPECT_EQ(LastErrorCode(sessHdl), -35) << LastError(sessHdl);
  // The handle's range tells its session: with session 1 any handle from 0 to 255 divides to 0,
  // plus 1 gives 1.
  EXPECT_EQ(rltnHdl / 256 + 1, sessHdl);
  EXPECT_EQ(TdbSessFindRltnHdl(sessHdl, u"Books"), rltnHdl);
  EXPECT_EQ(TdbSessFindRltnHdl(sessHdl, u"Nothing"), 0);
  EXPECT_EQ(TdbRltnRecordCount(rltnHdl), 2);
  TTdbTableInfo info{};
  ASSERT_EQ(TdbRltnGetTableInfo(rltnHdl, &info), TDB_OK);
  EXPECT_NE(std::u16string(info.FileName).find(u"Books"), std::u16string::npos);
  EXPECT_GT(info.Level, 0);
  EXPECT_EQ(TdbRltnActivateEditLocks(rltnHdl, 0), TDB_OK);
  EXPECT_EQ(TdbSessOpenTable(sessHdl, u"Nothing", u"", TDB_RIGHTS_ALL, 0, 0), TDB_ERR_CANNOT_OPEN_TABLE);
  EXPECT_NE(LastErrorCode(sessHdl), 0);
  // A relation handle of another session's number, or of a closed relation, names nothing.
  EXPECT_EQ(TdbRltnRecordCount(rltnHdl + 256), TDB_ERR_INVALID_RELATION);
  // The next number in the same range was never opened, so it names nothing either.
  EXPECT_EQ(TdbRltnRecordCount(rltnHdl + 1), TDB_ERR_INVALID_RELATION);
  EXPECT_EQ(TdbSessRemoveTable(sessHdl, u"Books"), TDB_OK) << LastError(sessHdl);
  // Removing the table from the session is not enough; only closing the unneeded tables lets the
  // relation go, after which the old handle names nothing.
  EXPECT_EQ(TdbSessCloseUnneededTables(sessHdl), TDB_OK);
  EXPECT_EQ(TdbSessFindRltnHdl(sessHdl, u"Books"), 0);
  EXPECT_EQ(TdbRltnRecordCount(rltnHdl), TDB_ERR_INVALID_RELATION);
}

}  // namespace
}  // namespace lyravox::test
