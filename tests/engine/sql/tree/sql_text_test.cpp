// The SQL text of every kind of command: what messages show and what a statement
// hands on; read again, it gives the same command.

#include <gtest/gtest.h>

#include <functional>

#include "sql/expressions/sql_column_definition.h"
#include "sql/tree/alter_table_command.h"
#include "sql/tree/create_table_command.h"
#include "sql/tree/delete_command.h"
#include "sql/tree/fulltext_predicate.h"
#include "sql/tree/index_commands.h"
#include "sql/tree/insert_command.h"
#include "sql/tree/sub_query_comparison.h"
#include "sql/tree/update_command.h"
#include "tree_builder.h"

namespace lyravox::test {
namespace {

// build is a factory, so each run constructs a fresh command. name labels the failure trace, and
// text is the exact SqlText expected.
struct TextCase {
  const char* name;
  std::function<std::unique_ptr<TTdbSqlCommand>()> build;
  const char* text;
};

// Builds every case and compares its SqlText with the expected string. The commands are built by
// hand and are not optimized, so the text shows the tree exactly as built.
void ExpectTexts(std::span<const TextCase> cases) {
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(c.build()->SqlText()), c.text);
  }
}

// Appends NEV descending and then column number 2 ascending, which the SQL text shows as "[NEV]
// DESC, [2]".
std::unique_ptr<TTdbSqlQuery> Sorted(std::unique_ptr<TTdbSqlQuery> query) {
  query->SortSpecificationList().AddSortSpecification(u"NEV", false);
  query->SortSpecificationList().AddSortSpecification(u"2", true);
  return query;
}

// Puts the given factor, as the only one, into the WHERE condition of SELECT * FROM a.
std::unique_ptr<TTdbSqlQuery> Where(std::unique_ptr<TTdbBooleanFactor> factor) {
  return Query(Select().Star().From(u"a").Where(std::make_unique<TTdbSearchCondition>(std::move(factor))));
}

// Selects one named column, so even if it were optimized it would not take the TABLE form.
std::unique_ptr<TTdbSqlQuery> SubQuery() { return Query(Select().Column(u"c").From(u"t")); }

TEST(SqlText, Queries) {
  const TextCase cases[] = {
      {"the lexicon's listing", [] { return Sorted(Query(Select().Star().From(u"T_Szerzo", u"Data"))); },
       R"(SELECT * FROM "T_Szerzo" AS "Data" ORDER BY [NEV] DESC, [2])"},
      {"TOP, DISTINCT, labels",
       [] { return Query(Select().Top(3).Distinct().Column(u"NEV", u"Név").StarOf(u"T").From(u"T")); },
       R"(SELECT TOP 3 DISTINCT NEV "Név", "T".* FROM "T")"},
      {"WHERE, GROUP BY, HAVING",
       [] {
         // Each GroupBy call appends a column, giving "GROUP BY a, c". HAVING comes after it.
         return Query(Select().Column(u"a").From(u"t").Where(Eq(u"b", u"1")).GroupBy(u"a").GroupBy(u"c").Having(
             Eq(u"a", u"2")));
       },
       R"(SELECT a FROM "t" WHERE b = 1 GROUP BY a, c HAVING a = 2)"},
      {"joins",
       [] {
         // Joins nested on the left side print as a flat chain without parentheses. The inner join
         // nested as the right operand of the full outer join is wrapped in parentheses.
         return Query(Select().Star().From(
             Join(TTdbJoinType::tjtFullOuterJoin,
                  Join(TTdbJoinType::tjtRightOuterJoin, Join(TTdbJoinType::tjtLeftOuterJoin, Ref(u"a"), Ref(u"b"),
                                                             Eq(u"x", u"1")),
                       Ref(u"c"), Eq(u"y", u"2")),
                  Join(TTdbJoinType::tjtInnerJoin, Ref(u"d"), Ref(u"e"), Eq(u"z", u"3")), Eq(u"w", u"4"))));
       },
       R"(SELECT * FROM "a" LEFT OUTER JOIN "b" ON x = 1 RIGHT OUTER JOIN "c" ON y = 2 )"
       R"(FULL OUTER JOIN ("d" INNER JOIN "e" ON z = 3) ON w = 4)"},
      // Written plainly, a join after a cross join would belong to its right side.
      {"a join after a cross join",
       [] {
         // The cross join is the left operand, and it is parenthesised because the plain text
         // would read as a CROSS JOIN b INNER JOIN c.
         return Query(Select().Star().From(Join(TTdbJoinType::tjtInnerJoin,
                                                Join(TTdbJoinType::tjtCrossJoin, Ref(u"a"), Ref(u"b")), Ref(u"c"),
                                                Eq(u"x", u"1"))));
       },
       R"(SELECT * FROM ("a" CROSS JOIN "b") INNER JOIN "c" ON x = 1)"},
      {"set operations",
       [] {
         // As the expected text shows, false here gives EXCEPT and true gives ALL. An empty name
         // list prints CORRESPONDING with no BY. Paren keeps its parentheses around TABLE "c".
         auto right = SetOp(Table(u"b"), false, Expr(Paren(Expr(Table(u"c")))), true, TTdbNameList{});
         // true selects UNION. The two names give CORRESPONDING BY ("NEV", "SZUL_EV"), and the
         // right operand built above prints after it without added parentheses.
         auto query = Query(SetOp(Select().Star().From(u"a"), true, std::move(right), true,
                                  TTdbNameList{u"NEV", u"SZUL_EV"}));
         return query;
       },
       R"(SELECT * FROM "a" UNION ALL CORRESPONDING BY ("NEV", "SZUL_EV") TABLE "b" EXCEPT ALL CORRESPONDING )"
       R"((TABLE "c"))"},
      {"INTERSECT", [] { return Query(Intersect(Table(u"a"), Table(u"b"))); }, R"(TABLE "a" INTERSECT TABLE "b")"},
  };
  ExpectTexts(cases);
}

