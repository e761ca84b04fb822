#pragma once

// TTdbAccessor: a position inside one relation and everything needed to move, read and
// edit there. The access path is the physical order, a bookmark list, or an index, each
// of them reversible; an index path may be narrowed to a key range, and any path by a
// filter. The accessor keeps the current record in one buffer and the record being
// edited or appended in another, and caches the memo and blob values it read.
//
// Several accessors may share a relation; the relation tells each of them what changed
// (another accessor appended or deleted, another process changed the table), and they
// follow records that moved.
//
// Navigation answers 0 on a record and -19 at either end; other errors come from the
// relation and are recorded in the session. An accessor is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tables/accessor/bookmark_list.h"
#include "tables/expressions/condition.h"
#include "tables/relations/relation.h"

namespace lyravox {

enum class TTdbAccessType : uint8_t { tatRecordNo = 0, tatBookmarks = 1, tatIndex = 2, tatNone = 3 };
enum class TTdbEditState : uint8_t { esBrowse, esAppend, esEdit };
// What TakeOver takes of another accessor.
enum class TTdbTakeOverMode : uint8_t { tomIgnore, tomMove, tomCopy };

// SetAccess's ids of the physical order and of the bookmark list; other ids are index
// numbers.
inline constexpr int16_t kTdbAccessPhysical = 100;
inline constexpr int16_t kTdbAccessBookmarks = 101;
inline constexpr int16_t kTdbNoIndex = 255;
// Relations of this many records or more are not counted by walking.
inline constexpr int32_t kTdbCountWalkLimit = 10000;

// How a record of one relation becomes a record of another: for each column of the
// receiving relation, in order, the number of the column it takes its value from, or 0
// for a column that keeps its value.
using TTdbTransferVector = std::vector<int16_t>;

class TTdbAccessor final : public TTdbRelationListener {
public:
  // Starts before the first record in physical order and registers with the relation.
  explicit TTdbAccessor(TTdbRelation& relation, std::u16string tag = {});
  ~TTdbAccessor() override;
  TTdbAccessor(const TTdbAccessor&) = delete;
  TTdbAccessor& operator=(const TTdbAccessor&) = delete;

  // A new accessor on the same relation where this one is: the access path, range,
  // filter (a clone of it), bookmarks, current record and sequence number. What this one
  // edits or appends stays with it.
  std::unique_ptr<TTdbAccessor> CreateClone() const;
  // Takes other's place as a clone takes it (an edit in progress here is cancelled):
  // tomCopy leaves other as it is; tomMove takes its filter and bookmarks away and
  // leaves it before its first record in physical order, its edit cancelled; tomIgnore
  // takes nothing. Other may read another relation of the same columns (error 44
  // otherwise), such as the same table opened again: an index path then takes this
  // relation's index of the same definition, or else the physical order without range,
  // and a record this relation does not hold leaves the accessor before the first.
  int16_t TakeOver(TTdbAccessor& other, TTdbTakeOverMode mode);
  // Push saves the position, access path, current key and range; Pop goes back to the
  // place saved last, following the record if it moved meanwhile (a record deleted
  // meanwhile is left as deleted: the next move goes on from it). Pop with nothing saved
  // records error 49.
  void Push();
  int16_t Pop();

  TTdbRelation& Relation() const noexcept { return FRelation; }
  const std::u16string& Tag() const noexcept { return FTag; }
  TTdbAccessType AccessType() const noexcept { return FCurrentAccessType; }
  int16_t CurrentIndexNo() const noexcept { return FCurrentIndexNo; }
  bool Reverse() const noexcept { return FReverse; }
  TTdbEditState EditState() const noexcept { return FCurrentEditState; }
  // -1 before the first record, 0 after the last (or at a new record), else the record.
  int32_t RecordNo() const noexcept { return FCurrentRecordNo; }
  // 1-based position in the access order; -1 unknown, -2 at a new record.
  int32_t SequenceNo() const noexcept { return FCurrentSequenceNo; }
  // The key of the current record on an index path.
  std::span<const uint8_t> CurrentIndexInfo() const noexcept { return FCurrentIndexInfo; }
  TTdbBookmarkList& Bookmarks() noexcept { return FBookmarks; }
  bool IsFiltered() const noexcept { return FFilter != nullptr; }

