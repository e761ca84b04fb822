#pragma once

// TTdbRelation: anything the engine reads like a table: a stored table, a query result,
// a virtual relation. It holds the column definitions and one record buffer, numbers its
// records from 1, reads and writes records as byte blocks of RecordSize() bytes in the
// layout of a table file, reaches memo and blob values through the 4-byte references
// in the record, keeps indexes, and tells the accessors attached to it and its record
// listeners what changed.
//
// Operations that can fail answer zero or a positive result, or record the error in the
// session's services and answer its negated code. Field numbers are 1-based.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory/memory.h"
#include "tables/definitions/column_defs.h"
#include "tables/definitions/foreign_key_def.h"
#include "tables/definitions/sort_def.h"
#include "tables/errors/services.h"
#include "tables/expressions/expression_factory.h"
#include "tables/expressions/rltn_idx.h"
#include "tables/keys/key_form.h"
#include "tables/relations/access_rights.h"
#include "tables/relations/blob_data.h"
#include "tables/relations/field_spec.h"
#include "tables/relations/generic_type.h"
#include "tables/relations/integrity_events.h"
#include "tables/relations/record_listener.h"
#include "tables/relations/relation_listener.h"
#include "tables/values/data_value.h"

namespace lyravox {

// Options of an index search (FindIndex).
using TTdbIndexFindOptions = uint32_t;
inline constexpr TTdbIndexFindOptions tifoExact = 1;     // the definition must be equal
inline constexpr TTdbIndexFindOptions tifoNoOpen = 2;    // do not open closed index files
inline constexpr TTdbIndexFindOptions tifoCreate = 4;    // make a temporary index if none fits
inline constexpr TTdbIndexFindOptions tifoNoReverse = 8; // no index read backwards
inline constexpr TTdbIndexFindOptions tifoIncludeSpecial = 16;  // the physical order counts

// The answer of an index search that names the physical record order.
inline constexpr int16_t kTdbPhysicalOrderIndexNo = 100;

class TTdbRelation {
public:
  explicit TTdbRelation(TTdbServices& services);
  virtual ~TTdbRelation();
  TTdbRelation(const TTdbRelation&) = delete;
  TTdbRelation& operator=(const TTdbRelation&) = delete;

  TTdbServices& Services() const noexcept { return FServices; }
  // The table's name as messages show it.
  const std::u16string& StdName() const noexcept { return FStdName; }
  const TTdbColumnDefs& ColumnDefs() const noexcept { return FColumnDefs; }
  int32_t ColumnCount() const noexcept { return FColumnDefs.Count(); }
  int32_t RecordSize() const noexcept { return FColumnDefs.RecordSize(); }
  bool HasMemo() const noexcept { return FHasMemo; }
  bool HasBlob() const noexcept { return FHasBlob; }
  bool HasRecordId() const noexcept { return FRecordIdFieldNo > 0; }
  int16_t RecordIdFieldNo() const noexcept { return FRecordIdFieldNo; }
  // The relation's own record buffer.
  std::span<uint8_t> RecBuffer() noexcept { return FRecBuffer; }

  TTdbAccessRights Rights() const noexcept { return FRights; }
  void SetRights(TTdbAccessRights rights) noexcept { FRights = rights; }
  bool ReadOnly() const noexcept { return (FRights & kTdbAllRights) == 0; }
  bool Exclusive() const noexcept { return (FRights & kTdbRightExclusive) != 0; }

  // The relation's slot in its session's catalog, and its process-wide handle.
  TTdbRltnIdx RltnIdx() const noexcept { return FRltnIdx; }
  void SetRltnIdx(TTdbRltnIdx rltnIdx) noexcept { FRltnIdx = rltnIdx; }
  int16_t GetRltnHdl() const noexcept;

  // A temporary relation (a query's result, a temporary table) goes when its catalog
  // closes it: a temporary table is deleted with its files.
  bool Temporary() const noexcept { return FTemporary; }
  void SetTemporary(bool value) noexcept { FTemporary = value; }
  // The relation this one shows under another name; null for a relation of its own.
  virtual TTdbRelation* BaseRelation() const { return nullptr; }

  virtual bool Active() const = 0;
  virtual std::u16string Name() const = 0;
  virtual std::u16string FullName() const = 0;
  virtual int16_t Level() const = 0;
  virtual int32_t RecordCount() = 0;

