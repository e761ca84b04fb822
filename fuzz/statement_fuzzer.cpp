// Fuzzed SQL statements run against a small database: the text (UTF-8) is given to a
// statement, prepared, executed, every row of its result read through a cursor (every
// value of every column), executed and read again, and unprepared. Beyond surviving
// without a crash, hang, leak or memory error:
// - a cursor walk over the result meets as many rows as the result relation counts;
// - a query executed a second time gives the same rows again (unless it may call the
//   clock or the random numbers).
//
// The database is made once per process through the catalog (two tables of integer,
// text and memo columns with a few rows, texts in code page 1250) and kept as its
// file's bytes; after a statement that writes (any command that is not a query), and
// every few hundred inputs for the temporary indexes ORDER BY leaves behind, the file is
// put back as it was, so the database never grows from run to run. An input that names the tables more than four
// times in all is passed over: a cross join of more is a lot of work, not a finding.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/session/local_session.h"
#include "fuzz_scratch.h"
#include "invariant.h"
#include "platform/text/ansi_code_page.h"
#include "platform/text/code_page.h"
#include "platform/text/utf16.h"
#include "sql/cursors/cursor.h"
#include "sql/statements/command.h"
#include "sql/statements/query.h"
#include "sql/statements/statement.h"
#include "tables/accessor/accessor.h"
#include "tables/expressions/no_expression_factory.h"
#include "tables/relations/table_creation.h"

namespace {

using namespace lyravox;
using lyravox::fuzz::Check;

constexpr size_t kMaxInput = 2048;
constexpr int kMaxTableMentions = 4;
constexpr int kInputsPerRestore = 500;
constexpr const char* kTableNames[] = {"t_a", "t_b"};

using TRows = std::vector<std::vector<std::optional<std::u16string>>>;

// The database's tables: their columns (name, type, size) and rows (texts; NULL as
// nullptr).
struct TColumn {
  const char16_t* Name;
  TdbColumnType Type;
  int32_t Size;
};
struct TTable {
  const char16_t* Name;
  std::vector<TColumn> Columns;
  std::vector<std::vector<const char16_t*>> Rows;
};
const TTable kTables[] = {
    {u"T_A",
     {{u"ID", TdbColumnTypes::Integer, 0}, {u"NEV", TdbColumnTypes::AnsiString, 20}, {u"SZOVEG", TdbColumnTypes::Memo, 0}},
     {{u"1", u"Petőfi", u"Alföld és Tisza"},
      {u"2", u"petőfi", nullptr},
      {u"3", u"Arany", u"Toldi"},
      {u"4", nullptr, u"Toldi"},
      {u"5", u"Ady", u"Új versek"}}},
    {u"T_B",
     {{u"ID", TdbColumnTypes::Integer, 0}, {u"A_ID", TdbColumnTypes::Integer, 0}, {u"CIM", TdbColumnTypes::AnsiString, 8}},
     {{u"1", u"1", u"Versek"}, {u"2", u"1", u"János"}, {u"3", u"3", u"Toldi"}, {u"4", nullptr, nullptr}, {u"5", u"9", u"versek"}}},
};

class TFuzzDatabase {
public:
  TFuzzDatabase() : FFile(lyravox::fuzz::ScratchDir("lyravox_statement_fuzz_") + "/Data.tdbd") {
    SetAnsiCodePage(CodePageCentralEuropean);
    FSession = std::make_unique<TTdbLocalSession>();
    FSession->Initialize(1);
    Check(FSession->CreateDatabase(TTdbDatabaseType::dbtSingleFile, Utf8ToUtf16(FFile),
                                   TTdbManagementLevel::tmlUnmanaged, temNone, u"") >= 0,
          "the fuzz database is made");
    Open();
    for (const TTable& table : kTables) Make(table);
    FSession.reset();
    FPristine = lyravox::fuzz::ReadOsFile(FFile);
    Check(!FPristine.empty(), "the fuzz database is read back");
    Open();
  }

  TTdbCatalog& Catalog() { return FSession->Catalog(); }

