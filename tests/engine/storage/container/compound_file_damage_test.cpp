// Containers damaged on disk, one kind of damage per case. Each one must be refused at
// Open with a message that says what is wrong, or open and then show the damage: a read
// of the damaged member raises instead of handing out bytes that are not the member's,
// and PerformCheck reports it. Never a crash, a hang or a read outside a buffer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/scratch_directory.h"
#include "engine/storage/container/hostile_containers.h"
#include "platform/memory/memory.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file.h"
#include "storage/container/compound_file_format.h"
#include "storage/files/file_system_errors.h"
#include "storage/files/os_file_system.h"

namespace lyravox {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kTile = kTdwTileSize;

// Every tile of every member differs from every other, so a read that lands on a wrong
// tile cannot come back equal by chance.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t index = 0; index < size; ++index)
    bytes[index] = static_cast<uint8_t>(seed * 31 + index * 7 + (index / kTile) * 13 + index / 251);
  return bytes;
}

struct Member {
  std::u16string_view Path;
  size_t Size;
  uint8_t Seed;
};

// Written in this order; c.bin comes last, so it owns the container's last tile.
constexpr Member kMembers[] = {
    {u"a.bin", 3 * kTile - 100, 1},
    {u"b.bin", 10000, 2},
    {u"sub\\d.bin", 2 * kTile - 1, 4},
    {u"c.bin", kTile + 3000, 3},
};

