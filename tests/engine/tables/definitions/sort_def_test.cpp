/*
 * Checks TTdbSortDef, the description of one index's sort order. It holds either a list of levels,
 * each a column number, key size, type and direction, or one computed level driven by an
 * expression. Tests build definitions through the Plain and Computed helpers, then check size
 * computation, the limits on level count and total size, the 50-byte vector form used at level 3,
 * the index-definition form, the readable specification text, and the Covers, Equals and clone
 * comparisons. Reading either stored form back must reproduce an equal definition, and damaged
 * stored data must raise an inconsistent-index error.
 */
#include "tables/definitions/sort_def.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/tables/test_expressions.h"
#include "platform/text/ansi_code_page.h"
#include "tables/definitions/column_defs.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/types/strings/string_type.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// Column 1 with a 152-byte ascending key; the next constant is column 3 with a 6-byte descending
// key.
constexpr TTdbSortLevel kNev{1, 152, AnsiString, false};
constexpr TTdbSortLevel kSzulEvDown{3, 6, AnsiString, true};

// Levels are added first and CalcSize runs last, so Size reflects every level at the given table
// level.
TTdbSortDef Plain(std::initializer_list<TTdbSortLevel> levels, bool unique = false,
                  int16_t tableLevel = 6) {
  TTdbSortDef def(u"I", unique, false, u"");
  for (const TTdbSortLevel& level : levels) def.AddLevel(level, tableLevel);
  def.CalcSize(tableLevel);
  return def;
}

// A computed definition takes its one level from the result type, here a nullable ANSI string of
// length 20, then sizes itself for level 6.
TTdbSortDef Computed(std::u16string source,
                     TTdbExpressionSyntax kind = TTdbExpressionSyntax::tesReruvARI) {
  TTdbSortDef def(u"C", false,
                  std::make_unique<test::TestCalculation>(kind, std::move(source)));
  def.SetCalculatedLevel(*TTdbDataType::GetStringType(AnsiString, true, 6, u"", 20), 6);
  def.CalcSize(6);
  return def;
}

// Fails the test when the action returns normally; an exception other than ETdbEngine passes
// through and fails the test on its own.
void ExpectEngineError(const std::function<void()>& action, int16_t code) {
  try {
    action();
    ADD_FAILURE() << "no error " << code;
  } catch (const ETdbEngine& exc) {
    EXPECT_EQ(exc.Code(), code);
  }
}

// The three nullable strings become columns 1 to 3, matching the column numbers the sort levels
// use.
TTdbColumnDefs SzerzoColumns() {
  TTdbColumnDefs columns;
  for (const auto& [name, length] : {std::pair{u"NEV", 150}, {u"SZUL_HELY", 50}, {u"SZUL_EV", 4}}) {
    columns.Add(name, *TTdbDataType::GetStringType(AnsiString, true, 6, u"", length),
                TdbColumnOption::Nullable);
  }
  return columns;
}

TEST(SortDef, SizeIsTheReferencePlusTheKeys) {
  TTdbSortDef empty;
  // An empty definition still holds 4 bytes; adding kNev's 152 gives 156, and kSzulEvDown's 6 more
  // gives 162.
  EXPECT_EQ(empty.Size(), 4);
  EXPECT_EQ(Plain({kNev}).Size(), 156);
  EXPECT_EQ(Plain({kNev, kSzulEvDown}).Size(), 162);
  TTdbSortDef computed = Computed(u"UPPER(NEV)");
  // The computed level has column 0 and a 22-byte key, which with the 4 bytes makes 26 at level 6.
  EXPECT_EQ(computed.Items().front(), (TTdbSortLevel{0, 22, AnsiString, false}));
  EXPECT_TRUE(computed.IsVarSize());
  EXPECT_EQ(computed.Size(), 26);
  // Sized for level 5, the same computed definition reports 260, so the result depends on the
  // level given to CalcSize.
  computed.CalcSize(5);
  EXPECT_EQ(computed.Size(), 260);
}

