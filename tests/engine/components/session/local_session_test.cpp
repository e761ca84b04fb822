// Opening a database by its location: a container, a directory, or what a location
// that names neither becomes; the file systems a session shares; the errors.

#include <gtest/gtest.h>

#include "components/session/database_location.h"
#include "session_fixture.h"
#include "storage/cache/page_manager.h"
#include "storage/container/compound_file.h"

namespace lyravox::test {
namespace {

class LocalSession : public SessionTest {};

struct LocationCase {
  const char* name;
  // Made in the scratch directory before the open: "container" (Data.tdbd with the
  // table), "directory" (the table in the directory), "text" (a text file note.txt
  // beside the table in the directory).
  const char* setup;
  // The location, relative to the scratch directory ("" is the directory itself).
  const char* location;
  int16_t result;
  // What the open database is: "single", "directory" or "" after a failure.
  const char* kind;
  // The location the catalog opened, relative to the scratch directory.
  const char* opened;
};

class LocalSessionLocation : public LocalSession, public testing::WithParamInterface<LocationCase> {};

TEST_P(LocalSessionLocation, DecidesWhatTheDatabaseIs) {
  const LocationCase& c = GetParam();
  const std::string setup = c.setup;
  MakeTable(setup == "container");
  if (setup == "text") FScratch.Write("note.txt", "not a container");
  const std::string location = std::string(c.location).empty() ? FScratch.Path() : FScratch / c.location;
  auto session = NewSession(1);
  session->Catalog().SetLocation(Utf8ToUtf16(location));
  ASSERT_EQ(session->OpenDb(), c.result) << LastError(*session);
  if (c.result < 0) {
    EXPECT_EQ(session->Services().LastErrorCode(), -c.result);
    EXPECT_FALSE(session->GetIsOpen());
    EXPECT_EQ(session->Services().OSFileSystem(), nullptr);
    EXPECT_EQ(session->Services().LockFileSystem(), nullptr);
    return;
  }
  ASSERT_TRUE(session->GetIsOpen());
  const std::string opened = std::string(c.opened).empty() ? FScratch.Path() : FScratch / c.opened;
  EXPECT_EQ(Utf16ToUtf8(session->Catalog().Location()), opened);
  const bool single = std::string(c.kind) == "single";
  EXPECT_EQ(session->Catalog().GetIsSingleFile(), single);
  EXPECT_EQ(session->Services().DatabaseType(), single ? TTdbDatabaseType::dbtSingleFile : TTdbDatabaseType::dbtDirectory);
  // The table is there either way.
  EXPECT_GT(session->Catalog().TryOpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false), 0) << LastError(*session);
  if (!single) {
    const std::string name = std::filesystem::path(FScratch.Path()).filename().string();
    EXPECT_EQ(FScratch.Read(name + ".tdbd"), kTdbControlFileText);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalSessionLocation,
    testing::Values(LocationCase{"Container", "container", "Data.tdbd", 0, "single", "Data.tdbd"},
                    LocationCase{"MissingNameGetsTheContainerExtension", "container", "Data", 0, "single", "Data.tdbd"},
                    LocationCase{"NonContainerFileMeansItsDirectory", "text", "note.txt", 0, "directory", ""},
                    LocationCase{"ExistingDirectory", "directory", "", 0, "directory", ""},
                    LocationCase{"MissingNameWithOtherExtension", "container", "Data.foo", -37, "", ""},
                    LocationCase{"MissingContainer", "directory", "Other", -37, "", ""}),
    [](const testing::TestParamInfo<LocationCase>& info) { return std::string(info.param.name); });

TEST(DatabaseLocation, ControlFilesAreNamedAfterTheirDirectory) {
  EXPECT_EQ(TdbControlFileName(u"/adat/lexikon"), u"/adat/lexikon/lexikon.tdbd");
  EXPECT_EQ(TdbControlFileName(u"/adat/lexikon//"), u"/adat/lexikon/lexikon.tdbd");
  // Without a name of its own a directory gets none, rather than a hidden file at the root.
  EXPECT_EQ(TdbControlFileName(u"/"), u"");
  EXPECT_EQ(TdbControlFileName(u""), u"");
  EXPECT_EQ(TdbDirectoryPart(u"/adat/Data.tdbd"), u"/adat");
  EXPECT_EQ(TdbDirectoryPart(u"/Data.tdbd"), u"/");
  EXPECT_EQ(TdbDirectoryPart(u"Data.tdbd"), u"");
  EXPECT_EQ(TdbFileExtension(u"/adat.d/Data"), u"");
  EXPECT_EQ(TdbFileExtension(u"/adat/Data.foo"), u".foo");
}

TEST_F(LocalSession, ARelativeLocationIsRefused) {
  auto session = NewSession(1);
  for (const char16_t* location : {u"Data.tdbd", u"db/Data.tdbd", u"./Data.tdbd"}) {
    try {
      session->Catalog().SetLocation(location);
      ADD_FAILURE() << "accepted " << Utf16ToUtf8(location);
    } catch (const ETdbEngine& error) {
      EXPECT_EQ(error.Code(), 191);
      EXPECT_EQ(error.Message(), u"Invalid database name \"" + std::u16string(location) +
                                     u"\". Using a relative file path is not allowed");
    }
  }
  // Blanks alone are no location at all.
  EXPECT_NO_THROW(session->Catalog().SetLocation(u"  "));
}

// Sessions of one process share a container through the page manager's registry,
// within the access of the open that registered it.
TEST_F(LocalSession, SessionsShareAContainerWithinItsFirstOpensAccess) {
  MakeTable(true, u"T_Szerzo.tdbt", 2);
  struct Case {
    const char* name;
    bool firstExclusive, firstReadOnly, secondExclusive, secondReadOnly;
    int16_t result;
  };
  for (const Case& c : {Case{"both shared", false, false, false, false, 0},
                        Case{"reader joins a writer", false, false, false, true, 0},
                        Case{"second wants it alone", false, false, true, false, -130},
                        Case{"first has it alone", true, false, false, false, -130},
                        Case{"writer joins a reader", false, true, false, false, -130}}) {
    SCOPED_TRACE(c.name);
    auto first = NewSession(1);
    first->Catalog().SetLocation(ContainerPath());
    first->Catalog().SetExclusive(c.firstExclusive);
    first->Catalog().SetReadOnly(c.firstReadOnly);
    ASSERT_EQ(first->OpenDb(), 0) << LastError(*first);
    auto second = NewSession(2);
    second->Catalog().SetLocation(ContainerPath());
    second->Catalog().SetExclusive(c.secondExclusive);
    second->Catalog().SetReadOnly(c.secondReadOnly);
    ASSERT_EQ(second->OpenDb(), c.result);
    if (c.result < 0) {
      EXPECT_EQ(second->Services().LastErrorMsg(), u"The file is in use by another user");
      EXPECT_FALSE(second->GetIsOpen());
      continue;
    }
    EXPECT_EQ(second->Services().DataFileSystem(), first->Services().DataFileSystem());
    // The first one leaves; the second one still reads through the shared container.
    first.reset();
    ASSERT_EQ(second->Catalog().TryOpenTable(u"T_Szerzo", u"", kTdbAllRights, true, false), 1) << LastError(*second);
    EXPECT_EQ(second->Catalog().GetRelation(1)->RecordCount(), 2);
  }
  // Once every session has let go, the container is no longer registered.
  EXPECT_EQ(TdbPageManager().GetFileSystem(ContainerPath()), nullptr);
}

// An open that fails lets go of every file system it found or registered.
TEST_F(LocalSession, AFailedOpenReleasesItsFileSystems) {
  // The container's magic number, and nothing a container needs after it.
  FScratch.Write("Broken.tdbd", std::string("\x81\x75\xE4\x39", 4) + std::string(100, '\0'));
  ASSERT_TRUE(TdwCompoundFileIntf::IsCompoundFile(Utf8ToUtf16(FScratch / "Broken.tdbd")));
  auto session = NewSession(1);
  session->Catalog().SetLocation(Utf8ToUtf16(FScratch / "Broken.tdbd"));
  EXPECT_EQ(session->OpenDb(), -37);
  EXPECT_FALSE(session->GetIsOpen());
  EXPECT_EQ(session->Services().OSFileSystem(), nullptr);
  EXPECT_EQ(session->Services().LockFileSystem(), nullptr);
  EXPECT_EQ(TdbPageManager().GetFileSystem(Utf8ToUtf16(FScratch / "Broken.tdbd")), nullptr);
  EXPECT_EQ(TdbPageManager().GetFileSystem(Utf8ToUtf16(FScratch.Path())), nullptr);
}

}  // namespace
}  // namespace lyravox::test
