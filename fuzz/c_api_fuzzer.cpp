// Fuzzed sequences of flat calls: each input is read as a list of calls of the C
// interface, with handles, sizes, buffers and texts drawn from the input. Handles are
// the ones the input's own calls were given, or numbers no call gave (0, negative, past
// the ranges, huge); sizes and buffers come in every shape a caller may hand over
// (negative, zero, one character, the exact size, none at all), and every buffer is
// exactly as large as its size says, so the sanitizers see a call that writes one
// character too many. Beyond surviving:
// - a call with a handle outside every range answers the invalid-handle code of its
//   kind and leaves the session's last error as it was;
// - a text output that succeeds with room for a character is terminated within it;
// - once every handle the input was given is given back, no table handle or statement
//   of it lingers: the next statement is handle 1 again.
//
// The database is made once per process through the calls themselves (a container with
// two tables of integer, text, memo and blob columns and a few rows) and kept as its
// file's bytes; after an input that may have written, it is put back as it was.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "components/c_api/include/lyravox/tdb.h"
#include "fuzz_scratch.h"
#include "invariant.h"
#include "platform/text/utf16.h"

namespace {

using lyravox::fuzz::Check;

// LLVMFuzzerTestOneInput ignores longer inputs before making any call.
constexpr size_t kMaxInput = 4096;
// kMaxExtraSessions counts sessions besides FMain; kMaxBuffer bounds the size any TBuffer hands
// over.
constexpr int kMaxCalls = 48;
constexpr int kMaxExtraSessions = 3;
constexpr int32_t kMaxBuffer = 4096;

// Numbers that no call of the input gave out: outside every handle range, or at its
// edges.
constexpr std::array<int32_t, 12> kStrangeHandles = {
    0, -1, -105, 256, 257, 511, 65536, 100000, std::numeric_limits<int32_t>::min(),
    std::numeric_limits<int32_t>::max(), 255, 101};
// A negative size is handed to the call as it is, while the buffer behind it is empty.
constexpr std::array<int32_t, 12> kSizes = {-1, 0, 1, 2, 3, 8, 41, 64, 255, 256, 1000,
                                            std::numeric_limits<int32_t>::min()};

// Text indexes this table with its first byte: entries 0 to 19 are used as they are, and any
// higher byte gives raw text instead.
const char16_t* const kTexts[] = {
    u"",
    u"T_A",
    u"T_B",
    u"t_a",
    u"Missing",
    u"select * from T_A",
    u"select NEV, SZOVEG, KEP from T_A order by NEV",
    u"select count(*) from T_B",
    u"select a.NEV, b.CIM from T_A a, T_B b where a.ID = b.A_ID",
    u"insert into T_B values (7, 1, 'Új')",
    u"update T_A set NEV = 'Jókai' where ID = 2",
    u"delete from T_B where ID > 2",
    u"select * from T_A where NEV = :P",
    u"select frm T_A",
    u"ID > 2",
    u"NEV like 'A%'",
    u"NEV = = 1",
    u"P",
    u"@server",
    u"relative/Data.tdbd",
};

// The input as a stream of choices; past its end every choice is 0.
class TInput {
public:
  // The input bytes are not copied, so data must outlive the TInput; reading starts at offset 0.
  TInput(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

  bool AtEnd() const { return FAt >= FSize; }
  // Past the end each Byte is 0, so a call begun near the end still gets all its arguments; AtEnd
  // then stops Run before the next call.
  uint8_t Byte() { return FAt < FSize ? FData[FAt++] : 0; }
  int32_t Number() {
    uint32_t value = 0;
    // The bytes are put together high byte first: 01 02 03 04 gives 0x01020304, and past the end
    // zeros fill the low bytes.
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return static_cast<int32_t>(value);
  }
  // One of the texts above, or raw UTF-16 code units from the input (lone surrogates
  // and all), or no text at all.
  std::u16string Text(bool& none) {
    const uint8_t choice = Byte();
    // 0xFF asks for a null pointer yet still falls through to build raw text, so a null text uses
    // up the same input bytes as a raw one.
    none = choice == 0xFF;
    if (choice < std::size(kTexts)) return kTexts[choice];
    // Up to 47 units, each built low byte first from two bytes, so values such as 0xD800 arrive
    // unpaired as they are.
    std::u16string text(Byte() % 48, u' ');
    for (char16_t& c : text) c = static_cast<char16_t>(Byte() | Byte() << 8);
    return text;
  }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FAt = 0;
};

// A text argument that may be a null pointer.
class TTextArg {
public:
  // FNone is declared before FText, so its default initializer runs first and the value Text
  // writes into it survives; with the order swapped it would be reset to false.
  explicit TTextArg(TInput& input) : FText(input.Text(FNone)) {}
  // The pointer lives only as long as this TTextArg, which each case keeps in scope until its call
  // returns.
  const TdbChar* Get() const { return FNone ? nullptr : FText.c_str(); }

private:
  bool FNone = false;
  std::u16string FText;
};

// An output buffer of exactly the size handed over with it (or none at all), filled
// with a character that is not a terminator.
template <typename T>
class TBuffer {
public:
  explicit TBuffer(TInput& input) {
    // choice % 12 picks a kSizes entry, bit 0x40 swaps it for a byte % 64, and bits 0x80 and 0x20
    // together ask for a null pointer, but only when the size is positive. Example: 0xE3 gives
    // kSizes[11], then 0x40 replaces it with the next byte % 64.
    const uint8_t choice = input.Byte();
    FSize = kSizes[choice % kSizes.size()];
    if (choice & 0x40) FSize = input.Byte() % 64;
    FNone = (choice & 0x80) != 0 && FSize > 0 && (choice & 0x20) != 0;
    // Exactly max(size, 0) elements are allocated, so a write one element past the size leaves the
    // allocation.
    if (!FNone) FData.assign(static_cast<size_t>(std::clamp(FSize, 0, kMaxBuffer)), T('x'));
    if (FSize > kMaxBuffer) FSize = kMaxBuffer;
  }
  T* Data() { return FNone ? nullptr : FData.data(); }
  int32_t Size() const { return FSize; }
  // Whether a text written into it was terminated within the given size.
  bool Terminated() const {
    // A null pointer or a non-positive size could take no text, so it counts as terminated;
    // otherwise a zero must lie within the buffer.
    return FNone || FSize <= 0 || std::find(FData.begin(), FData.end(), T(0)) != FData.end();
  }

private:
  bool FNone = false;
  int32_t FSize = 0;
  std::vector<T> FData;
};

// Session is the one the handle came from, so ForgetSession can drop it when that session closes;
// it is 0 when Owner found none.
struct THandle {
  int32_t Value;
  TdbSessHdl Session;
};

struct TStoredError {
  int32_t Code = 0;
  std::u16string Message;
  bool operator==(const TStoredError&) const = default;
};

class TFuzzDatabase {
public:
  // The database is filled, then closed so the file can be read into FPristine, then opened again
  // for the inputs; each step that fails ends the process through Check.
  TFuzzDatabase() : FFile(lyravox::Utf8ToUtf16(lyravox::fuzz::ScratchDir("lyravox_c_api_fuzz_") + "/Data.tdbd")) {
    FMain = TdbCreateSession(u"");
    // Only a positive result is taken as a session handle, here and in case 0.
    Check(FMain > 0, "the fuzz session is made");
    Check(TdbSessCreateDatabase(FMain, TDB_DB_SINGLE_FILE, FFile.c_str(), TDB_UNMANAGED, temNone, u"") >= 0,
          "the fuzz database is made");
    Open();
    Make();
    Check(TdbSessCloseDb(FMain) == 0, "the fuzz database closes");
    // GiveBack writes these bytes back after an input that may have written.
    FPristine = lyravox::fuzz::ReadOsFile(lyravox::Utf16ToUtf8(FFile));
    Check(!FPristine.empty(), "the fuzz database is read back");
    Open();
  }

