// Arbitrary bytes opened as a memo or blob file and walked: every block taken as the
// start of a value and read in every way the file offers, the block list and Check,
// then a few writes, rewrites and frees and a flush. A damaged file must answer error
// 112 or 113 (or 2 when its bytes cannot be had); it must never crash, hang or touch
// memory it does not own. What must hold besides surviving: a value that reads reads
// the same through every call (lengths agree with the text), and a value written
// without an error reads back exactly.
//
// The first input byte chooses the file: bit 0 a blob file (else a memo file), bit 1
// table level 4 (else 6), bit 2 enciphered with a fixed fast-cipher key. The rest is
// the file.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "invariant.h"
#include "platform/text/utf16.h"
#include "storage/cache/client_storage.h"
#include "storage/cache/page_manager.h"
#include "storage/crypto/fast_encryption.h"
#include "storage/files/os_file_system.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"
#include "tables/files/blob_file.h"
#include "tables/files/memo_file.h"

namespace {

using lyravox::ETdbEngine;
using lyravox::TTdbBlobFile;
using lyravox::TTdbBlockedBinaryFile;
using lyravox::TTdbMemoFile;

// Larger inputs only make one run slower: a few dozen blocks hold every shape of damage.
constexpr size_t kMaxInput = 64 << 10;
// Values started from the first blocks only: every walk may cross the whole file.
constexpr int32_t kMaxStarts = 48;
constexpr int32_t kClient = 1;
constexpr uint32_t kKey = 0x5EED5EED;

using lyravox::fuzz::Check;

// Runs a call that may meet damage; answers whether it succeeded. Any error but the
// engine's expected ones is a finding.
template <class F>
bool Try(F&& f) {
  try {
    f();
    return true;
  } catch (const ETdbEngine& error) {
    const int code = error.Code();
    Check(code == lyravox::kTdbErrorFileRead || code == lyravox::kTdbErrorFileWrite ||
              code == lyravox::kTdbErrorMemoDamaged || code == lyravox::kTdbErrorBlobDamaged ||
              code == lyravox::kTdbErrorMemoBlobTooLarge,
          "only read, write, damage and size errors come out");
    return false;
  }
}

void ReadMemos(TTdbMemoFile& memo, int32_t block) {
  std::string text;
  int32_t length = -1;
  if (Try([&] { text = memo.ReadString(block); }) && Try([&] { length = memo.CalcMemoLength(block); }))
    Check(length == static_cast<int32_t>(text.size()), "CalcMemoLength counts what ReadString yields");
  std::string part;
  if (Try([&] { part = memo.ReadMemo(block, 100, true); })) {
    Check(part.size() <= 100, "ReadMemo keeps to its limit");
    Check(part.find_first_of("\r\n") == std::string::npos, "a suppressed line break reads as a space");
  }
}

void ReadBlobs(TTdbBlobFile& blob, int32_t block) {
  std::string value;
  int32_t length = -1;
  if (Try([&] { value = blob.ReadString(block); }) && Try([&] { length = blob.CalcBlobLength(block); }))
    Check(length == static_cast<int32_t>(value.size()), "CalcBlobLength is the size ReadString reads");
  Try([&] { blob.ReadBlobType(block); });
  std::u16string wide;
  if (Try([&] { wide = blob.ReadWideString(block); }) && length >= 0)
    Check(wide.size() == static_cast<size_t>(length) / 2, "a UTF-16 memo has half as many characters");
}

void WriteAndReadBack(TTdbBlockedBinaryFile& file, int32_t oldValue, const std::string& value) {
  int32_t ref = 0;
  if (!Try([&] { ref = file.WriteString(oldValue, value); })) return;
  std::string back;
  Check(Try([&] { back = file.ReadString(ref); }), "a value just written reads");
  Check(back == value, "a value just written reads back exactly");
}

void Exercise(const std::string& dir, const std::string& name, uint8_t selector) {
  lyravox::TTdbPageManager manager;
  manager.RegisterClient(kClient, 4096);
  lyravox::TdwOSFileSystem fileSystem(lyravox::Utf8ToUtf16(dir));
  auto storage = std::make_unique<lyravox::TTdbClientStorage>(manager, fileSystem, kClient);
  storage->SetName(lyravox::Utf8ToUtf16(name));
  const bool isBlob = (selector & 1) != 0;
  std::unique_ptr<TTdbBlockedBinaryFile> file;
  if (isBlob)
    file = std::make_unique<TTdbBlobFile>(std::move(storage));
  else
    file = std::make_unique<TTdbMemoFile>(std::move(storage));
  lyravox::TTdbFastEncryption cipher(kKey);
  if ((selector & 4) != 0) file->SetEncryption(&cipher);
  file->SetVersion((selector & 2) != 0 ? 4 : 6);
  if (file->Open(false, false) != 0) return;

  const auto list = file->CreateBlockList();
  const auto starts = static_cast<int32_t>(std::min<size_t>(list.size(), kMaxStarts));
  for (int32_t block = 0; block < starts; ++block) {
    Try([&] { file->ChainOf(block); });
    if (isBlob)
      ReadBlobs(static_cast<TTdbBlobFile&>(*file), block);
    else
      ReadMemos(static_cast<TTdbMemoFile&>(*file), block);
  }
  std::vector<lyravox::TTdbBlockIssue> issues;
  const int16_t checked = file->Check(issues);
  Check(checked != 0 || issues.empty(), "Check names no problem when it succeeds");
  Check(issues.empty() || (checked != 0 && file->Damaged()), "a problem Check names fails it and marks damage");

  // Writing into whatever the file holds: errors are fine, damage to memory is not.
  WriteAndReadBack(*file, 0, "short");
  WriteAndReadBack(*file, 0, std::string(700, 'm') + "-" + std::string(300, 'n'));
  WriteAndReadBack(*file, 1, std::string(1200, 'r'));
  Try([&] { file->FreeChain(2); });
  WriteAndReadBack(*file, 0, std::string(500, 'f'));
  Try([&] { file->Flush(); });
  Try([&] { file->Close(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  const std::string& dir = lyravox::fuzz::ScratchDir("lyravox_memo_blob_fuzz_");
  const std::string name = (data[0] & 1) != 0 ? "fuzz.tdbb" : "fuzz.tdbm";
  lyravox::fuzz::WriteOsFile(dir + "/" + name, data + 1, size - 1);
  lyravox::fuzz::AnswerEngineErrors([&] { Exercise(dir, name, data[0]); });
  return 0;
}
