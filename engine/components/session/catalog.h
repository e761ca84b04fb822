#pragma once

// TTdbCatalog: a session's open relations. It opens the database's storage through the
// session, finds and opens tables by name, gives every open relation a slot (its
// relation index, 1 to 254) and a process-wide handle, keeps one default accessor per
// relation, and closes relations again when nobody needs them.
//
// While open, every index in the legal set has a relation in its slot, a handle in
// the process's relation handle table (TRelationList) and a default accessor in the
// catalog's accessor set: the four are always added and removed together, under the
// catalog's slot lock. Closing the catalog frees every slot, so no handle outlives it.
//
// A managed database keeps its own list of tables in the catalog tables
// "sys_UserTables" and "sys_UserColumns"; an unmanaged one is every table file in its
// storage. Operations answer a relation index or 0, or a negated engine error recorded
// in the session's services.
//
// It is also what the SQL layer sees of the session (TTdbSqlCatalog): its services and
// decimal character, and its relations looked up by name or index.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "components/session/accessor_set.h"
#include "components/session/adl_model.h"
#include "components/session/rltn_idx_vector.h"
#include "platform/os/critical_section.h"
#include "sql/expressions/sql_catalog.h"
#include "sql/results/sorter.h"
#include "storage/crypto/cryptor.h"
#include "tables/accessor/accessor.h"
#include "tables/definitions/table_def.h"
#include "tables/errors/services.h"
#include "tables/expressions/expression_factory.h"
#include "tables/expressions/rltn_idx.h"
#include "tables/relations/base_table.h"
#include "tables/relations/relation.h"
#include "tables/relations/relation_opener.h"
#include "tables/relations/table_creation.h"
#include "tables/relations/table_session.h"
#include "tables/relations/unlock_thread.h"

namespace lyravox {

enum class TTdbManagementLevel : uint8_t { tmlUnmanaged, tmlManaged };

// What CheckFiles found for one link or relation column of a relation.
struct TTdbColumnLink {
  int16_t FieldNo = 0;
  // The relation the column links to: the named table for a link column (the relation
  // itself when it names none), the relation table for a relation column; 0 when it
  // is not open.
  TTdbRltnIdx LinkedRltnIdx = 0;
  // A relation column's related table, reached through its relation table's own link.
  TTdbRltnIdx RelatedRltnIdx = 0;
  std::u16string RelatedTableName;
  // A link column: the first open index of the linked relation that matches the
  // column (255 for none); a relation column: the relation table's first system index.
  int16_t IndexNo = 255;
};

struct TTdbRelationLinks {
  bool Linked = false;
  std::vector<TTdbColumnLink> Columns;
  // The relations this one links to through its link columns.
  TTdbRltnIdxSet DirectLinks;
};

class TTdbCatalog : public TTdbRelationOpener, public TTdbSqlCatalog {
public:
  static constexpr TTdbRltnIdx kMaxRltnIdx = 254;
  static constexpr int32_t kDefaultCacheSize = 40960;
  // The tag of the default accessors.
  static constexpr std::u16string_view kDefaultAccessorTag = u"Session_Default";
  static constexpr std::u16string_view kUserTables = u"sys_UserTables";
  static constexpr std::u16string_view kUserColumns = u"sys_UserColumns";

  // The catalog of the session whose services are given; factory builds the
  // calculations and conditions of its tables.
  TTdbCatalog(TTdbServices& services, TTdbExpressionFactory& factory);
  ~TTdbCatalog() override;
  TTdbCatalog(const TTdbCatalog&) = delete;
  TTdbCatalog& operator=(const TTdbCatalog&) = delete;