std::vector<uint8_t> Original(std::u16string_view path) {
  for (const Member& member : kMembers)
    if (member.Path == path) return Pattern(member.Size, member.Seed);
  ADD_FAILURE() << "no member " << Utf16ToUtf8(path);
  return {};
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// Where things lie in the fixture container, read from its bytes without the engine.
class Layout {
public:
  struct Entry {
    int64_t Offset;  // of the 109-byte entry in the file
    TdwDirEntry Fields;
    std::vector<int32_t> Chain;
  };

  explicit Layout(const std::vector<uint8_t>& bytes)
      : FBytes(bytes), FHeader(TdwCompoundHeader::Read(bytes)) {
    // One master tile holds the table of a container this small.
    EXPECT_LT(TdwMasterFileSize(FHeader.TileCount), kTile);
    ReadDirectory(kTdwRootStartTile, FHeader.RootSize, "");
    for (int32_t tile = FHeader.FreeList; tile >= 0 && FFreeTiles.size() < 100; tile = Successor(tile))
      FFreeTiles.push_back(tile);
  }

  const TdwCompoundHeader& Header() const { return FHeader; }
  const std::vector<int32_t>& FreeTiles() const { return FFreeTiles; }

  int32_t Successor(int32_t tile) const {
    return TdwMemory::ReadInt32(FBytes, static_cast<size_t>(kTdwFatOffset + 4 * tile));
  }
  const Entry& At(const std::string& path) const {
    const auto found = FEntries.find(path);
    if (found == FEntries.end()) throw std::out_of_range("no entry " + path);
    return found->second;
  }
  int32_t LastTile() const { return FHeader.TileCount - 1; }

private:
  // Directories of the fixture fit in their first tile.
  void ReadDirectory(int32_t tile, int64_t size, const std::string& prefix) {
    for (int64_t index = 0; (index + 1) * kTdwEntrySize <= size; ++index) {
      Entry entry;
      entry.Offset = tile * kTile + index * kTdwEntrySize;
      entry.Fields = TdwDirEntry::Read(std::span(FBytes).subspan(static_cast<size_t>(entry.Offset)));
      if (entry.Fields.IsFree()) continue;
      for (int32_t at = entry.Fields.FirstTile; at >= 0 && entry.Chain.size() < 100; at = Successor(at))
        entry.Chain.push_back(at);
      const std::string path = prefix + entry.Fields.Name;
      FEntries[path] = entry;
      if (entry.Fields.IsDirectory()) ReadDirectory(entry.Fields.FirstTile, entry.Fields.Size, path + "\\");
    }
  }

  const std::vector<uint8_t>& FBytes;
  TdwCompoundHeader FHeader;
  std::vector<int32_t> FFreeTiles;
  std::map<std::string, Entry> FEntries;
};

// Changes the bytes of one container file in place.
class Damage {
public:
  Damage(fs::path path, const Layout& layout) : FPath(std::move(path)), FLayout(layout) {}

  void Bytes(int64_t offset, std::span<const uint8_t> bytes) {
    std::fstream file(FPath, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(offset);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << FPath;
  }
  void Int32At(int64_t offset, int32_t value) {
    uint8_t bytes[4];
    TdwMemory::WriteInt32(bytes, 0, value);
    Bytes(offset, bytes);
  }
  void Int64At(int64_t offset, int64_t value) {
    uint8_t bytes[8];
    TdwMemory::WriteInt64(bytes, 0, value);
    Bytes(offset, bytes);
  }
  void HeaderField(size_t offset, int32_t value) { Int32At(static_cast<int64_t>(offset), value); }
  void Successor(int32_t tile, int32_t next) { Int32At(kTdwFatOffset + 4 * int64_t{tile}, next); }
  void EntrySize(const std::string& path, int64_t size) { Int64At(FLayout.At(path).Offset + 81, size); }
  void EntryFirstTile(const std::string& path, int32_t tile) { Int32At(FLayout.At(path).Offset + 105, tile); }
  void CutAt(int64_t size) { fs::resize_file(FPath, static_cast<uintmax_t>(size)); }

private:
  fs::path FPath;
  const Layout& FLayout;
};

enum class Outcome { RefusedAtOpen, ReportedByCheck };

// What reading a member of a container that opened must do.
enum class Read { Raises, Intact };

struct DamageCase {
  const char* Name;
  std::function<void(Damage&, const Layout&)> Patch;
  Outcome Expected;
  // In the exception of Open, or in one of the defects PerformCheck reports.
  std::u16string_view Fragment;
  // A member to read once the container is open, and what that read must do; none for
  // damage that no single member's bytes show.
  std::u16string_view Probe = {};
  Read ProbeRead = Read::Raises;
};

void PrintTo(const DamageCase& damageCase, std::ostream* out) { *out << damageCase.Name; }

std::string Joined(const std::vector<std::u16string>& lines) {
  std::string text;
  for (const std::u16string& line : lines) text += "\n  " + Utf16ToUtf8(line);
  return text.empty() ? " (none)" : text;
}

// Runs work and expects the container's kind of error, carrying fragment when one is
// given. Anything else escaping is a failure of its own.
void ExpectRefusal(const std::function<void()>& work, std::u16string_view fragment, const char* what) {
  try {
    work();
    ADD_FAILURE() << what << ": nothing was raised";
  } catch (const EdwInOutError& error) {
    EXPECT_NE(error.Message().find(fragment), std::u16string::npos)
        << what << ": \"" << Utf16ToUtf8(error.Message().substr(0, 300)) << "\" does not say \"" << Utf16ToUtf8(fragment)
        << "\"";
  } catch (const std::exception& error) {
    ADD_FAILURE() << what << ": raised " << error.what() << " instead of a container error";
  }
}

// Names the first byte that differs rather than printing both members.
void ExpectSameBytes(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                     std::u16string_view what) {
  const auto [at, _] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (actual.size() != expected.size() || at != actual.end())
    ADD_FAILURE() << Utf16ToUtf8(what) << ": " << actual.size() << " bytes read, " << expected.size()
                  << " written; they differ from byte " << (at - actual.begin());
}

std::vector<uint8_t> ReadMember(TdwCompoundFileIntf& container, std::u16string_view path) {
  const TdwHandle handle = container.OpenFile(path, kTdwAccessRead);
  if (handle < 0)
    throw std::runtime_error("OpenFile failed with " + std::to_string(container.GetLastError()));
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(container.GetFileSize(handle), 0)));
  const int64_t got = container.FileRead(handle, 0, bytes);
  container.CloseFile(handle);
  if (got != static_cast<int64_t>(bytes.size()))
    throw std::runtime_error("FileRead answered " + std::to_string(got) + " of " +
                             std::to_string(bytes.size()));
  return bytes;
}

