// Closing relations: when they may be closed, closing one or many, and closing those
// nobody needs.

#include "components/session/catalog.h"
#include "components/session/database_location.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

// Returns 0 when the relation may be closed and -kTdbErrorTableInUse when it may not. An index
// with no relation counts as closable. It refuses if the relation has other accessors, has virtual
// relations built on it, or has parent holds. It also refuses if another relation has a column of
// Relation type linked to it.
int16_t TTdbCatalog::CanClose(TTdbRltnIdx rltnIdx) const {
  const TTdbRelation* relation = GetRelation(rltnIdx);
  if (relation == nullptr) return 0;
  const auto refuse = [] { return static_cast<int16_t>(-kTdbErrorTableInUse); };
  // The catalog's own accessor for this relation is allowed, so a relation with only that one
  // accessor can still close.
  const int32_t ownAccessors = GetAccessor(rltnIdx) != nullptr ? 1 : 0;
  if (relation->GetCountAccessors() > ownAccessors) return refuse();
  if (CountVirtualRelations(rltnIdx) > 0) return refuse();
  if (FParentHolds[static_cast<size_t>(rltnIdx)] > 0) return refuse();
  for (TTdbRltnIdx i = 1; i <= kMaxRltnIdx; ++i) {
    if (i == rltnIdx) continue;
    // A link only blocks the close if the other relation's column really has the Relation type.
    for (const TTdbColumnLink& link : FLinks[static_cast<size_t>(i)].Columns) {
      const TTdbRelation* other = GetRelation(i);
      if (other != nullptr && other->GetDataType(link.FieldNo) == TdbColumnTypes::Relation &&
          link.LinkedRltnIdx == rltnIdx) {
        return refuse();
      }
    }
  }
  return 0;
}

int16_t TTdbCatalog::TryCloseRelation(TTdbRltnIdx rltnIdx, bool withRelFields, bool remove) {
  if (CanClose(rltnIdx) < 0) {
    // Temporary, non-system tables that nobody needs may be what holds this one, so they are
    // closed before the second check.
    CloseUnneededTables(true, false);
    if (CanClose(rltnIdx) < 0) {
      const TTdbRelation* relation = GetRelation(rltnIdx);
      return FServices.SetLastError(kTdbErrorTableInUse, {TdbFormatArg(relation != nullptr ? relation->StdName() : u"")});
    }
  }
  return CloseRelation(rltnIdx, withRelFields, remove);
}

void TTdbCatalog::DropTableFiles(TTdbRltnIdx rltnIdx) {
  auto* table = dynamic_cast<TTdbBaseTable*>(GetRelation(rltnIdx));
  if (table == nullptr) return;
  // The file names and the file system are read before FreeRelation releases the table. If no file
  // system is found, the relation is still freed but its files remain.
  const std::vector<std::u16string> files = table->GetFileNames();
  TdwFileSystem* fileSystem = FServices.DetermineFileSystem(TdbDirectoryPart(table->FileName()));
  FreeRelation(rltnIdx);
  if (fileSystem == nullptr) return;
  for (const std::u16string& file : files) fileSystem->DeleteFile(file);
}

int16_t TTdbCatalog::DeleteTable(TTdbRltnIdx rltnIdx) {
  if (dynamic_cast<TTdbBaseTable*>(GetRelation(rltnIdx)) == nullptr) {
    return FServices.SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"RltnIdx")});
  }
  if (CanClose(rltnIdx) < 0) {
    return FServices.SetLastError(kTdbErrorTableInUse, {TdbFormatArg(GetRelation(rltnIdx)->StdName())});
  }
  // A managed database lists its tables: a table deleted leaves the list.
  const std::u16string name = CalcStdTableName(GetRelation(rltnIdx)->Name());
  // If removing the table from the list fails, it returns before anything else and the table and
  // its files stay as they were.
  if (FManagementLevel == TTdbManagementLevel::tmlManaged && !IsSystemName(name)) {
    if (const int16_t removed = RemoveFromTableList(name); removed < 0) return removed;
  }
  DropTableFiles(rltnIdx);
  CheckFiles(1);
  return 0;
}

int16_t TTdbCatalog::CloseRelation(TTdbRltnIdx rltnIdx, bool withRelFields, bool remove) {
  TTdbRelation* relation = GetRelation(rltnIdx);
  if (relation == nullptr) return 0;
  // A temporary base table has its files deleted whatever the value of remove.
  if (relation->Temporary() && dynamic_cast<TTdbBaseTable*>(relation) != nullptr) {
    DropTableFiles(rltnIdx);
    CheckFiles(1);
    return 0;
  }
  // The linked indexes are gathered before FreeRelation or Close is called, while the relation can
  // still be read.
  std::vector<TTdbRltnIdx> relationTables;
  if (withRelFields) {
    for (const TTdbColumnLink& link : FLinks[static_cast<size_t>(rltnIdx)].Columns) {
      if (relation->GetDataType(link.FieldNo) == TdbColumnTypes::Relation && link.LinkedRltnIdx > 0) {
        relationTables.push_back(link.LinkedRltnIdx);
      }
    }
  }
  if (remove) {
    FreeRelation(rltnIdx);
  } else if (auto* table = dynamic_cast<TTdbBaseTable*>(relation)) {
    table->Close();
  }
  // Now that this relation no longer links to them, its relation tables may go.
  UncheckFiles(rltnIdx);
  for (TTdbRltnIdx other : relationTables) {
    CheckFiles(1);
    // Each linked table closes only if nothing else holds it, and it is always removed, with the
    // same withRelFields.
    if (CanClose(other) == 0) TryCloseRelation(other, withRelFields, true);
  }
  CheckFiles(1);
  return 0;
}

void TTdbCatalog::CloseRelations(TTdbRltnIdxSet relations) {
  relations.reset(0);
  relations.reset(255);
  // A closed index stays in the set until the next pass, where it is no longer valid and is
  // dropped. An index that refused is retried, so relations held only by other members of the set
  // close once those have gone.
  for (int pass = 0; pass < kMaxRltnIdx && relations.any(); ++pass) {
    for (TTdbRltnIdx i = 1; i <= kMaxRltnIdx; ++i) {
      if (!relations.test(static_cast<size_t>(i))) continue;
      if (IsValidRltnIdx(i)) {
        TryCloseRelation(i, false, true);
      } else {
        relations.reset(static_cast<size_t>(i));
      }
    }
  }
  FAdlModel.Recalc();
}

void TTdbCatalog::CloseUnneededTables(bool temporaryOnly, bool includeSystem) {
  // The sweep repeats while any close succeeds, because closing one table can release the links
  // that held others.
  for (bool closed = true; closed;) {
    closed = false;
    for (TTdbRltnIdx i = 1; i <= kMaxRltnIdx; ++i) {
      const TTdbRelation* relation = GetRelation(i);
      if (relation == nullptr || (temporaryOnly && !relation->Temporary())) continue;
      if (!includeSystem && IsSystemName(CalcStdTableName(relation->Name()))) continue;
      if (CanClose(i) != 0) continue;
      if (TryCloseRelation(i, true, true) == 0) closed = true;
    }
  }
}

}  // namespace lyravox