  // --- the database: set before the session opens it --------------------------------
  const std::u16string& Location() const noexcept { return FLocation; }
  // Raises ETdbEngine (191) for a location that is not an absolute path.
  void SetLocation(std::u16string_view value);
  // The location as the session decided it (the container, or the directory).
  void SetDecidedLocation(std::u16string value) { FLocation = std::move(value); }
  bool Exclusive() const noexcept { return FExclusive; }
  void SetExclusive(bool value) noexcept { FExclusive = value; }
  bool ReadOnly() const noexcept { return FReadOnly; }
  void SetReadOnly(bool value) noexcept { FReadOnly = value; }
  bool SharedReadOnly() const noexcept { return FSharedReadOnly; }
  void SetSharedReadOnly(bool value) noexcept { FSharedReadOnly = value; }
  // Tables are opened writing every change through.
  bool DeepFlush() const noexcept { return FDeepFlush; }
  void SetDeepFlush(bool value) noexcept { FDeepFlush = value; }
  // The database password the client gave.
  void SetKey(std::u16string value) { FKey = std::move(value); }
  // Kilobytes of page cache the session brings.
  int32_t CacheSize() const noexcept { return FCacheSize; }
  void SetCacheSize(int32_t value) noexcept { FCacheSize = value; }
  void SetExpressionFactory(TTdbExpressionFactory& factory);

  TTdbServices& Services() const noexcept override { return FServices; }
  TTdbManagementLevel ManagementLevel() const noexcept { return FManagementLevel; }
  int16_t GetHandle() const noexcept { return FServices.SessionHdl(); }
  bool GetIsSingleFile() const noexcept;

  // Opens the catalog on the file systems the session put into the services: a
  // managed database's catalog tables and every table they list, the session's page
  // cache, the unlock thread. Raises ETdbEngine 9999 when a catalog table cannot be
  // opened (the cause is the session's last error), leaving the catalog closed.
  void Open();
  // Closes every relation and frees every slot with its handle.
  void Close();
  bool IsOpen() const noexcept { return FRelationListSync != nullptr; }
  // The key tables are opened with when the caller gives none: while closed the
  // client's; open, the catalog table's in a managed database, else none.
  std::u16string GetKey() const;
  // The encryption of a managed database's catalog tables; emNone otherwise.
  TdwEncryptionMethod GetDbEncryptionMethod() const;
  char16_t GetDecimalChar() const noexcept override { return FServices.DecimalChar(); }
  void SetDecimalChar(char16_t value) noexcept { FServices.SetDecimalChar(value); }

  // --- opening tables ------------------------------------------------------------------
  // Opens the table stored at storagePath (a name in the database, with or without an
  // extension, or a path outside it) into a free slot: the base table, its relation
  // tables with withRelTables, its default accessor on the first record. Force opens a
  // table whose memo, blob or relation tables cannot be. Internal keeps the rights as
  // given instead of fitting them to the catalog's open mode. A failure leaves the
  // catalog as it was.
  int16_t OpenTable(std::u16string_view storagePath, std::u16string_view key, TTdbAccessRights rights,
                    bool withRelTables, bool force, bool internal);
  // The open relation of that name, or else OpenTable: read-only when the table cannot
  // be written (unless mustBeWritable), and asking the password callback while the key
  // is wrong.
  int16_t TryOpenTable(std::u16string_view tableName, std::u16string_view key, TTdbAccessRights rights,
                       bool withRelTables, bool mustBeWritable) override;
  // OpenTable with its relation tables, entered into the table list of a managed
  // database.
  int16_t AddTable(std::u16string_view tableFileName, std::u16string_view key, TTdbAccessRights rights, bool force);
  // Takes the table out of a managed database's table list and closes it when open.
  int16_t RemoveTable(std::u16string_view tableName);
  // Opens every table of GetTableNames, ignoring those that cannot be opened.
  void OpenAllTables();
  // Opens the tables the relation's link and relation columns name; 0 or the first
  // failure.
  int16_t OpenRelTables(TTdbRltnIdx rltnIdx);
  // Whether the table's file exists (".tdbt" before ".dat" for a name without one).
  bool ExistsTable(std::u16string_view tablePath);
  // Creates a new table from its definitions (table_creation.h) and opens it as AddTable
  // does, entered into a managed database's table list. tableName is a name in the
  // database ("T_Uj", ".tdbt" or ".dat" added by the level) or a path outside it. A
  // method temDefault takes a managed database's method, and its key when none is
  // given; in an unmanaged database it is none. Refused: a name of 1 to 40 characters
  // (173; "sys_" names are the catalog's own), a table of that name there (72) or open
  // (35), a read-only catalog (115). The relation index, or a negated error; a failure
  // leaves no file of the table behind and the catalog and its table list as they were.
  int16_t CreateTable(std::u16string_view tableName, const TTdbNewTable& table) override;
  // The table at rltnIdx rebuilt with new definitions (catalog_alter_table.cpp): see
  // TTdbSqlCatalog. Refused while this session uses the table elsewhere (175) or another
  // session has it open (104), for a read-only catalog (115) or a relation that is no
  // stored table (49).
  int16_t AlterTable(TTdbRltnIdx rltnIdx, const TTdbNewTable& table, const TTdbTransferVector& transfer) override;
  TTdbExpressionFactory& ExpressionFactory() const override { return *FFactory; }
  // A table of this session alone, in its private directory, deleted with its files when
  // it closes: the relation index, or a negated error.
  int16_t CreateAndOpenTempTable(std::u16string_view tableName, const TTdbColumnDefs& columnDefs) override;
  // Rows of one relation appended to another through a column map, equal rows skipped
  // when asked (catalog_transfer.cpp).
  int32_t TransferRelation(TTdbRltnIdx sourceRltnIdx, TTdbRltnIdx targetRltnIdx, const std::vector<int16_t>& vector,
                           bool ignoreDuplicates) override;