  // A session left open would be closed by the registry's own end at exit, after the
  // container's have gone.
  ~TFuzzDatabase() { TdbSessDelete(FMain); }
  // Copies are refused: one object owns FMain and deletes it in its destructor.
  TFuzzDatabase(const TFuzzDatabase&) = delete;
  TFuzzDatabase& operator=(const TFuzzDatabase&) = delete;

  // FWrote starts false for each input; the cases that may change the file set it.
  void Run(TInput& input) {
    FWrote = false;
    // GiveBack runs even for an empty input, so every run ends with the lingering-statement check.
    for (int calls = 0; calls < kMaxCalls && !input.AtEnd(); ++calls) Call(input);
    GiveBack();
  }

private:
  void Open() {
    // Used at start, after the pristine bytes are written back, and when case 38 has closed FMain.
    Check(TdbSessOpenDb(FMain, FFile.c_str(), u"", u"", 0, 0) == 0, "the fuzz database opens");
  }

  void Execute(const char16_t* sql) {
    // Each setup statement is made, given its text, prepared with a static cursor, executed and
    // deleted in that order.
    const TdbStmtHdl statement = TdbSessCreateStatement(FMain);
    Check(statement > 0, "a statement is made");
    Check(TdbStmtSetSqlText(statement, sql) == 0, "a statement of the fuzz database parses");
    Check(TdbStmtPrepare(statement, TDB_CURSOR_STATIC) == 0, "a statement of the fuzz database prepares");
    // Only a negative result counts as failure for the execution.
    Check(TdbStmtExecute(statement) >= 0, "a statement of the fuzz database runs");
    Check(TdbStmtDelete(statement) == 0, "a statement is given back");
  }

