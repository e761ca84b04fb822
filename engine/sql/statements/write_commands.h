#pragma once

// The write commands: INSERT, UPDATE and DELETE on one target table. A statement that
// fails part way leaves the target as it was.

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/statements/command.h"
#include "tables/accessor/accessor.h"

namespace lyravox {

class TTdbSqlCatalog;
class TTdbSqlCommand;

// INSERT ... VALUES appends one record; INSERT ... SELECT exports the rows of its
// source query into the target. Without a column list the values map to the target's
// columns by position, and a count that differs is an error.
class TTdbInsertCommand : public TTdbWriteCommand {
public:
  TTdbInsertCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand);
  ~TTdbInsertCommand() override;

  int16_t Split() override;
  void RenameSplitTables() override;
  int16_t OpenTables() override;
  int16_t PrepareExecution() override;
  int32_t Execute() override;
  void Unprepare() override;

private:
  // VALUES: the columns listed, or else every column of the target in order, each with
  // its value prepared for it.
  void PrepareValues();
  // SELECT: each target column's source column in the query's result.
  void MapSourceColumns();
  int32_t ExecuteValues();
  int32_t ExecuteSelect();

  TTdbTransferVector FTransfer;
};

// UPDATE: the matching records collected first, then each one edited; the count. A
// column set by a sub-query takes the first column of the sub-query's first row (NULL
// for none).
class TTdbUpdateCommand : public TTdbWriteCommand {
public:
  TTdbUpdateCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand);
  ~TTdbUpdateCommand() override;

  int16_t Split() override;
  void RenameSplitTables() override;
  int16_t OpenTables() override;
  int16_t PrepareExecution() override;
  int32_t Execute() override;
  void Unprepare() override;

private:
  // The columns set by sub-queries, each with the sub-command that gives its value.
  struct TSubQueryColumn {
    size_t Column;
    int SubCommand;
  };
  std::vector<TSubQueryColumn> FSubQueryColumns;
};

// DELETE: without a condition the target is emptied; with one, the rows of a
// sub-query over the target are deleted. The count.
class TTdbDeleteCommand : public TTdbWriteCommand {
public:
  TTdbDeleteCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand);
  ~TTdbDeleteCommand() override;

  int16_t Split() override;
  void RenameSplitTables() override;
  int16_t OpenTables() override;
  int16_t PrepareExecution() override;
  int32_t Execute() override;
  void Unprepare() override;
};

}  // namespace lyravox
