// The system tables of an unmanaged database: temporary tables, built when opened, that
// describe the catalog's open tables: the tables, their columns, their constraints
// (keys, checks, foreign keys) with the columns of each, and their indexes with theirs.
// Their first columns are those of a managed database's table list.

#include <algorithm>
#include <variant>

#include "components/session/catalog.h"
#include "storage/index/index_file_names.h"
#include "tables/collation/builtin_collation.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

namespace {

using namespace TdbColumnTypes;

// Size is passed to AddColumn as the column size and is 0 for fixed-size types. AppendRow later
// cuts text to the column's Param.
struct TSystemColumn {
  const char16_t* Name;
  TdbColumnType Type;
  int32_t Size;
};

// Each system table's columns, in the order of SystemTableNames.
const std::vector<TSystemColumn> kSystemColumns[] = {
    {{u"Name", WideString, 44}, {u"FileName", WideString, 255}, {u"Level", SmallInt, 0},
     {u"RecordCount", Integer, 0}, {u"Capacity", Integer, 0}, {u"Encryption", WideString, 20},
     {u"Collation", WideString, 40}},
    {{u"Table", WideString, 44}, {u"Name", WideString, 40}, {u"DataType", SmallInt, 0}, {u"Param", Integer, 0},
     {u"SelectOfLink", WideString, 128}, {u"RangeOrFormula", WideString, 128}, {u"Default", WideString, 128},
     {u"FieldNo", SmallInt, 0}, {u"Nullable", Boolean, 0}},
    {{u"Table", WideString, 44}, {u"Name", WideString, 40}, {u"Type", WideString, 20}},
    {{u"Table", WideString, 44}, {u"Constraint", WideString, 40}, {u"Column", WideString, 40},
     {u"Position", SmallInt, 0}},
    {{u"Table", WideString, 44}, {u"Name", WideString, 40}, {u"Condition", WideMemo, 0}},
    {{u"Table", WideString, 44}, {u"Name", WideString, 40}, {u"ParentTable", WideString, 44},
     {u"ParentColumns", WideString, 255}, {u"UpdateRule", WideString, 20}, {u"DeleteRule", WideString, 20}},
    {{u"Table", WideString, 44}, {u"Name", WideString, 40}, {u"Specification", WideString, 255},
     {u"Unique", Boolean, 0}, {u"Primary", Boolean, 0}, {u"Kind", WideString, 20}},
    {{u"Table", WideString, 44}, {u"Index", WideString, 40}, {u"Column", WideString, 40},
     {u"Position", SmallInt, 0}, {u"Descending", Boolean, 0}},
};

// One field of a row; nothing is NULL.
using TCell = std::variant<std::monostate, std::u16string, int32_t, bool>;

// Appends a row, each text cut to its column.
void AppendRow(TTdbRelation& target, const std::vector<TCell>& cells) {
  // Cells are matched to fields by position, starting at field 1. Fields after the last cell keep
  // what InitRecord put there.
  std::vector<uint8_t> record(static_cast<size_t>(target.RecordSize()));
  target.InitRecord(record, false);
  TTdbBlobDataList blobs;
  for (size_t i = 0; i < cells.size(); ++i) {
    const auto fieldNo = static_cast<int16_t>(i + 1);
    const TTdbFieldSpec spec = target.GetFieldSpec(fieldNo);
    // A monostate cell matches no branch, so its field stays as InitRecord left it.
    if (const auto* text = std::get_if<std::u16string>(&cells[i])) {
      // Memo text is not stored in the record; it travels in the blob list passed to AppendRecord.
      if (spec.FldType == WideMemo) {
        blobs.push_back({fieldNo, {}, *text});
      } else {
        // Example: a 300-character file name written to the 255-wide FileName column keeps its
        // first 255 characters.
        target.SetWideString(record, fieldNo, std::u16string_view(*text).substr(0, static_cast<size_t>(spec.Param)));
      }
    } else if (const auto* number = std::get_if<int32_t>(&cells[i])) {
      if (spec.FldType == SmallInt) {
        // SmallInt columns take the int32 cell narrowed to 16 bits.
        target.SetInt16(record, fieldNo, static_cast<int16_t>(*number));
      } else {
        target.SetInt32(record, fieldNo, *number);
      }
    } else if (const auto* flag = std::get_if<bool>(&cells[i])) {
      target.SetBoolean(record, fieldNo, *flag);
    }
  }
  // Failure is thrown rather than returned; OpenSystemTable catches it and closes the half-filled
  // table.
  if (target.AppendRecord(record, blobs) < 0) throw ETdbEngine(kTdbNonCriticalCode);
}

// Any method code not listed reads as "None".
std::u16string EncryptionName(TdwEncryptionMethod method) {
  switch (EncryptionCodeOfMethod(method)) {
    case temProtection: return u"Protection";
    case temClassic: return u"Classic";
    case temFastEncrypt: return u"Fast";
    case temBlowfish: return u"Blowfish";
    case temRijndael: return u"Rijndael";
    default: return u"None";
  }
}

std::u16string RuleName(TTdbReferentialAction action) {
  switch (action) {
    case TTdbReferentialAction::traSetNull: return u"SET NULL";
    case TTdbReferentialAction::traSetDefault: return u"SET DEFAULT";
    case TTdbReferentialAction::traCascade: return u"CASCADE";
    // traNone and any other action read as "NO ACTION".
    default: return u"NO ACTION";
  }
}

std::u16string IndexKindName(TTdbIndexKind kind) {
  switch (kind) {
    case TTdbIndexKind::tikConstraint: return u"CONSTRAINT";
    case TTdbIndexKind::tikAdl: return u"SYSTEM";
    // Temporary indexes would also fall here, but the index cases skip them before this is called.
    default: return u"USER";
  }
}

// The rows one table gives the system table of that number.
void DescribeTable(size_t systemTable, TTdbBaseTable& table, TTdbRelation& target) {
  const std::u16string name = TTdbCatalog::CalcStdTableName(table.Name());
  const TTdbTableDef& def = table.Definitions();
  switch (systemTable) {
    case 0: {
      const std::u16string& collation = def.CollationName();
      // An empty collation name is shown as the built-in collation's name.
      AppendRow(target, {name, table.FullName(), int32_t{table.Level()}, table.RecordCount(), table.Capacity(),
                         EncryptionName(table.EncryptionMethod()),
                         collation.empty() ? std::u16string(BuiltinCollationName) : collation});
      return;
    }
    case 1:
      for (int16_t fieldNo = 1; fieldNo <= table.ColumnCount(); ++fieldNo) {
        const TTdbFieldSpec spec = table.GetFieldSpec(fieldNo);
        // The three texts fill SelectOfLink, RangeOrFormula and Default, in that order.
        std::array<std::u16string, 3> texts = TTdbCatalog::ColumnTexts(table, fieldNo);
        AppendRow(target, {name, spec.Name, int32_t{spec.FldType}, spec.Param, std::move(texts[0]),
                           std::move(texts[1]), std::move(texts[2]), int32_t{fieldNo},
                           table.GetColumnDef(fieldNo).Nullable()});
      }
      return;
    case 2:
      // Rows come in groups: candidate keys first, then checks, then foreign keys.
      for (int32_t i = 0; i < def.KeyDefs().Count(); ++i) {
        const TTdbCandidateKeyDef& key = def.KeyDefs().Get(i);
        AppendRow(target, {name, key.Name(), std::u16string(key.IsPrimaryKey() ? u"PRIMARY KEY" : u"UNIQUE")});
      }
      for (int32_t i = 0; i < def.CheckDefs().Count(); ++i) {
        AppendRow(target, {name, def.CheckDefs().Get(i).Name(), std::u16string(u"CHECK")});
      }
      for (int32_t i = 0; i < def.ForeignKeyDefs().Count(); ++i) {
        AppendRow(target, {name, def.ForeignKeyDefs().Get(i).Name(), std::u16string(u"FOREIGN KEY")});
      }
      return;
    case 3: {
      // Positions count from 1. Only candidate keys and foreign keys list columns here; checks
      // have none.
      const auto columnsOf = [&](const std::u16string& constraint, const TTdbNameList& columns) {
        for (size_t position = 0; position < columns.size(); ++position) {
          AppendRow(target, {name, constraint, columns[position], static_cast<int32_t>(position + 1)});
        }
      };
      for (int32_t i = 0; i < def.KeyDefs().Count(); ++i) {
        columnsOf(def.KeyDefs().Get(i).Name(), def.KeyDefs().Get(i).ColumnNames());
      }
      for (int32_t i = 0; i < def.ForeignKeyDefs().Count(); ++i) {
        columnsOf(def.ForeignKeyDefs().Get(i).Name(), def.ForeignKeyDefs().Get(i).ColumnNames());
      }
      return;
    }
    case 4:
      for (int32_t i = 0; i < def.CheckDefs().Count(); ++i) {
        const TTdbCheckDef& check = def.CheckDefs().Get(i);
        AppendRow(target, {name, check.Name(), check.Condition().Source()});
      }
      return;
    case 5:
      for (int32_t i = 0; i < def.ForeignKeyDefs().Count(); ++i) {
        const TTdbForeignKeyDef& key = def.ForeignKeyDefs().Get(i);
        AppendRow(target, {name, key.Name(), key.ParentTableName(), TdbCommaText(key.ParentColumnNames()),
                           RuleName(key.UpdateAction()), RuleName(key.DeleteAction())});
      }
      return;
    default:
      // Named, defined, non-temporary indexes from FirstIndexNo to LastIndexNo each give one row
      // to table 6. Table 7 gets one row per column level of each index.
      for (int16_t indexNo = table.FirstIndexNo(); indexNo <= table.LastIndexNo(); ++indexNo) {
        const std::u16string indexName = table.GetIndexName(indexNo);
        const TTdbSortDef* indexDef = table.GetIndexDef(indexNo);
        const TTdbIndexKind kind = IndexKindOf(indexName, static_cast<uint16_t>(table.Level()));
        // Temporary indexes are the session's, not the table's.
        if (indexName.empty() || indexDef == nullptr || kind == TTdbIndexKind::tikTemporary) continue;
        if (systemTable == 6) {
          AppendRow(target, {name, indexName, table.GetIndexSpecification(indexNo), indexDef->IsUnique(),
                             indexNo == table.PrimIndexNo(), IndexKindName(kind)});
          continue;
        }
        // Only column levels are counted, so levels on column 2, a computed expression and column
        // 5 get positions 1 and 2.
        int32_t position = 0;
        for (const TTdbSortLevel& level : indexDef->Items()) {
          // A computed index has no columns of its own.
          if (level.ColumnNo < 1 || level.ColumnNo > table.ColumnCount()) continue;
          AppendRow(target, {name, indexName, table.GetFieldName(level.ColumnNo), ++position, level.Descending});
        }
      }
      return;
  }
}

}  // namespace