  // Puts a relation made elsewhere (a result set, a temporary table) into a free slot
  // with its default accessor; its index, or -94 when every slot is taken.
  int16_t AddRelation(std::unique_ptr<TTdbRelation> relation) override;
  // A temporary relation that shows the open relation baseRltnIdx under name: its
  // index, -49 for an empty slot, or -94 when every slot is taken.
  int16_t OpenVirtualRelation(std::u16string_view name, TTdbRltnIdx baseRltnIdx) override;
  // A name for a temporary relation, unique in the session: base and a number.
  std::u16string CalcTemporaryTableName(std::u16string_view base) override;

  // --- breaking off what runs ---
  // The session's break flag, which UserBreak answers (false without one).
  void SetUserBreakFlag(const std::atomic<bool>* flag) noexcept { FUserBreak = flag; }
  bool UserBreak() const override { return FUserBreak != nullptr && FUserBreak->load(std::memory_order_relaxed); }

  // --- closing -----------------------------------------------------------------------
  // 0, or -175 when the relation is in use in this session: an accessor besides the
  // default one, a virtual relation over it, a relation column linking to it, or a
  // table holding it as the parent of a foreign key.
  int16_t CanClose(TTdbRltnIdx rltnIdx) const;
  // CloseRelation when CanClose allows it (after closing unneeded temporary
  // relations); else error 175 recorded.
  int16_t TryCloseRelation(TTdbRltnIdx rltnIdx, bool withRelFields, bool remove) override;
  // Closes the relation (a temporary table is deleted with its files); with
  // withRelFields the relation tables of its relation columns too, where they can be;
  // with remove its slot is freed.
  int16_t CloseRelation(TTdbRltnIdx rltnIdx, bool withRelFields, bool remove);
  void CloseRelations(TTdbRltnIdxSet relations);
  // Closes what nobody uses: temporary relations only, or every table; "sys_" tables
  // only with includeSystem.
  void CloseUnneededTables(bool temporaryOnly, bool includeSystem) override;
  // Empties the slot: handle, default accessor, legal set, the relation itself, and the
  // static links that use it.
  void FreeRelation(TTdbRltnIdx rltnIdx) override;
  // Closes a base table and deletes its files (table, memo, blob, indexes), taking it
  // out of a managed database's table list; 0, or -175 while it is in use in this
  // session.
  int16_t DeleteTable(TTdbRltnIdx rltnIdx) override;

