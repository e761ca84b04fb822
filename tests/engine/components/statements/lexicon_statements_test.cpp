// The lexicon's three statements on the database the build makes: the browse, the same
// with a table alias, and the search; each read as the lexicon reads it, through a
// cursor on the statement's result.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "session/session_fixture.h"
#include "sql/cursors/cursor.h"
#include "sql/results/result_set.h"
#include "sql/statements/statement.h"

namespace lyravox::test {
namespace {

// Lower-case keywords with a line break before the ORDER BY: the browse exactly as the lexicon
// sends it, so the parser must accept both.
constexpr std::u16string_view kBrowse = u"select * from T_Szerzo\norder by NEV";
// The same browse in mixed-case keywords with the table alias Data; the first test expects it to
// find the index the plain browse made instead of building another.
constexpr std::u16string_view kAliasedBrowse = u"Select * FROM T_Szerzo Data ORDER By NEV";

// The search statement for a phrase, as the lexicon writes it.
std::u16string SearchStatement(std::u16string_view phrase) {
  // For the phrase 18 this gives '%18%', the one pattern that each of the five LIKE tests below
  // reuses.
  const std::u16string quoted = u"'%" + std::u16string(phrase) + u"%'";
  // The five columns are joined with OR, so a row matches when any of them holds the phrase; the
  // result is ordered by NEV.
  return u"Select * FROM T_Szerzo WHERE NEV like " + quoted + u" or LEIRAS like " + quoted +
         u" or SZUL_HELY like " + quoted + u" or ELH_HELY like " + quoted + u" or TEVEKENYSEG like " + quoted +
         u"ORDER By NEV";
}

// Each test works on its own copy of the build's lexicon database in the scratch directory, so
// indexes and results made by one test never reach another.
class LexiconStatements : public SessionTest {
protected:
  void SetUp() override {
    // With the default copy options, copy_file throws when the target already exists, so the
    // scratch directory must not yet hold Data.tdbd.
    std::filesystem::copy_file(LYRAVOX_LEXICON_DATABASE, FScratch / "Data.tdbd");
    FSession = OpenSession(1, ContainerPath());
  }
  // Cursors are cleared first, then statements, then the session: each cursor reads a statement's
  // result relation, and each statement is built on the session's catalog.
  void TearDown() override {
    FCursors.clear();
    FStatements.clear();
    FSession.reset();
  }

  TTdbCatalog& Catalog() { return FSession->Catalog(); }
  std::string Error() const { return LastError(*FSession); }

  // Requests a live result before the text is set, then expects 0 from SetText, Prepare and
  // Execute. These are EXPECTs, so a failing step is reported with the session's last error but
  // the test goes on. The statement is owned by FStatements, so the returned reference outlives
  // the call.
  TTdbStatement& Run(std::u16string_view text) {
    FStatements.push_back(std::make_unique<TTdbStatement>(Catalog()));
    TTdbStatement& statement = *FStatements.back();
    statement.SetRequestedCursorType(TTdbCursorType::tctLiveResult);
    EXPECT_EQ(statement.SetText(text), 0) << Error();
    EXPECT_EQ(statement.Prepare(), 0) << Error();
    EXPECT_EQ(statement.Execute(), 0) << Error();
    return statement;
  }
  // Opens a cursor on the statement's result relation. A result index number below 128 names an
  // index of that relation, the one that gives the ORDER BY, and is set. The search's 255 means no
  // index, and the cursor keeps the result's own row order.
  TTdbCursor& Cursor(TTdbStatement& statement) {
    FCursors.push_back(std::make_unique<TTdbCursor>(0, Catalog(), statement.GetResultRltnIdx(), u"Cursor"));
    TTdbCursor& cursor = *FCursors.back();
    EXPECT_EQ(cursor.Open(), 0) << Error();
    if (statement.GetResultIndexNo() < 128) {
      EXPECT_EQ(cursor.SetIndex(cursor.Relation().GetIndexName(statement.GetResultIndexNo()), false), 0) << Error();
    }
    return cursor;
  }
  // The memo or blob value of the cursor's row, read in one piece.
  static std::string LongValue(TTdbCursor& cursor, int16_t fieldNo) {
    uint16_t type = 0;
    const int32_t size = cursor.InitGetBlob(fieldNo, type);
    if (size <= 0) return {};
    std::string value(static_cast<size_t>(size), '\0');
    EXPECT_EQ(cursor.PerformGetBlob({reinterpret_cast<uint8_t*>(value.data()), value.size()}), size);
    return value;
  }
  // The same, read from the stored table's record.
  std::string StoredLongValue(int32_t recordNo, int16_t fieldNo) {
    TTdbCursor table(0, Catalog(), Catalog().FindRltnIdx(u"T_Szerzo"), u"Stored");
    EXPECT_EQ(table.Open(), 0);
    EXPECT_EQ(table.SetRecordNo(recordNo), recordNo);
    return LongValue(table, fieldNo);
  }

