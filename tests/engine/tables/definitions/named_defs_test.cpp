/*
 * Exercises the name-keyed definition lists and the name helpers they rely on. It covers
 * column-name validity per table level, and lookup that folds case, accents and ß. It also covers
 * deep cloning of type, check, candidate-key and foreign-key definitions, and the splitting,
 * unbracing and quoting of comma-separated name texts. Each test builds definitions directly and
 * checks them through their accessors, their clones and the texts they produce.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/tables/test_expressions.h"
#include "tables/definitions/candidate_key_def.h"
#include "tables/definitions/check_def.h"
#include "tables/definitions/column_name.h"
#include "tables/definitions/foreign_key_def.h"
#include "tables/definitions/name_list.h"
#include "tables/definitions/type_def.h"

namespace lyravox {
namespace {

// Levels 1 and 3 must agree, and so must levels 4 and 6, so each case gives one expectation for
// the lower pair and one for the upper pair; control characters and characters beyond Latin-1 fail
// at every level.
TEST(ColumnName, RulesFollowTheTableLevel) {
  struct Case {
    std::u16string name;
    bool level3;
    bool level4;
  };
  const Case cases[] = {
      {u"NEV", true, true},
      {u"Straße_2-x@y", true, true},
      {u"Ärger", true, true},
      {u"öl", true, true},
      {u"", false, false},
      {u"_A", false, true},
      {u"2A", false, true},
      {u"SZUL EV", false, true},    // blanks from level 4
      {u"Név", false, true},        // accented Latin-1 beyond the umlauts
      {u"A.B", false, true},
      {u"A\u001FB", false, false},  // control character
      {u"A\u0100", false, false},   // beyond Latin-1
      {u"A\u20ACB", false, false},
  };
  for (const Case& c : cases) {
    // Narrowing each UTF-16 unit to char keeps the trace readable for ASCII names; other
    // characters come out mangled, but they only label the failure.
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    EXPECT_EQ(TdbIsValidColumnName(c.name, 1), c.level3);
    EXPECT_EQ(TdbIsValidColumnName(c.name, 3), c.level3);
    EXPECT_EQ(TdbIsValidColumnName(c.name, 4), c.level4);
    EXPECT_EQ(TdbIsValidColumnName(c.name, 6), c.level4);
  }
}

TEST(NamedDefs, NamesAreFoundIgnoringCaseAccentsAndLigature) {
  TTdbNamedDefList<TTdbTypeDef> types;
  types.Add(std::make_unique<TTdbTypeDef>(u"Név", 100, 1));
  types.Add(std::make_unique<TTdbTypeDef>(u"Straße", 101, 1));
  // FindByName returns the index of the match or -1, so "NEV" finds "Név" and "strasse" finds
  // "Straße", while "Nevek" does not match although it starts with a stored name.
  EXPECT_EQ(types.FindByName(u"NEV"), 0);
  EXPECT_EQ(types.FindByName(u"strasse"), 1);
  EXPECT_EQ(types.FindByName(u"Nevek"), -1);
  EXPECT_EQ(types.Get(1).TypeCode(), 101);
  EXPECT_THROW(types.Get(2), std::out_of_range);

  // The clone must be deep: deleting from the original afterwards leaves the copy with both
  // entries and the original spelling.
  const TTdbNamedDefList<TTdbTypeDef> copy = types.Clone();
  EXPECT_TRUE(types.DeleteByName(u"nev"));
  // A second delete of the same name finds nothing and reports false rather than removing another
  // entry.
  EXPECT_FALSE(types.DeleteByName(u"nev"));
  EXPECT_EQ(types.Count(), 1);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Get(0).Name(), u"Név");
}

TEST(NamedDefs, ChecksCloneTheirCondition) {
  TTdbNamedDefList<TTdbCheckDef> checks;
  checks.Add(std::make_unique<TTdbCheckDef>(
      u"CK", std::make_unique<test::TestCondition>(TTdbExpressionSyntax::tesVurivUR, u"A > 0")));
  const TTdbNamedDefList<TTdbCheckDef> copy = checks.Clone();
  // Different addresses show that the condition was copied rather than shared, and the copy still
  // answers after the original list is cleared.
  EXPECT_NE(&copy.Get(0).Condition(), &checks.Get(0).Condition());
  checks.Clear();
  EXPECT_EQ(copy.Get(0).Condition().Source(), u"A > 0");
  // For this expression syntax the stored text gains an "@" prefix at level 6 but not at level 4.
  EXPECT_EQ(copy.Get(0).Condition().StoredText(6), u"@A > 0");
  EXPECT_EQ(copy.Get(0).Condition().StoredText(4), u"A > 0");
  EXPECT_THROW(TTdbCheckDef(u"X", nullptr), std::invalid_argument);
}

TEST(CandidateKeyDef, NameTextsAndKeySpec) {
  TTdbCandidateKeyDef key(u"PK_Szerzo", true);
  key.AddColumnName(u"NEV");
  key.AddColumnName(u"$SZUL_EV");
  key.AddColumnName(u"ELH HELY");
  // ColumnNamesStr drops one leading "$" and joins without quoting, while ColumnNamesTdb braces
  // each name as stored and GetColumnName returns the stored form.
  EXPECT_EQ(key.ColumnNamesStr(), u"NEV,SZUL_EV,ELH HELY");
  EXPECT_EQ(key.ColumnNamesTdb(), u"${NEV},${$SZUL_EV},${ELH HELY}");
  EXPECT_EQ(key.GetColumnName(1), u"$SZUL_EV");
  EXPECT_THROW(key.GetColumnName(3), std::out_of_range);

  TTdbKeySpec keySpec;
  key.GetKeySpec(keySpec);
  EXPECT_TRUE(keySpec.IsPrimaryKey);
  EXPECT_EQ(keySpec.Name, u"PK_Szerzo");
  // In the key spec, names keep their "$", and a name holding a blank is quoted.
  EXPECT_EQ(keySpec.Fields, u"NEV,$SZUL_EV,\"ELH HELY\"");

  // The name is 39 code units plus a two-unit surrogate pair; cutting it to the spec's length
  // drops the whole pair instead of keeping its first unit.
  TTdbCandidateKeyDef longKey(std::u16string(39, u'K') + u"\U0001F600", false);
  // Thirty names of eight characters with 29 commas make 269 characters, so Fields must be cut to
  // exactly kFieldsLength.
  for (int i = 0; i < 30; ++i) longKey.AddColumnName(u"COLUMN_" + std::u16string(1, u'A' + i % 26));
  longKey.GetKeySpec(keySpec);
  EXPECT_FALSE(keySpec.IsPrimaryKey);
  EXPECT_EQ(keySpec.Name, std::u16string(39, u'K'));  // never half a surrogate pair
  EXPECT_EQ(keySpec.Fields.size(), TTdbKeySpec::kFieldsLength);

  longKey.SetIndexDef(std::make_unique<TTdbSortDef>(u"I", true, false, u"NEV"));
  const std::unique_ptr<TTdbNamedDef> copy = longKey.Clone();
  // Clearing the original's index definition after cloning shows that the copy holds its own.
  longKey.SetIndexDef(nullptr);
  const auto& copied = static_cast<const TTdbCandidateKeyDef&>(*copy);
  ASSERT_NE(copied.IndexDef(), nullptr);
  EXPECT_EQ(copied.IndexDef()->Source(), u"NEV");
  EXPECT_EQ(copied.ColumnNames().size(), 30u);
}

TEST(ForeignKeyDef, CreateStrReadsCommaLists) {
  const auto fk = TTdbForeignKeyDef::CreateStr(
      u"FK", u" SZERZO_ID , ${ELH, HELY}", u"T_Szerzo", u"$ID,NEV",
      TTdbReferentialAction::traSetDefault, TTdbReferentialAction::traCascade);
  // Top-level commas split the lists, blanks around names are trimmed, "${...}" keeps a comma
  // inside one name, and a leading "$" is dropped.
  EXPECT_EQ(fk->ColumnNames(), (TTdbNameList{u"SZERZO_ID", u"ELH, HELY"}));
  EXPECT_EQ(fk->ParentColumnNames(), (TTdbNameList{u"ID", u"NEV"}));
  EXPECT_EQ(fk->ParentTableName(), u"T_Szerzo");
  EXPECT_EQ(fk->UpdateAction(), TTdbReferentialAction::traSetDefault);
  EXPECT_EQ(fk->DeleteAction(), TTdbReferentialAction::traCascade);
  EXPECT_EQ(fk->GetParentColumnName(1), u"NEV");
  // The texts index specifications are made of, names with commas kept whole.
  EXPECT_EQ(fk->ColumnNamesTdb(), u"${SZERZO_ID},${ELH, HELY}");
  EXPECT_EQ(fk->ParentColumnNamesTdb(), u"${ID},${NEV}");
  EXPECT_THROW(fk->GetColumnName(2), std::out_of_range);

  TTdbForeignKeyDef empty(u"E");
  // A text of blanks yields no names at all, not one empty name.
  empty.SetColumnNamesTdb(u"  ");
  EXPECT_TRUE(empty.ColumnNames().empty());
  empty.AddColumnName(u"A");
  empty.AddParentColumnName(u"B");
  // Only the second resolved value is checked, through ParentRltnIdx, to show that Clone carries
  // it over.
  empty.SetResolved(2, 5, 3);
  const std::unique_ptr<TTdbNamedDef> copy = empty.Clone();
  const auto& copied = static_cast<const TTdbForeignKeyDef&>(*copy);
  EXPECT_EQ(copied.ColumnNames(), TTdbNameList{u"A"});
  EXPECT_EQ(copied.ParentRltnIdx(), 5);
}

TEST(NameList, SplitsAndJoins) {
  // An empty text gives an empty list, yet empty names between adjacent separators are kept.
  EXPECT_EQ(TdbSplitNames(u"", u','), TTdbNameList{});
  EXPECT_EQ(TdbSplitNames(u"a,,b", u','), (TTdbNameList{u"a", u"", u"b"}));
  // Commas inside parentheses, quotes or brackets do not split.
  EXPECT_EQ(TdbSplitCommaList(u"f(a, b), 'x,y', [c,d]"),
            (TTdbNameList{u"f(a, b)", u"'x,y'", u"[c,d]"}));
  EXPECT_EQ(TdbUnbraceName(u"${a}"), u"a");
  EXPECT_EQ(TdbUnbraceName(u"$a"), u"a");
  // A lone "$" has no name after it and comes back unchanged.
  EXPECT_EQ(TdbUnbraceName(u"$"), u"$");
  // Names with a blank, a quote or no characters are quoted, with inner quotes doubled.
  EXPECT_EQ(TdbCommaText({u"a", u"b c", u"d\"e", u""}), u"a,\"b c\",\"d\"\"e\",\"\"");
}

}  // namespace
}  // namespace lyravox
