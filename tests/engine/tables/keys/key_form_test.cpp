/*
 * Tests TTdbKeyForm, which turns a record into an index item and orders items for an index. Build
 * writes a 4-byte record number and then each level's key bytes into an item of ItemSize bytes,
 * and returns the key's length. Less compares two items, sets its flag when their keys tie, and
 * then orders them by record number; CompareKeys compares the keys alone. The fixture builds
 * records of the MakeSzerzo table with NEV set or NULL, and other tests make their own tables to
 * show how key layout and NULL order change with the table level. Random tests check that the
 * order is a strict weak order and that SortRank agrees with Less.
 */
#include "tables/keys/key_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/text/utf16.h"
#include "tables/errors/services.h"
#include "tables/keys/index_specification.h"
#include "tables/types/strings/string_type.h"
#include "test_expressions.h"
#include "test_tables.h"

namespace lyravox {
namespace {

using Bytes = std::vector<uint8_t>;

class KeyFormTest : public testing::Test {
protected:
  // Uses the table's own level.
  std::unique_ptr<TTdbSortDef> Definition(std::u16string_view specification) {
    return CalcIndexDefinition(specification, false, FTable.ColumnDefs(), FTable.Level(), false, FFactory);
  }

  // A record whose NEV is the text, or NULL.
  Bytes Record(const std::string* nev) {
    // The record starts zeroed, so columns other than NEV hold zero bytes. SetReference points
    // field at NEV's place in the record so that the setters write there.
    Bytes record(static_cast<size_t>(FTable.ColumnDefs().RecordSize()), 0);
    const TTdbColumnDef& column = FTable.ColumnDefs().GetColumnDef(0);
    TTdbDataValue field;
    column.DataType().SetReference(field, record.data() + column.Position());
    if (nev)
      column.DataType().SetAnsiString(field, *nev);
    else
      column.DataType().SetNull(field);
    return record;
  }

  Bytes Key(const TTdbKeyForm& form, const std::string* nev, int32_t recordNo) {
    // The item is filled with 0xEE so that unwritten bytes stand out. The resize keeps the 4
    // reference bytes plus the length Build returns, so keys compare at their true length.
    Bytes item(static_cast<size_t>(form.ItemSize()), 0xEE);
    const int32_t length = form.Build(Record(nev), recordNo, item);
    item.resize(static_cast<size_t>(4 + length));
    return item;
  }

