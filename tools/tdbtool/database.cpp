/*
 * Opens a database the way any engine client does. The constructor registers a new local session
 * in the process-wide session list. Open then resolves the path, sets up that session's catalog,
 * can first make an empty single-file container, and opens the database, waiting while another
 * process has the container to itself. Table lookup and creation go through the same catalog, and
 * every failure becomes an ETdbToolError that names the file given (and the table, where there is
 * one). The constructor deletes the session handle when opening fails; otherwise the destructor
 * does.
 */
#include "tdbtool/database.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "components/session/session_list.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file.h"
#include "storage/files/file_system_errors.h"
#include "tdbtool/container.h"
#include "tdbtool/output_format.h"
#include "tdbtool/tool_error.h"

namespace lyravox {

namespace {

// The cache a tool run brings: a few hundred pages.
constexpr int32_t kCacheKilobytes = 4096;

// Whether another process holds the container so that it cannot be opened now (a
// compress has it to itself); other failures are thrown with their own reason.
bool ContainerIsBusy(const std::string& fileName, bool readOnly) {
  // A separate probe opens the container only to learn why the session's open failed; it is not
  // used for anything else.
  TdwCompoundFileIntf probe;
  probe.SetFileName(Utf8ToUtf16(fileName));
  probe.SetReadOnly(readOnly);
  try {
    probe.Open();
  } catch (const EdwCompoundFileError& error) {
    // A sharing violation means another process holds the file, so true makes the caller wait and
    // try again.
    if (error.Code() == static_cast<int16_t>(kTdwErrorSharingViolation)) return true;
    if (error.Code() == static_cast<int16_t>(kTdwErrorAccessDenied)) throw ETdbToolError(fileName, "access denied");
    throw ETdbToolError(fileName, FormatReason(error.Message()));
  }
  // The probe opened, so nothing else holds the file; false sends the caller on to report the
  // engine's own message.
  probe.Close();
  return false;
}

bool IsContainerFile(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code overload turns a missing or unreachable path into false instead of an
  // exception. Only a regular file that IsCompoundFile accepts is worth probing.
  return std::filesystem::is_regular_file(path, error) && TdwCompoundFileIntf::IsCompoundFile(Utf8ToUtf16(path.string()));
}

}  // namespace

TTdbToolDatabase::TTdbToolDatabase(std::string fileName, bool readOnly, bool createContainer)
    : FFileName(std::move(fileName)) {
  // Ownership moves to the session list, so the raw pointer is taken before the move.
  auto session = std::make_unique<TTdbLocalSession>();
  FSession = session.get();
  FSessionHdl = TSessionList::Instance().AddSession(std::move(session));
  // A negative handle means the list refused the session, and there is nothing to undo yet.
  if (FSessionHdl < 0) throw ETdbToolError(FFileName, "cannot make a session");
  try {
    FSession->Initialize(FSessionHdl);
    Open(readOnly, createContainer);
  } catch (...) {
    // A throwing constructor gets no destructor call, so the registered session is removed here
    // before rethrowing.
    TSessionList::Instance().DeleteSession(FSessionHdl);
    // A container made for a database that cannot be opened goes again.
    std::error_code ignored;
    // FCreatedContainer is set only after CreateDatabase succeeded, so a container that was there
    // before is never removed.
    if (!FCreatedContainer.empty()) std::filesystem::remove(FCreatedContainer, ignored);
    throw;
  }
}

void TTdbToolDatabase::Open(bool readOnly, bool createContainer) {
  std::error_code error;
  // lexically_normal folds "." and ".." but keeps a trailing separator: "db/../lib/" becomes
  // "/cwd/lib/", and the loop below turns that into "/cwd/lib". The size check keeps "/" intact.
  const std::filesystem::path location = std::filesystem::absolute(FFileName, error).lexically_normal();
  if (error) throw ETdbToolError(FFileName, error.message());
  std::string path = location.string();
  // A directory keeps no final "/" (the control file is named after its last part).
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  TTdbCatalog& catalog = FSession->Catalog();
  catalog.SetCacheSize(kCacheKilobytes);
  catalog.SetReadOnly(readOnly);

  if (createContainer && !std::filesystem::exists(std::filesystem::path(path), error)) {
    // A name without an extension gets ".tdbd", so "books" becomes "books.tdbd". A name like
    // "books.db" keeps its extension and then fails the test below, so no container is made.
    const std::filesystem::path asContainer = location.has_extension() ? location : std::filesystem::path(path + ".tdbd");
    // An existing "books.tdbd" is left alone as well.
    if (asContainer.extension() == ".tdbd" && !std::filesystem::exists(asContainer, error)) {
      if (FSession->CreateDatabase(TTdbDatabaseType::dbtSingleFile, Utf8ToUtf16(asContainer.string()),
                                   TTdbManagementLevel::tmlUnmanaged, temNone, u"") < 0)
        Fail(Services().LastErrorMsg());
      FCreatedContainer = asContainer.string();
    }
  }
  try {
    // SetLocation reports failure by throwing, which is turned into the tool's error naming
    // FFileName.
    catalog.SetLocation(Utf8ToUtf16(path));
  } catch (const EdwException& failure) {
    Fail(failure.Message());
  }
  // A container another process has to itself (a compress) is waited for.
  TdbToolRetryWhileBusy(FFileName, [&] {
    // OpenDb answers 0 on success, and true ends the wait.
    if (FSession->OpenDb() == 0) return true;
    // The engine's message is taken before the probe runs, so the reported text is the one from
    // OpenDb.
    const std::u16string message = Services().LastErrorMsg();
    // The busy test uses the location the catalog settled on, not FFileName as typed.
    const std::string decided = Utf16ToUtf8(catalog.Location());
    // Only a container file can be held by a compress. A directory database, or a container that
    // is not busy, fails at once.
    if (IsContainerFile(decided) && ContainerIsBusy(decided, readOnly)) return false;
    Fail(message);
  });
}

TTdbToolDatabase::~TTdbToolDatabase() { TSessionList::Instance().DeleteSession(FSessionHdl); }

std::vector<std::u16string> TTdbToolDatabase::TableNames() {
  // Sorting compares UTF-16 code units, so "Zeta" comes before "alpha".
  std::vector<std::u16string> names = FSession->Catalog().GetTableNames();
  std::sort(names.begin(), names.end());
  return names;
}

TTdbBaseTable& TTdbToolDatabase::OpenTable(const std::u16string& name, const std::u16string& password,
                                           TTdbAccessRights rights, bool mustBeWritable) {
  TTdbCatalog& catalog = FSession->Catalog();
  if (!catalog.ExistsTable(name)) FailTable(name, u"table not found");
  const int16_t rltnIdx = catalog.TryOpenTable(name, password, rights, true, mustBeWritable);
  // The catalog answers an index of zero or less on failure and leaves the reason in Services().
  if (rltnIdx <= 0) FailTable(name, Services().LastErrorMsg());
  // The relation at that index need not be a stored table; the cast yields null when it is not,
  // and that case is refused.
  auto* table = dynamic_cast<TTdbBaseTable*>(catalog.GetRelation(rltnIdx));
  if (table == nullptr) FailTable(name, u"not a stored table");
  return *table;
}

void TTdbToolDatabase::CreateTable(const std::u16string& name, const TTdbTableDef& tableDef) {
  TTdbCatalog& catalog = FSession->Catalog();
  if (catalog.ExistsTable(name)) FailTable(name, u"a table of that name exists");
  // The catalog receives a clone, so the caller's definition stays unchanged.
  if (catalog.CreateTable(name, TTdbNewTable(tableDef.Clone())) < 0) FailTable(name, Services().LastErrorMsg());
}

void TTdbToolDatabase::Fail(std::u16string_view message) const {
  throw ETdbToolError(FFileName, FormatReason(message));
}

void TTdbToolDatabase::FailTable(const std::u16string& name, std::u16string_view message) const {
  throw ETdbToolError(FFileName, "table " + Utf16ToUtf8(name) + ": " + FormatReason(message));
}

std::u16string TdbToolTableName(const std::string& operand) {
  // Both separators are refused. In main, ETdbToolUsageError leads to exit status 2.
  if (operand.find_first_of("/\\") != std::string::npos)
    throw ETdbToolUsageError("tdbtool: table \"" + operand + "\" is a path; a table is named without one (see tdbtool --help)");
  std::u16string name = Utf8ToUtf16(operand);
  // Only an exact ".tdbt" or ".TDBT" suffix is cut, so "T_Szerzo.tdbt" becomes "T_Szerzo" while
  // ".Tdbt" stays. A name that is only ".tdbt" is kept whole.
  if (name.size() > 5 && (name.ends_with(u".tdbt") || name.ends_with(u".TDBT"))) name.resize(name.size() - 5);
  return name;
}

}  // namespace lyravox
