// Filters in SQL syntax: incremental (a condition the accessor tests on every move) and
// static (the records meeting a condition, worked out once), the user side waiting for
// ActivateFilter and the active side in force, and Locate.

#include "sql/cursors/cursor.h"
#include "sql/cursors/cursor_results.h"
#include "sql/expressions/search_condition.h"
#include "sql/parser/sql_parser.h"
#include "sql/plan/context_condition.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

namespace {

// The low four bits of a filter's mode.
constexpr int32_t kModeStatic = 1;
// Compared with mode & 0xF. SetUserSqlFilter accepts only 1, 3, 6, 7 and 15; Locate looks only for
// 5.
constexpr int32_t kModeRemove = 3;
constexpr int32_t kModeLocateOnward = 5;
constexpr int32_t kModeIntersect = 6;
constexpr int32_t kModeAdd = 7;
constexpr int32_t kModeIncremental = 15;

}  // namespace

// --- conditions and contexts ---------------------------------------------------------------

std::unique_ptr<TTdbContextCondition> TTdbCursor::CompileFilter(std::u16string_view text, TTdbExpressionSyntax syntax) {
  // Only this syntax compiles; any other throws not-supported, which SetUserSqlFilter reports as
  // kCursorEngineError.
  if (syntax != TTdbExpressionSyntax::tesReruvARI) {
    throw ETdbEngine(kTdbErrorNotSupported, {TdbFormatArg(u"filters in the scripting language")});
  }
  TSqlParser parser{std::u16string(text)};
  // The condition keeps its source text and is first prepared on the scratch context, so it can be
  // tested on single records without moving the cursor.
  auto condition = std::make_unique<TTdbContextCondition>(parser.ParseCondition(&FSession), std::u16string(text));
  condition->Prepare(ScratchContext());
  return condition;
}

// Built on first use and then reused: an accessor on the cursor's relation with the cursor's tag,
// named in the context by the relation's name.
TTdbSqlContext& TTdbCursor::ScratchContext() {
  if (!FScratchContext) {
    FScratchAccessor = std::make_unique<TTdbAccessor>(Relation(), FAccessor->Tag());
    FScratchContext = std::make_unique<TTdbSqlRelationContext>(FSession);
    FScratchContext->Add(Relation().Name(), *FScratchAccessor);
  }
  return *FScratchContext;
}

// A condition moves between the scratch and cursor contexts, so it is unprepared before each new
// binding.
void TTdbCursor::BindToScratch(TTdbContextCondition& condition) {
  condition.Unprepare();
  condition.Prepare(ScratchContext());
}

void TTdbCursor::BindToCursor(TTdbContextCondition& condition) {
  condition.Unprepare();
  condition.Prepare(*FCursorContext);
}

// ExchangeFilter(nullptr) removes the accessor's filter and hands it over; the downcast rests on
// the rule stated below.
std::unique_ptr<TTdbContextCondition> TTdbCursor::TakeAccessorFilter() {
  std::unique_ptr<TTdbCondition> filter = FAccessor->ExchangeFilter(nullptr);
  // The cursor's accessor filters only by conditions the cursor put there.
  return std::unique_ptr<TTdbContextCondition>(static_cast<TTdbContextCondition*>(filter.release()));
}

// A record the scratch accessor cannot reach counts as not meeting the condition.
bool TTdbCursor::RecordMeets(TTdbContextCondition& condition, int32_t recordNo) {
  BindToScratch(condition);
  if (FScratchAccessor->GotoRecord(recordNo) < 0) return false;
  return condition.Evaluate();
}

// --- lists ------------------------------------------------------------------------------------

void TTdbCursor::SortList(TTdbBookmarkList& list) {
  // Without a sort order the list sorts itself; with one, the relation orders the record numbers
  // and the list is refilled in that order, and a failure throws.
  if (FSorting.empty()) {
    list.Sort();
    return;
  }
  std::vector<int32_t> recordNos = list.WriteTo();
  if (Relation().SortBookmarks(recordNos, FSorting) < 0) throw ETdbEngine(kTdbNonCriticalCode);
  list.Clear();
  for (const int32_t recordNo : recordNos) list.Append(recordNo);
}