// The fixture container, built once with the engine: three members in the root, one in
// a sub-directory, and two free tiles in the middle left by a deleted member.
class DamageFixture : public testing::Test {
protected:
  static void SetUpTestSuite() {
    FDir = fs::temp_directory_path() / ("lyravox_cf_damage_" + std::to_string(getpid()));
    fs::remove_all(FDir);
    fs::create_directories(FDir);
    const fs::path path = FDir / "pristine.tdbd";
    TdwCompoundFileIntf container;
    container.SetFileName(path.u16string());
    container.NewFile();
    container.Open();
    const auto put = [&](std::u16string_view name, const std::vector<uint8_t>& bytes) {
      const TdwHandle handle = container.CreateFile(name);
      ASSERT_GE(handle, 0) << container.GetLastError();
      ASSERT_EQ(container.FileWrite(handle, 0, bytes), static_cast<int64_t>(bytes.size()));
      container.CloseFile(handle);
    };
    put(kMembers[0].Path, Original(kMembers[0].Path));
    put(u"gone.bin", Pattern(2 * kTile, 9));
    put(kMembers[1].Path, Original(kMembers[1].Path));
    ASSERT_TRUE(container.CreateDir(u"sub"));
    put(kMembers[2].Path, Original(kMembers[2].Path));
    put(kMembers[3].Path, Original(kMembers[3].Path));
    ASSERT_TRUE(container.DeleteFile(u"gone.bin"));
    container.Close();
    FPristine = ReadFile(path);
    FLayout.emplace(FPristine);
  }
  static void TearDownTestSuite() {
    FLayout.reset();
    fs::remove_all(FDir);
  }

  // A copy of the fixture for one test.
  fs::path Copy(const std::string& name) {
    const fs::path path = FDir / (name + ".tdbd");
    WriteFile(path, FPristine);
    return path;
  }
  static const Layout& Pristine() { return *FLayout; }

  static fs::path FDir;
  static std::vector<uint8_t> FPristine;
  static std::optional<Layout> FLayout;
};

fs::path DamageFixture::FDir;
std::vector<uint8_t> DamageFixture::FPristine;
std::optional<Layout> DamageFixture::FLayout;

TEST_F(DamageFixture, HasTheShapeTheCasesRelyOn) {
  const Layout& layout = Pristine();
  EXPECT_EQ(FPristine.size() % kTile, 0u);
  EXPECT_EQ(layout.Header().RootSize, 5 * kTdwEntrySize);  // a, a free entry, b, sub, c
  EXPECT_EQ(layout.At("a.bin").Chain.size(), 3u);
  EXPECT_EQ(layout.At("b.bin").Chain.size(), 2u);
  EXPECT_EQ(layout.At("sub\\d.bin").Chain.size(), 2u);
  ASSERT_EQ(layout.At("c.bin").Chain.size(), 2u);
  EXPECT_EQ(layout.At("c.bin").Chain.back(), layout.LastTile());
  EXPECT_EQ(layout.FreeTiles().size(), 2u);
  TdwCompoundFileIntf container;
  container.SetFileName(Copy("fixture").u16string());
  EXPECT_EQ(container.PerformCheck({}), 0);
}

class DamagedContainer : public DamageFixture, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedContainer, IsRefusedOrReported) {
  const DamageCase& damageCase = GetParam();
  const fs::path path = Copy(damageCase.Name);
  Damage damage(path, Pristine());
  damageCase.Patch(damage, Pristine());
  ASSERT_FALSE(HasFatalFailure());

  TdwCompoundFileIntf container;
  container.SetFileName(path.u16string());
  container.SetReadOnly(true);
  if (damageCase.Expected == Outcome::RefusedAtOpen) {
    ExpectRefusal([&] { container.Open(); }, damageCase.Fragment, "Open");
    EXPECT_FALSE(container.IsOpen());
    // The check opens the container the same way, and is refused the same way.
    ExpectRefusal([&] { container.PerformCheck({}); }, damageCase.Fragment, "PerformCheck");
    return;
  }

