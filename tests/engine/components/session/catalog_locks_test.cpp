// Locks on sets of relations: taken in ascending order, and given back up to the one
// refused.

#include <gtest/gtest.h>

#include "session_fixture.h"

namespace lyravox::test {
namespace {

// A stored table that tells which of its read locks were asked for, and refuses them
// when told to, as a table locked by another session does.
class WatchedTable : public TTdbBaseTable {
public:
  WatchedTable(TTdbTableSession& session, std::vector<std::u16string>& asked)
      : TTdbBaseTable(session), FAsked(asked) {}
  int16_t BeginRead(bool wait) override {
    FAsked.push_back(Name());
    if (Refuse) return Services().SetLastError(104);
    return TTdbBaseTable::BeginRead(wait);
  }
  int16_t BeginUpgrade(bool wait) override {
    FAsked.push_back(Name());
    if (Refuse) return Services().SetLastError(104);
    return TTdbBaseTable::BeginUpgrade(wait);
  }
  bool Refuse = false;

private:
  std::vector<std::u16string>& FAsked;
};

class CatalogLocks : public SessionTest, public testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    for (const char16_t* name : {u"T_Egy.tdbt", u"T_Ketto.tdbt", u"T_Harom.tdbt"}) MakeTable(false, name);
    FSession = OpenSession(1, DirectoryPath());
    TTdbCatalog& catalog = FSession->Catalog();
    for (const char16_t* name : {u"T_Egy.tdbt", u"T_Ketto.tdbt", u"T_Harom.tdbt"}) {
      auto table = std::make_unique<WatchedTable>(*catalog.TableSession(), FAsked);
      table->SetFileName(name);
      ASSERT_EQ(table->Open(), 0) << LastError(*FSession);
      ASSERT_EQ(table->Setup(), 0) << LastError(*FSession);
      FTables.push_back(table.get());
      ASSERT_EQ(catalog.AddRelation(std::move(table)), static_cast<int16_t>(FTables.size()));
    }
    FAsked.clear();
  }

  std::unique_ptr<TTdbLocalSession> FSession;
  std::vector<WatchedTable*> FTables;
  std::vector<std::u16string> FAsked;
};

// Of three relations, the second refuses: the first gives its lock back, the third is
// never asked. Sets go in ascending index order, vectors in their own order.
TEST_P(CatalogLocks, ARefusalReleasesTheEarlierLocksAndAsksNoFurther) {
  const bool write = GetParam();
  TTdbCatalog& catalog = FSession->Catalog();
  FTables[1]->Refuse = true;
  TTdbRltnIdxSet all;
  all.set(1).set(2).set(3);
  EXPECT_EQ(write ? catalog.WaitWriteFiles(all) : catalog.WaitReadFiles(all), -104);
  EXPECT_EQ(FAsked, (std::vector<std::u16string>{u"T_Egy", u"T_Ketto"}));
  for (WatchedTable* table : FTables) {
    EXPECT_EQ(table->CountReadLocks(), 0);
    EXPECT_EQ(table->CountWriteLocks(), 0);
  }

  FAsked.clear();
  const TTdbRltnIdxVector backwards = MakeRltnIdxVector(3, 0, 2, 1);
  EXPECT_EQ(write ? catalog.AcquireWriteLocks(backwards) : catalog.AcquireReadLocks(backwards), -104);
  EXPECT_EQ(FAsked, (std::vector<std::u16string>{u"T_Harom", u"T_Ketto"}));
  EXPECT_EQ(FTables[2]->CountReadLocks() + FTables[2]->CountWriteLocks(), 0);

  FTables[1]->Refuse = false;
  EXPECT_EQ(write ? catalog.AcquireWriteLocks(backwards) : catalog.AcquireReadLocks(backwards), 0);
  for (WatchedTable* table : FTables) EXPECT_EQ(write ? table->CountWriteLocks() : table->CountReadLocks(), 1);
  EXPECT_EQ(write ? catalog.ReleaseWriteLocks(backwards) : catalog.ReleaseReadLocks(backwards), 0);
  for (WatchedTable* table : FTables) EXPECT_EQ(table->CountReadLocks() + table->CountWriteLocks(), 0);
  EXPECT_TRUE(catalog.TestFiles(all));
  EXPECT_FALSE(catalog.TestFiles(TTdbRltnIdxSet().set(4)));
}

INSTANTIATE_TEST_SUITE_P(ReadAndWrite, CatalogLocks, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Write" : "Read"; });

}  // namespace
}  // namespace lyravox::test
