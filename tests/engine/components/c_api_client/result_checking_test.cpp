// How a component turns failed calls into exceptions, over real sessions: the engine
// error a session stores comes from opening a database that is not there.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <typeinfo>

#include "components/c_api_client/component_exceptions.h"
#include "components/c_api_client/engine_version.h"
#include "components/c_api_client/interface_errors.h"
#include "components/c_api_client/result_checking.h"
#include "c_api/c_api_fixture.h"

namespace lyravox {
namespace {

std::string Utf8(std::u16string_view text) { return Utf16ToUtf8(text); }

struct TRaised {
  const std::type_info* Type = &typeid(void);
  std::u16string Message;
  int16_t TdbError = 0;
  int16_t Reason = 0;
};

// What f raises, as the application catches it; a test fails when f returns.
template <typename F>
TRaised Raised(F f) {
  try {
    f();
    ADD_FAILURE() << "nothing was raised";
  } catch (const ZIdoruZIDizid& error) {
    return {&typeid(error), error.Message(), error.TdbError(), error.Reason()};
  } catch (const EDatabaseError& error) {
    return {&typeid(error), error.Message()};
  }
  return {};
}

class ResultCheckingTest : public test::CApiTest {
protected:
  void SetUp() override {
    FFailed = NewSession();
    FFresh = NewSession();
    // Leaves engine error 37 (file not found) in the session, as in an application
    // that opens a database that is not there.
    ASSERT_EQ(TdbSessOpenDb(FFailed, FMissing.c_str(), u"", u"", 0, 0), -58);
  }

