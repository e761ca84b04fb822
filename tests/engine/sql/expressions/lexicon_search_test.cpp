// The lexicon's search condition on the rows of the database the build makes: five
// LIKE '%phrase%' tests joined by OR, over NEV, LEIRAS, SZUL_HELY, ELH_HELY and
// TEVEKENYSEG, read from the lexicon's search statement.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "platform/text/utf16.h"
#include "sql/parser/sql_parser.h"
#include "sql/tree/query.h"
#include "sql/tree/select_expression.h"
#include "sql/tree/table_expression.h"
#include "sql/tree/table_term.h"
#include "test_nodes.h"
#include "test_sql_context.h"

namespace lyravox {
namespace {

using namespace test;

constexpr std::array<const char16_t*, 5> kSearchColumns = {u"NEV", u"LEIRAS", u"SZUL_HELY", u"ELH_HELY", u"TEVEKENYSEG"};

// Lower case of the letters Hungarian text uses.
std::u16string Lower(std::u16string_view text) {
  static constexpr std::u16string_view kUpper = u"\u00c1\u00c9\u00cd\u00d3\u00d6\u0150\u00da\u00dc\u0170";
  static constexpr std::u16string_view kLower = u"\u00e1\u00e9\u00ed\u00f3\u00f6\u0151\u00fa\u00fc\u0171";
  std::u16string lower(text);
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    const size_t at = kUpper.find(c);
    if (at != std::u16string_view::npos) c = kLower[at];
  }
  return lower;
}

// The built-in collation's letters: accented forms of one letter are one letter (ó, ö
// and ő are an accented o), told apart from the letter without accent.
std::u16string Letters(std::u16string_view text) {
  std::u16string letters = Lower(text);
  for (char16_t& c : letters) {
    switch (c) {
      case u'\u00f3': case u'\u00f6': case u'\u0151': c = u'\u00f6'; break;
      case u'\u00fa': case u'\u00fc': case u'\u0171': c = u'\u00fc'; break;
      default: break;
    }
  }
  return letters;
}

class LexiconSearchTest : public testing::Test {
protected:
  LexiconSearchTest() {
    std::filesystem::copy_file(LYRAVOX_LEXICON_DATABASE, FScratch.Path() + "/Data.tdbd");
    FDatabase = std::make_unique<TestDatabase>(FScratch.Path(), true);
    FTable = FDatabase->Open(u"T_Szerzo.tdbt");
    EXPECT_NE(FTable, nullptr) << FDatabase->LastError();
    FTable->SetRltnIdx(1);
    FAccessor = std::make_unique<TTdbAccessor>(*FTable);
    FCatalog = std::make_unique<TestSqlCatalog>(FDatabase->Services());
    FCatalog->AddRelation(*FTable, u"T_Szerzo");
    FContext = std::make_unique<TTdbSqlRelationContext>(*FCatalog);
    FContext->Add(u"T_Szerzo", *FAccessor);
    for (int16_t r = FAccessor->First(); r == 0; r = FAccessor->Next()) {
      std::array<std::u16string, 5> texts;
      for (size_t i = 0; i < kSearchColumns.size(); ++i) {
        FAccessor->GetAsString(FTable->FindColumn(kSearchColumns[i], false), texts[i]);
      }
      FRows.push_back({FAccessor->RecordNo(), texts});
    }
  }

  // The records the search for `phrase` finds, in physical order: the condition of the
  // lexicon's search statement, the phrase quoted as the lexicon quotes it.
  std::vector<int32_t> Search(std::u16string_view phrase) {
    std::u16string quoted = u"'%";
    for (const char16_t c : phrase) quoted += c == u'\'' ? std::u16string(u"''") : std::u16string(1, c);
    quoted += u"%'";
    TSqlParser parser(u"Select * FROM T_Szerzo WHERE NEV like " + quoted + u" or LEIRAS like " + quoted +
                      u" or SZUL_HELY like " + quoted + u" or ELH_HELY like " + quoted + u" or TEVEKENYSEG like " +
                      quoted + u"ORDER By NEV");
    std::vector<std::unique_ptr<TTdbSqlCommand>> commands = parser.ParseStatements(FCatalog.get());
    EXPECT_EQ(commands.size(), 1u);
    auto& query = dynamic_cast<TTdbSqlQuery&>(*commands.at(0));
    auto& select = dynamic_cast<TTdbSqlSelectExpression&>(query.TableExpression().TableTerm().TablePrimitive());
    std::unique_ptr<TTdbSearchCondition> condition = select.ExtractSearchCondition();
    // The same tree as the five LIKEs built by hand.
    std::vector<FactorPtr> likes;
    for (const char16_t* column : kSearchColumns) {
      likes.push_back(Like(Col(column), Str(u"%" + std::u16string(phrase) + u"%")));
    }
    EXPECT_TRUE(condition->IsSyntacticallyEqual(*Or(std::move(likes))));
    condition->Optimize();
    condition->Prepare(*FContext);
    std::vector<int32_t> found;
    for (int16_t r = FAccessor->First(); r == 0; r = FAccessor->Next()) {
      if (condition->Evaluate()) found.push_back(FAccessor->RecordNo());
    }
    return found;
  }
  // The records one of whose five texts `holds`.
  template <typename TTest>
  std::vector<int32_t> Where(TTest holds) const {
    std::vector<int32_t> records;
    for (const auto& [recordNo, texts] : FRows) {
      if (std::any_of(texts.begin(), texts.end(), holds)) records.push_back(recordNo);
    }
    return records;
  }
  static bool Includes(const std::vector<int32_t>& all, const std::vector<int32_t>& part) {
    return std::includes(all.begin(), all.end(), part.begin(), part.end());
  }