  // Records an exception as the session's last error; answers its negated code.
  int16_t Fail(const std::exception_ptr& exception);

  // --- records ---------------------------------------------------------------------
  // Physical order: a record number, or -19 at either end.
  virtual int32_t GetFirstRecordNo() = 0;
  virtual int32_t GetNextRecordNo(int32_t recordNo) = 0;
  virtual int32_t GetPrevRecordNo(int32_t recordNo) = 0;
  virtual int32_t GetLastRecordNo() = 0;
  // The buffer holds RecordSize() bytes.
  virtual int16_t ReadRecord(int32_t recordNo, std::span<uint8_t> buffer) = 0;
  // A blank record: zeros, non-nullable dates 1 January 0001, with preset a new record id.
  virtual void InitRecord(std::span<uint8_t> buffer, bool preset);
  // Appends and answers the new record's number. Relations that cannot be changed
  // refuse with error 34.
  virtual int32_t AppendRecord(std::span<uint8_t> buffer, const TTdbBlobDataList& blobs);
  virtual int16_t ReplaceRecord(std::span<uint8_t> buffer, std::span<const uint8_t> origBuffer,
                                const TTdbBlobDataList& blobs, int32_t recordNo);
  virtual int16_t DeleteRecord(std::span<const uint8_t> buffer, int32_t recordNo);
  // Gives a new record its record id; answers the id (0 without a record-id column).
  virtual int32_t SetAutoNum(std::span<uint8_t> buffer);
  // Gives back an id SetAutoNum handed out and nobody used.
  virtual void CancelAutoNum(int32_t recordId);
  // The id the next new record gets (0 without a record-id column).
  virtual int32_t ReadNextRecordId();
  // The record id of a record (0 without a record-id column or for a record without
  // one), or a negative error.
  int32_t ReadRecordId(int32_t recordNo);
  // The number of the record holding a record id, through an index on the id column when
  // one is there, else by reading the records; -19 when none holds it.
  int32_t FindRecordId(int32_t recordId);
  // Raises the next id above the record id the buffer holds, when it is not above it
  // already: a record stored with an id of its own never meets that id again. Relations
  // that hand out no ids refuse with error 187.
  virtual int16_t AdjustRecordId(std::span<const uint8_t> buffer);

  // --- memo and blob values, by their reference ------------------------------------
  // A reference of 0 is an empty value and reads nothing.
  virtual int32_t GetMemoLength(int16_t fieldNo, int32_t blockIdx);
  virtual int16_t ReadMemoString(int16_t fieldNo, int32_t blockIdx, int32_t maxLen,
                                 bool supressCrLf, std::string& memo);
  virtual int32_t GetBlobLength(int16_t fieldNo, int32_t blockIdx);
  virtual int32_t GetBlobType(int16_t fieldNo, int32_t blockIdx);
  // A blob's stored bytes, its type bytes first.
  virtual int16_t ReadBlobData(int16_t fieldNo, int32_t blockIdx, std::string& data);
  virtual int16_t ReadBlobDataWide(int16_t fieldNo, int32_t blockIdx, std::u16string& data);