TEST(SqlText, SubQueryPredicates) {
  const TextCase cases[] = {
      {"EXISTS", [] { return Where(TTdbSqlSubQueryComparison::CreateExists(SubQuery())); },
       R"(SELECT * FROM "a" WHERE EXISTS (SELECT c FROM "t"))"},
      {"NOT EXISTS",
       [] {
         // NOT is set on the factor after it is created and is printed before EXISTS.
         auto factor = TTdbSqlSubQueryComparison::CreateExists(SubQuery());
         factor->SetIsNot(true);
         return Where(std::move(factor));
       },
       R"(SELECT * FROM "a" WHERE NOT EXISTS (SELECT c FROM "t"))"},
      {"IN", [] { return Where(TTdbSqlSubQueryComparison::CreateIn(Col(u"x"), SubQuery())); },
       R"(SELECT * FROM "a" WHERE x IN (SELECT c FROM "t"))"},
      {"ALL",
       [] {
         // true requests ALL, and tcoGreaterOrEqual prints as ">=".
         return Where(TTdbSqlSubQueryComparison::CreateQuantified(Col(u"x"), TTdbComparisonOperator::tcoGreaterOrEqual,
                                                                  true, SubQuery()));
       },
       R"(SELECT * FROM "a" WHERE x >= ALL (SELECT c FROM "t"))"},
      {"ANY",
       [] {
         // false requests ANY, and tcoUnequal prints as "!=".
         return Where(TTdbSqlSubQueryComparison::CreateQuantified(Col(u"x"), TTdbComparisonOperator::tcoUnequal, false,
                                                                  SubQuery()));
       },
       R"(SELECT * FROM "a" WHERE x != ANY (SELECT c FROM "t"))"},
      {"single row",
       [] {
         // A single-row comparison prints the operator directly before the parenthesised
         // sub-query, with no quantifier.
         return Where(
             TTdbSqlSubQueryComparison::CreateSingleRow(Col(u"x"), TTdbComparisonOperator::tcoEqual, SubQuery()));
       },
       R"(SELECT * FROM "a" WHERE x = (SELECT c FROM "t"))"},
      {"CONTAINS",
       [] {
         // The quote in the search string is doubled in the SQL literal.
         auto factor = std::make_unique<TTdbSqlFulltextPredicate>(Str(u"Pet'őfi"));
         // An empty table name with "*" gives a bare *. A table with "*" gives "T".*, a table with
         // a column gives "T"."NEV", and an empty table with a column gives "LEIRAS" alone. They
         // are listed in the order added.
         factor->AddSearchColumn(u"", u"*");
         factor->AddSearchColumn(u"T", u"*");
         factor->AddSearchColumn(u"T", u"NEV");
         factor->AddSearchColumn(u"", u"LEIRAS");
         factor->SetIsNot(true);
         return Where(std::move(factor));
       },
       R"(SELECT * FROM "a" WHERE NOT CONTAINS ('Pet''őfi' IN *, "T".*, "T"."NEV", "LEIRAS"))"},
  };
  ExpectTexts(cases);
}

