// Foreign keys of a base table: Setup resolves each through a catalog that opens real
// base tables (the index over its columns found or made, the parent and the parent's
// index), and the catalog's integrity events run at their moment in append, replace
// and delete, with a plain reject rule whose refusal leaves the tables as they were.

#include <gtest/gtest.h>

#include <map>

#include "engine/platform/scratch_directory.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/base_table.h"
#include "tables/relations/relation_opener.h"
#include "test_base_tables.h"
#include "test_tables.h"

namespace lyravox {
namespace {

using test::TestDatabase;

constexpr char16_t kSeparator = u'\t';

// One call of an integrity event, as the table saw it.
struct EventCall {
  std::string Event;
  std::u16string Table;
  std::vector<uint8_t> OldRecord;
  std::vector<uint8_t> NewRecord;
  int32_t RecordNo;
  // What was written by then: the write locks held and the records.
  int32_t WriteLocks;
  int32_t RecordCount;
};

// The texts of a record's columns joined by kSeparator; nothing when one is NULL (a key
// with a NULL column refers to nothing).
std::optional<std::u16string> KeyText(TTdbRelation& relation, std::span<const uint8_t> record,
                                      const TTdbNameList& columns) {
  std::vector<uint8_t> copy(record.begin(), record.end());
  std::u16string key;
  for (const std::u16string& column : columns) {
    std::u16string text;
    if (relation.GetAsStringW(copy, relation.FindColumn(column, false), text) != 1) return std::nullopt;
    if (!key.empty()) key += kSeparator;
    key += text;
  }
  return key;
}

// The first record of the relation whose columns hold the key: through the index when
// there is one, else by reading the records; -19 for none.
int32_t FindKey(TTdbRelation& relation, int16_t indexNo, const TTdbNameList& columns, const std::u16string& key) {
  if (indexNo >= 0) return relation.LocateRecord(indexNo, key, kSeparator);
  std::vector<uint8_t> record(static_cast<size_t>(relation.RecordSize()));
  for (int32_t recordNo = relation.GetFirstRecordNo(); recordNo > 0; recordNo = relation.GetNextRecordNo(recordNo)) {
    if (relation.ReadRecord(recordNo, record) < 0) return -kTdbNonCriticalCode;
    if (KeyText(relation, record, columns) == key) return recordNo;
  }
  return -kTdbErrorRecordNotFound;
}

// What the session's catalog is to its tables: it opens base tables by name, hands out
// the one it has open already, closes a table when the last user gives it back, and
// keeps foreign keys with reject rules through the events it installs on each table.
class TestCatalog : public TTdbRelationOpener {
public:
  explicit TestCatalog(TestDatabase& database) : FDatabase(database) {}
  ~TestCatalog() override {
    // Every table closes before any goes: a child gives its parent back as it closes.
    FClosing = true;
    for (auto& [name, open] : FTables) open.Table->Close();
  }

  TTdbRelation* OpenRelation(std::u16string_view tableName) override {
    ++Opens;
    const std::u16string name(tableName);
    if (const auto open = FTables.find(name); open != FTables.end()) {
      ++open->second.Uses;
      return open->second.Table.get();
    }
    auto table = std::make_unique<TTdbBaseTable>(FDatabase.Session());
    table->SetRltnIdx(++FLastRltnIdx);
    table->SetFileName(name + u".tdbt");
    table->SetRights(Rights);
    InstallEvents(*table);
    if (table->Open() < 0 || table->Setup() < 0) return nullptr;
    TTdbBaseTable* relation = table.get();
    FTables[name] = {std::move(table), 1};
    return relation;
  }
  void ReleaseRelation(TTdbRelation& relation) noexcept override {
    ++Releases;
    if (FClosing) return;
    const auto open = FTables.find(relation.Name());
    if (open != FTables.end() && --open->second.Uses == 0) FTables.erase(open);
  }
  TTdbBaseTable* Open(std::u16string_view tableName) { return static_cast<TTdbBaseTable*>(OpenRelation(tableName)); }
  size_t OpenTables() const { return FTables.size(); }

  TTdbAccessRights Rights = kTdbAllRights;
  int Opens = 0;
  int Releases = 0;
  std::vector<EventCall> Calls;
  // A rule of the insert event that refuses every new record (by throwing).
  bool RefuseInserts = false;

private:
  struct OpenTable {
    std::unique_ptr<TTdbBaseTable> Table;
    int Uses = 0;
  };

