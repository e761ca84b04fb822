// The session calls: creating and deleting sessions, their settings and last error,
// opening and closing a database, and its relations by name.

#include <filesystem>
#include <string>

#include "components/c_api/handle_calls.h"
#include "components/c_api/session_work.h"
#include "components/c_api/text_buffers.h"
#include "components/session/session_list.h"
#include "platform/os/random.h"
#include "platform/text/utf16.h"
#include "storage/crypto/encryption_methods.h"
#include "tables/errors/message_numbers.h"
#include "tables/relations/access_rights.h"

// The C types of tdb.h are global; the engine's own of the same names live in lyravox.
namespace lx = lyravox;

namespace {

// Stations are 1 .. 2^31 - 1: a positive connection id, and never 0, which a lock file
// reads as a free slot.
constexpr uint32_t kMaxStation = 0x7FFFFFFFu;

// The ServerTimeout that TdbSessGetDefaultNetParams fills in.
constexpr int32_t kDefaultServerTimeout = 20000;

uint32_t RandomStation() {
  uint32_t station = 0;
  while (station == 0) station = lx::SystemRandom32() % kMaxStation;
  return station;
}

// What AddTable answered, as the interface says it.
int32_t TableOpenResult(lx::TTdbCatalog& catalog, int16_t added) {
  // A positive relation index becomes a handle; a negative value is a negated engine error, and
  // only two of those get their own interface code. Both 0 and any other error end in
  // TDB_ERR_CANNOT_OPEN_TABLE.
  if (added > 0) return catalog.CalcRltnHdl(added);
  if (added == -lx::kTdbErrorTooManyTables) return TDB_ERR_OUT_OF_MEMORY;
  if (added == -lx::kTdbErrorInvalidCredentials) return TDB_ERR_WRONG_PASSWORD;
  return TDB_ERR_CANNOT_OPEN_TABLE;
}

}  // namespace

