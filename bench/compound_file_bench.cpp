// The single-file container against the operating system's own files, on the same
// disk in the same run:
// - write_64MiB, read_64MiB: one 64 MiB member written (created, written in 64 KiB
//   pieces, container closed so that everything reached the file) and read back (the
//   container opened afresh, so no tile is cached yet), against pwrite/pread of the
//   same bytes into one file;
// - read_64MiB_in_its_file: the same read against pread of the container file itself
//   from where the member begins, which separates the container's own cost from the
//   kernel's cost of a file whose data does not start at its beginning;
// - open_by_name_1000: opening and closing one member by name in a container of 1,000
//   members, against open/close of one file in a directory of 1,000 files.
// Before anything is timed, both sides must hold and give back the same bytes.
//
// The ratios are of the calling thread's CPU time, the kernel's copying included. The
// container's background thread is not counted; it finds little to do here, as a
// write call of whole tiles at the end of a member writes them out at once, and Close
// the rest.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "peer_ratio.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file.h"
#include "storage/container/compound_file_format.h"

namespace {

namespace fs = std::filesystem;
using lyravox::TdwCompoundFileIntf;
using lyravox::TdwHandle;

constexpr size_t kBigSize = 64 << 20;
constexpr size_t kPiece = 64 << 10;
static_assert(kBigSize % kPiece == 0, "the big member is written and read in whole pieces");
constexpr int kMembers = 1000;
constexpr size_t kMemberSize = 100;
// Coprime to kMembers: successive lookups visit every name, spread over the directory.
constexpr int kLookupStride = 379;

std::vector<uint8_t> MakeData(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed;
  for (uint8_t& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

void Require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error(what);
}

std::string MemberName(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "author_%04d.tdbt", index);
  return name;
}

// --- ours -------------------------------------------------------------------------------

void ContainerWrite(const fs::path& path, const std::vector<uint8_t>& data) {
  TdwCompoundFileIntf container;
  container.SetFileName(path.u16string());
  container.NewFile();
  container.Open();
  const TdwHandle handle = container.CreateFile(u"big.bin");
  Require(handle >= 0, "cannot create the member");
  for (size_t pos = 0; pos < data.size(); pos += kPiece)
    Require(container.FileWrite(handle, static_cast<int64_t>(pos), std::span(data).subspan(pos, kPiece)) ==
                static_cast<int64_t>(kPiece),
            "short write into the container");
  container.CloseFile(handle);
  container.Close();
}

void ContainerRead(const fs::path& path, std::vector<uint8_t>& data) {
  TdwCompoundFileIntf container;
  container.SetFileName(path.u16string());
  container.SetReadOnly(true);
  container.Open();
  const TdwHandle handle = container.OpenFile(u"big.bin", lyravox::kTdwAccessRead);
  Require(handle >= 0 && container.GetFileSize(handle) == static_cast<int64_t>(data.size()),
          "the member is missing or has another size");
  for (size_t pos = 0; pos < data.size(); pos += kPiece)
    Require(container.FileRead(handle, static_cast<int64_t>(pos), std::span(data).subspan(pos, kPiece)) ==
                static_cast<int64_t>(kPiece),
            "short read from the container");
  container.CloseFile(handle);
  container.Close();
}

// --- peer -------------------------------------------------------------------------------

void OsWrite(const fs::path& path, const std::vector<uint8_t>& data) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Require(descriptor >= 0, "cannot create " + path.string());
  for (size_t pos = 0; pos < data.size(); pos += kPiece) {
    const size_t count = std::min(kPiece, data.size() - pos);
    Require(
        pwrite(descriptor, data.data() + pos, count, static_cast<off_t>(pos)) == static_cast<ssize_t>(count),
        "short write into " + path.string());
  }
  close(descriptor);
}

// From `start` on: the container file itself read from where its first member begins.
void OsRead(const fs::path& path, std::vector<uint8_t>& data, off_t start = 0) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  Require(descriptor >= 0, "cannot open " + path.string());
  for (size_t pos = 0; pos < data.size(); pos += kPiece) {
    const size_t count = std::min(kPiece, data.size() - pos);
    Require(
        pread(descriptor, data.data() + pos, count, start + static_cast<off_t>(pos)) == static_cast<ssize_t>(count),
        "short read from " + path.string());
  }
  close(descriptor);
}

// --- the data on disk ----------------------------------------------------------------------

