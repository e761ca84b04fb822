// Queries that compute their rows: grouping with aggregates, HAVING and TOP, DISTINCT,
// UNION, EXCEPT and INTERSECT, and sub-queries in WHERE, read through a cursor.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "query_fixture.h"

namespace lyravox::test {
namespace {

using Texts = std::vector<std::optional<std::string>>;

// Runs grouping, set and sub-query statements on T_Mu and T_Jegyzet and compares their rows,
// joined as text, with the expected ones.
class StatementGrouping : public QueryTest {
protected:
  // After SetUp, T_Mu holds six rows: three by Arany with Toldi twice, one by Madach, and two with
  // a NULL author. Grouping by SZERZO therefore gives three groups, of sizes 3, 1 and 2.
  void SetUp() override {
    QueryTest::SetUp();
    // T_Mu: works by author; NULL stands for an unknown author.
    for (const auto& [author, title] : std::vector<std::pair<Texts::value_type, std::string>>{
             {"Arany", "Toldi"}, {"Arany", "Buda halala"}, {"Madach", "Az ember tragediaja"},
             {std::nullopt, "Ismeretlen"}, {std::nullopt, "Nevtelen"}, {"Arany", "Toldi"}}) {
      Add(kWorks, {author, title});
    }
  }

  // Appends a row of texts (nullopt: NULL) to the relation.
  void Add(TTdbRltnIdx rltnIdx, const Texts& values) {
    // The new row is started with Append and stored by Post. Field numbers are one-based, so
    // values[i] goes to field i + 1.
    TTdbAccessor accessor(*Catalog().GetRelation(rltnIdx));
    ASSERT_EQ(accessor.Append(), 0) << LastError(*FSession);
    for (size_t i = 0; i < values.size(); ++i) {
      // A nullopt leaves the field unset; the expectations read it as NULL.
      if (!values[i]) continue;
      const auto fieldNo = static_cast<int16_t>(i + 1);
      // Wide memo columns take UTF-16 text through SetWideMemo; every other column takes the text
      // through SetAsString, which answers a non-negative number on success.
      if (accessor.Relation().GetDataType(fieldNo) == TdbColumnTypes::WideMemo) {
        ASSERT_EQ(accessor.SetWideMemo(fieldNo, Utf8ToUtf16(*values[i])), 0) << LastError(*FSession);
      } else {
        ASSERT_GE(accessor.SetAsString(fieldNo, &*values[i]), 0) << LastError(*FSession);
      }
    }
    ASSERT_EQ(accessor.Post(), 0) << LastError(*FSession);
  }

  // Every row of the statement's result, its columns joined by "|", in the result's
  // order.
  std::vector<std::string> Rows(TTdbStatement& statement) {
    // Long columns are read as wide memos and turned into UTF-8. A failed read becomes <error>, so
    // it shows up in the compared rows instead of ending the loop. A NULL reads as empty text: a
    // NULL author with count 2 gives |2.
    TTdbCursor& cursor = ResultCursor(statement);
    const int16_t columns = static_cast<int16_t>(cursor.Relation().ColumnCount());
    std::vector<std::string> rows;
    for (int16_t result = cursor.First(); result == 1 || result == 0; result = cursor.Next()) {
      std::string row;
      for (int16_t fieldNo = 1; fieldNo <= columns; ++fieldNo) {
        std::string value;
        if (IsLongColumnType(cursor.Relation().GetDataType(fieldNo))) {
          std::u16string memo;
          if (cursor.Accessor().GetWideMemo(fieldNo, memo) < 0) memo = u"<error>";
          value = Utf16ToUtf8(memo);
        } else if (cursor.Accessor().GetAsString(fieldNo, value) < 0) {
          value = "<error>";
        }
        row += (fieldNo > 1 ? "|" : "") + value;
      }
      rows.push_back(row);
    }
    return rows;
  }

