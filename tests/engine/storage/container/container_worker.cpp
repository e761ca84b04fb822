// A client process of a shared container, driven by the cross-process tests:
//   container_worker FILE increment ROUNDS ID   counter.bin += 1 and a record to log.bin per round
//   container_worker FILE hold-read             holds a read transaction until stdin closes
//   container_worker FILE hold-write            writes held.bin inside a write transaction, holds it until stdin closes
//   container_worker FILE set NAME TEXT         writes member NAME
//   container_worker FILE churn ID SECONDS      creates, grows, truncates, renames and deletes its own members
//   container_worker FILE read NAME POS COUNT   prints up to COUNT bytes of member NAME from POS, in hex
// "ready" on stdout means the transaction is held. Exit code 0 is success.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors/exception.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file.h"

namespace lyravox {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "worker %d: %s\n", static_cast<int>(getpid()), what.c_str());
  std::exit(3);
}

// Begins a transaction, waiting as long as other processes keep the container busy.
void Begin(TdwCompoundFileIntf& file, bool write) {
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (!(write ? file.BeginWrite() : file.BeginRead()))
    if (Clock::now() > deadline) Fail("container stayed busy");
}

std::vector<uint8_t> ReadMember(TdwCompoundFileIntf& file, const std::u16string& name) {
  const TdwHandle handle = file.OpenFile(name, 0);
  if (handle < 0) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetFileSize(handle)));
  if (file.FileRead(handle, 0, bytes) != static_cast<int64_t>(bytes.size())) Fail("short read");
  file.CloseFile(handle);
  return bytes;
}

void WriteMember(TdwCompoundFileIntf& file, const std::u16string& name, const std::vector<uint8_t>& bytes) {
  const TdwHandle handle = file.CreateFile(name);
  if (handle < 0) Fail("cannot create member");
  if (file.FileWrite(handle, 0, bytes) != static_cast<int64_t>(bytes.size())) Fail("short write");
  file.CloseFile(handle);
}

void AppendMember(TdwCompoundFileIntf& file, const std::u16string& name, const std::vector<uint8_t>& bytes) {
  TdwHandle handle = file.OpenFile(name, 0);
  if (handle < 0) handle = file.CreateFile(name);
  if (handle < 0) Fail("cannot open member");
  if (file.FileWrite(handle, file.GetFileSize(handle), bytes) != static_cast<int64_t>(bytes.size()))
    Fail("short append");
  file.CloseFile(handle);
}

void Increment(TdwCompoundFileIntf& file, int rounds, const std::string& id) {
  for (int round = 0; round < rounds; ++round) {
    Begin(file, true);
    std::vector<uint8_t> counter = ReadMember(file, u"counter.bin");
    uint64_t value = 0;
    if (counter.size() == 8) std::memcpy(&value, counter.data(), 8);
    ++value;
    counter.resize(8);
    std::memcpy(counter.data(), &value, 8);
    WriteMember(file, u"counter.bin", counter);
    char record[16] = {};
    std::snprintf(record, sizeof record, "%s:%d", id.c_str(), round);
    AppendMember(file, u"log.bin", std::vector<uint8_t>(record, record + 16));
    file.EndWrite();
  }
}

void Hold(TdwCompoundFileIntf& file, bool write) {
  Begin(file, write);
  if (write) WriteMember(file, u"held.bin", std::vector<uint8_t>(3 * 8192 + 17, 0x5A));
  std::printf("ready\n");
  std::fflush(stdout);
  char byte;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
  if (write)
    file.EndWrite();
  else
    file.EndRead();
}

std::vector<uint8_t> Content(uint32_t seed, size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t index = 0; index < size; ++index) bytes[index] = static_cast<uint8_t>((seed * 31 + index * 13) >> 2);
  return bytes;
}

void Churn(TdwCompoundFileIntf& file, const std::string& id, int seconds) {
  std::mt19937 random(static_cast<uint32_t>(getpid()));
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  const auto name = [&](int k) { return Utf8ToUtf16("w" + id + "_" + std::to_string(k) + ".bin"); };
  std::vector<std::vector<uint8_t>> expected(4);
  std::vector<bool> exists(4, false);
  while (Clock::now() < deadline) {
    const int k = static_cast<int>(random() % 4);
    Begin(file, true);
    switch (random() % 5) {
      case 0:
      case 1: {  // create or replace
        expected[k] = Content(random(), random() % (5 * 8192));
        WriteMember(file, name(k), expected[k]);
        exists[k] = true;
        break;
      }
      case 2: {  // grow or truncate
        if (!exists[k]) break;
        const TdwHandle handle = file.OpenFile(name(k), 0);
        const size_t size = random() % (6 * 8192);
        file.SetFileSize(handle, static_cast<int64_t>(size));
        file.CloseFile(handle);
        expected[k].resize(size, 0);
        break;
      }
      case 3:  // delete
        if (exists[k] && !file.DeleteFile(name(k))) Fail("cannot delete");
        exists[k] = false;
        break;
      case 4:  // rename away and back
        if (!exists[k]) break;
        if (!file.RenameFile(name(k), name(k) + u".tmp") || !file.RenameFile(name(k) + u".tmp", name(k)))
          Fail("cannot rename");
        break;
    }
    file.EndWrite();
    Begin(file, false);
    for (int member = 0; member < 4; ++member)
      if (exists[member] && ReadMember(file, name(member)) != expected[member]) Fail("content differs");
    file.EndRead();
  }
}

int Run(int argc, char** argv) {
  if (argc < 3) Fail("usage: container_worker FILE COMMAND ...");
  TdwCompoundFileIntf file;
  file.SetFileName(Utf8ToUtf16(argv[1]));
  file.Open();
  const std::string command = argv[2];
  if (command == "increment" && argc == 5)
    Increment(file, std::stoi(argv[3]), argv[4]);
  else if (command == "hold-read" || command == "hold-write")
    Hold(file, command == "hold-write");
  else if (command == "set" && argc == 5) {
    Begin(file, true);
    WriteMember(file, Utf8ToUtf16(argv[3]), std::vector<uint8_t>(argv[4], argv[4] + std::strlen(argv[4])));
    file.EndWrite();
  } else if (command == "churn" && argc == 5) {
    Churn(file, argv[3], std::stoi(argv[4]));
  } else if (command == "read" && argc == 6) {
    Begin(file, false);
    const TdwHandle handle = file.OpenFile(Utf8ToUtf16(argv[3]), 0);
    if (handle < 0) Fail("cannot open member");
    std::vector<uint8_t> bytes(std::stoul(argv[5]));
    const int64_t count = file.FileRead(handle, std::stoll(argv[4]), bytes);
    if (count < 0) Fail("cannot read member");
    file.CloseFile(handle);
    file.EndRead();
    for (int64_t index = 0; index < count; ++index) std::printf("%02x", bytes[static_cast<size_t>(index)]);
    std::printf("\n");
  } else {
    Fail("unknown command " + command);
  }
  file.Close();
  return 0;
}

}  // namespace
}  // namespace lyravox

int main(int argc, char** argv) {
  try {
    return lyravox::Run(argc, argv);
  } catch (const lyravox::EdwException& error) {
    lyravox::Fail(error.what());
  } catch (const std::exception& error) {
    lyravox::Fail(error.what());
  }
}
