// Operations over many rows of the cursor at once.

#include "sql/cursors/cursor.h"
#include "sql/cursors/cursor_results.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

int32_t TTdbCursor::ExportInto(TTdbAccessor& destination, bool selection, const std::vector<int16_t>& sourceColumns,
                               const TTdbProgressFunc& progress) {
  // The rows are listed first, so that rows appended to the cursor's own relation are
  // not copied again; the cursor's path is walked and restored after.
  FAccessor->Push();
  std::vector<int32_t> rows;
  for (int16_t moved = FAccessor->First(); moved == 0; moved = FAccessor->Next()) {
    if (!selection || IsMarked(FAccessor->RecordNo())) rows.push_back(FAccessor->RecordNo());
  }
  const auto total = static_cast<int32_t>(rows.size());
  int32_t copied = 0;
  int32_t failure = 0;
  for (const int32_t recordNo : rows) {
    int16_t result = FAccessor->GotoRecord(recordNo);
    if (result == 0) result = destination.TransferRecordFrom(*FAccessor, sourceColumns, false);
    if (result < 0) {
      failure = result;
      break;
    }
    ++copied;
    if (progress && !progress(copied, total)) break;
  }
  FAccessor->Pop();
  return failure < 0 ? failure : copied;
}

int32_t TTdbCursor::DeleteMarkedRecords(const TTdbProgressFunc& progress) {
  const int32_t total = FUserBookmarks.Count();
  TTdbAccessor deleter(Relation());
  int32_t deleted = 0;
  // Deleting renumbers the record a heap table moves into the gap, in the marks too
  // (RecordMoved), so the list is read afresh after each one.
  while (FUserBookmarks.Count() > 0) {
    const int32_t recordNo = FUserBookmarks.GetItem(FUserBookmarks.FindFirst());
    const int32_t marked = FUserBookmarks.Count();
    if (const int16_t result = deleter.GotoRecord(recordNo); result < 0) return result;
    if (const int16_t result = deleter.DeleteRecord(); result < 0) return result;
    // Without the relation's word the mark goes here; a move cannot have been told then.
    if (FUserBookmarks.Count() == marked) FUserBookmarks.Delete(recordNo);
    ++deleted;
    if (progress && !progress(deleted, total)) break;
  }
  SettleOnValidRow();
  return deleted;
}

int32_t TTdbCursor::SearchAndReplace(std::u16string_view, std::u16string_view, const TTdbProgressFunc&) {
  FSession.Services().SetLastError(kTdbErrorNotSupported, {TdbFormatArg(u"SearchAndReplace")});
  return kCursorEngineError;
}

int32_t TTdbCursor::FindLinkedRecordId(int16_t, std::u16string_view, int32_t) {
  FSession.Services().SetLastError(kTdbErrorNotSupported, {TdbFormatArg(u"FindLinkedRecordId")});
  return kCursorEngineError;
}

}  // namespace lyravox
