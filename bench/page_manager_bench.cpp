// The page cache against reading the pages straight from the file:
// - random_8k_reads: 8 KiB pages picked at random from a 256 MiB operating-system file,
//   through the page cache with the default cache of one connection (40 MiB, so most
//   reads miss and the cache keeps evicting), against pread of the same pages into one
//   buffer.
// - random_8k_reads_32MiB: the same over the first 32 MiB of the file only, which the
//   cache holds whole: what a page costs once it is cached.
// Each iteration reads one page and looks at one word of it. Before anything is timed,
// both sides must read the same words for the same pages.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "peer_ratio.h"
#include "platform/memory/memory.h"
#include "storage/cache/client_storage.h"
#include "storage/cache/page_manager.h"
#include "storage/cache/storage_page_site.h"
#include "storage/files/os_file_system.h"

namespace {

namespace fs = std::filesystem;
using namespace lyravox;

constexpr int64_t kPageSize = 8192;
constexpr int64_t kFileSize = int64_t{256} << 20;
constexpr int32_t kPageCount = static_cast<int32_t>(kFileSize / kPageSize);
constexpr int32_t kCacheSizeKB = 40960;
constexpr size_t kSequenceLength = size_t{1} << 20;

void Require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error(what);
}

class Workspace {
public:
  Workspace() : FDir(fs::temp_directory_path() / ("lyravox_page_manager_bench_" + std::to_string(getpid()))) {
    fs::remove_all(FDir);
    fs::create_directories(FDir);
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(FDir, ignored);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  const fs::path& Dir() const { return FDir; }

private:
  fs::path FDir;
};

// Every page begins with its own number, and the rest differs from page to page.
void WriteFile(const fs::path& path) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Require(descriptor >= 0, "cannot create " + path.string());
  std::vector<uint8_t> chunk(1 << 20);
  uint32_t state = 7;
  for (int64_t pos = 0; pos < kFileSize; pos += static_cast<int64_t>(chunk.size())) {
    for (uint8_t& byte : chunk) {
      state = state * 1664525u + 1013904223u;
      byte = static_cast<uint8_t>(state >> 24);
    }
    for (size_t offset = 0; offset < chunk.size(); offset += kPageSize)
      TdwMemory::WriteInt32(chunk, offset, static_cast<int32_t>((pos + static_cast<int64_t>(offset)) / kPageSize));
    Require(pwrite(descriptor, chunk.data(), chunk.size(), pos) == static_cast<ssize_t>(chunk.size()),
            "short write into " + path.string());
  }
  close(descriptor);
}

std::vector<int32_t> RandomPages(int32_t pageCount) {
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int32_t> page(0, pageCount - 1);
  std::vector<int32_t> pages(kSequenceLength);
  for (int32_t& pageNo : pages) pageNo = page(random);
  return pages;
}

class Ours {
public:
  explicit Ours(const fs::path& dir)
      : FFileSystem(dir.u16string()), FStorage(FManager, FFileSystem, 1) {
    FManager.RegisterClient(1, kCacheSizeKB);
    FStorage.SetName(u"pages.dat");
    FStorage.Open(true, false);
    Require(FStorage.PageCount() == kPageCount, "the cache sees another page count");
    FSite = FStorage.CreatePageSite();
  }
  int32_t Read(int32_t pageNo) {
    FSite->LoadPage(pageNo);
    return FSite->ReadInt32(0);
  }

private:
  TTdbPageManager FManager;
  TdwOSFileSystem FFileSystem;
  TTdbClientStorage FStorage;
  std::unique_ptr<TTdbStoragePageSite> FSite;
};

class Peer {
public:
  explicit Peer(const fs::path& path) : FDescriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC)), FBuffer(kPageSize) {
    Require(FDescriptor >= 0, "cannot open " + path.string());
  }
  ~Peer() { close(FDescriptor); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  int32_t Read(int32_t pageNo) {
    Require(pread(FDescriptor, FBuffer.data(), FBuffer.size(), pageNo * kPageSize) == kPageSize, "short read");
    return TdwMemory::ReadInt32(FBuffer, 0);
  }

private:
  int FDescriptor;
  std::vector<uint8_t> FBuffer;
};

template <typename Reader>
void ReadRandomPages(benchmark::State& state, Reader& reader, const std::vector<int32_t>& pages) {
  size_t next = 0;
  int64_t sum = 0;
  for (auto _ : state) {
    sum += reader.Read(pages[next]);
    next = (next + 1) % pages.size();
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(state.iterations() * kPageSize);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Workspace space;
    const fs::path file = space.Dir() / "pages.dat";
    WriteFile(file);
    const std::vector<int32_t> pages = RandomPages(kPageCount);
    const std::vector<int32_t> fewPages = RandomPages(kPageCount / 8);
    Ours ours(space.Dir());
    Ours oursFew(space.Dir());
    Peer peer(file);
    // Both read the same words; the caches are warm afterwards, as they are in use.
    for (size_t index = 0; index < 100000; ++index) {
      const int32_t pageNo = pages[index];
      const int32_t fewNo = fewPages[index];
      Require(ours.Read(pageNo) == pageNo && peer.Read(pageNo) == pageNo && oursFew.Read(fewNo) == fewNo,
              "the two sides read different pages");
    }

    benchmark::RegisterBenchmark("random_8k_reads/ours", [&](benchmark::State& state) {
      ReadRandomPages(state, ours, pages);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("random_8k_reads/peer", [&](benchmark::State& state) {
      ReadRandomPages(state, peer, pages);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("random_8k_reads_32MiB/ours", [&](benchmark::State& state) {
      ReadRandomPages(state, oursFew, fewPages);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("random_8k_reads_32MiB/peer", [&](benchmark::State& state) {
      ReadRandomPages(state, peer, fewPages);
    })->Unit(benchmark::kMicrosecond);
    return lyravox::bench::RunWithPeerRatios(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "page_manager_bench: %s\n", error.what());
    return 1;
  }
}
