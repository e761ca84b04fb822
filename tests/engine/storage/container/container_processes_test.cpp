// Several processes sharing one container: each client below is a real process
// (container_worker), so byte-range locks, the change counter and crashed holders
// behave as they do between programs.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/scratch_directory.h"
#include "engine/storage/container/os_file_hooks.h"
#include "engine/storage/container_worker_process.h"
#include "platform/memory/memory.h"
#include "platform/os/os_file.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file.h"
#include "storage/container/compound_file_format.h"
#include "storage/files/file_system_errors.h"
#include "storage/files/file_system_tdb_stream.h"
#include "storage/files/os_file_system.h"

namespace lyravox {
namespace {

namespace fs = std::filesystem;

class ContainerProcesses : public testing::Test {
protected:
  void SetUp() override {
    FPath = (FDir / "Data.tdbd").string();
    FFile.SetFileName(Utf8ToUtf16(FPath));
    FFile.NewFile();
  }
  void TearDown() override { FFile.Close(); }

  std::vector<uint8_t> Read(std::u16string_view name) {
    const TdwHandle handle = FFile.OpenFile(name, 0);
    if (handle < 0) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(FFile.GetFileSize(handle)));
    EXPECT_EQ(FFile.FileRead(handle, 0, bytes), static_cast<int64_t>(bytes.size()));
    FFile.CloseFile(handle);
    return bytes;
  }
  std::vector<std::string> Defects() {
    FFile.Close();
    std::vector<std::string> defects;
    FFile.PerformCheck([&](const std::u16string& path, const std::u16string& msg) {
      defects.push_back(Utf16ToUtf8(path + u": " + msg));
    });
    return defects;
  }

