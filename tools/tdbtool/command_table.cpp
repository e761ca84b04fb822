/*
 * Holds the command table as a compile-time array of sixteen entries, each with its id, name,
 * operand text, minimum and maximum operand counts, option bits, one-line summary and help
 * paragraph, and builds the help texts from it. A lookup by name searches that array. A synopsis
 * is made from the name, one bracketed item for each option bit set, and the operand text. The
 * general usage lists every synopsis with its summary in an aligned column. The per-command usage
 * adds the description and option lines. Both usage texts end with the same global options and
 * exit-status notes.
 */
#include "tdbtool/command_table.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace lyravox {

namespace {

using enum TTdbToolCommandId;

// Fields are in the order of TTdbToolCommandInfo: id, name, operands, minimum and maximum operand
// counts (FILE included, so ls takes 1 or 2), option bits, summary, description. The entries
// appear in "tdbtool --help" in this order. SIZE_MAX as the maximum means an operand count can
// never exceed it, so newtable and sql have no upper limit. Every description ends in a newline,
// because TdbToolCommandUsage appends the next block directly after it.
constexpr std::array<TTdbToolCommandInfo, 16> kCommands{{
    {Create, "create", "FILE", 1, 1, kToolOptionForce,
     "create a new, empty container",
     "Writes a new, empty container at FILE. An existing file is left alone unless\n"
     "--force is given; a container that another process has open is never replaced.\n"},
    {Info, "info", "FILE", 1, 1, 0,
     "show the header figures: tiles, free list, root directory, members",
     "Shows the file size, format version, tile size, tile count, free tiles, head of\n"
     "the free list, size and entries of the root directory, change counter and the\n"
     "number of member files and directories.\n"},
    {Ls, "ls", "FILE [DIR]", 1, 2, kToolOptionRecursive,
     "list a directory: name, size, first tile, created, modified",
     "Lists the entries of DIR (default: the root directory), one a line: name, size\n"
     "in bytes or <DIR>, first tile (- when none), creation and modification time in\n"
     "local time. With -R the whole tree below DIR is listed, each entry with its path.\n"
     "When DIR names a member file, that one entry is listed.\n"},
    {Put, "put", "FILE NAME SRC", 3, 3, 0,
     "import the file SRC as member NAME, creating or replacing it",
     "Copies the operating-system file SRC into the container as member NAME. The\n"
     "copy is written under a temporary name and takes NAME only when it is complete,\n"
     "so other users of the container see the old member or the whole new one, never\n"
     "a part. The directory of NAME must exist.\n"},
    {Get, "get", "FILE NAME DEST", 3, 3, 0,
     "export member NAME to the file DEST, byte for byte",
     "Copies member NAME out of the container into the operating-system file DEST\n"
     "(into DEST/NAME when DEST is a directory). The copy is one consistent view of\n"
     "the member; DEST is replaced only when the copy is complete.\n"},
    {Rm, "rm", "FILE NAME", 2, 2, 0,
     "delete a member file or an empty directory",
     "Deletes member NAME; its tiles go to the free list. A directory is deleted only\n"
     "when it is empty.\n"},
    {Mv, "mv", "FILE OLD NEW", 3, 3, 0,
     "rename a member file or directory within its directory",
     "Renames OLD to NEW. Both must lie in the same directory; NEW may also be given\n"
     "as a bare name.\n"},
    {Mkdir, "mkdir", "FILE DIR", 2, 2, 0,
     "create a directory; its parent must exist",
     "Creates the directory DIR. Missing parent directories are not created.\n"},
    {Check, "check", "FILE", 1, 1, 0,
     "check every tile chain; exit 1 when there are defects",
     "Checks that every tile is on exactly one chain and every chain is as long as its\n"
     "file. Prints one defect a line as PATH: MESSAGE, then the number of defects, and\n"
     "exits with 1 when there is any. The check needs the container to itself.\n"},
    {Compress, "compress", "FILE", 1, 1, 0,
     "rewrite the container without free tiles; keeps a .bak copy",
     "Rewrites the container without its free tiles. The original is kept beside it\n"
     "with .bak before the extension (Data.tdbd -> Data.bak.tdbd). Needs the container\n"
     "to itself.\n"},
    {Tables, "tables", "FILE", 1, 1, kToolOptionPassword,
     "list the tables: organisation, level, records, columns, encryption",
     "Lists the tables of the database FILE (a container: its .tdbt members in the root\n"
     "directory; a directory: its .tdbt files), one a line: name, file organisation\n"
     "(heap or B+ tree), level, record count, column count and encryption. A table that\n"
     "cannot be opened shows why instead.\n"},
    {Dump, "dump", "FILE TABLE", 2, 2, kToolOptionCsv | kToolOptionPassword | kToolOptionBlobs | kToolOptionOrder,
     "print a table's structure and rows",
     "Prints the structure of TABLE (level, organisation, encryption, record count and\n"
     "size, and each column's name, type, size and position), then every record, one\n"
     "field a line. Memo fields show their text, blob fields their blob type and size,\n"
     "NULL fields (null). Texts are read in the code page of --code-page. Records come\n"
     "in file order, or with --order in the order of the columns given, walked along a\n"
     "temporary index as a browse of the table is (the database must be writable).\n"},
    {Indexes, "indexes", "FILE TABLE", 2, 2, kToolOptionPassword,
     "list a table's indexes: name, kind, key, items",
     "Lists the indexes TABLE keeps, one a line: name, kind (user, temporary, link or\n"
     "constraint, and unique), the key as columns in order (\"-\" for descending), and\n"
     "the number of items.\n"},
    {NewTable, "newtable", "FILE TABLE COLUMN:TYPE[:SIZE]...", 3, SIZE_MAX, 0,
     "create a table with the columns given",
     "Creates TABLE (its .tdbt file and, when its columns need them, its memo and blob\n"
     "files) in the database FILE: a container, or a directory holding tables. A\n"
     "container that does not exist is created (FILE without an extension gets .tdbd).\n"
     "Each column is NAME:TYPE or NAME:TYPE:SIZE, the type by its SQL name:\n"
     "  VARCHAR:N, CHAR:N        text of at most N characters in the code page\n"
     "  VARWCHAR:N, WCHAR:N      Unicode text of at most N characters\n"
     "  LONGVARCHAR, LONGVARWCHAR   text of any length (memo)\n"
     "  LONGVARBINARY            bytes of any length (blob)\n"
     "  INTEGER, SMALLINT, BYTE, BIGINT, BOOLEAN   whole numbers (BOOLEAN 0 or 1)\n"
     "  FLOAT[:D], DOUBLE, REAL, DECIMAL   a double shown with D decimals (default 4)\n"
     "  DATE, TIME[:P], TIMESTAMP   P: 2 minutes, 3 seconds, 4 milliseconds\n"
     "  GUID, AUTOINC[:FIRST]    a GUID; record numbers the table hands out\n"
     "Every column but AUTOINC takes NULL. The table is a level 6 heap table without\n"
     "encryption.\n"},
    {Load, "load", "FILE TABLE DATA.tsv", 3, 3, kToolOptionPassword,
     "append the rows of a UTF-8 TSV file to a table",
     "Appends the rows of DATA.tsv to TABLE. The first line names the columns, tab\n"
     "between names, in any order; every column of the table must be there (an AUTOINC\n"
     "column may be left out, and is then numbered by the table). Each further line is\n"
     "one row. In a value \\N alone is NULL, \\n a line break, \\t a tab, \\\\ a\n"
     "backslash. Values are written as dump shows them; texts are stored in the code\n"
     "page of --code-page and must fit their column; a LONGVARBINARY value names a file\n"
     "(relative to the folder of DATA.tsv) whose bytes become the blob.\n"
     "The whole file is checked first: a value that does not fit is reported with its\n"
     "line and column and nothing is written. Other users of the table wait while the\n"
     "rows are written; should a row fail to be written, the rows written before it are\n"
     "removed again. Either every row is loaded or none.\n"},
    {Sql, "sql", "FILE [SQL...]", 1, SIZE_MAX,
     kToolOptionCreate | kToolOptionPassword | kToolOptionMode | kToolOptionHeader | kToolOptionNull | kToolOptionBail,
     "run SQL statements on a database, or an interactive SQL shell",
     "Runs the SQL statements of each SQL operand (one may hold several) on the database\n"
     "FILE, or, without operands, those read from standard input. A statement ends at a\n"
     "\";\" outside quotes and comments; a line that begins with \".\" is a dot command.\n"
     "On a terminal the shell prompts, with line editing and history; Ctrl+C breaks off\n"
     "the running statement (or clears the line), and \".quit\" or Ctrl+D ends it.\n"
     "Rows are printed in list mode (fields joined by \"|\"; the default when output is\n"
     "not a terminal), csv mode (RFC 4180, with a header line) or table mode (aligned\n"
     "columns; the default on a terminal). Values: integers in decimal, floats as the\n"
     "shortest text that reads back the same, dates YYYY-MM-DD, times HH:MM:SS,\n"
     "timestamps YYYY-MM-DD HH:MM:SS, TRUE and FALSE, memo texts whole, blobs X'hex'.\n"
     "A failed statement is one line on stderr, \"tdbtool: FILE: error CODE at ROW:COL:\n"
     "MESSAGE\" (the row and column in the input, when the error has them); the shell\n"
     "goes on unless --bail is given, and exits with 1 when any statement failed.\n"
     "Dot commands:\n"
     "  .tables               the tables of the database\n"
     "  .schema [TABLE]       CREATE TABLE statements of the tables\n"
     "  .indexes TABLE        the indexes of a table: name, kind, key, items\n"
     "  .mode list|csv|table  how rows are printed\n"
     "  .header on|off        a header line in list mode\n"
     "  .timer on|off         the time each statement takes\n"
     "  .plan on|off          how each query finds its rows\n"
     "  .read FILE            run the statements of a file\n"
     "  .help                 these commands\n"
     "  .quit                 end the shell\n"},
}};

// Ends both TdbToolUsage and TdbToolCommandUsage, so the exit-status rules are shown once per help
// text.
constexpr std::string_view kFileNotes =
    "Member paths use \\ or / between components. Exit status: 0 success, 1 failure\n"
    "(or defects found by check), 2 wrong command line.\n";

// The options that every command accepts. Both usage texts list them, so they are kept here and
// not repeated in each command's option bits.
constexpr std::string_view kGlobalOptions =
    "  --code-page N   code page of member names and table texts: 1252 (default) or\n"
    "                  1250\n"
    "  -h, --help      show help\n"
    "  --              end of options: what follows are operands\n";

}  // namespace

