// Changing a table's definitions: a new table is made beside the old one and filled
// from it, and only once it is whole does it take the old table's files and name. Up to
// that point a failure deletes the new table and leaves the old one as it was.

#include "components/session/catalog.h"
#include "components/session/database_location.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/table_batch.h"

namespace lyravox {

namespace {

// A base table of the session opened by its file name alone, for renaming or deleting
// it: its indexes open, nothing resolved.
std::unique_ptr<TTdbBaseTable> OpenFiles(TTdbTableSession& session, const std::u16string& fileName,
                                         const std::u16string& key) {
  auto table = std::make_unique<TTdbBaseTable>(session);
  table->SetFileName(fileName);
  table->SetKey(key);
  if (table->Open(true) < 0 || table->Setup(true) < 0) return nullptr;
  return table;
}

int16_t RenameFiles(TTdbTableSession& session, const std::u16string& from, const std::u16string& to,
                    const std::u16string& key) {
  std::unique_ptr<TTdbBaseTable> table = OpenFiles(session, from, key);
  if (!table) return -kTdbNonCriticalCode;
  return table->Rename(to);
}

void DeleteFiles(TTdbTableSession& session, const std::vector<std::u16string>& names) {
  for (const std::u16string& name : names) {
    if (session.DataFileSystem.FileExists(name)) session.DataFileSystem.DeleteFile(name);
  }
}

void DeleteTableFiles(TTdbTableSession& session, const std::u16string& fileName, const std::u16string& key) {
  std::unique_ptr<TTdbBaseTable> table = OpenFiles(session, fileName, key);
  if (!table) return;
  const std::vector<std::u16string> files = table->GetFileNames();
  table->Close();
  DeleteFiles(session, files);
}

// Every record of source appended to target, each column as transfer maps it; all of
// them or none.
int16_t CopyRecords(TTdbBaseTable& source, TTdbBaseTable& target, const TTdbTransferVector& transfer) {
  TTdbTableBatch batch(target);
  if (batch.Began() < 0) return batch.Began();
  TTdbAccessor from(source);
  TTdbAccessor to(target);
  for (int16_t at = from.First(); at == 0; at = from.Next()) {
    if (const int16_t copied = to.TransferRecordFrom(from, transfer, true); copied < 0) return copied;
  }
  if (source.HasRecordId() && target.HasRecordId()) {
    const int32_t next = source.ReadNextRecordId();
    if (next < 0) return static_cast<int16_t>(next);
    if (const int16_t set = target.SetNextRecordId(next); set < 0) return set;
  }
  return batch.Commit();
}

}  // namespace

int16_t TTdbCatalog::AlterTable(TTdbRltnIdx rltnIdx, const TTdbNewTable& table, const TTdbTransferVector& transfer) {
  auto* old = dynamic_cast<TTdbBaseTable*>(GetRelation(rltnIdx));
  if (old == nullptr || old->Temporary() || table.Definitions.Level() != old->Level()) {
    return FServices.SetLastError(kTdbErrorInvalidParameter, {TdbFormatArg(u"RltnIdx")});
  }
  const std::u16string fileName = old->FileName();
  if (FReadOnly || FSharedReadOnly || old->ReadOnly()) {
    return FServices.SetLastError(kTdbErrorNoWriteAccess, {TdbFormatArg(fileName)});
  }
  if (CanClose(rltnIdx) < 0) return FServices.SetLastError(kTdbErrorTableInUse, {TdbFormatArg(old->StdName())});
  const size_t dot = fileName.rfind(u'.');
  const std::u16string stem = fileName.substr(0, dot);
  const std::u16string extension = fileName.substr(dot);
  const std::u16string newFile = stem + u"$new" + extension;
  const std::u16string oldFile = stem + u"$old" + extension;
  TTdbTableSession& session = TableSessionFor(TdbDirectoryPart(fileName));
  for (const std::u16string& name : {newFile, oldFile}) {
    if (session.DataFileSystem.FileExists(name)) return FServices.SetLastError(kTdbErrorFileExists, {TdbFormatArg(name)});
  }

  // The new table keeps the old one's cipher unless it is given another.
  const std::u16string key = old->Key();
  TTdbNewTable resolved(table.Definitions.Clone());
  resolved.Indexes = table.Indexes;
  resolved.Capacity = table.Capacity;
  resolved.EncryptionMethod = table.EncryptionMethod;
  resolved.Key = table.Key;
  if (table.EncryptionMethod == temDefault) {
    resolved.EncryptionMethod = EncryptionCodeOfMethod(old->EncryptionMethod());
    resolved.Key = key;
  }
  RefreshSettings();
  std::vector<std::u16string> made;
  if (const int16_t created = TdbCreateTable(session, newFile, resolved, &made); created < 0) return created;
  // No other session may change the old table while it is copied, nor have it open
  // when its files are renamed.
  if (old->BeginExclusive() < 0) {
    DeleteFiles(session, made);
    return FServices.SetLastError(kTdbErrorTableLocked, {TdbFormatArg(old->StdName())});
  }
  int16_t result = 0;
  {
    TTdbBaseTable target(session);
    target.SetFileName(newFile);
    target.SetKey(resolved.Key);
    result = target.Open() < 0 || target.Setup(true) < 0 ? int16_t{-kTdbNonCriticalCode} : CopyRecords(*old, target, transfer);
  }
  old->EndExclusive();
  if (result < 0) {
    DeleteFiles(session, made);
    return result == -kTdbNonCriticalCode ? FServices.SetLastError(kTdbNonCriticalCode) : result;
  }

  CloseSystemTables();
  const std::u16string name = CalcStdTableName(old->Name());
  FreeRelation(rltnIdx);
  const auto reopenOld = [&](int16_t error) {
    OpenTable(fileName, key, kTdbAllRights, true, false, false);
    DeleteFiles(session, made);
    return error;
  };
  if (const int16_t renamed = RenameFiles(session, fileName, oldFile, key); renamed < 0) return reopenOld(renamed);
  if (const int16_t renamed = RenameFiles(session, newFile, fileName, resolved.Key); renamed < 0) {
    RenameFiles(session, oldFile, fileName, key);
    return reopenOld(renamed);
  }
  DeleteTableFiles(session, oldFile, key);
  // A managed database lists the table's columns: they are listed anew.
  if (FManagementLevel == TTdbManagementLevel::tmlManaged && !IsSystemName(name)) RemoveFromTableList(name);
  return AddTable(fileName, resolved.Key, kTdbAllRights, false);
}

}  // namespace lyravox