  // --- indexes -----------------------------------------------------------------------
  virtual int16_t FirstIndexNo() const { return 0; }
  // -1 without indexes.
  virtual int16_t LastIndexNo() const { return -1; }
  virtual int16_t IndexCount() const { return 0; }
  // The definition and key form of an open index; null for none.
  virtual const TTdbSortDef* GetIndexDef(int16_t indexNo) const;
  virtual const TTdbKeyForm* GetKeyForm(int16_t indexNo);
  virtual std::u16string GetIndexName(int16_t indexNo) const;
  // The physical order as a sort definition (without levels when it has none).
  virtual TTdbSortDef NativeSortDef() const;
  // The index that delivers the order, or -1; reverse tells it runs the other way.
  virtual int16_t FindIndex(const TTdbSortDef& indexDef, TTdbIndexFindOptions options, bool& reverse);
  // An order or index as text ("NEV, -SZUL_EV") as a definition of this relation's
  // columns; raises ETdbEngine (98, 61, or what the expression factory raises).
  std::unique_ptr<TTdbSortDef> CalcIndexDefinition(std::u16string_view specification, bool unique) const;
  // The text form of a definition over this relation's columns, which CalcIndexDefinition
  // reads back to an equal definition: column names, a key length where a key is shorter
  // than its column. GetIndexSpecification gives that of an open index; empty for none.
  std::u16string CalcIndexSpecification(const TTdbSortDef& indexDef) const;
  std::u16string GetIndexSpecification(int16_t indexNo) const;
  // The same for an order as text; -1 for any failure.
  int16_t FindIndex(std::u16string_view sortOrder, TTdbIndexFindOptions options, bool& reverse);
  // Index navigation: 0 and the item in `item` (room for the key form's item size), 1
  // when there is none, or a negative error. FindSortInfo finds the first item not
  // below the one given.
  virtual int16_t FindFirstIndexInfo(int16_t indexNo, std::span<uint8_t> item);
  virtual int16_t FindLastIndexInfo(int16_t indexNo, std::span<uint8_t> item);
  virtual int16_t FindNextIndexInfo(int16_t indexNo, std::span<uint8_t> item);
  virtual int16_t FindPrevIndexInfo(int16_t indexNo, std::span<uint8_t> item);
  virtual int16_t FindSortInfo(int16_t indexNo, std::span<uint8_t> item);
  // Number of items in an index, or a negative error.
  virtual int32_t IndexItemCount(int16_t indexNo);
  // The system indexes: in record-number order (kTdbPhysicalOrderIndexNo when that is the
  // physical order), by record id and by primary key; -1 for none. GetSysIndexNo is the
  // one that gives the relation's own order: the primary key's, else the record id's,
  // else the record numbers'.
  int16_t InrIndexNo() const noexcept { return FInrIndexNo; }
  int16_t IdIndexNo() const noexcept { return FIdIndexNo; }
  int16_t PrimIndexNo() const noexcept { return FPrimIndexNo; }
  int16_t GetSysIndexNo() const noexcept;
  // The key of a record for an index (CalcIndexInfo); answers its length or a negative
  // error.
  int32_t CalcIndexInfo(std::span<const uint8_t> record, int16_t indexNo, int32_t recordNo,
                        std::span<uint8_t> item);
  // IndexLess under an index's definition; unique is cleared for equal keys.
  bool IndexLess(int16_t indexNo, std::span<const uint8_t> x, std::span<const uint8_t> y,
                 bool& unique);

  // --- records found by their keys ---------------------------------------------------
  // The key (reference 0) of index indexNo for values given as texts, one per level in
  // the index's order, separated by separator; each text is read as its level's column
  // reads text, an empty one of a column that is not text as NULL. Answers the number
  // of levels given, or a negative error (49 for more texts than levels, 187 for a
  // computed index, or the column's error for a text it cannot read).
  int32_t CalcIndexInfoFromText(int16_t indexNo, std::u16string_view values, char16_t separator,
                                std::vector<uint8_t>& item);
  // The first item, in the order of index indexNo, whose first `levels` levels do not
  // sort below those of key (all of them for as many levels as the index has, or more;
  // references do not count): 0 with it in item, 1 when there is none, or a negative
  // error.
  int16_t SeekIndexInfo(int16_t indexNo, std::span<const uint8_t> key, size_t levels, std::vector<uint8_t>& item);
  // The first record, in the order of index indexNo, whose key begins with the values
  // of the texts (read as CalcIndexInfoFromText reads them): its number, -19 when there
  // is none, or a negative error.
  int32_t LocateRecord(int16_t indexNo, std::u16string_view values, char16_t separator);
  // Orders record numbers by an order given as text ("NEV, -SZUL_EV"), the keys of an
  // index of that order: equal keys keep ascending record numbers.
  int16_t SortBookmarks(std::vector<int32_t>& recordNos, std::u16string_view sortOrder);
  // Inserts recordNo into record numbers SortBookmarks ordered so, at its place in that
  // order; answers the place (0-based), or a negative error.
  int32_t InsertRecordIntoBookmarks(std::vector<int32_t>& recordNos, std::u16string_view sortOrder,
                                    int32_t recordNo);

