#pragma once

// Names of the three files a table keeps beside its database for sharing: the lock
// file, the move file and the redo log. Which extensions they take depends on the kind
// of table file:
//
//   table file ".tdbt" (level 6 and above)   ".tdbl"  ".tdbv"  ".tdbr"
//   relation table ".rel"                    ".rnt"   ".rmv"   ".rtr"
//   any other table (".dat")                 ".net"   ".mov"   ".tra"

#include <cstdint>
#include <string>
#include <string_view>

namespace lyravox {

enum class TTdbTableFileKind : uint8_t { tfkTable, tfkRelation, tfkOther };

struct TTdbLockFileExtensions {
  std::u16string_view LockFile;
  std::u16string_view MoveFile;
  std::u16string_view RedoLog;
};

// A relation table is a relation table at any level; otherwise level 6 and above
// is a ".tdbt" table.
TTdbTableFileKind TableFileKindOf(uint16_t tableLevel, bool isRelTable);
const TTdbLockFileExtensions& LockFileExtensionsOf(TTdbTableFileKind kind);

// The name every lock and move file of a table starts from: the lock directory, then
// for a single-file database the container's file name without its extension, "!"
// and the table name ("<dir>/Data!T_Szerzo"), for a directory database the table name
// alone (containerFileName empty). An empty lock directory leaves the name relative.
// A table name that is empty, "." or "..", or holds a path delimiter or a NUL, could
// put the files outside the lock directory and is refused with std::invalid_argument.
std::u16string LockBaseName(std::u16string_view lockDirectory,
                            std::u16string_view containerFileName,
                            std::u16string_view tableName);

// The lock file: the base name with the kind's extension appended.
std::u16string LockFileName(std::u16string_view baseName, uint16_t tableLevel, bool isRelTable);
// The move file: the lock file's name with its extension replaced by the kind's, so
// base name + extension, unique per table as the lock file is.
std::u16string MoveFileName(std::u16string_view baseName, uint16_t tableLevel, bool isRelTable);
// The redo log: the table's file name with its extension replaced by the kind's.
std::u16string RedoLogName(std::u16string_view tableFileName, uint16_t tableLevel,
                           bool isRelTable);

// name with the extension of its last path part replaced by extension (which brings
// its own dot); a name without one gets it appended.
std::u16string ChangeFileExt(std::u16string_view name, std::u16string_view extension);

}  // namespace lyravox
