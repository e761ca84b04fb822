// Accessor sets: one accessor per relation, their order, their places saved and taken
// over, and columns found through them.

#include <gtest/gtest.h>

#include "empty_relation.h"
#include "session_fixture.h"

namespace lyravox::test {
namespace {

// Two tables, of 5 and 3 rows, opened as relation indexes 1 and 2.
class AccessorSet : public SessionTest {
protected:
  void SetUp() override {
    MakeTable(true, u"T_Szerzo.tdbt", 5);
    MakeTable(true, u"T_Mu.tdbt", 3);
    FSession = OpenSession(1, ContainerPath());
    ASSERT_EQ(Catalog().OpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false, false), 1);
    ASSERT_EQ(Catalog().OpenTable(u"T_Mu", u"", kTdbAllRights, true, false, false), 2);
  }
  TTdbCatalog& Catalog() { return FSession->Catalog(); }

  std::unique_ptr<TTdbLocalSession> FSession;
};

// Populate gives each open relation its own new accessor. Each is tagged "Query", stands on record
// 1 and is distinct from the catalog's accessor. The relation named in the call becomes the
// primary.
TEST_F(AccessorSet, PopulatedOneAccessorPerRelationInOrder) {
  TTdbAccessorSet set(Catalog(), false);
  set.Populate(2, u"Query");
  ASSERT_EQ(set.Count(), 2);
  EXPECT_EQ(set.PrimaryRltnIdx(), 2);
  EXPECT_EQ(set.GetPrimaryRltnHdl(), Catalog().CalcRltnHdl(2));
  EXPECT_EQ(set.GetRltnIdxSet(), TTdbRltnIdxSet().set(1).set(2));
  for (TTdbRltnIdx i : {1, 2}) {
    TTdbAccessor* accessor = set.GetAccessor(i);
    ASSERT_NE(accessor, nullptr);
    EXPECT_NE(accessor, Catalog().GetAccessor(i));
    EXPECT_EQ(accessor->Tag(), u"Query");
    EXPECT_EQ(accessor->RecordNo(), 1);
  }
  // Relation indexes outside the set, here 0 and 7, take no position: relation 2 is at position 0,
  // relation 1 at position 1, and position 2 is empty.
  set.SetOrder(MakeRltnIdxVector(2, 0, 7, 1));
  EXPECT_EQ(set.GetAccessorAt(0), set.GetAccessor(2));
  EXPECT_EQ(set.RltnPosFromRltnIdx(1), 1);
  EXPECT_EQ(set.GetAccessorAt(2), nullptr);

  // After relation 2's accessor is deleted, relation 1 becomes primary and relation 2 keeps only
  // one counted accessor.
  set.DeleteAccessor(2);
  EXPECT_EQ(set.Count(), 1);
  EXPECT_EQ(set.GetAccessorAt(0), set.GetAccessor(1));
  EXPECT_EQ(set.PrimaryRltnIdx(), 1);
  EXPECT_EQ(Catalog().GetRelation(2)->GetCountAccessors(), 1);
  // What the set owned is handed over rather than lost.
  std::vector<std::unique_ptr<TTdbAccessor>> owned = set.ForgetAll();
  EXPECT_EQ(owned.size(), 1u);
  EXPECT_EQ(set.Count(), 0);
  EXPECT_EQ(Catalog().GetRelation(1)->GetCountAccessors(), 2);
}

// PushEasyState saves each accessor's place, the order and the primary. PopEasyState puts them
// back and takes the entry off the stack, so works returns to record 1, where it stood at the
// push.
TEST_F(AccessorSet, PlacesAreSavedRestoredAndTakenFromTheDefaults) {
  TTdbAccessorSet set(Catalog(), false);
  set.Populate(1, u"Query");
  TTdbAccessor& authors = *set.GetAccessor(1);
  TTdbAccessor& works = *set.GetAccessor(2);
  ASSERT_EQ(authors.GotoRecord(4), 0);
  TTdbAccessorSetStack stack;
  set.PushEasyState(stack);
  ASSERT_EQ(authors.GotoRecord(2), 0);
  ASSERT_EQ(works.GotoRecord(3), 0);
  set.SetOrder(MakeRltnIdxVector(2, 1));
  set.SetPrimaryRltnIdx(2);
  set.PopEasyState(stack);
  EXPECT_EQ(authors.RecordNo(), 4);
  EXPECT_EQ(works.RecordNo(), 1);
  EXPECT_EQ(set.PrimaryRltnIdx(), 1);
  EXPECT_EQ(set.GetAccessorAt(0), &authors);
  EXPECT_TRUE(stack.empty());

  ASSERT_EQ(Catalog().GetAccessor(1)->GotoRecord(5), 0);
  ASSERT_EQ(Catalog().GetAccessor(2)->GotoRecord(2), 0);
  // Initialize moves every accessor to the place of the catalog's default accessor for its
  // relation.
  set.Initialize();
  EXPECT_EQ(authors.RecordNo(), 5);
  EXPECT_EQ(works.RecordNo(), 2);
}

// A column is found in the set's relations only, in the order of their indexes.
TEST_F(AccessorSet, FindsColumnsOfItsOwnRelations) {
  // A view over relation 2 is added as relation 3, and the set receives the catalog's own accessor
  // for it.
  ASSERT_EQ(Catalog().AddRelation(std::make_unique<ViewRelation>(FSession->Services(), u"AliasForT_Mu1", *Catalog().GetRelation(2))), 3);
  TTdbAccessorSet set(Catalog(), false);
  set.AddAccessor(*Catalog().GetAccessor(3));
  TTdbRltnIdx rltnIdx = 0;
  int16_t fieldNo = 0;
  // The column is found as field 8 of relation 3. With the third argument true the same lookup
  // fails, and an unknown name fails too.
  ASSERT_TRUE(set.FindField(u"leiras", true, false, rltnIdx, fieldNo));
  EXPECT_EQ(rltnIdx, 3);
  EXPECT_EQ(fieldNo, 8);
  EXPECT_FALSE(set.FindField(u"leiras", true, true, rltnIdx, fieldNo));
  EXPECT_FALSE(set.FindField(u"NINCS", true, false, rltnIdx, fieldNo));
  // The set did not own the catalog's accessor: it stays.
  set.Clear();
  EXPECT_NE(Catalog().GetAccessor(3), nullptr);
}

}  // namespace
}  // namespace lyravox::test
