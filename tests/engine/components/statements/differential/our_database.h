#pragma once

// Our side of the differential test: a container database of a session of its own, in a
// folder, with statements run on it and every row of a query read through a cursor.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "components/session/local_session.h"
#include "platform/text/utf16.h"
#include "sql/cursors/cursor.h"
#include "tables/accessor/accessor.h"
#include "tables/expressions/no_expression_factory.h"
#include "tables/relations/table_creation.h"
#include "sql/statements/statement.h"
#include "statements/differential/random_database.h"
#include "statements/differential/sqlite_peer.h"

namespace lyravox::test {

class OurDatabase {
public:
  OurDatabase(const std::string& folder, int16_t sessionHdl) {
    const std::u16string location = Utf8ToUtf16(folder + "/Data.tdbd");
    FSession.Initialize(sessionHdl);
    if (FSession.CreateDatabase(TTdbDatabaseType::dbtSingleFile, location, TTdbManagementLevel::tmlUnmanaged, temNone,
                                u"") < 0) {
      throw std::runtime_error("cannot create the database: " + LastError());
    }
    FSession.Catalog().SetLocation(location);
    if (FSession.OpenDb() < 0) throw std::runtime_error("cannot open the database: " + LastError());
  }

  TTdbCatalog& Catalog() { return FSession.Catalog(); }

  // The table made through the catalog and filled through an accessor: empty, or what
  // went wrong.
  std::string Load(const TRandomTable& table) {
    TTdbServices services(1);
    TTdbNoExpressionFactory factory;
    TTdbTableDef definition(6);
    for (const TRandomColumn& column : table.Columns) {
      const TdbColumnType type = column.Kind == TColumnKind::Integer ? TdbColumnTypes::Integer
                                 : column.Kind == TColumnKind::Text  ? TdbColumnTypes::AnsiString
                                                                     : TdbColumnTypes::Memo;
      if (definition.AddColumn(services, factory, Utf8ToUtf16(column.Name), type, column.Size,
                               TdbColumnOption::Nullable, u"", u"") != 0) {
        return "the definition of " + column.Name + " was refused";
      }
    }
    const int16_t rltnIdx = Catalog().CreateTable(Utf8ToUtf16(table.Name), TTdbNewTable(std::move(definition)));
    if (rltnIdx < 0) return LastError();
    TTdbAccessor accessor(*Catalog().GetRelation(static_cast<TTdbRltnIdx>(rltnIdx)));
    for (const std::vector<std::optional<std::string>>& row : table.Rows) {
      if (accessor.Append() < 0) return LastError();
      for (size_t i = 0; i < row.size(); ++i) {
        if (!row[i]) continue;
        const std::u16string text = Utf8ToUtf16(*row[i]);
        if (accessor.SetAsString(static_cast<int16_t>(i + 1), &text) < 0) return LastError();
      }
      if (accessor.Post() < 0) return LastError();
    }
    return {};
  }

  // Runs a statement that returns no rows: empty, or what went wrong.
  std::string Exec(const std::string& sql) {
    TTdbStatement statement(Catalog());
    if (statement.SetText(Utf8ToUtf16(sql)) < 0 || statement.Prepare() < 0 || statement.Execute() < 0) {
      return LastError();
    }
    return {};
  }

  // Every row of a query read through a cursor in the order the result gives, as texts
  // (UTF-8), or what went wrong.
  std::variant<std::vector<TResultRow>, std::string> Query(const std::string& sql, TTdbCursorType cursorType) {
    TTdbStatement statement(Catalog());
    statement.SetRequestedCursorType(cursorType);
    if (statement.SetText(Utf8ToUtf16(sql)) < 0 || statement.Prepare() < 0 || statement.Execute() < 0) {
      return LastError();
    }
    const TTdbRltnIdx rltnIdx = statement.GetResultRltnIdx();
    if (rltnIdx == 0) return std::string("no result relation");
    TTdbCursor cursor(0, Catalog(), rltnIdx, u"Differential");
    if (cursor.Open() < 0) return LastError();
    const int16_t indexNo = statement.GetResultIndexNo();
    TTdbRelation& result = *Catalog().GetRelation(rltnIdx);
    if (indexNo < 128 && cursor.SetIndex(result.GetIndexName(indexNo), false) < 0) return LastError();
    std::vector<TResultRow> rows;
    // First answers 1 on a row, Next 0; both -11 past the end.
    int16_t step = cursor.First();
    for (; step == 1 || step == 0; step = cursor.Next()) {
      TResultRow& row = rows.emplace_back();
      for (int16_t fieldNo = 1; fieldNo <= result.ColumnCount(); ++fieldNo) {
        std::u16string text;
        const int16_t found = cursor.Accessor().GetAsString(fieldNo, text);
        if (found < 0) return LastError();
        row.push_back(found == 0 ? std::nullopt : std::optional<std::string>(Utf16ToUtf8(text)));
      }
    }
    if (step != -11) return LastError();
    return rows;
  }

  std::string LastError() const {
    return std::to_string(FSession.Services().LastErrorCode()) + " " + Utf16ToUtf8(FSession.Services().LastErrorMsg());
  }

private:
  TTdbLocalSession FSession;
};

}  // namespace lyravox::test
