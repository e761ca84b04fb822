/*
 * Tests of TTdbServices, which keeps a station's last engine error (code, message and place) and
 * answers it negated. It also turns that error back into an exception, names the station by a
 * random nonzero number, and writes numbered log files in its private directory. The fixture
 * points the private directory at a scratch folder before each test, and ReadLog reads what the
 * log left there. The getrandom override below lets one test force zero draws.
 */
#include "tables/errors/services.h"

#include "engine/platform/scratch_directory.h"

#include <gtest/gtest.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// How many of the next draws from the kernel's random pool come back as 0, which the
// real pool shows once in four billion draws.
std::atomic<int> gZeroDraws{0};

}  // namespace

// Every getrandom of this program comes here first.
extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
  // While gZeroDraws is positive, each call zero-fills the buffer, claims the full length and
  // counts down. Otherwise the request goes straight to the kernel through syscall, since calling
  // getrandom here would come back into this function.
  if (gZeroDraws > 0) {
    --gZeroDraws;
    std::memset(buffer, 0, length);
    return static_cast<ssize_t>(length);
  }
  return syscall(SYS_getrandom, buffer, length, flags);
}

namespace lyravox {
namespace {

namespace fs = std::filesystem;

// A services object whose private directory is a fresh folder of this test.
class Services : public testing::Test {
protected:
  // Runs before each test, so every log that a test opens is written into the scratch folder.
  void SetUp() override { FServices.SetPrivateDir(std::u16string(FDir.u16string())); }