  ScratchDirectory FScratch;
  fs::path FDir{FScratch.Path()};
  std::string FPath;
  TdwCompoundFileIntf FFile;
};

TEST_F(ContainerProcesses, TwoWritersNeverInterleave) {
  constexpr int kRounds = 40;
  ContainerWorker a({FPath, "increment", std::to_string(kRounds), "A"});
  ContainerWorker b({FPath, "increment", std::to_string(kRounds), "B"});
  ASSERT_EQ(a.Wait(), 0);
  ASSERT_EQ(b.Wait(), 0);

  FFile.Open();
  const std::vector<uint8_t> counter = Read(u"counter.bin");
  ASSERT_EQ(counter.size(), 8u);
  uint64_t value;
  std::memcpy(&value, counter.data(), 8);
  EXPECT_EQ(value, 2u * kRounds);
  const std::vector<uint8_t> log = Read(u"log.bin");
  ASSERT_EQ(log.size(), 2u * kRounds * 16);
  std::map<char, int> nextRound;
  for (size_t record = 0; record < log.size(); record += 16) {
    const std::string text(reinterpret_cast<const char*>(&log[record]));
    ASSERT_EQ(text.size() > 2 && text[1] == ':', true) << text;
    EXPECT_EQ(std::stoi(text.substr(2)), nextRound[text[0]]++) << text;
  }
  EXPECT_EQ(Defects(), std::vector<std::string>());
}

TEST_F(ContainerProcesses, ReaderSeesAnotherProcessesChange) {
  FFile.Open();
  // Looked up in vain first, so that what this process knows of the directory must
  // give way to the other process's entry.
  EXPECT_TRUE(Read(u"x.txt").empty());
  ASSERT_EQ(ContainerWorker({FPath, "set", "x.txt", "first"}).Wait(), 0);
  EXPECT_EQ(Read(u"x.txt"), std::vector<uint8_t>({'f', 'i', 'r', 's', 't'}));
  // The worker waits until this process's read lock is released after idling.
  ASSERT_EQ(ContainerWorker({FPath, "set", "x.txt", "second"}).Wait(), 0);
  EXPECT_EQ(Read(u"x.txt"), std::vector<uint8_t>({'s', 'e', 'c', 'o', 'n', 'd'}));
}

TEST_F(ContainerProcesses, TenReadersAtOnceAndTheEleventhIsBusy) {
  FFile.Open();
  std::vector<std::unique_ptr<ContainerWorker>> readers;
  for (int reader = 0; reader < 10; ++reader) {
    readers.push_back(std::make_unique<ContainerWorker>(std::vector<std::string>{FPath, "hold-read"}));
    ASSERT_TRUE(readers.back()->WaitReady()) << "reader " << reader;
  }
  EXPECT_FALSE(FFile.BeginRead());

  readers.front()->Release();
  EXPECT_EQ(readers.front()->Wait(), 0);
  ASSERT_TRUE(FFile.BeginRead());
  FFile.EndRead();
  for (auto& reader : readers) reader.reset();
}

// The change counter as it is on disk.
uint32_t DiskChangeCounter(const std::string& path) {
  const auto file = TdwOSFile::Open(path, false, TdwOpenDisposition::OpenExisting, TdwShareMode::DenyNone);
  uint8_t bytes[4] = {};
  EXPECT_TRUE(file && file->Read(kTdwHeaderChangeCounter, bytes) == 4);
  return TdwMemory::ReadUInt32(bytes, 0);
}

TEST_F(ContainerProcesses, LockOfAKilledWriterVanishes) {
  FFile.Open();
  const uint32_t counter = DiskChangeCounter(FPath);
  ContainerWorker writer({FPath, "hold-write"});
  ASSERT_TRUE(writer.WaitReady());
  // Raised on disk when the lock was taken, long before any write-back.
  EXPECT_EQ(DiskChangeCounter(FPath), counter + 1);
  EXPECT_FALSE(FFile.BeginWrite());

  writer.Kill();
  EXPECT_EQ(writer.Wait(), -SIGKILL);
  ASSERT_TRUE(FFile.BeginWrite());
  const TdwHandle handle = FFile.CreateFile(u"after.bin");
  const std::vector<uint8_t> bytes(20000, 7);
  EXPECT_EQ(FFile.FileWrite(handle, 0, bytes), 20000);
  FFile.CloseFile(handle);
  FFile.EndWrite();
  EXPECT_EQ(Read(u"after.bin"), bytes);
  EXPECT_EQ(Defects(), std::vector<std::string>());
}

TEST_F(ContainerProcesses, ConcurrentChurnLeavesACleanContainer) {
  std::vector<std::unique_ptr<ContainerWorker>> workers;
  for (int id = 0; id < 4; ++id)
    workers.push_back(std::make_unique<ContainerWorker>(std::vector<std::string>{FPath, "churn", std::to_string(id), "3"}));
  for (auto& worker : workers) EXPECT_EQ(worker->Wait(), 0);
  EXPECT_EQ(Defects(), std::vector<std::string>());
}

TEST_F(ContainerProcesses, WritersKilledAtRandomNeverCrossLinkFiles) {
  std::mt19937 random(static_cast<uint32_t>(getpid()));
  for (int round = 0; round < 4; ++round) {
    ContainerWorker first({FPath, "churn", "a", "30"});
    ContainerWorker second({FPath, "churn", "b", "30"});
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 500));
    first.Kill();
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 200));
    second.Kill();
    first.Wait();
    second.Wait();
    // Dying in the middle may leak tiles; it must never hand one tile to two owners.
    for (const std::string& defect : Defects()) {
      EXPECT_EQ(defect.find("shares tile"), std::string::npos) << defect;
      EXPECT_EQ(defect.find("Two directory entries"), std::string::npos) << defect;
      EXPECT_EQ(defect.find("starts within"), std::string::npos) << defect;
    }
  }
}

TEST_F(ContainerProcesses, ExclusiveOpenKeepsOtherProcessesOut) {
  FFile.SetExclusive(true);
  FFile.Open();
  EXPECT_NE(ContainerWorker({FPath, "set", "x.txt", "refused"}).Wait(), 0);
  FFile.Close();

  FFile.SetExclusive(false);
  ContainerWorker reader({FPath, "hold-read"});
  ASSERT_TRUE(reader.WaitReady());
  FFile.SetExclusive(true);
  EXPECT_THROW(FFile.Open(), EdwCompoundFileError);
  EXPECT_FALSE(FFile.IsOpen());
}