extern "C" {

int32_t TdbCreateSession(const TdbChar* location) {
  return lx::GuardCall(nullptr, TDB_ERR_CANNOT_CREATE_SESSION, [&]() -> int32_t {
    // No remote sessions in this build.
    if (lx::InText(location).find(u'@') != std::u16string_view::npos) return TDB_ERR_CANNOT_CREATE_SESSION;
    auto session = std::make_unique<lx::TTdbLocalSession>();
    // The reference is taken before std::move hands the session to the list, after which the
    // unique_ptr is empty.
    lx::TTdbLocalSession& created = *session;
    const int16_t sessHdl = lx::TSessionList::Instance().AddSession(std::move(session));
    if (sessHdl < 0) return TDB_ERR_CANNOT_CREATE_SESSION;
    // Initialize runs only once the session holds its handle. If it fails, the session is taken
    // out of the list again and the negative code from Initialize is returned as it is.
    if (const int16_t initialized = created.Initialize(sessHdl); initialized < 0) {
      lx::TSessionList::Instance().DeleteSession(sessHdl);
      return initialized;
    }
    return sessHdl;
  });
}

int32_t TdbSessGetDefaultNetParams(TdbSessHdl sessHdl, TTdbNetParams* params) {
  return lx::SessionCall(sessHdl, lx::TSessionNeed::Exists, lx::kCallFailed, [&](lx::TTdbLocalSession& session) -> int32_t {
    if (params == nullptr) return lx::RefuseArgument(session.Services(), u"NetParams");
    *params = TTdbNetParams{};
    lx::CopyToField(u"AUTO", params->NetDirs);
    lx::CopyToField(u"Undefined", params->StationName);
    // Each call draws a fresh random station.
    params->StationNo = RandomStation();
    params->ServerTimeout = kDefaultServerTimeout;
    return TDB_OK;
  });
}

int32_t TdbSessSetNetParams(TdbSessHdl sessHdl, const TTdbNetParams* params) {
  return lx::SessionCall(sessHdl, lx::TSessionNeed::Exists, lx::kCallFailed, [&](lx::TTdbLocalSession& session) -> int32_t {
    lx::TTdbServices& services = session.Services();
    if (params == nullptr) return lx::RefuseArgument(services, u"NetParams");
    // 0 and anything above kMaxStation are refused, which keeps the cast to int32_t below
    // non-negative.
    if (params->StationNo == 0 || params->StationNo > kMaxStation) return lx::RefuseArgument(services, u"StationNo");
    // The open database's lock files know the session by its station.
    if (session.GetIsOpen()) return lx::RefuseNotBuilt(services, u"network parameters of an open session");
    // Station and connection id are set from the same number.
    services.SetStation(params->StationNo);
    session.SetConnectionId(static_cast<int32_t>(params->StationNo));
    services.SetIDName(std::u16string(lx::FieldText(params->StationName)));
    services.SetReadOnlyDirs(std::u16string(lx::FieldText(params->ReadOnlyDirs)));
    services.SetNetDirs(std::u16string(lx::FieldText(params->NetDirs)));
    services.SetPrivateDir(lx::FieldText(params->PrivateDir));
    std::error_code ignored;
    // An error from create_directories goes into ignored, so the call still answers TDB_OK when
    // the private directory cannot be made.
    std::filesystem::create_directories(std::filesystem::path(lx::Utf16ToUtf8(services.PrivateDir())), ignored);
    return TDB_OK;
  });
}

int32_t TdbSessSetPasswordCallback(TdbSessHdl sessHdl, TTdbPasswordCallback callback) {
  return lx::SessionCall(sessHdl, lx::TSessionNeed::Exists, lx::kCallFailed, [&](lx::TTdbLocalSession& session) -> int32_t {
    // A null callback clears any callback set before.
    if (callback == nullptr) {
      session.Services().SetPasswordCallback(nullptr);
      return TDB_OK;
    }
    // The lambda captures the C function pointer by value, so it outlives this call.
    session.Services().SetPasswordCallback(
        [callback](int16_t callbackSessHdl, std::u16string_view tableName, std::u16string& key) -> int32_t {
          // The caller writes at most 80 characters and a terminator; a key it leaves
          // unterminated is cut there.
          constexpr size_t kKeyRoom = 81;
          // Copied so that c_str() hands the callback a terminated name; the string_view need not
          // be terminated.
          const std::u16string name(tableName);
          // Zeroed so that a callback writing nothing yields an empty key.
          TdbChar written[kKeyRoom] = {};
          // The callback's answer is passed on unchanged, and key is filled from written whatever
          // the answer is.
          const int32_t answer = callback(callbackSessHdl, name.c_str(), written);
          key = std::u16string(lx::FieldText(written).substr(0, kKeyRoom - 1));
          return answer;
        });
    return TDB_OK;
  });
}

int32_t TdbSessSetSystemSettings(TdbSessHdl sessHdl, int32_t indexPageSize, int32_t blobBlockSize) {
  return lx::SessionCall(sessHdl, lx::TSessionNeed::Exists, lx::kCallFailed, [&](lx::TTdbLocalSession& session) -> int32_t {
    lx::TTdbServices& services = session.Services();
    // Both sizes are checked before either is stored, so a refused call changes neither.
    if (indexPageSize <= 0) return lx::RefuseArgument(services, u"IndexPageSize");
    if (blobBlockSize <= 0) return lx::RefuseArgument(services, u"BlobBlockSize");
    services.DefIndPageSize = indexPageSize;
    services.DefBlobBlockSize = blobBlockSize;
    return TDB_OK;
  });
}

int32_t TdbSessOpenDb(TdbSessHdl sessHdl, const TdbChar* location, const TdbChar* userName, const TdbChar* password,
                      int32_t cacheSize, int32_t flags) {
  (void)userName;  // a local session has no users
  return lx::SessionCall(
      sessHdl, lx::TSessionNeed::Exists, TDB_ERR_CANNOT_CREATE_SESSION, [&](lx::TTdbLocalSession& session) -> int32_t {
        // An open database is not reopened; TdbSessCloseDb must come first.
        if (session.GetIsOpen()) return lx::RefuseNotBuilt(session.Services(), u"a session whose database is open");
        lx::TTdbCatalog& catalog = session.Catalog();
        // A relative location raises its error here; the guard stores it.
        catalog.SetLocation(lx::InText(location));
        catalog.SetKey(std::u16string(lx::InText(password)));
        // Each open flag is its own bit, so any combination is passed through as given.
        catalog.SetReadOnly((flags & TDB_OPEN_READ_ONLY) != 0);
        catalog.SetExclusive((flags & TDB_OPEN_EXCLUSIVE) != 0);
        catalog.SetDeepFlush((flags & TDB_OPEN_WRITE_THROUGH) != 0);
        catalog.SetSharedReadOnly((flags & TDB_OPEN_SHARED_READ_ONLY) != 0);
        // A cacheSize of 0 or below selects kDefaultCacheSize.
        catalog.SetCacheSize(cacheSize > 0 ? cacheSize : lx::TTdbCatalog::kDefaultCacheSize);
        const int16_t opened = session.OpenDb();
        if (opened >= 0) return TDB_OK;
        // A missing file and wrong credentials both come back as TDB_ERR_DATABASE_NOT_FOUND, so
        // the caller cannot tell them apart by this code.
        if (opened == -lx::kTdbErrorFileNotFound || opened == -lx::kTdbErrorInvalidCredentials)
          return TDB_ERR_DATABASE_NOT_FOUND;
        return TDB_ERR_CANNOT_CREATE_SESSION;
      });
}

int32_t TdbSessGetDbInfo(TdbSessHdl sessHdl, TTdbDatabaseInfo* info) {
  return lx::SessionCall(sessHdl, lx::TSessionNeed::Open, lx::kCallFailed, [&](lx::TTdbLocalSession& session) -> int32_t {
    if (info == nullptr) return lx::RefuseArgument(session.Services(), u"DatabaseInfo");
    const lx::TTdbCatalog& catalog = session.Catalog();
    const bool managed = catalog.ManagementLevel() == lx::TTdbManagementLevel::tmlManaged;
    info->ManagementLevel = managed ? TDB_MANAGED : TDB_UNMANAGED;
    lx::TTdbEncryptionMethod method = lx::temNone;
    if (managed) method = lx::EncryptionCodeOfMethod(catalog.GetDbEncryptionMethod());
    // An unmanaged database reports temNone, and a managed one's temDefault is also reported as
    // temNone, so info never receives temDefault.
    info->EncryptionMethod = static_cast<int16_t>(method == lx::temDefault ? lx::temNone : method);
    return TDB_OK;
  });
}

int32_t TdbSessSetSettings(TdbSessHdl sessHdl, int32_t caseSensitive, int32_t caretSwitch, int32_t autoCreateIndexes,
                           int32_t lockingTimeout) {
  (void)caretSwitch;  // a remote session's setting
  return lx::SessionCall(sessHdl, lx::TSessionNeed::Exists, lx::kCallFailed, [&](lx::TTdbLocalSession& session) -> int32_t {
    lx::TTdbServices& services = session.Services();
    // Negative values are refused so that the cast to uint32_t cannot wrap; -1 would otherwise
    // become 4294967295.
    if (lockingTimeout < 0) return lx::RefuseArgument(services, u"LockingTimeout");
    services.SetCaseSensitive(caseSensitive != 0);
    services.SetAutoCreateIndexes(autoCreateIndexes != 0);
    services.SetLockingTimeout(static_cast<uint32_t>(lockingTimeout));
    return TDB_OK;
  });
}

int32_t TdbSessSetLogLevel(TdbSessHdl sessHdl, int32_t level) {
  return lx::SessionCall(sessHdl, lx::TSessionNeed::Exists, lx::kCallFailed, [&](lx::TTdbLocalSession& session) -> int32_t {
    // A log that cannot be opened is a failure, its reason stored.
    return session.Services().SetLogLevel(level) < 0 ? TDB_ERR_ENGINE : TDB_OK;
  });
}

int32_t TdbSessIsSingleFile(TdbSessHdl sessHdl) {
  return lx::SessionCall(sessHdl, lx::TSessionNeed::Open, lx::kCallFailed, [&](lx::TTdbLocalSession& session) -> int32_t {
    // Answers 1 or 0, never another positive value.
    return session.Catalog().GetIsSingleFile() ? 1 : 0;
  });
}

int32_t TdbSessGetLastError(TdbSessHdl sessHdl, int32_t* errCode, TdbChar* buffer, int32_t maxLen) {
  // Reads the last error: the one call that does not clear it.
  return lx::GuardCall(nullptr, TDB_ERR_INVALID_SESSION, [&]() -> int32_t {
    // The lookup goes through FindSession directly rather than SessionCall.
    const lx::TTdbLocalSession* session = lx::FindSession(sessHdl, lx::TSessionNeed::Exists);
    if (session == nullptr) return TDB_ERR_INVALID_SESSION;
    const lx::TTdbServices& services = session->Services();
    // The stored code's sign is flipped on the way out; a null errCode skips this step and the
    // message is still copied.
    if (errCode != nullptr) *errCode = -services.LastErrorCode();
    lx::CopyOutText(services.LastErrorMsg(), buffer, maxLen);
    return TDB_OK;
  });
}

int32_t TdbSessGetLastErrorPos(TdbSessHdl sessHdl, TdbChar* buffer, int32_t maxLen) {
  return lx::GuardCall(nullptr, TDB_ERR_INVALID_SESSION, [&]() -> int32_t {
    const lx::TTdbLocalSession* session = lx::FindSession(sessHdl, lx::TSessionNeed::Exists);
    if (session == nullptr) return TDB_ERR_INVALID_SESSION;
    const lx::TTdbServices& services = session->Services();
    lx::CopyOutText(services.LastErrorLine(), buffer, maxLen);
    // Returns the stored position itself, while the line text goes to buffer.
    return services.LastErrorPos();
  });
}

int32_t TdbSessGetTransactionState(TdbSessHdl sessHdl) {
  return lx::SessionCall(sessHdl, lx::TSessionNeed::Open, lx::kCallFailed, [&](lx::TTdbLocalSession& session) -> int32_t {
    // Reports the isolation level of the services cast to int32_t, even though the transaction
    // calls themselves are refused.
    return static_cast<int32_t>(session.Services().GetIsolationLevel());
  });
}

int32_t TdbSessCloseDb(TdbSessHdl sessHdl) {
  return lx::SessionCall(sessHdl, lx::TSessionNeed::Exists, lx::kCallFailed, [&](lx::TTdbLocalSession& session) -> int32_t {
    // DeleteSessionWork runs before CloseDb, while the database is still open. Only Exists is
    // required, so a session with no open database is accepted too.
    lx::DeleteSessionWork(session);
    session.CloseDb();
    return TDB_OK;
  });
}

int32_t TdbSessDelete(TdbSessHdl sessHdl) {
  // Two steps: the session's work is removed inside SessionCall, and the session leaves the list
  // only if that step succeeded.
  const int32_t result =
      lx::SessionCall(sessHdl, lx::TSessionNeed::Exists, lx::kCallFailed, [&](lx::TTdbLocalSession& session) -> int32_t {
        lx::DeleteSessionWork(session);
        return TDB_OK;
      });
  if (result < 0) return result;
  // Outside the session's guard: its services go with it.
  return lx::GuardCall(nullptr, lx::kCallFailed, [&]() -> int32_t {
    // sessHdl is narrowed to int16_t, the type that AddSession handed out.
    lx::TSessionList::Instance().DeleteSession(static_cast<int16_t>(sessHdl));
    return TDB_OK;
  });
}

int32_t TdbSessFindRltnHdl(TdbSessHdl sessHdl, const TdbChar* name) {
  return lx::SessionCall(sessHdl, lx::TSessionNeed::Open, lx::kCallFailed, [&](lx::TTdbLocalSession& session) -> int32_t {
    const lx::TTdbRltnIdx rltnIdx = session.Catalog().FindRltnIdx(lx::InText(name));
    // 0 means not found; a found index is turned into a handle.
    return rltnIdx > 0 ? static_cast<int32_t>(session.Catalog().CalcRltnHdl(rltnIdx)) : 0;
  });
}

int32_t TdbSessOpenTable(TdbSessHdl sessHdl, const TdbChar* tableName, const TdbChar* key, int32_t rights,
                         int32_t remoteFlag, int32_t force) {
  (void)remoteFlag;  // a remote session's flag
  return lx::SessionCall(
      sessHdl, lx::TSessionNeed::Open, TDB_ERR_ENGINE_FAILURE, [&](lx::TTdbLocalSession& session) -> int32_t {
        lx::TTdbCatalog& catalog = session.Catalog();
        lx::TTdbServices& services = session.Services();
        // rights must fit in 16 bits before the cast to TTdbAccessRights; for example, 0x10000 and
        // -1 are refused.
        if (rights < 0 || rights > 0xFFFF) return lx::RefuseArgument(services, u"Rights");
        // Exclusive table access is allowed only if the database itself is open exclusively or its
        // data file system supports exclusive files; otherwise feature-not-supported is stored
        // with the table name.
        if ((rights & TDB_RIGHT_EXCLUSIVE) != 0 && !catalog.Exclusive() &&
            !services.DataFileSystem()->SupportsExclusiveFiles()) {
          services.SetLastError(lx::kTdbErrorFeatureNotSupported,
                                {std::u16string(lx::InText(tableName)), std::u16string(u"Exlusive")});
          return TDB_ERR_ENGINE;
        }
        const int16_t added = catalog.AddTable(lx::InText(tableName), lx::InText(key),
                                               static_cast<lx::TTdbAccessRights>(rights), force != 0);
        return TableOpenResult(catalog, added);
      });
}

int32_t TdbSessAddTable(TdbSessHdl sessHdl, const TdbChar* tablePath) {
  return lx::SessionCall(
      sessHdl, lx::TSessionNeed::Open, TDB_ERR_ENGINE_FAILURE, [&](lx::TTdbLocalSession& session) -> int32_t {
        lx::TTdbCatalog& catalog = session.Catalog();
        // Added with an empty key, all rights and no force.
        return TableOpenResult(catalog, catalog.AddTable(lx::InText(tablePath), u"", lx::kTdbAllRights, false));
      });
}

int32_t TdbSessRemoveTable(TdbSessHdl sessHdl, const TdbChar* tableName) {
  return lx::SessionCall(sessHdl, lx::TSessionNeed::Open, lx::kCallFailed, [&](lx::TTdbLocalSession& session) -> int32_t {
    // Any negative result of RemoveTable becomes TDB_ERR_ENGINE.
    return session.Catalog().RemoveTable(lx::InText(tableName)) < 0 ? TDB_ERR_ENGINE : TDB_OK;
  });
}

int32_t TdbSessCloseUnneededTables(TdbSessHdl sessHdl) {
  return lx::SessionCall(sessHdl, lx::TSessionNeed::Open, lx::kCallFailed, [&](lx::TTdbLocalSession& session) -> int32_t {
    session.Catalog().CloseUnneededTables(false, false);
    return TDB_OK;
  });
}

int32_t TdbSessRegisterModifications(TdbSessHdl sessHdl) {
  return lx::SessionCall(sessHdl, lx::TSessionNeed::Open, lx::kCallFailed, [&](lx::TTdbLocalSession& session) -> int32_t {
    lx::TTdbCatalog& catalog = session.Catalog();
    int32_t changed = 0;
    // Relation indexes run from 1 to GetMaxRltnIdx inclusive, skipping empty slots and inactive
    // relations. The loop does not stop at the first change, so every active relation gets its
    // CheckUpdate call.
    for (lx::TTdbRltnIdx rltnIdx = 1; rltnIdx <= catalog.GetMaxRltnIdx(); ++rltnIdx) {
      lx::TTdbRelation* relation = catalog.GetRelation(rltnIdx);
      if (relation != nullptr && relation->Active() && relation->CheckUpdate() > 0) changed = 1;
    }
    // 1 if any active relation reported an update, otherwise 0.
    return changed;
  });
}

int32_t TdbSessGetTableNames(TdbSessHdl sessHdl, TdbChar* buffer, int32_t maxLen) {
  return lx::SessionCall(sessHdl, lx::TSessionNeed::Open, lx::kCallFailed, [&](lx::TTdbLocalSession& session) -> int32_t {
    std::u16string list;
    for (const std::u16string& name : session.Catalog().GetTableNames()) {
      if (!list.empty()) list += u';';
      list += name;
    }
    lx::CopyOutText(list, buffer, maxLen);
    // As with the index names, returns the whole list's length regardless of maxLen.
    return static_cast<int32_t>(list.size());
  });
}

int32_t TdbSessCreateStatement(TdbSessHdl sessHdl) {
  return lx::SessionCall(sessHdl, lx::TSessionNeed::Open, lx::kCallFailed, [&](lx::TTdbLocalSession& session) -> int32_t {
    // The statement is tied to this session's catalog, and the result of Add is returned as it is.
    return lx::TTdbStatementList::Instance().Add(session.Catalog());
  });
}

int32_t TdbSessCreateDatabase(TdbSessHdl sessHdl, int32_t databaseType, const TdbChar* location,
                              int32_t managementLevel, int32_t encryptionMethod, const TdbChar* key) {
  return lx::SessionCall(
      sessHdl, lx::TSessionNeed::Exists, TDB_ERR_CANNOT_CREATE_DATABASE, [&](lx::TTdbLocalSession& session) -> int32_t {
        lx::TTdbServices& services = session.Services();
        // All three choices are checked before anything is created; encryptionMethod must lie
        // between temDefault and temBlowfish inclusive and is then cast to the engine's type.
        if (databaseType != TDB_DB_DIRECTORY && databaseType != TDB_DB_SINGLE_FILE)
          return lx::RefuseArgument(services, u"DatabaseType");
        if (managementLevel != TDB_UNMANAGED && managementLevel != TDB_MANAGED)
          return lx::RefuseArgument(services, u"ManagementLevel");
        if (encryptionMethod < temDefault || encryptionMethod > temBlowfish)
          return lx::RefuseArgument(services, u"EncryptionMethod");
        const int16_t created = session.CreateDatabase(
            databaseType == TDB_DB_SINGLE_FILE ? lx::TTdbDatabaseType::dbtSingleFile
                                               : lx::TTdbDatabaseType::dbtDirectory,
            lx::InText(location),
            managementLevel == TDB_MANAGED ? lx::TTdbManagementLevel::tmlManaged
                                           : lx::TTdbManagementLevel::tmlUnmanaged,
            static_cast<lx::TTdbEncryptionMethod>(encryptionMethod), lx::InText(key));
        // Any negative result of CreateDatabase becomes TDB_ERR_CANNOT_CREATE_DATABASE, so its own
        // code is not passed on.
        return created < 0 ? TDB_ERR_CANNOT_CREATE_DATABASE : TDB_OK;
      });
}

int32_t TdbSessDeleteDatabase(TdbSessHdl sessHdl, const TdbChar* location, const TdbChar* key) {
  return lx::SessionCall(
      sessHdl, lx::TSessionNeed::Exists, TDB_ERR_CANNOT_CREATE_DATABASE, [&](lx::TTdbLocalSession& session) -> int32_t {
        // A failed delete is reported with the same code as a failed create.
        return session.DeleteDatabase(lx::InText(location), lx::InText(key)) < 0 ? TDB_ERR_CANNOT_CREATE_DATABASE
                                                                                : TDB_OK;
      });
}

}  // extern "C"
