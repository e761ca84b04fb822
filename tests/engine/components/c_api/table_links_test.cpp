// Link columns and links through table handles: books naming their publisher by record
// id, the text a link shows and the record a text names, and a detail handle showing the
// books of the publisher its master handle stands on.

#include "c_api/table_fixture.h"
#include "engine/tables/test_expressions.h"
#include "sql/cursors/cursor.h"
#include "tables/relations/table_creation.h"

namespace lyravox::test {
namespace {

// Builds two related tables for every test: T_Kiado with a record-id column and a nullable NEV,
// and T_Konyv with CIM and a link column naming T_Kiado. Three publishers are appended in loop
// order, and the expectations below take them to have record ids 1, 2 and 3. The three books point
// at 2, 1 and 2, so publisher 2 has two books and publisher 3 has none.
class TableLinksTest : public TableHandleTest {
protected:
  // Field number of KIADO in a book record. Fields count from 1, so CIM is 1 and the link column,
  // added second, is 2.
  static constexpr int32_t kPublisherColumn = 2;

  void SetUp() override {
    TableHandleTest::SetUp();
    TTdbServices& services = Services(FSessHdl);
    TTdbCatalog& catalog = Session(FSessHdl).Catalog();
    TestExpressionFactory factory;
    TTdbTableDef publishers(6);
    // AddColumn returns 0 when the column is taken. The record-id column comes first, which makes
    // NEV field 2 of a publisher record.
    ASSERT_EQ(publishers.AddColumn(services, factory, u"ID", TdbColumnTypes::RecordId, 1, 0, u"", u""), 0);
    ASSERT_EQ(publishers.AddColumn(services, factory, u"NEV", TdbColumnTypes::AnsiString, 40,
                                   TdbColumnOption::Nullable, u"", u""),
              0);
    TTdbTableDef books(6);
    ASSERT_EQ(books.AddColumn(services, factory, u"CIM", TdbColumnTypes::AnsiString, 60, TdbColumnOption::Nullable,
                              u"", u""),
              0);
    // The link column names its target table by name. T_Kiado is created below, before T_Konyv, so
    // that name already stands for a table when the books table is made.
    ASSERT_EQ(books.AddColumn(services, factory, u"KIADO", TdbColumnTypes::Link, 0, TdbColumnOption::Nullable,
                              u"T_Kiado", u""),
              0);
    // CreateTable gives a positive table index on success. On failure, the session's stored error
    // is printed with the assertion.
    const int16_t publishersIdx = catalog.CreateTable(u"T_Kiado", TTdbNewTable(std::move(publishers)));
    ASSERT_GT(publishersIdx, 0) << StoredError(FSessHdl);
    const int16_t booksIdx = catalog.CreateTable(u"T_Konyv", TTdbNewTable(std::move(books)));
    ASSERT_GT(booksIdx, 0) << StoredError(FSessHdl);
    // Each relation gets its own handle through the C calls, and the tests move, link and filter
    // these handles separately.
    FPublishers = NewHandle(catalog.CalcRltnHdl(publishersIdx));
    FBooks = NewHandle(catalog.CalcRltnHdl(booksIdx));

    // Appended through the calls, as a program in another language would.
    for (const std::string name : {"Franklin", "Szent Istv\xE1n T\xE1rsulat", "Franklin Nyomda"}) {
      // Each publisher is stored by its own Append and AppendConfirm pair, so record ids are given
      // in loop order.
      ASSERT_EQ(TdbTableAppend(FPublishers), 0);
      // Field 2 is NEV. The check accepts any non-negative result.
      ASSERT_GE(Cursor(FPublishers).Accessor().SetAsString(2, &name), 0);
      ASSERT_EQ(TdbTableAppendConfirm(FPublishers), 0) << StoredError(FSessHdl);
    }
    // Each title is paired with the record id its book links to, not with a row position.
    const std::pair<const char*, int32_t> titles[] = {{"Toldi", 2}, {"Egri csillagok", 1}, {"Csongor", 2}};
    for (const auto& [title, publisherId] : titles) {
      ASSERT_EQ(TdbTableAppend(FBooks), 0);
      const std::string text = title;
      ASSERT_GE(Cursor(FBooks).Accessor().SetAsString(1, &text), 0);
      // The link is stored as the publisher's bare record id, written as an integer into the link
      // field.
      ASSERT_GE(Cursor(FBooks).Accessor().WriteInt32(kPublisherColumn, publisherId), 0);
      ASSERT_EQ(TdbTableAppendConfirm(FBooks), 0) << StoredError(FSessHdl);
    }
  }
  // Gives the cursor behind a table handle, for field access that the C calls do not offer.
  static TTdbCursor& Cursor(int32_t tableHdl) { return *FindCursorHandle(tableHdl); }
  // The titles the books handle shows, in its order.
  static std::vector<std::string> Titles(int32_t tableHdl) {
    std::vector<std::string> titles;
    // First gives 1 and MoveBy gives 0 while a row is reached. The first negative result ends the
    // walk.
    for (int32_t moved = TdbTableFirst(tableHdl); moved >= 0; moved = TdbTableMoveBy(tableHdl, 1)) {
      std::string title;
      // Field 1 is CIM.
      Cursor(tableHdl).Accessor().GetAsString(1, title);
      titles.push_back(title);
    }
    return titles;
  }

