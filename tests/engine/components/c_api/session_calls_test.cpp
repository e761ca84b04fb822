// The session calls through the C interface: handles that name no session, sessions
// that are not open, opening and its failures, the last error and the outputs bounded
// by their buffers.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "c_api_fixture.h"
#include "components/session/local_session.h"
#include "components/session/session_list.h"

namespace lyravox::test {
namespace {

// Every session call, with arguments that would be fine for a good handle.
const std::vector<std::pair<const char*, std::function<int32_t(TdbSessHdl)>>>& SessionCalls() {
  // Built once on first use and shared by the tests; each call gets arguments that would be fine
  // on a good handle, so only the handle can decide its answer.
  static const std::vector<std::pair<const char*, std::function<int32_t(TdbSessHdl)>>> calls = {
      {"GetDefaultNetParams", [](TdbSessHdl h) { TTdbNetParams p; return TdbSessGetDefaultNetParams(h, &p); }},
      {"SetNetParams", [](TdbSessHdl h) { TTdbNetParams p{}; p.StationNo = 7; return TdbSessSetNetParams(h, &p); }},
      {"SetPasswordCallback", [](TdbSessHdl h) { return TdbSessSetPasswordCallback(h, nullptr); }},
      {"SetSystemSettings", [](TdbSessHdl h) { return TdbSessSetSystemSettings(h, 4096, 512); }},
      {"OpenDb", [](TdbSessHdl h) { return TdbSessOpenDb(h, u"/nowhere/Data.tdbd", u"", u"", 0, 0); }},
      {"GetDbInfo", [](TdbSessHdl h) { TTdbDatabaseInfo i; return TdbSessGetDbInfo(h, &i); }},
      {"SetSettings", [](TdbSessHdl h) { return TdbSessSetSettings(h, 0, 0, 1, 1000); }},
      {"SetLogLevel", [](TdbSessHdl h) { return TdbSessSetLogLevel(h, 0); }},
      {"IsSingleFile", [](TdbSessHdl h) { return TdbSessIsSingleFile(h); }},
      {"GetLastError", [](TdbSessHdl h) { int32_t c; TdbChar m[8]; return TdbSessGetLastError(h, &c, m, 8); }},
      {"GetLastErrorPos", [](TdbSessHdl h) { TdbChar m[8]; return TdbSessGetLastErrorPos(h, m, 8); }},
      {"GetTransactionState", [](TdbSessHdl h) { return TdbSessGetTransactionState(h); }},
      {"CloseDb", [](TdbSessHdl h) { return TdbSessCloseDb(h); }},
      {"Delete", [](TdbSessHdl h) { return TdbSessDelete(h); }},
      {"FindRltnHdl", [](TdbSessHdl h) { return TdbSessFindRltnHdl(h, u"T"); }},
      {"OpenTable", [](TdbSessHdl h) { return TdbSessOpenTable(h, u"T", u"", TDB_RIGHTS_ALL, 0, 0); }},
      {"AddTable", [](TdbSessHdl h) { return TdbSessAddTable(h, u"T"); }},
      {"RemoveTable", [](TdbSessHdl h) { return TdbSessRemoveTable(h, u"T"); }},
      {"CloseUnneededTables", [](TdbSessHdl h) { return TdbSessCloseUnneededTables(h); }},
      {"RegisterModifications", [](TdbSessHdl h) { return TdbSessRegisterModifications(h); }},
      {"GetTableNames", [](TdbSessHdl h) { TdbChar m[8]; return TdbSessGetTableNames(h, m, 8); }},
      {"CreateStatement", [](TdbSessHdl h) { return TdbSessCreateStatement(h); }},
      {"BeginTransaction", [](TdbSessHdl h) { return TdbSessBeginTransaction(h); }},
      {"EndTransaction", [](TdbSessHdl h) { return TdbSessEndTransaction(h); }},
      {"CancelTransaction", [](TdbSessHdl h) { return TdbSessCancelTransaction(h); }},
      {"CreateDatabase",
       [](TdbSessHdl h) { return TdbSessCreateDatabase(h, TDB_DB_SINGLE_FILE, u"/nowhere/x.tdbd", 0, temNone, u""); }},
      {"DeleteDatabase", [](TdbSessHdl h) { return TdbSessDeleteDatabase(h, u"/nowhere/x.tdbd", u""); }},
      {"Tokenize", [](TdbSessHdl h) { TdbChar m[8]; return TdbSessTokenize(h, u"x", m, 8); }},
      {"TokenizeSelection", [](TdbSessHdl h) { TdbChar m[8]; return TdbSessTokenizeSelection(h, u"x", 0, 1, m, 8); }},
      {"CreateProcedure", [](TdbSessHdl h) { return TdbSessCreateProcedure(h, u"P", u""); }},
      {"DeleteProcedure", [](TdbSessHdl h) { return TdbSessDeleteProcedure(h, u"P"); }},
      {"ExecuteProcedure", [](TdbSessHdl h) { return TdbSessExecuteProcedure(h, u"P"); }},
  };
  return calls;
}

TEST_F(CApiTest, EverySessionCallAnswersMinus105ForAHandleThatNamesNoSession) {
  // A handle that was valid once and has since been deleted must be refused like any other number.
  const TdbSessHdl deleted = TdbCreateSession(u"");
  ASSERT_GT(deleted, 0);
  ASSERT_EQ(TdbSessDelete(deleted), TDB_OK);
  // A live session whose last error must stay as it is: nothing is stored anywhere.
  const TdbSessHdl witness = OpenNewDatabase();
  ASSERT_EQ(TdbSessOpenTable(witness, u"Missing", u"", TDB_RIGHTS_ALL, 0, 0), TDB_ERR_CANNOT_OPEN_TABLE);
  const std::string witnessError = LastError(witness);
  // The list mixes zero, negatives, the deleted handle, numbers past any created session and the
  // int32_t limits.
  for (const int32_t handle : {0, -1, deleted, 101, 255, 256, 100000, INT32_MIN, INT32_MAX}) {
    // The witness may have been given the deleted handle's number again, since the lowest freed
    // handle comes back; calling Delete or CloseDb on it would spoil the witness.
    if (handle == witness) continue;
    for (const auto& [name, call] : SessionCalls()) {
      // Delete and CloseDb are among the calls, so even the calls that end a session must refuse
      // every one of these numbers.
      EXPECT_EQ(call(handle), TDB_ERR_INVALID_SESSION) << name << " with handle " << handle;
    }
  }
  // The witness's error text is unchanged, so no refusal stored its error in any live session.
  EXPECT_EQ(LastError(witness), witnessError);
}

// The session exists but has no database open, so only the calls that need a database are tried
// here.
TEST_F(CApiTest, CallsThatNeedADatabaseAnswerMinus105OnASessionNotOpen) {
  const TdbSessHdl sessHdl = NewSession();
  for (const auto& [name, call] :
       std::vector<std::pair<const char*, std::function<int32_t(TdbSessHdl)>>>{
           {"IsSingleFile", TdbSessIsSingleFile},
           {"GetTransactionState", TdbSessGetTransactionState},
           {"CreateStatement", TdbSessCreateStatement},
           {"CloseUnneededTables", TdbSessCloseUnneededTables},
           {"GetTableNames", [](TdbSessHdl h) { return TdbSessGetTableNames(h, nullptr, 0); }},
           {"OpenTable", [](TdbSessHdl h) { return TdbSessOpenTable(h, u"T", u"", TDB_RIGHTS_ALL, 0, 0); }},
       }) {
    EXPECT_EQ(call(sessHdl), TDB_ERR_INVALID_SESSION) << name;
  }
  // The settings need only the session.
  EXPECT_EQ(TdbSessSetSettings(sessHdl, 1, 0, 0, 500), TDB_OK);
  EXPECT_EQ(TdbSessSetSystemSettings(sessHdl, 4096, 1024), TDB_OK);
  // Closing when nothing is open still answers TDB_OK.
  EXPECT_EQ(TdbSessCloseDb(sessHdl), TDB_OK);
}

TEST_F(CApiTest, ARemoteLocationAndAFullRegistryAnswerMinus53) {
  // A location that names a server is refused in this library before any handle is handed out.
  EXPECT_EQ(TdbCreateSession(u"server@host"), TDB_ERR_CANNOT_CREATE_SESSION);
  std::vector<TdbSessHdl> sessions;
  // Sessions are created until the registry refuses one; the bound of 100 stops the test if a
  // refusal never comes.
  for (int32_t sessHdl = TdbCreateSession(u""); sessHdl > 0; sessHdl = TdbCreateSession(u"")) {
    sessions.push_back(sessHdl);
    ASSERT_LE(sessions.size(), 100u);
  }
  EXPECT_EQ(TdbCreateSession(u""), TDB_ERR_CANNOT_CREATE_SESSION);
  ASSERT_FALSE(sessions.empty());
  // The lowest freed handle comes back.
  const TdbSessHdl freed = sessions[sessions.size() / 2];
  EXPECT_EQ(TdbSessDelete(freed), TDB_OK);
  EXPECT_EQ(TdbCreateSession(u""), freed);
  // These sessions did not go through NewSession, so TearDown would not delete them; the reused
  // number is already in the list because it equals freed.
  for (const TdbSessHdl sessHdl : sessions) EXPECT_EQ(TdbSessDelete(sessHdl), TDB_OK);
}

TEST_F(CApiTest, OpeningADatabaseAnswersItsCodeWithTheReasonStored) {
  const TdbSessHdl sessHdl = NewSession();
  // A relative path: refused, with the engine's reason.
  EXPECT_EQ(TdbSessOpenDb(sessHdl, u"Data.tdbd", u"", u"", 0, 0), TDB_ERR_CANNOT_CREATE_SESSION);
  EXPECT_EQ(LastErrorCode(sessHdl), -191) << LastError(sessHdl);
  // Nothing there.
  const std::u16string missing = PathOf("Missing.tdbd");
  EXPECT_EQ(TdbSessOpenDb(sessHdl, missing.c_str(), u"", u"", 0, 0), TDB_ERR_DATABASE_NOT_FOUND);
  EXPECT_EQ(LastErrorCode(sessHdl), -37) << LastError(sessHdl);

  const TdbSessHdl open = OpenNewDatabase();
  EXPECT_EQ(TdbSessIsSingleFile(open), 1);
  // Open already: refused, and the database stays open.
  const std::u16string other = PathOf("Data.tdbd");
  EXPECT_EQ(TdbSessOpenDb(open, other.c_str(), u"", u"", 0, 0), TDB_ERR_NOT_IN_THIS_CONTEXT);
  EXPECT_EQ(LastErrorCode(open), -187) << LastError(open);
  EXPECT_EQ(TdbSessIsSingleFile(open), 1);
  // Closed, it opens again.
  EXPECT_EQ(TdbSessCloseDb(open), TDB_OK);
  // Once closed, the session counts as not open again, as in the test above, and IsSingleFile
  // answers TDB_ERR_INVALID_SESSION.
  EXPECT_EQ(TdbSessIsSingleFile(open), TDB_ERR_INVALID_SESSION);
  // The same path opens again, now with TDB_OPEN_READ_ONLY, and that flag is what makes the create
  // below fail.
  EXPECT_EQ(TdbSessOpenDb(open, other.c_str(), u"", u"", 0, TDB_OPEN_READ_ONLY), TDB_OK) << LastError(open);
  EXPECT_EQ(TdbSessIsSingleFile(open), 1);
  // Read-only as asked.
  EXPECT_LT(Exec(open, u"create table T (N integer)"), 0);
}

TEST_F(CApiTest, DatabasesAreCreatedAndDeletedAsAsked) {
  const TdbSessHdl sessHdl = NewSession();
  const std::u16string path = PathOf("Made.tdbd");
  struct Case {
    const char* name;
    int32_t type;
    int32_t level;
    int32_t method;
    int32_t expected;
    int32_t stored;
  };
  // The three bad cases come first, before the file exists, so each fails only for its own bad
  // argument; "there already" needs the file that "made" creates. Every bad kind, level or method
  // answers TDB_ERR_ENGINE and stores -49, and a success stores 0.
  for (const Case& c : {Case{"no such kind", 2, TDB_UNMANAGED, temNone, TDB_ERR_ENGINE, -49},
                        Case{"no such level", TDB_DB_SINGLE_FILE, 2, temNone, TDB_ERR_ENGINE, -49},
                        Case{"no such method", TDB_DB_SINGLE_FILE, TDB_UNMANAGED, 6, TDB_ERR_ENGINE, -49},
                        Case{"made", TDB_DB_SINGLE_FILE, TDB_UNMANAGED, temNone, TDB_OK, 0},
                        Case{"there already", TDB_DB_SINGLE_FILE, TDB_UNMANAGED, temNone,
                             TDB_ERR_CANNOT_CREATE_DATABASE, -72}}) {
    EXPECT_EQ(TdbSessCreateDatabase(sessHdl, c.type, path.c_str(), c.level, c.method, u""), c.expected) << c.name;
    EXPECT_EQ(LastErrorCode(sessHdl), c.stored) << c.name << ": " << LastError(sessHdl);
  }
  EXPECT_TRUE(std::filesystem::exists(Utf16ToUtf8(path)));
  EXPECT_EQ(TdbSessDeleteDatabase(sessHdl, path.c_str(), u""), TDB_OK) << LastError(sessHdl);
  EXPECT_FALSE(std::filesystem::exists(Utf16ToUtf8(path)));
  // Deleting a database that is gone fails with the same code that a refused creation answers, and
  // it stores a reason.
  EXPECT_EQ(TdbSessDeleteDatabase(sessHdl, path.c_str(), u""), TDB_ERR_CANNOT_CREATE_DATABASE);
  EXPECT_NE(LastErrorCode(sessHdl), 0);
  // Not while the session has a database open.
  const TdbSessHdl open = OpenNewDatabase();
  const std::u16string another = PathOf("Another.tdbd");
  EXPECT_EQ(TdbSessCreateDatabase(open, TDB_DB_SINGLE_FILE, another.c_str(), TDB_UNMANAGED, temNone, u""),
            TDB_ERR_CANNOT_CREATE_DATABASE);
  EXPECT_NE(LastErrorCode(open), 0);
}

TEST_F(CApiTest, EachCallClearsTheLastErrorFirst) {
  const TdbSessHdl sessHdl = OpenNewDatabase();
  ASSERT_EQ(TdbSessOpenTable(sessHdl, u"Missing", u"", TDB_RIGHTS_ALL, 0, 0), TDB_ERR_CANNOT_OPEN_TABLE);
  // LastErrorCode reads the error; the same read is repeated at once to show that reading does not
  // clear it.
  ASSERT_NE(LastErrorCode(sessHdl), 0);
  // Reading the error leaves it.
  ASSERT_NE(LastErrorCode(sessHdl), 0);
  // A call that succeeds leaves none behind.
  EXPECT_EQ(TdbSessIsSingleFile(sessHdl), 1);
  EXPECT_EQ(LastErrorCode(sessHdl), 0);
  // After the success the code is 0 and the message is empty, so LastError's "code message" form
  // gives "0 " with a trailing space.
  EXPECT_EQ(LastError(sessHdl), "0 ");
}

TEST_F(CApiTest, TextOutputsNeverWritePastTheirLength) {
  const TdbSessHdl sessHdl = OpenNewDatabase();
  ASSERT_EQ(Exec(sessHdl, u"create table Alpha (A integer)"), 0) << Failure();
  ASSERT_EQ(Exec(sessHdl, u"create table Beta (B integer)"), 0) << Failure();
  // Two table names joined by ';' make 10 characters, so the lengths below cut them before, at and
  // after their end.
  const std::u16string names = u"Alpha;Beta";
  // The buffer holds what fits of the text, terminated; nothing after it is touched.
  const auto expectWritten = [](const std::array<TdbChar, 128>& buffer, const std::u16string& text, int32_t maxLen) {
    // At most maxLen - 1 characters are kept, which leaves room for the terminator; with maxLen 5
    // this is "Alph", the terminator goes at index 4, and everything from index 5 on must still be
    // '#'. With maxLen 0 nothing at all may be written.
    const size_t kept = maxLen > 0 ? std::min<size_t>(text.size(), static_cast<size_t>(maxLen) - 1) : 0;
    if (maxLen > 0) {
      EXPECT_EQ(std::u16string(buffer.data()), text.substr(0, kept)) << maxLen;
    }
    for (size_t i = maxLen > 0 ? kept + 1 : 0; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], u'#') << maxLen;
  };
  const std::vector<int32_t> lengths = {0, 1, 2, 5, 10, 11, 100};
  for (const int32_t maxLen : lengths) {
    std::array<TdbChar, 128> buffer;
    buffer.fill(u'#');
    // The call answers the full length of 10 whatever the buffer holds, so a caller can learn the
    // size it needs from a small buffer.
    EXPECT_EQ(TdbSessGetTableNames(sessHdl, buffer.data(), maxLen), static_cast<int32_t>(names.size()));
    expectWritten(buffer, names, maxLen);
  }

