/*
 * Tests of the engine exception types. ETdbEngine turns a message code and its arguments into text
 * through the message table, keeps ready-made texts as given, and reports them through what() in
 * UTF-8. ETdbCompilerError adds the place of a compile error. TdbCheck and TdbCheckNonCritical
 * pass non-negative results through and raise negative ones.
 */
#include "tables/errors/engine_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lyravox {
namespace {

TEST(EngineError, FormatsTheTemplateOfItsCode) {
  const ETdbEngine error(47, u"NEV");
  EXPECT_EQ(error.Code(), 47);
  EXPECT_EQ(error.Message(), u"\"NEV\" does not accept NULL values");
  EXPECT_STREQ(error.what(), "\"NEV\" does not accept NULL values");
}

// When the arguments do not fit the placeholders, the message is the template unchanged rather
// than a new error. The first case gives one string for two %s; the second gives a string where %d
// expects a number.
TEST(EngineError, ArgumentsThatDoNotFitLeaveTheRawTemplate) {
  const ETdbEngine tooFew(56, {u")"});
  EXPECT_EQ(tooFew.Code(), 56);
  EXPECT_EQ(tooFew.Message(), u"\"%s\" expected but \"%s\" found");

  const ETdbEngine wrongType(189, {u"x", int64_t{1}, int64_t{2}});
  EXPECT_EQ(wrongType.Message(),
            u"String type has a length of %d, which is outside the allowed range of %d to %d");
}

// kTdbNonCriticalCode takes no text from the table. Its argument is dropped and a fixed text,
// closed by a parenthesis, is used instead.
TEST(EngineError, NonCriticalCodeIgnoresTheTable) {
  const ETdbEngine error(kTdbNonCriticalCode, u"ignored");
  const std::u16string& message = error.Message();
  EXPECT_EQ(message.rfind(u"Non-critical internal DirirIR exception (This exception is not "
                          u"visible outside the debugger.",
                          0),
            0u);
  EXPECT_EQ(message.back(), u')');
  EXPECT_NE(message.find(u"safely be ignored in the development environment"), std::u16string::npos);
}

TEST(EngineError, ReadyMadeMessageIsKept) {
  const ETdbEngine error = ETdbEngine::CreateMsg(88, u"Table \"T_Szerzo\" not found");
  EXPECT_EQ(error.Code(), 88);
  EXPECT_EQ(error.Message(), u"Table \"T_Szerzo\" not found");
}

TEST(EngineError, WhatIsUtf8) {
  const ETdbEngine error(190);
  EXPECT_STREQ(error.what(), "Ung\xC3\xBCltige Relationstabelle");
}

TEST(EngineError, CompilerErrorKeepsItsPlace) {
  const std::vector<TdbFormatArg> args{u"FORM"};
  const ETdbCompilerError error(50, args, 7, 2, u"select FORM from T", u"SQL command");
  EXPECT_EQ(error.Message(), u"Unknown identifier \"FORM\"");
  EXPECT_EQ(error.ErrorCharNo(), 7);
  EXPECT_EQ(error.ErrorLineNo(), 2);
  EXPECT_EQ(error.ErrorLine(), u"select FORM from T");
  EXPECT_EQ(error.ErrorUnitName(), u"SQL command");
}

// Zero and positive results return unchanged. A negative one is raised with its code negated, so
// -88 with its argument becomes code 88 with the table name filled in. INT16_MIN is raised as
// kTdbUnknownErrorCode.
TEST(EngineError, CheckPassesResultsAndRaisesFailures) {
  EXPECT_EQ(TdbCheck(0), 0);
  EXPECT_EQ(TdbCheck(17), 17);
  try {
    TdbCheck(-88, {u"T_Szerzo"});
    FAIL() << "a negative result must raise";
  } catch (const ETdbEngine& error) {
    EXPECT_EQ(error.Code(), 88);
    EXPECT_EQ(error.Message(), u"Table \"T_Szerzo\" not found");
  }
  try {
    TdbCheck(INT16_MIN);
    FAIL() << "a negative result must raise";
  } catch (const ETdbEngine& error) {
    EXPECT_EQ(error.Code(), kTdbUnknownErrorCode);
  }
}

// Any negative result is raised as kTdbNonCriticalCode, whatever its own code, here -124.
TEST(EngineError, NonCriticalCheckRaisesTheNonCriticalCode) {
  EXPECT_EQ(TdbCheckNonCritical(3), 3);
  try {
    TdbCheckNonCritical(-124);
    FAIL() << "a negative result must raise";
  } catch (const ETdbEngine& error) {
    EXPECT_EQ(error.Code(), kTdbNonCriticalCode);
  }
}

}  // namespace
}  // namespace lyravox
