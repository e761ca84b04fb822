// The shell's dot commands: a line beginning with "." names one, its arguments after
// it, separated by blanks; an argument in double quotes may hold blanks.

#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/text/utf16.h"
#include "sql/statements/create_table_text.h"
#include "tdbtool/sql_shell.h"
#include "tdbtool/table_reader.h"
#include "tdbtool/tool_error.h"

namespace lyravox {

namespace {

// .read files nested in each other: a file that reads itself stops here.
constexpr int kMaxReadDepth = 16;

// The text .help prints. Its command column is aligned by hand, so a new entry must keep the
// alignment.
constexpr std::string_view kHelp =
    ".tables               the tables of the database\n"
    ".schema [TABLE]       CREATE TABLE statements of the tables\n"
    ".indexes TABLE        the indexes of a table: name, kind, key, items\n"
    ".mode list|csv|table  how rows are printed\n"
    ".header on|off        a header line in list mode\n"
    ".timer on|off         the time each statement takes\n"
    ".plan on|off          how each query finds its rows\n"
    ".read FILE            run the statements of a file\n"
    ".help                 these commands\n"
    ".quit                 end the shell\n"
    "Statements end with \";\"; Ctrl+C breaks off the running statement.\n";

// The words of a dot command; nullopt for an unclosed quote.
std::optional<std::vector<std::string>> Words(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    // A quoted word runs to the next double quote, with no escape for a quote inside it. "a b"
    // becomes the single word a b, without the quotes.
    if (text[i] == '"') {
      const size_t end = text.find('"', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      word = text.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      while (i < text.size() && text[i] != ' ' && text[i] != '\t') word += text[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

// Writes the exact bytes of the view and adds no line feed.
void Print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

void TTdbToolSqlShell::RunDotCommand(const TTdbToolSqlInput& input) {
  const std::optional<std::vector<std::string>> words = Words(input.Text);
  if (!words) return Fail("." + input.Text + ": unclosed quote");
  // A line of only blanks after the dot yields no words.
  if (words->empty()) return Fail("\".\" names no command (see .help)");
  const std::string& name = words->front();
  const std::vector<std::string> args(words->begin() + 1, words->end());
  // takes checks the argument count and prints the usage line itself, so each branch just returns
  // when it is false. An empty usage gives ".quit" with no trailing blank.
  const auto takes = [&](size_t least, size_t most, const char* usage) {
    if (args.size() >= least && args.size() <= most) return true;
    Fail("usage: ." + name + (*usage ? " " : "") + usage);
    return false;
  };
  // on|off into flag; false (reported) for another word.
  const auto onOff = [&](bool& flag) {
    if (!takes(1, 1, "on|off")) return;
    // The flag keeps its value when the word is neither on nor off.
    if (args[0] == "on" || args[0] == "off")
      flag = args[0] == "on";
    else
      Fail("usage: ." + name + " on|off");
  };

  try {
    // exit also works for quit, and headers for header, though .help lists neither.
    if (name == "quit" || name == "exit") {
      if (takes(0, 0, "")) FQuit = true;
    } else if (name == "help") {
      if (takes(0, 0, "")) Print(kHelp);
    } else if (name == "tables") {
      if (!takes(0, 0, "")) return;
      std::string text;
      for (const std::u16string& table : FDatabase.TableNames()) text += Utf16ToUtf8(table) + "\n";
      Print(text);
    } else if (name == "schema") {
      if (!takes(0, 1, "[TABLE]")) return;
      std::vector<std::u16string> tables;
      if (args.empty())
        tables = FDatabase.TableNames();
      else
        tables.push_back(TdbToolTableName(args[0]));
      // Each table goes through PrintSchema, which reports its own ETdbToolError, so one table
      // that cannot be opened does not hide the rest.
      for (const std::u16string& table : tables) PrintSchema(table);
    } else if (name == "indexes") {
      if (!takes(1, 1, "TABLE")) return;
      std::vector<TTdbToolSqlRow> rows;
      {
        // The table object lives only for this block, which ends before the writer prints
        // anything.
        TTdbToolTable table(FDatabase, TdbToolTableName(args[0]), Utf8ToUtf16(FPassword));
        // An index without an item count gets NULL for both key and items, which the writer shows
        // as its null text.
        for (const TTdbToolIndex& index : table.Indexes())
          rows.push_back({Utf16ToUtf8(index.Name), index.Kind,
                          index.Items ? std::optional<std::string>(Utf16ToUtf8(index.Key)) : std::nullopt,
                          index.Items ? std::optional<std::string>(std::to_string(*index.Items)) : std::nullopt});
      }
      // The second field, true, marks items as numeric, so table mode right-aligns it.
      TTdbToolSqlResultWriter writer(FOutput, {{"index"}, {"kind"}, {"key"}, {"items", true}}, stdout);
      for (const TTdbToolSqlRow& row : rows) writer.AddRow(row);
      writer.Finish();
    } else if (name == "mode") {
      if (!takes(1, 1, "list|csv|table")) return;
      if (const std::optional<TTdbToolSqlMode> mode = ParseSqlShellMode(args[0]))
        FOutput.Mode = *mode;
      else
        Fail("usage: .mode list|csv|table");
    } else if (name == "header" || name == "headers") {
      onOff(FOutput.Header);
    } else if (name == "timer") {
      onOff(FTimer);
    } else if (name == "plan") {
      onOff(FPlan);
    } else if (name == "read") {
      if (takes(1, 1, "FILE")) ReadFile(args[0]);
    } else {
      Fail("unknown command \"." + name + "\" (see .help)");
    }
  } catch (const std::runtime_error& error) {
    // The tool's failures (ETdbToolError, ETdbToolUsageError) are whole lines already.
    ++FFailures;
    // stdout is flushed before the message goes to stderr, so on one terminal the message follows
    // the output printed so far.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", error.what());
  }
  // Flushed after every command, so its output comes before anything the shell writes next.
  std::fflush(stdout);
}

// A table that cannot be opened is reported, and the others are shown all the same.
void TTdbToolSqlShell::PrintSchema(const std::u16string& tableName) {
  try {
    const TTdbBaseTable& table = FDatabase.OpenTable(tableName, Utf8ToUtf16(FPassword), 0);
    Print(Utf16ToUtf8(TdbCreateTableText(table)) + ";\n");
  } catch (const ETdbToolError& error) {
    ++FFailures;
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", error.what());
  }
}

void TTdbToolSqlShell::ReadFile(const std::string& fileName) {
  // FReadDepth counts the .read commands now running. Refusing at kMaxReadDepth ends a file that
  // reads itself, instead of recursing without end.
  if (FReadDepth >= kMaxReadDepth) return Fail(fileName + ": .read nested too deeply");
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return Fail(fileName + ": cannot be read");
  std::ostringstream text;
  // The whole file is read into memory before any statement runs, in binary mode so its line ends
  // reach RunText unchanged.
  text << in.rdbuf();
  ++FReadDepth;
  RunText(text.str());
  --FReadDepth;
}

}  // namespace lyravox