class Workspace {
public:
  Workspace() : FDir(fs::temp_directory_path() / ("lyravox_compound_bench_" + std::to_string(getpid()))) {
    fs::remove_all(FDir);
    fs::create_directories(FDir / "files");
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(FDir, ignored);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  fs::path Path(const std::string& name) const { return FDir / name; }

private:
  fs::path FDir;
};

// The many-members container and its directory twin; every member has bytes of its own.
void BuildMembers(const Workspace& space) {
  TdwCompoundFileIntf container;
  container.SetFileName(space.Path("members.tdbd").u16string());
  container.NewFile();
  container.Open();
  for (int index = 0; index < kMembers; ++index) {
    const std::vector<uint8_t> bytes = MakeData(kMemberSize, static_cast<uint32_t>(index));
    const std::string name = MemberName(index);
    const TdwHandle handle = container.CreateFile(lyravox::Utf8ToUtf16(name));
    Require(handle >= 0 && container.FileWrite(handle, 0, bytes) == static_cast<int64_t>(kMemberSize),
            "cannot write member " + name);
    container.CloseFile(handle);
    OsWrite(space.Path("files") / name, bytes);
  }
  container.Close();
}

void CheckMembersAgree(const Workspace& space) {
  TdwCompoundFileIntf container;
  container.SetFileName(space.Path("members.tdbd").u16string());
  container.SetReadOnly(true);
  container.Open();
  std::vector<uint8_t> ours(kMemberSize);
  std::vector<uint8_t> peer(kMemberSize);
  for (int index = 0; index < kMembers; ++index) {
    const std::string name = MemberName(index);
    const TdwHandle handle = container.OpenFile(lyravox::Utf8ToUtf16(name), lyravox::kTdwAccessRead);
    Require(handle >= 0 && container.FileRead(handle, 0, ours) == static_cast<int64_t>(kMemberSize),
            "cannot read member " + name);
    container.CloseFile(handle);
    OsRead(space.Path("files") / name, peer);
    Require(ours == peer, "member " + name + " differs from its file");
  }
  container.Close();
}

void Configure(benchmark::internal::Benchmark* benchmark,
               benchmark::TimeUnit unit = benchmark::kMillisecond) {
  benchmark->Unit(unit);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Workspace space;
    const std::vector<uint8_t> data = MakeData(kBigSize, 42);
    const fs::path container = space.Path("big.tdbd");
    const fs::path file = space.Path("big.bin");

    // Both sides hold and give back exactly the data before any timing.
    std::vector<uint8_t> back(kBigSize);
    ContainerWrite(container, data);
    ContainerRead(container, back);
    Require(back == data, "the container gives back other bytes than were written");
    std::fill(back.begin(), back.end(), uint8_t{0});
    OsWrite(file, data);
    OsRead(file, back);
    Require(back == data, "the file gives back other bytes than were written");
    BuildMembers(space);
    CheckMembersAgree(space);

    Configure(benchmark::RegisterBenchmark("write_64MiB/ours", [&](benchmark::State& state) {
      for (auto _ : state) ContainerWrite(container, data);
      state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBigSize));
    }));
    Configure(benchmark::RegisterBenchmark("write_64MiB/peer", [&](benchmark::State& state) {
      for (auto _ : state) OsWrite(file, data);
      state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBigSize));
    }));
    Configure(benchmark::RegisterBenchmark("read_64MiB/ours", [&](benchmark::State& state) {
      for (auto _ : state) ContainerRead(container, back);
      state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBigSize));
    }));
    Configure(benchmark::RegisterBenchmark("read_64MiB/peer", [&](benchmark::State& state) {
      for (auto _ : state) OsRead(file, back);
      state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBigSize));
    }));
    // The same reads against pread of the container file where the member lies (from
    // tile 2 on, a few master tiles between): what the container adds to the kernel's
    // own cost of reading that file.
    Configure(benchmark::RegisterBenchmark("read_64MiB_in_its_file/ours", [&](benchmark::State& state) {
      for (auto _ : state) ContainerRead(container, back);
      state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBigSize));
    }));
    Configure(benchmark::RegisterBenchmark("read_64MiB_in_its_file/peer", [&](benchmark::State& state) {
      for (auto _ : state) OsRead(container, back, 2 * lyravox::kTdwTileSize);
      state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBigSize));
    }));

    std::vector<std::u16string> memberNames;
    std::vector<std::string> filePaths;
    for (int index = 0; index < kMembers; ++index) {
      memberNames.push_back(lyravox::Utf8ToUtf16(MemberName(index)));
      filePaths.push_back((space.Path("files") / MemberName(index)).string());
    }
    TdwCompoundFileIntf members;
    members.SetFileName(space.Path("members.tdbd").u16string());
    members.SetReadOnly(true);
    members.Open();
    Configure(benchmark::RegisterBenchmark("open_by_name_1000/ours",
                                           [&](benchmark::State& state) {
                                             int index = 0;
                                             for (auto _ : state) {
                                               const TdwHandle handle =
                                                   members.OpenFile(memberNames[static_cast<size_t>(index)],
                                                                    lyravox::kTdwAccessRead);
                                               if (handle < 0) {
                                                 state.SkipWithError("a member could not be opened");
                                                 break;
                                               }
                                               members.CloseFile(handle);
                                               index = (index + kLookupStride) % kMembers;
                                             }
                                           }),
              benchmark::kMicrosecond);
    Configure(benchmark::RegisterBenchmark("open_by_name_1000/peer",
                                           [&](benchmark::State& state) {
                                             int index = 0;
                                             for (auto _ : state) {
                                               const int descriptor =
                                                   open(filePaths[static_cast<size_t>(index)].c_str(),
                                                        O_RDONLY | O_CLOEXEC);
                                               if (descriptor < 0) {
                                                 state.SkipWithError("a file could not be opened");
                                                 break;
                                               }
                                               close(descriptor);
                                               index = (index + kLookupStride) % kMembers;
                                             }
                                           }),
              benchmark::kMicrosecond);

    const int result = lyravox::bench::RunWithPeerRatios(argc, argv);
    members.Close();
    return result;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "compound_file_bench: %s\n", error.what());
    return 1;
  }
}