  // --- the access path -----------------------------------------------------------------
  // kTdbAccessPhysical, kTdbAccessBookmarks or an index number (error 95 when the
  // relation has no such index). Clears the range.
  int16_t SetAccess(int16_t accessId, bool reverse = false);
  // Narrows an index path to the keys from lower to upper (items of the index; an empty
  // span leaves that side open) and switches to that index.
  int16_t SetRange(int16_t indexNo, std::span<const uint8_t> lower, std::span<const uint8_t> upper);
  bool HasRange() const noexcept { return FHasLower || FHasUpper; }
  void ClearRange() noexcept;
  // Records for which the condition is not true are skipped; null takes the filter off.
  void SetFilter(std::unique_ptr<TTdbCondition> filter);
  std::unique_ptr<TTdbCondition> ExchangeFilter(std::unique_ptr<TTdbCondition> filter);
  void SetBookmarks(const TTdbBookmarkList& bookmarks);
  void ExchangeBookmarks(TTdbBookmarkList& bookmarks);
  // Orders the bookmarks by an order of the relation's columns ("NEV"); equal keys keep
  // the order of their record numbers.
  int16_t SortBookmarks(std::u16string_view sortOrder);
  // Puts recordNo into bookmarks so ordered, at its place in that order.
  int16_t InsertRecordIntoBookmarks(int32_t recordNo, std::u16string_view sortOrder);
  // The bookmark list changed under the accessor: its position is taken again.
  void BookmarksChanged();
  // Keeps in the bookmark list only the records for which condition is true, evaluated
  // with each of them as the current record; the accessor then stands where it stood.
  int16_t IntersectBookmarks(TTdbCondition& condition);

  // --- moving ----------------------------------------------------------------------------
  int16_t ToBoT();
  int16_t First();
  int16_t Last();
  int16_t Next();
  int16_t Prior();
  int16_t MoveBy(int32_t delta);
  // -1 goes before the first record; 0 only while appending; a record outside the
  // relation (or, on a bookmark path, outside the list) answers -19.
  int16_t GotoRecord(int32_t recordNo);
  int16_t GotoSequenceNo(int32_t sequenceNo);
  bool IsValidRecord(int32_t recordNo);
  // Moves to the first record, in the order of index indexNo, whose key agrees with the
  // key of indexInfo (an index item; its reference does not count) on its first
  // itemCount levels, all of them for a count of the index's levels or more: with exact,
  // the first whose levels equal it; otherwise the first whose levels do not sort below
  // it. The index becomes the access path (not reversed) unless it is already; its range
  // and the filter hold as for any move. -19 when no record qualifies, with the
  // accessor left as it was; 95 for an index that cannot be used.
  int16_t LocateRecord2(int16_t indexNo, std::span<const uint8_t> indexInfo, int32_t itemCount, bool exact);
  // LocateRecord2, exact, for the values of the first levels given as texts separated
  // by separator (read as the relation's CalcIndexInfoFromText reads them).
  int16_t LocateRecord(int16_t indexNo, std::u16string_view values, char16_t separator);
  // Moves to the first record, in this accessor's order, that other shows as well (its
  // path, range and filter decide; other is moved onto each record it is asked about):
  // from the current record onward when fromCurrent, else from the first. -19 when none
  // is common, with this accessor left where it was.
  int16_t FindFirstCommonRecord(TTdbAccessor& other, bool fromCurrent);
  // Records on the path; -1 when it would mean walking a filtered or narrowed path of a
  // relation of kTdbCountWalkLimit records or more.
  int32_t RecordCount();

