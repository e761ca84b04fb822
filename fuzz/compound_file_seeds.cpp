// Writes the seed containers of the compound_file fuzz target into a folder:
//
//   compound_file_seeds <folder>
//
// The sound seeds are made through the container's own interface, so they have every
// shape a real container has (free entries, a free list, sub-directories, members that
// end exactly on a tile and members that do not); the damaged ones are sound seeds with
// a few bytes changed, each refused or reported by the engine today. Every seed stays
// at 64 KiB or below, so that the fuzzer mutates small inputs. Rerun it after a change
// of the format and commit what it writes.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/memory/memory.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file.h"
#include "storage/container/compound_file_format.h"

namespace {

namespace fs = std::filesystem;
using lyravox::kTdwTileSize;
using lyravox::TdwCompoundFileIntf;
using lyravox::TdwMemory;

constexpr uintmax_t kMaxSeed = 64 * 1024;

std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t index = 0; index < size; ++index)
    bytes[index] = static_cast<uint8_t>(seed + index * 7 + index / 8192);
  return bytes;
}

void Fail(const std::string& what) { throw std::runtime_error(what); }

class Builder {
public:
  explicit Builder(const fs::path& path) {
    FContainer.SetFileName(path.u16string());
    FContainer.NewFile();
    FContainer.Open();
  }
  ~Builder() {
    try {
      FContainer.Close();
    } catch (...) {
    }
  }
  void Put(std::u16string_view name, size_t size, uint8_t seed) {
    const lyravox::TdwHandle handle = FContainer.CreateFile(name);
    if (handle < 0) Fail("cannot create " + lyravox::Utf16ToUtf8(name));
    const std::vector<uint8_t> bytes = Bytes(size, seed);
    if (FContainer.FileWrite(handle, 0, bytes) != static_cast<int64_t>(size))
      Fail("cannot write " + lyravox::Utf16ToUtf8(name));
    FContainer.CloseFile(handle);
  }
  void Dir(std::u16string_view name) {
    if (!FContainer.CreateDir(name)) Fail("cannot create directory " + lyravox::Utf16ToUtf8(name));
  }
  void Delete(std::u16string_view name) {
    if (!FContainer.DeleteFile(name)) Fail("cannot delete " + lyravox::Utf16ToUtf8(name));
  }
  void Close() { FContainer.Close(); }

private:
  TdwCompoundFileIntf FContainer;
};

// Where a member's entry and chain lie, asked of the engine on a sound container.
struct Where {
  int32_t FirstTile;
  int32_t Second;  // successor of the first tile
};

Where Locate(const fs::path& path, std::u16string_view member) {
  TdwCompoundFileIntf container;
  container.SetFileName(path.u16string());
  container.SetReadOnly(true);
  container.Open();
  Where where{container.GetFirstPageNo(member), -1};
  if (where.FirstTile >= 0) where.Second = container.GetSuccessorPage(where.FirstTile);
  container.Close();
  return where;
}

void PatchInt32(const fs::path& path, int64_t offset, int32_t value) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  uint8_t bytes[4];
  TdwMemory::WriteInt32(bytes, 0, value);
  file.seekp(offset);
  file.write(reinterpret_cast<const char*>(bytes), 4);
  if (!file) Fail("cannot patch " + path.string());
}

void SetSuccessor(const fs::path& path, int32_t tile, int32_t next) {
  PatchInt32(path, lyravox::kTdwFatOffset + 4 * int64_t{tile}, next);
}

// A copy of a sound seed with some damage done to it.
void Damaged(const fs::path& dir, const std::string& from, const std::string& name,
             const std::function<void(const fs::path&)>& damage) {
  const fs::path path = dir / (name + ".tdbd");
  fs::copy_file(dir / (from + ".tdbd"), path, fs::copy_options::overwrite_existing);
  damage(path);
}

void Write(const fs::path& dir) {
  fs::create_directories(dir);
  const auto build = [&](const std::string& name, const std::function<void(Builder&)>& fill) {
    Builder builder(dir / (name + ".tdbd"));
    fill(builder);
    builder.Close();
  };

  build("new_container", [](Builder&) {});
  build("one_member", [](Builder& b) { b.Put(u"T_Szerzo.tdbt", 1000, 1); });
  build("members_subdir_free_list", [](Builder& b) {
    b.Put(u"a.bin", 2 * 8192 - 100, 1);
    b.Put(u"gone.bin", 8192, 2);
    b.Dir(u"sub");
    b.Put(u"sub\\d.bin", 300, 3);
    b.Put(u"c.bin", 8192, 4);
    b.Delete(u"gone.bin");
  });
  build("empty_members_and_dirs", [](Builder& b) {
    b.Put(u"empty.tdbt", 0, 0);
    b.Dir(u"nothing");
    b.Put(u"one_byte.tdbm", 1, 5);
    b.Put(u"EMPTY2.tdbb", 0, 0);
  });
  build("nested_dirs", [](Builder& b) {
    b.Dir(u"x");
    b.Dir(u"x\\y");
    b.Dir(u"x\\y\\z");
    b.Put(u"x\\y\\z\\deep.bin", 500, 6);
    b.Put(u"x\\top.bin", 20, 7);
  });

  const fs::path sound = dir / "members_subdir_free_list.tdbd";
  const Where a = Locate(sound, u"a.bin");
  const Where c = Locate(sound, u"c.bin");
  if (a.FirstTile < 2 || a.Second < 2 || c.FirstTile < 2) Fail("unexpected layout of " + sound.string());

  Damaged(dir, "one_member", "damaged_bad_magic", [](const fs::path& p) { PatchInt32(p, 0, 0x12345678); });
  Damaged(dir, "one_member", "damaged_version_2", [](const fs::path& p) { PatchInt32(p, 4, 2); });
  Damaged(dir, "one_member", "damaged_root_size_110", [](const fs::path& p) { PatchInt32(p, 16, 110); });
  Damaged(dir, "one_member", "damaged_tile_count_huge",
          [](const fs::path& p) { PatchInt32(p, 12, 0x7FFFFFFF); });
  Damaged(dir, "members_subdir_free_list", "damaged_truncated",
          [&](const fs::path& p) { fs::resize_file(p, uintmax_t(a.Second) * kTdwTileSize + 100); });
  Damaged(dir, "members_subdir_free_list", "damaged_successor_out_of_range",
          [&](const fs::path& p) { SetSuccessor(p, a.FirstTile, 99999); });
  Damaged(dir, "members_subdir_free_list", "damaged_chain_through_tile_0",
          [&](const fs::path& p) { SetSuccessor(p, a.FirstTile, 0); });
  Damaged(dir, "members_subdir_free_list", "damaged_chain_too_short",
          [&](const fs::path& p) { SetSuccessor(p, a.FirstTile, -1); });
  Damaged(dir, "members_subdir_free_list", "damaged_two_chains_merge",
          [&](const fs::path& p) { SetSuccessor(p, c.FirstTile, a.Second); });

  for (const auto& entry : fs::directory_iterator(dir))
    if (fs::file_size(entry.path()) > kMaxSeed) Fail(entry.path().string() + " is larger than 64 KiB");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  try {
    Write(argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "compound_file_seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
