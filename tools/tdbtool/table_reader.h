#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tables/relations/base_table.h"
#include "tdbtool/database.h"

namespace lyravox {

// The stored value of a blob column: its blob type and its bytes after the type.
struct TTdbToolBlob {
  uint16_t Type = 0;
  std::vector<uint8_t> Content;
};

// One index of a table as `tdbtool indexes` shows it.
struct TTdbToolIndex {
  std::u16string Name;
  std::string Kind;
  std::u16string Key;  // the key's text form, "" when the index cannot be read
  std::optional<int32_t> Items;
};

// One table of a database, opened through its catalog as every other client opens it,
// and read under a table read lock held from opening to closing, so no writer changes
// it meanwhile. Computed columns and checks need the SQL layer, so a table that has them
// is refused with the engine's "not supported" error.
//
// Every failure is thrown as ETdbToolError naming the database and the table.
class TTdbToolTable {
public:
  // The table of that name; password is the key of an enciphered table (empty for
  // none). With indexing the table may make temporary indexes, which needs a database
  // opened for writing.
  TTdbToolTable(TTdbToolDatabase& database, const std::u16string& tableName, const std::u16string& password,
                bool indexing = false);
  // Ends the read lock; the table stays open in the catalog until the database closes.
  ~TTdbToolTable();
  TTdbToolTable(const TTdbToolTable&) = delete;
  TTdbToolTable& operator=(const TTdbToolTable&) = delete;

  const TTdbColumnDefs& Columns() const { return FTable.ColumnDefs(); }
  int16_t Level() const { return FTable.Level(); }
  bool IsBPlusFile() const { return FTable.IsBPlusFile(); }
  TdwEncryptionMethod EncryptionMethod() const { return FTable.EncryptionMethod(); }
  int32_t Capacity() const { return FTable.Capacity(); }
  int32_t RecordCount() const { return FTable.RecordCount(); }

  // Record numbers in file order; empty for an empty table.
  std::vector<int32_t> RecordNumbers();
  // Record numbers in an order of the table's columns ("NEV,-SZUL_EV"), walked along a
  // temporary index the table makes for it.
  std::vector<int32_t> RecordNumbers(const std::u16string& order);
  // The record's bytes, RecordSize() long.
  std::vector<uint8_t> ReadRecord(int32_t recNo);
  // The value a memo, UTF-16 memo or blob field refers to, from the record's bytes; no
  // value (reference 0) answers nullopt.
  std::optional<std::string> MemoText(const TTdbColumnDef& column, std::span<const uint8_t> record);
  std::optional<std::u16string> WideMemoText(const TTdbColumnDef& column, std::span<const uint8_t> record);
  std::optional<TTdbToolBlob> Blob(const TTdbColumnDef& column, std::span<const uint8_t> record);
  // The table's stored indexes.
  std::vector<TTdbToolIndex> Indexes();

private:
  [[noreturn]] void Fail(const std::u16string& message) const;
  // The engine's last error in the services, as a failure.
  [[noreturn]] void FailWithLastError() const;
  int16_t FieldNo(const TTdbColumnDef& column) const;

  TTdbToolDatabase& FDatabase;
  std::u16string FTableName;
  TTdbBaseTable& FTable;
};

}  // namespace lyravox
