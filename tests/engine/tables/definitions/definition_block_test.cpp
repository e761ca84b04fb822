/*
 * Checks TTdbDefinitionBlock, which writes a table definition, its password and its capacity into
 * a table file's definition block and reads them back into a TTdbTableDef. The tests walk the
 * layout by offset: a check-string field and a password field of 82 bytes each, two more bytes,
 * then capacity, record size, column count and one entry per column, together with type, key,
 * check and foreign-key definitions. A round trip must reproduce the same bytes and the same
 * shared type objects. A cut or damaged block, or a definition the block cannot hold, must be
 * refused with an engine error.
 */
#include "tables/definitions/definition_block.h"

#include <gtest/gtest.h>

#include "engine/tables/test_expressions.h"
#include "engine/tables/test_tables.h"
#include "platform/text/ansi_code_page.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/errors/services.h"
#include "tables/types/enum_type.h"
#include "tables/types/strings/string_type.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;
using namespace TdbColumnOption;

class DefinitionBlockTest : public ::testing::Test {
protected:
  // Reads the block at the given level and returns the code of the ETdbEngine it throws, or 0 when
  // the read succeeds; other exception types pass through.
  int16_t ReadError(std::span<const uint8_t> block, int16_t level = 6) {
    try {
      TTdbDefinitionBlock::Read(block, level, u"T", FFactory);
    } catch (const ETdbEngine& exc) {
      return exc.Code();
    }
    return 0;
  }

  // A level 6 table with every kind of column and definition.
  TTdbTableDef MakeRichTable() {
    // The table has level 6 and Hungarian as its own collation; AddColumn returns 0 on success,
    // and on failure the last error code in FServices is printed.
    TTdbTableDef table(6, u"Hungarian");
    const auto add = [&](std::u16string_view name, TdbColumnType code, int32_t size,
                         TdbColumnOptions options, std::u16string_view specification,
                         std::u16string_view formula) {
      ASSERT_EQ(table.AddColumn(FServices, FFactory, name, code, size, options, specification, formula), 0)
          << FServices.LastErrorCode();
    };
    // The specification holds the index spec, collation, enum items or linked table, depending on
    // the type; the formula becomes the column's calculation.
    add(u"ID", RecordId, 5, UniqueIdInfo, u"sys_Id", u"");
    add(u"NÉV", AnsiString, 300, Nullable, u"Hungarian", u"");
    add(u"W", WideString, 20, 0, u"", u"'x'");
    add(u"M", Memo, 0, Nullable, u"German", u"");
    add(u"WM", WideMemo, 0, 0, u"", u"");
    // A formula that starts with '@' is a script calculation; its source is kept without the '@'.
    add(u"F", Float, 4, Nullable, u"", u"@Now() + 1");
    add(u"T", Time, 4, Nullable, u"", u"");
    add(u"D", Date, 0, Nullable, u"", u"");
    add(u"TS", TimeStamp, 0, 0, u"", u"");
    add(u"E", Enum, 0, Nullable, u"kék,zöld, piros", u"");
    add(u"L", Link, 0, 0, u"T_Link", u"");
    add(u"R", Relation, 0, 0, u"T_Mu", u"");
    add(u"B", Blob, 0, Nullable, u"", u"");
    add(u"G", Guid, 0, Nullable, u"", u"");
    add(u"BI", BigInt, 0, 0, u"", u"");
    add(u"S", SmallInt, 0, Nullable, u"", u"");
    add(u"BO", Boolean, 0, 0, u"", u"");
    add(u"CALC", Integer, 0, Computed | AppendOnly, u"", u"ID * 2");
    // One of each remaining definition kind: a type def, a primary key, a two-column unique key, a
    // check, and a foreign key with different update and delete actions.
    table.TypeDefs().Add(std::make_unique<TTdbTypeDef>(u"Nev", 100, 1));
    auto key = std::make_unique<TTdbCandidateKeyDef>(u"PK", true);
    key->AddColumnName(u"ID");
    table.KeyDefs().Add(std::move(key));
    auto unique = std::make_unique<TTdbCandidateKeyDef>(u"U", false);
    unique->AddColumnName(u"NÉV");
    unique->AddColumnName(u"D");
    table.KeyDefs().Add(std::move(unique));
    table.CheckDefs().Add(std::make_unique<TTdbCheckDef>(
        u"CK", FFactory.CreateCondition(u"F > 0", 6)));
    table.ForeignKeyDefs().Add(TTdbForeignKeyDef::CreateStr(
        u"FK", u"BI, S", u"T_Mu", u"${ID},${K}", TTdbReferentialAction::traCascade,
        TTdbReferentialAction::traSetNull));
    return table;
  }