// Index files keep the largest item in a 16-bit field, so a definition whose items are
// larger is refused when its size is computed (error 11, naming its source text),
// never cut short to a size that would truncate its keys.
TEST(SortDef, ItemsTooLargeForTheSizeFieldAreRefused) {
  const auto tooLarge = [](const std::function<void()>& make, std::u16string_view named) {
    try {
      make();
      ADD_FAILURE() << "no error";
    } catch (const ETdbEngine& exc) {
      EXPECT_EQ(exc.Code(), kTdbErrorIndexDataTooLarge);
      EXPECT_NE(exc.Message().find(named), std::u16string::npos);
    }
  };
  // Three VARCHAR(30000) columns: 90010 bytes, which 16 bits would have made 24474.
  tooLarge(
      [] {
        TTdbSortDef def(u"I", false, false, u"A,B,C");
        for (int16_t column = 1; column <= 3; ++column) {
          def.AddLevel({column, 30002, AnsiString, false}, 6);
        }
        def.CalcSize(6);
      },
      u"A,B,C");
  // 32763 + 1 + 4 = 32768 is one byte over the 32767 field, and the error names the definition "I"
  // because it has no source text.
  tooLarge([] { (void)Plain({{1, 32763, AnsiString, false}, {2, 1, Byte, false}}); }, u"I");
  // A computed key of the longest nullable VARCHAR, 32767 bytes, leaves no room for the
  // record number.
  tooLarge(
      [] {
        TTdbSortDef def(u"C", false, std::make_unique<test::TestCalculation>(
                                         TTdbExpressionSyntax::tesReruvARI, u"NEV || NEV"));
        def.SetCalculatedLevel(*TTdbDataType::GetStringType(AnsiString, true, 6, u"", 32764), 6);
        def.CalcSize(6);
      },
      u"(NEV || NEV)");

  const TTdbSortDef largest = Plain({{1, 32763, AnsiString, false}});
  // One byte less, 32763 + 4 = 32767, is accepted and carried unchanged into the index definition.
  EXPECT_EQ(largest.Size(), 32767);
  EXPECT_EQ(largest.ToIndexDefinition(6).Size, 32767);

  // Levels read back from a file that add up past the field are damage, not a request.
  test::TestExpressionFactory factory;
  TTdbIndexDefinition stored = largest.ToIndexDefinition(6);
  stored.Levels.push_back({2, false, 1, static_cast<uint8_t>(Byte)});
  // With the added one-byte level the levels need 32768; a claimed 32767 disagrees with them and
  // 32768 does not fit, so both must be refused.
  for (const uint16_t claimed : {uint16_t{32767}, uint16_t{32768}}) {
    stored.Size = claimed;
    ExpectEngineError([&] { TTdbSortDef::FromIndexDefinition(u"I", stored, 6, factory); },
                      kTdbErrorInconsistentIndex);
  }
  // Each level takes five bytes of the vector, so offsets 0 and 5 hold two 30000-byte levels on
  // columns 1 and 6, together far past the field.
  TTdbSortDef::TVectorData vector{};
  for (size_t offset : {size_t{0}, size_t{5}}) {
    vector[offset] = static_cast<uint8_t>(1 + offset);
    vector[offset + 2] = 0x30;  // key size 30000
    vector[offset + 3] = 0x75;
    vector[offset + 4] = static_cast<uint8_t>(AnsiString);
  }
  TTdbSortDef fromVector;
  ExpectEngineError([&] { fromVector.SetVectorData(vector, 3, factory); },
                    kTdbErrorInconsistentIndex);
}

