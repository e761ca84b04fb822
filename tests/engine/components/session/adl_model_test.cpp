// Static links between tables and the tree of parents the model builds from them.

#include <gtest/gtest.h>

#include "session_fixture.h"

namespace lyravox::test {
namespace {

// SplitLink trims spaces around the table names and brackets but keeps each column list exactly as
// written.
TEST(AdlModelText, ComposesAndSplitsLinks) {
  EXPECT_EQ(TTdbAdlModel::ComposeLink(u"T_Szerzo", u"NEV", u"T_Mu", u"SZERZO"), u"T_Szerzo[NEV]=T_Mu[SZERZO]");
  TTdbLinkParts parts;
  ASSERT_TRUE(TTdbAdlModel::SplitLink(u" T_Szerzo [NEV, SZUL_EV] = T_Mu[SZERZO,EV] ", parts));
  EXPECT_EQ(parts.LeftTable, u"T_Szerzo");
  EXPECT_EQ(parts.LeftColumns, u"NEV, SZUL_EV");
  EXPECT_EQ(parts.RightTable, u"T_Mu");
  EXPECT_EQ(parts.RightColumns, u"SZERZO,EV");
  // Each text misses a required part: a table name, a column list, the closing bracket, the "=",
  // the right side, or the end of the text.
  for (const char16_t* bad : {u"", u"T_Szerzo[NEV]", u"T_Szerzo[NEV]T_Mu[SZERZO]", u"T_Szerzo[NEV]=T_Mu[SZERZO]x",
                              u"[NEV]=T_Mu[SZERZO]", u"T_Szerzo[]=T_Mu[SZERZO]", u"T_Szerzo[NEV=T_Mu[SZERZO]"}) {
    EXPECT_FALSE(TTdbAdlModel::SplitLink(bad, parts)) << Utf16ToUtf8(bad);
  }
}

// T_Kiado has T_Szerzo's columns plus a nullable integer KOD. The three tables open as relation
// indexes 1, 2 and 3.
class AdlModel : public SessionTest {
protected:
  void SetUp() override {
    MakeTable(false, u"T_Szerzo.tdbt");
    MakeTable(false, u"T_Mu.tdbt");
    {
      // Publishers: the authors' columns and a number.
      TestDatabase database(FScratch.Path(), false);
      TestExpressionFactory factory;
      TTdbTableDef def = MakeSzerzo(database.Services(), factory);
      ASSERT_EQ(def.AddColumn(database.Services(), factory, u"KOD", TdbColumnTypes::Integer, 0, TdbColumnOption::Nullable,
                              u"", u""),
                0);
      ASSERT_TRUE(database.Create(u"T_Kiado.tdbt", def)) << database.LastError();
    }
    FSession = OpenSession(1, DirectoryPath());
    for (const char16_t* name : {u"T_Szerzo", u"T_Mu", u"T_Kiado"}) {
      ASSERT_GT(Catalog().OpenTable(name, u"", kTdbAllRights, true, false, false), 0) << LastError(*FSession);
    }
  }
  TTdbCatalog& Catalog() { return FSession->Catalog(); }
  TTdbAdlModel& Model() { return Catalog().AdlModel(); }

  std::unique_ptr<TTdbLocalSession> FSession;
};

// An accepted link records both relation indexes and an index definition with one level per
// column.
TEST_F(AdlModel, StoresLinksThatJoinAndRefusesThoseThatCannot) {
  ASSERT_EQ(Model().SetStaticLink(u"T_Szerzo[NEV]=T_Mu[NEV]", true), 0) << LastError(*FSession);
  const TStaticLink* link = Model().GetStaticLink(0);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->LeftRltnIdx, 1);
  EXPECT_EQ(link->RightRltnIdx, 2);
  EXPECT_EQ(link->LeftIndexDef->LevelCount(), 1);
  EXPECT_EQ(Model().GetStaticLinkStr(0), u"T_Szerzo[NEV]=T_Mu[NEV]");

