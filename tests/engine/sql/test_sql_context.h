#pragma once

// A small table for the SQL tests and the context and catalog expressions are prepared
// against: the table T of a scratch database, its rows appended from texts, and an
// accessor whose current row conditions read.
//
// Columns: ID INTEGER, A INTEGER, B INTEGER, S VARCHAR(40), W WIDESTRING(40), F FLOAT,
// D DATE, M MEMO, all nullable, and RID, the record id the table gives each row.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/scratch_directory.h"
#include "engine/tables/test_base_tables.h"
#include "platform/text/ansi_code_page.h"
#include "sql/expressions/sql_catalog.h"
#include "sql/expressions/relation_context.h"
#include "sql/expressions/sql_text.h"
#include "sql/results/sorter.h"
#include "sql/results/virtual_relation.h"
#include "tables/accessor/accessor.h"
#include "tables/expressions/no_expression_factory.h"

namespace lyravox::test {

// Sets the process ANSI code page for one test.
class CodePageScope {
public:
  explicit CodePageScope(uint32_t codePage) : FSaved(GetAnsiCodePage()) { SetAnsiCodePage(codePage); }
  ~CodePageScope() { SetAnsiCodePage(FSaved); }
  CodePageScope(const CodePageScope&) = delete;
  CodePageScope& operator=(const CodePageScope&) = delete;

private:
  uint32_t FSaved;
};

// What SQL sees of a session with the tables of one context.
class TestSqlCatalog : public TTdbSqlCatalog {
public:
  explicit TestSqlCatalog(TTdbServices& services) : FServices(services) {}

  void AddRelation(TTdbRelation& relation, std::u16string name) { FRelations.push_back({&relation, std::move(name)}); }