// The span refers to the static array, so it stays valid for the whole program run.
std::span<const TTdbToolCommandInfo> TdbToolCommands() { return kCommands; }

const TTdbToolCommandInfo* FindTdbToolCommand(std::string_view name) {
  // A linear search with exact, case-sensitive comparison. The names in the table are all
  // different, so the first match is the only one. The returned pointer points into the static
  // array and never dangles.
  const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                  [&](const TTdbToolCommandInfo& command) { return command.Name == name; });
  return found == kCommands.end() ? nullptr : &*found;
}

// The options appear in bit order, whatever order the user types them in. For example, dump (csv,
// password, blobs and order bits) gives "dump [--csv] [--password KEY] [--blobs DIR] [--order
// COL[,-COL...]] FILE TABLE", which is 78 characters long.
std::string TdbToolCommandSynopsis(const TTdbToolCommandInfo& command) {
  std::string text(command.Name);
  if (command.Options & kToolOptionForce) text += " [--force]";
  if (command.Options & kToolOptionRecursive) text += " [-R]";
  if (command.Options & kToolOptionCsv) text += " [--csv]";
  if (command.Options & kToolOptionPassword) text += " [--password KEY]";
  if (command.Options & kToolOptionBlobs) text += " [--blobs DIR]";
  if (command.Options & kToolOptionOrder) text += " [--order COL[,-COL...]]";
  if (command.Options & kToolOptionCreate) text += " [--create]";
  if (command.Options & kToolOptionMode) text += " [--mode list|csv|table]";
  if (command.Options & kToolOptionHeader) text += " [--header]";
  if (command.Options & kToolOptionNull) text += " [--null TEXT]";
  if (command.Options & kToolOptionBail) text += " [--bail]";
  // The separating space is always added. Every entry has non-empty operands, so no synopsis ends
  // in a bare space.
  text += ' ';
  text += command.Operands;
  return text;
}