  // The session is opened in SetUp and reset last in TearDown.
  std::unique_ptr<TTdbLocalSession> FSession;
  // unique_ptr ownership keeps the references that Run and Cursor hand out valid while the vectors
  // grow.
  std::vector<std::unique_ptr<TTdbStatement>> FStatements;
  std::vector<std::unique_ptr<TTdbCursor>> FCursors;
};

// The first browse makes a temporary index named tmp001 on T_Szerzo, and the aliased browse must
// use the same index number without adding an index to the relation.
TEST_F(LexiconStatements, TheBrowseMakesItsIndexOnceAndTheAliasedOneReusesIt) {
  TTdbStatement& browse = Run(kBrowse);
  TTdbRelation& authors = *Catalog().FindRelation(u"T_Szerzo");
  // Counted after the first browse, so a second index made by the aliased browse would show up as
  // a larger count.
  const int16_t indexCount = authors.IndexCount();
  // A number of 128 or more would mean the browse has no index, and GetIndexName would not apply.
  ASSERT_LT(browse.GetResultIndexNo(), 128);
  EXPECT_EQ(authors.GetIndexName(browse.GetResultIndexNo()), u"tmp001");

  TTdbStatement& aliased = Run(kAliasedBrowse);
  EXPECT_EQ(aliased.GetResultIndexNo(), browse.GetResultIndexNo());
  EXPECT_EQ(authors.IndexCount(), indexCount);

  // Both show the 436 authors, the first by name first, with the stored values.
  for (TTdbStatement* statement : {&browse, &aliased}) {
    TTdbCursor& cursor = Cursor(*statement);
    EXPECT_EQ(cursor.GetRowCount(), 436);
    ASSERT_EQ(cursor.First(), 1) << Error();
    std::vector<std::string> names;
    // First answered 1 on the first row, so the loop starts at 0; each later row is reached by
    // Next answering 0, and any other answer ends the loop.
    for (int16_t result = 0; result == 0; result = cursor.Next()) {
      std::string name;
      cursor.Accessor().GetAsString(1, name);
      names.push_back(name);
    }
    ASSERT_EQ(names.size(), 436u);
    // Back to the first row by name, where the long values are compared.
    ASSERT_EQ(cursor.First(), 1);
    const int16_t leiras = cursor.Relation().FindColumn(u"LEIRAS", false);
    const int16_t foto = cursor.Relation().FindColumn(u"FOTO", false);
    const std::string memo = LongValue(cursor, leiras);
    // More than 100 bytes shows that a real description came through, not an empty read.
    EXPECT_GT(memo.size(), 100u);
    // A live view shows the stored rows themselves, so the cursor's record number is the stored
    // table's record number.
    EXPECT_EQ(memo, StoredLongValue(cursor.GetRecordNo(), leiras));
    const std::string blob = LongValue(cursor, foto);
    // The photo may be empty; only its equality with the stored value is checked.
    EXPECT_EQ(blob, StoredLongValue(cursor.GetRecordNo(), foto));
  }
}

TEST_F(LexiconStatements, TheSearchIsSortedByNameTiesInRecordOrder) {
  // Digits have neither case nor accents: a plain substring test finds what LIKE finds.
  const std::u16string phrase = u"18";
  TTdbStatement& search = Run(SearchStatement(phrase));
  // 255 means the search result has no index to set; the result is a TTdbResultSet, checked next.
  EXPECT_EQ(search.GetResultIndexNo(), 255);
  auto* result = dynamic_cast<TTdbResultSet*>(Catalog().GetRelation(search.GetResultRltnIdx()));
  ASSERT_NE(result, nullptr);

  // The matches, found by reading the stored table.
  TTdbRelation& authors = *Catalog().FindRelation(u"T_Szerzo");
  TTdbCursor table(0, Catalog(), Catalog().FindRltnIdx(u"T_Szerzo"), u"Stored");
  ASSERT_EQ(table.Open(), 0);
  int32_t matches = 0;
  // Counts each stored row once, however many of its five columns hold the phrase; First and Next
  // answer 1 or 0 while on a row.
  for (int16_t at = table.First(); at == 1 || at == 0; at = table.Next()) {
    bool match = false;
    for (const char16_t* column : {u"NEV", u"LEIRAS", u"SZUL_HELY", u"ELH_HELY", u"TEVEKENYSEG"}) {
      std::u16string text;
      table.Accessor().GetAsString(authors.FindColumn(column, false), text);
      match = match || text.find(phrase) != std::u16string::npos;
    }
    matches += match ? 1 : 0;
  }
  // At least two matches are needed, so the order check below compares at least one pair.
  ASSERT_GT(matches, 1);

  TTdbCursor& cursor = Cursor(search);
  EXPECT_EQ(cursor.GetRowCount(), matches);
  EXPECT_EQ(result->RecordCount(), matches);
  // Comparing with the NEV column's own data type checks the order the engine sorts by, not the
  // byte order of the texts.
  const TTdbDataType& nameType = authors.GetColumnDef(1).DataType();
  std::u16string previous;
  int32_t previousRecord = 0;
  int32_t rows = 0;
  // rows is incremented with Next, so inside the body it is the zero-based number of the current
  // row, and rows > 0 means a previous row exists.
  for (int16_t at = cursor.First(); at == 1 || at == 0; at = cursor.Next(), ++rows) {
    std::u16string name;
    cursor.Accessor().GetAsString(1, name);
    // A result set row has its own record number; SourceRecordNo maps it back to the stored
    // T_Szerzo record.
    const int32_t record = result->SourceRecordNo(cursor.GetRecordNo(), 0);
    if (rows > 0) {
      TTdbDataValue a, b;
      nameType.SetWideString(a, previous);
      nameType.SetWideString(b, name);
      const int order = nameType.CompareTo(a, b, 0, nameType);
      EXPECT_NE(order, kTdbCompareGreater) << rows;
      // On equal names the stored records must come in rising order: two authors of the same name
      // at records 12 and 40 must be shown as 12, then 40.
      if (order == kTdbCompareEqual) {
        EXPECT_LT(previousRecord, record) << rows;
      }
    }
    previous = name;
    previousRecord = record;
  }
  EXPECT_EQ(rows, matches);

  // Memo and blob values come through the result from the stored rows.
  ASSERT_EQ(cursor.First(), 1);
  const int16_t leiras = cursor.Relation().FindColumn(u"LEIRAS", false);
  const int16_t foto = cursor.Relation().FindColumn(u"FOTO", false);
  // Unlike the live browse, the result's record number is not the stored one, so the stored record
  // is found through SourceRecordNo.
  const int32_t record = result->SourceRecordNo(cursor.GetRecordNo(), 0);
  EXPECT_EQ(LongValue(cursor, leiras), StoredLongValue(record, leiras));
  EXPECT_EQ(LongValue(cursor, foto), StoredLongValue(record, foto));
}

}  // namespace
}  // namespace lyravox::test