  // Handles of the two relations, set in SetUp and 0 until then.
  int32_t FPublishers = 0;
  int32_t FBooks = 0;
};

// GetLinkInfo1 returns the full length of the linked record's text, 21 characters for "Szent
// István Társulat", whatever the buffer size. With a size of 6 it writes five characters and the
// terminating zero. The text therefore ends at "Szent", and text[6] keeps its '#' filling.
TEST_F(TableLinksTest, ALinkShowsTheLinkedRecordsTextAndATextNamesItsRecord) {
  std::u16string text(64, u'#');
  EXPECT_EQ(TdbTableGetLinkInfo1(FBooks, kPublisherColumn, 2, text.data(), 64), 21);
  EXPECT_EQ(std::u16string(text.c_str()), u"Szent István Társulat");
  text.assign(64, u'#');
  EXPECT_EQ(TdbTableGetLinkInfo1(FBooks, kPublisherColumn, 2, text.data(), 6), 21);
  EXPECT_EQ(std::u16string(text.c_str()), u"Szent");
  EXPECT_EQ(text[6], u'#');
  // A record id with no record behind it is refused with the same code as a column that is no
  // link.
  EXPECT_EQ(TdbTableGetLinkInfo1(FBooks, kPublisherColumn, 99, text.data(), 64), TDB_ERR_UNKNOWN_COLUMN);
  EXPECT_EQ(TdbTableGetLinkInfo1(FBooks, 1, 2, text.data(), 64), TDB_ERR_UNKNOWN_COLUMN) << "CIM is no link";

  // Each case gives the text looked up, the record id or error code expected, and the match kind
  // expected. Kind 2 comes from a whole match, found regardless of case and accents, or from a
  // record id given in parentheses. Kind 1 comes from a match at the start only, as with "Szent".
  // "Franklin" gives record 1 with kind 2 even though "Franklin Nyomda" also begins with it.
  struct Case {
    const char16_t* text;
    int32_t recordId;
    int32_t matchKind;
  };
  for (const Case& c : {Case{u"Franklin", 1, 2}, Case{u"franklin nyomda", 3, 2}, Case{u"Szent", 2, 1},
                        Case{u"szent istvan tarsulat", 2, 2}, Case{u"(3)", 3, 2}, Case{u"Senki", TDB_ERR_NO_RECORD, -1},
                        Case{u"(99)", TDB_ERR_NO_RECORD, -1}}) {
    // Preset to -1, so the failing cases show that no kind is written when nothing is found.
    int32_t matchKind = -1;
    EXPECT_EQ(TdbTableFindLinkedRecordId(FBooks, kPublisherColumn, c.text, &matchKind), c.recordId)
        << Utf16ToUtf8(c.text);
    EXPECT_EQ(matchKind, c.matchKind) << Utf16ToUtf8(c.text);
  }
}

// With the master on publisher 2, the linked books handle shows only the books whose KIADO is 2.
// The last argument names CIM, and the rows come in CIM order, so "Csongor" comes before "Toldi"
// although it was appended after.
TEST_F(TableLinksTest, ADetailHandleShowsTheRowsLinkedToItsMastersRow) {
  ASSERT_EQ(TdbTableSetRecNo(FPublishers, 2), 2);
  ASSERT_EQ(TdbTableLink(FBooks, FPublishers, 0, u"", u"CIM"), 0) << StoredError(FSessHdl);
  EXPECT_EQ(Titles(FBooks), (std::vector<std::string>{"Csongor", "Toldi"}));
  ASSERT_EQ(TdbTableSetRecNo(FPublishers, 1), 1);
  // After the master moves, Refresh returns 1 and the detail shows publisher 1's only book.
  EXPECT_EQ(TdbTableRefresh(FBooks, 0), 1);
  EXPECT_EQ(Titles(FBooks), (std::vector<std::string>{"Egri csillagok"}));
  EXPECT_EQ(TdbTableLink(FBooks, 200, 0, u"", u""), TDB_ERR_INVALID_TABLE) << "no such master";
  // A master handle of 0 drops the link, and all three books show again.
  ASSERT_EQ(TdbTableLink(FBooks, 0, 0, u"", u""), 0);
  EXPECT_EQ(TdbTableGetRowCount(FBooks), 3);
}

// A relation column's entries are kept in their own table, named after the owning table and column
// as T_Kiado2!rel_SZERZOK. It is created before the table whose column uses it. In that table,
// KIADO holds the owning record's id and SZERZO, field 2, links to the related record.
TEST_F(TableLinksTest, ARelationColumnsEntriesAreShownAndChangedThroughItsRelationTable) {
  // Publishers list the authors they published through a relation column; its relation
  // table pairs a publisher's record id with an author's.
  TTdbServices& services = Services(FSessHdl);
  TTdbCatalog& catalog = Session(FSessHdl).Catalog();
  TestExpressionFactory factory;
  TTdbTableDef entries(6);
  ASSERT_EQ(entries.AddColumn(services, factory, u"KIADO", TdbColumnTypes::Integer, 0, 0, u"", u""), 0);
  ASSERT_EQ(entries.AddColumn(services, factory, u"SZERZO", TdbColumnTypes::Link, 0, 0, u"T_Kiado", u""), 0);
  ASSERT_GT(catalog.CreateTable(u"T_Kiado2!rel_SZERZOK", TTdbNewTable(std::move(entries))), 0) << StoredError(FSessHdl);
  TTdbTableDef publishers(6);
  ASSERT_EQ(publishers.AddColumn(services, factory, u"ID", TdbColumnTypes::RecordId, 1, 0, u"", u""), 0);
  ASSERT_EQ(publishers.AddColumn(services, factory, u"SZERZOK", TdbColumnTypes::Relation, 0, TdbColumnOption::Nullable,
                                 u"T_Kiado", u""),
            0)
      << StoredError(FSessHdl);
  const int16_t publishersIdx = catalog.CreateTable(u"T_Kiado2", TTdbNewTable(std::move(publishers)));
  ASSERT_GT(publishersIdx, 0) << StoredError(FSessHdl);
  const int32_t publisherHdl = NewHandle(catalog.CalcRltnHdl(publishersIdx));
  // Two blank publishers are appended. Their ids come from the record-id column and are read back
  // with GetAutoNo below.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(TdbTableAppend(publisherHdl), 0);
    ASSERT_EQ(TdbTableAppendConfirm(publisherHdl), 0) << StoredError(FSessHdl);
  }
  ASSERT_EQ(TdbTableFirst(publisherHdl), 1);
  // The record image of each publisher is what CreateRelTable takes to know whose entries to show.
  std::vector<uint8_t> first = RecordOf(publisherHdl);
  const int32_t firstId = TdbTableGetAutoNo(publisherHdl);
  ASSERT_EQ(TdbTableLast(publisherHdl), 1);
  std::vector<uint8_t> second = RecordOf(publisherHdl);
  const int32_t secondId = TdbTableGetAutoNo(publisherHdl);
  // Distinct ids keep the rows of the two entry handles apart.
  ASSERT_NE(firstId, secondId);

