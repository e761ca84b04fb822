#pragma once

// TTdbSqlCatalog: what SQL sees of a session's catalog. The catalog of the session layer
// implements it; the SQL layer, which sits below sessions, reaches the session's tables
// and settings only through here.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tables/accessor/accessor.h"
#include "tables/expressions/rltn_idx.h"
#include "tables/relations/access_rights.h"
#include "tables/relations/table_creation.h"

namespace lyravox {

class TTdbAccessor;
class TTdbColumnDefs;
class TTdbExpressionFactory;
class TTdbRelation;
class TTdbServices;
class TTdbSortDef;
class TTdbSorter;

class TTdbSqlCatalog {
public:
  virtual ~TTdbSqlCatalog() = default;

  // The session's settings and last error.
  virtual TTdbServices& Services() const = 0;
  // The session's decimal character, for numbers written as text.
  virtual char16_t GetDecimalChar() const = 0;
  // Whether two names name one table under the catalog's rule.
  virtual bool NamesSameTable(std::u16string_view name1, std::u16string_view name2) const = 0;
  // The open relation of that name (table name or internal name); nullptr when none.
  virtual TTdbRelation* FindRelation(std::u16string_view relationName) const = 0;
  virtual TTdbRelation* GetRelation(TTdbRltnIdx rltnIdx) const = 0;
  // The relation's default accessor, whose current row the session's statements see;
  // nullptr for an empty slot.
  virtual TTdbAccessor* GetAccessor(TTdbRltnIdx rltnIdx) const = 0;
  // A name for a temporary relation, unique in the session: base and a number.
  virtual std::u16string CalcTemporaryTableName(std::u16string_view base) = 0;
  // The columns that link a detail relation to its master, as definitions over each:
  // those of a link text "T1[COLUMNS]=T2[COLUMNS]" naming the two tables either way round
  // (its left side the detail's when both name one table); for an empty text, a link
  // column of one naming the other, paired with the other's record id. 0, or a negated
  // error recorded: 25 for a text of another form, 65 for tables the text does not name
  // or no link column between them, 146 for columns that do not pair.
  virtual int16_t GetLinkDefs(std::u16string_view linkText, TTdbRltnIdx detailRltnIdx, TTdbRltnIdx masterRltnIdx,
                              std::unique_ptr<TTdbSortDef>& detailDef, std::unique_ptr<TTdbSortDef>& masterDef) = 0;
  // The session's sorter, which its queries share (their sorts nest).
  virtual TTdbSorter& Sorter() = 0;
  // Opens the relation at baseRltnIdx a second time under name, as a relation of its own
  // that passes everything to it; its relation index, or a negated error.
  virtual int16_t OpenVirtualRelation(std::u16string_view name, TTdbRltnIdx baseRltnIdx) = 0;
  // Waits for a read lock on each relation of the set, always in ascending order; at
  // the first refusal those taken are given back and the refusal answered.
  virtual int16_t WaitReadFiles(const TTdbRltnIdxSet& relations) = 0;
  virtual int16_t EndReadFiles(const TTdbRltnIdxSet& relations) = 0;

  // --- statements: the relations a statement opens, holds and locks ---------------------
  // The first open relation of that table name; 0 for none.
  virtual TTdbRltnIdx FindRltnIdx(std::u16string_view relationName) const = 0;
  // The open relation of that name, or else the table opened (read-only when it cannot
  // be written, unless mustBeWritable): its relation index, or a negated error.
  virtual int16_t TryOpenTable(std::u16string_view tableName, std::u16string_view key, TTdbAccessRights rights,
                               bool withRelTables, bool mustBeWritable) = 0;
  // The rights a statement opens its tables with: reading, writing and indexes, with the
  // catalog's deep flush and exclusive mode.
  virtual TTdbAccessRights StatementTableRights() const = 0;
  // Puts a relation made elsewhere into a free slot: its index, or a negated error.
  virtual int16_t AddRelation(std::unique_ptr<TTdbRelation> relation) = 0;
  // Empties the relation's slot, the relation going with it.
  virtual void FreeRelation(TTdbRltnIdx rltnIdx) = 0;
  // Closes the relation unless something of this session still uses it (-175).
  virtual int16_t TryCloseRelation(TTdbRltnIdx rltnIdx, bool withRelFields, bool remove) = 0;
  // Closes what nobody uses: temporary relations only, or every table.
  virtual void CloseUnneededTables(bool temporaryOnly, bool includeSystem) = 0;
  // Read (write) locks on the relations, taken in the order given; at the first refusal
  // those taken are given back and the refusal answered.
  virtual int16_t LockRelations(std::span<const TTdbRltnIdx> relations, bool write) = 0;
  virtual int16_t UnlockRelations(std::span<const TTdbRltnIdx> relations, bool write) = 0;
  // Works out the link and relation columns of every relation from `from` on.
  virtual void CheckFiles(TTdbRltnIdx from) = 0;

  // --- grouping, DISTINCT and set operations: tables of computed rows ----------------
  // A table of this session alone, deleted with its files when it closes: its relation
  // index, or a negated error.
  virtual int16_t CreateAndOpenTempTable(std::u16string_view tableName, const TTdbColumnDefs& columnDefs) = 0;
  // Appends a row to target for each row of source, in source's physical order: each
  // column of target takes the value of the source column the vector names (0: none).
  // With ignoreDuplicates, a row equal to one target holds already is skipped (whole
  // rows compared, memo and blob values included). The number of rows appended, or a
  // negated error.
  virtual int32_t TransferRelation(TTdbRltnIdx sourceRltnIdx, TTdbRltnIdx targetRltnIdx,
                                   const std::vector<int16_t>& vector, bool ignoreDuplicates) = 0;

  // --- definition commands: tables made, changed and deleted -----------------------------
  // What compiles the calculations and checks of the session's tables.
  virtual TTdbExpressionFactory& ExpressionFactory() const = 0;
  // A new table of the database made from its definitions and opened: its relation
  // index, or a negated error (nothing of the table left behind).
  virtual int16_t CreateTable(std::u16string_view tableName, const TTdbNewTable& table) = 0;
  // The open base table changed to new definitions of the same level: a table of them
  // is made and filled with every record, each column from the old column transfer
  // names (0: its default), converted as a cast converts; then it takes the old table's
  // files and name and is opened in its stead. Its relation index (the old one's is
  // freed), or a negated error with the old table untouched and open.
  virtual int16_t AlterTable(TTdbRltnIdx rltnIdx, const TTdbNewTable& table, const TTdbTransferVector& transfer) = 0;
  // Closes a base table and deletes its files; 0 or a negated error (-175 while this
  // session still uses it).
  virtual int16_t DeleteTable(TTdbRltnIdx rltnIdx) = 0;
  // --- breaking off what runs ---
  // Whether the session's user asked to break off the running statement (Ctrl+C in a
  // shell); walks of many rows stop with error 114 then.
  virtual bool UserBreak() const = 0;
};

}  // namespace lyravox