  TTdbServices FServices{1};
  test::TestExpressionFactory FFactory;
};

TEST_F(DefinitionBlockTest, SzerzoBlockHasTheStoredSize) {
  const TTdbTableDef szerzo = test::MakeSzerzo(FServices, FFactory);
  // Write takes the table, the password and the capacity.
  const std::vector<uint8_t> block = TTdbDefinitionBlock::Write(szerzo, u"", 10'000'000);
  EXPECT_EQ(block.size(), 447u);
  // The records of the real table start at 16384.
  EXPECT_EQ(TTdbDefinitionBlock::CalcBlockLength(block.size()), 11855u);
  EXPECT_EQ(TTdbDefinitionBlock::kLengthOffset + 4 + 11855, 16384u);

  // The first column as the file holds it: code, name, options, size, no calculation,
  // collation, stored maximum length.
  const size_t first = 82 + 82 + 2 + 4 + 4 + 2 + 2 + 2 + 2 + 2;
  const uint8_t nev[] = {1, 3, 0, 'N', 0, 'E', 0, 'V', 0, 0x28, 0, 0, 0,
                         152, 0, 0, 0, 0, 0, 150, 0};
  // The entry starts 18 bytes past the two 82-byte fields and their two trailing bytes; the same
  // sums place capacity at +0, record size at +8 and the column count at +16.
  EXPECT_TRUE(std::equal(std::begin(nev), std::end(nev), block.begin() + first));
  // Record size 365 and no record-id index.
  EXPECT_EQ(block[82 + 82 + 2 + 8], 365 & 0xFF);
  EXPECT_EQ(block[82 + 82 + 2 + 9], 365 >> 8);

  std::vector<uint8_t> padded = block;
  padded.resize(11855);  // the zeros up to the block length
  // Read accepts the block with its zero padding and rebuilds the nine columns at their stored
  // positions.
  const auto contents = TTdbDefinitionBlock::Read(padded, 6, u"T_Szerzo", FFactory);
  EXPECT_EQ(contents.Capacity, 10'000'000);
  EXPECT_EQ(contents.Password, u"");
  const TTdbColumnDefs& columns = contents.TableDef.ColumnDefs();
  ASSERT_EQ(columns.Count(), 9);
  EXPECT_EQ(columns.RecordSize(), 365);
  for (int32_t i = 0; i < 9; ++i) {
    const TTdbColumnDef& read = columns.GetColumnDef(i);
    const TTdbColumnDef& written = szerzo.ColumnDefs().GetColumnDef(i);
    EXPECT_EQ(read.Name(), written.Name());
    EXPECT_EQ(&read.DataType(), &written.DataType());  // equal types are one object
    EXPECT_EQ(read.Options(), written.Options());
    EXPECT_EQ(read.Position(), written.Position());
  }
}

TEST_F(DefinitionBlockTest, CheckStringCarriesItsThreeLetters) {
  const TTdbTableDef szerzo = test::MakeSzerzo(FServices, FFactory);
  const std::vector<uint8_t> block = TTdbDefinitionBlock::Write(szerzo, u"", 1);
  // The check string is a length word (40) followed by 40 UTF-16 units, each a lowercase letter;
  // only positions 7, 24 and 37 are fixed.
  ASSERT_EQ(block[0], 40);
  for (size_t i = 0; i < 40; ++i) {
    const char16_t c = static_cast<char16_t>(block[2 + 2 * i] | block[3 + 2 * i] << 8);
    EXPECT_TRUE(c >= u'a' && c <= u'z');
  }
  EXPECT_EQ(block[2 + 2 * 7], 't');
  EXPECT_EQ(block[2 + 2 * 24], 'd');
  EXPECT_EQ(block[2 + 2 * 37], 'b');

  // Read checks those three letters and the length: a wrong letter, or a length of 39, fails as
  // invalid credentials rather than as corruption.
  for (const size_t letter : {7, 24, 37}) {
    std::vector<uint8_t> wrong = block;
    wrong[2 + 2 * letter] = 'x';
    EXPECT_EQ(ReadError(wrong), kTdbErrorInvalidCredentials) << letter;
  }
  std::vector<uint8_t> shortCheck = block;
  shortCheck[0] = 39;
  EXPECT_EQ(ReadError(shortCheck), kTdbErrorInvalidCredentials);
}