  struct Case {
    const char16_t* text;
    int16_t result;
  };
  // Column lists of different lengths and a pair of fields of different types both give -146. An
  // unknown table gives -65, a missing "=" gives -25, and an unknown column gives -98.
  for (const Case& c : {Case{u"T_Szerzo[NEV,SZUL_EV]=T_Mu[NEV]", -146}, Case{u"T_Szerzo[NEV]=T_Kiado[KOD]", -146},
                        Case{u"T_Szerzo[NEV]=T_Nincs[NEV]", -65}, Case{u"T_Szerzo[NEV]T_Mu[NEV]", -25},
                        Case{u"T_Szerzo[NINCS]=T_Mu[NEV]", -98}}) {
    EXPECT_EQ(Model().SetStaticLink(c.text, true), c.result) << Utf16ToUtf8(c.text) << " " << LastError(*FSession);
  }
  EXPECT_EQ(Model().SetStaticLink(u"T_Szerzo[NEV,SZUL_EV]=T_Mu[NEV]", true), -146);
  EXPECT_EQ(FSession->Services().LastErrorMsg(),
            u"The join \"T_Szerzo[NEV,SZUL_EV]=T_Mu[NEV]\" contains an incompatible field pair");
  // Refused links are not stored: only the first link remains.
  EXPECT_EQ(Model().StaticLinkCount(), 1);
}

// The same link text may be stored again and again, up to kMaxStaticLinks. One more gives -99 and
// the message "Not enough memory", through either SetStaticLink or AppendStaticLink.
TEST_F(AdlModel, HoldsAtMost254Links) {
  for (int i = 1; i <= TTdbAdlModel::kMaxStaticLinks; ++i) {
    ASSERT_EQ(Model().SetStaticLink(u"T_Szerzo[NEV]=T_Mu[NEV]", true), 0) << i;
  }
  EXPECT_EQ(Model().SetStaticLink(u"T_Szerzo[NEV]=T_Mu[NEV]", true), -99);
  EXPECT_EQ(FSession->Services().LastErrorMsg(), u"Not enough memory");
  EXPECT_EQ(Model().AppendStaticLink(u"T_Szerzo[NEV]=T_Mu[NEV]"), -99);
}

// Temporary links go back to the mark; lasting ones stay, and links of a relation go
// with it.
TEST_F(AdlModel, TemporaryLinksGoAndLinksOfAClosedRelationGoWithIt) {
  ASSERT_EQ(Model().SetStaticLink(u"T_Szerzo[NEV]=T_Mu[NEV]", true), 0);
  // The first two appended links are refused with -98 and add nothing. Only the third is stored.
  ASSERT_EQ(Model().AppendStaticLink(u"T_Mu[CIM]=T_Kiado[NEV]"), -98);
  ASSERT_EQ(Model().AppendStaticLink(u"T_Mu[NEVMU]=T_Kiado[NEV]"), -98);
  ASSERT_EQ(Model().AppendStaticLink(u"T_Mu[SZUL_HELY]=T_Kiado[NEV]"), 0);
  ASSERT_EQ(Model().SetStaticLink(u"T_Szerzo[SZUL_EV]=T_Kiado[SZUL_EV]", true), 0);
  EXPECT_EQ(Model().StaticLinkCount(), 3);
  // The lasting links come first.
  EXPECT_EQ(Model().GetStaticLinkStr(1), u"T_Szerzo[SZUL_EV]=T_Kiado[SZUL_EV]");
  // Removing the temporary links drops the appended link and keeps the two set with true.
  Model().RemoveTemporaryStaticLinks();
  EXPECT_EQ(Model().StaticLinkCount(), 2);

  // From T_Kiado: T_Szerzo through the second link, T_Mu through T_Szerzo.
  Model().SetPrimaryRltnIdx(3);
  EXPECT_EQ(Model().GetParentRltnIdx(3), 0);
  EXPECT_EQ(Model().GetParentRltnIdx(1), 3);
  EXPECT_EQ(Model().GetParentRltnIdx(2), 1);
  // Recalc widens the shown set from relation 2 to every relation on its parent chain, which adds
  // 1 and 3.
  Model().SetShowFiles(TTdbRltnIdxSet().set(2));
  Model().Recalc();
  EXPECT_EQ(Model().ShowFiles(), TTdbRltnIdxSet().set(1).set(2).set(3));

  // Both remaining links involve T_Szerzo, so closing it removes them, and T_Mu is left without a
  // parent.
  ASSERT_EQ(Catalog().TryCloseRelation(1, false, true), 0);
  EXPECT_EQ(Model().StaticLinkCount(), 0);
  EXPECT_EQ(Model().GetParentRltnIdx(2), 0);
}

}  // namespace
}  // namespace lyravox::test