  void Record(const char* event, TTdbRelation& relation, std::span<const uint8_t> oldRecord,
              std::span<const uint8_t> newRecord, int32_t recordNo) {
    auto& table = static_cast<TTdbBaseTable&>(relation);
    Calls.push_back({event, relation.Name(), {oldRecord.begin(), oldRecord.end()}, {newRecord.begin(), newRecord.end()},
                     recordNo, table.CountWriteLocks(), table.RecordCount()});
  }

  // Each foreign key of the relation must name a record of its parent (179).
  static int16_t CheckParents(TTdbRelation& relation, std::span<const uint8_t> record) {
    for (int32_t i = 0; i < relation.IntegrityRuleCount(); ++i) {
      const TTdbForeignKeyDef& key = *relation.GetIntegrityRule(i);
      const std::optional<std::u16string> text = KeyText(relation, record, key.ColumnNames());
      if (!text) continue;
      TTdbRelation& parent = *relation.GetIntegrityRuleParent(i);
      const int32_t found = FindKey(parent, key.ParentIndexNo(), key.ParentColumnNames(), *text);
      if (found == -kTdbErrorRecordNotFound) {
        return relation.Services().SetLastError(179, {TdbFormatArg(key.Name())});
      }
      if (found < 0) return static_cast<int16_t>(found);
    }
    return 0;
  }

  // No record of any open table may refer to the parent's record as it was (180);
  // changed: only a change of the referred columns counts.
  int16_t CheckChildren(TTdbRelation& parent, std::span<const uint8_t> oldRecord, std::span<const uint8_t> newRecord) {
    for (const auto& [name, open] : FTables) {
      TTdbBaseTable& child = *open.Table;
      for (int32_t i = 0; i < child.IntegrityRuleCount(); ++i) {
        if (child.GetIntegrityRuleParent(i) != &parent) continue;
        const TTdbForeignKeyDef& key = *child.GetIntegrityRule(i);
        const std::optional<std::u16string> text = KeyText(parent, oldRecord, key.ParentColumnNames());
        if (!text || (!newRecord.empty() && KeyText(parent, newRecord, key.ParentColumnNames()) == text)) continue;
        const int32_t found = FindKey(child, key.ChildIndexNo(), key.ColumnNames(), *text);
        if (found > 0) return parent.Services().SetLastError(180, {TdbFormatArg(key.Name())});
        if (found != -kTdbErrorRecordNotFound) return static_cast<int16_t>(found);
      }
    }
    return 0;
  }

  void InstallEvents(TTdbBaseTable& table) {
    table.SetOnCheckReferentialIntegrity([this](TTdbRelation& relation, auto oldRecord, auto newRecord, int32_t recordNo) {
      Record("check", relation, oldRecord, newRecord, recordNo);
      return CheckParents(relation, newRecord);
    });
    table.SetOnExecuteInsertIntegrityRules([this](TTdbRelation& relation, auto oldRecord, auto newRecord, int32_t recordNo) {
      Record("insert", relation, oldRecord, newRecord, recordNo);
      // A rule may refuse by throwing as well as by its answer.
      if (RefuseInserts) throw ETdbEngine(180, {TdbFormatArg(u"Beszuras")});
      return int16_t{0};
    });
    table.SetOnExecuteUpdateIntegrityRules([this](TTdbRelation& relation, auto oldRecord, auto newRecord, int32_t recordNo) {
      Record("update", relation, oldRecord, newRecord, recordNo);
      return CheckChildren(relation, oldRecord, newRecord);
    });
    table.SetOnExecuteDeleteIntegrityRules([this](TTdbRelation& relation, auto oldRecord, auto newRecord, int32_t recordNo) {
      Record("delete", relation, oldRecord, newRecord, recordNo);
      return CheckChildren(relation, oldRecord, {});
    });
  }