  // --- reading -----------------------------------------------------------------------------
  // The edit buffer while the current record is being edited or appended, else the
  // current record (read when needed; a blank record before the first).
  std::span<uint8_t> RecordPtr();
  // Copies the record RecordPtr shows into buffer (at least RecordSize bytes; error 49
  // otherwise), reading it first when it is not read yet.
  int16_t GetRecord(std::span<uint8_t> buffer);
  // Until UnswitchRecBuffer, buffer (at least RecordSize bytes; error 49 otherwise) is
  // the record the accessor shows: its fields, and its memo and blob values through its
  // references, whatever the accessor stands on or edits. Switches nest; unswitching
  // with none in force records error 49.
  int16_t SwitchRecBuffer(std::span<uint8_t> buffer);
  int16_t UnswitchRecBuffer();
  int16_t UpdateRecBuf();
  void InvalidateRecBuf() noexcept;
  // A reference to the field in RecordPtr().
  void GetValue(int16_t fieldNo, TTdbDataValue& value);
  // The text form (memo values through the cache): 1 when a value is there, 0 for NULL.
  int16_t GetAsString(int16_t fieldNo, std::u16string& text);
  int16_t GetAsString(int16_t fieldNo, std::string& text);
  // A memo's text, cut to maxLen characters unless maxLen is negative.
  int16_t GetMemo(int16_t fieldNo, std::string& memo, int32_t maxLen = -1);
  int16_t GetWideMemo(int16_t fieldNo, std::u16string& memo, int32_t maxLen = -1);
  // A blob's two type bytes followed by its content, cut to maxLen bytes.
  int16_t GetBlob(int16_t fieldNo, std::string& data, int32_t maxLen = -1);
  int32_t GetBlobType(int16_t fieldNo);
  // The blob's size without its type bytes; a memo's size in characters, a wide memo's
  // in bytes.
  int32_t GetBlobSize(int16_t fieldNo);
  // Chunked reading: the value's size (type bytes split off a blob's) and its type.
  int16_t InitGetBlob(int16_t fieldNo, int32_t& size, uint16_t& blobType, bool transient = false);
  // Copies up to data.size() bytes from start; answers the bytes copied.
  int32_t GetBlobChunk(int32_t start, std::span<uint8_t> data);
  void DoneGetBlob();