  const auto size = static_cast<int32_t>(first.size());
  // CreateRelTable opens a new handle on the entries that the record in the image has for the
  // named column. The handle starts with no rows.
  const int32_t firstEntries = TdbTableCreateRelTable(publisherHdl, first.data(), size, u"SZERZOK");
  ASSERT_GT(firstEntries, 0) << StoredError(FSessHdl);
  EXPECT_EQ(TdbTableGetRowCount(firstEntries), 0);
  // ChangeRelEntry with -1 as the old id adds the new one. Here the first publisher gets related
  // ids 1 and 3, and the second gets 2.
  ASSERT_EQ(TdbTableChangeRelEntry(firstEntries, firstId, -1, 1), 0) << StoredError(FSessHdl);
  ASSERT_EQ(TdbTableChangeRelEntry(firstEntries, firstId, -1, 3), 0);
  const int32_t secondEntries = TdbTableCreateRelTable(publisherHdl, second.data(), size, u"SZERZOK");
  ASSERT_GT(secondEntries, 0);
  ASSERT_EQ(TdbTableChangeRelEntry(secondEntries, secondId, -1, 2), 0);
  // Each handle shows its own record's entries: the related ids in them.
  const auto related = [](int32_t tableHdl) {
    std::vector<int32_t> ids;
    for (int32_t moved = TdbTableFirst(tableHdl); moved >= 0; moved = TdbTableMoveBy(tableHdl, 1)) {
      // Field 2 of an entry is SZERZO. A missing link reads as 0.
      ids.push_back(Cursor(tableHdl).Relation().GetLink(Cursor(tableHdl).GetRecordPtr(), 2).value_or(0));
    }
    return ids;
  };
  // The first handle is refreshed, returning 1, before the entries added through it are read.
  EXPECT_EQ(TdbTableRefresh(firstEntries, 0), 1);
  EXPECT_EQ(related(firstEntries), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(related(secondEntries), (std::vector<int32_t>{2}));
  // An old id with a new one replaces the entry, so 3 becomes 2. A new id of 0 removes the old
  // entry, so 1 goes and only 2 is left.
  ASSERT_EQ(TdbTableChangeRelEntry(firstEntries, firstId, 3, 2), 0);
  ASSERT_EQ(TdbTableChangeRelEntry(firstEntries, firstId, 1, 0), 0);
  EXPECT_EQ(related(firstEntries), (std::vector<int32_t>{2}));
  EXPECT_EQ(TdbTableChangeRelEntry(firstEntries, firstId, 1, 0), TDB_ERR_NO_RECORD) << "removed already";
  // An image of 2 bytes is shorter than the record and is refused. ID is no relation column, and
  // NINCS names no column.
  EXPECT_EQ(TdbTableCreateRelTable(publisherHdl, first.data(), 2, u"SZERZOK"), TDB_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(TdbTableCreateRelTable(publisherHdl, first.data(), size, u"ID"), TDB_ERR_WRONG_COLUMN_TYPE);
  EXPECT_EQ(TdbTableCreateRelTable(publisherHdl, first.data(), size, u"NINCS"), TDB_ERR_UNKNOWN_COLUMN);
}

}  // namespace
}  // namespace lyravox::test