TEST(SqlText, DataCommands) {
  const TextCase cases[] = {
      {"DELETE",
       [] {
         // Without a search condition the text has no WHERE clause.
         auto command = std::make_unique<TTdbSqlDeleteCommand>(nullptr);
         command->SetTableName(u"T_Szerzo");
         return command;
       },
       R"(DELETE FROM "T_Szerzo")"},
      {"DELETE WHERE",
       [] {
         auto command = std::make_unique<TTdbSqlDeleteCommand>(nullptr);
         command->SetTableName(u"T_Szerzo");
         command->SetSearchCondition(Eq(u"SZUL_EV", u"1823"));
         return command;
       },
       R"(DELETE FROM "T_Szerzo" WHERE SZUL_EV = 1823)"},
      {"INSERT VALUES",
       [] {
         // Columns and values print in the order they are added. Column names stay unquoted, the
         // string's quote is doubled, and the number prints as given.
         auto command = std::make_unique<TTdbSqlInsertCommand>(nullptr);
         command->SetTableName(u"T_Szerzo");
         command->AddColumn(Col(u"NEV"));
         command->AddColumn(Col(u"SZUL_EV"));
         command->AddValue(Str(u"O'Brien"));
         command->AddValue(Num(u"1823"));
         return command;
       },
       R"(INSERT INTO "T_Szerzo" (NEV, SZUL_EV) VALUES ('O''Brien', 1823))"},
      {"INSERT query",
       [] {
         // A source query takes the place of a column list and VALUES, and is printed straight
         // after the table name.
         auto command = std::make_unique<TTdbSqlInsertCommand>(nullptr);
         command->SetTableName(u"T_Szerzo");
         command->SetSourceQuery(Query(Select().Star().From(u"T_Uj")));
         return command;
       },
       R"(INSERT INTO "T_Szerzo" SELECT * FROM "T_Uj")"},
      {"UPDATE",
       [] {
         // Each AddColumn pairs with the next AddExpression or AddSubQuery in call order. The
         // sub-query value is printed in parentheses.
         auto command = std::make_unique<TTdbSqlUpdateCommand>(nullptr);
         command->SetTableName(u"T_Szerzo");
         command->AddColumn(Col(u"NEV"));
         command->AddExpression(Str(u"x"));
         command->AddColumn(Col(u"SZUL_EV"));
         command->AddSubQuery(SubQuery());
         command->SetSearchCondition(Eq(u"ELH_EV", u"1849"));
         return command;
       },
       R"(UPDATE "T_Szerzo" SET NEV = 'x', SZUL_EV = (SELECT c FROM "t") WHERE ELH_EV = 1849)"},
  };
  ExpectTexts(cases);
}

