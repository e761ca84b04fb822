// Write-backs cut short after each write in turn, as a process killed at that instant
// leaves them. Whatever prefix of its writes reached the disk, the container may leak
// tiles but must never give one tile two owners, every member committed before must
// read back as it was, and the next writer must be able to go on without spreading
// anything.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/scratch_directory.h"
#include "engine/storage/container/os_file_hooks.h"
#include "platform/errors/exception.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file.h"
#include "storage/container/compound_file_format.h"

namespace lyravox {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kTile = kTdwTileSize;
// FAT entries of tiles 0 to 1791 lie in tile 0; the next master tile holds the rest.
constexpr int64_t kTilesInTile0 = (kTile - kTdwFatOffset) / 4;

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t index = 0; index < size; ++index)
    bytes[index] = static_cast<uint8_t>(seed * 31 + index * 7 + (index / kTile) * 13);
  return bytes;
}

std::vector<uint8_t> ReadOsFile(const fs::path& path) {
  std::vector<uint8_t> bytes(static_cast<size_t>(fs::file_size(path)));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(in.good()) << path;
  return bytes;
}

void WriteOsFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using Members = std::map<std::u16string, std::vector<uint8_t>>;

void Put(TdwCompoundFileIntf& container, std::u16string_view name, const std::vector<uint8_t>& bytes) {
  const TdwHandle handle = container.CreateFile(name);
  ASSERT_GE(handle, 32) << container.GetLastError();
  ASSERT_EQ(container.FileWrite(handle, 0, bytes), static_cast<int64_t>(bytes.size()));
  container.CloseFile(handle);
}

void Append(TdwCompoundFileIntf& container, std::u16string_view name, const std::vector<uint8_t>& bytes) {
  const TdwHandle handle = container.OpenFile(name, kTdwAccessReadWrite);
  ASSERT_GE(handle, 32) << container.GetLastError();
  ASSERT_EQ(container.FileWrite(handle, container.GetFileSize(handle), bytes), static_cast<int64_t>(bytes.size()));
  container.CloseFile(handle);
}

void Resize(TdwCompoundFileIntf& container, std::u16string_view name, int64_t size) {
  const TdwHandle handle = container.OpenFile(name, kTdwAccessReadWrite);
  ASSERT_GE(handle, 32) << container.GetLastError();
  container.SetFileSize(handle, size);
  container.CloseFile(handle);
}

// One way of changing a container: what it holds before (written and committed by
// Setup, which answers the members it wrote) and the change whose write-back is cut.
struct TornCase {
  const char* Name;
  std::function<Members(TdwCompoundFileIntf&)> Setup;
  std::function<void(TdwCompoundFileIntf&)> Change;
  // Members the change rewrites: they may read either way after a cut.
  std::set<std::u16string> Touched;
};

void PrintTo(const TornCase& tornCase, std::ostream* out) { *out << tornCase.Name; }

// Three members, with four free tiles between the first and the last left by a
// deleted one.
Members WithFreeTilesInside(TdwCompoundFileIntf& container) {
  const Members members{{u"a.bin", Pattern(3 * kTile - 10, 1)}, {u"b.bin", Pattern(2 * kTile, 2)},
                        {u"c.bin", Pattern(kTile + 5, 3)}};
  Put(container, u"a.bin", members.at(u"a.bin"));
  Put(container, u"gone.bin", Pattern(4 * kTile, 9));
  Put(container, u"b.bin", members.at(u"b.bin"));
  Put(container, u"c.bin", members.at(u"c.bin"));
  EXPECT_TRUE(container.DeleteFile(u"gone.bin"));
  return members;
}

// A container whose FAT no longer fits tile 0: big.bin fills what tile 0 describes,
// and mid.bin, deleted, leaves free tiles whose FAT entries lie in the second master
// tile.
Members SpanningTwoMasterTiles(TdwCompoundFileIntf& container) {
  const Members members{{u"big.bin", Pattern(static_cast<size_t>((kTilesInTile0 - 10) * kTile), 4)},
                        {u"last.bin", Pattern(2 * kTile, 5)}};
  Put(container, u"big.bin", members.at(u"big.bin"));
  Put(container, u"mid.bin", Pattern(20 * kTile, 6));
  Put(container, u"last.bin", members.at(u"last.bin"));
  EXPECT_TRUE(container.DeleteFile(u"mid.bin"));
  EXPECT_EQ(container.FreePagesCount(), 20);
  return members;
}