std::string TdbToolUsage() {
  std::string text =
      "usage: tdbtool [--code-page N] COMMAND ARGUMENTS...\n"
      "       tdbtool help [COMMAND]   or   tdbtool COMMAND --help\n"
      "\n"
      "Works with single-file containers (.tdbd) and the tables of databases (a\n"
      "container or a directory of table files) while other programs use them.\n"
      "\n"
      "Commands:\n";
  // The descriptions line up after the synopses; one too long to wait for is followed
  // by its description at once.
  constexpr size_t kMaxAlignedSynopsis = 48;
  // Only synopses of at most kMaxAlignedSynopsis characters set the column. With the table as it
  // stands, newtable and load are the longest such synopses at 41 characters each. Dump (78
  // characters) and sql are longer and do not widen the column for the others.
  size_t width = 0;
  for (const TTdbToolCommandInfo& command : kCommands) {
    const size_t size = TdbToolCommandSynopsis(command).size();
    if (size <= kMaxAlignedSynopsis) width = std::max(width, size);
  }
  for (const TTdbToolCommandInfo& command : kCommands) {
    const std::string synopsis = TdbToolCommandSynopsis(command);
    // The padding is max(width, size) - size + 2. The max keeps this unsigned subtraction from
    // wrapping when a synopsis is longer than width. "put FILE NAME SRC" (17) gets 41 - 17 + 2 =
    // 26 spaces. Dump (78) gets 78 - 78 + 2 = 2 spaces, so its summary follows at once.
    text += "  " + synopsis + std::string(std::max(width, synopsis.size()) - synopsis.size() + 2, ' ');
    text += command.Summary;
    text += '\n';
  }
  // The global options and notes come after the command list, each block set off by a blank line.
  text += "\nOptions:\n";
  text += kGlobalOptions;
  text += '\n';
  text += kFileNotes;
  return text;
}