// Given within, only its records are tested; otherwise every record of the relation is walked from
// the first until GetNextRecordNo gives zero or less. Either way, the result is sorted.
TTdbBookmarkList TTdbCursor::ComputeList(TTdbContextCondition& condition, const TTdbBookmarkList* within) {
  BindToScratch(condition);
  TTdbAccessor& scratch = *FScratchAccessor;
  TTdbBookmarkList list(kUserListCapacity);
  const auto take = [&](int32_t recordNo) {
    if (scratch.GotoRecord(recordNo) == 0 && condition.Evaluate()) list.Append(recordNo);
  };
  if (within != nullptr) {
    for (const int32_t recordNo : within->WriteTo()) take(recordNo);
  } else {
    TTdbRelation& relation = Relation();
    for (int32_t recordNo = relation.GetFirstRecordNo(); recordNo > 0; recordNo = relation.GetNextRecordNo(recordNo)) {
      take(recordNo);
    }
  }
  SortList(list);
  return list;
}

// A static user list is recomputed only among the current bookmarks when the cursor reads by
// bookmarks.
void TTdbCursor::RebuildFilterLists() {
  if (FUserFilterKind == TTdbFilterKind::tfkStatic) {
    const bool byBookmarks = FAccessor->AccessType() == TTdbAccessType::tatBookmarks;
    FUserBookmarks = ComputeList(*FUserCondition, byBookmarks ? &FAccessor->Bookmarks() : nullptr);
  }
  if (FActiveFilterKind == TTdbFilterKind::tfkStatic) {
    // A detail cursor's filter chooses among the linked rows.
    TTdbBookmarkList list = ComputeList(*FActiveCondition, FParentTableHdl != 0 ? &FAccessor->Bookmarks() : nullptr);
    // The fresh active list replaces the accessor's, and reading switches to bookmarks if it was
    // not already.
    FAccessor->SetBookmarks(list);
    if (FAccessor->AccessType() != TTdbAccessType::tatBookmarks) FAccessor->SetAccess(kTdbAccessBookmarks);
  }
}

// Returns 0 at once when neither side is static. On failure the error from Fail is returned and
// the position is not restored.
int16_t TTdbCursor::RefreshFilterLists() {
  if (FUserFilterKind != TTdbFilterKind::tfkStatic && FActiveFilterKind != TTdbFilterKind::tfkStatic) return 0;
  const int32_t remembered = FAccessor->RecordNo();
  try {
    RebuildFilterLists();
  } catch (...) {
    return Relation().Fail(std::current_exception());
  }
  ReturnTo(remembered);
  return 0;
}

// Turns the user filter into a plain list that add, remove and intersect can edit. An incremental
// condition is evaluated over the whole relation, and static or bookmark lists are kept. Anything
// else starts empty, and the condition is dropped.
void TTdbCursor::UserFilterToList() {
  if (FUserFilterKind == TTdbFilterKind::tfkIncremental) {
    FUserBookmarks = ComputeList(*FUserCondition, nullptr);
  } else if (FUserFilterKind != TTdbFilterKind::tfkStatic && FUserFilterKind != TTdbFilterKind::tfkBookmarks) {
    FUserBookmarks.Clear();
  }
  FUserFilterKind = TTdbFilterKind::tfkBookmarks;
  FUserCondition.reset();
}

// --- setting and switching filters ---------------------------------------------------------