// A container whose next tiles need a new master tile.
Members ReachingTheEndOfTile0(TdwCompoundFileIntf& container) {
  const Members members{{u"big.bin", Pattern(static_cast<size_t>((kTilesInTile0 - 4) * kTile), 7)}};
  Put(container, u"big.bin", members.at(u"big.bin"));
  return members;
}

const TornCase kTornCases[] = {
    {"NewMemberTakesFreeTiles", WithFreeTilesInside,
     [](TdwCompoundFileIntf& c) { Put(c, u"new.bin", Pattern(2 * kTile + 100, 10)); }, {u"new.bin"}},
    {"MemberGrowsAtTheEnd", WithFreeTilesInside,
     [](TdwCompoundFileIntf& c) { Append(c, u"c.bin", Pattern(7 * kTile, 11)); }, {u"c.bin"}},
    {"MembersShrinkAndGo", WithFreeTilesInside,
     [](TdwCompoundFileIntf& c) {
       Resize(c, u"a.bin", kTile / 2);
       EXPECT_TRUE(c.DeleteFile(u"c.bin"));
     },
     {u"a.bin", u"c.bin"}},
    // Tiles freed and taken again within one write transaction.
    {"FreedTilesTakenAgain", WithFreeTilesInside,
     [](TdwCompoundFileIntf& c) {
       EXPECT_TRUE(c.DeleteFile(u"b.bin"));
       Put(c, u"new.bin", Pattern(7 * kTile, 12));
       Append(c, u"a.bin", Pattern(kTile, 13));
     },
     {u"a.bin", u"b.bin", u"new.bin"}},
    // Tiles appended past the end on disk and freed again before any write-back: the
    // new free list starts beyond the old tile count.
    {"GrownThenCutBeforeItsWriteBack", WithFreeTilesInside,
     [](TdwCompoundFileIntf& c) {
       const TdwHandle handle = c.OpenFile(u"c.bin", kTdwAccessReadWrite);
       ASSERT_GE(handle, 32);
       ASSERT_EQ(c.FileWrite(handle, c.GetFileSize(handle), Pattern(9 * kTile, 18)), 9 * kTile);
       c.SetFileSize(handle, 3 * kTile);
       c.CloseFile(handle);
     },
     {u"c.bin"}},
    {"NewDirectoriesWithAMember", WithFreeTilesInside,
     [](TdwCompoundFileIntf& c) {
       EXPECT_TRUE(c.CreateDir(u"sub"));
       EXPECT_TRUE(c.CreateDir(u"sub\\deeper"));
       Put(c, u"sub\\deeper\\x.bin", Pattern(3 * kTile, 14));
     },
     {}},
    {"FreeTilesInTheSecondMasterTile", SpanningTwoMasterTiles,
     [](TdwCompoundFileIntf& c) {
       Put(c, u"new.bin", Pattern(12 * kTile, 15));
       Append(c, u"last.bin", Pattern(kTile, 16));
     },
     {u"new.bin", u"last.bin"}},
    {"GrowthAddsAMasterTile", ReachingTheEndOfTile0,
     [](TdwCompoundFileIntf& c) { Put(c, u"new.bin", Pattern(9 * kTile, 17)); }, {u"new.bin"}},
};

class TornWriteBack : public testing::TestWithParam<TornCase> {
protected:
  void SetUp() override {
    FPath = fs::path(FScratch.Path()) / "Data.tdbd";
    TdwCompoundFileIntf container;
    container.SetFileName(FPath.u16string());
    container.NewFile();
    container.Open();
    ASSERT_TRUE(container.BeginWrite());
    FCommitted = GetParam().Setup(container);
    container.EndWrite();
    container.Close();
    ASSERT_FALSE(HasFailure());
    FPristine = ReadOsFile(FPath);
  }

  // Runs the change inside one write transaction and closes; with a cut, the writes
  // after it fail and so does the change, as far as it gets.
  void RunChange() {
    TdwCompoundFileIntf container;
    container.SetFileName(FPath.u16string());
    try {
      container.Open();
      if (container.BeginWrite()) {
        GetParam().Change(container);
        container.EndWrite();
      }
      container.Close();
    } catch (const EdwException&) {
      try {
        container.Close();
      } catch (const EdwException&) {
      }
    }
  }