  std::u16string FMissing = PathOf("Missing.tdbd");
  TdbSessHdl FFailed = 0;
  TdbSessHdl FFresh = 0;
};

TEST_F(ResultCheckingTest, EngineErrorsJoinWhatTheSessionStored) {
  const std::u16string stored = u"File not found or access denied: \"" + FMissing + u"\"";
  struct TCase {
    const char* Name;
    bool Failed;  // asks the session that holds engine error 37
    int32_t Code;
    std::u16string Message;
    int16_t Reason;
  };
  const TCase cases[] = {
      {"the code's message and the stored reason", true, -58,
       u"Opening: Database not found. " + stored, -37},
      {"-100 shows the stored message", true, -100,
       u"Opening: " + stored, -37},
      {"-100 with nothing stored keeps its own", false, -100,
       u"Opening: Error in DirirIR Engine", 0},
      {"nothing stored", false, -58, u"Opening: Database not found", 0},
      {"an unknown code", true, -99,
       u"Opening: Unknown error. " + stored, -37},
      {"an unknown code, nothing stored", false, 2,
       u"Opening: Unknown error", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto raised = Raised([&] { RaiseEngineError(c.Failed ? FFailed : FFresh, u"Opening", c.Code); });
    EXPECT_EQ(*raised.Type, typeid(ZIdoruZIDizid));
    EXPECT_EQ(Utf8(raised.Message), Utf8(c.Message));
    EXPECT_EQ(raised.TdbError, c.Code);
    EXPECT_EQ(raised.Reason, c.Reason);
  }
}

TEST_F(ResultCheckingTest, WithoutASessionToAskTheCodeSpeaksAlone) {
  // An invalid handle, a broken engine or a lost server: whatever the session holds is
  // not asked for, and the error is the plain database error.
  for (const int32_t code : {-101, -102, -104, -105, -106, -107, -108, -203}) {
    SCOPED_TRACE(code);
    const auto raised = Raised([&] { RaiseEngineError(FFailed, u"Reading", code); });
    EXPECT_EQ(*raised.Type, typeid(EDatabaseError));
    EXPECT_EQ(raised.Message, u"Reading: " + std::u16string(TdbInterfaceErrorMessage(code)));
  }
  // No session at all, or one that does not exist.
  for (const TdbSessHdl session : {-1, 0, 100, 256}) {
    SCOPED_TRACE(session);
    const auto raised = Raised([&] { RaiseEngineError(session, u"Opening", -58); });
    EXPECT_EQ(*raised.Type, typeid(ZIdoruZIDizid));
    EXPECT_EQ(Utf8(raised.Message), "Opening: Database not found");
    EXPECT_EQ(raised.Reason, 0);
  }
}

TEST_F(ResultCheckingTest, CheckResultRaisesOnlyForNegativeResults) {
  for (const int32_t result : {0, 1, 255, INT32_MAX})
    EXPECT_NO_THROW(CheckResult(result, FFailed, u"Opening %s", {u"Data"})) << result;

  auto raised = Raised([&] { CheckResult(-58, FFailed, u"Opening %s as %d", {FMissing, 3}); });
  EXPECT_EQ(raised.TdbError, -58);
  EXPECT_EQ(raised.Reason, -37);
  EXPECT_EQ(raised.Message.substr(0, raised.Message.find(u':')), u"Opening " + FMissing + u" as 3");

  // A text that does not fit its arguments is shown as it is; the error is not lost.
  raised = Raised([&] { CheckResult(-100, FFresh, u"Opening %d", {u"Data"}); });
  EXPECT_EQ(Utf8(raised.Message), "Opening %d: Error in DirirIR Engine");
}

TEST_F(ResultCheckingTest, ExpressionErrorsShowTheLineUpToWhereTheEngineStopped) {
  const TdbSessHdl session = OpenNewDatabase();
  const TdbStmtHdl statement = TdbSessCreateStatement(session);
  ASSERT_GT(statement, 0);
  const std::u16string sql = u"select *\nfrom Authors where Born = = 1823 and Died > 1849";
  ASSERT_EQ(TdbStmtSetSqlText(statement, sql.c_str()), -59);

  try {
    RaiseExpressionError(session, sql, -44);
    FAIL() << "nothing was raised";
  } catch (const EDirirIRExpressionError& error) {
    EXPECT_EQ(error.TdbError(), -44);
    EXPECT_EQ(error.Reason(), -56);
    EXPECT_EQ(Utf8(error.Expression()), Utf8(sql));
    // The second line, up to one character past the second "=", where parsing stopped.
    EXPECT_EQ(Utf8(error.ErrorLine()), "from Authors where Born = = ");
    EXPECT_EQ(Utf8(error.ErrorReason()), "\"<identifier>\" expected but \"=\" found");
    EXPECT_EQ(Utf8(error.Message()), "Search-condition is invalid\r\n" + Utf8(sql) +
                                         "\r\nHinter\r\nfrom Authors where Born = = \r\n" + Utf8(error.ErrorReason()));
  }

  // A line longer than an error line holds is cut at 255 characters.
  const std::u16string start = u"select * from Authors where Born = " + std::u16string(250, u' ');
  ASSERT_EQ(TdbStmtSetSqlText(statement, (start + u"= 1823").c_str()), -59);
  try {
    RaiseExpressionError(session, u"Born", -44);
    FAIL() << "nothing was raised";
  } catch (const EDirirIRExpressionError& error) {
    EXPECT_EQ(Utf8(error.ErrorLine()), Utf8(start.substr(0, 255)));
  }
  EXPECT_EQ(TdbStmtDelete(statement), 0);

  // Without a session to ask, the code's message and the expression stand alone.
  try {
    RaiseExpressionError(-1, u"ID >", -7);
    FAIL() << "nothing was raised";
  } catch (const EDirirIRExpressionError& error) {
    EXPECT_EQ(error.Reason(), 0);
    EXPECT_EQ(error.ErrorLine(), u"");
    EXPECT_EQ(Utf8(error.Message()), "Invalid expression\r\nID >\r\nHinter\r\n\r\n");
  }
}

TEST(InterfaceErrorsTest, CodesTheTableLacksAreUnknownErrors) {
  EXPECT_EQ(TdbInterfaceErrorMessage(0), u"No error");
  EXPECT_EQ(TdbInterfaceErrorMessage(-58), u"Database not found");
  EXPECT_EQ(TdbInterfaceErrorMessage(-205), u"Import failed");
  for (const int32_t code : {2, -4, -6, -65, -99, -109, -200, -206, INT32_MIN, INT32_MAX})
    EXPECT_EQ(TdbInterfaceErrorMessage(code), u"Unknown error") << code;
}

TEST(ComponentExceptionsTest, FormattedErrorsKeepATemplateThatDoesNotFit) {
  const TdbFormatArg args[] = {u"T_Szerzo", int64_t{4}};
  EXPECT_EQ(ZIdoruZIDizid(u"Table %s has %d rows", args).Message(), u"Table T_Szerzo has 4 rows");
  EXPECT_EQ(ZIdoruZIDizid(u"Table %d", args).Message(), u"Table %d");
  EXPECT_STREQ(ZIdoruZIDizid(0, 0, u"Tábla").what(), "Tábla");
}

TEST(EngineVersionTest, InterfaceAndEngineVersions) {
  EXPECT_EQ(EngineVersionText(), u"6.1.12/8.1.2");
}

}  // namespace
}  // namespace lyravox