  TTdbServices& Services() const override { return FServices; }
  char16_t GetDecimalChar() const override { return FDecimalChar; }
  void SetDecimalChar(char16_t decimalChar) { FDecimalChar = decimalChar; }
  bool NamesSameTable(std::u16string_view name1, std::u16string_view name2) const override {
    return SqlSameText(name1, name2);
  }
  TTdbRelation* FindRelation(std::u16string_view relationName) const override {
    for (const auto& entry : FRelations) {
      if (SqlSameText(entry.Name, relationName)) return entry.Relation;
    }
    return nullptr;
  }
  TTdbRelation* GetRelation(TTdbRltnIdx rltnIdx) const override {
    for (const auto& entry : FRelations) {
      if (entry.Relation->RltnIdx() == rltnIdx) return entry.Relation;
    }
    return nullptr;
  }
  // The relations here have no default accessors.
  TTdbAccessor* GetAccessor(TTdbRltnIdx) const override { return nullptr; }
  std::u16string CalcTemporaryTableName(std::u16string_view base) override {
    return std::u16string(base) + Utf8ToUtf16(std::to_string(++FTemporaryNames));
  }
  // The tables here keep no links.
  int16_t GetLinkDefs(std::u16string_view, TTdbRltnIdx, TTdbRltnIdx, std::unique_ptr<TTdbSortDef>&,
                      std::unique_ptr<TTdbSortDef>&) override {
    return FServices.SetLastError(65);
  }
  TTdbSorter& Sorter() override { return FSorter; }
  // The view takes the index after the highest in use.
  int16_t OpenVirtualRelation(std::u16string_view name, TTdbRltnIdx baseRltnIdx) override {
    TTdbRelation* base = GetRelation(baseRltnIdx);
    if (base == nullptr) return FServices.SetLastError(49);
    TTdbRltnIdx rltnIdx = 0;
    for (const auto& entry : FRelations) rltnIdx = std::max(rltnIdx, entry.Relation->RltnIdx());
    auto view = std::make_unique<TTdbVirtualRelation>(FServices, std::u16string(name), *base);
    view->OpenFiles();
    view->SetRltnIdx(++rltnIdx);
    AddRelation(*view, std::u16string(name));
    FViews.push_back(std::move(view));
    return rltnIdx;
  }
  int16_t WaitReadFiles(const TTdbRltnIdxSet& relations) override {
    for (size_t i = 1; i < relations.size(); ++i) {
      if (!relations.test(i) || GetRelation(static_cast<TTdbRltnIdx>(i)) == nullptr) continue;
      if (const int16_t result = GetRelation(static_cast<TTdbRltnIdx>(i))->WaitRead(); result < 0) {
        TTdbRltnIdxSet taken;
        for (size_t j = 1; j < i; ++j) taken.set(j, relations.test(j));
        EndReadFiles(taken);
        return result;
      }
      ++FReadLocks;
    }
    return 0;
  }
  int16_t EndReadFiles(const TTdbRltnIdxSet& relations) override {
    for (size_t i = 1; i < relations.size(); ++i) {
      if (!relations.test(i) || GetRelation(static_cast<TTdbRltnIdx>(i)) == nullptr) continue;
      GetRelation(static_cast<TTdbRltnIdx>(i))->EndRead();
      --FReadLocks;
    }
    return 0;
  }
  // --- statements: the tables are the ones added; nothing else is opened or made ---------
  TTdbRltnIdx FindRltnIdx(std::u16string_view relationName) const override {
    const TTdbRelation* relation = FindRelation(relationName);
    return relation != nullptr ? relation->RltnIdx() : TTdbRltnIdx{0};
  }
  int16_t TryOpenTable(std::u16string_view tableName, std::u16string_view, TTdbAccessRights, bool, bool) override {
    const TTdbRltnIdx rltnIdx = FindRltnIdx(tableName);
    return rltnIdx > 0 ? rltnIdx : FServices.SetLastError(37, tableName);
  }
  TTdbAccessRights StatementTableRights() const override { return kTdbAllRights; }
  // No slot takes a relation made by a statement.
  int16_t AddRelation(std::unique_ptr<TTdbRelation>) override { return FServices.SetLastError(94); }
  void FreeRelation(TTdbRltnIdx) override {}
  int16_t TryCloseRelation(TTdbRltnIdx, bool, bool) override { return 0; }
  void CloseUnneededTables(bool, bool) override {}
  int16_t LockRelations(std::span<const TTdbRltnIdx> relations, bool write) override {
    if (write) return FServices.SetLastError(52, u"write locks");
    TTdbRltnIdxSet set;
    for (const TTdbRltnIdx rltnIdx : relations) set.set(static_cast<size_t>(rltnIdx));
    return WaitReadFiles(set);
  }
  int16_t UnlockRelations(std::span<const TTdbRltnIdx> relations, bool write) override {
    if (write) return FServices.SetLastError(52, u"write locks");
    TTdbRltnIdxSet set;
    for (const TTdbRltnIdx rltnIdx : relations) set.set(static_cast<size_t>(rltnIdx));
    return EndReadFiles(set);
  }
  void CheckFiles(TTdbRltnIdx) override {}
  // Definition commands need the session's catalog: here they are refused.
  TTdbExpressionFactory& ExpressionFactory() const override { return FNoFactory; }
  int16_t CreateTable(std::u16string_view, const TTdbNewTable&) override { return FServices.SetLastError(115); }
  int16_t AlterTable(TTdbRltnIdx, const TTdbNewTable&, const TTdbTransferVector&) override {
    return FServices.SetLastError(115);
  }
  int16_t DeleteTable(TTdbRltnIdx) override { return FServices.SetLastError(115); }