  // --- editing -----------------------------------------------------------------------------
  // Error 34 without the append right.
  int16_t Append();
  // Starts appending a copy of the current record: its columns, and its memo and blob
  // values as new values of its own (read now, so the copy does not depend on the
  // original staying as it is), with a new record id when the table keeps them.
  int16_t AppendDuplicate();
  // Error 160 without the edit right; waits for the record's edit lock up to the
  // session's locking time-out, asking every 100 ms.
  int16_t Edit();
  int16_t Post();
  int16_t Cancel();
  int16_t DeleteRecord();
  // The record being edited or appended becomes a copy of buffer, its memo and blob
  // references kept as the record being edited holds them (their values change through
  // the pending values alone). InitRecord makes it a blank record with empty memo and
  // blob values; a record being edited keeps its record id, a new one gets a new id
  // when preset and the table keeps them. Both need an edit or append in progress.
  int16_t SetRecord(std::span<const uint8_t> buffer);
  // The record being edited or appended takes the values of the record source shows,
  // memo and blob values included (read now, stored as new values of this record);
  // with copyRecordId its record id too, else it keeps its own. Source must read a
  // relation of the same columns (error 44 otherwise).
  int16_t AssignRecordFrom(TTdbAccessor& source, bool copyRecordId);
  // The same for a source of other columns: each column the vector maps takes the value
  // of its source column, converted as a cast converts it (memo and text through their
  // text; a blob only from a blob, error 44 otherwise); other columns, memo and blob
  // values included, stay as they are. A vector that does not fit the two relations
  // records error 49.
  int16_t AssignRecordFrom(TTdbAccessor& source, const TTdbTransferVector& vector, bool copyRecordId);
  // Appends the record AssignRecordFrom makes of source's record and stands on it; on
  // failure nothing is appended and nothing stays pending.
  int16_t TransferRecordFrom(TTdbAccessor& source, const TTdbTransferVector& vector, bool copyRecordId);
  // Writes the record being edited or appended over stored record recordNo (19 when
  // there is none): its columns, and its memo and blob values as values of recordNo's
  // own. recordNo keeps its record id unless it is the record being edited. The write
  // holds recordNo's edit lock, which the table gives only to the record it edits (105
  // while another is edited). The accessor then browses, on recordNo.
  int16_t WriteTo(int32_t recordNo);
  int16_t InitRecord(bool preset);
  int16_t SetValue(int16_t fieldNo, const TTdbDataValue& value, const TTdbDataType& dataType);
  int16_t SetAsString(int16_t fieldNo, const std::u16string* text);
  int16_t SetAsString(int16_t fieldNo, const std::string* text);
  // A whole-number field of the record RecordPtr shows, read through the column's type
  // (nothing for NULL), and written into the record being edited or appended (nothing
  // stores NULL); errors as the relation's typed forms raise them (44, 81).
  int16_t ReadInt32(int16_t fieldNo, std::optional<int32_t>& value);
  int16_t WriteInt32(int16_t fieldNo, std::optional<int32_t> value);
  // The record id of the record RecordPtr shows (0 without a record-id column or id), or
  // a negative error; SetRecordId gives the record being edited or appended another.
  int32_t GetRecordId();
  int16_t SetRecordId(int32_t recordId);
  int16_t SetMemo(int16_t fieldNo, std::string memo);
  int16_t SetWideMemo(int16_t fieldNo, std::u16string memo);
  // The blob's two type bytes first.
  int16_t SetBlob(int16_t fieldNo, std::string data);
  // A memo, blob or wide memo value written in pieces: InitSetBlob with the value's whole
  // size in bytes (a blob's two type bytes included, as SetBlob takes it; a wide memo's
  // even), SetBlobChunk for each piece at its place inside it, and DoneSetBlob makes the
  // value the field's pending value. Needs an edit or append in progress (error 181);
  // a column of another type records 168, a piece outside the size or an odd wide memo
  // size error 49.
  int16_t InitSetBlob(int16_t fieldNo, int32_t size);
  int16_t SetBlobChunk(int32_t start, std::span<const uint8_t> data);
  int16_t DoneSetBlob();
  bool HasPendingBlob(int16_t fieldNo) const;
  const TTdbBlobDataList& PendingBlobs() const noexcept { return FPendingBlobs; }

  // --- what the relation tells ---------------------------------------------------------
  void RelationChanged() override;
  void RecordDeleted(int32_t recordNo) override;
  void RecordMoved(int32_t from, int32_t to) override;
  void RelationEmptied() override;
  void IndexesChanged() override;
  bool UsesIndex(int16_t indexNo) const override;
  bool EditsRecord(int32_t recordNo) const override;

private:
  // One step from the current position, forward in the accessor's order (the path's
  // order unless reversed); the record number, or -19 at the end.
  int32_t Step(bool forward);
  // Steps along the path's own order from a record.
  int32_t StepPhysical(bool forward);
  int32_t StepBookmarks(bool forward);
  int32_t StepIndex(bool forward);
  // The first or last record of the path (its range), or -19.
  int32_t Start(bool fromFirst);
  // Moves until a valid record; sequence numbers counted when known.
  int16_t Advance(bool forward);
  bool KeyInRange(std::span<const uint8_t> item) const;
  bool FilterAccepts();
  void SetCurrent(int32_t recordNo) noexcept;
  // The key of the current record, made from it, on an index path.
  int16_t MakeCurrentKey();
  bool OnEditedRecord() const noexcept;
  // The value of a memo or blob field of the current record, from the pending values,
  // the cache or the relation; null with the error recorded.
  const std::string* LongValue(int16_t fieldNo);
  void SetPending(int16_t fieldNo, std::string ansi, std::u16string wide);
  int16_t RequireEditing();
  // Append's work: the edit buffer is a blank record, or a copy of one, with the given
  // pending values and a new record id.
  int16_t StartAppend(const std::vector<uint8_t>* copy, TTdbBlobDataList values);
  // The memo and blob values of the record RecordPtr shows, pending ones included, read
  // into values; false with the error recorded when one cannot be read.
  bool ReadLongValues(TTdbBlobDataList& values);
  // Owner's memo and blob references, put into record. With values, each of them that
  // holds a value not given there gets an empty one, so that record holds exactly the
  // values given.
  void KeepReferencesOf(std::span<const uint8_t> owner, std::span<uint8_t> record,
                        TTdbBlobDataList* values) const;
  // The record being edited or appended becomes record (whose memo and blob references
  // must be its own) with values as its pending memo and blob values, and keeps its
  // record id unless copyRecordId.
  void TakeRecord(std::vector<uint8_t> record, TTdbBlobDataList values, bool copyRecordId);
  // Stored record recordNo replaced by record and values.
  int16_t Replace(int32_t recordNo, std::span<uint8_t> record, const TTdbBlobDataList& values);
  // The memo and blob values read so far are forgotten.
  void ForgetValues() noexcept;
  // Back to browsing: no record edited, nothing pending.
  void EndEditing();
  TTdbServices& Services() const { return FRelation.Services(); }
  // The bookmarks become recordNos, and the position is taken again.
  void SetBookmarkList(const std::vector<int32_t>& recordNos);