int16_t TTdbCursor::SetUserSqlFilter(std::u16string_view filterExpression, TTdbExpressionSyntax syntax, int32_t mode,
                                     bool background) {
  // A compile error is recorded: not-supported gives kCursorEngineError, and any other error gives
  // kCursorInvalidCondition.
  std::unique_ptr<TTdbContextCondition> condition;
  try {
    condition = CompileFilter(filterExpression, syntax);
  } catch (const ETdbEngine& error) {
    FSession.Services().SetLastError(error);
    return error.Code() == kTdbErrorNotSupported ? kCursorEngineError : kCursorInvalidCondition;
  } catch (...) {
    Relation().Fail(std::current_exception());
    return kCursorInvalidCondition;
  }
  try {
    switch (mode & 0xF) {
      case kModeStatic:
        // In the background the filter waits on the user side until ActivateFilter puts it in
        // force.
        if (background) {
          FUserFilterKind = TTdbFilterKind::tfkStatic;
          FUserCondition = std::move(condition);
          // A detail cursor's list is made among the linked rows, as its rebuild makes it.
          if (FParentTableHdl != 0) {
            Rebuild();
          } else {
            FUserBookmarks = ComputeList(*FUserCondition, nullptr);
          }
          return 0;
        }
        // The accessor's incremental filter is removed before the static condition becomes the
        // active one.
        FAccessor->SetFilter(nullptr);
        FActiveFilterKind = TTdbFilterKind::tfkStatic;
        FActiveCondition = std::move(condition);
        Rebuild();
        return 0;
      case kModeIncremental:
        if (background) {
          FUserFilterKind = TTdbFilterKind::tfkIncremental;
          FUserCondition = std::move(condition);
          return 0;
        }
        {
          const int32_t remembered = FAccessor->RecordNo();
          const bool listed =
              FActiveFilterKind == TTdbFilterKind::tfkStatic || FActiveFilterKind == TTdbFilterKind::tfkBookmarks;
          // Only a cursor without a master drops a list filter's bookmarks; a detail cursor keeps
          // reading its linked rows.
          if (listed && FParentTableHdl == 0) {
            // The list of the filter this one replaces goes.
            LeaveBookmarks();
            UseSortOrder();
          }
          // Bound to the cursor's own context, because the accessor tests it on every move.
          BindToCursor(*condition);
          FAccessor->SetFilter(std::move(condition));
          FActiveFilterKind = TTdbFilterKind::tfkIncremental;
          FActiveCondition.reset();
          // A detail cursor keeps reading the linked rows; the filter tests them.
          if (FParentTableHdl != 0) {
            Rebuild();
          } else {
            ReturnTo(remembered);
          }
        }
        return 0;
      case kModeRemove:
      case kModeIntersect:
      case kModeAdd:
        // Remove, intersect and add edit the user list only; in the foreground they fall through
        // to the invalid Mode error.
        if (!background) break;
        UserFilterToList();
        if ((mode & 0xF) == kModeIntersect) {
          // Keeps the listed records that meet the condition: list 2, 4, 6 with 4 and 5 meeting it
          // leaves 4.
          FUserBookmarks = ComputeList(*condition, &FUserBookmarks);
        } else {
          // List 2, 4 with 4 and 5 meeting: add appends 5 unsorted to give 2, 4, 5, while remove
          // gives 2.
          const TTdbBookmarkList meeting = ComputeList(*condition, nullptr);
          for (const int32_t recordNo : meeting.WriteTo()) {
            if ((mode & 0xF) == kModeRemove) {
              FUserBookmarks.Delete(recordNo);
            } else if (FUserBookmarks.Find(recordNo) < 0) {
              FUserBookmarks.Append(recordNo);
            }
          }
        }
        return 0;
      default:
        break;
    }
    // Reached for modes outside the set and for list modes in the foreground.
    FSession.Services().SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"Mode")});
    return kCursorEngineError;
  } catch (...) {
    Relation().Fail(std::current_exception());
    return kCursorInvalidCondition;
  }
}

// In the foreground the active filter first moves to the user side; then the user side is wiped in
// every case.
int16_t TTdbCursor::RemoveSqlFilter(bool background) {
  if (!background) {
    if (const int16_t result = DeactivateFilter(); result < 0) return result;
  }
  FUserFilterKind = TTdbFilterKind::tfkNone;
  FUserCondition.reset();
  FUserBookmarks.Clear();
  return 0;
}

int16_t TTdbCursor::SetWordFilter(std::u16string_view, int32_t, bool) {
  FSession.Services().SetLastError(kTdbErrorNotSupported, {TdbFormatArg(u"word filters")});
  return kCursorEngineError;
}

