/*
 * Tests ParseLexiconAuthors, which reads tab-separated author text whose first line must be the
 * eight-column header kHeader. One test checks that each data line becomes one record carrying its
 * file line number and its fields, with empty fields kept as empty strings. The other feeds
 * malformed text and expects a std::runtime_error whose message contains the line number and the
 * fault.
 */
#include "lexicon_source/lexicon_authors.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace lyravox {
namespace {

const std::string kHeader = "NEV\tNEMZETISEG\tSZUL_EV\tSZUL_HELY\tELH_EV\tELH_HELY\tTEVEKENYSEG\tLEIRAS\n";

TEST(LexiconAuthorsFile, ReadsEachLineIntoItsFieldsAndKeepsEmptyOnes) {
  const std::vector<TLexiconAuthor> authors = ParseLexiconAuthors(
      kHeader + "Petőfi Sándor\tmagyar\t1823\tKiskőrös\t1849\tSegesvár\tköltő\tElső.\\nMásodik.\n"
                "Homérosz\tógörög\t\t\t\t\tepikus költő\tLeírás\n");
  ASSERT_EQ(authors.size(), 2u);
  EXPECT_EQ(authors[0].Line, 2);
  EXPECT_EQ(authors[0].ElhHely, "Segesvár");
  // The source holds a backslash followed by n, and LexiconDescriptionText turns that pair into a
  // newline.
  EXPECT_EQ(LexiconDescriptionText(authors[0].Leiras), "Első.\nMásodik.");
  EXPECT_EQ(authors[1].Line, 3);
  EXPECT_EQ(authors[1].SzulEv, "");
  EXPECT_EQ(authors[1].Tevekenyseg, "epikus költő");
}

TEST(LexiconAuthorsFile, MalformedLinesAreRefusedNamingTheLine) {
  const std::string row = "A\tmagyar\t1900\tB\t1950\tC\tíró\tLeírás\n";
  struct Case {
    std::string Text;
    std::string Message;  // a part of the error
  };
  const std::vector<Case> cases = {
      {"", "line 1: the file is empty"},
      {"NEV\tNEMZETISEG\n" + row, "line 1: 2 fields, not 8"},
      {"NAME\tNEMZETISEG\tSZUL_EV\tSZUL_HELY\tELH_EV\tELH_HELY\tTEVEKENYSEG\tLEIRAS\n", "line 1: column 1 must be NEV"},
      {kHeader + row + "A\tmagyar\t1900\n", "line 3: 3 fields, not 8"},
      {kHeader + row + "A\tmagyar\t1900\tB\t1950\tC\tíró\tLeírás\tmore\n", "line 3: 9 fields, not 8"},
      {kHeader + "A\tmagyar\t1900\tB\t1950\tC\tíró\tLeírás\r\n", "line 2: carriage return"},
      {kHeader + "A\tmagyar\t1900\tB\t1950\tC\t\xED" "r\xF3\tLe\xEDr\xE1s\n", "line 2: not UTF-8"},
  };
  for (const Case& c : cases) {
    try {
      ParseLexiconAuthors(c.Text);
      ADD_FAILURE() << "accepted: " << c.Message;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace lyravox
