/*
 * Gives every command the shared parts of its life cycle: a tree plus a pristine clone of it,
 * sub-commands created on demand, the Setup step, and Unprepare. Setup turns any exception from
 * any step, including a subclass override, into a recorded negated code. The context is held by
 * shared_ptr, so ShareContext can keep its accessors alive for a result after the command frees or
 * replaces it. Unprepare rebuilds the tree from the clone, so the same command can be prepared
 * again.
 */
#include "sql/statements/command.h"

#include "sql/expressions/sql_catalog.h"
#include "sql/statements/command_list.h"
#include "sql/statements/statement_errors.h"
#include "sql/tree/visitors.h"
#include "tables/errors/services.h"

namespace lyravox {

TTdbCommand::TTdbCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand)
    : FCatalog(catalog), FSqlCommand(std::move(sqlCommand)), FOriginalSqlCommand(FSqlCommand->Clone()) {}

TTdbCommand::~TTdbCommand() = default;

TTdbCommandList& TTdbCommand::SubCommands() {
  // The list is created on first call. HasSubCommands does not create it.
  if (!FSubCommands) FSubCommands = std::make_unique<TTdbCommandList>();
  return *FSubCommands;
}

bool TTdbCommand::HasSubCommands() const noexcept { return FSubCommands && FSubCommands->Count() > 0; }

TTdbSqlContext* TTdbCommand::GetContext() const { return FContext.get(); }

// In the base class this is the same context that GetContext returns.
TTdbSqlContext* TTdbCommand::GetAccessors() const { return FContext.get(); }

int16_t TTdbCommand::Split() { return 0; }

void TTdbCommand::RenameSplitTables() {}

bool TTdbCommand::ResolveOuterReference(std::u16string_view, TTdbSqlVariable*&) { return false; }

int16_t TTdbCommand::CreateResult(TTdbSqlVariableList&) { return 0; }

// With no sub-commands this answers 0. Otherwise it answers the list's result, which is the first
// negative one if any command fails.
int16_t TTdbCommand::PrepareExecution() { return FSubCommands ? FSubCommands->InitExecution() : 0; }

void TTdbCommand::UpdateParameterValues(const TTdbSqlVariableList& parameters) {
  if (FSubCommands) FSubCommands->UpdateParameterValues(parameters);
}

// Sub-commands go first, then the context is released (a result holding ShareContext's wrapper
// keeps it alive). After that the used relations are cleared and the tree is replaced by a fresh
// clone. The original stays untouched for the next Unprepare.
void TTdbCommand::Unprepare() {
  FSubCommands.reset();
  FreeContext();
  FUsedRelations.reset();
  FSqlCommand = FOriginalSqlCommand->Clone();
  TreeRestored();
}

void TTdbCommand::GetTouchedRelations(TTdbTouchedRelations& touched) const {
  if (FSubCommands) FSubCommands->GetTouchedRelations(touched);
}

int16_t TTdbCommand::Setup(TTdbSqlVariableList& parameters) {
  try {
    if (FSubCommands) {
      // Sub-commands are set up first so their result relations exist before RenameSplitTables
      // puts those names into this tree.
      if (const int16_t result = FSubCommands->SetupTables(parameters); result < 0) return result;
    }
    RenameSplitTables();
    if (const int16_t result = OpenTables(); result < 0) return result;
    BindParameters(parameters);
    // If OpenTables built no context, as with definition commands, the tree's first phase is
    // skipped entirely.
    if (FContext) {
      FSqlCommand->SetContext(FContext.get(), &parameters);
      FSqlCommand->PreparePhase1(*FContext, tpoCaseInsensitive, OuterReferenceCallback());
    }
    return CreateResult(parameters);
  } catch (...) {
    return RecordException(std::current_exception());
  }
}

void TTdbCommand::BindParameters(TTdbSqlVariableList& parameters) {
  TTdbInitNodesVisitor visitor(&parameters);
  FSqlCommand->TraverseDepthFirst(visitor);
}

TTdbOuterReferenceCallback TTdbCommand::OuterReferenceCallback() {
  // The lambda captures this, so the callback must not outlive the command.
  return [this](std::u16string_view columnName, TTdbSqlVariable*& variable) {
    return ResolveOuterReference(columnName, variable);
  };
}

int16_t TTdbCommand::RecordException(std::exception_ptr exception) const {
  return TdbRecordException(FCatalog.Services(), exception);
}

TTdbAccessor& TTdbCommand::AddContextAccessor(TTdbRltnIdx rltnIdx, std::u16string_view tag) {
  // NewContext must have run first; the relation index must name a relation the catalog holds.
  return FContext->AddAccessor(*FCatalog.GetRelation(rltnIdx), std::u16string(tag));
}

TTdbCommandContext& TTdbCommand::NewContext() {
  FContext = std::make_shared<TTdbCommandContext>(FCatalog);
  return *FContext;
}

// The wrapper is a second owner of the context, so FreeContext or a later NewContext on the
// command does not destroy accessors the result still reads.
std::unique_ptr<TTdbSqlContext> TTdbCommand::ShareContext() { return std::make_unique<TTdbSharedContext>(FContext); }

void TTdbCommand::FreeContext() { FContext.reset(); }

}  // namespace lyravox
