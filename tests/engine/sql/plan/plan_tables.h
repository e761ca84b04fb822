#pragma once

// Tables for the plan tests: small tables of nullable integer columns in one scratch
// database, each with an accessor, joined in a context under its name; conditions
// parsed from SQL text and prepared against that context; and the rows a plan
// delivers, written as text.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/utf16.h"
#include "sql/expressions/search_condition.h"
#include "sql/parser/sql_parser.h"
#include "sql/plan/execution_plan.h"
#include "test_sql_context.h"

namespace lyravox::test {

using IntRow = std::vector<std::optional<int32_t>>;

class PlanTables {
public:
  PlanTables() : FDatabase(FScratch.Path(), false), FCatalog(FDatabase.Services()), FContext(FCatalog) {}

  // A table of nullable integer columns with its rows; its relation index is the next
  // one (1, 2 ...), its name the one given, in the context too.
  TTdbBaseTable& AddTable(const std::u16string& name, const std::vector<std::u16string>& columns,
                          const std::vector<IntRow>& rows = {}) {
    CreateTable(name, columns);
    TTdbBaseTable& table = OpenTable(name);
    Append(table, rows);
    return table;
  }

  // A table of one integer column K holding 1 to count, its records written straight
  // into the file (as the table file lays them out: after the definitions, one after
  // the other, their count in the header), which is many times faster than appending
  // them one by one.
  TTdbBaseTable& AddCountingTable(const std::u16string& name, int32_t count) {
    CreateTable(name, {u"K"});
    std::vector<char> records;
    {
      std::unique_ptr<TTdbBaseTable> table = FDatabase.Open(name + u".tdbt");
      EXPECT_NE(table, nullptr) << FDatabase.LastError();
      std::vector<uint8_t> record(static_cast<size_t>(table->RecordSize()));
      table->InitRecord(record, false);
      records.reserve(record.size() * static_cast<size_t>(count));
      for (int32_t k = 1; k <= count; ++k) {
        table->SetInt32(record, 1, k);
        records.insert(records.end(), record.begin(), record.end());
      }
    }
    const std::string path = FScratch.Path() + "/" + Utf16ToUtf8(name) + ".tdbt";
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const auto int32At = [&file](std::streamoff offset) {
      uint8_t bytes[4];
      file.seekg(offset);
      file.read(reinterpret_cast<char*>(bytes), 4);
      return static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    };
    constexpr std::streamoff kRecordCount = 7, kBlockLength = 4525, kBlock = 4529;
    file.seekp(kBlock + int32At(kBlockLength));
    file.write(records.data(), static_cast<std::streamsize>(records.size()));
    const uint8_t countBytes[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                                   static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)};
    file.seekp(kRecordCount);
    file.write(reinterpret_cast<const char*>(countBytes), 4);
    file.close();
    return OpenTable(name);
  }

  void Append(TTdbBaseTable& table, const std::vector<IntRow>& rows) {
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    for (const IntRow& row : rows) {
      table.InitRecord(record, false);
      for (size_t i = 0; i < row.size(); ++i) table.SetInt32(record, static_cast<int16_t>(i + 1), row[i]);
      ASSERT_GT(table.AppendRecord(record, {}), 0) << FDatabase.LastError();
    }
  }

  void CreateTable(const std::u16string& name, const std::vector<std::u16string>& columns) {
    TTdbTableDef def(6);
    for (const std::u16string& column : columns) {
      EXPECT_EQ(def.AddColumn(FDatabase.Services(), FFactory, column, TdbColumnTypes::Integer, 0,
                              TdbColumnOption::Nullable, u"", u""),
                0)
          << FDatabase.LastError();
    }
    EXPECT_TRUE(FDatabase.Create(name + u".tdbt", def)) << FDatabase.LastError();
  }
  // Opens the table as the next relation (1, 2 ...), in the context under its name.
  TTdbBaseTable& OpenTable(const std::u16string& name) {
    std::unique_ptr<TTdbBaseTable> table = FDatabase.Open(name + u".tdbt");
    EXPECT_NE(table, nullptr) << FDatabase.LastError();
    table->SetRltnIdx(static_cast<TTdbRltnIdx>(FTables.size() + 1));
    FAccessors.push_back(std::make_unique<TTdbAccessor>(*table));
    FCatalog.AddRelation(*table, name);
    FContext.Add(name, *FAccessors.back());
    FTables.push_back(std::move(table));
    return *FTables.back();
  }

  // A stored index over the columns ("K" or "K, V") of the table; its number.
  int16_t AddIndex(TTdbBaseTable& table, std::u16string_view specification) {
    const std::u16string name = u"By" + Utf8ToUtf16(std::to_string(table.IndexCount() + 1));
    const int16_t indexNo = table.NewIndex(name, *table.CalcIndexDefinition(specification, false));
    EXPECT_GE(indexNo, 0) << FDatabase.LastError();
    return indexNo;
  }

  // The condition of the text ("A.K = B.K"), prepared against the context.
  std::unique_ptr<TTdbSearchCondition> Condition(std::u16string text) {
    TSqlParser parser(std::move(text));
    std::unique_ptr<TTdbSearchCondition> condition = parser.ParseCondition(&FCatalog);
    condition->Prepare(FContext);
    return condition;
  }

  // A plan of relation 1 joined to relation 2 under the ON condition (null for none).
  std::unique_ptr<TTdbQueryExecutionPlan> JoinPlan(TTdbJoinType joinType, TTdbSearchCondition* on = nullptr) {
    auto plan = std::make_unique<TTdbQueryExecutionPlan>(FCatalog);
    plan->BeginBuild(FContext);
    plan->AddRelation(1);
    plan->AddRelation(2);
    plan->AddOperator(joinType, on);
    plan->EndBuild();
    return plan;
  }

  // Each row the plan delivers from a reset: the values of the columns ("A.K"),
  // separated by blanks, "-" for NULL.
  std::vector<std::string> Rows(TTdbQueryExecutionPlan& plan, const std::vector<std::u16string>& columns) {
    std::vector<std::string> rows;
    plan.Reset();
    while (plan.FindNext()) rows.push_back(Row(columns));
    return rows;
  }
  std::string Row(const std::vector<std::u16string>& columns) {
    std::string row;
    for (const std::u16string& column : columns) {
      TTdbRltnIdx rltnIdx = 0;
      int16_t fieldNo = 0;
      EXPECT_TRUE(FContext.FindField(column, false, rltnIdx, fieldNo)) << Utf16ToUtf8(column);
      std::u16string text;
      if (!row.empty()) row += " ";
      row += FContext.GetAccessor(rltnIdx)->GetAsString(fieldNo, text) == 1 ? Utf16ToUtf8(text) : "-";
    }
    return row;
  }

  TTdbSqlRelationContext& Context() { return FContext; }
  TestSqlCatalog& Catalog() { return FCatalog; }
  TestDatabase& Database() { return FDatabase; }
  TTdbBaseTable& Table(TTdbRltnIdx rltnIdx) { return *FTables[static_cast<size_t>(rltnIdx - 1)]; }
  TTdbAccessor& Accessor(TTdbRltnIdx rltnIdx) { return *FAccessors[static_cast<size_t>(rltnIdx - 1)]; }

private:
  ScratchDirectory FScratch;
  TestDatabase FDatabase;
  TestExpressionFactory FFactory;
  TestSqlCatalog FCatalog;
  TTdbSqlRelationContext FContext;
  std::vector<std::unique_ptr<TTdbBaseTable>> FTables;
  std::vector<std::unique_ptr<TTdbAccessor>> FAccessors;
};

}  // namespace lyravox::test
