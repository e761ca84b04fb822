/*
 * Builds the names of a table's sharing files from strings alone, without touching any file. A
 * table level and a relation flag pick one of three extension triples. LockBaseName joins the lock
 * directory, the container file's stem and the table name, and LockFileName appends the lock
 * extension to that base. MoveFileName and RedoLogName both go through ChangeFileExt: the move
 * file starts from the finished lock file name, and the redo log starts from the table's own file
 * name. Both '/' and '\\' count as path delimiters throughout.
 */
#include "storage/locks/lock_file_names.h"

#include <stdexcept>

namespace lyravox {
namespace {

// Each triple lists the lock, move and redo extensions in that order. The triples are views of
// string literals, so the references that LockFileExtensionsOf returns stay valid for the whole
// program.
constexpr TTdbLockFileExtensions kTableExtensions{u".tdbl", u".tdbv", u".tdbr"};
constexpr TTdbLockFileExtensions kRelationExtensions{u".rnt", u".rmv", u".rtr"};
constexpr TTdbLockFileExtensions kOtherExtensions{u".net", u".mov", u".tra"};

bool IsDelimiter(char16_t c) { return c == u'/' || c == u'\\'; }

// Answers the index just past the last delimiter, or 0 when there is none. For example, "d/a.b"
// gives 2, and a path ending in a delimiter gives its full size.
size_t LastPartStart(std::u16string_view path) {
  size_t start = path.size();
  while (start > 0 && !IsDelimiter(path[start - 1])) --start;
  return start;
}

}  // namespace

TTdbTableFileKind TableFileKindOf(uint16_t tableLevel, bool isRelTable) {
  if (isRelTable) return TTdbTableFileKind::tfkRelation;
  // For example, level 6 or 7 without the relation flag gives tfkTable, and level 5 gives
  // tfkOther.
  return tableLevel >= 6 ? TTdbTableFileKind::tfkTable : TTdbTableFileKind::tfkOther;
}

const TTdbLockFileExtensions& LockFileExtensionsOf(TTdbTableFileKind kind) {
  switch (kind) {
    case TTdbTableFileKind::tfkTable:
      return kTableExtensions;
    case TTdbTableFileKind::tfkRelation:
      return kRelationExtensions;
    case TTdbTableFileKind::tfkOther:
      break;
  }
  // Reached for tfkOther and also for any value outside the enum.
  return kOtherExtensions;
}

std::u16string LockBaseName(std::u16string_view lockDirectory,
                            std::u16string_view containerFileName,
                            std::u16string_view tableName) {
  // The delimiter set is built with an explicit length of 3 because a view made from the bare
  // literal would stop at the NUL and never search for it.
  if (tableName.empty() || tableName == u"." || tableName == u".." ||
      tableName.find_first_of(std::u16string_view(u"/\\\0", 3)) != std::u16string_view::npos)
    throw std::invalid_argument("a table name cannot name a lock file");
  std::u16string name(lockDirectory);
  // A separator is added only when the directory does not already end in one. An empty directory
  // gets none, so the name stays relative.
  if (!name.empty() && !IsDelimiter(name.back())) name += u'/';
  if (!containerFileName.empty()) {
    // Only the container's last path part is used, and only its last dot is cut. For example, lock
    // directory "L", container "C:\\db\\Data.tdb" and table "T" give "L/Data!T", while a container
    // "a.b.tdb" gives the stem "a.b".
    const std::u16string_view file = containerFileName.substr(LastPartStart(containerFileName));
    const size_t dot = file.rfind(u'.');
    name += dot == std::u16string_view::npos ? file : file.substr(0, dot);
    name += u'!';
  }
  name += tableName;
  return name;
}

std::u16string LockFileName(std::u16string_view baseName, uint16_t tableLevel, bool isRelTable) {
  std::u16string name(baseName);
  name += LockFileExtensionsOf(TableFileKindOf(tableLevel, isRelTable)).LockFile;
  return name;
}

std::u16string MoveFileName(std::u16string_view baseName, uint16_t tableLevel, bool isRelTable) {
  // Replaced on the lock file's name, whose extension is the appended one: replacing
  // an extension of the base name itself would give the tables "a.x" and "a.y" one
  // move file, and each would follow the other's record moves.
  return ChangeFileExt(LockFileName(baseName, tableLevel, isRelTable),
                       LockFileExtensionsOf(TableFileKindOf(tableLevel, isRelTable)).MoveFile);
}

std::u16string RedoLogName(std::u16string_view tableFileName, uint16_t tableLevel,
                           bool isRelTable) {
  return ChangeFileExt(tableFileName,
                       LockFileExtensionsOf(TableFileKindOf(tableLevel, isRelTable)).RedoLog);
}

std::u16string ChangeFileExt(std::u16string_view name, std::u16string_view extension) {
  const size_t partStart = LastPartStart(name);
  // A dot before partStart belongs to a directory, not to the name. For example, "dir.x/name" with
  // ".tdbr" becomes "dir.x/name.tdbr".
  const size_t dot = name.rfind(u'.');
  std::u16string result(dot == std::u16string_view::npos || dot < partStart ? name
                                                                            : name.substr(0, dot));
  result += extension;
  return result;
}

}  // namespace lyravox