  // The memo and blob of each row of T_A go in through a table handle.
  void Make() {
    // The column order makes SZOVEG field 3 and KEP field 4, the numbers TdbTableSetBlob gets
    // below.
    Execute(u"create table T_A (ID integer, NEV varchar(20), SZOVEG longvarchar, KEP longvarbinary)");
    Execute(u"create table T_B (ID integer, A_ID integer, CIM varchar(8))");
    // The first two names differ only in the case of their first letter; T_B's third row has an
    // A_ID with no T_A row and a null CIM, which the join text in kTexts meets.
    for (const char16_t* sql : {u"insert into T_A (ID, NEV) values (1, 'Petőfi')",
                                u"insert into T_A (ID, NEV) values (2, 'petőfi')",
                                u"insert into T_A (ID, NEV) values (3, 'Arany')",
                                u"insert into T_B values (1, 1, 'Versek')", u"insert into T_B values (2, 3, 'Toldi')",
                                u"insert into T_B values (3, 9, null)"}) {
      Execute(sql);
    }
    // The statements left T_A open in the session.
    const TdbRltnHdl relation = TdbSessFindRltnHdl(FMain, u"T_A");
    Check(relation > 0, "T_A is open");
    const TdbTableHdl table = TdbTableCreate(relation, u"Make");
    Check(table > 0, "a table handle on T_A is made");
    // A memo holds text in the ANSI code page.
    const std::string memo = "Alfold es Tisza, a memo of T_A that is long enough for several chunks";
    // Only the first eight bytes are given; the other 292 are zero.
    const uint8_t blob[300] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
    // First and then MoveBy(1) walk the rows until a negative result; each row is edited, gets
    // both fields and is confirmed in that order.
    for (int32_t step = TdbTableFirst(table); step >= 0; step = TdbTableMoveBy(table, 1)) {
      Check(TdbTableEdit(table) >= 0, "a row of T_A is edited");
      Check(TdbTableSetBlob(table, 3, memo.data(), static_cast<int32_t>(memo.size())) >= 0, "a memo is set");
      Check(TdbTableSetBlob(table, 4, blob, sizeof blob) >= 0, "a blob is set");
      Check(TdbTableEditConfirm(table) >= 0, "a row of T_A is stored");
    }
    // The table handle is given back here, so the snapshot is taken with none left over.
    Check(TdbTableDelete(table) == 0, "the table handle is given back");
  }

  // A handle of that kind: one the input was given, or a strange number.
  static int32_t Pick(TInput& input, const std::vector<THandle>& live) {
    // With bit 0x80 clear and live handles present, choice % size picks one; otherwise a strange
    // number. Example: 0x85 gives kStrangeHandles[133 % 12], which is -1.
    const uint8_t choice = input.Byte();
    if (!(choice & 0x80) && !live.empty()) return live[choice % live.size()].Value;
    return kStrangeHandles[choice % kStrangeHandles.size()];
  }
  TdbSessHdl PickSession(TInput& input) {
    const uint8_t choice = input.Byte();
    // Bytes below 0x80 pick FMain, 0x80 to 0xBF an extra session when there is one, the rest a
    // strange number: 0xC3 gives kStrangeHandles[3], 256.
    if (choice < 0x80) return FMain;
    if (choice < 0xC0 && !FSessions.empty()) return FSessions[choice % FSessions.size()];
    return kStrangeHandles[choice % kStrangeHandles.size()];
  }