  TestDatabase& FDatabase;
  std::map<std::u16string, OpenTable> FTables;
  TTdbRltnIdx FLastRltnIdx = 0;
  bool FClosing = false;
};

class BaseTableForeignKeys : public testing::Test {
protected:
  BaseTableForeignKeys() : FDatabase(FScratch.Path(), false), FCatalog(FDatabase) {
    // The authors, with their primary key on the name, and authors without one.
    TTdbTableDef authors = test::MakeSzerzo(FDatabase.Services(), FFactory);
    auto primary = std::make_unique<TTdbCandidateKeyDef>(u"PK", true);
    primary->AddColumnName(u"NEV");
    authors.KeyDefs().Add(std::move(primary));
    EXPECT_TRUE(FDatabase.Create(u"T_Szerzo.tdbt", authors)) << FDatabase.LastError();
    EXPECT_TRUE(FDatabase.Create(u"T_Plain.tdbt", test::MakeSzerzo(FDatabase.Services(), FFactory)));
    // Works, each by an author; volumes also come after an earlier volume.
    EXPECT_TRUE(FDatabase.Create(u"T_Mu.tdbt", Works(u"T_Szerzo", u"NEV", false))) << FDatabase.LastError();
    EXPECT_TRUE(FDatabase.Create(u"T_Kotet.tdbt", Works(u"T_Szerzo", u"NEV", true))) << FDatabase.LastError();
    FDatabase.Session().RelationOpener = &FCatalog;
  }

  TTdbTableDef Works(const std::u16string& parent, const std::u16string& parentColumns, bool afterVolume) {
    using namespace TdbColumnTypes;
    TTdbTableDef def(6);
    for (const auto& [name, length] : {std::pair<const char16_t*, int32_t>{u"CIM", 100}, {u"SZERZO", 150}, {u"ELOZMENY", 100}}) {
      EXPECT_EQ(def.AddColumn(FDatabase.Services(), FFactory, name, AnsiString, length, TdbColumnOption::Nullable, u"", u""), 0);
    }
    auto title = std::make_unique<TTdbCandidateKeyDef>(u"Cim", false);
    title->AddColumnName(u"CIM");
    def.KeyDefs().Add(std::move(title));
    def.ForeignKeyDefs().Add(TTdbForeignKeyDef::CreateStr(u"Szerzoje", u"SZERZO", parent, parentColumns,
                                                          TTdbReferentialAction::traNone, TTdbReferentialAction::traNone));
    if (afterVolume) {
      def.ForeignKeyDefs().Add(TTdbForeignKeyDef::CreateStr(u"Elozmeny", u"ELOZMENY", u"T_Kotet", u"CIM",
                                                            TTdbReferentialAction::traNone, TTdbReferentialAction::traNone));
    }
    return def;
  }

  // Authors 1 to count.
  void AddAuthors(TTdbBaseTable& authors, int count) {
    for (int number = 1; number <= count; ++number) {
      test::MakeRow(authors, 0, number, FRecord, FBlobs);
      ASSERT_EQ(authors.AppendRecord(FRecord, FBlobs), authors.RecordCount() + 1) << FDatabase.LastError();
    }
  }
  // The works through the catalog, and authors 1 to `count` in their parent.
  void OpenWorks(int count) {
    FWorks = FCatalog.Open(u"T_Mu");
    ASSERT_NE(FWorks, nullptr) << FDatabase.LastError();
    FAuthors = static_cast<TTdbBaseTable*>(FWorks->GetIntegrityRuleParent(0));
    AddAuthors(*FAuthors, count);
  }
  // A work by author number `author` (0: NULL), after `after` (empty: NULL).
  static std::vector<uint8_t> Work(TTdbBaseTable& works, const std::string& title, int author, const std::string& after = "") {
    std::vector<uint8_t> record(static_cast<size_t>(works.RecordSize()));
    works.InitRecord(record, false);
    works.SetAnsiString(record, 1, title);
    const std::string name = test::RowName(0, author);
    works.SetAnsiString(record, 2, author == 0 ? std::nullopt : std::optional<std::string_view>(name));
    works.SetAnsiString(record, 3, after.empty() ? std::nullopt : std::optional<std::string_view>(after));
    return record;
  }
  std::vector<uint8_t> Read(TTdbBaseTable& table, int32_t recordNo) {
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    EXPECT_EQ(table.ReadRecord(recordNo, record), 0) << FDatabase.LastError();
    return record;
  }
  std::u16string LastMessage() { return FDatabase.Services().LastErrorMsg(); }