  // Closes the views, which must go before their base relations.
  void DropViews() {
    std::erase_if(FRelations, [&](const TEntry& entry) {
      return std::ranges::any_of(FViews, [&](const auto& view) { return view.get() == entry.Relation; });
    });
    FViews.clear();
  }
  // Read locks WaitReadFiles took and EndReadFiles did not give back.
  int32_t ReadLocks() const noexcept { return FReadLocks; }
  // --- grouping and set operations: no table of computed rows is made here ----------
  int16_t CreateAndOpenTempTable(std::u16string_view, const TTdbColumnDefs&) override {
    return FServices.SetLastError(94);
  }
  int32_t TransferRelation(TTdbRltnIdx, TTdbRltnIdx, const std::vector<int16_t>&, bool) override {
    return FServices.SetLastError(94);
  }
  bool UserBreak() const override { return FUserBreak; }
  void SetUserBreak(bool value) noexcept { FUserBreak = value; }

private:
  struct TEntry {
    TTdbRelation* Relation;
    std::u16string Name;
  };
  TTdbServices& FServices;
  char16_t FDecimalChar = u'.';
  std::vector<TEntry> FRelations;
  TTdbSorter FSorter;
  std::vector<std::unique_ptr<TTdbVirtualRelation>> FViews;
  int32_t FReadLocks = 0;
  int32_t FTemporaryNames = 0;
  mutable TTdbNoExpressionFactory FNoFactory;
  bool FUserBreak = false;
};

// One row of T as texts; nullopt is NULL.
struct TestRow {
  std::optional<std::u16string> Id, A, B, S, W, F, D, M;
};

// The table T in a scratch directory with an accessor on it, and a context over it.
class TestSqlTable {
public:
  TestSqlTable() : FDatabase(FScratch.Path(), false), FCatalog(FDatabase.Services()), FContext(FCatalog) {
    using namespace TdbColumnTypes;
    struct TColumn {
      const char16_t* Name;
      TdbColumnType Code;
      int32_t Size;
    };
    const TColumn columns[] = {{u"ID", Integer, 0}, {u"A", Integer, 0},     {u"B", Integer, 0}, {u"S", AnsiString, 40},
                               {u"W", WideString, 40}, {u"F", Float, 2}, {u"D", Date, 0},    {u"M", Memo, 0},
                               {u"RID", RecordId, 1}};
    TTdbTableDef def(6);
    for (const TColumn& column : columns) {
      const TdbColumnOptions options = column.Code == RecordId ? 0 : TdbColumnOption::Nullable;
      EXPECT_EQ(def.AddColumn(FDatabase.Services(), FFactory, column.Name, column.Code, column.Size, options, u"", u""),
                0)
          << FDatabase.LastError();
    }
    EXPECT_TRUE(FDatabase.Create(u"T.tdbt", def)) << FDatabase.LastError();
    FTable = FDatabase.Open(u"T.tdbt");
    EXPECT_NE(FTable, nullptr) << FDatabase.LastError();
    FTable->SetRltnIdx(1);
    FAccessor = std::make_unique<TTdbAccessor>(*FTable);
    AddToContext(u"T", *FAccessor);
  }

  ~TestSqlTable() { FCatalog.DropViews(); }

  // Another relation for the context (and the catalog) under a name.
  void AddToContext(std::u16string name, TTdbAccessor& accessor) {
    FCatalog.AddRelation(accessor.Relation(), name);
    FContext.Add(std::move(name), accessor);
  }

  // Appends the row; the accessor then stands on it.
  void Add(const TestRow& row) {
    ASSERT_EQ(FAccessor->Append(), 0) << FDatabase.LastError();
    const std::optional<std::u16string>* fields[] = {&row.Id, &row.A, &row.B, &row.S, &row.W, &row.F, &row.D};
    for (int16_t fieldNo = 1; fieldNo <= 7; ++fieldNo) {
      const std::optional<std::u16string>& text = *fields[fieldNo - 1];
      ASSERT_EQ(FAccessor->SetAsString(fieldNo, text ? &*text : nullptr), 0) << FDatabase.LastError();
    }
    if (row.M) {
      ASSERT_EQ(FAccessor->SetMemo(8, Utf16ToAnsi(*row.M)), 0) << FDatabase.LastError();
    }
    ASSERT_EQ(FAccessor->Post(), 0) << FDatabase.LastError();
  }
  // Stands on the 1-based record.
  void Goto(int32_t recordNo) { ASSERT_EQ(FAccessor->GotoRecord(recordNo), 0) << FDatabase.LastError(); }

  TTdbSqlRelationContext& Context() { return FContext; }
  TestSqlCatalog& Catalog() { return FCatalog; }
  TTdbAccessor& Accessor() { return *FAccessor; }
  TTdbBaseTable& Table() { return *FTable; }
  TestDatabase& Database() { return FDatabase; }

private:
  ScratchDirectory FScratch;
  TestDatabase FDatabase;
  TestExpressionFactory FFactory;
  TestSqlCatalog FCatalog;
  TTdbSqlRelationContext FContext;
  std::unique_ptr<TTdbBaseTable> FTable;
  std::unique_ptr<TTdbAccessor> FAccessor;
};

}  // namespace lyravox::test