  try {
    container.Open();
  } catch (const std::exception& error) {
    FAIL() << "Open refused the container: " << error.what();
  }
  if (!damageCase.Probe.empty()) {
    const std::u16string probe(damageCase.Probe);
    if (damageCase.ProbeRead == Read::Raises) {
      ExpectRefusal([&] { ReadMember(container, probe); }, u"", "reading the damaged member");
    } else {
      try {
        ExpectSameBytes(ReadMember(container, probe), Original(probe), probe);
      } catch (const std::exception& error) {
        ADD_FAILURE() << "reading " << Utf16ToUtf8(probe) << ": " << error.what();
      }
    }
  }
  container.Close();

  std::vector<std::u16string> defects;
  int32_t count = -1;
  try {
    count = container.PerformCheck([&](const std::u16string& filePath, const std::u16string& msg) {
      defects.push_back(filePath + u": " + msg);
    });
  } catch (const std::exception& error) {
    FAIL() << "PerformCheck raised instead of reporting: " << error.what();
  }
  EXPECT_GE(count, 1) << "defects:" << Joined(defects);
  EXPECT_EQ(count, static_cast<int32_t>(defects.size()));
  EXPECT_TRUE(std::any_of(
      defects.begin(), defects.end(),
      [&](const std::u16string& defect) { return defect.find(damageCase.Fragment) != std::u16string::npos; }))
      << "no defect says \"" << Utf16ToUtf8(damageCase.Fragment) << "\"; defects:" << Joined(defects);
}