TEST_F(DefinitionBlockTest, PasswordIsReversedAndInverted) {
  const TTdbTableDef szerzo6 = test::MakeSzerzo(FServices, FFactory);
  const std::vector<uint8_t> block = TTdbDefinitionBlock::Write(szerzo6, u"Ab", 1);
  // The password field is a length word at 82 followed by its units from 84, two bytes per unit.
  EXPECT_EQ(block[82], 2);
  EXPECT_EQ(block[83], 0);
  const uint8_t stored[] = {0x9D, 0xFF, 0xBE, 0xFF, 0, 0};  // ~'b', ~'A', then padding
  EXPECT_TRUE(std::equal(std::begin(stored), std::end(stored), block.begin() + 84));
  EXPECT_EQ(TTdbDefinitionBlock::Read(block, 6, u"T", FFactory).Password, u"Ab");

  // Level 5 works on the single-byte form.
  TTdbTableDef table5(5);
  ASSERT_EQ(table5.AddColumn(FServices, FFactory, u"A", Integer, 0, 0, u"", u""), 0);
  // At level 5 each unit keeps one byte in the low half of its two-byte slot, so é (U+00E9) fits
  // and is stored inverted like the rest.
  const std::vector<uint8_t> block5 = TTdbDefinitionBlock::Write(table5, u"Ab\u00E9", 1);
  const uint8_t stored5[] = {0x16, 0, 0x9D, 0, 0xBE, 0};  // ~0xE9, ~'b', ~'A'
  EXPECT_TRUE(std::equal(std::begin(stored5), std::end(stored5), block5.begin() + 84));
  EXPECT_EQ(TTdbDefinitionBlock::Read(block5, 5, u"T", FFactory).Password, u"Ab\u00E9");

  std::vector<uint8_t> wide5 = block5;
  wide5[85] = 1;  // a unit beyond one byte at level 5
  EXPECT_EQ(ReadError(wide5, 5), kTdbErrorCorruptTableHeader);

  // 41 units overflow the 40-unit field, and U+4E2D cannot fit in one byte at level 5; both refuse
  // with invalid credentials, while 40 units fit at level 6.
  for (const std::u16string& password : {std::u16string(41, u'p'), std::u16string(u"\u4E2D")}) {
    try {
      TTdbDefinitionBlock::Write(table5, password, 1);
      ADD_FAILURE() << "a password the field cannot hold was written";
    } catch (const ETdbEngine& exc) {
      EXPECT_EQ(exc.Code(), kTdbErrorInvalidCredentials);
    }
  }
  EXPECT_NO_THROW(TTdbDefinitionBlock::Write(szerzo6, std::u16string(40, u'p'), 1));
}