TEST(SortDef, LevelCountIsLimitedByTheTableLevel) {
  // Level 4 allows 10 levels and level 5 allows 256, and the refused extra level must leave the
  // count at the limit.
  for (const auto& [level, count] : {std::pair<int16_t, int>{4, 10}, {5, 256}}) {
    const int16_t tableLevel = level;
    const int limit = count;
    TTdbSortDef def;
    for (int i = 0; i < limit; ++i) def.AddLevel({1, 4, Integer, false}, tableLevel);
    ExpectEngineError([&] { def.AddLevel({1, 4, Integer, false}, tableLevel); },
                      kTdbErrorTooManyIndexLevels);
    EXPECT_EQ(def.LevelCount(), limit);
  }
}

TEST(SortDef, VectorDataOfPlainDefinitions) {
  test::TestExpressionFactory factory;
  // Built at table level 3, where the index definition carries this same vector, as
  // IndexDefinitionRoundTrip checks.
  const TTdbSortDef def = Plain({kNev, kSzulEvDown}, true, 3);
  const TTdbSortDef::TVectorData data = def.GetVectorData();
  TTdbSortDef::TVectorData expected{};
  // The expected vector is this header followed by zero bytes up to its full size.
  const uint8_t head[] = {0x01, 0x00, 0x98, 0x00, 0x01, 0x03, 0x80, 0x06,
                          0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFF};
  std::copy(std::begin(head), std::end(head), expected.begin());
  EXPECT_EQ(data, expected);

  TTdbSortDef read(u"I", false, false, u"");
  read.SetVectorData(data, 3, factory);
  // read starts out not unique and Equals compares uniqueness, so a true result shows that the
  // vector carries the unique flag along with both levels.
  EXPECT_TRUE(read.Equals(def));
  // Size is recomputed from the levels read: 4 + 152 + 6 = 162.
  EXPECT_EQ(read.Size(), 162);

  // Ten levels fill all 50 bytes: no terminator, and the unique flag lives elsewhere.
  TTdbSortDef ten;
  for (int16_t i = 1; i <= 10; ++i) ten.AddLevel({i, 4, Integer, i % 2 == 0}, 3);
  const TTdbSortDef::TVectorData tenData = ten.GetVectorData();
  // The tenth level starts at byte 45 with column 10; as an even level it is descending, marked by
  // 0x80 in its second byte as in the damaged-data cases.
  EXPECT_EQ(tenData[45], 10);
  EXPECT_EQ(tenData[46], 0x80);
  read.SetVectorData(tenData, 3, factory);
  EXPECT_EQ(read.Items(), ten.Items());

  TTdbSortDef eleven;
  for (int16_t i = 1; i <= 11; ++i) eleven.AddLevel({i, 4, Integer, false}, 6);
  // Eleven levels are allowed at level 6 but cannot fit the 50-byte vector, so writing it fails.
  ExpectEngineError([&] { (void)eleven.GetVectorData(); }, kTdbErrorTooManyIndexLevels);
}

TEST(SortDef, VectorDataOfComputedDefinitions) {
  test::TestExpressionFactory factory;
  TTdbSortDef def(u"C", true,
                  std::make_unique<test::TestCalculation>(TTdbExpressionSyntax::tesVurivUR,
                                                          u"Upper(NEV)"));
  def.SetCalculatedLevel(*TTdbDataType::GetStringType(AnsiString, false, 3, u"", 40), 3);
  const TTdbSortDef::TVectorData data = def.GetVectorData();
  // Two 0xFF bytes in place of a column number mark the computed form.
  EXPECT_EQ(data[0], 0xFF);
  EXPECT_EQ(data[1], 0xFF);
  EXPECT_EQ(data[2], 41);
  EXPECT_EQ(data[4], AnsiString);
  // The text stands directly after the header, so that 44 characters fit in 50 bytes.
  EXPECT_EQ(data[5], 10);
  // Byte 5 holds 10, the length of "Upper(NEV)", and the text fills bytes 6 to 15 without an "@"
  // prefix.
  EXPECT_EQ(std::string(data.begin() + 6, data.begin() + 16), "Upper(NEV)");

  TTdbSortDef read;
  read.SetVectorData(data, 3, factory);
  EXPECT_TRUE(read.IsCalculated());
  ASSERT_NE(read.Calculation(), nullptr);
  EXPECT_EQ(read.Calculation()->Source(), u"Upper(NEV)");
  EXPECT_EQ(read.Items(), def.Items());
  // Read back at level 3, the computed definition is 260 bytes, as with the level-5 sizing above.
  EXPECT_EQ(read.Size(), 260);

  const std::u16string longest(44, u'x');
  // 6 header bytes plus 44 characters end exactly at byte 49, the last of the vector.
  EXPECT_EQ(Computed(longest).GetVectorData()[49], 'x');
  // A cut or altered text would compute other keys than the index holds.
  ExpectEngineError([&] { (void)Computed(longest + u"x").GetVectorData(); },
                    kTdbErrorIndexDataTooLarge);
  // A character that the single-byte text cannot hold is refused like an over-long text rather
  // than replaced.
  ExpectEngineError([] { (void)Computed(u"\u4E2D").GetVectorData(); }, kTdbErrorIndexDataTooLarge);
}