const DamageCase kDamageCases[] = {
    {"BadMagic", [](Damage& d, const Layout&) { d.HeaderField(kTdwHeaderMagic, 0x39E47582); },
     Outcome::RefusedAtOpen, u"is not a valid"},
    {"Version2", [](Damage& d, const Layout&) { d.HeaderField(kTdwHeaderVersion, 2); },
     Outcome::RefusedAtOpen, u"version 2"},
    {"CutInTheMiddleOfAMember",
     [](Damage& d, const Layout& l) { d.CutAt(l.At("a.bin").Chain.at(1) * kTile + 4000); },
     Outcome::RefusedAtOpen, u"too short"},
    // The last tile of a container may legitimately be short only while it holds no
    // member's bytes; here c.bin's last 2000 bytes are gone.
    {"CutInsideTheLastTile", [](Damage& d, const Layout& l) { d.CutAt(l.LastTile() * kTile + 1000); },
     Outcome::ReportedByCheck, u"c.bin", u"c.bin", Read::Raises},
    {"ChainLoopsBackToItsFirstTile",
     [](Damage& d, const Layout& l) { d.Successor(l.At("a.bin").Chain.at(1), l.At("a.bin").Chain.at(0)); },
     Outcome::ReportedByCheck, u"shares tile", u"a.bin", Read::Raises},
    {"LastTileLoopsBackBeyondTheSize",
     [](Damage& d, const Layout& l) { d.Successor(l.At("a.bin").Chain.at(2), l.At("a.bin").Chain.at(0)); },
     Outcome::ReportedByCheck, u"shares tile", u"a.bin", Read::Intact},
    {"SuccessorOutOfRange", [](Damage& d, const Layout& l) { d.Successor(l.At("a.bin").Chain.at(0), 99999); },
     Outcome::ReportedByCheck, u"outside the container", u"a.bin", Read::Raises},
    {"RootSizeNotAMultipleOf109",
     [](Damage& d, const Layout&) { d.HeaderField(kTdwHeaderRootSize, 5 * kTdwEntrySize + 1); },
     Outcome::RefusedAtOpen, u"multiple of 109"},
    // The whole entry is still there; the stray byte after it hides nothing.
    {"SubDirectorySizeNotAMultipleOf109",
     [](Damage& d, const Layout&) { d.EntrySize("sub", 2 * kTdwEntrySize - 1); }, Outcome::ReportedByCheck,
     u"multiple of 109", u"sub\\d.bin", Read::Intact},
    // Which of the two owns the tile only the whole tree can tell: the check's job.
    {"TwoEntriesStartOnOneTile",
     [](Damage& d, const Layout& l) { d.EntryFirstTile("b.bin", l.At("a.bin").Chain.at(0)); },
     Outcome::ReportedByCheck, u"same start page", u"a.bin", Read::Intact},
    {"FreeListIntoALiveChain",
     [](Damage& d, const Layout& l) { d.HeaderField(kTdwHeaderFreeList, l.At("a.bin").Chain.at(1)); },
     Outcome::ReportedByCheck, u"Free list", u"a.bin", Read::Intact},
    {"FreeListLoops",
     [](Damage& d, const Layout& l) { d.Successor(l.FreeTiles().at(1), l.FreeTiles().at(0)); },
     Outcome::ReportedByCheck, u"shares tile"},
    {"SizeLargerThanTheContainer", [](Damage& d, const Layout&) { d.EntrySize("a.bin", int64_t{1} << 40); },
     Outcome::ReportedByCheck, u"File size is different", u"a.bin", Read::Raises},
    {"SizeLongerThanTheChain", [](Damage& d, const Layout&) { d.EntrySize("b.bin", 3 * kTile); },
     Outcome::ReportedByCheck, u"File size is different", u"b.bin", Read::Raises},
    {"NegativeSize", [](Damage& d, const Layout&) { d.EntrySize("b.bin", -5); }, Outcome::ReportedByCheck,
     u"b.bin", u"b.bin", Read::Raises},
    {"ChainThroughTile0", [](Damage& d, const Layout& l) { d.Successor(l.At("a.bin").Chain.at(0), 0); },
     Outcome::ReportedByCheck, u"shares tile 0", u"a.bin", Read::Raises},
    // Tile 0 is the header and tile 1 the root directory: no member ever starts there.
    // A one-tile member, so that no broken link further on gives the damage away.
    {"MemberStartsAtTile0",
     [](Damage& d, const Layout&) {
       d.EntryFirstTile("b.bin", 0);
       d.EntrySize("b.bin", 100);
     },
     Outcome::ReportedByCheck, u"same start page", u"b.bin", Read::Raises},
    {"MemberStartsAtTile1",
     [](Damage& d, const Layout&) {
       d.EntryFirstTile("b.bin", kTdwRootStartTile);
       d.EntrySize("b.bin", 100);
     },
     Outcome::ReportedByCheck, u"same start page", u"b.bin", Read::Raises},
    // The sub-directory becomes the root itself, holding "sub" again: a cycle.
    {"SubDirectoryIsTheRoot",
     [](Damage& d, const Layout& l) {
       d.EntryFirstTile("sub", kTdwRootStartTile);
       d.EntrySize("sub", l.Header().RootSize);
     },
     Outcome::ReportedByCheck, u"same start page", u"sub\\a.bin", Read::Raises},
    // A sub-directory holding an entry for itself: a cycle that never touches tile 1.
    {"SubDirectoryHoldsItself",
     [](Damage& d, const Layout& l) {
       const Layout::Entry& sub = l.At("sub");
       TdwDirEntry self = sub.Fields;
       self.Name = "self";
       self.Size = 2 * kTdwEntrySize;
       uint8_t bytes[kTdwEntrySize];
       self.Write(bytes);
       d.Bytes(sub.Fields.FirstTile * kTile + kTdwEntrySize, bytes);
       d.EntrySize("sub", self.Size);
     },
     Outcome::ReportedByCheck, u"same start page", u"sub\\d.bin", Read::Intact},
    {"EntryStartsOutsideTheContainer", [](Damage& d, const Layout&) { d.EntryFirstTile("b.bin", 99999); },
     Outcome::ReportedByCheck, u"outside the container", u"b.bin", Read::Raises},
    // 80 name bytes and no terminator: the name runs into the attribute byte.
    {"NameWithoutTerminator",
     [](Damage& d, const Layout& l) {
       const std::vector<uint8_t> name(kTdwEntryNameSize, 'Q');
       d.Bytes(l.At("b.bin").Offset, name);
     },
     Outcome::ReportedByCheck, u"name"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DamagedContainer, testing::ValuesIn(kDamageCases),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                           return std::string(info.param.Name);
                         });