  // The database file as it was made, in a session of its own.
  void Restore() {
    FSession.reset();
    lyravox::fuzz::WriteOsFile(FFile, FPristine.data(), FPristine.size());
    Open();
  }

private:
  void Make(const TTable& table) {
    TTdbServices services(1);
    TTdbNoExpressionFactory factory;
    TTdbTableDef definition(6);
    for (const TColumn& column : table.Columns) {
      Check(definition.AddColumn(services, factory, column.Name, column.Type, column.Size, TdbColumnOption::Nullable,
                                 u"", u"") == 0,
            "a column of the fuzz database is defined");
    }
    const int16_t rltnIdx = Catalog().CreateTable(table.Name, TTdbNewTable(std::move(definition)));
    Check(rltnIdx > 0, "a table of the fuzz database is made");
    TTdbAccessor accessor(*Catalog().GetRelation(static_cast<TTdbRltnIdx>(rltnIdx)));
    for (const std::vector<const char16_t*>& row : table.Rows) {
      Check(accessor.Append() == 0, "a row is appended");
      for (size_t i = 0; i < row.size(); ++i) {
        if (row[i] == nullptr) continue;
        const std::u16string text = row[i];
        Check(accessor.SetAsString(static_cast<int16_t>(i + 1), &text) >= 0, "a value is set");
      }
      Check(accessor.Post() == 0, "a row is posted");
    }
  }

  void Open() {
    if (!FSession) {
      FSession = std::make_unique<TTdbLocalSession>();
      FSession->Initialize(1);
    }
    FSession->Catalog().SetLocation(Utf8ToUtf16(FFile));
    Check(FSession->OpenDb() == 0, "the fuzz database opens");
  }

  std::string FFile;
  std::vector<uint8_t> FPristine;
  std::unique_ptr<TTdbLocalSession> FSession;
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

int TableMentions(const std::string& lower) {
  int mentions = 0;
  for (const char* name : kTableNames) {
    for (size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1)) ++mentions;
  }
  return mentions;
}

// Whether the text may call a function whose value changes from call to call (the
// clock, random numbers), so that running it again need not give the same rows.
bool MayChange(const std::string& lower) {
  for (const char* name : {"current", "now", "today", "random"}) {
    if (lower.find(name) != std::string::npos) return true;
  }
  return false;
}

// Every row of the statement's result through a cursor, or nullopt when the result
// cannot be read (an engine error, an answer like any other).
std::optional<TRows> ReadResult(TTdbCatalog& catalog, TTdbStatement& statement) {
  const TTdbRltnIdx rltnIdx = statement.GetResultRltnIdx();
  if (rltnIdx == 0) return TRows{};
  TTdbCursor cursor(0, catalog, rltnIdx, u"Fuzz");
  if (cursor.Open() < 0) return std::nullopt;
  TTdbRelation& result = *catalog.GetRelation(rltnIdx);
  const int16_t indexNo = statement.GetResultIndexNo();
  if (indexNo < 128 && cursor.SetIndex(result.GetIndexName(indexNo), false) < 0) return std::nullopt;
  TRows rows;
  int16_t step = cursor.First();
  for (; step == 1 || step == 0; step = cursor.Next()) {
    auto& row = rows.emplace_back();
    for (int16_t fieldNo = 1; fieldNo <= result.ColumnCount(); ++fieldNo) {
      std::u16string text;
      const int16_t found = cursor.Accessor().GetAsString(fieldNo, text);
      if (found < 0) return std::nullopt;
      row.push_back(found ? std::optional<std::u16string>(text) : std::nullopt);
    }
  }
  if (step != -11) return std::nullopt;
  Check(static_cast<int64_t>(rows.size()) == cursor.GetRecordCount(), "a walk meets as many rows as the result counts");
  return rows;
}

bool WritesOrDefines(TTdbStatement& statement) {
  for (int i = 0; i < statement.Commands().Count(); ++i) {
    if (dynamic_cast<TTdbQuery*>(&statement.Commands().GetCommand(i)) == nullptr) return true;
  }
  return false;
}

void Run(TFuzzDatabase& database, const std::u16string& text, bool mayChange, bool& wrote) {
  TTdbStatement statement(database.Catalog());
  if (statement.SetText(text) < 0) return;
  wrote = WritesOrDefines(statement);
  if (statement.Prepare() < 0 || statement.Execute() < 0) return;
  const std::optional<TRows> first = ReadResult(database.Catalog(), statement);
  if (!first || wrote || mayChange) return;
  if (statement.Execute() < 0) return;
  const std::optional<TRows> second = ReadResult(database.Catalog(), statement);
  Check(second.has_value() && *second == *first, "a query executed again gives the same rows");
  statement.Unprepare();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzDatabase database;
  static int inputs = 0;
  if (size > kMaxInput) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string lower = Lower(bytes);
  if (TableMentions(lower) > kMaxTableMentions) return 0;
  bool wrote = false;
  lyravox::fuzz::AnswerEngineErrors([&] { Run(database, Utf8ToUtf16(bytes), MayChange(lower), wrote); });
  if (wrote || ++inputs % kInputsPerRestore == 0) database.Restore();
  return 0;
}