  // --- looking up ---------------------------------------------------------------------
  // The first relation that has that table name; 0 for none.
  TTdbRltnIdx FindRltnIdx(std::u16string_view relationName) const override;
  TTdbRelation* FindRelation(std::u16string_view relationName) const override;
  // Whether two names name the same table (their standard names, exactly).
  static bool IsTableNameEqual(std::u16string_view name1, std::u16string_view name2);
  bool NamesSameTable(std::u16string_view name1, std::u16string_view name2) const override {
    return IsTableNameEqual(name1, name2);
  }
  // A table's standard name: the file name without directory and extension.
  static std::u16string CalcStdTableName(std::u16string_view name);
  TTdbRelation* GetRelation(TTdbRltnIdx rltnIdx) const override;
  // The relation's default accessor; null for an empty slot.
  TTdbAccessor* GetAccessor(TTdbRltnIdx rltnIdx) const override;
  TTdbRltnIdx GetRltnIdx(int16_t rltnHdl) const;
  int16_t CalcRltnHdl(TTdbRltnIdx rltnIdx) const;
  // The lowest free index; 0 when none is.
  TTdbRltnIdx GetFreeRltnIdx() const;
  // The lowest free index, after closing the unneeded tables (only temporary ones when
  // temporaryOnly) when none is free; 0 with error 94 recorded when still none is.
  TTdbRltnIdx TakeFreeRltnIdx(bool temporaryOnly);
  // The highest index in use; 0 for none.
  TTdbRltnIdx GetMaxRltnIdx() const;
  int32_t GetRelationCount() const;
  bool IsValidRltnIdx(TTdbRltnIdx rltnIdx) const;
  bool IsActiveRltnIdx(TTdbRltnIdx rltnIdx) const;
  // The indexes in use (the legal set).
  TTdbRltnIdxSet GetCurrentRltnSet() const { return FLegalFiles; }
  // The relations that link to rltnIdx directly or through others, and itself.
  TTdbRltnIdxSet LinkedRltnSet(TTdbRltnIdx rltnIdx) const;
  // The virtual relations based on rltnIdx.
  int32_t CountVirtualRelations(TTdbRltnIdx rltnIdx) const;
  // The column of that name in the relations of the set (lowest index first).
  bool FindField(std::u16string_view fieldName, const TTdbRltnIdxSet& rltnIdxSet, bool caseSensitive,
                 TTdbRltnIdx& rltnIdx, int16_t& fieldNo) const;
  // The ordinal of an enumeration item of that name in a column of the allowed
  // relations (the primary one first); 0 for none.
  int32_t GetEnumValue(std::u16string_view name, const TTdbRltnIdxSet& allowedRltnIdxs,
                       TTdbRltnIdx primaryRltnIdx) const;
  // The tables of the database: an unmanaged one's table files, a managed one's list.
  std::vector<std::u16string> GetTableNames();

  // --- locks on sets of relations, always taken in ascending index order -------------
  // Waits for a read (write) lock on each relation of the set; at the first refusal
  // the locks already taken are given back and the refusal answered.
  int16_t WaitReadFiles(const TTdbRltnIdxSet& relations) override;
  int16_t EndReadFiles(const TTdbRltnIdxSet& relations) override;
  int16_t WaitWriteFiles(const TTdbRltnIdxSet& relations);
  int16_t EndWriteFiles(const TTdbRltnIdxSet& relations);
  // The same in the order of a vector.
  int16_t AcquireReadLocks(const TTdbRltnIdxVector& relations);
  int16_t ReleaseReadLocks(const TTdbRltnIdxVector& relations);
  int16_t AcquireWriteLocks(const TTdbRltnIdxVector& relations);
  int16_t ReleaseWriteLocks(const TTdbRltnIdxVector& relations);
  // The same in the order of a span, as a statement takes them.
  int16_t LockRelations(std::span<const TTdbRltnIdx> relations, bool write) override;
  int16_t UnlockRelations(std::span<const TTdbRltnIdx> relations, bool write) override;
  // Reading, writing and indexes, with deep flush and exclusive as the catalog is set.
  TTdbAccessRights StatementTableRights() const override;
  // Whether every index of the set is open.
  bool TestFiles(const TTdbRltnIdxSet& relations) const;