  TTdbServices FServices{1};
  test::TestExpressionFactory FFactory;
  TTdbTableDef FTable = test::MakeSzerzo(FServices, FFactory);
};

TEST_F(KeyFormTest, ANameKeyIsItsAssignedByteLengthAndCharactersAfterTheReference) {
  const TTdbKeyForm form(*Definition(u"NEV"), FTable.ColumnDefs(), 6);
  // The 152 bytes of NEV plus the 4-byte reference.
  EXPECT_EQ(form.ItemSize(), 156);
  EXPECT_TRUE(form.IsVarSize());
  const std::string name = "Pet\xF5" "fi S\xE1ndor";
  // Reference 63 in four bytes, low byte first, then Assigned byte 1, length 13, and the 13 code
  // page bytes as given.
  EXPECT_EQ(Key(form, &name, 63), (Bytes{63, 0, 0, 0, 1, 13, 'P', 'e', 't', 0xF5, 'f', 'i', ' ', 'S',
                                         0xE1, 'n', 'd', 'o', 'r'}));
  // A NULL takes only its Assigned byte 0; an empty string has Assigned byte 1 and length 0, so
  // the two keys differ.
  EXPECT_EQ(Key(form, nullptr, 7), (Bytes{7, 0, 0, 0, 0}));
  const std::string empty;
  EXPECT_EQ(Key(form, &empty, 8), (Bytes{8, 0, 0, 0, 1, 0}));
}

TEST_F(KeyFormTest, NullThenEmptyThenNamesWithTiesInRecordOrder) {
  const std::string ady = "Ady Endre";
  const std::string adyUpper = "ADY ENDRE";
  const std::string arany = "Arany J\xE1nos";
  const std::string empty;
  struct Row {
    const std::string* nev;
    int32_t recordNo;
  };
  // The order the index must give, ascending and descending.
  const std::vector<Row> ascending = {{nullptr, 4}, {nullptr, 9}, {&empty, 2}, {&adyUpper, 1},
                                      {&ady, 6}, {&arany, 3}};
  // ADY ENDRE and Ady Endre tie under the collation, so they follow their record numbers, 1 before
  // 6, in both directions. A descending index reverses the keys but not the order of ties, which
  // is why record 4 still comes before 9 among the NULLs.
  const std::vector<Row> descending = {{&arany, 3}, {&adyUpper, 1}, {&ady, 6}, {&empty, 2},
                                       {nullptr, 4}, {nullptr, 9}};
  for (const auto& [specification, expected] :
       {std::pair{u"NEV", ascending}, std::pair{u"-NEV", descending}}) {
    const TTdbKeyForm form(*Definition(specification), FTable.ColumnDefs(), 6);
    std::vector<Bytes> keys;
    for (const Row& row : expected) keys.push_back(Key(form, row.nev, row.recordNo));
    // Sorting starts from the reverse order, so a stable sort would leave tied keys backwards
    // unless Less orders them by record number.
    std::vector<Bytes> sorted(keys.rbegin(), keys.rend());
    std::stable_sort(sorted.begin(), sorted.end(), [&form](const Bytes& x, const Bytes& y) {
      bool equal = false;
      return form.Less(x, y, equal);
    });
    EXPECT_EQ(sorted, keys) << std::string(specification, specification + 4);
  }
}

TEST_F(KeyFormTest, EqualKeysAreReportedAndOrderedByReference) {
  const TTdbKeyForm form(*Definition(u"NEV"), FTable.ColumnDefs(), 6);
  const std::string a = "Ady";
  const std::string b = "ADY";
  bool equal = false;
  // The keys tie, so equal is set and the record numbers 2 and 5 decide the result.
  EXPECT_TRUE(form.Less(Key(form, &a, 2), Key(form, &b, 5), equal));
  EXPECT_TRUE(equal);
  equal = false;
  EXPECT_FALSE(form.Less(Key(form, &a, 5), Key(form, &b, 2), equal));
  EXPECT_TRUE(equal);
  equal = false;
  const std::string c = "Arany";
  // Different keys leave equal false, and the key decides even though record 9 comes after record
  // 1.
  EXPECT_TRUE(form.Less(Key(form, &a, 9), Key(form, &c, 1), equal));
  EXPECT_FALSE(equal);
}

TEST_F(KeyFormTest, LevelsFollowEachOtherAtTheWidthOfTheFirst) {
  const TTdbKeyForm form(*Definition(u"NEV, SZUL_EV"), FTable.ColumnDefs(), 6);
  Bytes record = Record(nullptr);
  const TTdbColumnDef& year = FTable.ColumnDefs().GetColumnDef(2);
  TTdbDataValue field;
  year.DataType().SetReference(field, record.data() + year.Position());
  year.DataType().SetAnsiString(field, "1823");
  Bytes item(static_cast<size_t>(form.ItemSize()));
  // The NULL NEV takes only its Assigned byte and SZUL_EV follows at once: 1 byte, plus SZUL_EV's
  // 6 (Assigned 1, length 4, "1823").
  ASSERT_EQ(form.Build(record, 1, item), 1 + 6);
  EXPECT_EQ(Bytes(item.begin() + 4, item.begin() + 11), (Bytes{0, 1, 4, '1', '8', '2', '3'}));
  // KeyLength reads the same 7 back from the item itself.
  EXPECT_EQ(form.KeyLength(item), 7);
}

// Below level 6 keys are fixed: a cut level keeps only the characters that fit and the
// column's Assigned byte as its last byte.
TEST_F(KeyFormTest, ACutLevelOfALevel5TableNeverClaimsMoreThanItHolds) {
  TTdbTableDef table(5);
  ASSERT_EQ(table.AddColumn(FServices, FFactory, u"NEV", TdbColumnTypes::AnsiString, 20,
                            TdbColumnOption::Nullable, u"", u""),
            0);
  const TTdbColumnDef& column = table.ColumnDefs().GetColumnDef(0);
  ASSERT_EQ(column.Size(), 22);  // length byte, 20 characters, Assigned byte last
  TTdbSortDef def(u"cut", false, false, u"NEV:6");
  // The level is 8 bytes: a length byte, the 6 characters NEV:6 asks for, and the Assigned byte.
  def.AddLevel({1, 8, TdbColumnTypes::AnsiString, false}, 5);
  // The definition is sized for level 5 and then checked before the form is built from it.
  def.CalcSize(5);
  CheckIndexDefinition(def, table.ColumnDefs(), 5, u"cut");
  const TTdbKeyForm form(def, table.ColumnDefs(), 5);
  Bytes record(22, 0);
  TTdbDataValue field;
  column.DataType().SetReference(field, record.data());
  column.DataType().SetAnsiString(field, "Vorosmarty");
  Bytes item(static_cast<size_t>(form.ItemSize()));
  // Keys are fixed at this level, so Build returns the whole 8 bytes.
  ASSERT_EQ(form.Build(record, 3, item), 8);
  // The length byte says 6, not the 10 of Vorosmarty, and the Assigned byte 1 ends the level.
  EXPECT_EQ(Bytes(item.begin() + 4, item.end()), (Bytes{6, 'V', 'o', 'r', 'o', 's', 'm', 1}));
}

// The same record and index at every table level: levels 4 and 5 keep a nullable
// column's Assigned byte last, so NULL still sorts first; levels 1 to 3 hold no NULL in
// a key (the byte is cleared), so NULL sorts as the zero its bytes hold.
TEST(KeyFormLevels, KeysOfEveryTableLevel) {
  using namespace TdbColumnTypes;
  struct Case {
    int16_t level;
    Bytes key;  // of ("Ady", 1877)
    bool nullFirst;
  };
  // 1877 is 0x0755, written low byte first. Below level 4, NEV is a length byte and six characters
  // with no Assigned byte, and EV's last byte is 0. Levels 4 and 5 end each column with Assigned
  // byte 1. Level 6 puts the Assigned byte first and keeps only the three characters NEV holds.
  const Case cases[] = {
      {1, {3, 'A', 'd', 'y', 0, 0, 0, 0x55, 0x07, 0}, false},
      {3, {3, 'A', 'd', 'y', 0, 0, 0, 0x55, 0x07, 0}, false},
      {4, {3, 'A', 'd', 'y', 0, 0, 0, 1, 0x55, 0x07, 1}, true},
      {5, {3, 'A', 'd', 'y', 0, 0, 0, 1, 0x55, 0x07, 1}, true},
      {6, {1, 3, 'A', 'd', 'y', 1, 0x55, 0x07}, true},
  };
  TTdbServices services{1};
  test::TestExpressionFactory factory;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    TTdbTableDef table(c.level);
    // Text columns take no NULL below level 4.
    ASSERT_EQ(table.AddColumn(services, factory, u"NEV", AnsiString, 6, c.level >= 4 ? TdbColumnOption::Nullable : 0,
                              u"", u""),
              0);
    ASSERT_EQ(table.AddColumn(services, factory, u"EV", SmallInt, 0, TdbColumnOption::Nullable, u"", u""), 0);
    const TTdbKeyForm form(*CalcIndexDefinition(u"NEV, EV", false, table.ColumnDefs(), c.level, false, factory),
                           table.ColumnDefs(), c.level);
    // Builds the key of ("Ady", year) for a record number, storing a missing year as NULL. The
    // 0xEE fill and the resize work as in Key above.
    const auto key = [&](std::optional<int16_t> year, int32_t recordNo) {
      Bytes record(static_cast<size_t>(table.ColumnDefs().RecordSize()), 0);
      for (int32_t column = 0; column < 2; ++column) {
        const TTdbColumnDef& def = table.ColumnDefs().GetColumnDef(column);
        TTdbDataValue field;
        def.DataType().SetReference(field, record.data() + def.Position());
        if (column == 0) {
          def.DataType().SetAnsiString(field, "Ady");
        } else if (year) {
          def.DataType().SetInteger(field, *year);
        } else {
          def.DataType().SetNull(field);
        }
      }
      Bytes item(static_cast<size_t>(form.ItemSize()), 0xEE);
      item.resize(static_cast<size_t>(4 + form.Build(record, recordNo, item)));
      return item;
    };
    const Bytes ady = key(1877, 1);
    EXPECT_EQ(Bytes(ady.begin() + 4, ady.end()), c.key);
    bool equal = false;
    // A NULL year in record 2 against -5 in record 1: where NULL sorts first, Less is true despite
    // the later record. Below level 4 the NULL reads as 0, which is above -5, so Less is false.
    EXPECT_EQ(form.Less(key(std::nullopt, 2), key(-5, 1), equal), c.nullFirst);
    // CompareKeys ignores record numbers, so a NULL year equals a year of 0 exactly where NULL has
    // no place of its own.
    EXPECT_EQ(form.CompareKeys(key(std::nullopt, 1), key(0, 2)) == 0, !c.nullFirst);
  }
  // A cut level below level 4 holds the characters that fit beside the length.
  TTdbTableDef old(2);
  ASSERT_EQ(old.AddColumn(services, factory, u"NEV", AnsiString, 6, 0, u"", u""), 0);
  TTdbSortDef cut;
  // A level size of 3 holds the length byte and 2 characters.
  cut.AddLevel({1, 3, AnsiString, false}, 2);
  cut.CalcSize(2);
  CheckIndexDefinition(cut, old.ColumnDefs(), 2, u"cut");
  // 7 bytes: NEV's length byte and its 6 characters.
  Bytes record(7, 0);
  TTdbDataValue field;
  old.ColumnDefs().GetColumnDef(0).DataType().SetReference(field, record.data());
  old.ColumnDefs().GetColumnDef(0).DataType().SetAnsiString(field, "Ady");
  const TTdbKeyForm form(cut, old.ColumnDefs(), 2);
  Bytes item(static_cast<size_t>(form.ItemSize()));
  ASSERT_EQ(form.Build(record, 1, item), 3);
  // The length byte says 2, the characters that fit, not 3.
  EXPECT_EQ(Bytes(item.begin() + 4, item.end()), (Bytes{2, 'A', 'd'}));
}

TEST_F(KeyFormTest, ComputedKeysNeedTheSqlLayer) {
  // The definition is made from a calculation rather than from columns; Build refuses it with code
  // 187 instead of writing an item.
  TTdbSortDef def(u"c", false, std::make_unique<test::TestCalculation>(TTdbExpressionSyntax::tesReruvARI, u"UPPER(NEV)"));
  const TTdbKeyForm form(def, FTable.ColumnDefs(), 6);
  Bytes item(64);
  try {
    form.Build(Record(nullptr), 1, item);
    FAIL() << "a computed key was built";
  } catch (const ETdbEngine& error) {
    EXPECT_EQ(error.Code(), 187);
  }
}

TEST_F(KeyFormTest, IsNullWhenEveryColumnOfTheDefinitionIsNull) {
  const TTdbKeyForm form(*Definition(u"NEV"), FTable.ColumnDefs(), 6);
  const std::string name = "Ady";
  // NEV is the definition's only column, so its NULL makes the key NULL.
  EXPECT_TRUE(form.IsNull(Record(nullptr)));
  EXPECT_FALSE(form.IsNull(Record(&name)));
}

// Random code page 1250 names, NULLs and empties included: the order is a strict weak
// order, so that trees and sorts built on it are sound.
TEST_F(KeyFormTest, TheOrderIsAStrictWeakOrder) {
  // Ascending, descending and a two-level mix each get their own form and the same seeded keys.
  for (const char16_t* specification : {u"NEV", u"-NEV", u"NEV, -SZUL_EV"}) {
    const TTdbKeyForm form(*Definition(specification), FTable.ColumnDefs(), 6);
    // A fixed seed keeps the keys, and any failure, reproducible.
    std::mt19937 random(1250);
    const std::string alphabet = "aAeE\xE1\xC1\xE9\xC9\xF5\xD5\xFB\xDBo\xF6 ^zZ";
    std::vector<Bytes> keys;
    for (int32_t i = 0; i < 300; ++i) {
      // kind is 0 one time in eight, giving a NULL. n ranges from 0 to 4, so empty texts occur
      // too, and record numbers 0 to 3 repeat often, giving items that tie completely.
      const int kind = static_cast<int>(random() % 8);
      std::string text;
      for (int n = static_cast<int>(random() % 5); n > 0; --n) text += alphabet[random() % alphabet.size()];
      keys.push_back(Key(form, kind == 0 ? nullptr : &text, static_cast<int32_t>(random() % 4)));
    }
    const auto less = [&form](const Bytes& x, const Bytes& y) {
      bool equal = false;
      return form.Less(x, y, equal);
    };
    // Irreflexivity and asymmetry are checked over every pair of the 300 keys.
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_FALSE(less(keys[i], keys[i]));
      for (size_t j = 0; j < keys.size(); ++j) {
        if (less(keys[i], keys[j])) {
          EXPECT_FALSE(less(keys[j], keys[i]));
        }
      }
    }
    // Transitivity of less and of incomparability is checked on 20000 random triples, since a sort
    // or a tree relies on both.
    for (int n = 0; n < 20000; ++n) {
      const Bytes& a = keys[random() % keys.size()];
      const Bytes& b = keys[random() % keys.size()];
      const Bytes& c = keys[random() % keys.size()];
      if (less(a, b) && less(b, c)) {
        EXPECT_TRUE(less(a, c));
      }
      const bool abEqual = !less(a, b) && !less(b, a);
      const bool bcEqual = !less(b, c) && !less(c, b);
      if (abEqual && bcEqual) {
        EXPECT_TRUE(!less(a, c) && !less(c, a));
      }
    }
  }
}