TEST(SortDef, DamagedVectorDataIsRefused) {
  test::TestExpressionFactory factory;
  // Each case damages a valid level-3 vector for kNev and reads it into a definition named
  // "tmp001", whose name must appear in the error message.
  const auto damaged = [&](std::function<void(TTdbSortDef::TVectorData&)> damage) {
    TTdbSortDef::TVectorData data = Plain({kNev}, false, 3).GetVectorData();
    damage(data);
    TTdbSortDef def(u"tmp001", false, false, u"");
    try {
      def.SetVectorData(data, 3, factory);
      ADD_FAILURE() << "damaged data was read";
    } catch (const ETdbEngine& exc) {
      EXPECT_EQ(exc.Code(), kTdbErrorInconsistentIndex);
      EXPECT_NE(exc.Message().find(u"tmp001"), std::u16string::npos);
    }
  };
  damaged([](auto& d) { d[1] = 0x80; d[0] = 0; });  // descending column 0
  damaged([](auto& d) { d[2] = 0; d[3] = 0; });     // key size 0
  damaged([](auto& d) { d[3] = 0x80; });            // negative key size
  // A 45-character text after 6 header bytes would run to byte 50, one past the vector.
  damaged([](auto& d) { d[0] = d[1] = 0xFF; d[2] = 8; d[5] = 45; });  // text beyond the form
  damaged([](auto& d) { d[0] = d[1] = 0xFF; d[2] = d[3] = 0; });     // computed key size 0

  TTdbSortDef def;
  // One byte short of the 50 the vector needs.
  const std::array<uint8_t, 49> tooShort{};
  ExpectEngineError([&] { def.SetVectorData(tooShort, 3, factory); }, kTdbErrorInconsistentIndex);
}