  struct Case {
    const char16_t* sql;
    std::vector<std::string> rows;
  };
  // Each statement run on the tables as they are; its rows in order.
  void CheckOrdered(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(Utf16ToUtf8(c.sql));
      TTdbStatement& statement = Run(c.sql);
      EXPECT_EQ(Rows(statement), c.rows);
    }
  }
  // The same where the order is not fixed: the rows as a sorted list.
  void CheckUnordered(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(Utf16ToUtf8(c.sql));
      TTdbStatement& statement = Run(c.sql);
      std::vector<std::string> rows = Rows(statement);
      std::vector<std::string> expected = c.rows;
      std::sort(rows.begin(), rows.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(rows, expected);
    }
  }
  // The statement fails to prepare with the error and its message.
  void CheckRefused(std::u16string_view sql, int16_t code, const std::string& message) {
    SCOPED_TRACE(Utf16ToUtf8(std::u16string(sql)));
    TTdbStatement& statement = NewStatement(sql);
    EXPECT_EQ(statement.Prepare(), -code);
    EXPECT_EQ(Services().LastErrorCode(), code);
    EXPECT_EQ(Utf16ToUtf8(Services().LastErrorMsg()), message);
  }
};

TEST_F(StatementGrouping, GroupsWithAggregatesHavingAndTop) {
  // The NULL group sorts first in ascending order. In the HAVING case the NULL group passes with
  // COUNT(*) = 2, but COUNT(SZERZO) skips NULLs and gives 0; MIN(CIM) of Ismeretlen and Nevtelen
  // is Ismeretlen. Without GROUP BY: 6 rows, 4 known authors, MAX(CIM) Toldi.
  CheckOrdered({
      {u"SELECT SZERZO, COUNT(*) FROM T_Mu GROUP BY SZERZO ORDER BY SZERZO", {"|2", "Arany|3", "Madach|1"}},
      {u"SELECT SZERZO, COUNT(*) AS N FROM T_Mu GROUP BY SZERZO ORDER BY N DESC, SZERZO",
       {"Arany|3", "|2", "Madach|1"}},
      {u"SELECT SZERZO, COUNT(SZERZO), MIN(CIM) FROM T_Mu GROUP BY SZERZO HAVING COUNT(*) > 1 ORDER BY SZERZO",
       {"|0|Ismeretlen", "Arany|3|Buda halala"}},
      {u"SELECT COUNT(*), COUNT(SZERZO), MAX(CIM) FROM T_Mu", {"6|4|Toldi"}},
      {u"SELECT TOP 2 SZERZO, COUNT(*) FROM T_Mu GROUP BY SZERZO ORDER BY SZERZO DESC", {"Madach|1", "Arany|3"}},
      // Over no rows: aggregates alone still give their one row, groups give none.
      {u"SELECT COUNT(*) FROM T_Ures", {"0"}},
      {u"SELECT NEV, COUNT(*) FROM T_Ures GROUP BY NEV", {}},
  });
  // TOP without ORDER BY keeps the first groups in group order.
  CheckOrdered({{u"SELECT TOP 1 SZERZO, COUNT(*) FROM T_Mu GROUP BY SZERZO", {"|2"}}});
  // TOP 0 gives no rows, whatever computes them.
  CheckOrdered({
      {u"SELECT TOP 0 CIM FROM T_Mu ORDER BY CIM", {}},
      {u"SELECT TOP 0 CIM FROM T_Mu WHERE SZERZO IS NULL", {}},
      {u"SELECT TOP 0 COUNT(*) FROM T_Mu", {}},
      {u"SELECT TOP 0 SZERZO, COUNT(*) FROM T_Mu GROUP BY SZERZO", {}},
      {u"SELECT TOP 0 SZERZO, COUNT(*) FROM T_Mu GROUP BY SZERZO ORDER BY SZERZO", {}},
      {u"SELECT TOP 0 DISTINCT SZERZO FROM T_Mu", {}},
  });
}

TEST_F(StatementGrouping, AnUngroupedColumnIsRefused) {
  const std::string rule =
      "The GROUP BY clause must list all aggregated SELECT elements but no non-aggregated SELECT element. ";
  // CIM is neither grouped nor aggregated.
  CheckRefused(u"SELECT CIM FROM T_Mu GROUP BY SZERZO", 172, rule + "\"CIM\" does not satisfy this rule");
  // An aggregate without GROUP BY makes CIM an ungrouped column too.
  CheckRefused(u"SELECT CIM, COUNT(*) FROM T_Mu", 172, rule + "\"CIM\" does not satisfy this rule");
}

TEST_F(StatementGrouping, DistinctComparesWholeRows) {
  for (const Texts& row : std::vector<Texts>{{"Jegyzet", "elso"}, {"Jegyzet", "masodik"}, {"Jegyzet", "elso"},
                                             {std::nullopt, std::nullopt}, {std::nullopt, std::nullopt}}) {
    // T_Jegyzet gets two equal (Jegyzet, elso) rows and two rows that are NULL in both columns.
    Add(kNotes, row);
  }
  // The duplicate (Jegyzet, elso) collapses, and the two all-NULL rows collapse into one row shown
  // as |.
  CheckUnordered({
      // The two rows differ only in their memo: both stay.
      {u"SELECT DISTINCT CIM, SZOVEG FROM T_Jegyzet", {"Jegyzet|elso", "Jegyzet|masodik", "|"}},
      {u"SELECT DISTINCT CIM FROM T_Jegyzet", {"Jegyzet", ""}},
      {u"SELECT DISTINCT SZERZO, CIM FROM T_Mu",
       {"Arany|Toldi", "Arany|Buda halala", "Madach|Az ember tragediaja", "|Ismeretlen", "|Nevtelen"}},
  });
  // In descending order the NULL author comes last, the reverse of the ascending GROUP BY case.
  CheckOrdered({{u"SELECT DISTINCT SZERZO FROM T_Mu ORDER BY SZERZO DESC", {"Madach", "Arany", ""}}});
}

TEST_F(StatementGrouping, SetOperations) {
  // T_Jegyzet titles: Toldi twice, Bank ban, and one NULL.
  for (const Texts& row : std::vector<Texts>{{"Toldi", "a"}, {"Toldi", "b"}, {"Bank ban", "c"}, {std::nullopt, "d"}}) {
    Add(kNotes, row);
  }
  // Arany's titles are Toldi, Buda halala and Toldi; UNION ALL adds the four note titles to them,
  // seven rows in all. In the EXCEPT ALL case, both Toldi rows with a known author are Arany's, so
  // both note Toldi rows are removed, leaving Bank ban and the NULL.
  CheckUnordered({
      {u"SELECT CIM FROM T_Mu WHERE SZERZO = 'Arany' UNION SELECT CIM FROM T_Jegyzet",
       {"Toldi", "Buda halala", "Bank ban", ""}},
      {u"SELECT CIM FROM T_Mu WHERE SZERZO = 'Arany' UNION ALL SELECT CIM FROM T_Jegyzet",
       {"Toldi", "Buda halala", "Toldi", "Toldi", "Toldi", "Bank ban", ""}},
      {u"SELECT CIM FROM T_Mu EXCEPT SELECT CIM FROM T_Jegyzet",
       {"Buda halala", "Az ember tragediaja", "Ismeretlen", "Nevtelen"}},
      {u"SELECT CIM FROM T_Mu INTERSECT SELECT CIM FROM T_Jegyzet", {"Toldi"}},
      // T_Mu holds Toldi twice, T_Jegyzet twice as well.
      {u"SELECT CIM FROM T_Mu INTERSECT ALL SELECT CIM FROM T_Jegyzet", {"Toldi", "Toldi"}},
      {u"SELECT CIM FROM T_Jegyzet EXCEPT ALL SELECT CIM FROM T_Mu WHERE CIM = 'Toldi' AND SZERZO IS NOT NULL",
       {"Bank ban", ""}},
      // Chains bind from the left: (a EXCEPT b) UNION c.
      {u"SELECT CIM FROM T_Mu EXCEPT SELECT CIM FROM T_Jegyzet UNION SELECT CIM FROM T_Jegyzet WHERE CIM = 'Toldi'",
       {"Buda halala", "Az ember tragediaja", "Ismeretlen", "Nevtelen", "Toldi"}},
      {u"(SELECT CIM FROM T_Mu WHERE SZERZO = 'Arany') EXCEPT (SELECT CIM FROM T_Jegyzet)", {"Buda halala"}},
      {u"SELECT SZERZO, CIM FROM T_Mu UNION CORRESPONDING BY (CIM) SELECT CIM, SZOVEG FROM T_Jegyzet",
       {"Toldi", "Buda halala", "Az ember tragediaja", "Ismeretlen", "Nevtelen", "Bank ban", ""}},
  });
  // ORDER BY 1 refers to the first result column; in descending order the NULL comes last.
  CheckOrdered({{u"SELECT CIM FROM T_Mu UNION SELECT CIM FROM T_Jegyzet ORDER BY 1 DESC",
                 {"Toldi", "Nevtelen", "Ismeretlen", "Buda halala", "Bank ban", "Az ember tragediaja", ""}}});
  // T_Mu has two columns and T_Szerzo more, so the two sides do not line up.
  CheckRefused(u"TABLE T_Mu UNION TABLE T_Szerzo", 57, "The number of columns given does not fit");
  // A CORRESPONDING BY column that neither side has is an unknown identifier, error 50.
  CheckRefused(u"SELECT CIM FROM T_Mu UNION CORRESPONDING BY (NINCS) SELECT CIM FROM T_Jegyzet", 50,
               "Unknown identifier \"NINCS\"");
}

TEST_F(StatementGrouping, SubQueriesInWhere) {
  for (const Texts& row : std::vector<Texts>{{"Toldi", "a"}, {std::nullopt, "b"}}) Add(kNotes, row);
  // With T_Jegyzet holding Toldi and a NULL, IN finds both Toldi rows. The scalar sub-query for
  // SZOVEG = 'a' yields Toldi, whose two rows both belong to Arany.
  CheckUnordered({
      {u"SELECT CIM FROM T_Mu WHERE CIM IN (SELECT CIM FROM T_Jegyzet)", {"Toldi", "Toldi"}},
      // The NULL in the sub-query's result makes NOT IN unknown for every other title.
      {u"SELECT CIM FROM T_Mu WHERE CIM NOT IN (SELECT CIM FROM T_Jegyzet)", {}},
      {u"SELECT CIM FROM T_Mu WHERE CIM NOT IN (SELECT CIM FROM T_Jegyzet WHERE CIM IS NOT NULL)",
       {"Buda halala", "Az ember tragediaja", "Ismeretlen", "Nevtelen"}},
      {u"SELECT CIM FROM T_Mu WHERE EXISTS (SELECT * FROM T_Jegyzet WHERE T_Jegyzet.CIM = T_Mu.CIM)",
       {"Toldi", "Toldi"}},
      {u"SELECT CIM FROM T_Mu m WHERE NOT EXISTS (SELECT * FROM T_Jegyzet j WHERE j.CIM = m.CIM) AND SZERZO = 'Arany'",
       {"Buda halala"}},
      {u"SELECT CIM FROM T_Mu WHERE EXISTS (SELECT * FROM T_Ures)", {}},
      {u"SELECT SZERZO FROM T_Mu WHERE CIM = (SELECT CIM FROM T_Jegyzet WHERE SZOVEG = 'a')", {"Arany", "Arany"}},
  });
}

// Each execution computes the sub-queries and groups again from the data as it is then;
// a statement prepared again after Unprepare runs as before.
TEST_F(StatementGrouping, ResultsFollowTheDataAcrossExecutionsAndPreparations) {
  // Before the second Add, T_Jegyzet holds only Toldi.
  Add(kNotes, {"Toldi", "a"});
  struct Case {
    const char16_t* sql;
    std::vector<std::string> before, after;
  };
  const Case cases[] = {
      {u"SELECT SZERZO, CIM FROM T_Mu WHERE CIM IN (SELECT CIM FROM T_Jegyzet) AND SZERZO = 'Arany'",
       {"Arany|Toldi", "Arany|Toldi"}, {"Arany|Toldi", "Arany|Buda halala", "Arany|Toldi"}},
      {u"SELECT CIM, COUNT(*) FROM T_Jegyzet GROUP BY CIM ORDER BY CIM", {"Toldi|1"}, {"Buda halala|1", "Toldi|1"}},
      {u"SELECT CIM FROM T_Jegyzet UNION SELECT CIM FROM T_Mu WHERE SZERZO = 'Madach' ORDER BY 1",
       {"Az ember tragediaja", "Toldi"}, {"Az ember tragediaja", "Buda halala", "Toldi"}},
  };
  // These point into FStatements, whose unique_ptr entries keep each statement in place.
  std::vector<TTdbStatement*> statements;
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.sql));
    TTdbStatement& statement = Run(c.sql);
    EXPECT_EQ(Rows(statement), c.before);
    statements.push_back(&statement);
  }
  // The new row changes all three results: Buda halala now matches IN, forms its own group and
  // joins the UNION.
  Add(kNotes, {"Buda halala", "b"});
  for (size_t i = 0; i < statements.size(); ++i) {
    SCOPED_TRACE(Utf16ToUtf8(cases[i].sql));
    TTdbStatement& statement = *statements[i];
    // Drops the cursors Rows opened on the previous result, so none is left on the result the
    // statement is about to compute again; the same is done before Unprepare.
    FCursors.clear();
    ASSERT_GE(statement.Execute(), 0) << LastError(*FSession);
    EXPECT_EQ(Rows(statement), cases[i].after);
    FCursors.clear();
    // After Unprepare the statement is prepared and executed from its text again, and must give
    // the same new rows.
    statement.Unprepare();
    ASSERT_GE(statement.Prepare(), 0) << LastError(*FSession);
    ASSERT_GE(statement.Execute(), 0) << LastError(*FSession);
    EXPECT_EQ(Rows(statement), cases[i].after);
  }
}

}  // namespace
}  // namespace lyravox::test