  // Defects of the kind that hands one tile to two owners.
  std::vector<std::string> CrossLinks() {
    TdwCompoundFileIntf container;
    container.SetFileName(FPath.u16string());
    std::vector<std::string> found;
    try {
      container.PerformCheck([&](const std::u16string& path, const std::u16string& message) {
        const std::string defect = Utf16ToUtf8(path + u": " + message);
        for (const char* kind : {"shares tile", "same start page", "starts within"})
          if (defect.find(kind) != std::string::npos) found.push_back(defect);
      });
    } catch (const EdwException& error) {
      found.push_back(std::string("the check was refused: ") + error.what());
    }
    return found;
  }

  // Every member the change leaves alone reads back as committed.
  void ExpectCommittedMembersIntact(const Members& extra, const std::string& when) {
    TdwCompoundFileIntf container;
    container.SetFileName(FPath.u16string());
    container.SetReadOnly(true);
    try {
      container.Open();
    } catch (const EdwException& error) {
      ADD_FAILURE() << when << ": the container does not open: " << error.what();
      return;
    }
    const auto expect = [&](const std::u16string& name, const std::vector<uint8_t>& bytes) {
      const TdwHandle handle = container.OpenFile(name, kTdwAccessRead);
      if (handle < 0) {
        ADD_FAILURE() << when << ": " << Utf16ToUtf8(name) << " is gone";
        return;
      }
      std::vector<uint8_t> read(static_cast<size_t>(std::max<int64_t>(container.GetFileSize(handle), 0)));
      try {
        EXPECT_EQ(container.FileRead(handle, 0, read), static_cast<int64_t>(bytes.size()))
            << when << ": " << Utf16ToUtf8(name);
        EXPECT_TRUE(read == bytes) << when << ": " << Utf16ToUtf8(name) << " differs";
      } catch (const EdwException& error) {
        ADD_FAILURE() << when << ": reading " << Utf16ToUtf8(name) << ": " << error.what();
      }
      container.CloseFile(handle);
    };
    for (const auto& [name, bytes] : FCommitted)
      if (!GetParam().Touched.contains(name)) expect(name, bytes);
    for (const auto& [name, bytes] : extra) expect(name, bytes);
    container.Close();
  }

  ScratchDirectory FScratch;
  fs::path FPath;
  Members FCommitted;
  std::vector<uint8_t> FPristine;
};

TEST_P(TornWriteBack, NoPrefixOfTheWritesCrossLinksAndTheNextWriterGoesOn) {
  int64_t writes;
  {
    WritesCutAfter counting(FPath.string(), INT64_MAX);
    RunChange();
    writes = counting.Asked();
  }
  ASSERT_GT(writes, 2);
  EXPECT_EQ(CrossLinks(), std::vector<std::string>());

  const Members after{{u"after.bin", Pattern(3 * kTile + 7, 99)}};
  for (int64_t cut = 0; cut < writes; ++cut) {
    const std::string when = "cut after " + std::to_string(cut) + " of " + std::to_string(writes) + " writes";
    WriteOsFile(FPath, FPristine);
    {
      WritesCutAfter dying(FPath.string(), cut);
      RunChange();
    }
    EXPECT_EQ(CrossLinks(), std::vector<std::string>()) << when;
    ExpectCommittedMembersIntact({}, when);

    // The next writer takes tiles from what the dead one left.
    TdwCompoundFileIntf next;
    next.SetFileName(FPath.u16string());
    try {
      next.Open();
      Put(next, u"after.bin", after.at(u"after.bin"));
      next.Close();
    } catch (const EdwException& error) {
      ADD_FAILURE() << when << ": the next writer failed: " << error.what();
    }
    EXPECT_EQ(CrossLinks(), std::vector<std::string>()) << when << ", then a member written";
    ExpectCommittedMembersIntact(after, when + ", then a member written");
    if (HasFailure()) break;  // one cut that shows the fault is enough to read
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TornWriteBack, testing::ValuesIn(kTornCases),
                         [](const testing::TestParamInfo<TornCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace lyravox
