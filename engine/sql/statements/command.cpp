#include "sql/statements/command.h"

#include "sql/expressions/sql_catalog.h"
#include "sql/statements/command_list.h"
#include "sql/statements/not_built.h"
#include "sql/tree/visitors.h"
#include "tables/errors/services.h"

namespace lyravox {

TTdbCommand::TTdbCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand)
    : FCatalog(catalog), FSqlCommand(std::move(sqlCommand)) {}

TTdbCommand::~TTdbCommand() = default;

TTdbCommandList& TTdbCommand::SubCommands() {
  if (!FSubCommands) FSubCommands = std::make_unique<TTdbCommandList>();
  return *FSubCommands;
}

bool TTdbCommand::HasSubCommands() const noexcept { return FSubCommands && FSubCommands->Count() > 0; }

TTdbSqlContext* TTdbCommand::GetContext() const { return FContext; }

TTdbSqlContext* TTdbCommand::GetAccessors() const { return FContext; }

int16_t TTdbCommand::Split() { return 0; }

void TTdbCommand::RenameSplitTables() {}

bool TTdbCommand::ResolveOuterReference(std::u16string_view, TTdbSqlVariable*&) { return false; }

int16_t TTdbCommand::CreateResult(TTdbSqlVariableList&) { return 0; }

int16_t TTdbCommand::PrepareExecution() { return FSubCommands ? FSubCommands->InitExecution() : 0; }

void TTdbCommand::UpdateParameterValues(const TTdbSqlVariableList& parameters) {
  if (FSubCommands) FSubCommands->UpdateParameterValues(parameters);
}

void TTdbCommand::Unprepare() {
  if (FSubCommands) FSubCommands->Unprepare();
  FreeContext();
}

void TTdbCommand::GetTouchedRelations(TTdbTouchedRelations& touched) const {
  if (FSubCommands) FSubCommands->GetTouchedRelations(touched);
}

int16_t TTdbCommand::Setup(TTdbSqlVariableList& parameters) {
  if (FSubCommands) {
    if (const int16_t result = FSubCommands->SetupTables(parameters); result < 0) return result;
  }
  TdbNotBuiltYet();
}

void TTdbCommand::BindParameters(TTdbSqlVariableList& parameters) {
  TTdbInitNodesVisitor visitor(&parameters);
  FSqlCommand->TraverseDepthFirst(visitor);
}

TTdbOuterReferenceCallback TTdbCommand::OuterReferenceCallback() {
  return [this](std::u16string_view columnName, TTdbSqlVariable*& variable) {
    return ResolveOuterReference(columnName, variable);
  };
}

int16_t TTdbCommand::RecordException(std::exception_ptr exception) const {
  try {
    std::rethrow_exception(exception);
  } catch (const ETdbEngine& error) {
    return FCatalog.Services().SetLastError(error);
  } catch (const std::exception& error) {
    const std::string text = error.what();
    return FCatalog.Services().SetLastError(kTdbUnknownErrorCode, std::u16string(text.begin(), text.end()));
  } catch (...) {
    return FCatalog.Services().SetLastError(kTdbUnknownErrorCode, u"unknown exception");
  }
}

TTdbAccessor& TTdbCommand::AddContextAccessor(TTdbRltnIdx rltnIdx, std::u16string_view tag) {
  TTdbRelation& relation = *FCatalog.GetRelation(rltnIdx);
  FContextAccessors.push_back(std::make_unique<TTdbAccessor>(relation, std::u16string(tag)));
  FContext->Add(relation.Name(), *FContextAccessors.back());
  return *FContextAccessors.back();
}

TTdbSqlRelationContext& TTdbCommand::NewContext() {
  FreeContext();
  FOwnedContext = std::make_unique<TTdbSqlRelationContext>(FCatalog);
  FContext = FOwnedContext.get();
  return *FContext;
}

std::unique_ptr<TTdbSqlContext> TTdbCommand::ReleaseContext() { return std::move(FOwnedContext); }

void TTdbCommand::FreeContext() {
  FOwnedContext.reset();
  FContext = nullptr;
  FContextAccessors.clear();
}

}  // namespace lyravox
