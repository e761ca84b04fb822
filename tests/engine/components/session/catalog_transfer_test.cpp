// Rows moved from one relation into another through a column map, equal rows skipped
// when asked: rows that differ only in a memo are not equal.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "session_fixture.h"
#include "tables/errors/message_numbers.h"

namespace lyravox::test {
namespace {

using namespace TdbColumnTypes;
using namespace TdbColumnOption;

// A, S and M as texts; nullopt is NULL.
struct Row {
  // Defaulted equality compares A, S and M alike, so two rows that agree on A and S but carry
  // different memos count as different rows.
  std::optional<std::u16string> A, S, M;
  friend bool operator==(const Row&, const Row&) = default;
};

// Writes each row as three fields, each ending in "|", then a newline, with "NULL" for an empty
// optional; {1, x, nullopt} becomes "1|x|NULL|". Comparing these texts shows readable tables when
// a check fails.
std::string Show(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& row : rows) {
    for (const auto* value : {&row.A, &row.S, &row.M}) text += *value ? Utf16ToUtf8(**value) + "|" : "NULL|";
    text += "\n";
  }
  return text;
}

// The constructor builds the container with T_Szerzo, sets a private directory and then opens the
// database; every test here starts on an open session, and the destructor closes it.
class CatalogTransfer : public SessionTest {
protected:
  CatalogTransfer() {
    MakeTable(true);
    std::filesystem::create_directory(FScratch / "privat");
    FSession = NewSession(1);
    FSession->Services().SetPrivateDir(Utf8ToUtf16(FScratch / "privat"));
    FSession->Catalog().SetLocation(ContainerPath());
    EXPECT_EQ(FSession->OpenDb(), 0) << LastError(*FSession);
  }
  ~CatalogTransfer() override { FSession->CloseDb(); }

  // A temporary table of the columns, in the order given ("A", "S", "M").
  TTdbRltnIdx Table(const std::u16string& name, std::vector<std::u16string> order) {
    TTdbTableDef def(6);
    for (const std::u16string& column : order) {
      // A is an Integer, S a WideString of length 30, and any other name a WideMemo; only the
      // string column gets a nonzero length.
      const TdbColumnType type = column == u"A" ? Integer : column == u"S" ? WideString : WideMemo;
      EXPECT_EQ(def.AddColumn(FSession->Services(), FFactory, column, type, type == WideString ? 30 : 0, Nullable, u"",
                              u""),
                0);
    }
    // A positive result is the new relation's slot; the cast happens only after the check.
    const int16_t rltnIdx = FSession->Catalog().CreateAndOpenTempTable(name, def.ColumnDefs());
    EXPECT_GT(rltnIdx, 0) << LastError(*FSession);
    return static_cast<TTdbRltnIdx>(rltnIdx);
  }
  // Finds every column by name, so the same row lands correctly in tables whose column order
  // differs. A null memo is simply not written, while A and S get nullptr for NULL.
  void Add(TTdbRltnIdx rltnIdx, const Row& row) {
    TTdbAccessor accessor(*FSession->Catalog().GetRelation(rltnIdx));
    ASSERT_EQ(accessor.Append(), 0);
    for (const auto& [name, value] : {std::pair{u"A", &row.A}, {u"S", &row.S}, {u"M", &row.M}}) {
      const int16_t fieldNo = accessor.Relation().FindColumn(name, false);
      if (name == std::u16string_view(u"M")) {
        if (*value) {
          ASSERT_EQ(accessor.SetWideMemo(fieldNo, **value), 0);
        }
      } else {
        ASSERT_EQ(accessor.SetAsString(fieldNo, *value ? &**value : nullptr), 0);
      }
    }
    ASSERT_EQ(accessor.Post(), 0) << LastError(*FSession);
  }
  // Reads records from First until Next returns nonzero. An empty memo comes back as NULL, and A
  // or S stay NULL unless GetAsString returns 1, so the result can be compared with rows built for
  // Add.
  std::vector<Row> Rows(TTdbRltnIdx rltnIdx) {
    TTdbAccessor accessor(*FSession->Catalog().GetRelation(rltnIdx));
    std::vector<Row> rows;
    for (int16_t step = accessor.First(); step == 0; step = accessor.Next()) {
      Row row;
      for (const auto& [name, value] : {std::pair{u"A", &row.A}, {u"S", &row.S}, {u"M", &row.M}}) {
        const int16_t fieldNo = accessor.Relation().FindColumn(name, false);
        std::u16string text;
        if (name == std::u16string_view(u"M")) {
          EXPECT_EQ(accessor.GetWideMemo(fieldNo, text), 0);
          if (!text.empty()) *value = text;
        } else if (accessor.GetAsString(fieldNo, text) == 1) {
          *value = text;
        }
      }
      rows.push_back(row);
    }
    return rows;
  }

