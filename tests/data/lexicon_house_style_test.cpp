// The house style of the authors' descriptions, which a reader notices when it slips:
// centuries in Arabic numerals, one vocabulary of nationalities, a work named in every
// entry, titles written one way and no stock sentence repeated across the file. Each
// rule is a function, tried first on lines broken on purpose, then on the whole file.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/shipped_authors.h"
#include "platform/text/utf16.h"

namespace lyravox {
namespace {

const std::string kOpeningQuote = "\u201E";  // „
const std::string kClosingQuote = "\u201D";  // ”

// The text with every quoted title emptied: a title keeps its own spelling ("A XIX.
// század költői"), so the prose rules do not apply inside it.
std::string WithoutTitles(const std::string& text) {
  std::string prose;
  size_t from = 0;
  for (size_t open; (open = text.find(kOpeningQuote, from)) != std::string::npos;) {
    const size_t close = text.find(kClosingQuote, open);
    if (close == std::string::npos) break;
    prose += text.substr(from, open - from) + kOpeningQuote + kClosingQuote;
    from = close + kClosingQuote.size();
  }
  return prose + text.substr(from);
}

// "20. század", never "XX. század" or "huszadik század". Every spelled-out ordinal from
// "második" to "huszonegyedik" ends in "-dik"; the first is "első" or "Első".
std::optional<std::string> CenturyProblem(const std::string& leiras) {
  static const std::regex roman("(^|[^A-Za-z])[IVXLC]+(\u2013[IVXLC]+)?\\. (év)?század");
  static const std::regex spelledOut("(dik|lső) (év)?század");
  const std::string prose = WithoutTitles(leiras);
  std::smatch match;
  if (std::regex_search(prose, match, roman)) return "a century in Roman numerals: \"" + match.str() + "\"";
  if (std::regex_search(prose, match, spelledOut)) return "a century spelled out: \"" + match.str() + "\"";
  return std::nullopt;
}

// One form for a title with its Hungarian title and year: „Original” („Magyar”, 1952).
std::optional<std::string> TitleFormProblem(const std::string& leiras) {
  static const std::regex yearFirst("\\((Kr\\. e\\. )?[0-9]{3,4}[^()]*?, \u201E");
  static const std::regex twoBrackets("\u201D \\([^()]*\\) \\(\u201E");
  std::smatch match;
  if (std::regex_search(leiras, match, yearFirst) || std::regex_search(leiras, match, twoBrackets))
    return "the year before the Hungarian title: \"" + match.str() + "...\"";
  return std::nullopt;
}

bool NamesAWork(const std::string& leiras) {
  const size_t open = leiras.find(kOpeningQuote);
  return open != std::string::npos && leiras.find(kClosingQuote, open) != std::string::npos;
}

// Nationalities, never languages.
const std::set<std::string> kNationalities = {
    "magyar", "amerikai", "angol", "argentin", "bolgár-angol", "chilei", "cseh", "dán", "francia", "görög",
    "holland", "indiai", "ír", "japán", "kínai", "kolumbiai", "lengyel", "mexikói", "német", "német-amerikai",
    "németalföldi", "norvég", "ógörög", "olasz", "orosz", "orosz-amerikai", "osztrák", "osztrák-angol",
    "perui", "perzsa", "portugál", "római", "román-francia", "skót", "spanyol", "svájci", "svéd"};

// Ancient and modern Greek, and the Low Countries before and after the Dutch Republic
// (1581), are told apart by period.
struct Period {
  const char* Nationality;
  std::optional<int> DiedBy;    // the latest birth or death year it fits
  std::optional<int> BornFrom;  // the earliest birth year it fits
};

const Period kPeriods[] = {
    {"ógörög", 600, std::nullopt},
    {"görög", std::nullopt, 1800},
    {"németalföldi", 1581, std::nullopt},
    {"holland", std::nullopt, 1581},
};

std::optional<int> Year(const std::string& field) {
  if (field.empty()) return std::nullopt;
  return std::stoi(field);
}

std::optional<std::string> NationalityProblem(const TLexiconAuthor& author) {
  if (!kNationalities.contains(author.Nemzetiseg))
    return "\"" + author.Nemzetiseg + "\" is not in the vocabulary of nationalities";
  const std::optional<int> born = Year(author.SzulEv), died = Year(author.ElhEv);
  for (const Period& period : kPeriods) {
    if (author.Nemzetiseg != period.Nationality) continue;
    if (period.DiedBy && ((died && *died > *period.DiedBy) || (born && *born > *period.DiedBy)))
      return "\"" + author.Nemzetiseg + "\" is for those who died by " + std::to_string(*period.DiedBy);
    if (period.BornFrom && (!born || *born < *period.BornFrom))
      return "\"" + author.Nemzetiseg + "\" is for those born from " + std::to_string(*period.BornFrom);
  }
  return std::nullopt;
}

bool StartsSentence(char16_t c) {
  return std::u16string_view(u"ABCDEFGHIJKLMNOPQRSTUVWXYZÁÉÍÓÖŐÚÜŰ„").find(c) != std::u16string_view::npos;
}

// A full stop after one of these is not the end of a sentence: "II. Rákóczi Ferenc",
// "T. S. Eliot", "Dr. Jekyll".
bool EndsAbbreviation(std::u16string_view word) {
  static const std::regex kinds("[IVXLCDM]+|[A-Z]|[0-9]+|Mr|Mrs|Dr|St|Szt");
  return std::regex_match(Utf16ToUtf8(word), kinds);
}

// The sentences of a description: a sentence ends at . ! or ? (and the quotes or
// brackets closing with it) before a blank and a capital, outside quoted titles.
std::vector<std::u16string> Sentences(const std::string& leiras) {
  std::vector<std::u16string> sentences;
  const std::u16string text = Utf8ToUtf16(LexiconDescriptionText(leiras));
  size_t start = 0;
  bool inTitle = false;
  auto finish = [&](size_t end) {
    if (end > start) sentences.push_back(text.substr(start, end - start));
    start = end + 1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\n') finish(i);
    if (c == u'„') inTitle = true;
    if (c == u'”') inTitle = false;
    if (inTitle || (c != u'.' && c != u'!' && c != u'?')) continue;
    size_t end = i + 1;
    while (end < text.size() && (text[end] == u'”' || text[end] == u')')) ++end;
    if (end + 1 >= text.size() || text[end] != u' ' || !StartsSentence(text[end + 1])) continue;
    const size_t blank = text.find_last_of(u" („", i);
    const size_t word = blank == std::u16string::npos ? 0 : blank + 1;
    if (c == u'.' && EndsAbbreviation(std::u16string_view(text).substr(word, i - word))) continue;
    finish(end);
    i = end;
  }
  finish(text.size());
  return sentences;
}

// Each sentence found in more than `limit` entries, with their names.
std::map<std::u16string, std::set<std::string>> SharedSentences(const std::vector<TLexiconAuthor>& authors,
                                                                size_t limit) {
  std::map<std::u16string, std::set<std::string>> users;
  for (const TLexiconAuthor& author : authors)
    for (const std::u16string& sentence : Sentences(author.Leiras)) users[sentence].insert(author.Nev);
  std::erase_if(users, [limit](const auto& entry) { return entry.second.size() <= limit; });
  return users;
}

TLexiconAuthor Entry(std::string name, std::string leiras) {
  TLexiconAuthor author;
  author.Nev = std::move(name);
  author.Nemzetiseg = "magyar";
  author.Leiras = std::move(leiras);
  return author;
}

TLexiconAuthor Entry(std::string nationality, std::string born, std::string died) {
  TLexiconAuthor author = Entry("Próba", "");
  author.Nemzetiseg = std::move(nationality);
  author.SzulEv = std::move(born);
  author.ElhEv = std::move(died);
  return author;
}

// --- the rules on lines broken on purpose -----------------------------------------------

TEST(LexiconHouseStyleRules, CenturiesInAnyOtherFormAreFound) {
  const struct {
    const char* Text;
    bool Wrong;
  } cases[] = {
      {"A 20. század egyik költője.", false},
      {"A 19–20. század fordulóján, a század végén.", false},
      {"Fő műve, „A XIX. század költői”, 1847-ben jelent meg.", false},
      {"A XX. század egyik költője.", true},
      {"(XVI. század)", true},
      {"A XIX–XX. század fordulóján.", true},
      {"A huszadik századi magyar próza.", true},
      {"Tizenhetedik századi grófnő.", true},
      {"Az első század végén.", true},
      {"Első évszázada.", true},
  };
  for (const auto& c : cases) EXPECT_EQ(CenturyProblem(c.Text).has_value(), c.Wrong) << c.Text;
}

TEST(LexiconHouseStyleRules, TitlesWithTheYearFirstAreFound) {
  const struct {
    const char* Text;
    bool Wrong;
  } cases[] = {
      {"a „Mohn und Gedächtnis” („Mák és emlékezet”, 1952) című kötet", false},
      {"a „Middlemarch” (1871–1872) című regény", false},
      {"az „Ulysses” (1922; magyarul Szentkuthy Miklós fordításában) című regény", false},
      {"a „Mohn und Gedächtnis” (1952) („Mák és emlékezet”) című kötet", true},
      {"a „Mohn und Gedächtnis” (1952, „Mák és emlékezet”) című kötet", true},
      {"a „Faust” (1808–1832, „Faust”) című dráma", true},
      {"„A perzsák” (Kr. e. 472, „Perszai”)", true},
  };
  for (const auto& c : cases) EXPECT_EQ(TitleFormProblem(c.Text).has_value(), c.Wrong) << c.Text;
}

TEST(LexiconHouseStyleRules, AnEntryWithoutAQuotedWorkIsFound) {
  EXPECT_TRUE(NamesAWork("Fő műve a „Sorstalanság” (1975)."));
  EXPECT_FALSE(NamesAWork("Több verseskötetet adott ki."));
  EXPECT_FALSE(NamesAWork("Kötetei „magyarul is megjelentek."));
}

TEST(LexiconHouseStyleRules, NationalitiesOutsideTheVocabularyOrTheirPeriodAreFound) {
  const struct {
    TLexiconAuthor Author;
    bool Wrong;
  } cases[] = {
      {Entry("magyar", "1929", "2016"), false},
      {Entry("német nyelvű", "1920", "1970"), true},
      {Entry("Magyar", "1929", "2016"), true},
      {Entry("ógörög", "-427", "-347"), false},
      {Entry("ógörög", "", ""), false},
      {Entry("ógörög", "1863", "1933"), true},
      {Entry("görög", "1863", "1933"), false},
      {Entry("görög", "-496", "-406"), true},
      {Entry("görög", "", ""), true},
      {Entry("németalföldi", "", "1536"), false},
      {Entry("németalföldi", "1632", "1677"), true},
      {Entry("holland", "1632", "1677"), false},
      {Entry("holland", "", "1536"), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NationalityProblem(c.Author).has_value(), c.Wrong)
        << c.Author.Nemzetiseg << " " << c.Author.SzulEv << "-" << c.Author.ElhEv;
}

TEST(LexiconHouseStyleRules, SentencesEndWhereAReaderEndsThem) {
  const std::vector<std::u16string> expected = {
      u"II. Rákóczi Ferenc udvarában élt.", u"Fordította T. S. Eliot „Dr. Jekyll és Mr. Hyde. Egy eset” című művét?",
      u"Nem.", u"A „Cronica” (1554) nyomtatva jelent meg!", u"Második bekezdés a 20. századról."};
  EXPECT_EQ(Sentences("II. Rákóczi Ferenc udvarában élt. Fordította T. S. Eliot „Dr. Jekyll és Mr. Hyde. Egy eset” "
                      "című művét? Nem. A „Cronica” (1554) nyomtatva jelent meg!\\nMásodik bekezdés a 20. századról."),
            expected);
}

TEST(LexiconHouseStyleRules, ASentenceInMoreThanThreeEntriesIsFound) {
  const std::string stock = "Fő művei magyarul is megjelentek.";
  std::vector<TLexiconAuthor> authors;
  for (const char* name : {"Első", "Második", "Harmadik"}) authors.push_back(Entry(name, "Élete. " + stock));
  EXPECT_TRUE(SharedSentences(authors, 3).empty());
  authors.push_back(Entry("Negyedik", "Műve.\\n" + stock + " Hatása."));
  const auto shared = SharedSentences(authors, 3);
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_EQ(shared.begin()->first, Utf8ToUtf16(stock));
  EXPECT_EQ(shared.begin()->second.size(), 4u);
}

// --- the rules on the shipped file -------------------------------------------------------

TEST(LexiconHouseStyle, EveryEntryKeepsTheRules) {
  Offenders offenders;
  for (const TLexiconAuthor& author : ShippedAuthors()) {
    const std::optional<std::string> problems[] = {CenturyProblem(author.Leiras), TitleFormProblem(author.Leiras),
                                                   NationalityProblem(author)};
    for (const auto& problem : problems)
      if (problem) offenders.Add(author, *problem);
    if (!NamesAWork(author.Leiras)) offenders.Add(author, "names no work in „…”");
  }
  EXPECT_TRUE(offenders.None()) << offenders.Text();
}

TEST(LexiconHouseStyle, NoSentenceIsSharedByMoreThanThreeEntries) {
  std::string text;
  for (const auto& [sentence, names] : SharedSentences(ShippedAuthors(), 3)) {
    text += "\n  \"" + Utf16ToUtf8(sentence) + "\" in";
    for (const std::string& name : names) text += " " + name + ";";
  }
  EXPECT_TRUE(text.empty()) << text;
}

}  // namespace
}  // namespace lyravox