  // --- foreign keys ------------------------------------------------------------------
  // The relation's foreign keys, its integrity rules (0-based; null beyond them). Once
  // the relation is set up, each rule knows its resolved index numbers and
  // GetIntegrityRuleParent the parent relation; null while unresolved.
  virtual int32_t IntegrityRuleCount() const { return 0; }
  virtual const TTdbForeignKeyDef* GetIntegrityRule(int32_t index) const;
  virtual TTdbRelation* GetIntegrityRuleParent(int32_t index) const;
  // The catalog's events that keep the foreign keys of its tables (integrity_events.h).
  const TTdbIntegrityEvent& OnCheckReferentialIntegrity() const noexcept { return FOnCheckReferentialIntegrity; }
  void SetOnCheckReferentialIntegrity(TTdbIntegrityEvent event) { FOnCheckReferentialIntegrity = std::move(event); }
  const TTdbIntegrityEvent& OnExecuteInsertIntegrityRules() const noexcept { return FOnExecuteInsertIntegrityRules; }
  void SetOnExecuteInsertIntegrityRules(TTdbIntegrityEvent event) { FOnExecuteInsertIntegrityRules = std::move(event); }
  const TTdbIntegrityEvent& OnExecuteUpdateIntegrityRules() const noexcept { return FOnExecuteUpdateIntegrityRules; }
  void SetOnExecuteUpdateIntegrityRules(TTdbIntegrityEvent event) { FOnExecuteUpdateIntegrityRules = std::move(event); }
  const TTdbIntegrityEvent& OnExecuteDeleteIntegrityRules() const noexcept { return FOnExecuteDeleteIntegrityRules; }
  void SetOnExecuteDeleteIntegrityRules(TTdbIntegrityEvent event) { FOnExecuteDeleteIntegrityRules = std::move(event); }

  // --- locks (relations nobody else shares need none) ---------------------------------
  virtual int16_t BeginRead(bool wait);
  virtual int16_t BeginUpgrade(bool wait);
  virtual int16_t BeginWrite(bool wait);
  virtual int16_t BeginExclusive();
  virtual void EndRead();
  virtual void EndUpgrade();
  virtual void EndWrite();
  virtual void EndExclusive();
  // Whether this relation could take the lock now: tried without waiting and, when
  // granted, given back at once; 0, or -104 recorded. CheckWrite takes the upgrade lock
  // on the way, as every writer must; CheckExclusive succeeds while no other session
  // uses the relation.
  int16_t CheckRead();
  int16_t CheckUpgrade();
  int16_t CheckWrite();
  int16_t CheckExclusive();
  // Take the lock, waiting for other sessions to give theirs up; 0 or the negated error.
  // WaitWrite takes an upgrade lock and then the write lock, as every writer must: it is
  // ended by EndWrite and then EndUpgrade.
  int16_t WaitRead() { return BeginRead(true); }
  int16_t WaitUpgrade() { return BeginUpgrade(true); }
  int16_t WaitWrite();
  // Takes the edit lock of a record for an accessor (error 105 when another holds it).
  virtual int16_t CheckEdit(int32_t recordNo, const TTdbRelationListener* excluded);
  virtual void SwitchEdit(int32_t fromRecordNo, int32_t toRecordNo);
  virtual void EndEdit(int32_t recordNo);
  // Catches up with changes of other processes.
  virtual int16_t CheckUpdate();
  bool UseEditLocks() const noexcept { return FUseEditLocks; }
  // How long an edit keeps asking for a record another session edits (milliseconds).
  virtual uint32_t LockingTimeout() const { return 0; }
  void ActivateEditLocks(bool value) noexcept { FUseEditLocks = value; }

  // --- accessors ---------------------------------------------------------------------
  void AddAccessor(TTdbRelationListener& accessor);
  void RemoveAccessor(TTdbRelationListener& accessor);
  int32_t GetCountAccessors() const noexcept { return static_cast<int32_t>(FClientAccessors.size()); }
  const std::vector<TTdbRelationListener*>& Accessors() const noexcept { return FClientAccessors; }
  // Notifications are counted off and on again.
  void EnableNotifications(bool enabled) noexcept;
  // Listeners told of every change of a record this relation makes (record_listener.h);
  // a listener is told once however often it is added.
  void AddListener(TTdbRecordListener& listener);
  void RemoveListener(TTdbRecordListener& listener);