  fs::path LogPath(int number) const {
    return FDir / TTdbLog::FileName(FServices.Station(), number);
  }
  // Reads the whole log as bytes; a log that was never created reads as an empty string.
  std::string ReadLog(int number = 1) const {
    std::ifstream in(LogPath(number), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  ScratchDirectory FScratch;
  fs::path FDir{FScratch.Path()};
  TTdbServices FServices{1};
};

// At log level 2 the error is written to the log with its code and text, and the call answers the
// code negated.
TEST_F(Services, RecordsFormatsLogsAndAnswersTheNegatedCode) {
  ASSERT_EQ(FServices.SetLogLevel(2), 0);
  EXPECT_EQ(FServices.SetLastError(47, u"NEV"), -47);
  EXPECT_EQ(FServices.LastErrorCode(), 47);
  EXPECT_EQ(FServices.LastErrorMsg(), u"\"NEV\" does not accept NULL values");
  const std::string log = ReadLog();
  EXPECT_NE(log.find("Error 47"), std::string::npos) << log;
  EXPECT_NE(log.find("\"NEV\" does not accept NULL values"), std::string::npos) << log;
}

// Code 19 is kept as the last error but is left out of the log even at level 4, the highest level
// SetLogLevel keeps.
TEST_F(Services, RecordNotFoundIsRecordedButNotLogged) {
  ASSERT_EQ(FServices.SetLogLevel(4), 0);
  EXPECT_EQ(FServices.SetLastError(19), -19);
  EXPECT_EQ(FServices.LastErrorCode(), 19);
  EXPECT_EQ(FServices.LastErrorMsg(), u"Record not found");
  EXPECT_EQ(ReadLog().find("Error 19"), std::string::npos);
}

// ETdbEngine keeps the raw template when arguments do not fit; the services object instead records
// the template behind a prefix marking it invalid.
TEST_F(Services, TemplateThatDoesNotFitIsRecordedAsInvalid) {
  EXPECT_EQ(FServices.SetLastError(56, {u")"}), -56);
  EXPECT_EQ(FServices.LastErrorCode(), 56);
  EXPECT_EQ(FServices.LastErrorMsg(), u"Invalid error message: \"%s\" expected but \"%s\" found");
}

// A non-critical code never replaces an error already on record. Both the code form and the
// exception form answer -88 and leave error 88 and its message in place.
TEST_F(Services, NonCriticalCodeKeepsTheErrorOnRecord) {
  FServices.SetLastError(88, u"T_Szerzo");
  EXPECT_EQ(FServices.SetLastError(kTdbNonCriticalCode, u"again"), -88);
  EXPECT_EQ(FServices.SetLastError(ETdbEngine(kTdbNonCriticalCode)), -88);
  EXPECT_EQ(FServices.LastErrorCode(), 88);
  EXPECT_EQ(FServices.LastErrorMsg(), u"Table \"T_Szerzo\" not found");
}

// With nothing on record, a non-critical code or a code of 0 is recorded as 52 with the given text
// as its argument. The answer is therefore never 0.
TEST_F(Services, NonCriticalCodeWithNothingOnRecordIsNeverSuccess) {
  EXPECT_EQ(FServices.SetLastError(kTdbNonCriticalCode, u""), -52);
  EXPECT_EQ(FServices.LastErrorCode(), 52);
  EXPECT_EQ(FServices.LastErrorMsg(), u"Unknown error: ");

  FServices.ClearLastError();
  EXPECT_EQ(FServices.SetLastError(ETdbEngine(kTdbNonCriticalCode)), -52);
  FServices.ClearLastError();
  EXPECT_EQ(FServices.SetLastError(0, u"lost"), -52);
  EXPECT_EQ(FServices.LastErrorMsg(), u"Unknown error: lost");
}

// An exception without a place leaves the error line empty. A compiler error passed through its
// base reference still brings its unit, line, line number and position, with the tab turned into a
// space.
TEST_F(Services, ExceptionsAreRecordedWithTheirPlace) {
  EXPECT_EQ(FServices.SetLastError(ETdbEngine(88, u"X")), -88);
  EXPECT_EQ(FServices.LastErrorMsg(), u"Table \"X\" not found");
  EXPECT_TRUE(FServices.LastErrorLine().empty());

  const std::vector<TdbFormatArg> args{u"FORM"};
  const ETdbCompilerError compilerError(50, args, 8, 3, u"select\tFORM", u"SQL command");
  const ETdbEngine& asEngineError = compilerError;
  EXPECT_EQ(FServices.SetLastError(asEngineError), -50);
  EXPECT_EQ(FServices.LastErrorMsg(), u"Unknown identifier \"FORM\"");
  EXPECT_EQ(FServices.LastErrorUnitName(), u"SQL command");
  EXPECT_EQ(FServices.LastErrorLine(), u"select FORM");
  EXPECT_EQ(FServices.LastErrorLineNo(), 3);
  EXPECT_EQ(FServices.LastErrorPos(), 8);
}

// Both position forms store the expression with tabs turned into spaces. SetLastErrorPos formats
// its code from the table, while SetLastErrorMsgPos takes its text ready-made.
TEST_F(Services, PositionFormsStoreTheExpressionWithoutTabs) {
  EXPECT_EQ(FServices.SetLastErrorPos(25, u"a +", true, u"a\t+", 3), -25);
  EXPECT_EQ(FServices.LastErrorMsg(), u"Syntax error in expression \"a +\"");
  EXPECT_EQ(FServices.LastErrorLine(), u"a +");
  EXPECT_EQ(FServices.LastErrorPos(), 3);

  // Without overwrite the first error stays.
  EXPECT_EQ(FServices.SetLastErrorPos(41, u"", false, u"b", 1), -25);
  EXPECT_EQ(FServices.LastErrorCode(), 25);

  EXPECT_EQ(FServices.SetLastErrorMsgPos(135, u"ready", u"x\ty", 2), -135);
  EXPECT_EQ(FServices.LastErrorMsg(), u"ready");
  EXPECT_EQ(FServices.LastErrorLine(), u"x y");
}

// CreateLastErrorExc gives null until an error is recorded, and null again after ClearLastError.
TEST_F(Services, LastErrorBecomesAnExceptionUntilCleared) {
  EXPECT_EQ(FServices.CreateLastErrorExc(), nullptr);
  FServices.SetLastError(88, u"T_Szerzo");
  const auto exc = FServices.CreateLastErrorExc();
  ASSERT_NE(exc, nullptr);
  EXPECT_EQ(exc->Code(), 88);
  EXPECT_EQ(exc->Message(), u"Table \"T_Szerzo\" not found");
  FServices.ClearLastError();
  EXPECT_EQ(FServices.LastErrorCode(), 0);
  EXPECT_EQ(FServices.CreateLastErrorExc(), nullptr);
}

TEST_F(Services, StationsAreNonZeroAndNamed) {
  const TTdbServices other(2);
  EXPECT_NE(FServices.Station(), 0u);
  EXPECT_NE(FServices.Station(), other.Station());
  EXPECT_EQ(FServices.IDName(), TdbFormat(u"%u", {int64_t{FServices.Station()}}).value());
}

// 0 marks a free slot of a lock file: a draw of 0 is drawn again.
TEST(ServicesStation, ADrawOfZeroIsDrawnAgain) {
  // Both forced zero draws are used up, which shows the constructor kept drawing until it got a
  // nonzero station number.
  gZeroDraws = 2;
  const TTdbServices services(3);
  EXPECT_EQ(gZeroDraws, 0);
  EXPECT_NE(services.Station(), 0u);
}

// An empty directory falls back to the system temporary directory, and every stored directory ends
// with a slash.
TEST_F(Services, PrivateDirDefaultsToTheTemporaryDirectory) {
  FServices.SetPrivateDir(u"");
  EXPECT_EQ(fs::path(FServices.PrivateDir()), fs::temp_directory_path() / "");
  FServices.SetPrivateDir(u"/var/x");
  EXPECT_EQ(FServices.PrivateDir(), u"/var/x/");
}

// SetLogLevel clamps 9 to 4. A message is written only when its level is at most the current one.
// Level 0 writes a closing line and ends the log.
TEST_F(Services, LogLevelsFilterLinesAndClosing) {
  ASSERT_EQ(FServices.SetLogLevel(9), 0);
  EXPECT_EQ(FServices.LogLevel(), 4);
  FServices.SetLogLevel(1);
  FServices.LogMessage(2, u"Tables", u"too detailed");
  FServices.LogMessage(1, u"Tables", u"shown");
  FServices.SetLogLevel(0);
  EXPECT_EQ(FServices.LogLevel(), 0);
  FServices.LogMessage(1, u"Tables", u"after closing");

  const std::string log = ReadLog();
  EXPECT_NE(log.find("DirirIR log file opened"), std::string::npos);
  EXPECT_NE(log.find("shown"), std::string::npos);
  EXPECT_EQ(log.find("too detailed"), std::string::npos);
  EXPECT_NE(log.find("DirirIR log file closed"), std::string::npos);
  EXPECT_EQ(log.find("after closing"), std::string::npos);
  // Level right-aligned in 2, subsystem in 20.
  EXPECT_NE(log.find(" 1               Tables shown\n"), std::string::npos) << log;
}

// Opening the log shifts each file n up to n+1, so the file at kKeptFiles is dropped and file 1
// starts fresh. No file beyond kKeptFiles is created.
TEST_F(Services, OpeningTheLogRotatesTheStationsFiles) {
  for (int number = 1; number <= TTdbLog::kKeptFiles; ++number)
    std::ofstream(LogPath(number)) << "file " << number;
  ASSERT_EQ(FServices.SetLogLevel(1), 0);
  for (int number = 2; number <= TTdbLog::kKeptFiles; ++number)
    EXPECT_EQ(ReadLog(number), "file " + std::to_string(number - 1));
  EXPECT_FALSE(fs::exists(LogPath(TTdbLog::kKeptFiles + 1)));
  EXPECT_NE(ReadLog(1).find("DirirIR log file opened"), std::string::npos);
}

// A log that cannot be created leaves the level at 0 and records error 3 with the full file path.
TEST_F(Services, LogThatCannotBeCreatedIsError3) {
  FServices.SetPrivateDir((FDir / "missing").u16string());
  EXPECT_EQ(FServices.SetLogLevel(2), -3);
  EXPECT_EQ(FServices.LogLevel(), 0);
  const std::u16string expected =
      u"Error while writing to file \"" + (FDir / "missing" / TTdbLog::FileName(FServices.Station(), 1)).u16string() + u"\"";
  EXPECT_EQ(FServices.LastErrorMsg(), expected);
}

}  // namespace
}  // namespace lyravox
