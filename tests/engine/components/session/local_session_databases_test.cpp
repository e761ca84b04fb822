// Creating and deleting whole databases, and opening a managed database through its
// catalog tables.

#include <gtest/gtest.h>

#include "components/session/database_location.h"
#include "session_fixture.h"
#include "storage/container/compound_file.h"

namespace lyravox::test {
namespace {

class LocalSessionDatabases : public SessionTest {};

// Each case creates one database and expects either 0 or -54 from CreateDatabase.
struct CreateCase {
  const char* name;
  TTdbDatabaseType type;
  // Relative to the scratch directory.
  const char* databaseName;
  // Made before: "file" or "directory" of the name that is created, or nothing.
  const char* existing;
  int16_t result;
  // What exists afterwards, relative to the scratch directory.
  const char* created;
};

class LocalSessionCreate : public LocalSessionDatabases, public testing::WithParamInterface<CreateCase> {};

TEST_P(LocalSessionCreate, MakesAnEmptyDatabaseOrAnswers54) {
  const CreateCase& c = GetParam();
  // Each preexisting object is made at `created`, not at `databaseName`. For
  // ContainerOverADirectory the directory is "Uj.tdbd", the name that "Uj" becomes once the
  // extension is added. For ContainerUnderAFile, "f" is a plain file, so nothing can be created
  // below it.
  const std::string existing = c.existing;
  if (existing == "file") FScratch.Write(std::string(c.created), "something");
  if (existing == "directory") std::filesystem::create_directories(FScratch / c.created);
  auto session = NewSession(1);
  const std::u16string name = Utf8ToUtf16(FScratch / c.databaseName);
  ASSERT_EQ(session->CreateDatabase(c.type, name, TTdbManagementLevel::tmlUnmanaged, temNone, u""), c.result)
      << LastError(*session);
  // On failure the session must also have recorded a nonzero error code; the remaining checks
  // apply only to a database that was created.
  if (c.result < 0) {
    EXPECT_NE(session->Services().LastErrorCode(), 0);
    return;
  }
  const std::u16string created = Utf8ToUtf16(FScratch / c.created);
  // An empty single-file database is a compound file of exactly 8301 bytes; a directory database
  // is just a directory.
  if (c.type == TTdbDatabaseType::dbtSingleFile) {
    ASSERT_TRUE(TdbPathIsFile(created));
    EXPECT_TRUE(TdwCompoundFileIntf::IsCompoundFile(created));
    EXPECT_EQ(std::filesystem::file_size(Utf16ToUtf8(created)), 8301u);
  } else {
    EXPECT_TRUE(TdbPathIsDirectory(created));
  }
  // The new database opens, empty.
  session->Catalog().SetLocation(created);
  // Opening the new location shows that it is a usable database with no tables.
  ASSERT_EQ(session->OpenDb(), 0) << LastError(*session);
  EXPECT_TRUE(session->Catalog().GetTableNames().empty());
  // Once the session has a database open, a second CreateDatabase throws an EdwException instead
  // of returning an error code.
  EXPECT_THROW(session->CreateDatabase(c.type, name, TTdbManagementLevel::tmlUnmanaged, temNone, u""), EdwException);
}

// Each case supplies its gtest name. The cases add the .tdbd extension to "Uj", create missing
// parent directories, accept an existing directory for a directory database, and refuse with -54
// wherever a file or directory is in the way.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalSessionCreate,
    testing::Values(
        CreateCase{"Container", TTdbDatabaseType::dbtSingleFile, "Uj.tdbd", "", 0, "Uj.tdbd"},
        CreateCase{"ContainerGetsItsExtension", TTdbDatabaseType::dbtSingleFile, "Uj", "", 0, "Uj.tdbd"},
        CreateCase{"ContainerInNewDirectories", TTdbDatabaseType::dbtSingleFile, "a/b/Uj.tdbd", "", 0, "a/b/Uj.tdbd"},
        CreateCase{"ContainerOverAFile", TTdbDatabaseType::dbtSingleFile, "Uj.tdbd", "file", -54, "Uj.tdbd"},
        CreateCase{"ContainerOverADirectory", TTdbDatabaseType::dbtSingleFile, "Uj", "directory", -54, "Uj.tdbd"},
        CreateCase{"ContainerUnderAFile", TTdbDatabaseType::dbtSingleFile, "f/Uj.tdbd", "file", -54, "f"},
        CreateCase{"Directory", TTdbDatabaseType::dbtDirectory, "a/b/db", "", 0, "a/b/db"},
        CreateCase{"DirectoryThatExists", TTdbDatabaseType::dbtDirectory, "db", "directory", 0, "db"},
        CreateCase{"DirectoryOverAFile", TTdbDatabaseType::dbtDirectory, "db", "file", -54, "db"}),
    [](const testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

TEST_F(LocalSessionDatabases, DeletingADatabaseTakesItsTablesAndItsFile) {
  struct Case {
    const char* name;
    bool container;
    // A file in the directory that is not the database's: it stays, and so does the
    // directory.
    bool foreignFile;
  };
  // Each case has its own subdirectory named after it: "c" holds a container, "d" a directory
  // database, and "e" a directory database plus a foreign file.
  for (const Case& c : {Case{"c", true, false}, Case{"d", false, false}, Case{"e", false, true}}) {
    SCOPED_TRACE(c.name);
    const std::string place = FScratch / c.name;
    std::filesystem::create_directories(place);
    {
      TestDatabase database(place, c.container);
      TestExpressionFactory factory;
      ASSERT_TRUE(database.Create(u"T_Egy.tdbt", MakeSzerzo(database.Services(), factory)));
      ASSERT_TRUE(database.Create(u"T_Ketto.tdbt", MakeSzerzo(database.Services(), factory)));
    }
    if (c.foreignFile) std::ofstream(place + "/olvass.txt") << "megmarad";
    // A container is deleted through its Data.tdbd file; a directory database through the
    // directory itself.
    const std::u16string location = Utf8ToUtf16(c.container ? place + "/Data.tdbd" : place);
    auto session = NewSession(1);
    ASSERT_EQ(session->DeleteDatabase(location, u""), 0) << LastError(*session);
    EXPECT_FALSE(session->GetIsOpen());
    // After a container is deleted only its file is checked. A directory that held a foreign file
    // keeps just that file, and otherwise the whole directory is gone.
    if (c.container) {
      EXPECT_FALSE(std::filesystem::exists(place + "/Data.tdbd"));
    } else if (c.foreignFile) {
      std::vector<std::string> left;
      for (const auto& entry : std::filesystem::directory_iterator(place)) left.push_back(entry.path().filename().string());
      EXPECT_EQ(left, std::vector<std::string>{"olvass.txt"});
    } else {
      EXPECT_FALSE(std::filesystem::exists(place));
    }
  }
}

// A managed database lists its tables in its catalog tables; opening it opens them,
// and its password reaches its tables through them.
TEST_F(LocalSessionDatabases, AManagedDatabaseOpensTheTablesItLists) {
  const std::u16string key = u"titok";
  {
    TestDatabase database(FScratch.Path(), true);
    TestExpressionFactory factory;
    using namespace TdbColumnTypes;
    // sys_UserTables holds one row per listed table (Name, FileName, Key), and sys_UserColumns
    // holds Table and Name.
    TTdbTableDef tables(6);
    for (const auto& [name, length] : {std::pair<const char16_t*, int32_t>{u"Name", 44}, {u"FileName", 255}, {u"Key", 40}}) {
      ASSERT_EQ(tables.AddColumn(database.Services(), factory, name, WideString, length, TdbColumnOption::Nullable, u"", u""), 0);
    }
    TTdbTableDef columns(6);
    for (const auto& [name, length] : {std::pair<const char16_t*, int32_t>{u"Table", 44}, {u"Name", 40}}) {
      ASSERT_EQ(columns.AddColumn(database.Services(), factory, name, WideString, length, TdbColumnOption::Nullable, u"", u""), 0);
    }
    // Both catalog tables are created with the same key and with emBlowfish; the open below must
    // read them with that key.
    for (auto [name, def] : {std::pair<const char16_t*, TTdbTableDef*>{u"sys_UserTables.tdbt", &tables}, {u"sys_UserColumns.tdbt", &columns}}) {
      TTdbBaseTable table(database.Session());
      table.SetFileName(name);
      table.SetKey(key);
      ASSERT_EQ(table.NewFile(*def, 1000, emBlowfish), 0) << database.LastError();
    }
    // Two user tables exist, but only T_Szerzo is listed, so the open must not follow the
    // directory contents.
    ASSERT_TRUE(database.Create(u"T_Szerzo.tdbt", MakeSzerzo(database.Services(), factory)));
    ASSERT_TRUE(database.Create(u"T_Nem_listazott.tdbt", MakeSzerzo(database.Services(), factory)));
    TTdbBaseTable list(database.Session());
    list.SetFileName(u"sys_UserTables.tdbt");
    list.SetKey(key);
    ASSERT_EQ(list.Open(), 0) << database.LastError();
    // The record starts out initialised, and only columns 1 and 2 (Name and FileName) are set; the
    // first record appended gets number 1.
    std::vector<uint8_t> row(static_cast<size_t>(list.RecordSize()));
    list.InitRecord(row, false);
    list.SetWideString(row, 1, u"T_Szerzo");
    list.SetWideString(row, 2, u"T_Szerzo.tdbt");
    ASSERT_EQ(list.AppendRecord(row, {}), 1) << database.LastError();
  }
  auto session = NewSession(1);
  session->Catalog().SetLocation(ContainerPath());
  // With the wrong key the open fails with -38 and leaves the session closed.
  session->Catalog().SetKey(u"rossz");
  EXPECT_EQ(session->OpenDb(), -38);
  EXPECT_FALSE(session->GetIsOpen());

  session->Catalog().SetKey(key);
  // With the right key the catalog tables take slots 1 and 2 and the listed table takes slot 3.
  // The unlisted table is not open (0), and the key and encryption method are those of the catalog
  // tables.
  ASSERT_EQ(session->OpenDb(), 0) << LastError(*session);
  TTdbCatalog& catalog = session->Catalog();
  EXPECT_EQ(catalog.ManagementLevel(), TTdbManagementLevel::tmlManaged);
  EXPECT_EQ(catalog.FindRltnIdx(u"sys_UserTables"), 1);
  EXPECT_EQ(catalog.FindRltnIdx(u"sys_UserColumns"), 2);
  EXPECT_EQ(catalog.GetKey(), key);
  EXPECT_EQ(catalog.GetDbEncryptionMethod(), emBlowfish);
  EXPECT_EQ(catalog.GetTableNames(), std::vector<std::u16string>{u"T_Szerzo"});
  EXPECT_EQ(catalog.FindRltnIdx(u"T_Szerzo"), 3);
  EXPECT_EQ(catalog.FindRltnIdx(u"T_Nem_listazott"), 0);
}

}  // namespace
}  // namespace lyravox::test