  TStoredError StoredError() const {
    TStoredError stored;
    TdbChar message[512] = {};
    // The error is always read through FMain, even when the call under test used another session.
    Check(TdbSessGetLastError(FMain, &stored.Code, message, 512) == 0, "the last error of the session is read");
    stored.Message = message;
    return stored;
  }

  // A call with a handle outside its kind's range answers the invalid-handle code and
  // stores nothing.
  template <typename Call>
  void CallWithStrangeHandle(int32_t handle, int32_t lowest, int32_t highest, int32_t invalid, Call call) {
    // A number inside the range may or may not be live, so its result is not judged; only numbers
    // outside it have a known answer.
    if (handle >= lowest && handle <= highest) {
      call();
      return;
    }
    // The snapshot is taken before the call and compared after it, so a call that stores an error
    // despite its bad handle fails the check.
    const TStoredError before = StoredError();
    Check(call() == invalid, "a handle outside its range answers the invalid-handle code");
    Check(StoredError() == before, "a call with an invalid handle stores nothing");
  }
  // Tables and statements take 1 to 255 and sessions 1 to 100, so kStrangeHandles' 255 and 101
  // fall on either side of these edges.
  void Table(int32_t handle, auto call) { CallWithStrangeHandle(handle, 1, 255, TDB_ERR_INVALID_TABLE, call); }
  void Statement(int32_t handle, auto call) {
    CallWithStrangeHandle(handle, 1, 255, TDB_ERR_INVALID_STATEMENT, call);
  }
  void Session(int32_t handle, auto call) { CallWithStrangeHandle(handle, 1, 100, TDB_ERR_INVALID_SESSION, call); }

  void Keep(std::vector<THandle>& live, int32_t handle, TdbSessHdl session) {
    // Zero and negative results are error answers, not handles, and are not kept.
    if (handle > 0) live.push_back({handle, session});
  }
  // The session that owns a live handle (0 for a strange one).
  static TdbSessHdl Owner(const std::vector<THandle>& live, int32_t handle) {
    // The first entry with that number wins; 0 comes back when none matches.
    for (const THandle& h : live)
      if (h.Value == handle) return h.Session;
    return 0;
  }
  static void Forget(std::vector<THandle>& live, int32_t handle) {
    std::erase_if(live, [&](const THandle& h) { return h.Value == handle; });
  }
  // Closing or deleting a session gives back its statements and table handles.
  void ForgetSession(TdbSessHdl session) {
    // Relation handles are dropped along with tables and statements, so Pick no longer offers the
    // closed session's ones.
    for (auto* live : {&FTables, &FStatements, &FRelations})
      std::erase_if(*live, [&](const THandle& h) { return h.Session == session; });
  }

