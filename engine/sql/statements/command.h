#pragma once

// TTdbCommand: one command of a statement, around the syntax tree of one SQL statement.
// A command is prepared in steps the statement runs over its whole list (Split, Setup,
// PrepareExecution), executed any number of times and unprepared again:
//
//   Split             sub-queries handed to sub-commands (queries, UPDATE, DELETE)
//   Setup             sub-commands set up first; RenameSplitTables; OpenTables; the
//                     parameters bound into the tree; PreparePhase1; CreateResult
//   PrepareExecution  PreparePhase2 of the tree (ON, WHERE, HAVING); plans
//   Execute           rows affected, or a negated error
//
// Results are 0 or positive, or a negated engine error recorded in the session.
//
// TTdbDmlCommand is the base of queries and of the write commands; TTdbDdlCommand of
// the definition commands, which open no tables and prepare nothing.

#include <cstdint>
#include <memory>
#include <string_view>

#include "sql/expressions/sql_variable.h"
#include "sql/statements/command_context.h"
#include "sql/statements/touched_relations.h"
#include "sql/tree/command.h"
#include "tables/expressions/rltn_idx.h"

namespace lyravox {

class TTdbCommandList;
class TTdbSqlCatalog;
class TTdbSqlContext;

class TTdbCommand {
public:
  TTdbCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand);
  virtual ~TTdbCommand();
  TTdbCommand(const TTdbCommand&) = delete;
  TTdbCommand& operator=(const TTdbCommand&) = delete;

  TTdbSqlCatalog& Catalog() const noexcept { return FCatalog; }
  TTdbSqlCommand& SqlCommand() const noexcept { return *FSqlCommand; }
  // The relations opened for this command.
  const TTdbRltnIdxSet& UsedRelations() const noexcept { return FUsedRelations; }
  // The commands split off this one, made on first use.
  TTdbCommandList& SubCommands();
  bool HasSubCommands() const noexcept;

  // The context the command's tree is prepared against; nullptr before OpenTables.
  virtual TTdbSqlContext* GetContext() const;
  // The context whose accessors read the rows: the command's own, or for a query that
  // has handed its own to its result, the result's.
  virtual TTdbSqlContext* GetAccessors() const;
  // Moves sub-queries into sub-commands (base: nothing, 0).
  virtual int16_t Split();
  // Replaces the placeholder names Split left by the names of the sub-commands'
  // result relations (base: nothing).
  virtual void RenameSplitTables();
  // Asked while the tree is prepared for a column none of the command's own relations
  // has: true, with the variable that carries its value, for a column of an enclosing
  // query (base: false).
  virtual bool ResolveOuterReference(std::u16string_view columnName, TTdbSqlVariable*& variable);
  // Builds the command's result relation (base: nothing, 0).
  virtual int16_t CreateResult(TTdbSqlVariableList& parameters);
  // Opens the relations the command reads and writes and builds its context.
  virtual int16_t OpenTables() = 0;
  // The tree's second preparation phase and the plans (base: the sub-commands').
  virtual int16_t PrepareExecution();
  // The statement's parameter values into the variables of the command's results.
  virtual void UpdateParameterValues(const TTdbSqlVariableList& parameters);
  // Rows affected, or a negated error.
  virtual int32_t Execute() = 0;
  // Closes what preparation opened and gives the command its tree back as it was
  // before preparation rewrote it; the command can be prepared again.
  virtual void Unprepare();
  // Adds the relations the command reads, writes and manages itself.
  virtual void GetTouchedRelations(TTdbTouchedRelations& touched) const;

  // The setup step: the sub-commands' setup, RenameSplitTables, OpenTables, the
  // parameters bound into the tree, the tree's first preparation phase, CreateResult.
  int16_t Setup(TTdbSqlVariableList& parameters);

protected:
  // Binds the parameters into every simple factor of the tree.
  void BindParameters(TTdbSqlVariableList& parameters);
  // The outer-reference callback handed to the tree's preparation.
  TTdbOuterReferenceCallback OuterReferenceCallback();
  // Records what a failed step raised: an engine error as it is, anything else as
  // error 52 with its text. Answers the negated code recorded.
  int16_t RecordException(std::exception_ptr exception) const;
  // An accessor on the relation, put into the context under the relation's name.
  TTdbAccessor& AddContextAccessor(TTdbRltnIdx rltnIdx, std::u16string_view tag);
  // A fresh, empty context; the old one goes.
  TTdbCommandContext& NewContext();
  // The context for a result that reads through it: it lives while either needs it.
  std::unique_ptr<TTdbSqlContext> ShareContext();
  // The command lets go of its context.
  void FreeContext();
  TTdbRltnIdxSet& MutableUsedRelations() noexcept { return FUsedRelations; }
  // Called when the tree has been put back as it was before preparation.
  virtual void TreeRestored() {}

private:
  TTdbSqlCatalog& FCatalog;
  std::unique_ptr<TTdbSqlCommand> FSqlCommand;
  // The tree as it came, before preparation rewrote it.
  std::unique_ptr<TTdbSqlCommand> FOriginalSqlCommand;
  std::unique_ptr<TTdbCommandList> FSubCommands;
  TTdbRltnIdxSet FUsedRelations;
  std::shared_ptr<TTdbCommandContext> FContext;
};

// Queries and the write commands.
class TTdbDmlCommand : public TTdbCommand {
public:
  using TTdbCommand::TTdbCommand;
};

// INSERT, UPDATE and DELETE: one target table, opened writable.
class TTdbWriteCommand : public TTdbDmlCommand {
public:
  using TTdbDmlCommand::TTdbDmlCommand;

  // The target table's relation index; 0 before OpenTables.
  TTdbRltnIdx TargetRltnIdx() const noexcept { return FTargetRltnIdx; }
  // Writes the target.
  void GetTouchedRelations(TTdbTouchedRelations& touched) const override;

protected:
  void SetTargetRltnIdx(TTdbRltnIdx rltnIdx) noexcept { FTargetRltnIdx = rltnIdx; }
  // Opens the tree's table writable (a table open read-only already: error 115) and
  // makes the context: one accessor on it, "WriteCommand_Base" (write_commands.cpp).
  int16_t OpenTarget();
  // The context's accessor on the target.
  TTdbAccessor& TargetAccessor() const;

private:
  TTdbRltnIdx FTargetRltnIdx = 0;
};

// CREATE, ALTER, DROP and UPDATE INDEX: they work on the catalog and the stored tables
// when executed, and open nothing before.
class TTdbDdlCommand : public TTdbCommand {
public:
  using TTdbCommand::TTdbCommand;

  int16_t OpenTables() override { return 0; }
};

}  // namespace lyravox