  // --- links between relations ---------------------------------------------------------
  // Works out the link and relation columns of every relation from `from` on.
  void CheckFiles(TTdbRltnIdx from) override;
  void UncheckFiles(TTdbRltnIdx from);
  const TTdbRelationLinks& GetLinks(TTdbRltnIdx rltnIdx) const;
  int16_t GetLinkDefs(std::u16string_view linkText, TTdbRltnIdx detailRltnIdx, TTdbRltnIdx masterRltnIdx,
                      std::unique_ptr<TTdbSortDef>& detailDef, std::unique_ptr<TTdbSortDef>& masterDef) override;

  TTdbAccessorSet& AccessorSet() noexcept { return FAccessorSet; }
  TTdbSorter& Sorter() noexcept override { return FSorter; }
  TTdbAdlModel& AdlModel() noexcept { return FAdlModel; }
  // The unlock thread; null while closed.
  TTdbUnlockThread* UnlockThread() const noexcept { return FUnlockThread.get(); }
  // What the catalog's base tables take from the session; null while closed.
  TTdbTableSession* TableSession() const noexcept { return FTableSession.get(); }

  // --- a managed database's table list and an unmanaged one's system tables -----------
  // Whether a table's name begins with "sys_" (in any case): the catalog's own names.
  static bool IsSystemName(std::u16string_view name);
  // The names of the eight system tables that describe a database's tables.
  static const std::array<std::u16string_view, 8>& SystemTableNames();
  // Creates the catalog tables of a managed database in an open, unmanaged one: each
  // with its columns, enciphered with method and key. 0 or a negated error; a failure
  // leaves neither.
  int16_t CreateCatalogTables(TTdbEncryptionMethod method, std::u16string_view key);
  // The texts the table lists give of a column beside its type: the selection or link
  // (collation, items, linked table), the calculation or value range, and the default.
  static std::array<std::u16string, 3> ColumnTexts(const TTdbRelation& relation, int16_t fieldNo);

  // --- the parents of foreign keys (TTdbRelationOpener) ----------------------------------
  TTdbRelation* OpenRelation(std::u16string_view tableName) override;
  void ReleaseRelation(TTdbRelation& relation) noexcept override;

