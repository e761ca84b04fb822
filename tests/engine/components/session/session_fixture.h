#pragma once

// Databases for the session tests: T_Szerzo-shaped tables made in a container or a
// directory, and local sessions opened on them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "components/session/local_session.h"
#include "engine/platform/scratch_directory.h"
#include "engine/tables/test_base_tables.h"
#include "engine/tables/test_tables.h"
#include "platform/text/utf16.h"

namespace lyravox::test {

class SessionTest : public testing::Test {
protected:
  // The table in the scratch directory's container Data.tdbd, or in the directory,
  // with `rows` rows of writer 0.
  void MakeTable(bool container, const std::u16string& fileName = u"T_Szerzo.tdbt", int rows = 0) {
    TestDatabase database(FScratch.Path(), container);
    TestExpressionFactory factory;
    ASSERT_TRUE(database.Create(fileName, MakeSzerzo(database.Services(), factory))) << database.LastError();
    if (rows == 0) return;
    std::unique_ptr<TTdbBaseTable> table = database.Open(fileName);
    ASSERT_NE(table, nullptr) << database.LastError();
    ASSERT_EQ(AppendRows(*table, 0, 1, rows), 0) << database.LastError();
  }
  // T_Szerzo with its primary key on NEV.
  static TTdbTableDef AuthorsWithPrimaryKey(TTdbServices& services, TestExpressionFactory& factory) {
    TTdbTableDef authors = MakeSzerzo(services, factory);
    auto primary = std::make_unique<TTdbCandidateKeyDef>(u"PK", true);
    primary->AddColumnName(u"NEV");
    authors.KeyDefs().Add(std::move(primary));
    return authors;
  }
  std::u16string ContainerPath() const { return Utf8ToUtf16(FScratch / "Data.tdbd"); }
  std::u16string DirectoryPath() const { return Utf8ToUtf16(FScratch.Path()); }

  // A session initialised under handle (not registered anywhere).
  static std::unique_ptr<TTdbLocalSession> NewSession(int16_t handle) {
    auto session = std::make_unique<TTdbLocalSession>();
    EXPECT_EQ(session->Initialize(handle), 0);
    return session;
  }
  // A session with the database at location open; fails the test when it does not open.
  static std::unique_ptr<TTdbLocalSession> OpenSession(int16_t handle, const std::u16string& location) {
    auto session = NewSession(handle);
    session->Catalog().SetLocation(location);
    EXPECT_EQ(session->OpenDb(), 0) << LastError(*session);
    return session;
  }
  static std::string LastError(const TTdbLocalSession& session) {
    return std::to_string(session.Services().LastErrorCode()) + " " + Utf16ToUtf8(session.Services().LastErrorMsg());
  }

  ScratchDirectory FScratch;
};

}  // namespace lyravox::test