TEST(SortDef, IndexDefinitionRoundTrip) {
  test::TestExpressionFactory factory;
  TTdbSortDef nev = Plain({kNev});
  // The variable-size flag must travel through the index definition along with the level and the
  // size.
  nev.SetVarSize(true);
  const TTdbIndexDefinition stored = nev.ToIndexDefinition(6);
  ASSERT_EQ(stored.Levels.size(), 1u);
  EXPECT_EQ(stored.Levels[0], (TTdbIndexLevel{1, false, 152, 1}));
  EXPECT_EQ(stored.Size, 156);
  EXPECT_TRUE(stored.VariableSize);
  EXPECT_FALSE(stored.Computed);
  EXPECT_TRUE(TTdbSortDef::FromIndexDefinition(u"tmp001", stored, 6, factory)->Equals(nev));

  const TTdbSortDef script = Computed(u"Upper(NEV)", TTdbExpressionSyntax::tesVurivUR);
  const TTdbIndexDefinition computed = script.ToIndexDefinition(6);
  EXPECT_TRUE(computed.Computed);
  // The stored source gets the "@" prefix at level 6, and reading it back restores the tesVurivUR
  // kind.
  EXPECT_EQ(computed.Source, u"@Upper(NEV)");
  EXPECT_EQ(computed.ResultKeySize, 22);
  EXPECT_EQ(computed.Size, 26);
  const auto back = TTdbSortDef::FromIndexDefinition(u"C", computed, 6, factory);
  ASSERT_NE(back->Calculation(), nullptr);
  EXPECT_EQ(back->Calculation()->Kind(), TTdbExpressionSyntax::tesVurivUR);
  EXPECT_TRUE(back->Equals(script));
  // reverse starts true, so Covers must clear it when the order is not reversed.
  bool reverse = true;
  EXPECT_TRUE(script.Covers(*back, false, reverse));
  EXPECT_FALSE(reverse);

  const TTdbSortDef old = Plain({kNev, kSzulEvDown}, true, 3);
  const TTdbIndexDefinition oldStored = old.ToIndexDefinition(3);
  EXPECT_EQ(oldStored.VectorData, old.GetVectorData());
  // Only the vector and the size are filled, so reading at level 3 must rebuild the definition
  // from the vector alone.
  TTdbIndexDefinition fromFile;  // what a level 3 index file gives back
  fromFile.VectorData = oldStored.VectorData;
  fromFile.Size = oldStored.Size;
  EXPECT_TRUE(TTdbSortDef::FromIndexDefinition(u"I", fromFile, 3, factory)->Equals(old));

  // Each copy breaks one rule: a size that disagrees with the 156 its level needs, a column number
  // of 0, and a key size of 0x8000, beyond 32767.
  TTdbIndexDefinition wrongSize = stored;
  wrongSize.Size = 150;
  TTdbIndexDefinition columnZero = stored;
  columnZero.Levels[0].ColumnNo = 0;
  TTdbIndexDefinition hugeKey = stored;
  hugeKey.Levels[0].KeySize = 0x8000;
  for (const TTdbIndexDefinition* def : {&wrongSize, &columnZero, &hugeKey}) {
    ExpectEngineError([&] { TTdbSortDef::FromIndexDefinition(u"I", *def, 6, factory); },
                      kTdbErrorInconsistentIndex);
  }
}

TEST(SortDef, CalcSpecificationForms) {
  const TTdbColumnDefs columns = SzerzoColumns();
  // Column 7 is not among the three columns, so it prints as "?".
  const TTdbSortDef def = Plain({kNev, {3, 4, AnsiString, true}, {7, 4, Integer, false}});
  struct Case {
    bool readable, reverse;
    int withSize;
    bool fieldNumbers;
    std::u16string text;
  };
  // readable picks names over the "${...}" form, fieldNumbers picks column numbers, and reverse
  // flips every direction; withSize 1 adds a size only to a key shorter than its column, while
  // withSize 2 adds one to every named key.
  const Case cases[] = {
      {true, false, 0, false, u"NEV, -SZUL_EV, ?"},
      {false, false, 0, false, u"${NEV}, -${SZUL_EV}, ?"},
      {false, false, 0, true, u"$1, -$3, ?"},
      {true, false, 0, true, u"1, -3, ?"},
      {true, true, 0, false, u"-NEV, SZUL_EV, -?"},
      // SZUL_EV's key holds 4 of its 6 bytes: 3 characters.
      {true, false, 1, false, u"NEV, -SZUL_EV:3, ?"},
      {true, false, 2, false, u"NEV:151, -SZUL_EV:3, ?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(def.CalcSpecification(columns, 6, c.readable, c.reverse, c.withSize, c.fieldNumbers),
              c.text);
  }
  const TTdbSortDef wide = Plain({{1, 22, WideString, false}});
  // A 22-byte wide-string key prints as 10 characters.
  EXPECT_EQ(wide.CalcSpecification(columns, 6, true, false, 2, false), u"NEV:10");
  const TTdbSortDef script = Computed(u"Upper(NEV)", TTdbExpressionSyntax::tesVurivUR);
  // A computed level prints as its text in parentheses, with this syntax's "@" prefix at level 6
  // only.
  EXPECT_EQ(script.CalcSpecification(columns, 6, true, false, 0, false), u"(@Upper(NEV))");
  EXPECT_EQ(script.CalcSpecification(columns, 4, true, false, 0, false), u"(Upper(NEV))");
  EXPECT_EQ(Computed(u"UPPER(NEV)").CalcSpecification(columns, 6, true, false, 0, false),
            u"(UPPER(NEV))");
}

