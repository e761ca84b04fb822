// Detail cursors: the rows of the cursor's relation linked to one row of a master
// cursor, found by a plan that joins the two through the link's columns.

#include <algorithm>
#include <unordered_set>

#include "sql/cursors/cursor.h"
#include "sql/cursors/cursor_results.h"
#include "sql/cursors/cursor_table.h"
#include "sql/plan/execution_plan.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

namespace {

// A master of another session: the error recorded, and its negated code answered.
constexpr int16_t kErrorOtherDatabase = 16;

}  // namespace

// A parentHdl of 0 removes the link. An unknown handle is refused with kCursorEngineError, and a
// master from another session with -16.
int16_t TTdbCursor::SetLink(int16_t parentHdl, int32_t parentRecNo, std::u16string_view sortBy,
                            std::u16string_view staticLink) {
  const TTdbCursor* master = TTdbCursorTable::Find(parentHdl);
  if (parentHdl != 0 && master == nullptr) {
    FSession.Services().SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"ParentHdl")});
    return kCursorEngineError;
  }
  if (master != nullptr && &master->FSession != &FSession) {
    const std::u16string names = Relation().StdName() + u"<->" + master->Relation().StdName();
    const std::u16string message = ETdbEngine(kErrorOtherDatabase).Message() + u": " + names;
    FSession.Services().SetLastError(ETdbEngine::CreateMsg(kErrorOtherDatabase, message));
    return -kErrorOtherDatabase;
  }
  const auto apply = [this](int16_t hdl, int32_t recordNo, std::u16string order, std::u16string text) {
    // Removing a link leaves the linked rows' bookmarks before the fields are cleared.
    if (hdl == 0 && FParentTableHdl != 0) LeaveBookmarks();
    FParentTableHdl = hdl;
    FParentRecNo = recordNo;
    FLinkSortBy = std::move(order);
    FStaticLink = std::move(text);
    return TryRebuild();
  };
  const int16_t oldHdl = FParentTableHdl;
  const int32_t oldRecNo = FParentRecNo;
  std::u16string oldSortBy = FLinkSortBy;
  std::u16string oldLink = FStaticLink;
  const int16_t result = apply(parentHdl, parentRecNo, std::u16string(sortBy), std::u16string(staticLink));
  // A link that cannot be followed leaves the one before in force; its error stays.
  if (result < 0) apply(oldHdl, oldRecNo, std::move(oldSortBy), std::move(oldLink));
  return result;
}

// A fixed FParentRecNo wins; otherwise the master's current record is used. The result is 0 when
// the master is gone or has no valid record.
int32_t TTdbCursor::MasterRecordNo() const {
  const TTdbCursor* master = TTdbCursorTable::Find(FParentTableHdl);
  if (master == nullptr) return 0;
  const int32_t recordNo = FParentRecNo > 0 ? FParentRecNo : master->GetRecordNo();
  return std::max(recordNo, 0);
}

// The alias is reused while it is still a view of this relation; otherwise a new virtual relation
// is opened, and an index of zero or less throws.
TTdbRltnIdx TTdbCursor::AliasRltnIdx() {
  const TTdbRelation* alias = FSession.GetRelation(FAliasRltnIdx);
  if (alias != nullptr && alias->BaseRelation() == &Relation()) return FAliasRltnIdx;
  const int16_t rltnIdx = FSession.OpenVirtualRelation(FSession.CalcTemporaryTableName(u"Alias"), FRltnIdx);
  if (rltnIdx <= 0) throw ETdbEngine(kTdbNonCriticalCode);
  FAliasRltnIdx = static_cast<TTdbRltnIdx>(rltnIdx);
  return FAliasRltnIdx;
}

void TTdbCursor::FollowLink() {
  const TTdbCursor* master = TTdbCursorTable::Find(FParentTableHdl);
  if (master == nullptr) throw ETdbEngine(kTdbErrorInvalidParameter, {TdbFormatArg(u"ParentHdl")});
  // A relation linked to itself reads its master's side under another name.
  const TTdbRltnIdx masterRltnIdx = master->FRltnIdx == FRltnIdx ? AliasRltnIdx() : master->FRltnIdx;
  std::unique_ptr<TTdbSortDef> detailDef;
  std::unique_ptr<TTdbSortDef> masterDef;
  if (FSession.GetLinkDefs(FStaticLink, FRltnIdx, master->FRltnIdx, detailDef, masterDef) < 0) {
    throw ETdbEngine(kTdbNonCriticalCode);
  }
  // Zero means the master has no row to follow, and the linked list stays empty.
  FFollowedRecNo = MasterRecordNo();
  std::vector<int32_t> linked;
  if (FFollowedRecNo > 0) {
    TTdbAccessor detailSide(Relation(), FAccessor->Tag());
    TTdbAccessor masterSide(*FSession.GetRelation(masterRltnIdx), FAccessor->Tag());
    TTdbSqlRelationContext context(FSession);
    context.Add(masterSide.Relation().Name(), masterSide);
    context.Add(Relation().Name(), detailSide);
    TTdbQueryExecutionPlan plan(FSession);
    plan.BeginBuild(context);
    plan.AddRelation(masterRltnIdx);
    plan.AddRelation(FRltnIdx);
    plan.AddOperator(TTdbJoinType::tjtInnerJoin, FRltnIdx, masterRltnIdx, *detailDef, *masterDef);
    plan.EndBuild();
    // The master side is held to one record, so the join yields only its detail rows. Repeats are
    // dropped, keeping first order: 4, 7, 4 gives 4, 7.
    plan.SetFixedRecord(masterRltnIdx, FFollowedRecNo);
    std::unordered_set<int32_t> seen;
    plan.Reset();
    while (plan.FindNext()) {
      if (seen.insert(detailSide.RecordNo()).second) linked.push_back(detailSide.RecordNo());
    }
  }
  // An explicit link sort reorders the rows; a failed sort throws, and SetLink then restores the
  // previous link.
  if (!FLinkSortBy.empty() && Relation().SortBookmarks(linked, FLinkSortBy) < 0) throw ETdbEngine(kTdbNonCriticalCode);
  // The capacity is at least 1 even when no row is linked.
  TTdbBookmarkList list(std::max<int32_t>(static_cast<int32_t>(linked.size()), 1));
  for (const int32_t recordNo : linked) list.Append(recordNo);
  FAccessor->SetBookmarks(list);
  if (FAccessor->AccessType() != TTdbAccessType::tatBookmarks) FAccessor->SetAccess(kTdbAccessBookmarks);
}

}  // namespace lyravox