// Damage that a write would spread: a free list that hands out tiles already in use,
// an entry whose chain starts on the header or the root directory. Whether the write
// is accepted or stopped with an error, every other member must stay as it was, and
// an accepted write must read back; nothing may land on tiles another owner holds.
struct WriteCase {
  const char* Name;
  std::function<void(Damage&, const Layout&)> Patch;
  std::u16string_view Target;  // written from position 0; created when not a member yet
};

void PrintTo(const WriteCase& writeCase, std::ostream* out) { *out << writeCase.Name; }

class WriteIntoDamagedContainer : public DamageFixture, public testing::WithParamInterface<WriteCase> {};

TEST_P(WriteIntoDamagedContainer, RaisesOrKeepsEveryOwnersTiles) {
  const WriteCase& writeCase = GetParam();
  const fs::path path = Copy(std::string("write_") + writeCase.Name);
  Damage damage(path, Pristine());
  writeCase.Patch(damage, Pristine());
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<uint8_t> written = Pattern(3 * kTile + 5, 77);

  bool accepted = false;
  {
    TdwCompoundFileIntf container;
    container.SetFileName(path.u16string());
    try {
      container.Open();
      TdwHandle handle = container.OpenFile(writeCase.Target, kTdwAccessReadWrite);
      if (handle < 0) handle = container.CreateFile(writeCase.Target);
      ASSERT_GE(handle, 0) << container.GetLastError();
      container.FileWrite(handle, 0, written);
      container.CloseFile(handle);
      container.Close();
      accepted = true;
    } catch (const EdwInOutError&) {
      // Refused: what was cached for the write must not reach the disk either.
      try {
        container.Close();
      } catch (const EdwInOutError&) {
      }
    }
  }

  TdwCompoundFileIntf container;
  container.SetFileName(path.u16string());
  container.SetReadOnly(true);
  try {
    container.Open();
  } catch (const std::exception& error) {
    FAIL() << "after the write (" << (accepted ? "accepted" : "refused")
           << ") the container no longer opens: " << error.what();
  }
  const auto expectIntact = [&](std::u16string_view memberPath, const std::vector<uint8_t>& expected) {
    try {
      ExpectSameBytes(ReadMember(container, memberPath), expected, memberPath);
    } catch (const std::exception& error) {
      ADD_FAILURE() << "after the write (" << (accepted ? "accepted" : "refused") << ") reading "
                    << Utf16ToUtf8(memberPath) << " failed: " << error.what();
    }
  };
  for (const Member& member : kMembers)
    if (member.Path != writeCase.Target) expectIntact(member.Path, Original(member.Path));
  if (accepted) expectIntact(writeCase.Target, written);
  container.Close();
}

const WriteCase kWriteCases[] = {
    {"FreeListIntoALiveChain",
     [](Damage& d, const Layout& l) { d.HeaderField(kTdwHeaderFreeList, l.At("a.bin").Chain.at(1)); },
     u"new.bin"},
    {"FreeListLoops",
     [](Damage& d, const Layout& l) { d.Successor(l.FreeTiles().at(1), l.FreeTiles().at(0)); }, u"new.bin"},
    {"MemberStartsAtTile0", [](Damage& d, const Layout&) { d.EntryFirstTile("b.bin", 0); }, u"b.bin"},
    {"MemberStartsAtTile1", [](Damage& d, const Layout&) { d.EntryFirstTile("b.bin", kTdwRootStartTile); },
     u"b.bin"},
    // An empty member's first tile is never read, but a write would take it over.
    {"EmptyMemberNamesTile0",
     [](Damage& d, const Layout&) {
       d.EntrySize("b.bin", 0);
       d.EntryFirstTile("b.bin", 0);
     },
     u"b.bin"},
};

