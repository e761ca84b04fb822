// Plans over the session's static links and link columns, walked through a set of the
// catalog's accessors, and SQL conditions prepared against that set.

#include <gtest/gtest.h>

#include "session_fixture.h"
#include "sql/parser/sql_parser.h"
#include "sql/plan/context_condition.h"
#include "sql/plan/execution_plan.h"

namespace lyravox::test {
namespace {

using Rows = std::vector<std::string>;

// Three directory tables with 5, 3 and 2 rows are opened into slots 1 to 3. A static link joins
// T_Szerzo and T_Mu on NEV, T_Szerzo is primary, and one accessor set built from slot 1 serves
// every walk.
class PlanOverLinks : public SessionTest {
protected:
  void SetUp() override {
    // Walk reads the last character of NEV. Row k of one table therefore shares its NEV with row k
    // of another, so works 1 to 3 match authors 1 to 3.
    MakeTable(false, u"T_Szerzo.tdbt", 5);
    MakeTable(false, u"T_Mu.tdbt", 3);
    MakeTable(false, u"T_Kiado.tdbt", 2);
    FSession = OpenSession(1, DirectoryPath());
    for (const char16_t* name : {u"T_Szerzo", u"T_Mu", u"T_Kiado"}) {
      ASSERT_GT(Catalog().OpenTable(name, u"", kTdbAllRights, true, false, false), 0) << LastError(*FSession);
    }
    ASSERT_EQ(Model().SetStaticLink(u"T_Szerzo[NEV]=T_Mu[NEV]", true), 0) << LastError(*FSession);
    Model().SetPrimaryRltnIdx(1);
    FSet = std::make_unique<TTdbAccessorSet>(Catalog(), false);
    FSet->Populate(1, u"Plan");
  }
  TTdbCatalog& Catalog() { return FSession->Catalog(); }
  TTdbAdlModel& Model() { return Catalog().AdlModel(); }

  // Each row: the writer numbers (from NEV) of the relations, "-" for none.
  Rows Walk(TTdbQueryExecutionPlan& plan, std::initializer_list<TTdbRltnIdx> relations) {
    Rows rows;
    plan.Reset();
    while (plan.FindNext()) {
      std::string row;
      for (TTdbRltnIdx rltnIdx : relations) {
        std::string name;
        TTdbAccessor* accessor = FSet->GetAccessor(rltnIdx);
        row += (row.empty() ? "" : " ") + (accessor->GetAsString(1, name) == 1 ? name.substr(name.size() - 1) : "-");
      }
      rows.push_back(row);
    }
    return rows;
  }