  ASSERT_EQ(TdbSessOpenTable(sessHdl, u"Missing", u"", TDB_RIGHTS_ALL, 0, 0), TDB_ERR_CANNOT_OPEN_TABLE);
  int32_t code = 0;
  TdbChar whole[512];
  ASSERT_EQ(TdbSessGetLastError(sessHdl, &code, whole, 512), TDB_OK);
  const std::u16string message(whole);
  // The message must be longer than 10 characters so that the shorter lengths really cut it.
  ASSERT_GT(message.size(), 10u);
  for (const int32_t maxLen : lengths) {
    std::array<TdbChar, 128> buffer;
    buffer.fill(u'#');
    ASSERT_EQ(TdbSessGetLastError(sessHdl, &code, buffer.data(), maxLen), TDB_OK);
    expectWritten(buffer, message, maxLen);
  }
}

TEST_F(CApiTest, NetParamsGiveAStationThatIsNeverZero) {
  const TdbSessHdl sessHdl = NewSession();
  TTdbNetParams params;
  ASSERT_EQ(TdbSessGetDefaultNetParams(sessHdl, &params), TDB_OK);
  EXPECT_EQ(std::u16string(params.NetDirs), u"AUTO");
  EXPECT_EQ(std::u16string(params.StationName), u"Undefined");
  EXPECT_EQ(std::u16string(params.PrivateDir), u"");
  EXPECT_EQ(params.ServerTimeout, 20000);
  // The default station number lies between 1 and 0x7FFFFFFF.
  EXPECT_GE(params.StationNo, 1u);
  EXPECT_LE(params.StationNo, 0x7FFFFFFFu);

  // Station 0 would read as a free slot of a lock file: refused, the reason stored.
  params.StationNo = 0;
  EXPECT_EQ(TdbSessSetNetParams(sessHdl, &params), TDB_ERR_ENGINE);
  EXPECT_EQ(LastErrorCode(sessHdl), -49) << LastError(sessHdl);
  // A station number with the top bit set, one past 0x7FFFFFFF, is refused as well.
  params.StationNo = 0x80000000u;
  EXPECT_EQ(TdbSessSetNetParams(sessHdl, &params), TDB_ERR_ENGINE);

  // A private directory is made; the session then works as that station.
  params.StationNo = 4711;
  const std::string privateDir = FScratch / "private";
  const std::u16string privateText = Utf8ToUtf16(privateDir);
  // PrivateDir is a fixed array of characters, so the path is copied into it and terminated by
  // hand.
  std::copy(privateText.begin(), privateText.end(), params.PrivateDir);
  params.PrivateDir[privateText.size()] = u'\0';
  ASSERT_EQ(TdbSessSetNetParams(sessHdl, &params), TDB_OK) << LastError(sessHdl);
  // Setting the parameters creates the private directory, which did not exist before.
  EXPECT_TRUE(std::filesystem::is_directory(privateDir));
  const std::u16string path = PathOf("Station.tdbd");
  ASSERT_EQ(TdbSessCreateDatabase(sessHdl, TDB_DB_SINGLE_FILE, path.c_str(), TDB_UNMANAGED, temNone, u""), TDB_OK);
  ASSERT_EQ(TdbSessOpenDb(sessHdl, path.c_str(), u"", u"", 0, 0), TDB_OK) << LastError(sessHdl);
  ASSERT_EQ(Exec(sessHdl, u"create table T (A integer)"), 0) << Failure();
  EXPECT_EQ(Exec(sessHdl, u"insert into T values (1)"), 1) << Failure();
  // While the database is open, its lock files know the session by its station.
  EXPECT_EQ(TdbSessSetNetParams(sessHdl, &params), TDB_ERR_NOT_IN_THIS_CONTEXT);
}

TEST_F(CApiTest, DatabaseInfoTellsManagementAndEncryption) {
  struct Case {
    int32_t level;
    int32_t method;
    int16_t expectedLevel;
    int16_t expectedMethod;
  };
  int n = 0;
  for (const Case& c : {Case{TDB_UNMANAGED, temNone, TDB_UNMANAGED, temNone},
                        Case{TDB_MANAGED, temNone, TDB_MANAGED, temNone},
                        Case{TDB_MANAGED, temBlowfish, TDB_MANAGED, temBlowfish}}) {
    const TdbSessHdl sessHdl = NewSession();
    const std::u16string path = PathOf("Info" + std::to_string(++n) + ".tdbd");
    // Every case is created and opened with the password "secret", and only the level and the
    // method vary between cases.
    ASSERT_EQ(TdbSessCreateDatabase(sessHdl, TDB_DB_SINGLE_FILE, path.c_str(), c.level, c.method, u"secret"), TDB_OK)
        << LastError(sessHdl);
    ASSERT_EQ(TdbSessOpenDb(sessHdl, path.c_str(), u"", u"secret", 0, 0), TDB_OK) << LastError(sessHdl);
    TTdbDatabaseInfo info{};
    ASSERT_EQ(TdbSessGetDbInfo(sessHdl, &info), TDB_OK);
    // The info tells back the same level and method that were asked for at creation.
    EXPECT_EQ(info.ManagementLevel, c.expectedLevel) << n;
    EXPECT_EQ(info.EncryptionMethod, c.expectedMethod) << n;
  }
}

TEST_F(CApiTest, WhatThisLibraryDoesNotContainIsRefusedWithItsReason) {
  const TdbSessHdl sessHdl = OpenNewDatabase();
  // Each call answers its own code, but every one of them stores -187 with a message that says the
  // feature is not built into this library.
  for (const auto& [name, call, code] :
       std::vector<std::tuple<const char*, std::function<int32_t()>, int32_t>>{
           {"BeginTransaction", [&] { return TdbSessBeginTransaction(sessHdl); }, TDB_ERR_TRANSACTION},
           {"EndTransaction", [&] { return TdbSessEndTransaction(sessHdl); }, TDB_ERR_TRANSACTION},
           {"Tokenize", [&] { TdbChar b[8]; return TdbSessTokenize(sessHdl, u"x", b, 8); }, TDB_ERR_NOT_IN_THIS_CONTEXT},
           {"ExecuteProcedure", [&] { return TdbSessExecuteProcedure(sessHdl, u"P"); }, TDB_ERR_NOT_IN_THIS_CONTEXT},
       }) {
    EXPECT_EQ(call(), code) << name;
    EXPECT_EQ(LastErrorCode(sessHdl), -187) << name;
    EXPECT_NE(LastError(sessHdl).find("not built into"), std::string::npos) << LastError(sessHdl);
  }
  // The refused BeginTransaction leaves no transaction behind, so the state is still 0.
  EXPECT_EQ(TdbSessGetTransactionState(sessHdl), 0);
}

// What the password callback last saw, and what it writes.
std::u16string gAskedTable;
// The session handle the callback was last asked with.
int32_t gAskedSession = 0;
std::u16string gKeyToWrite;

int32_t WriteKey(TdbSessHdl sessHdl, const TdbChar* tableName, TdbChar* key) {
  gAskedSession = sessHdl;
  gAskedTable = tableName;
  // Fills the whole room of 81 characters, terminator or not.
  for (size_t i = 0; i < 81; ++i) key[i] = i < gKeyToWrite.size() ? gKeyToWrite[i] : u'\0';
  // An empty key answers 1 and any other key answers 0; the test checks that the engine's side
  // passes this answer on unchanged.
  return gKeyToWrite.empty() ? 1 : 0;
}

TEST_F(CApiTest, ThePasswordCallbackIsAskedWithTheTableAndItsKeyIsCutAt80) {
  const TdbSessHdl sessHdl = NewSession();
  ASSERT_EQ(TdbSessSetPasswordCallback(sessHdl, WriteKey), TDB_OK);
  // The engine's own session object is reached through the session registry, whose key is the
  // handle narrowed to int16_t; it holds the callback that wraps the C function.
  auto* session = dynamic_cast<TTdbLocalSession*>(TSessionList::Instance().GetSession(static_cast<int16_t>(sessHdl)));
  ASSERT_NE(session, nullptr);
  const TTdbPasswordCallback& callback = session->Services().PasswordCallback();
  ASSERT_TRUE(callback);
  // A key of 90 characters comes back cut to 80, and an empty key replaces the old text "old" with
  // nothing and answers 1.
  for (const auto& [written, expectedKey, expectedAnswer] : std::vector<std::tuple<std::u16string, std::u16string, int>>{
           {u"secret", u"secret", 0},
           {std::u16string(90, u'k'), std::u16string(80, u'k'), 0},
           {u"", u"", 1},
       }) {
    gKeyToWrite = written;
    std::u16string key = u"old";
    EXPECT_EQ(callback(static_cast<int16_t>(sessHdl), u"T_Szerzo", key), expectedAnswer);
    EXPECT_EQ(key, expectedKey);
    EXPECT_EQ(gAskedTable, u"T_Szerzo");
    EXPECT_EQ(gAskedSession, sessHdl);
  }
  // Setting a null callback leaves the session with no callback at all.
  ASSERT_EQ(TdbSessSetPasswordCallback(sessHdl, nullptr), TDB_OK);
  EXPECT_FALSE(session->Services().PasswordCallback());
}

}  // namespace
}  // namespace lyravox::test