INSTANTIATE_TEST_SUITE_P(Cases, WriteIntoDamagedContainer, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                           return std::string(info.param.Name);
                         });

// Shapes no patch of the fixture gives, generated with holes: they must end in a clear
// error or a report, never in a crash, a hang or memory the file does not hold.
class HostileContainer : public testing::Test {
protected:
  ScratchDirectory FScratch;
  fs::path FPath = fs::path(FScratch.Path()) / "hostile.tdbd";
};

std::u16string Nested(int directories) {
  std::u16string path;
  for (int level = 0; level < directories; ++level) path += level == 0 ? u"d" : u"\\d";
  return path;
}

TEST_F(HostileContainer, TenThousandNestedDirectoriesEndAtTheDeepestAllowedLevel) {
  constexpr int kDepth = 10000;
  test::WriteNestedDirectories(FPath, kDepth);
  TdwCompoundFileIntf container;
  container.SetFileName(FPath.u16string());
  std::vector<std::u16string> defects;
  const int32_t count = container.PerformCheck([&](const std::u16string& filePath, const std::u16string& msg) {
    defects.push_back(filePath + u": " + msg);
  });
  ASSERT_EQ(count, static_cast<int32_t>(defects.size()));
  // The directory below the deepest allowed one is named; everything under it is a
  // chain no entry was read for.
  EXPECT_TRUE(defects.front() ==
              u"\\" + Nested(kTdwMaxDirectoryDepth + 1) + u": Directories are nested deeper than 256 levels.")
      << Utf16ToUtf8(defects.front().substr(defects.front().size() - 80));
  EXPECT_EQ(count, 1 + kDepth - (kTdwMaxDirectoryDepth + 1));

  container.SetReadOnly(true);
  container.Open();
  TdwFindFileRec rec;
  EXPECT_TRUE(container.FindFirstFile(Nested(kTdwMaxDirectoryDepth) + u"\\*", 0, rec));
  EXPECT_EQ(rec.Name, u"d");
  container.FindFileClose(rec);
  ExpectRefusal([&] { container.FindFirstFile(Nested(kTdwMaxDirectoryDepth + 1) + u"\\*", 0, rec); },
                u"nested deeper than 256 directories", "a search below the deepest directory");
  const fs::path exported = fs::path(FScratch.Path()) / "exported";
  fs::create_directory(exported);
  ExpectRefusal([&] { container.ExportFiles(u"*", exported.u16string(), true); },
                u"nested deeper than 256 directories", "exporting the tree");
  fs::create_directory(exported / "copy");
  TdwOSFileSystem copy(exported.u16string());
  ExpectRefusal([&] { copy.CopyFrom(container, u"", u"copy"); }, u"nested deeper than 256 directories",
                "copying the tree");
  container.Close();
}

// The most memory this process has held since the mark was last reset, in KiB.
int64_t PeakMemoryKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  ADD_FAILURE() << "no VmHWM in /proc/self/status";
  return 0;
}

// Sets the mark to what the process holds now.
int64_t ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return PeakMemoryKiB();
}

TEST_F(HostileContainer, AFewKilobytesClaimingMillionsOfTilesAreRefusedWithoutTheirMemory) {
  test::WriteSparseClaim(FPath, 150'000'000);
  TdwCompoundFileIntf container;
  container.SetFileName(FPath.u16string());
  container.SetReadOnly(true);
  const int64_t before = ResetPeakMemory();
  ExpectRefusal([&] { container.Open(); }, u"the master chain links to tile -1", "Open");
  // The claim would need 600 MB for the master file alone.
  EXPECT_LT(PeakMemoryKiB() - before, 64 * 1024);
  ExpectRefusal([&] { container.PerformCheck({}); }, u"the master chain links to tile -1", "PerformCheck");
}

}  // namespace
}  // namespace lyravox