// An exclusive owner takes no byte-range locks: only the share lock keeps others out,
// and a compress that fails must give it back as it was.
TEST_F(ContainerProcesses, AFailedCompressKeepsAnExclusiveContainerExclusive) {
  fs::create_directory(FDir / "Data.tmp.tdbd");  // where the copy would go
  FFile.SetExclusive(true);
  FFile.Open();
  EXPECT_THROW(FFile.Compress(), EdwInOutError);
  EXPECT_NE(ContainerWorker({FPath, "set", "x.txt", "intruder"}).Wait(), 0);
  EXPECT_FALSE(FFile.FileExists(u"x.txt"));
}

// A container that another process takes over right when a file's size is asked for:
// a writer that holds the container until released.
class TBusyAtSizeContainer : public TdwCompoundFileIntf {
public:
  explicit TBusyAtSizeContainer(std::string path) : FPath(std::move(path)) {}
  int64_t GetFileSize(TdwHandle handle) override {
    if (!FHolder) {
      // Waits until this process is idle and has let go of the container.
      FHolder = std::make_unique<ContainerWorker>(std::vector<std::string>{FPath, "hold-write"});
      EXPECT_TRUE(FHolder->WaitReady());
    }
    return TdwCompoundFileIntf::GetFileSize(handle);
  }
  void Release() { FHolder.reset(); }

private:
  std::string FPath;
  std::unique_ptr<ContainerWorker> FHolder;
};

TEST_F(ContainerProcesses, ASizeABusyContainerCannotGiveFailsTheCopy) {
  const std::vector<uint8_t> bytes(3 * 8192 + 5, 0x3C);
  FFile.Open();
  const TdwHandle handle = FFile.CreateFile(u"a.bin");
  ASSERT_EQ(FFile.FileWrite(handle, 0, bytes), static_cast<int64_t>(bytes.size()));
  FFile.CloseFile(handle);
  FFile.Close();

  TBusyAtSizeContainer busy(FPath);
  busy.SetFileName(Utf8ToUtf16(FPath));
  busy.Open();
  EXPECT_FALSE(busy.CopyFile(u"a.bin", u"b.bin"));
  EXPECT_EQ(busy.GetLastError(), 32u);
  busy.Release();

  const fs::path copies = FDir / "copies";
  fs::create_directory(copies);
  TdwOSFileSystem target(copies.u16string());
  try {
    target.CopyFrom(busy, u"", u"");
    ADD_FAILURE() << "a tree copied from a busy container";
  } catch (const EdwInOutError& error) {
    EXPECT_EQ(error.Message(), u"Cannot read source file \"a.bin\".");
  }
  busy.Release();
  busy.Close();
}

TEST_F(ContainerProcesses, CuttingAFileOfABusyContainerFails) {
  FFile.Open();
  const TdwHandle handle = FFile.CreateFile(u"log.bin");
  ASSERT_EQ(FFile.FileWrite(handle, 0, std::vector<uint8_t>(2 * 8192, 1)), 2 * 8192);
  FFile.CloseFile(handle);
  TdwFileSystemTdbStream stream(FFile);
  ASSERT_EQ(stream.Reset(u"log.bin", kTdwAccessReadWrite), 0);

  ContainerWorker holder({FPath, "hold-write"});
  ASSERT_TRUE(holder.WaitReady());
  EXPECT_EQ(stream.Cut(100), -kTdbStreamWriteError);
  holder.Release();
  ASSERT_EQ(holder.Wait(), 0);
  EXPECT_EQ(stream.Size(), 2 * 8192);
  EXPECT_EQ(stream.Cut(100), 0);
  EXPECT_EQ(stream.Size(), 100);
  stream.Close();
}

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

// An upgrade gives up this process's read lock while it tries for the write lock;
// another process may write in that moment. When the upgrade fails, the read
// transaction goes on, and must read what is on disk now.
TEST_F(ContainerProcesses, AFailedUpgradeReadsWhatAnotherProcessWroteMeanwhile) {
  FFile.Open();
  ASSERT_EQ(ContainerWorker({FPath, "set", "x.txt", "old"}).Wait(), 0);
  std::unique_ptr<ContainerWorker> reader;
  BeforeLock atTheWriteLock(kTdwLockAreaEnd - kTdwLockAreaStart, [&] {
    ASSERT_EQ(ContainerWorker({FPath, "set", "x.txt", "written meanwhile"}).Wait(), 0);
    reader = std::make_unique<ContainerWorker>(std::vector<std::string>{FPath, "hold-read"});
    ASSERT_TRUE(reader->WaitReady());
  });

  ASSERT_TRUE(FFile.BeginRead());
  EXPECT_EQ(Read(u"x.txt"), Text("old"));
  atTheWriteLock.Arm();
  EXPECT_FALSE(FFile.BeginWrite());
  ASSERT_TRUE(atTheWriteLock.Done());
  EXPECT_EQ(Read(u"x.txt"), Text("written meanwhile"));
  FFile.EndRead();
  reader->Release();
  EXPECT_EQ(reader->Wait(), 0);
}

