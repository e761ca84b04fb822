// tdbtool sql: the SQL shell run as a user runs it, a process of its own, on a
// database made for each test; its input from operands, a file, a pipe or a terminal.

#include <gtest/gtest.h>
#include <pty.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <regex>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tools/tdbtool_fixture.h"

namespace lyravox {
namespace {

using namespace test;

// tdbtool sql running while the test talks to it: standard input and output are pipes
// (no terminal), stderr a file.
class ShellProcess {
public:
  ShellProcess(const std::vector<std::string>& args, const fs::path& dir) : FErrFile((dir / "stderr.txt").string()) {
    int input[2], output[2];
    EXPECT_EQ(pipe2(input, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(output, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, FErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv{TDBTOOL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers = Argv(argv);
    EXPECT_EQ(posix_spawn(&FPid, pointers[0], &actions, nullptr, pointers.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    FIn = input[1];
    FOut = output[0];
  }
  ~ShellProcess() {
    if (FIn >= 0) close(FIn);
    if (FOut >= 0) close(FOut);
    if (FPid > 0 && waitpid(FPid, nullptr, WNOHANG) == 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
  }

  void Send(const std::string& text) { ASSERT_EQ(write(FIn, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
  void CloseInput() {
    close(FIn);
    FIn = -1;
  }
  void Signal(int number) { kill(FPid, number); }
  // Reads the output until it holds text (true), it ends or a minute passes (false).
  bool WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (FRead.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{FOut, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t got = read(FOut, buffer, sizeof buffer);
      if (got <= 0) return false;
      FRead.append(buffer, static_cast<size_t>(got));
    }
    return true;
  }
  // The exit status once the output has ended: what it printed in all is Output().
  int Finish() {
    while (WaitFor("\x01never printed\x01")) {
    }
    const int status = ExitStatus(FPid);
    FPid = 0;
    return status;
  }
  const std::string& Output() const noexcept { return FRead; }
  std::string Errors() const { return ReadText(FErrFile); }

private:
  std::string FErrFile;
  pid_t FPid = 0;
  int FIn = -1;
  int FOut = -1;
  std::string FRead;
};

class TdbToolSql : public TdbTool {
protected:
  void SetUp() override {
    TdbTool::SetUp();
    Ok({"newtable", FFile, "T", "A:INTEGER", "B:VARCHAR:20"});
    Ok({"newtable", FFile, "K", "N:VARCHAR:10"});
  }
  // The failure line the shell prints for the database.
  std::string Failure(const std::string& reason) const { return "tdbtool: " + FFile + ": " + reason + "\n"; }
};

TEST_F(TdbToolSql, DotCommands) {
  const std::string script = Path("script.sql").string();
  WriteBytes(script, {'.', 't', 'a', 'b', 'l', 'e', 's', '\n'});
  const std::string self = Path("self.sql").string();
  const std::string readSelf = ".read " + self + "\n";
  WriteBytes(self, std::vector<uint8_t>(readSelf.begin(), readSelf.end()));
  const struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string input;
    std::string out;
    std::string err;
  } cases[] = {
      {"tables", {}, ".tables\n", "K\nT\n", ""},
      {"schema of one table", {}, ".schema T\n", "CREATE TABLE \"T\" (A INTEGER, B VARCHAR(20));\n", ""},
      {"schema of all", {}, ".schema\n",
       "CREATE TABLE \"K\" (N VARCHAR(10));\nCREATE TABLE \"T\" (A INTEGER, B VARCHAR(20));\n", ""},
      {"indexes in list mode with a header", {}, ".header on\n.indexes T\n", "index|kind|key|items\n", ""},
      {"indexes in csv mode", {}, ".mode csv\n.indexes T\n", "index,kind,key,items\n", ""},
      {"header off again", {"--header"}, ".header off\n.indexes T\n", "", ""},
      {"quit ends the input", {}, ".quit\n.tables\n", "", ""},
      {"read a file", {}, ".read " + script + "\n", "K\nT\n", ""},
      {"read a file in quotes", {}, ".read \"" + script + "\"\n", "K\nT\n", ""},
      {"read a file that is not there", {}, ".read " + Path("none.sql").string() + "\n", "",
       Failure(Path("none.sql").string() + ": cannot be read")},
      {"a file that reads itself", {}, readSelf, "", Failure(self + ": .read nested too deeply")},
      {"an unknown command", {}, ".nope\n.tables\n", "K\nT\n", Failure("unknown command \".nope\" (see .help)")},
      {"--bail stops at the first failure", {"--bail"}, ".nope\n.tables\n", "",
       Failure("unknown command \".nope\" (see .help)")},
      {"a wrong mode", {}, ".mode tsv\n", "", Failure("usage: .mode list|csv|table")},
      {"a wrong switch", {}, ".timer maybe\n", "", Failure("usage: .timer on|off")},
      {"too many words", {}, ".tables T\n", "", Failure("usage: .tables")},
      {"an unclosed quote", {}, ".read \"a\n", "", Failure(".read \"a: unclosed quote")},
      {"indexes of no table", {}, ".indexes Nope\n", "", Failure("table Nope: table not found")},
      {"schema of no table", {}, ".schema Nope\n", "", Failure("table Nope: table not found")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"sql"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(FFile);
    const ToolRun run = RunWithInput(args, c.input);
    EXPECT_EQ(run.Out, c.out);
    EXPECT_EQ(run.Err, c.err);
    EXPECT_EQ(run.Status, c.err.empty() ? 0 : 1);
  }
  const ToolRun help = RunWithInput({"sql", FFile}, ".help\n");
  EXPECT_NE(help.Out.find(".read FILE"), std::string::npos) << help.Out;
  EXPECT_EQ(help.Status, 0);
}

TEST_F(TdbToolSql, TimerAndPlanFollowEachStatement) {
  const std::string out = Ok({"sql", FFile, ".timer on\n.plan on\nselect a.A from T a, K b where a.A > 1 order by a.A;\n"
                                            ".timer off\n.plan off\nselect A from T;"});
  const std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), 4u) << out;
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("plan: result set \\S+, ordered by A"))) << lines[0];
  // The relations in the order the plan walks them, one a line.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("plan:   \\S+"))) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex("plan:   .*\\S+"))) << lines[2];
  EXPECT_TRUE(std::regex_match(lines[3], std::regex("time: [0-9]+\\.[0-9]{3} s"))) << lines[3];
}

TEST_F(TdbToolSql, CommandLine) {
  // Each operand is a source of its own, run in order.
  EXPECT_EQ(Ok({"sql", FFile, ".tables", ".schema K"}), "K\nT\nCREATE TABLE \"K\" (N VARCHAR(10));\n");
  const std::string fresh = Path("fresh").string();
  const ToolRun missing = Run({"sql", fresh, ".tables"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_TRUE(missing.Err.starts_with("tdbtool: " + fresh + ": ")) << missing.Err;
  EXPECT_FALSE(fs::exists(fresh + ".tdbd"));
  EXPECT_EQ(Ok({"sql", "--create", fresh, ".tables"}), "");
  EXPECT_TRUE(fs::exists(fresh + ".tdbd")) << "a container made with --create";

  const struct Case {
    std::vector<std::string> args;
    std::string err;
  } wrong[] = {
      {{"sql"}, "tdbtool: sql takes FILE [SQL...], not 0 operands (see tdbtool sql --help)\n"},
      {{"sql", "--mode", "tsv", FFile}, "tdbtool: mode must be list, csv or table, not \"tsv\" (see tdbtool sql --help)\n"},
      {{"tables", "--bail", FFile}, "tdbtool: tables takes no --bail (see tdbtool tables --help)\n"},
  };
  for (const Case& c : wrong) {
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, c.err);
  }
  EXPECT_NE(Ok({"sql", "--help"}).find("tdbtool: FILE: error CODE at ROW:COL:"), std::string::npos);
}

TEST_F(TdbToolSql, CtrlCBreaksTheRunningStatementAndTheShellGoesOn) {
  // 120 rows in each of four mentions of T: a walk of 200 million combinations, each
  // tested by a condition over all four, unless it is broken off.
  std::string rows = "A\tB\n";
  for (int i = 1; i <= 120; ++i) rows += std::to_string(i) + "\tx\n";
  const std::string data = Path("t.tsv").string();
  WriteBytes(data, std::vector<uint8_t>(rows.begin(), rows.end()));
  Ok({"load", FFile, "T", data});
  const std::string marker = Path("k.tsv").string();
  const std::string markerRows = "N\nmarker\n";
  WriteBytes(marker, std::vector<uint8_t>(markerRows.begin(), markerRows.end()));
  Ok({"load", FFile, "K", marker});

  ShellProcess shell({"sql", FFile}, FDir);
  shell.Send("select N from K;\n"
             "select a.A from T a, T b, T c, T d where a.A + b.A + c.A + d.A < 0;\n"
             "select N || ' again' from K;\n");
  shell.CloseInput();
  // The first statement has printed its row: the long one runs now or comes next, and
  // either way the break is its.
  ASSERT_TRUE(shell.WaitFor("marker\n")) << shell.Errors();
  shell.Signal(SIGINT);
  EXPECT_EQ(shell.Finish(), 1) << "a statement failed; the shell was not killed";
  EXPECT_EQ(shell.Output(), "marker\nmarker again\n");
  EXPECT_EQ(shell.Errors(), Failure("error 114: operation canceled"));
}

// A table of every kind of value the shell prints, filled by "load": texts with accents,
// a memo of two lines, numbers, a date, a time, a timestamp, a Boolean and a blob.
class TdbToolSqlValues : public TdbToolSql {
protected:
  void SetUp() override {
    TdbToolSql::SetUp();
    Ok({"newtable", FFile, "V", "ID:INTEGER", "NAME:VARCHAR:20", "NOTE:LONGVARCHAR", "AMOUNT:FLOAT:2", "BIG:BIGINT",
        "DAY:DATE", "AT:TIME:4", "STAMP:TIMESTAMP", "OK:BOOLEAN", "PIC:LONGVARBINARY"});
    WriteBytes(Path("pic.bin"), {0x00, 0xFF, 0xD8, 0x41, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0,
                                 0xB0, 0xC0, 0xD0, 0xE0});
    const std::string rows =
        "ID\tNAME\tNOTE\tAMOUNT\tBIG\tDAY\tAT\tSTAMP\tOK\tPIC\n"
        "1\tÁrvíz, \"tűrő\"\tfirst line\\nsecond line\t0.1\t9007199254740993\t2024-02-29\t13:45:07.250\t"
        "1848-03-15 09:00:00\t1\tpic.bin\n"
        "2\t\\N\t\\N\t-2.5\t\\N\t\\N\t\\N\t\\N\t0\t\\N\n";
    WriteBytes(Path("v.tsv"), std::vector<uint8_t>(rows.begin(), rows.end()));
    Ok({"--code-page", "1250", "load", FFile, "V", Path("v.tsv").string()});
  }
  std::string Select(std::vector<std::string> options, const std::string& sql) {
    std::vector<std::string> args{"--code-page", "1250", "sql"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {FFile, sql});
    return Ok(args);
  }
};

constexpr const char* kSelectAll = "select * from V order by ID";
constexpr const char* kFirstRow =
    "Árvíz, \"tűrő\"|first line\nsecond line|0.1|9007199254740993|2024-02-29|13:45:07.250|1848-03-15 09:00:00|TRUE|"
    "X'00FFD841102030405060708090A0B0C0D0E0'";

TEST_F(TdbToolSqlValues, ListAndCsv) {
  const struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string out;
  } cases[] = {
      {"list", {}, std::string("1|") + kFirstRow + "\n2|||-2.5|||||FALSE|\n"},
      {"list with a header and a null text", {"--header", "--null", "NULL"},
       std::string("ID|NAME|NOTE|AMOUNT|BIG|DAY|AT|STAMP|OK|PIC\n1|") + kFirstRow +
           "\n2|NULL|NULL|-2.5|NULL|NULL|NULL|NULL|FALSE|NULL\n"},
      {"csv", {"--mode", "csv"},
       "ID,NAME,NOTE,AMOUNT,BIG,DAY,AT,STAMP,OK,PIC\n"
       "1,\"Árvíz, \"\"tűrő\"\"\",\"first line\nsecond line\",0.1,9007199254740993,2024-02-29,13:45:07.250,"
       "1848-03-15 09:00:00,TRUE,X'00FFD841102030405060708090A0B0C0D0E0'\n"
       "2,,,-2.5,,,,,FALSE,\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Select(c.options, kSelectAll), c.out);
  }
  // Computed values are printed the same way.
  EXPECT_EQ(Select({}, "select AMOUNT * 3, ID + 1 from V where ID = 1"), "0.30000000000000004|2\n");
}

TEST_F(TdbToolSqlValues, TableShortensBlobsAndAlignsMemoLines) {
  EXPECT_EQ(Select({"--mode", "table"}, "select ID, NOTE, PIC from V order by ID"),
            "+----+-------------+---------------------------------------------------+\n"
            "| ID | NOTE        | PIC                                               |\n"
            "+----+-------------+---------------------------------------------------+\n"
            "|  1 | first line  | X'00FFD841102030405060708090A0B0C0'... (18 bytes) |\n"
            "|    | second line |                                                   |\n"
            "|  2 |             |                                                   |\n"
            "+----+-------------+---------------------------------------------------+\n"
            "(2 rows)\n");
}

TEST_F(TdbToolSql, FailuresAreOneLineEachAndTheShellGoesOnUnlessItBails) {
  const std::string input =
      ".tables\n"
      "select A from T;\n"
      "select B\n"
      "  from T wher A = 1;\n"
      "select Nope from T;\n"
      "select N from K;\n";
  const ToolRun goesOn = RunWithInput({"sql", FFile}, input);
  EXPECT_EQ(goesOn.Status, 1);
  EXPECT_EQ(goesOn.Out, "K\nT\n");
  const std::vector<std::string> errors = Lines(goesOn.Err);
  ASSERT_EQ(errors.size(), 2u) << goesOn.Err;
  // The position is where the input has the fault: row 4, column 15 ("wher" is an alias).
  EXPECT_TRUE(errors[0].starts_with("tdbtool: " + FFile + ": error 56 at 4:15: ")) << errors[0];
  EXPECT_TRUE(errors[1].starts_with("tdbtool: " + FFile + ": error ")) << errors[1];
  EXPECT_EQ(errors[1].find(" at "), std::string::npos) << "no position for an error that has none: " << errors[1];

  const ToolRun bails = RunWithInput({"sql", "--bail", FFile}, input);
  EXPECT_EQ(bails.Status, 1);
  EXPECT_EQ(bails.Out, "K\nT\n");
  EXPECT_EQ(Lines(bails.Err).size(), 1u) << bails.Err;

  // An operand's statements are positioned in the operand.
  const ToolRun operand = Run({"sql", FFile, "select 1 from T; select from T"});
  EXPECT_TRUE(operand.Err.starts_with("tdbtool: " + FFile + ": error 56 at 1:25: ")) << operand.Err;
}

// The shell on a terminal of its own, as a user types at it.
class TerminalShell {
public:
  TerminalShell(const std::string& file, const fs::path& home) {
    FPid = forkpty(&FMaster, nullptr, nullptr, nullptr);
    if (FPid == 0) {
      setenv("HOME", home.c_str(), 1);
      execl(TDBTOOL_PATH, TDBTOOL_PATH, "sql", file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    EXPECT_GT(FPid, 0) << "no pseudo-terminal";
  }
  ~TerminalShell() {
    if (FMaster >= 0) close(FMaster);
    if (FPid > 0 && waitpid(FPid, nullptr, WNOHANG) == 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
  }
  void Type(const std::string& keys) { ASSERT_EQ(write(FMaster, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
  // What the terminal shows from now until it shows text (empty when it never does
  // within a minute).
  std::string WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (FScreen.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{FMaster, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) < 0) return {};
      char buffer[4096];
      const ssize_t got = read(FMaster, buffer, sizeof buffer);
      if (got <= 0) return {};
      FScreen.append(buffer, static_cast<size_t>(got));
    }
    const size_t end = FScreen.find(text) + text.size();
    std::string shown = FScreen.substr(0, end);
    FScreen.erase(0, end);
    return shown;
  }
  // Waits for the prompt and then for the editor to take keys one by one: it draws the
  // prompt before it leaves the terminal's line mode, and a Ctrl+D typed in line mode
  // would end a line being cooked, never reaching the editor. False when either does
  // not come within a minute.
  bool WaitForPrompt(const std::string& prompt) {
    if (WaitFor(prompt).empty()) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    termios mode{};
    while (tcgetattr(FMaster, &mode) == 0 && (mode.c_lflag & ICANON) != 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  int Finish() {
    while (!WaitFor("\x01never shown\x01").empty()) {
    }
    const int status = ExitStatus(FPid);
    FPid = 0;
    return status;
  }

private:
  int FMaster = -1;
  pid_t FPid = 0;
  std::string FScreen;
};

TEST_F(TdbToolSql, OnATerminalItPromptsEditsAndKeepsAHistory) {
  TerminalShell terminal(FFile, FDir);
  ASSERT_TRUE(terminal.WaitForPrompt("sql> "));
  // A statement over two lines asks for its continuation.
  terminal.Type("select A\r");
  EXPECT_TRUE(terminal.WaitForPrompt("...> "));
  // Ctrl+C drops what was typed: the next prompt begins afresh.
  terminal.Type("\x03");
  EXPECT_TRUE(terminal.WaitForPrompt("^C\r\nsql> "));
  // A Ctrl+C that comes while the shell takes in a line, before it waits for the next
  // key, is not lost: it drops the begun statement all the same.
  terminal.Type("select A\r");
  terminal.Type("\x03");
  EXPECT_TRUE(terminal.WaitForPrompt("^C\r\nsql> "));
  // The default mode on a terminal is a table.
  terminal.Type("select N from K;\r");
  EXPECT_TRUE(terminal.WaitForPrompt("(0 rows)\r\nsql> "));
  // Line editing: Ctrl+A goes to the start of the line.
  terminal.Type("ables\x01.t\r");
  EXPECT_TRUE(terminal.WaitForPrompt("K\r\nT\r\nsql> "));
  terminal.Type("\x04");
  EXPECT_EQ(terminal.Finish(), 0);
  const std::string history = ReadText(FDir / ".tdbtool_history");
  // The file keeps blanks as \040.
  EXPECT_NE(history.find("select\\040N\\040from\\040K;"), std::string::npos) << history;
  EXPECT_NE(history.find(".tables"), std::string::npos) << history;
}

}  // namespace
}  // namespace lyravox