  std::unique_ptr<TTdbLocalSession> FSession;
  std::unique_ptr<TTdbAccessorSet> FSet;
};

// With T_Mu used but not shown, the plan is an inner join and returns 3 rows. Showing T_Mu turns
// it into a left join that keeps authors 4 and 5 without a work, for 5 rows.
TEST_F(PlanOverLinks, JoinsEachLinkedRelationToItsParentThroughItsLinkColumns) {
  struct Case {
    const char* name;
    TTdbRltnIdxSet used;
    TTdbRltnIdxSet shown;
    Rows rows;
    const char* text;
  } cases[] = {
      {"the works with their authors", TTdbRltnIdxSet().set(2), {}, {"1 1", "2 2", "3 3"}, "T_Szerzo\nIJ T_Mu(NEV)"},
      {"every author, with works or without",
       TTdbRltnIdxSet().set(2),
       TTdbRltnIdxSet().set(2),
       {"1 1", "2 2", "3 3", "4 -", "5 -"},
       "T_Szerzo\nLJ T_Mu(NEV)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model().SetShowFiles(c.shown);
    TTdbQueryExecutionPlan plan(Catalog());
    plan.InitFromAdlModel(Model(), *FSet, c.used);
    EXPECT_EQ(Walk(plan, {1, 2}), c.rows);
    plan.Reset();
    EXPECT_EQ(Utf16ToUtf8(plan.GetExpressionText()), c.text);
    EXPECT_TRUE(plan.HasLink(2, 1));
  }
}

// T_Kiado has no link, so each of the 3 matched author/work pairs repeats for each of its 2 rows,
// giving 6 rows. The set's order of 3, 2, 1 gives way to the plan's 1, 2, 3.
TEST_F(PlanOverLinks, ARelationTheLinksDoNotReachIsCrossJoinedAndTheSetTakesThePlansOrder) {
  TTdbQueryExecutionPlan plan(Catalog());
  FSet->SetRltnOrder(std::vector<TTdbRltnIdx>{3, 2, 1});
  plan.InitFromAdlModel(Model(), *FSet, TTdbRltnIdxSet().set(3).set(2));
  EXPECT_EQ(plan.RltnIdxVector(), (std::vector<TTdbRltnIdx>{1, 2, 3}));
  ASSERT_EQ(plan.GetRltnIdxCount(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(plan.GetRltnIdx(i), i + 1);
  EXPECT_EQ(Walk(plan, {1, 2, 3}), (Rows{"1 1 1", "1 1 2", "2 2 1", "2 2 2", "3 3 1", "3 3 2"}));
}

TEST_F(PlanOverLinks, AConditionOverTheSetFiltersThePlansRows) {
  // The condition is parsed against the catalog and prepared over the same set the plan walks. Of
  // the inner join's rows 1 to 3, work 2 and author 3 pass.
  TSqlParser parser(u"T_Mu.NEV LIKE '%2' OR T_Szerzo.NEV LIKE '%3'");
  TTdbContextCondition filter(parser.ParseCondition(&Catalog()), u"T_Mu.NEV LIKE '%2' OR T_Szerzo.NEV LIKE '%3'");
  filter.Prepare(*FSet);
  TTdbQueryExecutionPlan plan(Catalog());
  plan.InitFromAdlModel(Model(), *FSet, TTdbRltnIdxSet().set(2));
  plan.SetFilterCondition(&filter);
  EXPECT_EQ(Walk(plan, {1, 2}), (Rows{"2 2", "3 3"}));
}

// Countries and cities: each city names its country by a link column, which holds the
// country's record id.
class PlanOverLinkColumns : public SessionTest {};

// Countries A, B and C each get a record id. Cities b1 and b2 link to B, a1 to A, and x to
// nothing.
TEST_F(PlanOverLinkColumns, FollowsEachToTheRecordIdItNames) {
  using namespace TdbColumnTypes;
  {
    TestDatabase database(FScratch.Path(), false);
    TestExpressionFactory factory;
    TTdbServices& services = database.Services();
    TTdbTableDef countries(6);
    ASSERT_EQ(countries.AddColumn(services, factory, u"NEV", AnsiString, 20, TdbColumnOption::Nullable, u"", u""), 0);
    // The RecordId column is not nullable. The Link column names T_Orszag as the table whose
    // record ids it holds.
    ASSERT_EQ(countries.AddColumn(services, factory, u"RID", RecordId, 1, 0, u"", u""), 0);
    TTdbTableDef cities(6);
    ASSERT_EQ(cities.AddColumn(services, factory, u"NEV", AnsiString, 20, TdbColumnOption::Nullable, u"", u""), 0);
    ASSERT_EQ(cities.AddColumn(services, factory, u"ORSZAG", Link, 0, TdbColumnOption::Nullable, u"T_Orszag", u""), 0);
    ASSERT_TRUE(database.Create(u"T_Orszag.tdbt", countries)) << database.LastError();
    ASSERT_TRUE(database.Create(u"T_Varos.tdbt", cities)) << database.LastError();
    std::vector<int32_t> ids;
    std::unique_ptr<TTdbBaseTable> table = database.Open(u"T_Orszag.tdbt");
    std::vector<uint8_t> record(static_cast<size_t>(table->RecordSize()));
    for (const char* name : {"A", "B", "C"}) {
      table->InitRecord(record, true);
      table->SetAnsiString(record, 1, name);
      const int32_t recordNo = table->AppendRecord(record, {});
      ASSERT_GT(recordNo, 0) << database.LastError();
      // The record id read back for each appended country is the value the cities' link column
      // stores.
      ids.push_back(table->ReadRecordId(recordNo));
    }
    table = database.Open(u"T_Varos.tdbt");
    record.assign(static_cast<size_t>(table->RecordSize()), 0);
    const std::pair<const char*, std::optional<int32_t>> rows[] = {
        {"b1", ids[1]}, {"a1", ids[0]}, {"x", std::nullopt}, {"b2", ids[1]}};
    for (const auto& [name, country] : rows) {
      table->InitRecord(record, false);
      table->SetAnsiString(record, 1, name);
      table->SetLink(record, 2, country);
      ASSERT_GT(table->AppendRecord(record, {}), 0) << database.LastError();
    }
  }
  std::unique_ptr<TTdbLocalSession> session = OpenSession(1, DirectoryPath());
  TTdbCatalog& catalog = session->Catalog();
  // Only T_Varos is opened by name, yet T_Orszag must also get a slot, reached through the link
  // column. The model then makes T_Orszag the parent of T_Varos.
  ASSERT_GT(catalog.OpenTable(u"T_Varos", u"", kTdbAllRights, true, false, false), 0) << LastError(*session);
  const TTdbRltnIdx countries = catalog.FindRltnIdx(u"T_Orszag");
  const TTdbRltnIdx cities = catalog.FindRltnIdx(u"T_Varos");
  ASSERT_GT(countries, 0);
  catalog.AdlModel().SetPrimaryRltnIdx(countries);
  ASSERT_EQ(catalog.AdlModel().GetParentRltnIdx(cities), countries);
  TTdbAccessorSet set(catalog, false);
  set.Populate(countries, u"Plan");
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown);
    // Hidden cities give an inner join in which C drops out. Showing them keeps C with "-". City x
    // never appears, since its link is null and every row comes from a country.
    catalog.AdlModel().SetShowFiles(shown ? TTdbRltnIdxSet().set(static_cast<size_t>(cities)) : TTdbRltnIdxSet());
    TTdbQueryExecutionPlan plan(catalog);
    plan.InitFromAdlModel(catalog.AdlModel(), set, TTdbRltnIdxSet().set(static_cast<size_t>(cities)));
    Rows rows;
    plan.Reset();
    while (plan.FindNext()) {
      std::string country, city;
      set.GetAccessor(countries)->GetAsString(1, country);
      set.GetAccessor(cities)->GetAsString(1, city);
      // A city with no value reads as an empty string and is shown as "-"; the result of
      // GetAsString is not checked here.
      rows.push_back(country + " " + (city.empty() ? "-" : city));
    }
    EXPECT_EQ(rows, (shown ? Rows{"A a1", "B b1", "B b2", "C -"} : Rows{"A a1", "B b1", "B b2"}));
  }
}

}  // namespace
}  // namespace lyravox::test