TEST(SqlText, DefinitionCommands) {
  const TextCase cases[] = {
      {"CREATE TABLE",
       [] {
         // Collation, encryption method and password come from Options. The password's quote is
         // doubled, and the text also shows a LEVEL clause that this test never sets.
         auto command = std::make_unique<TTdbSqlCreateTableCommand>(nullptr);
         command->SetTableName(u"T_Konyv");
         command->Options().Language = u"HUN";
         command->Options().EncryptionMethod = temBlowfish;
         command->Options().Key = u"it's";
         auto title = std::make_unique<TTdbSqlColumnDefinition>(u"CIM", TTdbSqlType::sqlVarChar);
         title->SetSize(60);
         command->AddColumnDefinition(std::move(title));
         // A named key with true prints as CONSTRAINT "PK" PRIMARY KEY. The unnamed key with false
         // below prints as UNIQUE with no CONSTRAINT clause.
         auto key = std::make_unique<TTdbCandidateKeyDef>(u"PK", true);
         key->AddColumnName(u"CIM");
         command->AddCandidateKey(std::move(key));
         auto unique = std::make_unique<TTdbCandidateKeyDef>(u"", false);
         unique->AddColumnName(u"A");
         unique->AddColumnName(u"B");
         command->AddCandidateKey(std::move(unique));
         // The action given as traNone leaves no clause in the text. Only the cascade shows, as ON
         // DELETE CASCADE.
         auto foreign = TTdbForeignKeyDef::CreateStr(u"FK", u"SZERZO", u"T_Szerzo", u"NEV",
                                                     TTdbReferentialAction::traNone,
                                                     TTdbReferentialAction::traCascade);
         command->AddForeignKey(std::move(foreign));
         // A named check prints as CONSTRAINT "C" CHECK (...), while the unnamed one in ALTER
         // TABLE prints without CONSTRAINT.
         command->AddCheck(std::make_unique<TTdbSqlCheckConstraint>(u"C", Eq(u"EV", u"1")));
         return command;
       },
       R"(CREATE TABLE "T_Konyv" COLLATE HUN ENCRYPTION Blowfish PASSWORD 'it''s' LEVEL 6 (CIM VARCHAR(60), )"
       R"(CONSTRAINT "PK" PRIMARY KEY ("CIM"), UNIQUE ("A", "B"), CONSTRAINT "FK" FOREIGN KEY ("SZERZO") )"
       R"(REFERENCES "T_Szerzo" ("NEV") ON DELETE CASCADE, CONSTRAINT "C" CHECK (EV = 1)))"},
      {"ALTER TABLE",
       [] {
         // Column names and definitions pair up in call order, and the pair decides the clause. An
         // empty name with a definition adds a column. A name with nullptr drops it. A name
         // matching its definition's name modifies the column. A different name with type sqlNone
         // renames it. Dropped constraints and checks follow in that order.
         auto command = std::make_unique<TTdbSqlAlterTableCommand>(nullptr);
         command->SetTableName(u"T_Konyv");
         command->AddColumnName(u"");
         command->AddColumnDefinition(std::make_unique<TTdbSqlColumnDefinition>(u"EV", TTdbSqlType::sqlInteger));
         command->AddColumnName(u"REGI");
         command->AddColumnDefinition(nullptr);
         command->AddColumnName(u"AR");
         command->AddColumnDefinition(std::make_unique<TTdbSqlColumnDefinition>(u"AR", TTdbSqlType::sqlBigInt));
         command->AddColumnName(u"CIM");
         command->AddColumnDefinition(std::make_unique<TTdbSqlColumnDefinition>(u"TITLE", TTdbSqlType::sqlNone));
         command->AddConstraintNameToDelete(u"PK");
         command->AddCheck(std::make_unique<TTdbSqlCheckConstraint>(u"", Eq(u"EV", u"2")));
         return command;
       },
       R"(ALTER TABLE "T_Konyv" ADD COLUMN EV INTEGER, DROP COLUMN "REGI", MODIFY COLUMN AR BIGINT, )"
       R"(RENAME COLUMN "CIM" TO "TITLE", DROP CONSTRAINT "PK", ADD CHECK (EV = 2))"},
      {"CREATE INDEX",
       [] {
         // true makes the index UNIQUE. The sort specifications use their SQL text, so NEV
         // descending prints as "[NEV] DESC".
         auto command = std::make_unique<TTdbSqlCreateIndexCommand>(nullptr, u"IX", true);
         command->SetTableName(u"T_Szerzo");
         command->AddSortSpecification(std::make_unique<TTdbSqlSortSpecification>(u"NEV", false));
         command->AddSortSpecification(std::make_unique<TTdbSqlSortSpecification>(u"SZUL_EV", true));
         return command;
       },
       R"(CREATE UNIQUE INDEX "IX" ON "T_Szerzo" ([NEV] DESC, [SZUL_EV]))"},
      {"CREATE FULLTEXTINDEX",
       [] {
         // Field and dictionary names stay unquoted. SetCreateDictionary adds CREATE, and the
         // separators' quote is doubled.
         auto command = std::make_unique<TTdbSqlCreateFulltextIndexCommand>(nullptr, u"FT");
         command->SetTableName(u"T_Szerzo");
         command->AddFieldName(u"NEV");
         command->AddFieldName(u"LEIRAS");
         command->SetDictionaryName(u"Szotar");
         command->SetCreateDictionary(true);
         command->SetSeparators(u" ,'");
         return command;
       },
       R"(CREATE FULLTEXTINDEX "FT" ON "T_Szerzo" (NEV, LEIRAS) DICTIONARY Szotar CREATE separators ' ,''')"},
      {"UPDATE INDEX *",
       [] {
         // The index name "*" prints unquoted after the table, and false selects INDEX rather than
         // FULLTEXTINDEX.
         auto command = std::make_unique<TTdbSqlUpdateIndexCommand>(nullptr, u"*", false);
         command->SetTableName(u"T_Szerzo");
         return command;
       },
       R"(UPDATE INDEX "T_Szerzo".*)"},
      {"UPDATE FULLTEXTINDEX",
       [] {
         auto command = std::make_unique<TTdbSqlUpdateIndexCommand>(nullptr, u"FT", true);
         command->SetTableName(u"T_Szerzo");
         return command;
       },
       R"(UPDATE FULLTEXTINDEX "T_Szerzo"."FT")"},
      {"DROP TABLE",
       [] {
         // With no index name the command drops the table. With a name it drops an index, and the
         // third argument true makes that a full-text index.
         auto command = std::make_unique<TTdbSqlDropCommand>(nullptr);
         command->SetTableName(u"T_Szerzo");
         return command;
       },
       R"(DROP TABLE "T_Szerzo")"},
      {"DROP INDEX",
       [] {
         auto command = std::make_unique<TTdbSqlDropCommand>(nullptr, u"IX");
         command->SetTableName(u"T_Szerzo");
         return command;
       },
       R"(DROP INDEX "T_Szerzo"."IX")"},
      {"DROP FULLTEXTINDEX",
       [] {
         auto command = std::make_unique<TTdbSqlDropCommand>(nullptr, u"FT", true);
         command->SetTableName(u"T_Szerzo");
         return command;
       },
       R"(DROP FULLTEXTINDEX "T_Szerzo"."FT")"},
  };
  ExpectTexts(cases);
}

}  // namespace
}  // namespace lyravox::test
