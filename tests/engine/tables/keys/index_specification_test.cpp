/*
 * Exercises CalcIndexDefinition and CheckIndexDefinition. CalcIndexDefinition turns index
 * specification text into a TTdbSortDef of levels (column number, size, type, direction) against a
 * table's column definitions. CheckIndexDefinition refuses a definition its table level cannot
 * hold by throwing ETdbEngine with a code and a message. The fixture parses against the level-6
 * table MakeSzerzo builds and reports the code of a throw from either call. The level tests build
 * their own two-column tables, since the limits on key size and level count depend on the table
 * level.
 */
#include "tables/keys/index_specification.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/utf16.h"
#include "tables/errors/services.h"
#include "test_expressions.h"
#include "test_tables.h"

namespace lyravox {
namespace {

class IndexSpecificationTest : public testing::Test {
protected:
  // Parses at level 6; caseSensitive decides whether column names must match in case.
  std::unique_ptr<TTdbSortDef> Parse(std::u16string_view specification, bool caseSensitive = false) {
    return CalcIndexDefinition(specification, false, FTable.ColumnDefs(), 6, caseSensitive, FFactory);
  }
  // The error a parse followed by a check raises; 0 when both pass.
  int16_t ErrorOf(std::u16string_view specification, std::u16string* message = nullptr) {
    // Parse sits inside the try, so a specification it refuses is reported the same way as one
    // that CheckIndexDefinition refuses.
    try {
      CheckIndexDefinition(*Parse(specification), FTable.ColumnDefs(), 6, u"idx");
      return 0;
    } catch (const ETdbEngine& error) {
      if (message) *message = error.Message();
      return error.Code();
    }
  }