// Builds the per-command help: the usage line with its synopsis, a blank line, the description,
// then the options of this command, then the options that every command shares.
std::string TdbToolCommandUsage(const TTdbToolCommandInfo& command) {
  std::string text = "usage: tdbtool [--code-page N] " + TdbToolCommandSynopsis(command) + "\n\n";
  // The description ends in a newline, so the blank line added before the option block separates
  // them cleanly.
  text += command.Description;
  std::string options;
  if (command.Options & kToolOptionForce) options += "  --force         replace an existing file\n";
  if (command.Options & kToolOptionRecursive) options += "  -R              list the whole tree\n";
  if (command.Options & kToolOptionCsv)
    options += "  --csv           only the rows, as comma-separated values in UTF-8 with a\n"
               "                  header line of column names; NULL is an empty field\n";
  if (command.Options & kToolOptionPassword)
    options += "  --password KEY  the key of an enciphered table\n";
  if (command.Options & kToolOptionBlobs)
    options += "  --blobs DIR     also write each blob value to DIR/RECORD-COLUMN.jpg (a JPEG\n"
               "                  image) or .bin, without its blob type\n";
  if (command.Options & kToolOptionOrder)
    options += "  --order COLS    the records in the order of these columns, separated by\n"
               "                  commas; a column with \"-\" before it descending\n";
  if (command.Options & kToolOptionCreate)
    options += "  --create        a new, empty container when FILE does not exist\n";
  if (command.Options & kToolOptionMode)
    options += "  --mode MODE     list, csv or table\n";
  if (command.Options & kToolOptionHeader) options += "  --header        a header line in list mode\n";
  if (command.Options & kToolOptionNull) options += "  --null TEXT     how NULL is shown (default: nothing)\n";
  if (command.Options & kToolOptionBail) options += "  --bail          stop at the first statement that fails\n";
  // The option block and its blank line appear only when the command has at least one option bit.
  // For example, info, rm and mkdir have none and go straight to the shared options.
  if (!options.empty()) text += "\n" + options;
  // Each command's help repeats the global options and exit-status notes, so it can be read on its
  // own.
  text += "\nOptions of every command:\n";
  text += kGlobalOptions;
  text += '\n';
  text += kFileNotes;
  return text;
}

}  // namespace lyravox
