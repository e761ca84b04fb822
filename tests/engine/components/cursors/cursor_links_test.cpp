// Detail cursors over real tables: the works of the author a master cursor stands on,
// following the master, a relation linked to itself, and masters that cannot be
// followed.

#include <gtest/gtest.h>

#include "cursor_fixture.h"
#include "sql/cursors/cursor_results.h"

namespace lyravox::test {
namespace {

class CursorLinks : public CursorTest {
protected:
  void SetUp() override {
    CursorTest::SetUp();
    TTdbCursor& works = OpenCursor(kWorks);
    // Authors 2 and 5 have works, the others none.
    const std::pair<int, const char*> rows[] = {{5, "Toldi"}, {2, "Bank b\xE1n"}, {5, "Buda hal\xE1la"},
                                                {2, "Csongor"}, {5, "A walesi b\xE1rdok"}};
    for (const auto& [author, title] : rows) {
      ASSERT_EQ(works.Append(), 0);
      const std::string name = RowName(0, author);
      const std::string text = title;
      ASSERT_GE(works.Accessor().SetAsString(1, &name), 0);
      ASSERT_GE(works.Accessor().SetAsString(2, &text), 0);
      ASSERT_EQ(works.AppendConfirm(), 0);
    }
  }
  // The texts of a column of the rows the cursor shows (the works' titles), in its order.
  static std::vector<std::string> Titles(TTdbCursor& cursor, int16_t fieldNo = 2) {
    std::vector<std::string> titles;
    for (int16_t result = cursor.First(); result == 1 || result == 0; result = cursor.Next()) {
      std::string title;
      cursor.Accessor().GetAsString(fieldNo, title);
      titles.push_back(title);
    }
    return titles;
  }
};

TEST_F(CursorLinks, ADetailCursorShowsTheRowsLinkedToItsMastersRow) {
  TTdbCursor& authors = OpenCursor(kAuthors);
  TTdbCursor& works = OpenCursor(kWorks);
  const int16_t master = authors.RegisterHandle();
  ASSERT_GT(master, 0);
  ASSERT_EQ(authors.SetRecordNo(5), 5);
  for (const char16_t* link : {u"T_Mu[SZERZO]=T_Szerzo[NEV]", u"T_Szerzo[NEV]=T_Mu[SZERZO]"}) {
    ASSERT_EQ(works.SetLink(master, 0, u"CIM", link), 0) << Services().LastErrorCode();
    EXPECT_EQ(Titles(works), (std::vector<std::string>{"A walesi b\xE1rdok", "Buda hal\xE1la", "Toldi"}));
  }
  // Without an order, as the link finds them: in record order here.
  ASSERT_EQ(works.SetLink(master, 0, u"", u"T_Mu[SZERZO]=T_Szerzo[NEV]"), 0);
  EXPECT_EQ(Titles(works), (std::vector<std::string>{"Toldi", "Buda hal\xE1la", "A walesi b\xE1rdok"}));

  // The detail follows its master at Refresh (and at First).
  ASSERT_EQ(authors.SetRecordNo(2), 2);
  EXPECT_EQ(works.Refresh(false), 1);
  EXPECT_EQ(Titles(works), (std::vector<std::string>{"Bank b\xE1n", "Csongor"}));
  ASSERT_EQ(authors.SetRecordNo(3), 3);
  EXPECT_EQ(works.First(), kCursorNoRecord);
  EXPECT_EQ(works.GetRowCount(), 0);
  // A row of the master named outright, wherever the master stands.
  ASSERT_EQ(works.SetLink(master, 2, u"-CIM", u"T_Mu[SZERZO]=T_Szerzo[NEV]"), 0);
  EXPECT_EQ(Titles(works), (std::vector<std::string>{"Csongor", "Bank b\xE1n"}));
  // A static filter chooses among the linked rows.
  ASSERT_EQ(works.SetUserSqlFilter(u"CIM LIKE 'B%'", TTdbExpressionSyntax::tesReruvARI, 1, false), 0);
  EXPECT_EQ(Titles(works), (std::vector<std::string>{"Bank b\xE1n"}));
  ASSERT_EQ(works.DeactivateFilter(), 0);
  EXPECT_EQ(Titles(works), (std::vector<std::string>{"Csongor", "Bank b\xE1n"}));
  // So does an incremental one, at once or when activated.
  for (const bool background : {false, true}) {
    ASSERT_EQ(works.SetUserSqlFilter(u"CIM LIKE '%a%'", TTdbExpressionSyntax::tesReruvARI, 15, background), 0);
    if (background) {
      ASSERT_EQ(works.ActivateFilter(), 0);
    }
    EXPECT_EQ(Titles(works), (std::vector<std::string>{"Bank b\xE1n"})) << background;
    ASSERT_EQ(works.DeactivateFilter(), 0);
  }

  ASSERT_EQ(works.SetLink(0, 0, u"", u""), 0);
  EXPECT_EQ(works.GetRowCount(), 5);
}

TEST_F(CursorLinks, ARelationLinkedToItselfReadsItsMastersSideUnderAnotherName) {
  TTdbCursor& master = OpenCursor(kAuthors);
  TTdbCursor& detail = OpenCursor(kAuthors);
  ASSERT_EQ(master.SetRecordNo(4), 4);
  EditText(master, 4, "Budapest");  // row 4 died where everyone was born
  const int16_t masterHdl = master.RegisterHandle();
  // The authors born where the master's author died.
  ASSERT_EQ(detail.SetLink(masterHdl, 0, u"NEV", u"T_Szerzo[SZUL_HELY]=T_Szerzo[ELH_HELY]"), 0)
      << Services().LastErrorCode();
  EXPECT_EQ(Rows(detail), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  ASSERT_EQ(master.SetRecordNo(1), 1);
  EXPECT_EQ(detail.Refresh(false), 1);
  EXPECT_TRUE(Rows(detail).empty());
}

TEST_F(CursorLinks, WithoutALinkTextTheLinkColumnsJoinDetailAndMaster) {
  // Publishers with record ids, and books naming theirs by a link column.
  TestExpressionFactory factory;
  TTdbTableDef publishers(6);
  ASSERT_EQ(publishers.AddColumn(Services(), factory, u"ID", TdbColumnTypes::RecordId, 1, 0, u"", u""), 0);
  ASSERT_EQ(publishers.AddColumn(Services(), factory, u"NEV", TdbColumnTypes::AnsiString, 40,
                                 TdbColumnOption::Nullable, u"", u""),
            0);
  TTdbTableDef books(6);
  ASSERT_EQ(books.AddColumn(Services(), factory, u"CIM", TdbColumnTypes::AnsiString, 60, TdbColumnOption::Nullable,
                            u"", u""),
            0);
  ASSERT_EQ(books.AddColumn(Services(), factory, u"KIADO", TdbColumnTypes::Link, 0, TdbColumnOption::Nullable,
                            u"T_Kiado", u""),
            0);
  const int16_t publishersIdx = Catalog().CreateTable(u"T_Kiado", TTdbNewTable(std::move(publishers)));
  ASSERT_GT(publishersIdx, 0) << LastError(*FSession);
  const int16_t booksIdx = Catalog().CreateTable(u"T_Konyv", TTdbNewTable(std::move(books)));
  ASSERT_GT(booksIdx, 0) << LastError(*FSession);

  TTdbCursor& publisher = OpenCursor(publishersIdx);
  for (const std::string name : {"Franklin", "Szent Istv\xE1n T\xE1rsulat"}) {
    ASSERT_EQ(publisher.Append(), 0);
    ASSERT_GE(publisher.Accessor().SetAsString(2, &name), 0);
    ASSERT_EQ(publisher.AppendConfirm(), 0);
  }
  TTdbCursor& book = OpenCursor(booksIdx);
  const std::pair<const char*, int32_t> titles[] = {{"Toldi", 2}, {"Egri csillagok", 1}, {"A k\xF5sz\xEDv\xFB ember fiai", 2}};
  for (const auto& [title, publisherId] : titles) {
    ASSERT_EQ(book.Append(), 0);
    const std::string text = title;
    ASSERT_GE(book.Accessor().SetAsString(1, &text), 0);
    ASSERT_GE(book.Accessor().WriteInt32(2, publisherId), 0) << Services().LastErrorCode();
    ASSERT_EQ(book.AppendConfirm(), 0);
  }

  // The books of the publisher the master stands on.
  const int16_t publisherHdl = publisher.RegisterHandle();
  ASSERT_EQ(publisher.SetRecordNo(2), 2);
  ASSERT_EQ(book.SetLink(publisherHdl, 0, u"CIM", u""), 0) << Services().LastErrorCode();
  EXPECT_EQ(Titles(book, 1), (std::vector<std::string>{"A k\xF5sz\xEDv\xFB ember fiai", "Toldi"}));
  // The publisher of the book the master stands on: the link column is the master's.
  TTdbCursor& master = OpenCursor(booksIdx);
  ASSERT_EQ(master.SetRecordNo(2), 2);
  TTdbCursor& itsPublisher = OpenCursor(publishersIdx);
  ASSERT_EQ(itsPublisher.SetLink(master.RegisterHandle(), 0, u"", u""), 0) << Services().LastErrorCode();
  EXPECT_EQ(Titles(itsPublisher), (std::vector<std::string>{"Franklin"}));
}

TEST_F(CursorLinks, MastersThatCannotBeFollowedAreRefused) {
  TTdbCursor& authors = OpenCursor(kAuthors);
  TTdbCursor& works = OpenCursor(kWorks);
  const int16_t master = authors.RegisterHandle();
  EXPECT_EQ(works.SetLink(master, 0, u"", u"T_Mu[SZERZO]"), -25);
  EXPECT_EQ(works.SetLink(master, 0, u"", u"T_Mu[SZERZO]=T_Szerzo[NEV,SZUL_EV]"), -146);
  EXPECT_EQ(works.SetLink(master, 0, u"", u"T_Mu[SZERZO]=T_Jegyzet[CIM]"), -65);
  EXPECT_EQ(works.SetLink(master, 0, u"", u""), -65);  // no link column between them
  EXPECT_EQ(works.SetLink(255, 0, u"", u"T_Mu[SZERZO]=T_Szerzo[NEV]"), kCursorEngineError);

  // A master of another session.
  auto otherSession = OpenSession(2, ContainerPath());
  ASSERT_GT(otherSession->Catalog().OpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false, false), 0);
  TTdbCursor elsewhere(0, otherSession->Catalog(), 1, u"Cursor");
  ASSERT_EQ(elsewhere.Open(), 0);
  const int16_t foreign = elsewhere.RegisterHandle();
  EXPECT_EQ(works.SetLink(foreign, 0, u"", u"T_Mu[SZERZO]=T_Szerzo[NEV]"), -16);
  EXPECT_EQ(Services().LastErrorCode(), 16);
  EXPECT_NE(Services().LastErrorMsg().find(u"T_Mu<->T_Szerzo"), std::u16string::npos);
  EXPECT_EQ(works.GetRowCount(), 5);  // not linked
}

}  // namespace
}  // namespace lyravox::test