  TestExpressionFactory FFactory;
  std::unique_ptr<TTdbLocalSession> FSession;
};

TEST_F(CatalogTransfer, EqualRowsAreSkippedOnlyWhenWholeRowsAreEqual) {
  // Row 3 repeats row 1 and row 5 repeats row 4; row 2 differs from row 1 only in its memo, and
  // row 6 only in S. Dropping the repeats leaves four rows, in their first order.
  const std::vector<Row> source{
      {u"1", u"x", u"first memo"}, {u"1", u"x", u"second memo"}, {u"1", u"x", u"first memo"},
      {u"2", {}, {}},              {u"2", {}, {}},                {u"1", u"y", u"first memo"},
  };
  struct Case {
    const char* name;
    bool distinct;
    std::vector<Row> expected;
  };
  const Case cases[] = {
      {"every row", false, source},
      // The first three differ only in the memo, which tells the second apart.
      {"distinct rows",
       true,
       {{u"1", u"x", u"first memo"}, {u"1", u"x", u"second memo"}, {u"2", {}, {}}, {u"1", u"y", u"first memo"}}},
  };
  // Numbers each case's table names, so the second case gets T_Forras1 and T_Cel1 rather than
  // reusing the first case's tables.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TTdbRltnIdx from = Table(u"T_Forras" + Utf8ToUtf16(std::to_string(n)), {u"A", u"S", u"M"});
    // The target's columns in another order: the map pairs them by name.
    const TTdbRltnIdx to = Table(u"T_Cel" + Utf8ToUtf16(std::to_string(n++)), {u"M", u"S", u"A"});
    for (const Row& row : source) Add(from, row);
    // The source's columns are A, S, M and the target's are M, S, A. Positions 1 and 3 swap while
    // 2 stays, so A meets A, S meets S and M meets M.
    const int32_t appended = FSession->Catalog().TransferRelation(from, to, {3, 2, 1}, c.distinct);
    // The result counts the appended rows: 6 for every row, 4 for distinct rows.
    EXPECT_EQ(appended, static_cast<int32_t>(c.expected.size())) << LastError(*FSession);
    EXPECT_EQ(Show(Rows(to)), Show(c.expected));
    // A second transfer into the same target finds every row there already.
    EXPECT_EQ(FSession->Catalog().TransferRelation(from, to, {3, 2, 1}, c.distinct),
              c.distinct ? 0 : static_cast<int32_t>(source.size()));
  }
}

TEST_F(CatalogTransfer, ARelationThatIsNotOpenIsAnError) {
  const TTdbRltnIdx to = Table(u"T_Cel", {u"A", u"S", u"M"});
  // Slot 200 holds no open relation, so the call returns the negated invalid-parameter code and
  // transfers nothing.
  EXPECT_EQ(FSession->Catalog().TransferRelation(200, to, {1, 2, 3}, false), -kTdbErrorInvalidParameter);
}

}  // namespace
}  // namespace lyravox::test