  void Call(TInput& input) {
    const uint8_t which = input.Byte();
    // 40 cases: 0 to 38 and the default, which takes 39.
    switch (which % 40) {
      case 0: {  // a session of its own, local or remote
        // When the limit is reached no location is read, so the next byte starts the next call.
        if (FSessions.size() >= kMaxExtraSessions) break;
        const TTextArg location(input);
        const int32_t session = TdbCreateSession(location.Get());
        if (session > 0) FSessions.push_back(session);
        break;
      }
      case 1: {
        const TdbSessHdl session = PickSession(input);
        const TTextArg location(input);
        Session(session, [&] {
          const int32_t opened = TdbSessOpenDb(session, location.Get(), u"", u"", input.Number(), input.Byte());
          // FMain is kept open by case 38 and GiveBack, so a second open of it must answer
          // TDB_ERR_NOT_IN_THIS_CONTEXT.
          if (session == FMain) Check(opened == TDB_ERR_NOT_IN_THIS_CONTEXT, "an open session does not open again");
          return opened;
        });
        break;
      }
      case 2: {
        const TdbSessHdl session = PickSession(input);
        TBuffer<TdbChar> buffer(input);
        const bool withCode = input.Byte() & 1;
        int32_t code = 0;
        int32_t result = 0;
        Session(session, [&] {
          // The code pointer may be null; result is kept so the check below can skip failed calls.
          return result = TdbSessGetLastError(session, withCode ? &code : nullptr, buffer.Data(), buffer.Size());
        });
        // Only a non-negative result requires the message to be terminated.
        Check(result < 0 || buffer.Terminated(), "the last error's message is terminated");
        break;
      }
      case 3: {
        const TdbSessHdl session = PickSession(input);
        TBuffer<TdbChar> buffer(input);
        int32_t result = 0;
        Session(session, [&] { return result = TdbSessGetLastErrorPos(session, buffer.Data(), buffer.Size()); });
        Check(result < 0 || buffer.Terminated(), "the last error's line is terminated");
        break;
      }
      case 4: {
        const TdbSessHdl session = PickSession(input);
        TBuffer<TdbChar> buffer(input);
        int32_t result = 0;
        Session(session, [&] { return result = TdbSessGetTableNames(session, buffer.Data(), buffer.Size()); });
        Check(result < 0 || buffer.Terminated(), "the table names are terminated");
        break;
      }
      case 5: {
        const TdbSessHdl session = PickSession(input);
        const TTextArg name(input);
        Session(session, [&] {
          const int32_t relation = TdbSessFindRltnHdl(session, name.Get());
          Keep(FRelations, relation, session);
          return relation;
        });
        break;
      }
      case 6: {
        const TdbSessHdl session = PickSession(input);
        const TTextArg name(input);
        const TTextArg key(input);
        // Bit 0 adds TDB_RIGHT_EXCLUSIVE to the full rights.
        const int32_t rights = input.Byte() & 1 ? TDB_RIGHT_EXCLUSIVE | TDB_RIGHTS_ALL : TDB_RIGHTS_ALL;
        Session(session, [&] {
          const int32_t relation = TdbSessOpenTable(session, name.Get(), key.Get(), rights, 0, input.Byte() & 1);
          Keep(FRelations, relation, session);
          return relation;
        });
        break;
      }
      case 7: {
        const TdbSessHdl session = PickSession(input);
        Session(session, [&] {
          const int32_t statement = TdbSessCreateStatement(session);
          Keep(FStatements, statement, session);
          return statement;
        });
        break;
      }
      case 8: {
        const TdbStmtHdl statement = Pick(input, FStatements);
        const TTextArg sql(input);
        Statement(statement, [&] { return TdbStmtSetSqlText(statement, sql.Get()); });
        break;
      }
      case 9: {
        const TdbStmtHdl statement = Pick(input, FStatements);
        // The signed cast lets cursor types run from -128 to 127, negative ones included.
        const int32_t cursorType = static_cast<int8_t>(input.Byte());
        Statement(statement, [&] { return TdbStmtPrepare(statement, cursorType); });
        break;
      }
      case 10: {
        const TdbStmtHdl statement = Pick(input, FStatements);
        // FWrote is set before the call, since kTexts holds insert, update and delete statements
        // that may run.
        FWrote = true;
        Statement(statement, [&] { return TdbStmtExecute(statement); });
        break;
      }
      case 11: {
        const TdbStmtHdl statement = Pick(input, FStatements);
        Statement(statement, [&] {
          const int32_t table = TdbStmtCreateResultTableHdl(statement);
          // The result table is recorded under the statement's session, so closing that session
          // drops it too.
          Keep(FTables, table, Owner(FStatements, statement));
          return table;
        });
        break;
      }
      case 12: {
        const TdbStmtHdl statement = Pick(input, FStatements);
        int32_t row = 0;
        int32_t col = 0;
        const uint8_t choice = input.Byte();
        Statement(statement, [&] {
          return TdbStmtGetErrorPos(statement, choice & 1 ? &row : nullptr, choice & 2 ? &col : nullptr);
        });
        break;
      }
      case 13: {
        const TdbStmtHdl statement = Pick(input, FStatements);
        Statement(statement, [&] { return TdbStmtDelete(statement); });
        // The number is forgotten whether the delete succeeded or not; every entry with it goes.
        Forget(FStatements, statement);
        break;
      }
      case 14: {
        const TdbStmtHdl statement = Pick(input, FStatements);
        const TTextArg name(input);
        const TTextArg value(input);
        const int32_t size = static_cast<int8_t>(input.Byte());
        Statement(statement, [&] {
          // One byte chooses between adding and setting a parameter, and adding reads another byte
          // for its type argument.
          return input.Byte() & 1 ? TdbStmtAddParam(statement, name.Get(), input.Byte(), size)
                                  : TdbStmtSetParam(statement, name.Get(), value.Get(), size);
        });
        break;
      }
      case 15: {
        const TdbStmtHdl statement = Pick(input, FStatements);
        Statement(statement, [&] { return TdbStmtUnprepare(statement); });
        break;
      }
      case 16: {
        const TdbRltnHdl relation = Pick(input, FRelations);
        const TTextArg name(input);
        // Relation handles are not wrapped in a range check, so only survival is tested for them.
        const int32_t table = TdbTableCreate(relation, name.Get());
        Keep(FTables, table, Owner(FRelations, relation));
        break;
      }
      case 17: {
        const TdbRltnHdl relation = Pick(input, FRelations);
        TdbRltnRecordCount(relation);
        break;
      }
      case 18: {
        const TdbTableHdl table = Pick(input, FTables);
        Table(table, [&] { return TdbTableDelete(table); });
        Forget(FTables, table);
        break;
      }
      case 19: {
        const TdbTableHdl table = Pick(input, FTables);
        const uint8_t move = input.Byte();
        Table(table, [&] {
          switch (move % 4) {
            case 0: return TdbTableFirst(table);
            case 1: return TdbTableLast(table);
            // MoveBy gets a step from -128 to 127; SetRecNo gets any int32.
            case 2: return TdbTableMoveBy(table, static_cast<int8_t>(input.Byte()));
            default: return TdbTableSetRecNo(table, input.Number());
          }
        });
        break;
      }
      case 20: {
        const TdbTableHdl table = Pick(input, FTables);
        TBuffer<uint8_t> buffer(input);
        Table(table, [&] { return TdbTableGetRecord(table, buffer.Data(), buffer.Size()); });
        break;
      }
      case 21: {
        const TdbTableHdl table = Pick(input, FTables);
        TBuffer<uint8_t> buffer(input);
        if (buffer.Data() != nullptr)
          for (int32_t i = 0; i < buffer.Size(); ++i) buffer.Data()[i] = input.Byte();
        Table(table, [&] { return TdbTableSetRecord(table, buffer.Data(), buffer.Size()); });
        break;
      }
      case 22: {
        const TdbTableHdl table = Pick(input, FTables);
        TBuffer<TdbChar> buffer(input);
        int32_t result = 0;
        Table(table, [&] {
          // The last argument is bit 0 of another input byte.
          return result = TdbTableGetRltnName(table, buffer.Data(), buffer.Size(), input.Byte() & 1);
        });
        Check(result < 0 || buffer.Terminated(), "the relation's name is terminated");
        break;
      }
      case 23: {
        const TdbTableHdl table = Pick(input, FTables);
        const int32_t fieldNo = static_cast<int8_t>(input.Byte());
        const int32_t maxSize = input.Number();
        int32_t blobType = 0;
        const bool withType = input.Byte() & 1;
        Table(table, [&] { return TdbTableInitGetBlob(table, fieldNo, maxSize, withType ? &blobType : nullptr); });
        break;
      }
      case 24: {
        const TdbTableHdl table = Pick(input, FTables);
        TBuffer<uint8_t> buffer(input);
        // Init and Perform come in whatever order the input chooses, so a Perform may arrive with
        // no Init before it.
        Table(table, [&] { return TdbTablePerformGetBlob(table, buffer.Data(), buffer.Size()); });
        break;
      }
      case 25: {
        const TdbTableHdl table = Pick(input, FTables);
        const int32_t fieldNo = static_cast<int8_t>(input.Byte());
        TTdbFieldSpec spec;
        const bool withSpec = input.Byte() & 1;
        Table(table, [&] { return TdbTableGetFieldSpec(table, fieldNo, withSpec ? &spec : nullptr); });
        break;
      }
      case 26: {
        const TdbTableHdl table = Pick(input, FTables);
        const TTextArg filter(input);
        const int32_t options = input.Byte();
        const int32_t mode = static_cast<int8_t>(input.Byte());
        Table(table, [&] {
          // One byte chooses between setting an SQL filter and locating a record with the same
          // text.
          return input.Byte() & 1 ? TdbTableSetSQLFilter(table, filter.Get(), options, mode)
                                  : TdbTableLocateRec3(table, filter.Get(), mode);
        });
        break;
      }
      case 27: {
        const TdbTableHdl table = Pick(input, FTables);
        const int32_t fieldNo = static_cast<int8_t>(input.Byte());
        const int32_t recordId = input.Number();
        TBuffer<TdbChar> buffer(input);
        int32_t result = 0;
        Table(table, [&] {
          return result = TdbTableGetLinkInfo1(table, fieldNo, recordId, buffer.Data(), buffer.Size());
        });
        Check(result < 0 || buffer.Terminated(), "a link's text is terminated");
        break;
      }
      case 28: {  // editing, which writes
        const TdbTableHdl table = Pick(input, FTables);
        const uint8_t step = input.Byte();
        FWrote = true;
        Table(table, [&] {
          // Eight editing steps, so an input can Append in one call and AppendConfirm or
          // AppendCancel in a later one.
          switch (step % 8) {
            case 0: return TdbTableAppend(table);
            case 1: return TdbTableAppendDuplicate(table);
            case 2: return TdbTableAppendConfirm(table);
            case 3: return TdbTableAppendCancel(table);
            case 4: return TdbTableEdit(table);
            case 5: return TdbTableEditConfirm(table);
            case 6: return TdbTableEditCancel(table);
            default: return TdbTableDeleteRecord(table);
          }
        });
        break;
      }
      case 29: {
        const TdbTableHdl table = Pick(input, FTables);
        const int32_t fieldNo = static_cast<int8_t>(input.Byte());
        TBuffer<uint8_t> buffer(input);
        if (buffer.Data() != nullptr)
          for (int32_t i = 0; i < buffer.Size(); ++i) buffer.Data()[i] = input.Byte();
        FWrote = true;
        // The blob field number runs from -128 to 127, so fields 3 and 4 of T_A are among them.
        Table(table, [&] { return TdbTableSetBlob(table, fieldNo, buffer.Data(), buffer.Size()); });
        break;
      }
      case 30: {
        const TdbTableHdl table = Pick(input, FTables);
        const uint8_t what = input.Byte();
        Table(table, [&] {
          switch (what % 8) {
            case 0: return TdbTableGetNumFields(table);
            case 1: return TdbTableGetRecordSize(table);
            case 2: return TdbTableGetRowCount(table);
            case 3: return TdbTableGetRecordNo(table);
            case 4: return TdbTableGetSequenceNo(table);
            case 5: return TdbTableSetSequenceNo(table, input.Number());
            case 6: return TdbTableGetDataType(table, static_cast<int8_t>(input.Byte()));
            // Refresh gets bit 0 of another byte.
            default: return TdbTableRefresh(table, input.Byte() & 1);
          }
        });
        break;
      }
      case 31: {
        const TdbTableHdl table = Pick(input, FTables);
        const TTextArg indexName(input);
        const int32_t first = input.Number();
        const int32_t second = input.Number();
        Table(table, [&] {
          // Bookmarks are compared as two arbitrary numbers; SetIndex takes bit 0 of the second as
          // its flag.
          return input.Byte() & 1 ? TdbTableCompareBookmarks(table, indexName.Get(), first, second)
                                  : TdbTableSetIndex(table, indexName.Get(), second & 1);
        });
        break;
      }
      case 32: {
        const TdbTableHdl table = Pick(input, FTables);
        const uint8_t what = input.Byte();
        const int32_t recordNo = input.Number();
        Table(table, [&] {
          switch (what % 5) {
            case 0: return TdbTableAddMark(table, recordNo);
            case 1: return TdbTableRemoveMark(table, recordNo);
            case 2: return TdbTableIsMarked(table, recordNo);
            case 3: return TdbTableUnmark(table);
            // C++ keeps the sign in %, so recordNo % 3 lies between -2 and 2; what & 0x10 is 0 or
            // 16.
            default: return TdbTableGotoMark(table, recordNo % 3, what & 0x10);
          }
        });
        break;
      }
      case 33: {
        const TdbTableHdl table = Pick(input, FTables);
        const uint8_t what = input.Byte();
        const TTextArg text(input);
        // Never waiting for a lock: no other session of the input lets it go meanwhile.
        Table(table, [&] {
          switch (what % 3) {
            case 0: return TdbTableMarkFullText(table, text.Get(), 0);
            // what / 3 % 4 picks a lock kind from 0 to 3.
            case 1: return TdbTableLock(table, what / 3 % 4, 0);
            default: return TdbTableUnlock(table, what / 3 % 4);
          }
        });
        break;
      }
      case 34: {
        const TdbTableHdl table = Pick(input, FTables);
        // The parent comes from the same list, so it may be the table itself.
        const TdbTableHdl parent = Pick(input, FTables);
        const int32_t parentRecNo = static_cast<int8_t>(input.Byte());
        const TTextArg staticLink(input);
        const TTextArg sortBy(input);
        Table(table, [&] { return TdbTableLink(table, parent, parentRecNo, staticLink.Get(), sortBy.Get()); });
        break;
      }
      case 35: {
        const TdbTableHdl table = Pick(input, FTables);
        Table(table, [&] {
          const int32_t relation = TdbTableGetRltnHdl(table);
          // The relation is recorded under the table's session.
          Keep(FRelations, relation, Owner(FTables, table));
          return relation;
        });
        break;
      }
      case 36: {
        const TdbSessHdl session = PickSession(input);
        const uint8_t what = input.Byte();
        // FWrote is set because a transaction may have changed the file.
        FWrote = true;
        Session(session, [&] {
          switch (what % 4) {
            case 0: return TdbSessBeginTransaction(session);
            case 1: return TdbSessEndTransaction(session);
            case 2: return TdbSessCancelTransaction(session);
            default: return TdbSessGetTransactionState(session);
          }
        });
        break;
      }
      case 37: {
        const TdbSessHdl session = PickSession(input);
        TTdbDatabaseInfo info;
        const bool withInfo = input.Byte() & 1;
        Session(session, [&] { return TdbSessGetDbInfo(session, withInfo ? &info : nullptr); });
        break;
      }
      case 38: {  // closing a session's database gives back its statements and table handles
        const TdbSessHdl session = PickSession(input);
        Session(session, [&] { return TdbSessCloseDb(session); });
        // The session's handles are forgotten even when the close fails or the session was
        // strange.
        ForgetSession(session);
        // FMain is reopened at once, so later calls, case 1's check and GiveBack find it open.
        if (session == FMain) Open();
        break;
      }
      default: {
        const TdbSessHdl session = PickSession(input);
        // FMain is never deleted here; the destructor deletes it.
        if (session == FMain) break;
        Session(session, [&] { return TdbSessDelete(session); });
        ForgetSession(session);
        std::erase(FSessions, session);
        break;
      }
    }
  }

