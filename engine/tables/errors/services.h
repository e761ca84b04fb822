#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "storage/files/file_system.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/engine_log.h"

namespace lyravox {

// How long the locks of a transaction are kept; without transactions (the default)
// every lock goes when its count ends.
enum class TTdbIsolationLevel : uint8_t { tilNone, tilDirtyRead, tilReadCommited, tilRepeatableRead };

// Where a database keeps its tables: files in a directory, or members of one
// single-file container.
enum class TTdbDatabaseType : uint8_t { dbtDirectory, dbtSingleFile };

// Asked for a table's password when the one given is wrong: the session, the table
// and the key to fill in (at most kTdbMaxKeyLength characters are used). Answers 0 to
// have the table tried again with that key, anything else to give up.
using TTdbPasswordCallback =
    std::function<int32_t(int16_t sessionHdl, std::u16string_view tableName, std::u16string& key)>;
inline constexpr size_t kTdbMaxKeyLength = 255;

// The per-session services object: what every relation, cursor and statement of a
// session reaches through it. It holds the session's last error, which the call
// interface hands to the application, and the session's log.
//
// Every SetLastError form answers the negated code it recorded, so that a failing
// function can `return Services.SetLastError(...)` in one line. It also keeps the
// session's settings and, while a database is open, the file systems it lives in (the
// session owns them; these are for looking up). The object belongs to one session and
// is used by one thread at a time.
class TTdbServices {
public:
  explicit TTdbServices(int16_t sessionHdl);
  TTdbServices(const TTdbServices&) = delete;
  TTdbServices& operator=(const TTdbServices&) = delete;

  int16_t SessionHdl() const noexcept { return FSessionHdl; }
  // Random and never 0, so that two sessions (of two processes, too) tell apart.
  uint32_t Station() const noexcept { return FStation; }
  const std::u16string& IDName() const noexcept { return FIDName; }
  // A station given by the application (its network parameters). 0 is taken, but a
  // table shared through a lock file then refuses to open (error 107).
  void SetStation(uint32_t station) noexcept { FStation = station; }
  void SetIDName(std::u16string name) { FIDName = std::move(name); }
  // Directories only read, and network directories, as the network parameters name them.
  const std::u16string& ReadOnlyDirs() const noexcept { return FGetCD; }
  void SetReadOnlyDirs(std::u16string value) { FGetCD = std::move(value); }
  const std::u16string& NetDirs() const noexcept { return FNetDrv; }
  void SetNetDirs(std::u16string value) { FNetDrv = std::move(value); }

  // --- settings ------------------------------------------------------------------
  bool CaseSensitive() const noexcept { return FCaseSensitive; }
  void SetCaseSensitive(bool value) noexcept { FCaseSensitive = value; }
  char16_t DecimalChar() const noexcept { return FDecimalChar; }
  void SetDecimalChar(char16_t value) noexcept { FDecimalChar = value; }
  bool AutoCreateIndexes() const noexcept { return FAutoCreateIndexes; }
  void SetAutoCreateIndexes(bool value) noexcept { FAutoCreateIndexes = value; }
  // The index search option the setting stands for: 4 (create) when set, else 0.
  uint32_t GetAutoCreateIndexesOption() const noexcept { return FAutoCreateIndexes ? 4u : 0u; }
  // Milliseconds a lock is waited for.
  uint32_t LockingTimeout() const noexcept { return FLockingTimeout; }
  void SetLockingTimeout(uint32_t value) noexcept { FLockingTimeout = value; }
  TTdbIsolationLevel GetIsolationLevel() const noexcept { return FIsolationLevel; }
  void SetIsolationLevel(TTdbIsolationLevel value) noexcept { FIsolationLevel = value; }
  // Block size of new blob files and page size of new index files.
  int32_t DefBlobBlockSize = 512;
  int32_t DefIndPageSize = 4096;
  const TTdbPasswordCallback& PasswordCallback() const noexcept { return FPasswordCallback; }
  void SetPasswordCallback(TTdbPasswordCallback callback) { FPasswordCallback = std::move(callback); }
  // A text of len characters of code 127, above every text of that length: the upper
  // end of a key range.
  static std::string MaximumStringL(size_t len) { return std::string(len, '\x7F'); }
  static std::u16string MaximumStringW(size_t len) { return std::u16string(len, u'\x7F'); }