  // A place Push saved.
  struct TSavedPlace {
    TTdbAccessType AccessType;
    int16_t IndexNo;
    bool Reverse;
    std::vector<uint8_t> RangeLowerBound, RangeUpperBound;
    bool HasLower, HasUpper;
    int32_t RecordNo;
    int32_t SequenceNo;
    bool Deleted;
    std::vector<uint8_t> IndexInfo;
  };
  TSavedPlace Place() const;
  // The access path, range, current record and key of other (of a relation of the same
  // columns), as CreateClone and TakeOver take them.
  void TakePlaceOf(const TTdbAccessor& other);
  // TakePlaceOf with copies of other's filter and bookmarks.
  void CopyPlaceOf(const TTdbAccessor& other);

  TTdbRelation& FRelation;
  std::u16string FTag;
  TTdbAccessType FCurrentAccessType = TTdbAccessType::tatRecordNo;
  int16_t FCurrentIndexNo = kTdbNoIndex;
  bool FReverse = false;
  std::unique_ptr<TTdbCondition> FFilter;
  TTdbBookmarkList FBookmarks;
  int32_t FBookmarkSlot = -1;
  std::vector<uint8_t> FRangeLowerBound;
  std::vector<uint8_t> FRangeUpperBound;
  bool FHasLower = false;
  bool FHasUpper = false;

  int32_t FCurrentRecordNo = -1;
  int32_t FCurrentSequenceNo = 0;
  bool FCurrentRecBufUpdated = false;
  std::vector<uint8_t> FCurrentRecBuf;
  std::vector<uint8_t> FCurrentIndexInfo;
  bool FRecordDeleted = false;

  int32_t FWorkRecordNo = -1;
  int32_t FWorkRecordId = 0;
  std::vector<uint8_t> FWorkRecBuf;
  TTdbBlobDataList FPendingBlobs;
  int32_t FSavedRecordNo = -1;
  TTdbEditState FCurrentEditState = TTdbEditState::esBrowse;

  // Memo and blob values of the current record read so far, by field; whether any was
  // kept since they were last forgotten (most records never keep one).
  std::vector<std::optional<std::string>> FValueCache;
  bool FValuesCached = false;
  int16_t FBlobTransferFieldNo = 0;
  bool FBlobTransferTransient = false;
  size_t FBlobTransferOffset = 0;
  // The value InitSetBlob started, filled by SetBlobChunk.
  bool FBlobTransferWriting = false;
  std::string FBlobTransferValue;

  std::vector<TSavedPlace> FSavedPlaces;
  // The buffers SwitchRecBuffer put in force, the last one shown.
  std::vector<std::span<uint8_t>> FSwitchedRecBufs;
};

}  // namespace lyravox
