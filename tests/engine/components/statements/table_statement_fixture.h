#pragma once

// Statements run on a session over a database in a container: SQL text parsed, each
// command executed as a statement runs it, and the tables read back as texts.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/tables/test_expressions.h"
#include "session/session_fixture.h"
#include "sql/parser/sql_parser.h"
#include "sql/statements/command.h"
#include "sql/statements/command_list.h"
#include "tables/accessor/accessor.h"

namespace lyravox::test {

class TableStatementTest : public SessionTest {
protected:
  void SetUp() override {
    MakeTable(true, u"T_Szerzo.tdbt", 0);
    FSession = NewSession(1);
    // Calculations and checks keep their text (the definitions are what is tested).
    FSession->SetExpressionFactory(std::make_unique<TestExpressionFactory>());
    FSession->Catalog().SetLocation(ContainerPath());
    ASSERT_EQ(FSession->OpenDb(), 0) << LastError(*FSession);
  }
  void TearDown() override { FSession.reset(); }

  TTdbCatalog& Catalog() { return FSession->Catalog(); }
  std::string Error() const { return LastError(*FSession); }

  // Runs every statement of the text; the sum of the results, or the first negative one.
  int32_t Run(std::u16string_view sql) {
    TTdbCommandList commands;
    try {
      TSqlParser parser{std::u16string(sql)};
      for (std::unique_ptr<TTdbSqlCommand>& tree : parser.ParseStatements(&Catalog())) {
        tree->Optimize();
        commands.AddSqlCommand(Catalog(), std::move(tree));
      }
    } catch (const std::exception&) {
      return -59;
    }
    int32_t total = 0;
    for (int i = 0; i < commands.Count(); ++i) {
      const int32_t result = commands.GetCommand(i).Execute();
      if (result < 0) return result;
      total += result;
    }
    return total;
  }

  // The open table of that name; nullptr when none is.
  TTdbRelation* Table(std::u16string_view name) { return Catalog().FindRelation(name); }

  // Each row of the table as its fields' texts joined by "|" (NULL as "-"), in record
  // order.
  std::vector<std::string> Rows(std::u16string_view name) {
    std::vector<std::string> rows;
    TTdbRelation* table = Table(name);
    if (table == nullptr) return {"no table"};
    TTdbAccessor accessor(*table);
    for (int16_t at = accessor.First(); at == 0; at = accessor.Next()) {
      std::string row;
      for (int16_t fieldNo = 1; fieldNo <= table->ColumnCount(); ++fieldNo) {
        std::string text;
        const int16_t got = accessor.GetAsString(fieldNo, text);
        row += (fieldNo > 1 ? "|" : "") + (got == 1 ? text : got == 0 ? std::string("-") : "error");
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Appends a row of texts in code page 1252 (nothing: NULL): 0, or the negated error.
  int16_t InsertResult(std::u16string_view name, const std::vector<std::optional<std::string>>& values) {
    TTdbAccessor accessor(*Table(name));
    if (const int16_t appended = accessor.Append(); appended < 0) return appended;
    for (size_t i = 0; i < values.size(); ++i) {
      const int16_t fieldNo = static_cast<int16_t>(i + 1);
      const int16_t set = values[i] ? accessor.SetAsString(fieldNo, &*values[i]) : accessor.SetAsString(fieldNo, static_cast<const std::string*>(nullptr));
      if (set < 0) {
        accessor.Cancel();
        return set;
      }
    }
    const int16_t posted = accessor.Post();
    if (posted < 0) accessor.Cancel();
    return posted;
  }
  void Insert(std::u16string_view name, const std::vector<std::optional<std::string>>& values) {
    ASSERT_EQ(InsertResult(name, values), 0) << Error();
  }

  std::unique_ptr<TTdbLocalSession> FSession;
};

}  // namespace lyravox::test