// Case-insensitive test of the prefix "sys_", folding only ASCII capitals. Example: "SYS_x"
// passes; "sys" fails on length.
bool TTdbCatalog::IsSystemName(std::u16string_view name) {
  if (name.size() < 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    char16_t c = name[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != u"sys_"[i]) return false;
  }
  return true;
}

// Same order as kSystemColumns; OpenSystemTable uses the position in this array as the index into
// it.
const std::array<std::u16string_view, 8>& TTdbCatalog::SystemTableNames() {
  static constexpr std::array<std::u16string_view, 8> kNames = {
      u"sys_UserTables",        u"sys_UserColumns",        u"sys_UserTableConstraints",
      u"sys_UserKeyColumns",    u"sys_UserCheckConstraints", u"sys_UserReferentialConstraints",
      u"sys_UserIndexes",       u"sys_UserIndexColumns"};
  return kNames;
}

// Returns the new relation index, or a negative error after the half-built table has been closed
// again.
int16_t TTdbCatalog::OpenSystemTable(std::u16string_view name) {
  const auto& names = SystemTableNames();
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return FServices.SetLastError(kTdbErrorFileNotFound, {TdbFormatArg(std::u16string(name))});
  const auto systemTable = static_cast<size_t>(found - names.begin());
  TTdbTableDef def(6);
  for (const TSystemColumn& column : kSystemColumns[systemTable]) {
    // Every column is added as nullable.
    const int16_t added = def.AddColumn(FServices, *FFactory, column.Name, column.Type, column.Size,
                                        TdbColumnOption::Nullable, u"", u"");
    if (added < 0) return added;
  }
  // The tables described: those open now, before the system table joins them.
  std::vector<TTdbBaseTable*> described;
  // The list is taken before the new table exists, so it never describes itself. Temporary
  // relations, and any that are not base tables, are left out.
  for (TTdbRltnIdx i = 1; i <= kMaxRltnIdx; ++i) {
    auto* table = dynamic_cast<TTdbBaseTable*>(GetRelation(i));
    if (table != nullptr && !table->Temporary()) described.push_back(table);
  }
  const int16_t rltnIdx = CreateAndOpenTempTable(name, def.ColumnDefs());
  if (rltnIdx < 0) return rltnIdx;
  TTdbRelation& target = *GetRelation(rltnIdx);
  try {
    for (TTdbBaseTable* table : described) DescribeTable(systemTable, *table, target);
  } catch (...) {
    // Fail turns the caught exception into the error code returned below.
    const int16_t error = target.Fail(std::current_exception());
    CloseRelation(rltnIdx, false, true);
    return error;
  }
  // What it shows is read, not changed.
  target.SetRights(static_cast<TTdbAccessRights>(target.Rights() & ~kTdbAllRights));
  // Leaves the cursor on the first row, ready for reading.
  GetAccessor(rltnIdx)->First();
  return rltnIdx;
}

// Closes temporary relations whose standard name exactly matches a system table name. Matching is
// case-sensitive here, unlike IsSystemName.
void TTdbCatalog::CloseSystemTables() {
  const auto& names = SystemTableNames();
  for (TTdbRltnIdx i = 1; i <= kMaxRltnIdx; ++i) {
    const TTdbRelation* relation = GetRelation(i);
    if (relation == nullptr || !relation->Temporary()) continue;
    if (std::find(names.begin(), names.end(), CalcStdTableName(relation->Name())) == names.end()) continue;
    // One still read elsewhere in the session stays as it is.
    if (CanClose(i) == 0) CloseRelation(i, false, true);
  }
}

}  // namespace lyravox
