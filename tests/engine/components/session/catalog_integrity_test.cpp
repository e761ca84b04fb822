// The catalog keeps the foreign keys of its tables: a child names an existing parent,
// and a parent's change or deletion is refused or carried over to its children.

#include <gtest/gtest.h>

#include "session_fixture.h"

namespace lyravox::test {
namespace {

using Action = TTdbReferentialAction;

// Fixture with an authors table and a works table whose foreign key SZERZO names NEV; each test
// chooses the key's actions through Open, which must run before the other helpers.
class CatalogIntegrity : public SessionTest {
protected:
  // Authors (primary key NEV) and works, each naming its author through a foreign key
  // with the given actions; opened through the catalog.
  void Open(Action onUpdate, Action onDelete) {
    {
      // The block ends the TestDatabase before the session opens the same files.
      TestDatabase database(FScratch.Path(), true);
      TestExpressionFactory factory;
      ASSERT_TRUE(database.Create(u"T_Szerzo.tdbt", AuthorsWithPrimaryKey(database.Services(), factory)))
          << database.LastError();
      TTdbTableDef works(6);
      for (const auto& [name, length] : {std::pair<const char16_t*, int32_t>{u"CIM", 100}, {u"SZERZO", 150}}) {
        ASSERT_EQ(works.AddColumn(database.Services(), factory, name, TdbColumnTypes::AnsiString, length,
                                  TdbColumnOption::Nullable, u"", u""),
                  0);
      }
      works.ForeignKeyDefs().Add(TTdbForeignKeyDef::CreateStr(u"Szerzoje", u"SZERZO", u"T_Szerzo", u"NEV", onUpdate, onDelete));
      ASSERT_TRUE(database.Create(u"T_Mu.tdbt", works)) << database.LastError();
    }
    FSession = OpenSession(1, ContainerPath());
    // Opening the works table opens its parent too, so T_Szerzo is found without an OpenTable of
    // its own.
    const int16_t worksIdx = FSession->Catalog().OpenTable(u"T_Mu", u"", kTdbAllRights, true, false, false);
    ASSERT_GT(worksIdx, 0) << LastError(*FSession);
    FWorks = FSession->Catalog().GetRelation(worksIdx);
    FAuthors = FSession->Catalog().FindRelation(u"T_Szerzo");
    ASSERT_NE(FAuthors, nullptr);
    // The tests take RowName(0, 1) and RowName(0, 2) as existing authors and RowName(0, 7) and
    // RowName(0, 9) as missing ones.
    ASSERT_EQ(AppendRows(*FAuthors, 0, 1, 2), 0) << LastError(*FSession);
  }
  // Returns the new record number, or a negative error when the foreign key refuses it;
  // std::nullopt writes NULL for the author.
  int32_t AddWork(const std::string& title, std::optional<std::string> author) {
    std::vector<uint8_t> record(static_cast<size_t>(FWorks->RecordSize()));
    FWorks->InitRecord(record, false);
    FWorks->SetAnsiString(record, 1, title);
    FWorks->SetAnsiString(record, 2, author);
    return FWorks->AppendRecord(record, {});
  }
  // Each work as "title:author" ("-" for none), in record order.
  std::vector<std::string> Works() {
    std::vector<std::string> works;
    std::vector<uint8_t> record(static_cast<size_t>(FWorks->RecordSize()));
    for (int32_t recordNo = 1; recordNo <= FWorks->RecordCount(); ++recordNo) {
      EXPECT_EQ(FWorks->ReadRecord(recordNo, record), 0);
      works.push_back(*FWorks->GetAnsiString(record, 1) + ":" + FWorks->GetAnsiString(record, 2).value_or("-"));
    }
    return works;
  }
  std::vector<uint8_t> Author(int32_t recordNo) {
    std::vector<uint8_t> record(static_cast<size_t>(FAuthors->RecordSize()));
    EXPECT_EQ(FAuthors->ReadRecord(recordNo, record), 0);
    return record;
  }