  ScratchDirectory FScratch;
  TestDatabase FDatabase;
  test::TestExpressionFactory FFactory;
  TestCatalog FCatalog;
  TTdbBaseTable* FWorks = nullptr;
  TTdbBaseTable* FAuthors = nullptr;
  std::vector<uint8_t> FRecord;
  TTdbBlobDataList FBlobs;
};

// Setup finds each key's parent through the catalog, makes the index over the key's
// columns that no index gives, and finds the parent's index; the next Setup uses what
// is there, and the parents go back to the catalog when the table closes.
TEST_F(BaseTableForeignKeys, SetupResolvesEachKeyAndMakesTheIndexItLacks) {
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    TTdbBaseTable* volumes = FCatalog.Open(u"T_Kotet");
    ASSERT_NE(volumes, nullptr) << FDatabase.LastError();
    TTdbBaseTable* authors = FCatalog.Open(u"T_Szerzo");
    ASSERT_NE(authors, nullptr);
    EXPECT_EQ(volumes->StoredIndexNames(), (TTdbNameList{u"sys_Cim", u"IR_Szerzoje", u"IR_Elozmeny"}));
    EXPECT_TRUE(FDatabase.DataFiles().FileExists(u"T_Kotet!IR_Szerzoje.tdbi"));
    ASSERT_EQ(volumes->IntegrityRuleCount(), 2);
    const TTdbForeignKeyDef& byAuthor = *volumes->GetIntegrityRule(0);
    EXPECT_EQ(byAuthor.Name(), u"Szerzoje");
    EXPECT_EQ(byAuthor.ChildIndexNo(), volumes->GetIndexNo(u"IR_Szerzoje"));
    EXPECT_EQ(volumes->GetIntegrityRuleParent(0), authors);
    EXPECT_EQ(byAuthor.ParentRltnIdx(), authors->RltnIdx());
    EXPECT_EQ(byAuthor.ParentIndexNo(), authors->PrimIndexNo());
    EXPECT_GE(byAuthor.ParentIndexNo(), 0);
    // A table that refers to itself is its own parent, and its key's index serves it.
    const TTdbForeignKeyDef& after = *volumes->GetIntegrityRule(1);
    EXPECT_EQ(volumes->GetIntegrityRuleParent(1), volumes);
    EXPECT_EQ(after.ChildIndexNo(), volumes->GetIndexNo(u"IR_Elozmeny"));
    EXPECT_EQ(after.ParentIndexNo(), volumes->GetIndexNo(u"sys_Cim"));
    EXPECT_EQ(after.ParentRltnIdx(), volumes->RltnIdx());
    EXPECT_EQ(volumes->GetIntegrityRule(2), nullptr);
    EXPECT_EQ(volumes->GetIntegrityRuleParent(-1), nullptr);
    // The volumes hold the authors once, the test once more; closing gives them back.
    FCatalog.ReleaseRelation(*authors);
    EXPECT_EQ(FCatalog.OpenTables(), 2u);
    FCatalog.ReleaseRelation(*volumes);
    EXPECT_EQ(FCatalog.OpenTables(), 0u);
    EXPECT_EQ(FCatalog.Opens, FCatalog.Releases);
  }
  // A table with an index that finds records by the key's columns makes none.
  {
    std::unique_ptr<TTdbBaseTable> works = std::make_unique<TTdbBaseTable>(FDatabase.Session());
    works->SetFileName(u"T_Mu.tdbt");
    ASSERT_EQ(works->Open(), 0);
    ASSERT_EQ(works->Setup(true), 0);
    ASSERT_GE(works->NewIndex(u"Szerzo", *works->CalcIndexDefinition(u"SZERZO, CIM", false)), 0) << FDatabase.LastError();
  }
  TTdbBaseTable* works = FCatalog.Open(u"T_Mu");
  ASSERT_NE(works, nullptr) << FDatabase.LastError();
  EXPECT_EQ(works->GetIntegrityRule(0)->ChildIndexNo(), works->GetIndexNo(u"Szerzo"));
  EXPECT_EQ(works->StoredIndexNames(), (TTdbNameList{u"sys_Cim", u"Szerzo"}));
}

// A key whose parent cannot be had, or has no index over the parent columns, refuses
// Setup and leaves nothing held; Force opens the table without looking.
TEST_F(BaseTableForeignKeys, AParentThatCannotBeHadRefusesSetupUnlessForced) {
  ASSERT_TRUE(FDatabase.Create(u"T_Arva.tdbt", Works(u"T_Nincs", u"NEV", false)));
  ASSERT_TRUE(FDatabase.Create(u"T_Kulcstalan.tdbt", Works(u"T_Plain", u"NEV", false)));
  ASSERT_TRUE(FDatabase.Create(u"T_Ketoszlopos.tdbt", Works(u"T_Szerzo", u"NEV, SZUL_EV", false)));
  struct Case {
    const char16_t* table;
    bool catalog;
    int16_t result;
    const char16_t* message;
  };
  const Case cases[] = {
      {u"T_Mu.tdbt", false, -184, u"Parent table \"T_Szerzo\" could not be found or opened"},
      {u"T_Arva.tdbt", true, -184, u"Parent table \"T_Nincs\" could not be found or opened"},
      {u"T_Kulcstalan.tdbt", true, -6, u"No suitable index found for \"T_Plain(NEV)\""},
      {u"T_Ketoszlopos.tdbt", true, -6, u"No suitable index found for \"T_Szerzo(NEV,SZUL_EV)\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.table));
    FDatabase.Session().RelationOpener = c.catalog ? &FCatalog : nullptr;
    FCatalog.Opens = FCatalog.Releases = 0;
    TTdbBaseTable table(FDatabase.Session());
    table.SetFileName(c.table);
    ASSERT_EQ(table.Open(), 0) << FDatabase.LastError();
    EXPECT_EQ(table.Setup(), c.result);
    EXPECT_EQ(LastMessage(), c.message);
    EXPECT_EQ(table.GetIntegrityRuleParent(0), nullptr);
    EXPECT_EQ(table.GetIndexNo(u"IR_Szerzoje"), -1) << "a refused Setup makes no index";
    EXPECT_EQ(FCatalog.OpenTables(), 0u);
    EXPECT_EQ(FCatalog.Opens, c.catalog ? 1 : 0);
    table.Close();
    // Force takes the table as it is: no parent asked for, no index made.
    FCatalog.Opens = 0;
    ASSERT_EQ(table.Open(), 0);
    ASSERT_EQ(table.Setup(true), 0) << FDatabase.LastError();
    EXPECT_EQ(FCatalog.Opens, 0);
    EXPECT_EQ(table.GetIndexNo(u"IR_Szerzoje"), -1);
    ASSERT_EQ(table.IntegrityRuleCount(), 1);
    EXPECT_EQ(table.GetIntegrityRule(0)->ChildIndexNo(), -1);
    EXPECT_EQ(table.GetIntegrityRule(0)->ParentIndexNo(), -1);
    EXPECT_EQ(table.GetIntegrityRuleParent(0), nullptr);
  }
}

// The index over a key's columns is made as a key's is: only by a session that may make
// indexes and has the table to itself. Until then the key has none, and a parent's rule
// reads the records.
TEST_F(BaseTableForeignKeys, TheKeysIndexWaitsForASessionThatMayMakeIt) {
  TTdbBaseTable* authors = FCatalog.Open(u"T_Szerzo");
  ASSERT_NE(authors, nullptr);
  AddAuthors(*authors, 2);
  FCatalog.Rights = kTdbAllRights & ~tarIndex;
  TTdbBaseTable* works = FCatalog.Open(u"T_Mu");
  ASSERT_NE(works, nullptr) << FDatabase.LastError();
  std::unique_ptr<TTdbBaseTable> notAlone = FDatabase.Open(u"T_Mu.tdbt");
  ASSERT_NE(notAlone, nullptr) << FDatabase.LastError();
  for (TTdbBaseTable* table : {works, notAlone.get()}) {
    EXPECT_EQ(table->IndexCount(), 0);
    EXPECT_EQ(table->GetIntegrityRule(0)->ChildIndexNo(), -1);
    EXPECT_EQ(table->GetIntegrityRuleParent(0), authors);
  }
  ASSERT_EQ(works->AppendRecord(FRecord = Work(*works, "Versek", 1), {}), 1) << FDatabase.LastError();
  EXPECT_EQ(authors->DeleteRecord({}, 1), -180);
  EXPECT_EQ(authors->DeleteRecord({}, 2), 0) << FDatabase.LastError();
  notAlone.reset();
  FCatalog.ReleaseRelation(*works);
  FCatalog.Rights = kTdbAllRights;
  works = FCatalog.Open(u"T_Mu");
  ASSERT_NE(works, nullptr) << FDatabase.LastError();
  const int16_t byAuthor = works->GetIntegrityRule(0)->ChildIndexNo();
  EXPECT_EQ(byAuthor, works->GetIndexNo(u"IR_Szerzoje"));
  EXPECT_EQ(works->IndexItemCount(byAuthor), 1);
  EXPECT_EQ(authors->DeleteRecord({}, 1), -180);
}

// A new record is checked against its parents, then the insert rules run, both before
// the write lock; a refusal of either writes nothing.
TEST_F(BaseTableForeignKeys, AppendChecksParentsAndRunsInsertRulesBeforeWriting) {
  TTdbBaseTable* volumes = FCatalog.Open(u"T_Kotet");
  ASSERT_NE(volumes, nullptr) << FDatabase.LastError();
  AddAuthors(*static_cast<TTdbBaseTable*>(volumes->GetIntegrityRuleParent(0)), 2);
  ASSERT_EQ(volumes->AppendRecord(FRecord = Work(*volumes, "Elso", 1), {}), 1) << FDatabase.LastError();
  struct Case {
    const char* title;
    int author;
    const char* after;
    bool refuseInserts;
    int32_t result;
    const char16_t* message;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"Masodik", 2, "Elso", false, 2, u"", {"check", "insert"}},
      {"Nevtelen", 0, "", false, 3, u"", {"check", "insert"}},
      {"Idegen", 9, "", false, -179, u"No row could be found in the parent table for integrity rule \"Szerzoje\"", {"check"}},
      {"Kesei", 1, "Nincs", false, -179, u"No row could be found in the parent table for integrity rule \"Elozmeny\"", {"check"}},
      {"Tiltott", 1, "", true, -180, u"The operation violates integrity rule \"Beszuras\"", {"check", "insert"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const test::TableState before = test::StateOf(*volumes);
    const int32_t itemsBefore = volumes->IndexItemCount(volumes->GetIntegrityRule(0)->ChildIndexNo());
    FCatalog.RefuseInserts = c.refuseInserts;
    FCatalog.Calls.clear();
    FRecord = Work(*volumes, c.title, c.author, c.after);
    const std::vector<uint8_t> given = FRecord;
    EXPECT_EQ(volumes->AppendRecord(FRecord, {}), c.result);
    ASSERT_EQ(FCatalog.Calls.size(), c.events.size());
    for (size_t i = 0; i < c.events.size(); ++i) {
      const EventCall& call = FCatalog.Calls[i];
      EXPECT_EQ(call.Event, c.events[i]);
      EXPECT_EQ(call.Table, u"T_Kotet");
      EXPECT_TRUE(call.OldRecord.empty());
      EXPECT_EQ(call.NewRecord, given);
      EXPECT_EQ(call.RecordNo, 0);
      EXPECT_EQ(call.WriteLocks, 0);
      EXPECT_EQ(call.RecordCount, before.records);
    }
    if (c.result < 0) {
      EXPECT_EQ(LastMessage(), c.message);
      EXPECT_EQ(test::StateOf(*volumes), before);
      EXPECT_EQ(volumes->IndexItemCount(volumes->GetIntegrityRule(0)->ChildIndexNo()), itemsBefore);
    } else {
      EXPECT_EQ(Read(*volumes, c.result), given);
    }
  }
  EXPECT_EQ(volumes->Check(), 0) << FDatabase.LastError();
}

// A replace is checked against the parents with the record as it will be, then the
// update rules run with the record as stored and as it will be; a parent whose referred
// columns change while children refer to them stays as it was.
TEST_F(BaseTableForeignKeys, ReplaceRunsTheUpdateRulesWithBothRecords) {
  ASSERT_NO_FATAL_FAILURE(OpenWorks(3));
  TTdbBaseTable* works = FWorks;
  TTdbBaseTable& authors = *FAuthors;
  ASSERT_EQ(works->AppendRecord(FRecord = Work(*works, "Versek", 1), {}), 1) << FDatabase.LastError();
  ASSERT_EQ(works->AppendRecord(FRecord = Work(*works, "Dalok", 2), {}), 2) << FDatabase.LastError();
  // An author as it would be after a change of field `fieldNo` to `text`.
  const auto changedAuthor = [&](int32_t recordNo, int16_t fieldNo, const std::string& text) {
    std::vector<uint8_t> record = Read(authors, recordNo);
    authors.SetAnsiString(record, fieldNo, text);
    return record;
  };
  struct Case {
    const char* what;
    TTdbBaseTable* table;
    int32_t recordNo;
    std::vector<uint8_t> record;
    int16_t result;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"a work to another author", works, 1, Work(*works, "Versek", 3), 0, {"check", "update"}},
      {"a work to nobody known", works, 2, Work(*works, "Dalok", 7), -179, {"check"}},
      {"a referred author's name", &authors, 2, changedAuthor(2, 1, "Mas Nev"), -180, {"check", "update"}},
      {"a referred author's place", &authors, 2, changedAuthor(2, 2, "Pecs"), 0, {"check", "update"}},
      {"a name nobody refers to", &authors, 1, changedAuthor(1, 1, "Uj Nev"), 0, {"check", "update"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> stored = Read(*c.table, c.recordNo);
    const test::TableState before = test::StateOf(*c.table);
    FCatalog.Calls.clear();
    FRecord = c.record;
    EXPECT_EQ(c.table->ReplaceRecord(FRecord, stored, {}, c.recordNo), c.result) << FDatabase.LastError();
    ASSERT_EQ(FCatalog.Calls.size(), c.events.size());
    for (size_t i = 0; i < c.events.size(); ++i) {
      const EventCall& call = FCatalog.Calls[i];
      EXPECT_EQ(call.Event, c.events[i]);
      EXPECT_EQ(call.Table, c.table->Name());
      EXPECT_EQ(call.OldRecord, stored);
      EXPECT_EQ(call.NewRecord, std::vector<uint8_t>(c.record.begin(), c.record.begin() + c.table->RecordSize()));
      EXPECT_EQ(call.RecordNo, c.recordNo);
      EXPECT_EQ(call.WriteLocks, 0);
    }
    EXPECT_EQ(Read(*c.table, c.recordNo), c.result == 0 ? FRecord : stored);
    if (c.result < 0) {
      EXPECT_EQ(test::StateOf(*c.table), before);
    }
  }
  EXPECT_EQ(works->Check(), 0) << FDatabase.LastError();
  EXPECT_EQ(authors.Check(), 0) << FDatabase.LastError();
}

// A delete runs the delete rules with the record as stored before the write lock: a
// parent that children refer to stays whole, one nobody refers to goes.
TEST_F(BaseTableForeignKeys, DeleteRunsTheDeleteRulesBeforeWriting) {
  ASSERT_NO_FATAL_FAILURE(OpenWorks(3));
  TTdbBaseTable* works = FWorks;
  TTdbBaseTable& authors = *FAuthors;
  ASSERT_EQ(works->AppendRecord(FRecord = Work(*works, "Versek", 2), {}), 1) << FDatabase.LastError();
  struct Case {
    const char* what;
    TTdbBaseTable* table;
    int32_t recordNo;
    int16_t result;
  };
  const Case cases[] = {
      {"a referred author", &authors, 2, -180},
      {"an author nobody refers to", &authors, 3, 0},
      {"the work", works, 1, 0},
      {"the author it referred to", &authors, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> stored = Read(*c.table, c.recordNo);
    std::string memo;
    if (c.table == &authors) {
      ASSERT_EQ(authors.ReadMemoString(8, authors.GetBlockIdx(stored, 8), -1, false, memo), 0);
    }
    const test::TableState before = test::StateOf(*c.table);
    FCatalog.Calls.clear();
    EXPECT_EQ(c.table->DeleteRecord({}, c.recordNo), c.result);
    ASSERT_EQ(FCatalog.Calls.size(), 1u);
    const EventCall& call = FCatalog.Calls[0];
    EXPECT_EQ(call.Event, "delete");
    EXPECT_EQ(call.OldRecord, stored);
    EXPECT_TRUE(call.NewRecord.empty());
    EXPECT_EQ(call.RecordNo, c.recordNo);
    EXPECT_EQ(call.WriteLocks, 0);
    EXPECT_EQ(call.RecordCount, before.records);
    if (c.result < 0) {
      EXPECT_EQ(LastMessage(), u"The operation violates integrity rule \"Szerzoje\"");
      EXPECT_EQ(test::StateOf(*c.table), before);
      std::vector<uint8_t> kept = Read(*c.table, c.recordNo);
      EXPECT_EQ(kept, stored);
      std::string keptMemo;
      EXPECT_EQ(authors.ReadMemoString(8, authors.GetBlockIdx(kept, 8), -1, false, keptMemo), 0);
      EXPECT_EQ(keptMemo, memo);
    } else {
      EXPECT_EQ(c.table->RecordCount(), before.records - 1);
    }
  }
  EXPECT_EQ(authors.RecordCount(), 1);
  EXPECT_EQ(authors.Check(), 0) << FDatabase.LastError();
}

}  // namespace
}  // namespace lyravox