  // --- the integrity events installed on every base table --------------------------------
  int16_t OnCheckReferentialIntegrity(TTdbRelation& relation, std::span<const uint8_t> oldRecord,
                                      std::span<const uint8_t> newRecord, int32_t recordNo);
  int16_t OnExecuteInsertIntegrityRules(TTdbRelation& relation, std::span<const uint8_t> oldRecord,
                                        std::span<const uint8_t> newRecord, int32_t recordNo);
  int16_t OnExecuteUpdateIntegrityRules(TTdbRelation& relation, std::span<const uint8_t> oldRecord,
                                        std::span<const uint8_t> newRecord, int32_t recordNo);
  int16_t OnExecuteDeleteIntegrityRules(TTdbRelation& relation, std::span<const uint8_t> oldRecord,
                                        std::span<const uint8_t> newRecord, int32_t recordNo);

private:
  // The table session of a file: the database's, or one for a directory outside it.
  TTdbTableSession& TableSessionFor(std::u16string_view directory);
  void RefreshSettings();
  // Resolves a storage path to the file a table opens: the name with its extension.
  // Empty when no file is there.
  std::u16string ResolveTableFile(std::u16string_view storagePath, std::u16string& directory);
  // Puts the relation into slot rltnIdx with its handle and legal bit (not the accessor).
  void FillSlot(TTdbRltnIdx rltnIdx, std::unique_ptr<TTdbRelation> relation);
  void AddDefaultAccessor(TTdbRltnIdx rltnIdx);
  std::unique_ptr<TTdbBaseTable> NewBaseTable(TTdbTableSession& session);
  void InstallIntegrityEvents(TTdbRelation& relation);
  TTdbAccessRights FitRights(TTdbAccessRights rights, bool internal) const;
  bool IsManagedStorage();
  // Frees the slot of a base table and deletes its files.
  void DropTableFiles(TTdbRltnIdx rltnIdx);
  // Frees the slots of the set, parents of foreign keys after the tables holding them.
  void FreeRelations(TTdbRltnIdxSet relations);
  TTdbRelationLinks CheckLinks(TTdbRltnIdx rltnIdx) const;
  // Takes a lock on each relation of the vector in its order; at the first refusal
  // gives back those taken and answers it.
  int16_t AcquireLocks(const TTdbRltnIdxVector& relations, const std::function<int16_t(TTdbRelation&)>& take,
                       const std::function<void(TTdbRelation&)>& giveBack);
  int16_t ReleaseLocks(const TTdbRltnIdxVector& relations, const std::function<void(TTdbRelation&)>& giveBack);
  // What a parent's change (newRecord) or deletion (empty newRecord) does to the open
  // tables that refer to the record: refused (180), or carried over to their records.
  int16_t ApplyToChildren(TTdbRelation& parent, std::span<const uint8_t> oldRecord, std::span<const uint8_t> newRecord);
  // --- the table list (catalog_table_list.cpp) ---
  // Whether the managed table list names the table.
  bool IsListed(std::u16string_view tableName);
  // Enters the open table with its columns into the managed table list; key is the one
  // it was given. A failure takes out what it entered.
  int16_t EnterIntoTableList(TTdbRltnIdx rltnIdx, std::u16string_view key);
  // Takes the table and its columns out of the managed table list.
  int16_t RemoveFromTableList(std::u16string_view tableName);
  // --- system tables (catalog_system_tables.cpp) ---
  // Opens the system table of that name, built from the open tables; -37 for a "sys_"
  // name that is none of them.
  int16_t OpenSystemTable(std::u16string_view name);
  // Closes the open system tables, which a change of the tables makes stale.
  void CloseSystemTables();
  // This session's directory for temporary tables, made when first needed; empty with
  // the error recorded when it cannot be.
  std::u16string TemporaryDirectory();
  // Removes it with what is left in it.
  void DropTemporaryDirectory() noexcept;

  // The relation table a relation column keeps its entries in.
  static std::u16string RelationTableName(const TTdbRelation& relation, int16_t fieldNo);

  TTdbServices& FServices;
  TTdbExpressionFactory* FFactory;
  std::u16string FLocation;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FSharedReadOnly = false;
  bool FDeepFlush = false;
  std::u16string FKey;
  int32_t FCacheSize = kDefaultCacheSize;
  TTdbManagementLevel FManagementLevel = TTdbManagementLevel::tmlUnmanaged;

  // Index i is slot i; 0 and 255 stay empty.
  std::array<std::unique_ptr<TTdbRelation>, 256> FRelations;
  // How many tables hold each relation as the parent of a foreign key.
  std::array<int32_t, 256> FParentHolds{};
  std::array<TTdbRelationLinks, 256> FLinks;
  TTdbAccessorSet FAccessorSet;
  TTdbAdlModel FAdlModel;
  TTdbSorter FSorter;
  std::unique_ptr<TdwCriticalSection> FRelationListSync;
  std::unique_ptr<TTdbUnlockThread> FUnlockThread;
  std::unique_ptr<TTdbTableSession> FTableSession;
  bool FClientRegistered = false;
  // Table sessions of directories outside the database, by directory.
  std::vector<std::pair<std::u16string, std::unique_ptr<TTdbTableSession>>> FOutsideSessions;
  TTdbRltnIdxSet FLegalFiles;
  int32_t FTemporaryNameCounter = 0;
  // Where this session's temporary tables lie; empty until one is made.
  std::u16string FTemporaryDirectory;
  // Parents whose change is being carried over to their children.
  std::vector<TTdbRelation*> FCascadingParents;
  const std::atomic<bool>* FUserBreak = nullptr;
};

}  // namespace lyravox