  // FWorks and FAuthors are owned by FSession's catalog and stay usable only while it is open.
  std::unique_ptr<TTdbLocalSession> FSession;
  TTdbRelation* FWorks = nullptr;
  TTdbRelation* FAuthors = nullptr;
};

TEST_F(CatalogIntegrity, AChildMustNameAnExistingParent) {
  Open(Action::traNone, Action::traNone);
  const std::string first = RowName(0, 1);
  // -179 is the missing-parent refusal; nothing is appended, so the count stays 0.
  EXPECT_EQ(AddWork("Ismeretlen", RowName(0, 9)), -179);
  EXPECT_EQ(FSession->Services().LastErrorMsg(), u"No row could be found in the parent table for integrity rule \"Szerzoje\"");
  EXPECT_EQ(FWorks->RecordCount(), 0);
  EXPECT_EQ(AddWork("Talalt", first), 1) << LastError(*FSession);
  // A NULL author needs no parent and is accepted.
  EXPECT_EQ(AddWork("Nevtelen", std::nullopt), 2) << LastError(*FSession);
  // A replace that names another missing author is refused too.
  std::vector<uint8_t> record(static_cast<size_t>(FWorks->RecordSize()));
  ASSERT_EQ(FWorks->ReadRecord(1, record), 0);
  // ReplaceRecord takes both the new record and the unchanged copy of the old one.
  const std::vector<uint8_t> original = record;
  FWorks->SetAnsiString(record, 2, RowName(0, 7));
  EXPECT_EQ(FWorks->ReplaceRecord(record, original, {}, 1), -179);
  EXPECT_EQ(Works(), (std::vector<std::string>{"Talalt:" + first, "Nevtelen:-"}));
}

// One case of a change to the first author, either deleting it or renaming it to "new", and the
// result it must give.
struct ParentChangeCase {
  const char* name;
  Action action;
  bool deleting;
  int16_t result;
  // What becomes of the first author's works ("" for gone, "new" for the new name,
  // "-" for NULL); the second author's stay.
  const char* becomes;
};

// Runs the fixture once per ParentChangeCase given below.
class CatalogParentChange : public CatalogIntegrity, public testing::WithParamInterface<ParentChangeCase> {};

TEST_P(CatalogParentChange, IsRefusedOrCarriedOverToTheChildren) {
  const ParentChangeCase& c = GetParam();
  // The case's action goes only to the side being tested, delete or update; the other side is
  // traNone.
  Open(c.deleting ? Action::traNone : c.action, c.deleting ? c.action : Action::traNone);
  const std::string first = RowName(0, 1);
  const std::string second = RowName(0, 2);
  ASSERT_EQ(AddWork("A", first), 1);
  ASSERT_EQ(AddWork("B", second), 2);
  // Works A and C name the first author and B the second, so a change must touch two works and
  // leave one.
  ASSERT_EQ(AddWork("C", first), 3);
  const std::vector<std::string> before = Works();
  std::vector<uint8_t> author = Author(1);
  int16_t result = 0;
  if (c.deleting) {
    result = FAuthors->DeleteRecord(author, 1);
  } else {
    std::vector<uint8_t> renamed = author;
    FAuthors->SetAnsiString(renamed, 1, std::string("new"));
    result = FAuthors->ReplaceRecord(renamed, author, {}, 1);
  }
  ASSERT_EQ(result, c.result) << LastError(*FSession);
  // A refused change leaves both authors and every work exactly as before.
  if (c.result < 0) {
    EXPECT_EQ(FSession->Services().LastErrorMsg(), u"The operation violates integrity rule \"Szerzoje\"");
    EXPECT_EQ(FAuthors->RecordCount(), 2);
    EXPECT_EQ(Works(), before);
    return;
  }
  const std::string becomes = c.becomes;
  // Compared as a multiset so the order of the remaining works does not matter; B always stays, A
  // and C are gone when becomes is empty.
  std::multiset<std::string> expected{"B:" + second};
  if (!becomes.empty()) {
    expected.insert("A:" + (becomes == "new" ? std::string("new") : becomes));
    expected.insert("C:" + (becomes == "new" ? std::string("new") : becomes));
  }
  const std::vector<std::string> works = Works();
  EXPECT_EQ(std::multiset<std::string>(works.begin(), works.end()), expected);
}

// Each case is named by its name field in the test output; set-default is expected to leave NULL,
// like set-null.
INSTANTIATE_TEST_SUITE_P(
    Actions, CatalogParentChange,
    testing::Values(ParentChangeCase{"DeleteRefused", Action::traNone, true, -180, ""},
                    ParentChangeCase{"DeleteCascades", Action::traCascade, true, 0, ""},
                    ParentChangeCase{"DeleteSetsNull", Action::traSetNull, true, 0, "-"},
                    ParentChangeCase{"DeleteSetsDefault", Action::traSetDefault, true, 0, "-"},
                    ParentChangeCase{"RenameRefused", Action::traNone, false, -180, ""},
                    ParentChangeCase{"RenameCascades", Action::traCascade, false, 0, "new"},
                    ParentChangeCase{"RenameSetsNull", Action::traSetNull, false, 0, "-"}),
    [](const testing::TestParamInfo<ParentChangeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lyravox::test