  // FTable is declared last because members initialize in declaration order and MakeSzerzo uses
  // FServices and FFactory.
  TTdbServices FServices{1};
  test::TestExpressionFactory FFactory;
  TTdbTableDef FTable = test::MakeSzerzo(FServices, FFactory);
};

TEST_F(IndexSpecificationTest, EveryWayOfNamingAColumnGivesTheSameDefinition) {
  const std::unique_ptr<TTdbSortDef> nev = Parse(u"NEV");
  ASSERT_EQ(nev->LevelCount(), 1);
  EXPECT_EQ(nev->Items()[0], (TTdbSortLevel{1, 152, TdbColumnTypes::AnsiString, false}));
  EXPECT_TRUE(nev->IsVarSize());
  // 156 is the 4-byte record reference plus the 152 bytes of NEV.
  EXPECT_EQ(nev->Size(), 156);
  // Positional, braced, lower-case, padded and suffixed forms must each give a definition that
  // Equals reports as the same.
  for (const char16_t* same : {u"$1", u"${NEV}", u"nev", u"NEV:20", u" NEV ", u"1", u"{NEV}"}) {
    const std::unique_ptr<TTdbSortDef> def = Parse(same);
    EXPECT_TRUE(def->Equals(*nev)) << Utf16ToUtf8(same);
  }
  EXPECT_EQ(ErrorOf(u"NEV"), 0);
}

TEST_F(IndexSpecificationTest, ListsDirectionsAndCommasInBrackets) {
  // Columns are counted from 1, so ${SZUL_EV} resolves to column 3; a leading minus makes a level
  // descending.
  const std::unique_ptr<TTdbSortDef> def = Parse(u"-NEV, ${SZUL_EV}, -$7");
  ASSERT_EQ(def->LevelCount(), 3);
  EXPECT_TRUE(def->Items()[0].Descending);
  EXPECT_EQ(def->Items()[1].ColumnNo, 3);
  EXPECT_FALSE(def->Items()[1].Descending);
  EXPECT_EQ(def->Items()[2].ColumnNo, 7);
  EXPECT_TRUE(def->Items()[2].Descending);
  // 4 reference bytes, then the sizes of NEV, SZUL_EV and column 7.
  EXPECT_EQ(def->Size(), 4 + 152 + 6 + 57);
  // A comma inside braces does not separate: "{NEV,SZUL_EV}" is one unknown name.
  EXPECT_EQ(ErrorOf(u"{NEV,SZUL_EV}"), 98);
}

TEST_F(IndexSpecificationTest, RefusalsNameWhatIsWrong) {
  struct Case {
    const char16_t* specification;
    int16_t code;
    const char* message;
  };
  // Each refusal has code 98 and quotes the whole specification text, not only the part at fault.
  const Case cases[] = {
      {u"LEIRAS", 98, "Invalid index specification \"LEIRAS\""},
      {u"FOTO", 98, "Invalid index specification \"FOTO\""},
      {u"NEV,,SZUL_EV", 98, "Invalid index specification \"NEV,,SZUL_EV\""},
      {u"nincs", 98, "Invalid index specification \"nincs\""},
      {u"$10", 98, "Invalid index specification \"$10\""},
      {u"(NEV", 98, "Invalid index specification \"(NEV\""},
  };
  for (const Case& c : cases) {
    std::u16string message;
    EXPECT_EQ(ErrorOf(c.specification, &message), c.code) << Utf16ToUtf8(c.specification);
    EXPECT_EQ(Utf16ToUtf8(message), c.message);
  }
  // Names compared exactly when the session says so.
  EXPECT_THROW(Parse(u"nev", true), ETdbEngine);
}

TEST_F(IndexSpecificationTest, ChecksEachLevelAgainstItsColumn) {
  const auto errorOf = [this](TTdbSortDef& def, int16_t level) {
    // CalcSize runs first so the check sees sizes computed for the same level.
    def.CalcSize(level);
    try {
      CheckIndexDefinition(def, FTable.ColumnDefs(), level, u"idx");
      return std::pair<int16_t, std::u16string>{0, u""};
    } catch (const ETdbEngine& error) {
      return std::pair<int16_t, std::u16string>{error.Code(), error.Message()};
    }
  };
  using namespace TdbColumnTypes;
  TTdbSortDef wrongType;
  wrongType.AddLevel({1, 152, Integer, false}, 6);
  // A level whose type differs from its column's type is named by that column.
  EXPECT_EQ(errorOf(wrongType, 6).second, u"Invalid index specification \"NEV\"");
  TTdbSortDef noColumn;
  noColumn.AddLevel({12, 4, Integer, false}, 6);
  // A column number the table lacks is named by its level position instead.
  EXPECT_EQ(errorOf(noColumn, 6).second, u"Invalid index specification \"Level 1\"");
  TTdbSortDef tooShort;
  tooShort.AddLevel({1, 2, AnsiString, false}, 6);
  // 2 bytes is too small for the 152-byte string column, so the level is refused with code 98.
  EXPECT_EQ(errorOf(tooShort, 6).first, 98);
  TTdbSortDef varBelow6;
  varBelow6.AddLevel({1, 152, AnsiString, false}, 5);
  varBelow6.SetVarSize(true);
  // Variable size below level 6 is refused as a feature the level lacks, and the message names the
  // index.
  EXPECT_EQ(errorOf(varBelow6, 5).second,
            u"\"idx\" uses a feature that is not supported by tables of this level: Variable size");
  // Keys larger than an index item can be are refused with the text they were made of.
  std::u16string many = u"NEV";
  // 230 levels of 152 bytes each are far beyond an index item, so the key is refused with code 11
  // and a message that starts with the specification text.
  for (int i = 1; i < 230; ++i) many += u", NEV";
  std::u16string message;
  EXPECT_EQ(ErrorOf(many, &message), 11);
  EXPECT_TRUE(message.starts_with(u"Index data too large: NEV, NEV")) << Utf16ToUtf8(message);
}

// Older table levels take smaller keys (512 bytes below level 4) and fewer levels (10
// up to level 4).
TEST(IndexSpecificationLevels, OlderLevelsTakeSmallerAndShorterKeys) {
  using namespace TdbColumnTypes;
  // eleven holds 11 levels of N; substr(3) drops the leading "N, " and leaves 10.
  std::u16string eleven = u"N";
  for (int i = 1; i < 11; ++i) eleven += u", N";
  // At level 3, two S levels take 4 + 2 * 251 = 506 bytes and fit within 512, while three take 757
  // and are refused with code 11; level 4 takes three. Eleven levels are refused with code 61 at
  // level 4 and pass at level 5.
  const struct {
    int16_t level;
    std::u16string specification;
    int16_t code;
  } cases[] = {
      {3, u"S, S", 0},   // 4 + 2 * 251 bytes
      {3, u"S, S, S", 11},
      {4, u"S, S, S", 0},
      {4, eleven.substr(3), 0},
      {4, eleven, 61},
      {5, eleven, 0},
  };
  TTdbServices services{1};
  test::TestExpressionFactory factory;
  for (const auto& c : cases) {
    // Each case gets a fresh table, as the table's level is given at construction.
    TTdbTableDef table(c.level);
    // S is a 250-character string and N a small integer, both added with no options.
    ASSERT_EQ(table.AddColumn(services, factory, u"S", AnsiString, 250, 0, u"", u""), 0);
    ASSERT_EQ(table.AddColumn(services, factory, u"N", SmallInt, 0, 0, u"", u""), 0);
    int16_t code = 0;
    try {
      const auto def = CalcIndexDefinition(c.specification, false, table.ColumnDefs(), c.level, false, factory);
      CheckIndexDefinition(*def, table.ColumnDefs(), c.level, u"idx");
    } catch (const ETdbEngine& error) {
      code = error.Code();
    }
    EXPECT_EQ(code, c.code) << c.level << " " << Utf16ToUtf8(c.specification);
  }
}

}  // namespace
}  // namespace lyravox