  CodePageScope FCodePage{CodePageCentralEuropean};
  ScratchDirectory FScratch;
  std::unique_ptr<TestDatabase> FDatabase;
  std::unique_ptr<TTdbBaseTable> FTable;
  std::unique_ptr<TTdbAccessor> FAccessor;
  std::unique_ptr<TestSqlCatalog> FCatalog;
  std::unique_ptr<TTdbSqlRelationContext> FContext;
  std::vector<std::pair<int32_t, std::array<std::u16string, 5>>> FRows;
};

// Petőfi, petőfi and PETŐFI find the same authors: every row that names him, and only
// rows that do (up to the collation's one accented o).
TEST_F(LexiconSearchTest, PetofiInAnyCaseFindsTheRowsThatNameHim) {
  ASSERT_EQ(FRows.size(), 436u);
  const std::vector<int32_t> found = Search(u"Pet\u0151fi");
  const std::vector<int32_t> naming = Where([](const std::u16string& text) { return Lower(text).find(u"pet\u0151fi") != std::u16string::npos; });
  const std::vector<int32_t> possible = Where([](const std::u16string& text) { return Letters(text).find(Letters(u"pet\u0151fi")) != std::u16string::npos; });
  EXPECT_GT(naming.size(), 1u);
  EXPECT_TRUE(Includes(found, naming));
  EXPECT_TRUE(Includes(possible, found));
  const auto self = std::find_if(FRows.begin(), FRows.end(), [](const auto& row) { return row.second[0].starts_with(u"Pet\u0151fi S\u00e1ndor"); });
  ASSERT_NE(self, FRows.end());
  EXPECT_TRUE(std::binary_search(found.begin(), found.end(), self->first));
  EXPECT_EQ(Search(u"pet\u0151fi"), found);
  EXPECT_EQ(Search(u"PET\u0150FI"), found);
}

TEST_F(LexiconSearchTest, AnOFindsTheRowsHoldingIt) {
  const std::vector<int32_t> found = Search(u"\u0151");
  const std::vector<int32_t> holding = Where([](const std::u16string& text) { return Lower(text).find(u'\u0151') != std::u16string::npos; });
  const std::vector<int32_t> possible = Where([](const std::u16string& text) { return Letters(text).find(u'\u00f6') != std::u16string::npos; });
  EXPECT_GT(holding.size(), 100u);
  EXPECT_TRUE(Includes(found, holding));
  EXPECT_TRUE(Includes(possible, found));
  EXPECT_EQ(Search(u"\u0150"), found);
}

// Whatever a reader types is a valid search: quotes, wildcards, control characters and
// very long phrases give an answer, and the answer is right.
TEST_F(LexiconSearchTest, AnyPhraseGivesAnAnswer) {
  std::u16string longPhrase;
  for (int i = 0; i < 5120; ++i) longPhrase += u"%a";
  const auto all = Where([](const std::u16string&) { return true; });
  const auto containing = [this](std::u16string part) {
    return Where([part](const std::u16string& text) { return Lower(text).find(Lower(part)) != std::u16string::npos; });
  };
  struct Case {
    const char* text;
    std::u16string phrase;
    std::vector<int32_t> expected;
  } cases[] = {
      {"apostrophe", u"'", containing(u"'")},
      {"O'", u"d'A", containing(u"d'A")},
      {"percent", u"%", all},
      {"underscore", u"_", all},
      {"control characters", u"\x01\x02\t", {}},
      {"line feed", u"\n\n\n\n", {}},
      {"10 KB of %a", longPhrase, Where([](const std::u16string& text) {
         return std::count_if(text.begin(), text.end(), [](char16_t c) { return c == u'a' || c == u'A'; }) >= 5120;
       })},
      {"10 KB of text", std::u16string(10240, u'x'), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Search(c.phrase), c.expected);
  }
}

}  // namespace
}  // namespace lyravox
