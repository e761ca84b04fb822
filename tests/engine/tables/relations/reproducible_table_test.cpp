// A table built twice from the same rows in a container of its own gives the same bytes
// once the file stamps are fixed: the member times and the table's check string are the
// only values in the file that do not come from the data. Without fixed stamps the two
// builds differ, so the comparison can fail.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/platform/scratch_directory.h"
#include "platform/os/file_stamps.h"
#include "storage/container/compound_file.h"
#include "storage/files/os_file_system.h"
#include "tables/relations/base_table.h"
#include "test_base_tables.h"
#include "test_tables.h"

namespace lyravox {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// T_Szerzo with a few lexicon-shaped rows in <directory>/Data.tdbd, opened for itself
// alone as a build opens it. A pause between rows lets the container's background
// thread write back and let go of the file midway, as a slow machine would.
std::string Build(const std::string& directory, bool pauseBetweenRows) {
  TdwCompoundFileIntf container;
  container.SetFileName(Utf8ToUtf16(directory + "/Data.tdbd"));
  container.NewFile();
  container.SetExclusive(true);
  container.Open();
  {
    TdwOSFileSystem files(Utf8ToUtf16(directory));
    TTdbPageManager pageManager;
    pageManager.RegisterClient(test::kTestCacheClient, 4096);
    TTdbServices services(1);
    test::TestExpressionFactory factory;
    TTdbTableSession session(services, factory, pageManager, container);
    session.CacheClient = test::kTestCacheClient;
    session.LockFileSystem = &files;
    session.ContainerFileName = u"Data.tdbd";

    TTdbBaseTable table(session);
    table.SetFileName(u"T_Szerzo.tdbt");
    EXPECT_EQ(table.NewFile(test::MakeSzerzo(services, factory), 10'000'000), 0) << services.LastErrorCode();
    EXPECT_EQ(table.Open(), 0) << services.LastErrorCode();
    EXPECT_EQ(table.Setup(), 0) << services.LastErrorCode();
    for (int row = 1; row <= 6; ++row) {
      std::vector<uint8_t> record;
      TTdbBlobDataList blobs;
      test::MakeRow(table, 0, row, record, blobs);
      EXPECT_EQ(table.AppendRecord(record, blobs), row) << services.LastErrorCode();
      if (pauseBetweenRows) std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    table.Close();
  }
  container.Close();
  return ReadFile(directory + "/Data.tdbd");
}

TEST(ReproducibleTable, FixedStampsGiveTheSameBytesTwice) {
  ScratchDirectory first;
  ScratchDirectory second;
  const TdwDateTime stamp = EncodeDateTime(2001, 2, 3, 4, 5, 6);
  std::string firstBytes;
  std::string secondBytes;
  {
    const TdwFixedFileStamps fixed(stamp, 19);
    firstBytes = Build(first.Path(), false);
  }
  {
    const TdwFixedFileStamps fixed(stamp, 19);
    secondBytes = Build(second.Path(), true);
  }
  ASSERT_GT(firstBytes.size(), 3u * 8192);
  const auto difference = std::mismatch(firstBytes.begin(), firstBytes.end(), secondBytes.begin(), secondBytes.end());
  EXPECT_TRUE(difference.first == firstBytes.end() && difference.second == secondBytes.end())
      << "the builds differ from byte " << difference.first - firstBytes.begin() << " on (sizes "
      << firstBytes.size() << " and " << secondBytes.size() << ")";

  // The members carry the fixed time.
  TdwCompoundFileIntf container;
  container.SetFileName(Utf8ToUtf16(first / "Data.tdbd"));
  container.SetReadOnly(true);
  container.Open();
  TdwFindFileRec found;
  int members = 0;
  for (bool more = container.FindFirstFile(u"*", 0, found); more; more = container.FindNextFile(found)) {
    ++members;
    EXPECT_EQ(found.Time, DateTimeToDosDateTime(stamp)) << Utf16ToUtf8(found.Name);
  }
  container.FindFileClose(found);
  container.Close();
  EXPECT_EQ(members, 3);
}

TEST(ReproducibleTable, WithoutFixedStampsTwoBuildsDiffer) {
  ScratchDirectory first;
  ScratchDirectory second;
  EXPECT_FALSE(Build(first.Path(), false) == Build(second.Path(), false));
}

TEST(ReproducibleTable, StampsAreFixedOnceAtATime) {
  const TdwFixedFileStamps fixed(EncodeDateTime(2001, 2, 3), 1);
  EXPECT_THROW(TdwFixedFileStamps(EncodeDateTime(2001, 2, 3), 2), std::logic_error);
  EXPECT_EQ(FileStampTime(), EncodeDateTime(2001, 2, 3));
}

}  // namespace
}  // namespace lyravox
