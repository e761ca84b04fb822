/*
 * Declares the commands that create, rebuild and drop indexes and that drop tables. Each takes its
 * table from the base command's table name and holds only the index parts as its own fields.
 * Copies are member-wise, through protected copy constructors that CreateCopy uses so that Clone
 * keeps the concrete type. None of these classes overrides TableNames, UsesTable, the traversal or
 * Optimize, so each acts on the single table of the base command.
 */
#pragma once

// The index commands, each on the command's table:
//   TTdbSqlCreateIndexCommand          CREATE [UNIQUE] INDEX name ON table (columns)
//   TTdbSqlCreateFulltextIndexCommand  CREATE FULLTEXTINDEX name ON table (columns)
//                                      DICTIONARY d [CREATE] [UPDATE] [separators 's']
//   TTdbSqlUpdateIndexCommand          UPDATE [FULLTEXT]INDEX table.name (or table.*)
//   TTdbSqlDropCommand                 DROP TABLE table, DROP [FULLTEXT]INDEX table.name

#include <memory>
#include <string>
#include <vector>

#include "sql/tree/command.h"
#include "sql/tree/sort_specification.h"

namespace lyravox {

// CREATE [UNIQUE] INDEX holds the index name, the uniqueness flag and the sort specifications in
// the order they were added.
class TTdbSqlCreateIndexCommand : public TTdbSqlCommand {
public:
  // The base receives no table name here, so the table name starts empty until SetTableName sets
  // it.
  TTdbSqlCreateIndexCommand(TTdbSqlCatalog* catalog, std::u16string indexName, bool unique)
      : TTdbSqlCommand(catalog), FIndexName(std::move(indexName)), FUnique(unique) {}

  const std::u16string& IndexName() const noexcept { return FIndexName; }
  bool Unique() const noexcept { return FUnique; }
  void AddSortSpecification(std::unique_ptr<TTdbSqlSortSpecification> specification) {
    FSortSpecifications.AddSortSpecification(std::move(specification));
  }
  const TTdbSqlSortSpecificationList& SortSpecifications() const noexcept { return FSortSpecifications; }
  // The columns as the engine's index text: "-{NEV},{SZUL_EV}".
  std::u16string TdbIndexExpression() const { return FSortSpecifications.GetIndexText(); }

  std::u16string SqlText() const override;

protected:
  TTdbSqlCreateIndexCommand(const TTdbSqlCreateIndexCommand&) = default;
  std::unique_ptr<TTdbSqlCommand> CreateCopy() const override;

private:
  std::u16string FIndexName;
  // When true, SqlText prints the UNIQUE keyword.
  bool FUnique;
  TTdbSqlSortSpecificationList FSortSpecifications;
};

// CREATE FULLTEXTINDEX holds the field names, the dictionary name with its two flags, and optional
// separators.
class TTdbSqlCreateFulltextIndexCommand : public TTdbSqlCommand {
public:
  TTdbSqlCreateFulltextIndexCommand(TTdbSqlCatalog* catalog, std::u16string indexName)
      : TTdbSqlCommand(catalog), FIndexName(std::move(indexName)) {}

  const std::u16string& IndexName() const noexcept { return FIndexName; }
  // Names are kept and printed verbatim, so any quoting they need must already be part of them.
  void AddFieldName(std::u16string name) { FFieldNames.push_back(std::move(name)); }
  const std::vector<std::u16string>& FieldNames() const noexcept { return FFieldNames; }
  const std::u16string& DictionaryName() const noexcept { return FDictionaryName; }
  void SetDictionaryName(std::u16string name) { FDictionaryName = std::move(name); }
  bool CreateDictionary() const noexcept { return FCreateDictionary; }
  // The CREATE and UPDATE flags are independent, and both keywords may be printed together.
  void SetCreateDictionary(bool value) noexcept { FCreateDictionary = value; }
  bool UpdateDictionary() const noexcept { return FUpdateDictionary; }
  void SetUpdateDictionary(bool value) noexcept { FUpdateDictionary = value; }
  // The characters that separate words; empty for the default ones.
  const std::u16string& Separators() const noexcept { return FSeparators; }
  void SetSeparators(std::u16string value) { FSeparators = std::move(value); }

  std::u16string SqlText() const override;

protected:
  TTdbSqlCreateFulltextIndexCommand(const TTdbSqlCreateFulltextIndexCommand&) = default;
  std::unique_ptr<TTdbSqlCommand> CreateCopy() const override;

private:
  std::u16string FIndexName;
  std::vector<std::u16string> FFieldNames;
  std::u16string FDictionaryName;
  // Both dictionary flags start false, so neither keyword is printed unless it is set.
  bool FCreateDictionary = false;
  bool FUpdateDictionary = false;
  std::u16string FSeparators;
};

// UPDATE [FULLTEXT]INDEX rebuilds one named index or, with "*", all of them.
class TTdbSqlUpdateIndexCommand : public TTdbSqlCommand {
public:
  // indexName "*": every index of the table.
  TTdbSqlUpdateIndexCommand(TTdbSqlCatalog* catalog, std::u16string indexName, bool isFulltext)
      : TTdbSqlCommand(catalog), FIndexName(std::move(indexName)), FIsFulltext(isFulltext) {}

  const std::u16string& IndexName() const noexcept { return FIndexName; }
  bool IsFulltext() const noexcept { return FIsFulltext; }
  // Only the exact text "*" counts; an empty name does not mean all indexes.
  bool ForAllIndexes() const noexcept { return FIndexName == u"*"; }

  std::u16string SqlText() const override;

protected:
  TTdbSqlUpdateIndexCommand(const TTdbSqlUpdateIndexCommand&) = default;
  std::unique_ptr<TTdbSqlCommand> CreateCopy() const override;

private:
  std::u16string FIndexName;
  // Chooses FULLTEXTINDEX over INDEX when printing.
  bool FIsFulltext;
};

// Drops either the table or one of its indexes, depending on whether an index name is set.
class TTdbSqlDropCommand : public TTdbSqlCommand {
public:
  // An empty index name drops the table; otherwise that index of the table, a
  // full-text index with isFulltext.
  TTdbSqlDropCommand(TTdbSqlCatalog* catalog, std::u16string indexName = {}, bool isFulltext = false)
      : TTdbSqlCommand(catalog), FIndexName(std::move(indexName)), FIsFulltext(isFulltext) {}

  const std::u16string& IndexName() const noexcept { return FIndexName; }
  // An empty index name means the table itself is dropped.
  bool ForIndex() const noexcept { return !FIndexName.empty(); }
  bool IsFulltext() const noexcept { return FIsFulltext; }

  std::u16string SqlText() const override;

protected:
  TTdbSqlDropCommand(const TTdbSqlDropCommand&) = default;
  std::unique_ptr<TTdbSqlCommand> CreateCopy() const override;

private:
  std::u16string FIndexName;
  // Read only when an index name is set; DROP TABLE ignores it.
  bool FIsFulltext;
};

}  // namespace lyravox