// Moves the user side into force and leaves the user side with no filter.
int16_t TTdbCursor::ActivateFilter() {
  const int32_t remembered = FAccessor->RecordNo();
  try {
    switch (FUserFilterKind) {
      case TTdbFilterKind::tfkStatic:
      case TTdbFilterKind::tfkBookmarks:
        FAccessor->SetFilter(nullptr);
        // The accessor gets a copy of the list, and the user side a new empty one of
        // kUserListCapacity.
        FAccessor->SetBookmarks(FUserBookmarks);
        FAccessor->SetAccess(kTdbAccessBookmarks);
        FUserBookmarks = TTdbBookmarkList(kUserListCapacity);
        break;
      case TTdbFilterKind::tfkIncremental:
        BindToCursor(*FUserCondition);
        // Ownership passes to the accessor, so FActiveCondition receives null below; an
        // incremental filter's condition lives only in the accessor until DeactivateFilter takes
        // it back.
        FAccessor->SetFilter(std::move(FUserCondition));
        UseSortOrder();
        break;
      case TTdbFilterKind::tfkNone:
        FAccessor->SetFilter(nullptr);
        UseSortOrder();
        break;
    }
  } catch (...) {
    // On failure both sides keep their kinds, and the error from Fail is returned.
    return Relation().Fail(std::current_exception());
  }
  FActiveFilterKind = FUserFilterKind;
  FActiveCondition = std::move(FUserCondition);
  FUserFilterKind = TTdbFilterKind::tfkNone;
  // A detail cursor reads the linked rows again, now through the filter.
  if (FParentTableHdl != 0) return TryRebuild();
  ReturnTo(remembered);
  return 0;
}

// The reverse of ActivateFilter: the active filter returns to the user side, ready to be activated
// again. With no active filter it returns 0 and changes nothing.
int16_t TTdbCursor::DeactivateFilter() {
  const int32_t remembered = FAccessor->RecordNo();
  switch (FActiveFilterKind) {
    case TTdbFilterKind::tfkStatic:
    case TTdbFilterKind::tfkBookmarks:
      FUserBookmarks = FAccessor->Bookmarks();
      FUserCondition = std::move(FActiveCondition);
      break;
    case TTdbFilterKind::tfkIncremental:
      FUserCondition = TakeAccessorFilter();
      break;
    case TTdbFilterKind::tfkNone:
      return 0;
  }
  FUserFilterKind = FActiveFilterKind;
  FActiveFilterKind = TTdbFilterKind::tfkNone;
  TTdbBookmarkList empty;
  // An empty list clears the accessor's bookmarks.
  FAccessor->SetBookmarks(empty);
  if (FParentTableHdl != 0) return TryRebuild();
  try {
    UseSortOrder();
  } catch (...) {
    return Relation().Fail(std::current_exception());
  }
  ReturnTo(remembered);
  return 0;
}

// Returns 1 when a matching record is found, 0 when none is, and kCursorInvalidCondition on any
// error; mode 5 asks the accessor to search onward.
int16_t TTdbCursor::Locate(std::u16string_view filterExpression, TTdbExpressionSyntax syntax, int32_t mode) {
  try {
    std::unique_ptr<TTdbContextCondition> condition = CompileFilter(filterExpression, syntax);
    // The condition filters an accessor of its own, which the cursor's path is matched
    // against.
    TTdbAccessor finder(Relation(), FAccessor->Tag());
    TTdbSqlRelationContext context(FSession);
    context.Add(Relation().Name(), finder);
    condition->Unprepare();
    condition->Prepare(context);
    finder.SetFilter(std::move(condition));
    // A record-not-found result means no match, not an error.
    const int16_t result = FAccessor->FindFirstCommonRecord(finder, (mode & 0xF) == kModeLocateOnward);
    finder.SetFilter(nullptr);
    if (result == -kTdbErrorRecordNotFound) return 0;
    if (result < 0) return kCursorInvalidCondition;
    return 1;
  } catch (...) {
    Relation().Fail(std::current_exception());
    return kCursorInvalidCondition;
  }
}

}  // namespace lyravox