// Ranks stand in for Less wherever they differ, NULL and empty names included, both
// ways and as the first of two levels; names sharing more letters than a rank holds
// tie. Keys of older tables, which do not use the collation's fast form, have none.
TEST_F(KeyFormTest, RanksThatDifferOrderAsLessDoes) {
  for (const char16_t* specification : {u"NEV", u"-NEV", u"NEV, -SZUL_EV"}) {
    SCOPED_TRACE(Utf16ToUtf8(specification));
    const TTdbKeyForm form(*Definition(specification), FTable.ColumnDefs(), 6);
    std::mt19937 random(1250);
    const std::string alphabet = "aAeE\xE1\xC1\xF5\xD5\xDFs ^z\x7F";
    std::vector<Bytes> keys;
    std::vector<TTdbKeyForm::TSortRank> ranks;
    for (int32_t i = 0; i < 300; ++i) {
      // A third of the texts start with the same 14-byte name, so many of their ranks tie.
      std::string text = random() % 3 == 0 ? "Pet\xF5" "fi S\xE1ndor " : "";
      for (int n = static_cast<int>(random() % 6); n > 0; --n) text += alphabet[random() % alphabet.size()];
      // Record numbers are i + 1, so all are distinct; about one text in nine is NULL.
      keys.push_back(Key(form, random() % 9 == 0 ? nullptr : &text, i + 1));
      TTdbKeyForm::TSortRank rank;
      // A level-6 form must give a rank for each of these keys.
      ASSERT_TRUE(form.SortRank(keys.back(), rank));
      ranks.push_back(rank);
    }
    int decided = 0;
    int tied = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      for (size_t j = 0; j < keys.size(); ++j) {
        // Equal ranks decide nothing, so they are not checked against Less.
        if (ranks[i] == ranks[j]) {
          ++tied;
          continue;
        }
        ++decided;
        bool equal = false;
        ASSERT_EQ(ranks[i] < ranks[j], form.Less(keys[i], keys[j], equal)) << i << ' ' << j;
      }
    }
    EXPECT_GT(decided, 0);
    // The 300 pairs where i == j tie on their own, so more ties than keys means some different
    // keys shared a rank.
    EXPECT_GT(tied, static_cast<int>(keys.size()));
  }
  // A form made for level 5 from the same definition gives no rank.
  const TTdbKeyForm olderTable(*Definition(u"NEV"), FTable.ColumnDefs(), 5);
  TTdbKeyForm::TSortRank rank;
  const std::string name = "Ady";
  EXPECT_FALSE(olderTable.SortRank(Key(olderTable, &name, 1), rank));
}

}  // namespace
}  // namespace lyravox