TEST_F(DefinitionBlockTest, EveryDefinitionRoundTrips) {
  const TTdbTableDef table = MakeRichTable();
  const std::vector<uint8_t> block = TTdbDefinitionBlock::Write(table, u"secret", 5000);
  const auto contents = TTdbDefinitionBlock::Read(block, 6, u"T_Self", FFactory);
  const TTdbTableDef& read = contents.TableDef;
  // Password and capacity come back from the block, and the collation name is the table's own.
  EXPECT_EQ(contents.Password, u"secret");
  EXPECT_EQ(contents.Capacity, 5000);
  EXPECT_EQ(read.CollationName(), u"Hungarian");
  // Writing what was read gives the same bytes again (the random check string aside).
  const std::vector<uint8_t> again = TTdbDefinitionBlock::Write(read, u"secret", 5000);
  ASSERT_EQ(again.size(), block.size());
  EXPECT_TRUE(std::equal(block.begin() + 82, block.end(), again.begin() + 82));

  const TTdbColumnDefs& columns = read.ColumnDefs();
  ASSERT_EQ(columns.Count(), table.ColumnDefs().Count());
  for (int32_t i = 0; i < columns.Count(); ++i) {
    const TTdbColumnDef& a = table.ColumnDefs().GetColumnDef(i);
    const TTdbColumnDef& b = columns.GetColumnDef(i);
    SCOPED_TRACE(std::string(a.Name().begin(), a.Name().end()));
    EXPECT_EQ(b.Name(), a.Name());
    EXPECT_EQ(&b.DataType(), &a.DataType());
    EXPECT_EQ(b.Options(), a.Options());
    EXPECT_EQ(b.Size(), a.Size());
    EXPECT_EQ(b.Position(), a.Position());
    EXPECT_EQ(b.CalculationSource(), a.CalculationSource());
    EXPECT_EQ(b.CalculationPurposes(), a.CalculationPurposes());
    if (a.Calculation()) {
      EXPECT_EQ(b.Calculation()->Kind(), a.Calculation()->Kind());
    }
    // Read must rebuild the same subclass, so subclass fields such as the index spec and the
    // linked table survive.
    EXPECT_EQ(typeid(b), typeid(a));
  }
  const auto& recordId = static_cast<const TTdbRecordIdColumnDef&>(columns.GetColumnDef(0));
  EXPECT_EQ(recordId.IndexSpec(), u"sys_Id");
  EXPECT_TRUE(recordId.UniqueIdInfo());
  // Column M keeps its German collation apart from the table's Hungarian one.
  EXPECT_EQ(static_cast<const TTdbTextColumnDef&>(columns.GetColumnDef(3)).CollationName(),
            u"German");
  EXPECT_EQ(static_cast<const TTdbAdlColumnDef&>(columns.GetColumnDef(10)).LinkedTable(),
            u"T_Link");
  EXPECT_EQ(static_cast<const TTdbAdlColumnDef&>(columns.GetColumnDef(11)).LinkedTable(),
            u"T_Mu");

  ASSERT_EQ(read.TypeDefs().Count(), 1);
  EXPECT_EQ(read.TypeDefs().Get(0).Name(), u"Nev");
  EXPECT_EQ(read.TypeDefs().Get(0).TypeCode(), 100);
  EXPECT_EQ(read.TypeDefs().Get(0).SuperTypeCode(), 1);
  ASSERT_EQ(read.KeyDefs().Count(), 2);
  EXPECT_TRUE(read.KeyDefs().Get(0).IsPrimaryKey());
  EXPECT_FALSE(read.KeyDefs().Get(1).IsPrimaryKey());
  // Key columns come back as a name list in their written order.
  EXPECT_EQ(read.KeyDefs().Get(1).ColumnNames(), (TTdbNameList{u"NÉV", u"D"}));
  ASSERT_EQ(read.CheckDefs().Count(), 1);
  EXPECT_EQ(read.CheckDefs().Get(0).Condition().Source(), u"F > 0");
  ASSERT_EQ(read.ForeignKeyDefs().Count(), 1);
  const TTdbForeignKeyDef& fk = read.ForeignKeyDefs().Get(0);
  EXPECT_EQ(fk.ColumnNames(), (TTdbNameList{u"BI", u"S"}));
  EXPECT_EQ(fk.ParentTableName(), u"T_Mu");
  // The ${...} markers of the parent column string come back as plain names.
  EXPECT_EQ(fk.ParentColumnNames(), (TTdbNameList{u"ID", u"K"}));
  EXPECT_EQ(fk.UpdateAction(), TTdbReferentialAction::traCascade);
  EXPECT_EQ(fk.DeleteAction(), TTdbReferentialAction::traSetNull);
}

TEST_F(DefinitionBlockTest, LinksToTheTableItselfGetItsName) {
  TTdbTableDef table(6);
  // "@" as the linked table stands for the table itself; Read replaces it with the name it is
  // given, here T_Szerzo.
  ASSERT_EQ(table.AddColumn(FServices, FFactory, u"PARENT", Link, 0, 0, u"@", u""), 0);
  ASSERT_EQ(table.AddColumn(FServices, FFactory, u"R", Relation, 0, 0, u"@", u""), 0);
  const auto contents =
      TTdbDefinitionBlock::Read(TTdbDefinitionBlock::Write(table, u"", 1), 6, u"T_Szerzo", FFactory);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(static_cast<const TTdbAdlColumnDef&>(contents.TableDef.ColumnDefs().GetColumnDef(i))
                  .LinkedTable(),
              u"T_Szerzo");
  }
}

