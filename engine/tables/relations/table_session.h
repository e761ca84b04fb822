#pragma once

// What a base table takes from the session that opens it: where its files live, where
// its lock file lives, the page cache it reads through, how names are matched, and the
// session's settings for locks. The catalog fills one per session; tests and tools
// fill their own.

#include <cstdint>
#include <string>

#include "storage/cache/page_manager.h"
#include "storage/files/file_system.h"
#include "storage/files/file_system_tdb_stream.h"
#include "tables/errors/services.h"
#include "tables/expressions/expression_factory.h"
#include "tables/relations/relation_opener.h"

namespace lyravox {

class TTdbUnlockThread;

struct TTdbTableSession {
  TTdbTableSession(TTdbServices& services, TTdbExpressionFactory& factory, TTdbPageManager& pageManager,
                   TdwFileSystem& dataFileSystem)
      : Services(services), Factory(factory), PageManager(pageManager), DataFileSystem(dataFileSystem) {}

  TTdbServices& Services;
  TTdbExpressionFactory& Factory;
  TTdbPageManager& PageManager;
  // The session's client of the page manager (registered there by the caller).
  int32_t CacheClient = 1;
  // Table, memo, blob and index files.
  TdwFileSystem& DataFileSystem;
  // The operating system's files beside the database, where lock files live; null for a
  // session that shares nothing (every table then opens as if exclusively).
  TdwFileSystem* LockFileSystem = nullptr;
  // The directory of the lock files in LockFileSystem.
  std::u16string LockDirectory;
  // For a single-file database, the container's file name (its lock files are called
  // "<container name>!<table>"); empty for a directory database.
  std::u16string ContainerFileName;
  // Empty: "Conn" and a random number.
  std::u16string SessionName;
  bool CaseSensitive = false;
  TTdbIsolationLevel IsolationLevel = TTdbIsolationLevel::tilNone;
  // How long Edit keeps asking for a record that another session edits.
  uint32_t LockingTimeout = 20000;
  // The block size of new blob files, and the least page size of new index files (a
  // power of two; an index whose keys need larger pages gets them).
  int32_t BlobBlockSize = 512;
  int32_t IndexPageSize = 4096;
  // The catalog's thread that lets go of table locks shortly after their last use;
  // without one, locks go at once.
  TTdbUnlockThread* UnlockThread = nullptr;
  // The catalog, which opens the parent tables of foreign keys; without one a table
  // with foreign keys opens only by force.
  TTdbRelationOpener* RelationOpener = nullptr;
  // How waiting for a lock sleeps (tests pass their own).
  TdwLockWait LockWait = {};
};

}  // namespace lyravox
