/*
 * Checks what the result writer prints in list, CSV and table modes, and that mode names parse.
 * Printed feeds a writer the shared three columns and the rows of a case and returns the whole
 * output, captured through an in-memory stream, so each case compares one exact string. The
 * settings are given as mode, header flag and null text, in that order.
 */
#include "tdbtool/sql_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace lyravox {
namespace {

// What the writer prints for those rows.
std::string Printed(const TTdbToolSqlOutputSettings& settings, const std::vector<TTdbToolSqlColumn>& columns,
                    const std::vector<TTdbToolSqlRow>& rows) {
  char* buffer = nullptr;
  size_t size = 0;
  // The stream grows a malloc'd buffer; buffer and size hold the text only once the stream is
  // flushed or closed.
  std::FILE* out = open_memstream(&buffer, &size);
  {
    // The writer sits in its own scope, so it is destroyed before the stream under it is closed.
    TTdbToolSqlResultWriter writer(settings, columns, out);
    for (const TTdbToolSqlRow& row : rows) writer.AddRow(row);
    writer.Finish();
  }
  // Closing sets buffer and size for the last time; the buffer then belongs to the caller, hence
  // the free.
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// Only ID carries the flag, and only ID is right-aligned in the table cases; the first row's NOTE
// is null.
const std::vector<TTdbToolSqlColumn> kColumns{{"ID", true}, {"NAME"}, {"NOTE"}};
const std::vector<TTdbToolSqlRow> kRows{
    {"1", "Ady, Endre", std::nullopt},
    {"12", "say \"hi\"", "two\nlines"},
};

TEST(SqlOutput, PrintsEachModeAsDocumented) {
  using enum TTdbToolSqlMode;
  // In the table case each column is as wide as its widest line: NAME is 10 for "Ady, Endre", and
  // NOTE is 5 for "lines", since a value with a line break takes one table line per part.
  const struct Case {
    const char* name;
    TTdbToolSqlOutputSettings settings;
    std::vector<TTdbToolSqlRow> rows;
    std::string printed;
  } cases[] = {
      {"list", {List, false, ""}, kRows, "1|Ady, Endre|\n12|say \"hi\"|two\nlines\n"},
      {"list with header and a null text", {List, true, "NULL"}, kRows,
       "ID|NAME|NOTE\n1|Ady, Endre|NULL\n12|say \"hi\"|two\nlines\n"},
      {"list without rows", {List, true, ""}, {}, "ID|NAME|NOTE\n"},
      {"csv quotes what needs it and always has a header", {Csv, false, ""}, kRows,
       "ID,NAME,NOTE\n1,\"Ady, Endre\",\n12,\"say \"\"hi\"\"\",\"two\nlines\"\n"},
      {"table", {Table, false, "-"}, kRows,
       "+----+------------+-------+\n"
       "| ID | NAME       | NOTE  |\n"
       "+----+------------+-------+\n"
       "|  1 | Ady, Endre | -     |\n"
       "| 12 | say \"hi\"   | two   |\n"
       "|    |            | lines |\n"
       "+----+------------+-------+\n"
       "(2 rows)\n"},
      {"table without rows", {Table, false, ""}, {},
       "+----+------+------+\n"
       "| ID | NAME | NOTE |\n"
       "+----+------+------+\n"
       "(0 rows)\n"},
      {"table aligns by characters, not bytes", {Table, false, ""}, {{"7", "Őz", ""}},
       "+----+------+------+\n"
       "| ID | NAME | NOTE |\n"
       "+----+------+------+\n"
       "|  7 | Őz   |      |\n"
       "+----+------+------+\n"
       "(1 row)\n"},
  };
  for (const Case& c : cases) {
    // Names the failing case in the report.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Printed(c.settings, kColumns, c.rows), c.printed);
  }
}

// Names match case-sensitively, so "Table" is refused, as is an empty name.
TEST(SqlOutput, ReadsTheModeNames) {
  EXPECT_EQ(ParseSqlShellMode("list"), TTdbToolSqlMode::List);
  EXPECT_EQ(ParseSqlShellMode("csv"), TTdbToolSqlMode::Csv);
  EXPECT_EQ(ParseSqlShellMode("table"), TTdbToolSqlMode::Table);
  EXPECT_EQ(ParseSqlShellMode("Table"), std::nullopt);
  EXPECT_EQ(ParseSqlShellMode(""), std::nullopt);
}

}  // namespace
}  // namespace lyravox