  // --- the open database's file systems ----------------------------------------------
  TTdbDatabaseType DatabaseType() const noexcept { return FDataBaseType; }
  void SetDatabaseType(TTdbDatabaseType value) noexcept { FDataBaseType = value; }
  // Table, memo, blob and index files; null while no database is open.
  TdwFileSystem* DataFileSystem() const noexcept { return FDataFileSystem; }
  void SetDataFileSystem(TdwFileSystem* value) noexcept { FDataFileSystem = value; }
  // The operating system's files holding the lock files.
  TdwFileSystem* LockFileSystem() const noexcept { return FLockFileSystem; }
  void SetLockFileSystem(TdwFileSystem* value) noexcept { FLockFileSystem = value; }
  // The operating system's files, for paths outside the database.
  TdwFileSystem* OSFileSystem() const noexcept { return FOSFileSystem; }
  void SetOSFileSystem(TdwFileSystem* value) noexcept { FOSFileSystem = value; }
  // Where files of that directory live: the operating system's for a directory named,
  // the database's for none.
  TdwFileSystem* DetermineFileSystem(std::u16string_view directory) const;

  // --- last error --------------------------------------------------------------
  int16_t LastErrorCode() const noexcept { return FLastErrorCode; }
  const std::u16string& LastErrorMsg() const noexcept { return FLastErrorMsg; }
  const std::u16string& LastErrorUnitName() const noexcept { return FLastErrorUnitName; }
  const std::u16string& LastErrorLine() const noexcept { return FLastErrorLine; }
  int16_t LastErrorLineNo() const noexcept { return FLastErrorLineNo; }
  int16_t LastErrorPos() const noexcept { return FLastErrorPos; }

  void ClearLastError();

  // Records code with its template filled by the arguments; a template that does not
  // fit them is recorded as "Invalid error message: " and the template.
  int16_t SetLastError(int16_t code, std::u16string_view description);
  int16_t SetLastError(int16_t code, std::span<const TdbFormatArg> args);
  int16_t SetLastError(int16_t code, std::initializer_list<TdbFormatArg> args = {});
  // Records an exception's code and message, and its source position when it is a
  // compiler error.
  int16_t SetLastError(const ETdbEngine& exc);
  int16_t SetLastCompilerError(const ETdbCompilerError& exc);
  // Records code with the failing expression (tabs turned into blanks) and the
  // character position in it. Without overwrite an error already recorded stays.
  int16_t SetLastErrorPos(int16_t code, std::u16string_view description, bool overwrite,
                          std::u16string_view expression, int32_t position);
  int16_t SetLastErrorMsgPos(int16_t code, std::u16string message,
                             std::u16string_view expression, int32_t position);

  // An exception carrying the recorded code and message; null without one.
  std::unique_ptr<ETdbEngine> CreateLastErrorExc() const;

  // --- private directory and log -------------------------------------------------
  // Where temporary tables and log files go; empty means the system temporary
  // directory. Always ends with a path delimiter.
  const std::u16string& PrivateDir() const noexcept { return FPrivateDir; }
  void SetPrivateDir(std::u16string_view value);

  int16_t LogLevel() const noexcept { return FLog.Level(); }
  // Level 1 to 4 opens the log (rotating the older files of this station), 0 or less
  // closes it. Answers 0, or the negated code when the log file cannot be created.
  int16_t SetLogLevel(int32_t value);
  void LogMessage(int16_t level, std::u16string_view subSystem, std::u16string_view msgText);

private:
  struct ErrorPlace {
    std::u16string unitName;
    std::u16string line;
    int32_t lineNo = 0;
    int32_t position = 0;
  };

  int16_t Record(int16_t code, std::u16string message, ErrorPlace place);
  // What a non-critical code records when no error is on record to point to.
  int16_t RecordMissingError(std::u16string detail);

  int16_t FSessionHdl;
  uint32_t FStation;
  std::u16string FIDName;
  std::u16string FPrivateDir;
  std::u16string FGetCD;
  std::u16string FNetDrv;

  bool FCaseSensitive = false;
  char16_t FDecimalChar = u',';
  bool FAutoCreateIndexes = true;
  uint32_t FLockingTimeout = 20000;
  TTdbIsolationLevel FIsolationLevel = TTdbIsolationLevel::tilNone;
  TTdbPasswordCallback FPasswordCallback;
  TTdbDatabaseType FDataBaseType = TTdbDatabaseType::dbtDirectory;
  TdwFileSystem* FDataFileSystem = nullptr;
  TdwFileSystem* FLockFileSystem = nullptr;
  TdwFileSystem* FOSFileSystem = nullptr;

  int16_t FLastErrorCode = 0;
  std::u16string FLastErrorMsg;
  std::u16string FLastErrorUnitName;
  std::u16string FLastErrorLine;
  int16_t FLastErrorLineNo = 0;
  int16_t FLastErrorPos = 0;

  TTdbLog FLog;
};

}  // namespace lyravox
