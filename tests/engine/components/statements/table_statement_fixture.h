#pragma once

// Statements on tables the tests make themselves, in a session over a container whose
// calculations and checks keep their text: each text prepared and executed as a
// statement, and the tables read back as texts.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/tables/test_expressions.h"
#include "session/session_fixture.h"
#include "sql/statements/statement.h"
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

  // The text prepared and executed as one statement: the rows affected, or the negated
  // code of the error recorded (a failure of the execution is -60, with its cause
  // recorded).
  int32_t Run(std::u16string_view sql) {
    TTdbStatement statement(Catalog());
    if (const int16_t set = statement.SetText(sql); set < 0) return set;
    if (const int16_t prepared = statement.Prepare(); prepared < 0) return prepared;
    return statement.Execute();
  }
  // Run, a failure answered by the negated code of its cause, as recorded.
  int32_t Outcome(std::u16string_view sql) {
    const int32_t result = Run(sql);
    return result >= 0 ? result : -FSession->Services().LastErrorCode();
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
