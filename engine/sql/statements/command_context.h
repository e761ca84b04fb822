#pragma once

// TTdbCommandContext: the context a command's tree is prepared against: one accessor
// per table mention, owned here, under the mention's internal name. A result that reads
// through it shares it (TTdbSharedContext), so that the accessors live as long as
// either the command or its result needs them.

#include <memory>
#include <string>
#include <vector>

#include "sql/expressions/relation_context.h"
#include "tables/accessor/accessor.h"

namespace lyravox {

class TTdbCommandContext final : public TTdbSqlRelationContext {
public:
  using TTdbSqlRelationContext::TTdbSqlRelationContext;

  // An accessor on the relation, tagged, under the relation's name.
  TTdbAccessor& AddAccessor(TTdbRelation& relation, std::u16string tag) {
    FAccessors.push_back(std::make_unique<TTdbAccessor>(relation, std::move(tag)));
    Add(relation.Name(), *FAccessors.back());
    return *FAccessors.back();
  }

private:
  std::vector<std::unique_ptr<TTdbAccessor>> FAccessors;
};

// Answers what the shared context answers, keeping it alive.
class TTdbSharedContext final : public TTdbSqlContext {
public:
  explicit TTdbSharedContext(std::shared_ptr<TTdbSqlContext> context) : FContext(std::move(context)) {}

  TTdbSqlCatalog& Catalog() const override { return FContext->Catalog(); }
  bool FindField(std::u16string_view name, bool caseSensitive, TTdbRltnIdx& rltnIdx, int16_t& fieldNo) const override {
    return FContext->FindField(name, caseSensitive, rltnIdx, fieldNo);
  }
  TTdbAccessor* GetAccessor(TTdbRltnIdx rltnIdx) const override { return FContext->GetAccessor(rltnIdx); }
  int16_t RltnPos(TTdbRltnIdx rltnIdx) const override { return FContext->RltnPos(rltnIdx); }
  int32_t RltnCount() const override { return FContext->RltnCount(); }
  TTdbRltnIdx RltnIdxAt(int32_t pos) const override { return FContext->RltnIdxAt(pos); }
  void SetRltnOrder(std::span<const TTdbRltnIdx> order) override { FContext->SetRltnOrder(order); }

private:
  std::shared_ptr<TTdbSqlContext> FContext;
};

}  // namespace lyravox