TEST_F(DefinitionBlockTest, ScriptCalculationsAreMarkedFromLevelFive) {
  TTdbTableDef table(6);
  // The '@' marks a script formula; the source drops it.
  ASSERT_EQ(table.AddColumn(FServices, FFactory, u"A", Integer, 0, Computed, u"", u"@Now()"), 0);
  ASSERT_EQ(table.ColumnDefs().GetColumnDef(0).CalculationSource(), u"Now()");
  const std::vector<uint8_t> block = TTdbDefinitionBlock::Write(table, u"", 1);
  // ... code 16, name "A", options, size 4, then the text "@Now()".
  const size_t text = 82 + 82 + 2 + 4 + 4 + 2 + 2 + 2 + 2 + 2 + 1 + 4 + 4 + 2;
  // The stored length of 6 counts the '@', which is kept as the first stored unit.
  EXPECT_EQ(block[text], 6);
  EXPECT_EQ(block[text + 2], '@');
}

TEST_F(DefinitionBlockTest, DamagedBlocksAreRefused) {
  const std::vector<uint8_t> block =
      TTdbDefinitionBlock::Write(MakeRichTable(), u"secret", 5000);
  // Every cut ends inside some field: never a read beyond the bytes.
  for (size_t length = 0; length < block.size(); ++length) {
    ASSERT_EQ(ReadError(std::span(block).first(length)), kTdbErrorCorruptTableHeader) << length;
  }

  const TTdbTableDef szerzo = test::MakeSzerzo(FServices, FFactory);
  const std::vector<uint8_t> good = TTdbDefinitionBlock::Write(szerzo, u"", 1);
  // The same offsets as in the Szerzo block above: the header covers both 82-byte fields and two
  // bytes, the column count sits 16 bytes after it, and the first column entry follows the count.
  const size_t header = 82 + 82 + 2;
  const size_t columnCount = header + 4 + 4 + 2 + 2 + 2 + 2;
  const size_t firstColumn = columnCount + 2;
  // Applies one damage to a fresh copy of the good block and compares the error code that Read
  // throws.
  const auto damaged = [&](const char* what, std::function<void(std::vector<uint8_t>&)> damage,
                           int16_t expected) {
    std::vector<uint8_t> bytes = good;
    damage(bytes);
    EXPECT_EQ(ReadError(bytes), expected) << what;
  };
  const auto put16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  damaged("password longer than its field", [&](auto& b) { put16(b, 82, 41); }, 134);
  // Capacity must be nonzero, and the record size must be nonzero, below 32768 and equal to the
  // columns' total of 365.
  damaged("capacity 0", [&](auto& b) { b[header] = b[header + 1] = b[header + 2] = b[header + 3] = 0; }, 134);
  damaged("record size 0", [&](auto& b) { put16(b, header + 8, 0); }, 134);
  damaged("record size 32768", [&](auto& b) { put16(b, header + 8, 32768); }, 134);
  damaged("record size that the columns do not fill", [&](auto& b) { put16(b, header + 8, 366); }, 134);
  // A column count of 0, of more than 1000, or of more than the nine stored entries is refused.
  damaged("no columns", [&](auto& b) { put16(b, columnCount, 0); }, 134);
  damaged("1001 columns", [&](auto& b) { put16(b, columnCount, 1001); }, 134);
  damaged("more columns than stored", [&](auto& b) { put16(b, columnCount, 10); }, 134);
  damaged("unknown type code", [&](auto& b) { b[firstColumn] = 14; }, 134);
  damaged("fixed binary", [&](auto& b) { b[firstColumn] = FixedBinary; }, 134);
  damaged("name longer than the block", [&](auto& b) { put16(b, firstColumn + 1, 0xFFFF); }, 134);
  // NEV's size 152 says 150 characters; 2 bytes leave no room for one.
  damaged("string size too small", [&](auto& b) { put16(b, firstColumn + 13, 2); }, 134);
  // 0xFFFF read as a signed size is -1.
  damaged("negative size", [&](auto& b) { put16(b, firstColumn + 13, 0xFFFF); }, 134);
  // A non-nullable VARCHAR(151) has the same size: only the bits tell the layouts apart.
  damaged("Assigned byte without NULL", [&](auto& b) { b[firstColumn + 9] = 0x08; }, 134);
  damaged("NULL without Assigned byte", [&](auto& b) { b[firstColumn + 9] = 0x20; }, 134);
  // Inserts one UTF-16 unit 'X' as collation text after the collation length word and sets that
  // length to 1, giving a collation name that is refused with its own code.
  damaged("unknown collation", [&](auto& b) {
    b.insert(b.begin() + firstColumn + 19, {'X', 0});
    put16(b, firstColumn + 17, 1);
  }, kTdbErrorUnknownCollation);

  // A column whose stored size its type does not have, though the record size agrees.
  TTdbTableDef number(6);
  ASSERT_EQ(number.AddColumn(FServices, FFactory, u"A", Integer, 0, 0, u"", u""), 0);
  std::vector<uint8_t> wrongSize = TTdbDefinitionBlock::Write(number, u"", 1);
  // The one-letter name puts the size word at firstColumn + 9; the size and the record size both
  // become 8, which agree with each other but not with Integer's 4 bytes.
  put16(wrongSize, header + 8, 8);
  put16(wrongSize, firstColumn + 9, 8);
  EXPECT_EQ(ReadError(wrongSize), kTdbErrorCorruptTableHeader);

  TTdbTableDef withKey = test::MakeSzerzo(FServices, FFactory);
  withKey.ForeignKeyDefs().Add(TTdbForeignKeyDef::CreateStr(
      u"FK", u"NEV", u"T_Mu", u"NEV", TTdbReferentialAction::traNone,
      TTdbReferentialAction::traCascade));
  std::vector<uint8_t> action = TTdbDefinitionBlock::Write(withKey, u"", 1);
  // The unchanged block reads, so the later failure comes only from the changed last byte.
  EXPECT_EQ(ReadError(action), 0);
  action.back() = 4;  // beyond cascade
  EXPECT_EQ(ReadError(action), kTdbErrorCorruptTableHeader);
  // Level 4 is reported as an old table file, and level 7 as corruption.
  EXPECT_EQ(ReadError(good, 4), kTdbErrorOldTableFile);
  EXPECT_EQ(ReadError(good, 7), kTdbErrorCorruptTableHeader);
}

