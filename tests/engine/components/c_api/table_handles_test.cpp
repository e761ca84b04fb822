// Table handles made, found and deleted: invalid handles, the process's 255 slots, and
// what a handle tells of its relation and columns.

#include <functional>

#include "c_api/table_fixture.h"
#include "tables/errors/message_numbers.h"
#include "session/empty_relation.h"
#include "tables/errors/engine_error.h"

namespace lyravox::test {
namespace {

using TableHandleCallsTest = TableHandleTest;

// A relation whose records cannot be read once it is broken: a cursor on it then does
// not open.
class BreakableRelation : public EmptyRelation {
public:
  explicit BreakableRelation(TTdbServices& services) : EmptyRelation(services, u"Olvashatatlan") {}
  // Reports one record although the empty base relation holds none.
  int32_t RecordCount() override { return 1; }
  int32_t GetFirstRecordNo() override {
    // Once broken, reading the first record throws a file-read engine error naming the relation.
    // The create test below expects TdbTableCreate to turn this into TDB_ERR_ENGINE and store the
    // cause.
    if (FBroken) throw ETdbEngine(kTdbErrorFileRead, {TdbFormatArg(Name())});
    return EmptyRelation::GetFirstRecordNo();
  }
  // Starts false; the test sets it only after the relation has been added to the catalog.
  bool FBroken = false;
};

// Every table call, with harmless arguments and buffers large enough.
std::vector<std::pair<const char*, std::function<int32_t(int32_t)>>> EveryTableCall() {
  // The buffers are static so that the capture-free lambdas can point at them after this function
  // returns. Each call passes the buffer's real size: 4096 bytes or 256 characters.
  static uint8_t bytes[4096];
  static TdbChar text[256];
  static ::TTdbFieldSpec spec;
  static int32_t number;
  // The list is rebuilt on each call, but all entries share the static buffers above.
  return {
      {"Delete", [](int32_t h) { return TdbTableDelete(h); }},
      {"GetNumFields", [](int32_t h) { return TdbTableGetNumFields(h); }},
      {"GetFieldSpec", [](int32_t h) { return TdbTableGetFieldSpec(h, 1, &spec); }},
      {"GetDataType", [](int32_t h) { return TdbTableGetDataType(h, 1); }},
      {"GetRecordSize", [](int32_t h) { return TdbTableGetRecordSize(h); }},
      {"GetRltnHdl", [](int32_t h) { return TdbTableGetRltnHdl(h); }},
      {"GetRltnVersion", [](int32_t h) { return TdbTableGetRltnVersion(h); }},
      {"GetRltnName", [](int32_t h) { return TdbTableGetRltnName(h, text, 256, 0); }},
      {"CanModify", [](int32_t h) { return TdbTableCanModify(h); }},
      {"IsSequenced", [](int32_t h) { return TdbTableIsSequenced(h); }},
      {"SetChangeCallback", [](int32_t h) { return TdbTableSetChangeCallback(h, nullptr); }},
      {"GetRowCount", [](int32_t h) { return TdbTableGetRowCount(h); }},
      {"First", [](int32_t h) { return TdbTableFirst(h); }},
      {"Last", [](int32_t h) { return TdbTableLast(h); }},
      {"MoveBy", [](int32_t h) { return TdbTableMoveBy(h, 1); }},
      {"GetRecordNo", [](int32_t h) { return TdbTableGetRecordNo(h); }},
      {"SetRecNo", [](int32_t h) { return TdbTableSetRecNo(h, 1); }},
      {"GetSequenceNo", [](int32_t h) { return TdbTableGetSequenceNo(h); }},
      {"SetSequenceNo", [](int32_t h) { return TdbTableSetSequenceNo(h, 1); }},
      {"GetRecord", [](int32_t h) { return TdbTableGetRecord(h, bytes, sizeof bytes); }},
      {"SetRecord", [](int32_t h) { return TdbTableSetRecord(h, bytes, sizeof bytes); }},
      {"Refresh", [](int32_t h) { return TdbTableRefresh(h, 1); }},
      {"Append", [](int32_t h) { return TdbTableAppend(h); }},
      {"AppendDuplicate", [](int32_t h) { return TdbTableAppendDuplicate(h); }},
      {"AppendConfirm", [](int32_t h) { return TdbTableAppendConfirm(h); }},
      {"AppendCancel", [](int32_t h) { return TdbTableAppendCancel(h); }},
      {"Edit", [](int32_t h) { return TdbTableEdit(h); }},
      {"EditConfirm", [](int32_t h) { return TdbTableEditConfirm(h); }},
      {"EditCancel", [](int32_t h) { return TdbTableEditCancel(h); }},
      {"DeleteRecord", [](int32_t h) { return TdbTableDeleteRecord(h); }},
      {"GetAutoNo", [](int32_t h) { return TdbTableGetAutoNo(h); }},
      {"SetAutoNo", [](int32_t h) { return TdbTableSetAutoNo(h, 1); }},
      {"InitGetBlob", [](int32_t h) { return TdbTableInitGetBlob(h, 8, -1, &number); }},
      {"PerformGetBlob", [](int32_t h) { return TdbTablePerformGetBlob(h, bytes, sizeof bytes); }},
      {"SetBlob", [](int32_t h) { return TdbTableSetBlob(h, 8, bytes, 4); }},
      {"GetLinkInfo1", [](int32_t h) { return TdbTableGetLinkInfo1(h, 1, 1, text, 256); }},
      {"CreateRelTable", [](int32_t h) { return TdbTableCreateRelTable(h, bytes, sizeof bytes, u"NEV"); }},
      {"ChangeRelEntry", [](int32_t h) { return TdbTableChangeRelEntry(h, 1, -1, 2); }},
      {"SetSQLFilter", [](int32_t h) { return TdbTableSetSQLFilter(h, u"NEV = ''", 0x4F, 0); }},
      {"ActivateFilter", [](int32_t h) { return TdbTableActivateFilter(h, 1); }},
      {"LocateRec3", [](int32_t h) { return TdbTableLocateRec3(h, u"NEV = ''", 1); }},
      {"CompareBookmarks", [](int32_t h) { return TdbTableCompareBookmarks(h, u"", 1, 2); }},
      {"GetEnumValue", [](int32_t h) { return TdbTableGetEnumValue(h, 1, u"a"); }},
      {"AddMark", [](int32_t h) { return TdbTableAddMark(h, 1); }},
      {"RemoveMark", [](int32_t h) { return TdbTableRemoveMark(h, 1); }},
      {"Unmark", [](int32_t h) { return TdbTableUnmark(h); }},
      {"IsMarked", [](int32_t h) { return TdbTableIsMarked(h, 1); }},
      {"Replace", [](int32_t h) { return TdbTableReplace(h, u"", u""); }},
      {"CheckReplacement", [](int32_t h) { return TdbTableCheckReplacement(h, u""); }},
      {"SetIndex", [](int32_t h) { return TdbTableSetIndex(h, u"", 0); }},
      {"SetSortOrder", [](int32_t h) { return TdbTableSetSortOrder(h, u"NEV"); }},
      {"LocateRec2", [](int32_t h) { return TdbTableLocateRec2(h, u"", bytes, sizeof bytes, 1, 1); }},
      {"SetRange", [](int32_t h) { return TdbTableSetRange(h, bytes, bytes, sizeof bytes, 0, 0); }},
      {"ClearRange", [](int32_t h) { return TdbTableClearRange(h); }},
      {"Empty", [](int32_t h) { return TdbTableEmpty(h); }},
      {"DeleteMarkedRecs", [](int32_t h) { return TdbTableDeleteMarkedRecs(h); }},
      {"Lock", [](int32_t h) { return TdbTableLock(h, 1, 0); }},
      {"Unlock", [](int32_t h) { return TdbTableUnlock(h, 1); }},
      {"SetNextRecordId", [](int32_t h) { return TdbTableSetNextRecordId(h, 1); }},
      {"GetUsage", [](int32_t h) { return TdbTableGetUsage(h); }},
      {"Link", [](int32_t h) { return TdbTableLink(h, 0, 0, u"", u""); }},
      {"MarkFullText", [](int32_t h) { return TdbTableMarkFullText(h, u"a", 1); }},
      {"SetWordFilter", [](int32_t h) { return TdbTableSetWordFilter(h, u"a", 1); }},
      {"GotoMark", [](int32_t h) { return TdbTableGotoMark(h, 1, 1); }},
      {"FindLinkedRecordId", [](int32_t h) { return TdbTableFindLinkedRecordId(h, 1, u"a", &number); }},
  };
}

TEST_F(TableHandleCallsTest, EveryCallRefusesAHandleThatNamesNoCursorAndStoresNothing) {
  // A handle that was deleted, one never given, the ends of the range and beyond it
  // (256 and up would be remote handles, which this build has none of).
  const int32_t deleted = NewHandle(FAuthors);
  ASSERT_EQ(TdbTableDelete(deleted), 0);
  // 65536 + deleted has the same low 16 bits as the deleted handle, so only a check on the whole
  // number refuses it.
  const int32_t invalid[] = {deleted, 0, -1, 255, 256, 300, 65536 + deleted, INT32_MIN};
  // A known code is seeded in the session so that the last check can show that no refused call
  // stored an error.
  Services(FSessHdl).SetLastError(kTdbErrorRecordNotFound);
  for (const auto& [name, call] : EveryTableCall()) {
    for (const int32_t tableHdl : invalid) {
      EXPECT_EQ(call(tableHdl), TDB_ERR_INVALID_TABLE) << name << " " << tableHdl;
    }
  }
  EXPECT_EQ(Services(FSessHdl).LastErrorCode(), kTdbErrorRecordNotFound) << "a session's error was touched";
}

TEST_F(TableHandleCallsTest, TheProcessHas255HandlesAcrossSessionsAndGivesTheLowestFreeOneFirst) {
  const int32_t otherSession = OpenSession();
  const int32_t otherAuthors = OpenRelation(otherSession, u"T_Szerzo");
  std::vector<int32_t> handles;
  for (int i = 0; i < 255; ++i) {
    // The two sessions' relations alternate, yet handles still come out 1 to 255 in order, because
    // the slots belong to the process.
    const int32_t tableHdl = TdbTableCreate(i % 2 == 0 ? FAuthors : otherAuthors, u"Slot");
    ASSERT_EQ(tableHdl, i + 1) << StoredError(FSessHdl);
    handles.push_back(tableHdl);
  }
  EXPECT_EQ(TdbTableCreate(FAuthors, u"One too many"), TDB_ERR_OUT_OF_MEMORY);
  EXPECT_EQ(TdbTableCreate(otherAuthors, u"One too many"), TDB_ERR_OUT_OF_MEMORY);
  // The refused ones took nothing: the handles given back are the next ones out, lowest
  // first, whichever session asks.
  ASSERT_EQ(TdbTableDelete(200), 0);
  ASSERT_EQ(TdbTableDelete(17), 0);
  // Handle 17 was first made on FAuthors (i = 16 is even) and 200 on otherAuthors (i = 199), so
  // each freed number now goes to the other session.
  EXPECT_EQ(TdbTableCreate(otherAuthors, u"Again"), 17);
  EXPECT_EQ(TdbTableCreate(FAuthors, u"Again"), 200);
  EXPECT_EQ(TdbTableCreate(FAuthors, u"Full again"), TDB_ERR_OUT_OF_MEMORY);
  // Each handle still names its own cursor, on its own session's relation.
  EXPECT_EQ(TdbTableGetRltnHdl(17), otherAuthors);
  EXPECT_EQ(TdbTableGetRltnHdl(200), FAuthors);
}

TEST_F(TableHandleCallsTest, ACreateOnAnInvalidRelationOrACursorThatDoesNotOpenLeavesNoSlotTaken) {
  // A handle of 0, one that names no relation opened in this session, and 100 * 256 + 1 (the same
  // remainder, 1, modulo 256 but a different upper part) are all refused.
  EXPECT_EQ(TdbTableCreate(0, u"None"), TDB_ERR_INVALID_RELATION);
  EXPECT_EQ(TdbTableCreate(FAuthors + 100, u"None"), TDB_ERR_INVALID_RELATION);
  EXPECT_EQ(TdbTableCreate(100 * 256 + 1, u"None"), TDB_ERR_INVALID_RELATION);

  // Taking one handle first fixes which slot the failing create below will try, so the last check
  // can show that slot was given back.
  const int32_t first = NewHandle(FAuthors);
  TTdbCatalog& catalog = Session(FSessHdl).Catalog();
  auto owned = std::make_unique<BreakableRelation>(Services(FSessHdl));
  BreakableRelation& broken = *owned;
  const int16_t rltnIdx = catalog.AddRelation(std::move(owned));
  ASSERT_GT(rltnIdx, 0);
  // The relation is broken only after it is in the catalog, so only the cursor's opening fails.
  broken.FBroken = true;
  EXPECT_EQ(TdbTableCreate(catalog.CalcRltnHdl(rltnIdx), u"Unreadable"), TDB_ERR_ENGINE);
  EXPECT_EQ(Services(FSessHdl).LastErrorCode(), kTdbErrorFileRead) << "the cause is stored";
  // The slot the failed cursor had is the next one given.
  EXPECT_EQ(TdbTableCreate(FAuthors, u"Opens"), first + 1);
}

TEST_F(TableHandleCallsTest, AHandleDescribesItsRelationAndColumns) {
  const int32_t tableHdl = NewHandle(FAuthors);
  EXPECT_EQ(TdbTableGetNumFields(tableHdl), 9);
  EXPECT_EQ(TdbTableGetRecordSize(tableHdl), Authors().RecordSize());
  EXPECT_EQ(TdbTableGetRltnHdl(tableHdl), FAuthors);
  EXPECT_EQ(TdbTableGetRltnVersion(tableHdl), 6);
  EXPECT_EQ(TdbTableCanModify(tableHdl), 1);
  EXPECT_EQ(TdbTableIsSequenced(tableHdl), 1);
  EXPECT_EQ(TdbTableGetRowCount(tableHdl), kRows);
  EXPECT_EQ(TdbTableGetDataType(tableHdl, 8), TdbColumnTypes::Memo);
  // T_Szerzo has nine columns, so column 10 is already out of range.
  EXPECT_EQ(TdbTableGetDataType(tableHdl, 10), TDB_ERR_UNKNOWN_COLUMN);
  // 65536 + 1 cut to 16 bits would be column 1, and the test expects it to be refused instead.
  EXPECT_EQ(TdbTableGetDataType(tableHdl, 65536 + 1), TDB_ERR_UNKNOWN_COLUMN) << "no column number wraps";

  ::TTdbFieldSpec spec;
  ASSERT_EQ(TdbTableGetFieldSpec(tableHdl, 1, &spec), 0);
  EXPECT_EQ(spec.No, 1);
  EXPECT_EQ(std::u16string(spec.Name), u"NEV");
  EXPECT_EQ(spec.FldType, TdbColumnTypes::AnsiString);
  EXPECT_EQ(spec.Param, 150);
  EXPECT_EQ(spec.Options & TDB_FIELD_MAY_BE_EMPTY, TDB_FIELD_MAY_BE_EMPTY);
  EXPECT_EQ(spec.InternalPosition, Authors().GetFieldPos(1));
  EXPECT_EQ(spec.InternalSize, Authors().GetFieldSize(1));
  EXPECT_EQ(TdbTableGetFieldSpec(tableHdl, 0, &spec), TDB_ERR_UNKNOWN_COLUMN);
  // A null spec pointer is an engine error, with the invalid-parameter code stored in the session.
  EXPECT_EQ(TdbTableGetFieldSpec(tableHdl, 1, nullptr), TDB_ERR_ENGINE);
  EXPECT_EQ(Services(FSessHdl).LastErrorCode(), kTdbErrorInvalidParameter);
}

TEST_F(TableHandleCallsTest, TheRelationsNameIsCutToTheBufferAndItsLengthAnswered) {
  const int32_t tableHdl = NewHandle(FAuthors);
  const std::u16string name = Authors().Name();
  ASSERT_EQ(name, u"T_Szerzo");
  struct Case {
    int32_t maxLen;
    std::u16string written;
  };
  // maxLen counts the closing zero: 4 leaves room for "T_S" plus zero, 9 for all eight characters
  // plus zero, 1 for the zero alone, and 0 writes nothing.
  for (const Case& c : {Case{0, u""}, Case{1, u""}, Case{4, u"T_S"}, Case{9, u"T_Szerzo"}, Case{20, u"T_Szerzo"}}) {
    std::u16string buffer(24, u'#');
    // The answer is always the full name length, 8, however small the buffer.
    EXPECT_EQ(TdbTableGetRltnName(tableHdl, buffer.data(), c.maxLen, 0), 8) << c.maxLen;
    if (c.maxLen > 0) {
      EXPECT_EQ(std::u16string(buffer.c_str()), c.written) << c.maxLen;
    }
    // The characters written plus their zero are the part used, and every character after it must
    // still be the '#' filler.
    const size_t used = c.maxLen == 0 ? 0 : c.written.size() + 1;
    EXPECT_EQ(buffer.substr(used), std::u16string(24 - used, u'#')) << "written past " << c.maxLen;
  }
  std::u16string full(256, u'#');
  // A last argument of 1 asks for the full name, and the answer is that name's length.
  const int32_t fullLength = TdbTableGetRltnName(tableHdl, full.data(), 256, 1);
  EXPECT_EQ(std::u16string(full.c_str()), Authors().FullName());
  EXPECT_EQ(fullLength, static_cast<int32_t>(Authors().FullName().size()));
}

}  // namespace
}  // namespace lyravox::test