// Writing back gives up the write lock before the read lock of a read transaction
// still open is taken back; another process may take the container in between. That
// transaction then waits for its lock again, and nothing else is lost.
TEST_F(ContainerProcesses, AReadLockNotRegainedAfterAWriteBackIsTakenAgainLater) {
  FFile.Open();
  const std::vector<uint8_t> mine(2 * 8192 + 3, 0x6D);
  std::unique_ptr<ContainerWorker> writer;
  BeforeLock atTheReadLock(1, [&] {
    writer = std::make_unique<ContainerWorker>(std::vector<std::string>{FPath, "hold-write"});
    ASSERT_TRUE(writer->WaitReady());
  });

  ASSERT_TRUE(FFile.BeginRead());
  ASSERT_TRUE(FFile.BeginWrite());
  const TdwHandle handle = FFile.CreateFile(u"mine.bin");
  ASSERT_EQ(FFile.FileWrite(handle, 0, mine), static_cast<int64_t>(mine.size()));
  FFile.EndWrite();
  atTheReadLock.Arm();
  FFile.CloseFile(handle);  // the last handle: written back, and the lock given up
  ASSERT_TRUE(atTheReadLock.Done());
  writer->Release();
  ASSERT_EQ(writer->Wait(), 0);

  EXPECT_EQ(Read(u"held.bin").size(), 3u * 8192 + 17);
  EXPECT_EQ(Read(u"mine.bin"), mine);
  FFile.EndRead();
  ASSERT_TRUE(FFile.BeginWrite());
  FFile.EndWrite();
  EXPECT_EQ(Defects(), std::vector<std::string>());
}

// Opened while another object of this process has the container open, the check joins
// that shared container and shares its locks: what another process holds keeps it out.
TEST_F(ContainerProcesses, ACheckThatCannotHaveItsReadTransactionFails) {
  FFile.Open();
  ContainerWorker holder({FPath, "hold-write"});
  ASSERT_TRUE(holder.WaitReady());
  TdwCompoundFileIntf checker;
  checker.SetFileName(Utf8ToUtf16(FPath));
  try {
    checker.PerformCheck({});
    ADD_FAILURE() << "checked without a lock";
  } catch (const EdwCompoundFileError& error) {
    EXPECT_EQ(error.Code(), 32);
  }
  EXPECT_FALSE(checker.IsOpen());
  holder.Release();
  ASSERT_EQ(holder.Wait(), 0);
  EXPECT_EQ(checker.PerformCheck({}), 0);
}

TEST_F(ContainerProcesses, CompressIsRefusedWhileAnotherProcessUsesTheContainer) {
  FFile.Open();
  const TdwHandle handle = FFile.CreateFile(u"a.bin");
  FFile.FileWrite(handle, 0, std::vector<uint8_t>(3 * 8192, 1));
  FFile.CloseFile(handle);
  FFile.Close();
  const auto before = fs::file_size(FPath);

  ContainerWorker reader({FPath, "hold-read"});
  ASSERT_TRUE(reader.WaitReady());
  FFile.Open();
  EXPECT_THROW(FFile.Compress(), EdwCompoundFileError);
  EXPECT_EQ(fs::file_size(FPath), before);
  EXPECT_FALSE(fs::exists(FDir / "Data.tmp.tdbd"));
  reader.Release();
  EXPECT_EQ(reader.Wait(), 0);
  EXPECT_EQ(Read(u"a.bin"), std::vector<uint8_t>(3 * 8192, 1));
}

}  // namespace
}  // namespace lyravox