TEST_F(DefinitionBlockTest, WhatTheBlockCannotHoldIsRefusedOnWrite) {
  // Returns the code of the ETdbEngine that Write throws, or 0.
  const auto writeError = [&](const TTdbTableDef& table) -> int16_t {
    try {
      TTdbDefinitionBlock::Write(table, u"", 1);
    } catch (const ETdbEngine& exc) {
      return exc.Code();
    }
    return 0;
  };
  {
    TTdbTableDef table = test::MakeSzerzo(FServices, FFactory);
    auto key = std::make_unique<TTdbCandidateKeyDef>(u"K", false);
    key->AddColumnName(u"A,B");  // would come back as two names
    table.KeyDefs().Add(std::move(key));
    EXPECT_EQ(writeError(table), kTdbErrorInvalidIdentifier);
  }
  {
    TTdbTableDef table(6);
    ASSERT_EQ(table.AddColumn(FServices, FFactory, u"E", Enum, 0, 0, u"a,b", u""), 0);
    // An enum item that holds a newline is refused as an identifier.
    table.ColumnDefs().Replace(0, TTdbColumnDef::CreateColumnDef(
                                      u"E", *TTdbDataType::GetEnumType(
                                                false, false, 6, std::vector<std::u16string>{
                                                                     u"a\nb", u"c"}),
                                      0));
    EXPECT_EQ(writeError(table), kTdbErrorInvalidIdentifier);
  }
  {
    TTdbTableDef table(6);
    // A 70000-character formula exceeds what a two-byte length word can count (65535).
    ASSERT_EQ(table.AddColumn(FServices, FFactory, u"A", Integer, 0, Computed, u"",
                              std::u16string(70000, u'1')),
              0);
    EXPECT_EQ(writeError(table), kTdbErrorFeatureNotSupported);
  }
  // A level-4 table cannot be written, while a table with no columns or a capacity of 0 throws
  // invalid_argument instead of an engine error.
  EXPECT_EQ(writeError(TTdbTableDef(4)), kTdbErrorOldTableFile);
  EXPECT_THROW(TTdbDefinitionBlock::Write(TTdbTableDef(6), u"", 1), std::invalid_argument);
  EXPECT_THROW(TTdbDefinitionBlock::Write(test::MakeSzerzo(FServices, FFactory), u"", 0),
               std::invalid_argument);
}

}  // namespace
}  // namespace lyravox