  // --- columns of a record buffer ----------------------------------------------------
  // std::out_of_range for a field number outside 1..ColumnCount().
  // std::out_of_range for a field number the relation lacks.
  const TTdbColumnDef& GetColumnDef(int16_t fieldNo) const { return FColumnDefs.GetColumnDef(fieldNo - 1); }
  TdbColumnType GetDataType(int16_t fieldNo) const { return GetColumnDef(fieldNo).ColumnType(); }
  const std::u16string& GetFieldName(int16_t fieldNo) const { return GetColumnDef(fieldNo).Name(); }
  int32_t GetFieldPos(int16_t fieldNo) const { return GetColumnDef(fieldNo).Position(); }
  int16_t GetFieldSize(int16_t fieldNo) const { return GetColumnDef(fieldNo).Size(); }
  bool GetHasNullByte(int16_t fieldNo) const { return GetColumnDef(fieldNo).HasNullByte(); }
  bool GetCalculated(int16_t fieldNo) const;
  bool IsOptionSet(int16_t fieldNo, TdbColumnOptions option) const;
  // The column as the call interface describes it (ConvertColumnDefToFieldSpec).
  TTdbFieldSpec GetFieldSpec(int16_t fieldNo) const;
  // An enumeration column's item name for an ordinal (1-based, as stored), empty for
  // none; and the ordinal of an item name as the enumeration finds it, 0 for none. A
  // column of another type records error 44 and answers empty or its negated code.
  std::u16string GetEnumString(int16_t fieldNo, int32_t ordinal) const;
  int32_t GetEnumValue(int16_t fieldNo, std::u16string_view name) const;
  // The table a link or relation column names; empty for other columns.
  std::u16string GetLinkedTableName(int16_t fieldNo) const;
  // 1-based number of the column, or 0. Case-sensitive: the exact name; otherwise names
  // match like identifiers (no case, no accents).
  int16_t FindColumn(std::u16string_view name, bool caseSensitive) const;
  // Whether records of the other relation lie as this one's do: as many columns, each of
  // the same type at the same place and size, so that a record of one is one of the other.
  bool HasSameLayout(const TTdbRelation& other) const;
  // Makes value refer to the field in the buffer, read through the column's type.
  void GetValue(std::span<uint8_t> buffer, int16_t fieldNo, TTdbDataValue& value) const;
  // Stores a value of any type the column accepts.
  void PutValue(std::span<uint8_t> buffer, int16_t fieldNo, const TTdbDataValue& value,
                const TTdbDataType& dataType) const;
  // The text form of a field (memo and blob values through their files): 1 when a value
  // is there, 0 for NULL (with an empty text), or a negative error.
  int16_t GetAsStringA(std::span<uint8_t> buffer, int16_t fieldNo, std::string& text);
  int16_t GetAsStringW(std::span<uint8_t> buffer, int16_t fieldNo, std::u16string& text);
  // Stores a value from its text form; an absent text stores NULL. Memo and blob
  // columns take their values through the pending values of an append or replace.
  int16_t SetAsStringW(std::span<uint8_t> buffer, int16_t fieldNo, const std::u16string* text);
  // The same from single-byte text in the ANSI code page.
  int16_t SetAsStringA(std::span<uint8_t> buffer, int16_t fieldNo, const std::string* text);
  // Typed access to a field, each through the column's own type, which converts what it
  // can and raises ETdbEngine for what it cannot (44 for a type it does not convert, or
  // for a memo or blob column, whose values go through their files; 81 for a value
  // outside the requested or the column's range). A getter answers nothing for NULL; a
  // setter given nothing stores NULL.
  std::optional<std::string> GetAnsiString(std::span<uint8_t> buffer, int16_t fieldNo) const;
  void SetAnsiString(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<std::string_view> value) const;
  std::optional<std::u16string> GetWideString(std::span<uint8_t> buffer, int16_t fieldNo) const;
  void SetWideString(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<std::u16string_view> value) const;
  std::optional<bool> GetBoolean(std::span<uint8_t> buffer, int16_t fieldNo) const;
  void SetBoolean(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<bool> value) const;
  std::optional<uint8_t> GetUInt8(std::span<uint8_t> buffer, int16_t fieldNo) const;
  void SetUInt8(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<uint8_t> value) const;
  std::optional<int16_t> GetInt16(std::span<uint8_t> buffer, int16_t fieldNo) const;
  void SetInt16(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<int16_t> value) const;
  std::optional<int32_t> GetInt32(std::span<uint8_t> buffer, int16_t fieldNo) const;
  void SetInt32(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<int32_t> value) const;
  std::optional<int64_t> GetInt64(std::span<uint8_t> buffer, int16_t fieldNo) const;
  void SetInt64(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<int64_t> value) const;
  std::optional<double> GetDouble(std::span<uint8_t> buffer, int16_t fieldNo) const;
  void SetDouble(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<double> value) const;
  // A time of day in the types' ticks of 100 ns.
  std::optional<int64_t> GetTicks(std::span<uint8_t> buffer, int16_t fieldNo) const;
  void SetTicks(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<int64_t> value) const;
  std::optional<TTdbTimeStamp> GetTimeStamp(std::span<uint8_t> buffer, int16_t fieldNo) const;
  void SetTimeStamp(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<TTdbTimeStamp> value) const;
  // The record id a link column names.
  std::optional<int32_t> GetLink(std::span<uint8_t> buffer, int16_t fieldNo) const;
  void SetLink(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<int32_t> value) const;
  std::optional<TdwGuid> GetGuid(std::span<uint8_t> buffer, int16_t fieldNo) const;
  void SetGuid(std::span<uint8_t> buffer, int16_t fieldNo, std::optional<TdwGuid> value) const;
  // A field for the call interface, in the generic type asked for, into buffer (native
  // byte order); an empty record is the relation's own record buffer. The indicator
  // is the value's full size in bytes (texts without their end) or kTdbNullIndicator,
  // which leaves the buffer alone. Answers 0; 1 when a text or binary value was cut to
  // fit the buffer (a text is still ended, never inside a surrogate pair); or a
  // negated error: 49 for a field number, generic type or buffer too small for a
  // fixed-size value, 44 and 81 for a value the column cannot give in that type, or
  // the errors of reading a memo or blob.
  int16_t GetRecordField(std::span<uint8_t> record, int16_t fieldNo, TTdbGenericType genericType,
                         std::span<uint8_t> buffer, int32_t& indicator);
  // The 4-byte reference of a memo or blob field.
  int32_t GetBlockIdx(std::span<const uint8_t> buffer, int16_t fieldNo) const;
  void SetBlockIdx(std::span<uint8_t> buffer, int16_t fieldNo, int32_t blockIdx) const;

protected:
  // Takes the columns and derives what follows from them (AnalyseColumns), and sizes the
  // record buffer.
  void SetColumnDefs(TTdbColumnDefs columnDefs);
  void ClearDefinitions();
  void SetStdName(std::u16string name) { FStdName = std::move(name); }
  // Where computed index texts are compiled and how column names are matched.
  void SetExpressionFactory(TTdbExpressionFactory& factory, bool caseSensitive) noexcept {
    FFactory = &factory;
    FCaseSensitive = caseSensitive;
  }
  bool NotificationsEnabled() const noexcept { return FNotificationDisableCount == 0; }
  void NotifyChanged();
  void NotifyDeleted(int32_t recordNo);
  void NotifyMoved(int32_t from, int32_t to);
  void NotifyEmptied();
  void NotifyIndexesChanged();
  // Tells the record listeners, each whatever the others throw.
  void NotifyRecordChange(const TTdbRecordChange& change);
  bool HasRecordListeners() const noexcept { return !FListeners.empty(); }
  // Runs an integrity event when one is set: 0, or its refusal as a negated error
  // code (recorded).
  int16_t RunIntegrityEvent(const TTdbIntegrityEvent& event, std::span<const uint8_t> oldRecord,
                            std::span<const uint8_t> newRecord, int32_t recordNo);
  // Runs a listener's call; what it throws goes to the session's log.
  void TellListener(const std::function<void()>& call);

  TTdbServices& FServices;
  TTdbExpressionFactory* FFactory;
  bool FCaseSensitive = false;
  TTdbColumnDefs FColumnDefs;
  std::vector<uint8_t> FRecBuffer;
  int16_t FInrIndexNo = kTdbPhysicalOrderIndexNo;
  int16_t FIdIndexNo = -1;
  int16_t FPrimIndexNo = -1;

private:
  int32_t FNotificationDisableCount = 0;
  std::vector<TTdbRelationListener*> FClientAccessors;
  TTdbIntegrityEvent FOnCheckReferentialIntegrity;
  TTdbIntegrityEvent FOnExecuteInsertIntegrityRules;
  TTdbIntegrityEvent FOnExecuteUpdateIntegrityRules;
  TTdbIntegrityEvent FOnExecuteDeleteIntegrityRules;
  std::vector<TTdbRecordListener*> FListeners;
  std::u16string FStdName;
  TTdbAccessRights FRights = kTdbAllRights;
  bool FUseEditLocks = true;
  int16_t FRecordIdFieldNo = 0;
  bool FHasMemo = false;
  bool FHasBlob = false;
  TTdbRltnIdx FRltnIdx = 0;
  bool FTemporary = false;
};

}  // namespace lyravox
