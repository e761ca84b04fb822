/*
 * Checks how the lock, move and redo-log file names of a table are built from a base name, a level
 * and the rel flag, and how the base name joins a directory, a database file's stem and a table
 * name. Invalid table names are expected to throw.
 */
#include "storage/locks/lock_file_names.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/text/utf16.h"

namespace lyravox {
namespace {

// Non-rel tables at level 6 or 7 get .tdbl/.tdbv/.tdbr, while levels 2 and 0 get .net/.mov/.tra.
// Rel tables get .rnt/.rmv/.rtr at both levels tried.
TEST(LockFileNames, ThreeFilesPerTableKind) {
  struct Case {
    uint16_t level;
    bool isRel;
    const char16_t* lockFile;
    const char16_t* moveFile;
    const char16_t* redoLog;
  };
  const Case cases[] = {
      {6, false, u"dir/Data!T_Szerzo.tdbl", u"dir/Data!T_Szerzo.tdbv", u"dir/T_Szerzo.tdbr"},
      {7, false, u"dir/Data!T_Szerzo.tdbl", u"dir/Data!T_Szerzo.tdbv", u"dir/T_Szerzo.tdbr"},
      {6, true, u"dir/Data!T_Szerzo.rnt", u"dir/Data!T_Szerzo.rmv", u"dir/T_Szerzo.rtr"},
      {2, true, u"dir/Data!T_Szerzo.rnt", u"dir/Data!T_Szerzo.rmv", u"dir/T_Szerzo.rtr"},
      {2, false, u"dir/Data!T_Szerzo.net", u"dir/Data!T_Szerzo.mov", u"dir/T_Szerzo.tra"},
      {0, false, u"dir/Data!T_Szerzo.net", u"dir/Data!T_Szerzo.mov", u"dir/T_Szerzo.tra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.lockFile));
    EXPECT_EQ(LockFileName(u"dir/Data!T_Szerzo", c.level, c.isRel), c.lockFile);
    EXPECT_EQ(MoveFileName(u"dir/Data!T_Szerzo", c.level, c.isRel), c.moveFile);
    // The redo log is built from the table's own file path, so it has no "Data!" prefix. Only its
    // extension changes.
    EXPECT_EQ(RedoLogName(u"dir/T_Szerzo.tdbt", c.level, c.isRel), c.redoLog);
  }
}

TEST(LockFileNames, BaseNames) {
  // The database file's directory is dropped and only its stem is kept. With an empty directory
  // the name has no path, and "Lex.v2.tdbd" loses only its last extension.
  EXPECT_EQ(LockBaseName(u"/db", u"/elsewhere/Data.tdbd", u"T_Szerzo"), u"/db/Data!T_Szerzo");
  EXPECT_EQ(LockBaseName(u"/db/", u"Data.tdbd", u"T_Szerzo"), u"/db/Data!T_Szerzo");
  EXPECT_EQ(LockBaseName(u"/db", u"", u"T_Szerzo"), u"/db/T_Szerzo") << "a directory database";
  EXPECT_EQ(LockBaseName(u"", u"C:\\x\\Lex.v2.tdbd", u"T"), u"Lex.v2!T");
  for (const char16_t* name : {u"", u".", u"..", u"../T", u"a/b", u"a\\b"}) {
    EXPECT_THROW(LockBaseName(u"/db", u"Data.tdbd", name), std::invalid_argument)
        << Utf16ToUtf8(name);
  }
  EXPECT_THROW(LockBaseName(u"/db", u"", std::u16string(u"a\0b", 3)), std::invalid_argument);
}

// Tables whose names differ only after a dot keep apart move files, as their lock
// files are apart.
TEST(LockFileNames, MoveFilesOfTablesWithDotsStayApart) {
  // The move file's extension is appended to the base name, so "a.x" and "a.y" keep different
  // names. ChangeFileExt replaces only a dot in the last path component.
  EXPECT_EQ(MoveFileName(u"db/Data!a.x", 6, false), u"db/Data!a.x.tdbv");
  EXPECT_NE(MoveFileName(u"db/Data!a.x", 6, false), MoveFileName(u"db/Data!a.y", 6, false));
  EXPECT_EQ(ChangeFileExt(u"dir.d/name", u".tra"), u"dir.d/name.tra");
  EXPECT_EQ(ChangeFileExt(u"dir/name.dat", u".tra"), u"dir/name.tra");
  EXPECT_EQ(ChangeFileExt(u"a.b.c", u".x"), u"a.b.x");
}

}  // namespace
}  // namespace lyravox
