/*
 * Checks that the statement reader cuts SQL text into statements at semicolons outside quotes and
 * comments, and takes a dot command only on a line of its own. Each piece carries the 1-based row
 * and column where it starts, counted in characters, without its semicolon or leading comments.
 * Every case is run twice, once fed whole and once byte by byte, and both runs must give the same
 * pieces. A second test covers InStatement and Discard.
 */
#include "tdbtool/sql_statement_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lyravox {
namespace {

using TKind = TTdbToolSqlInput::TKind;

// A piece as the tests write it: "S row:col text" or "D row:col text".
std::string Shown(const TTdbToolSqlInput& input) {
  // "S" marks a statement and "D" a dot command, whose text lacks the dot.
  return std::string(input.Kind == TKind::Statement ? "S " : "D ") + std::to_string(input.Start.Row) + ":" +
         std::to_string(input.Start.Column) + " " + input.Text;
}

// Next answers nothing while no piece is complete, so a statement fed only in part stays in the
// reader.
std::vector<std::string> Drain(TTdbToolSqlStatementReader& reader) {
  std::vector<std::string> pieces;
  while (std::optional<TTdbToolSqlInput> input = reader.Next()) pieces.push_back(Shown(*input));
  return pieces;
}

TEST(SqlStatementReader, CutsStatementsAtSemicolonsOutsideQuotesAndComments) {
  const struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"two on a line", "select 1; select 2;", {"S 1:1 select 1", "S 1:11 select 2"}},
      {"a string", "select ';' from t;", {"S 1:1 select ';' from t"}},
      {"a doubled quote", "select 'it''s; here';", {"S 1:1 select 'it''s; here'"}},
      {"a quoted name", "select \"a;b\" from t; select 2", {"S 1:1 select \"a;b\" from t", "S 1:22 select 2"}},
      {"a name in brackets", "select [a;b] from t;", {"S 1:1 select [a;b] from t"}},
      {"a line comment", "select 1 -- a; b\n, 2;", {"S 1:1 select 1 -- a; b\n, 2"}},
      {"a comment with slashes", "select 1 // a;b\n;", {"S 1:1 select 1 // a;b"}},
      {"a block comment", "select /* ; \n ; */ 1;", {"S 1:1 select /* ; \n ; */ 1"}},
      {"a comment before the statement", "/* lead; */ select 1;", {"S 1:13 select 1"}},
      {"empty statements", ";;  ;\n;", {}},
      {"only comments", "-- nothing; here\n/* nor; here */\n", {}},
      {"over lines", "select\n  a\nfrom t;\n\n  select 2;", {"S 1:1 select\n  a\nfrom t", "S 5:3 select 2"}},
      {"no final semicolon", "select 1;\nselect 2", {"S 1:1 select 1", "S 2:1 select 2"}},
      {"an unclosed string runs to the end", "select 'open;\n", {"S 1:1 select 'open;"}},
      {"characters, not bytes", "select 'őű'; select 2;", {"S 1:1 select 'őű'", "S 1:14 select 2"}},
      {"dot commands on lines of their own",
       ".tables\nselect 1;\n  .mode csv  \n.read \"a b.sql\"\n",
       {"D 1:1 tables", "S 2:1 select 1", "D 3:3 mode csv", "D 4:1 read \"a b.sql\""}},
      {"a dot inside a statement is SQL", "select 1\n.tables\n;", {"S 1:1 select 1\n.tables"}},
      {"a dot after a comment line", "-- note\n.tables\n", {"D 2:1 tables"}},
      {"a dot inside a block comment", "/*\n.tables\n*/ select 1;", {"S 3:4 select 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTdbToolSqlStatementReader whole;
    whole.Add(c.text);
    whole.Finish();
    EXPECT_EQ(Drain(whole), c.pieces);
    // Input arriving in bits (a pipe, a terminal) is cut the same way.
    TTdbToolSqlStatementReader bytewise;
    std::vector<std::string> pieces;
    for (const char byte : c.text) {
      bytewise.Add(std::string_view(&byte, 1));
      for (std::string& piece : Drain(bytewise)) pieces.push_back(std::move(piece));
    }
    // Finish releases the text left without a closing semicolon, such as a final statement or an
    // unclosed string.
    bytewise.Finish();
    for (std::string& piece : Drain(bytewise)) pieces.push_back(std::move(piece));
    EXPECT_EQ(pieces, c.pieces) << "byte by byte";
  }
}

TEST(SqlStatementReader, TellsABegunStatementAndDropsItOnDiscard) {
  TTdbToolSqlStatementReader reader;
  reader.Add("-- a comment only\n");
  EXPECT_FALSE(reader.InStatement());
  // The quote opens a string that holds the semicolon, so no statement ends here.
  reader.Add("select 'a;\n");
  EXPECT_TRUE(reader.InStatement());
  EXPECT_FALSE(reader.Next()) << "the statement is not complete";
  reader.Discard();
  EXPECT_FALSE(reader.InStatement());
  // The dropped statement's open quote is gone with it.
  reader.Add("select 2;\n");
  // The row is 3 because rows are counted over all text added, the discarded line included: the
  // comment is row 1, the dropped statement row 2.
  EXPECT_EQ(Drain(reader), std::vector<std::string>{"S 3:1 select 2"});
  EXPECT_FALSE(reader.InStatement());
}

}  // namespace
}  // namespace lyravox
