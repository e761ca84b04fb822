#include <gtest/gtest.h>

#include "engine/platform/scratch_directory.h"
#include "tables/accessor/accessor.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/base_table.h"
#include "test_base_tables.h"
#include "test_expressions.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// Places of birth, years and names; record numbers 1 to 6 in this order.
class RelationKeySearch : public testing::Test {
protected:
  RelationKeySearch() : FDatabase(FScratch.Path(), true) {
    TTdbTableDef def(6, u"Hungarian");
    for (const auto& [name, type, size] : {std::tuple{u"HELY", AnsiString, 30}, std::tuple{u"EV", Integer, 0},
                                           std::tuple{u"NEV", AnsiString, 30}}) {
      EXPECT_EQ(def.AddColumn(FDatabase.Services(), FFactory, name, type, size, TdbColumnOption::Nullable, u"", u""), 0);
    }
    EXPECT_TRUE(FDatabase.Create(u"T_Hely.tdbt", def)) << FDatabase.LastError();
    FTable = FDatabase.Open(u"T_Hely.tdbt");
    const char16_t* rows[][3] = {{u"Budapest", u"1823", u"Pet\u0151fi"}, {u"P\u00e9cs", u"1900", u"Csorba"},
                                 {u"Budapest", u"1877", u"Ady"},        {nullptr, u"1850", u"X"},
                                 {u"budapest", nullptr, u"Babits"},     {u"Szeged", u"1823", u"Juh\u00e1sz"}};
    for (const auto& row : rows) Append(row[0], row[1], row[2]);
  }
  void Append(const char16_t* place, const char16_t* year, const char16_t* name) {
    std::vector<uint8_t> record(static_cast<size_t>(FTable->RecordSize()));
    FTable->InitRecord(record, false);
    int16_t fieldNo = 1;
    for (const char16_t* value : {place, year, name}) {
      const std::u16string text = value ? value : u"";
      ASSERT_EQ(FTable->SetAsStringW(record, fieldNo++, value ? &text : nullptr), 0);
    }
    ASSERT_GT(FTable->AppendRecord(record, {}), 0) << FDatabase.LastError();
  }

  ScratchDirectory FScratch;
  test::TestDatabase FDatabase;
  test::TestExpressionFactory FFactory;
  std::unique_ptr<TTdbBaseTable> FTable;
};

// A descending level puts its NULLs last, so a key on fewer levels than the index has
// can sort after records it matches: they are found all the same.
TEST_F(RelationKeySearch, ARecordIsLocatedByTheTextsOfItsFirstLevels) {
  bool reverse = false;
  const int16_t byPlace = FTable->FindIndex(u"HELY, -EV", tifoCreate, reverse);
  ASSERT_GE(byPlace, 0) << FDatabase.LastError();
  const struct {
    const char16_t* values;
    int32_t expected;
  } cases[] = {
      {u"Budapest", 3},          // 1877 before 1823 before NULL
      {u"BUDAPEST;1823", 1},     // names compare without case
      {u"Budapest;", 5},         // an empty number is NULL
      {u"P\u00e9cs", 2},
      {u"Debrecen", -19},
      {u";1850", -19},           // an empty text is no NULL
      {u"Budapest;1823;x", -49}, // more texts than levels
      {u"Budapest;tavaly", -46},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FTable->LocateRecord(byPlace, c.values, u';'), c.expected) << Utf16ToUtf8(c.values);
  }
  EXPECT_EQ(FTable->LocateRecord(33, u"Budapest", u';'), -95);

  // The accessor moves there, on that index.
  TTdbAccessor accessor(*FTable);
  ASSERT_EQ(accessor.LocateRecord(byPlace, u"budapest", u';'), 0);
  EXPECT_EQ(accessor.RecordNo(), 3);
  ASSERT_EQ(accessor.Next(), 0);
  EXPECT_EQ(accessor.RecordNo(), 1);
  EXPECT_EQ(accessor.LocateRecord(byPlace, u"Debrecen", u';'), -19);
  EXPECT_EQ(accessor.RecordNo(), 1);
}

TEST_F(RelationKeySearch, RecordNumbersAreSortedAndInsertedInTheOrderOfKeys) {
  std::vector<int32_t> recordNos{1, 2, 3, 4, 5, 6};
  ASSERT_EQ(FTable->SortBookmarks(recordNos, u"EV, NEV"), 0);
  EXPECT_EQ(recordNos, (std::vector<int32_t>{5, 6, 1, 4, 3, 2}));
  // Record 7 has record 6's key: it follows it.
  Append(u"Eger", u"1823", u"juh\u00e1sz");
  EXPECT_EQ(FTable->InsertRecordIntoBookmarks(recordNos, u"EV, NEV", 7), 2);
  EXPECT_EQ(recordNos, (std::vector<int32_t>{5, 6, 7, 1, 4, 3, 2}));
  std::vector<int32_t> some{2};
  EXPECT_EQ(FTable->InsertRecordIntoBookmarks(some, u"-EV", 4), 1);
  EXPECT_EQ(FTable->InsertRecordIntoBookmarks(some, u"-EV", 5), 2);
  EXPECT_EQ(FTable->InsertRecordIntoBookmarks(some, u"-EV", 3), 1);
  EXPECT_EQ(some, (std::vector<int32_t>{2, 3, 4, 5}));
  EXPECT_EQ(FTable->InsertRecordIntoBookmarks(some, u"KOR", 1), -98);
  EXPECT_EQ(FTable->InsertRecordIntoBookmarks(some, u"EV", 99), -19);
  EXPECT_EQ(some.size(), 4u);

  // The accessor's list takes a record at its place too, and stays on its record.
  TTdbAccessor accessor(*FTable);
  TTdbBookmarkList bookmarks;
  for (const int32_t recordNo : {6, 4, 2}) bookmarks.Append(recordNo);
  accessor.SetBookmarks(bookmarks);
  ASSERT_EQ(accessor.SetAccess(kTdbAccessBookmarks), 0);
  ASSERT_EQ(accessor.GotoRecord(4), 0);
  ASSERT_EQ(accessor.InsertRecordIntoBookmarks(3, u"EV"), 0);
  EXPECT_EQ(accessor.Bookmarks().WriteTo(), (std::vector<int32_t>{6, 4, 3, 2}));
  EXPECT_EQ(accessor.SequenceNo(), 2);
  ASSERT_EQ(accessor.Next(), 0);
  EXPECT_EQ(accessor.RecordNo(), 3);
}

}  // namespace
}  // namespace lyravox