  // Gives back everything the input was given, puts the database back when it may have
  // been written, and checks that nothing lingers.
  void GiveBack() {
    // Table handles go first, then statements, then sessions; only the session deletions must
    // succeed.
    for (const THandle& table : FTables) TdbTableDelete(table.Value);
    for (const THandle& statement : FStatements) TdbStmtDelete(statement.Value);
    for (const TdbSessHdl session : FSessions) Check(TdbSessDelete(session) == 0, "a session is deleted");
    FTables.clear();
    FStatements.clear();
    FRelations.clear();
    FSessions.clear();
    // A transaction left open by case 36 is cancelled before any close or restore.
    TdbSessCancelTransaction(FMain);
    // Closing comes before the write, so the reopened database reads the pristine bytes.
    if (FWrote) {
      Check(TdbSessCloseDb(FMain) == 0, "the fuzz database closes");
      lyravox::fuzz::WriteOsFile(lyravox::Utf16ToUtf8(FFile), FPristine.data(), FPristine.size());
      Open();
    }
    // Every list is now empty, and the new statement is expected to get number 1; it is deleted at
    // once, so the next run starts the same way.
    const TdbStmtHdl statement = TdbSessCreateStatement(FMain);
    Check(statement == 1, "no statement lingers once every handle is given back");
    Check(TdbStmtDelete(statement) == 0, "a statement is given back");
  }

  // A UTF-16 path in a per-process scratch folder, converted to UTF-8 for the raw file reads and
  // writes.
  std::u16string FFile;
  std::vector<uint8_t> FPristine;
  TdbSessHdl FMain = 0;
  bool FWrote = false;
  // Extra sessions only; FMain is never in this list.
  std::vector<TdbSessHdl> FSessions;
  // Live handles of each kind, each with the session it came from, drawn on by Pick and emptied by
  // GiveBack.
  std::vector<THandle> FTables;
  std::vector<THandle> FStatements;
  std::vector<THandle> FRelations;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The function-local static is built on the first input, so the database is made once per
  // process and its session deleted at exit.
  static TFuzzDatabase database;
  if (size > kMaxInput) return 0;
  TInput input(data, size);
  database.Run(input);
  return 0;
}