TEST(SortDef, CoversAndEquals) {
  const TTdbSortDef nev = Plain({kNev});
  const TTdbSortDef nevDown = Plain({{1, 152, AnsiString, true}});
  const TTdbSortDef nevSzul = Plain({kNev, kSzulEvDown});
  const TTdbSortDef nevDownSzulUp = Plain({{1, 152, AnsiString, true}, {3, 6, AnsiString, false}});
  const TTdbSortDef nevSzulUp = Plain({kNev, {3, 6, AnsiString, false}});
  const TTdbSortDef empty;
  struct Case {
    const char* what;
    const TTdbSortDef& request;
    const TTdbSortDef& index;
    bool allowReverse;
    bool covers;
    bool reverse;
  };
  const Case cases[] = {
      {"same", nev, nev, false, true, false},
      {"longer index", nev, nevSzul, false, true, false},
      {"shorter index", nevSzul, nev, false, false, false},
      {"opposite without reverse", nev, nevDown, false, false, false},
      {"opposite with reverse", nev, nevDown, true, true, true},
      {"all levels reversed", nevSzul, nevDownSzulUp, true, true, true},
      {"second level differs in direction", nevSzul, nevSzulUp, true, false, false},
      {"empty request", empty, nev, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // reverse starts at the opposite of the expected value, so each case proves that Covers sets
    // it on every path, failures included.
    bool reverse = !c.reverse;
    EXPECT_EQ(c.request.Covers(c.index, c.allowReverse, reverse), c.covers);
    EXPECT_EQ(reverse, c.reverse);
  }
  bool reverse = false;
  // A computed definition and a plain one do not cover each other here, nor do two computed ones
  // with different texts.
  EXPECT_FALSE(nev.Covers(Computed(u"NEV"), true, reverse));
  EXPECT_FALSE(Computed(u"NEV").Covers(nev, true, reverse));
  EXPECT_FALSE(Computed(u"A").Covers(Computed(u"B"), true, reverse));

  EXPECT_TRUE(nevSzul.Equals(Plain({kNev, kSzulEvDown})));
  EXPECT_FALSE(nevSzul.Equals(nev));
  EXPECT_FALSE(nevSzul.Equals(nevSzulUp));
  // Equals compares uniqueness and key sizes as well as columns and directions.
  EXPECT_FALSE(nev.Equals(Plain({kNev}, true)));
  EXPECT_FALSE(nev.Equals(Plain({{1, 100, AnsiString, false}})));
  EXPECT_TRUE(Computed(u"A").Equals(Computed(u"A")));
  EXPECT_FALSE(Computed(u"A").Equals(Computed(u"B")));
}

TEST(SortDef, CloneCopiesTheCalculation) {
  TTdbSortDef def = Computed(u"UPPER(NEV)");
  const std::unique_ptr<TTdbSortDef> copy = def.CloneSortDef();
  // Clear drops the calculation and returns the size to the empty 4 bytes but keeps the name,
  // while the clone keeps its own calculation and its size of 26.
  def.Clear();
  EXPECT_FALSE(def.IsCalculated());
  EXPECT_EQ(def.Size(), 4);
  EXPECT_EQ(def.Name(), u"C");
  ASSERT_NE(copy->Calculation(), nullptr);
  EXPECT_EQ(copy->Calculation()->Source(), u"UPPER(NEV)");
  EXPECT_EQ(copy->Size(), 26);
}

}  // namespace
}  // namespace lyravox
