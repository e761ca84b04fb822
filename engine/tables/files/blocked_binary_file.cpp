/*
 * Keeps a file of equal-sized blocks on the pages of a client storage. Block 0 is the header: the
 * free-list head at 0, the last block in use at 4, the block size at 8. Every other block starts
 * with a 4-byte link. Values are chains of blocks that subclasses walk through WalkValue and
 * describe through DescribeBlock. A freed chain is pushed onto the free list as a whole. A write
 * goes through WriteValue, which saves the header state, lets the subclass take blocks from
 * AllocateBlock and restores the state if it fails. Damage found while reading sets FDamaged,
 * which makes BeginWrite refuse every later write.
 */
#include "tables/files/blocked_binary_file.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "storage/cache/page_geometry.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

namespace {

// The table's name as the errors show it: the file name without folder and extension.
std::u16string TableNameOf(const std::u16string& fileName) {
  // Both separators are searched, so "dir/orders.tdbb" and "dir\orders.tdbb" both give "orders".
  const size_t slash = fileName.find_last_of(u"/\\");
  std::u16string name = slash == std::u16string::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = name.find_last_of(u'.');
  // dot > 0 keeps a name that is only an extension, such as ".tdbb", whole.
  if (dot != std::u16string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

TTdbBlockedBinaryFile::TTdbBlockedBinaryFile(std::unique_ptr<TTdbClientStorage> storage, bool fixedBlockSize,
                                             int32_t blockSize)
    : FStorage(std::move(storage)),
      FFixedBlockSize(fixedBlockSize),
      FBlockSize(blockSize),
      FTableName(TableNameOf(FStorage->Name())) {}

TTdbBlockedBinaryFile::~TTdbBlockedBinaryFile() {
  // The storage's own close writes what is still dirty or throws it away.
  FPage.reset();
}

bool TTdbBlockedBinaryFile::IsValidBlockSize(int64_t blockSize) {
  // A block is one page of the storage, so the size must also be a page size the storage accepts.
  return blockSize >= kMinBlockSize && blockSize <= kMaxBlockSize && TdbIsValidPageSize(blockSize);
}

void TTdbBlockedBinaryFile::SetBlockSize(int32_t blockSize) {
  // A fixed-size file ignores the call; 0 asks for 4096.
  if (FFixedBlockSize) return;
  if (blockSize == 0) blockSize = 4096;
  // The size cannot change while open, because the pages and buffers already hold the old size.
  if (IsOpen() || !IsValidBlockSize(blockSize)) throw ETdbEngine(kTdbErrorInvalidParameter, u"BlockSize");
  FBlockSize = blockSize;
}

int64_t TTdbBlockedBinaryFile::FileSize() const { return FStorage->IsOpen() ? FStorage->Size() : 0; }

// The page site exists only between a successful Open or NewFile and Close.
bool TTdbBlockedBinaryFile::IsOpen() const { return FPage != nullptr && FStorage->IsOpen(); }

// --- errors and guards -------------------------------------------------------------------

void TTdbBlockedBinaryFile::Raise(int16_t code) const { throw ETdbEngine(code, {FTableName}); }

// The flag is set before the throw, so BeginWrite refuses later writes even when the error is
// caught.
void TTdbBlockedBinaryFile::RaiseDamaged() {
  FDamaged = true;
  Raise(DamageCode());
}

void TTdbBlockedBinaryFile::RequireOpen() const {
  if (!IsOpen()) Raise(kTdbErrorFileRead);
}

// Engine errors and out-of-memory pass through unchanged. Any other standard exception, or a
// closed file, becomes `code` with the table's name.
void TTdbBlockedBinaryFile::Guarded(int16_t code, const std::function<void()>& f) {
  try {
    if (!IsOpen()) Raise(code);
    f();
  } catch (const ETdbEngine&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // The page cache's own text says what failed; the table shows its own error.
    Raise(code);
  }
}

// --- blocks ------------------------------------------------------------------------------

int32_t TTdbBlockedBinaryFile::GetInt32(std::span<const uint8_t> bytes, size_t offset) {
  // Little-endian: bytes 01 00 00 00 give 1, and FF FF FF FF give -1.
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
                              static_cast<uint32_t>(bytes[offset + 2]) << 16 |
                              static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

void TTdbBlockedBinaryFile::PutInt32(std::span<uint8_t> bytes, size_t offset, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

bool TTdbBlockedBinaryFile::IsBlockInUse(int64_t blockNo) const {
  // Block 0 is the header and never holds a value. The page-count bound keeps a damaged header
  // from reaching past the storage's end.
  return !FUnreadable && blockNo >= 1 && blockNo <= FLastBlock && blockNo < FStorage->PageCount();
}

int64_t TTdbBlockedBinaryFile::MaxValueBytes() const {
  // The bound on any value's size, since each block holds at most blockSize - 4 content bytes.
  // With FLastBlock 3 and 4096-byte blocks it is 3 * 4092 = 12276, computed in 64 bits so it
  // cannot overflow.
  if (FUnreadable || FLastBlock <= 0) return 0;
  return int64_t{FLastBlock} * (FBlockSize - 4);
}

// Answers a writable, decrypted copy in FTempBlock; the next ReadBlock, or a ViewBlock on an
// encrypted file, overwrites it.
std::span<uint8_t> TTdbBlockedBinaryFile::ReadBlock(int32_t blockNo) {
  if (!IsBlockInUse(blockNo)) RaiseDamaged();
  FPage->LoadPage(blockNo);
  FPage->CopyTo(0, FTempBlock, 0, FBlockSize);
  if (FEncryption != nullptr) FEncryption->DecryptBlock(FTempBlock.data(), FTempBlock.size());
  return FTempBlock;
}

std::span<const uint8_t> TTdbBlockedBinaryFile::ViewBlock(int32_t blockNo) {
  // Page memory would hold ciphertext, so encrypted files go through the decrypted copy.
  if (FEncryption != nullptr) return ReadBlock(blockNo);
  if (!IsBlockInUse(blockNo)) RaiseDamaged();
  FPage->LoadPage(blockNo);
  // Points into the page site's memory, valid only until another page is loaded.
  return FPage->Memory().first(static_cast<size_t>(FBlockSize));
}

void TTdbBlockedBinaryFile::WriteBlock(int32_t blockNo, std::span<const uint8_t> plain) {
  // A block past the storage's end is created rather than loaded.
  if (blockNo >= FStorage->PageCount())
    FPage->InitPage(blockNo);
  else
    FPage->LoadPage(blockNo);
  FPage->CopyFrom(plain, 0, 0, FBlockSize);
  if (FEncryption != nullptr) {
    // Enciphered where it lies, so that no second copy of the value is made.
    const std::span<uint8_t> memory = FPage->Memory();
    FEncryption->EncryptBlock(memory.data(), static_cast<size_t>(FBlockSize));
    FPage->Modify();
  }
}

void TTdbBlockedBinaryFile::WalkLinks(int32_t first, const TChainVisitor& visit) {
  // A chain longer than the blocks in use goes round in a circle. Counting steps finds
  // that without keeping a set of the blocks seen, which would cost an allocation per
  // block on every read.
  int64_t stepsLeft = std::max<int64_t>(FLastBlock, 0);
  int32_t block = first;
  for (;;) {
    // The post-decrement tests the count before lowering it, so exactly stepsLeft blocks are
    // allowed.
    if (!IsBlockInUse(block) || stepsLeft-- == 0) RaiseDamaged();
    const std::span<const uint8_t> bytes = ViewBlock(block);
    const int32_t link = GetInt32(bytes, 0);
    const TChainStep step = visit(block, bytes);
    if (step == TChainStep::Stop) return;
    if (step == TChainStep::End) {
      // From level 5 on a chain is freed along its links, so one that goes on past
      // its value would take another value's blocks with it.
      if (FVersion >= 5 && !IsChainEnd(link)) RaiseDamaged();
      return;
    }
    // A chain end reached while the visitor still wants more means the chain is shorter than its
    // value.
    if (IsChainEnd(link)) RaiseDamaged();
    block = LinkTarget(link);
  }
}

// --- the header --------------------------------------------------------------------------

void TTdbBlockedBinaryFile::WriteHeader() {
  // A new file has no page 0 to load yet.
  if (FStorage->PageCount() < 1)
    FPage->InitPage(0);
  else
    FPage->LoadPage(0);
  FPage->WriteInt32(0, FNextBlock);
  FPage->WriteInt32(4, FLastBlock);
  FPage->WriteInt32(8, FBlockSize);
}

void TTdbBlockedBinaryFile::ReadHeader() {
  // Without a block size no page can be read; Open has already set the empty state.
  if (FUnreadable) return;
  // A file without even a header page counts as damaged and empty.
  if (FStorage->PageCount() < 1) {
    FDamaged = true;
    FNextBlock = 1;
    FLastBlock = 0;
    return;
  }
  FPage->LoadPage(0);
  TakeHeader(FPage->ReadInt32(0), FPage->ReadInt32(4));
}

void TTdbBlockedBinaryFile::TakeHeader(int32_t nextBlock, int32_t lastBlock) {
  FNextBlock = nextBlock;
  FLastBlock = lastBlock;
  // If the header claims block 10 but the storage holds 6 pages, FLastBlock becomes 5 and the file
  // is marked damaged.
  if (lastBlock < 0 || lastBlock >= kMaxBlockCount || lastBlock >= FStorage->PageCount()) {
    // Only the blocks the file holds can be read; the rest is gone.
    FLastBlock = static_cast<int32_t>(std::clamp<int64_t>(lastBlock, 0, FStorage->PageCount() - 1));
    FDamaged = true;
    return;
  }
  // A negative next block only says that no chain has been freed yet.
  if (nextBlock < 0)
    FNextBlock = lastBlock + 1;
  else if (nextBlock == 0 || nextBlock > lastBlock + 1)
    FDamaged = true;
}

// --- the file ----------------------------------------------------------------------------

void TTdbBlockedBinaryFile::Assign(const TTdbBlockedBinaryFile& other) {
  FEncryption = other.FEncryption;
  // The size is taken only when both files may choose theirs.
  if (!FFixedBlockSize && !other.FFixedBlockSize) FBlockSize = other.FBlockSize;
  FDamaged = other.FDamaged;
}

void TTdbBlockedBinaryFile::ReleaseOpenState() noexcept {
  FPage.reset();
  FWorkBlock.clear();
  FTempBlock.clear();
}

void TTdbBlockedBinaryFile::NewFile() {
  if (IsOpen()) Raise(kTdbErrorFileWrite);
  try {
    FStorage->SetPageSize(FBlockSize);
    FStorage->NewStorage();
    FPage = FStorage->CreatePageSite();
    FDamaged = false;
    FUnreadable = false;
    FWorkBlock.assign(static_cast<size_t>(FBlockSize), 0);
    FTempBlock.assign(static_cast<size_t>(FBlockSize), 0);
    FNextBlock = 1;
    FLastBlock = 0;
    FPage->InitPage(0);
    const std::span<uint8_t> header = FPage->Memory();
    // Zeroed so that the header page's bytes past the 12 written are defined.
    std::fill(header.begin(), header.end(), uint8_t{0});
    WriteHeader();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    ReleaseOpenState();
    if (FStorage->IsOpen()) FStorage->Close();
    Raise(kTdbErrorFileWrite);
  }
}

int16_t TTdbBlockedBinaryFile::Open(bool readOnly, bool exclusive) {
  // -2 answers both an already open file and a storage that fails to open; 0 is success.
  if (IsOpen()) return -2;
  FDamaged = false;
  FUnreadable = false;
  try {
    if (FFixedBlockSize) FStorage->SetPageSize(FBlockSize);
    FStorage->Open(readOnly, exclusive);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return -2;
  }
  try {
    std::array<uint8_t, 12> header{};
    // Read directly, before any page site exists, because the page size depends on what is read.
    const int64_t got = FStorage->ReadDirect(0, header);
    if (got < 0) throw ETdbEngine(kTdbErrorFileRead, {FTableName});
    if (!FFixedBlockSize) {
      // A header shorter than 12 bytes gives 0, which IsValidBlockSize rejects, so the file opens
      // unreadable.
      const int32_t stored = got >= 12 ? GetInt32(header, 8) : 0;
      FBlockSize = stored;
      // Without a usable block size no block can be found: the file opens damaged and
      // every value answers the damage error.
      if (!IsValidBlockSize(stored)) FDamaged = FUnreadable = true;
    }
    // The storage's page size follows the stored block size only when that size is valid.
    if (!FUnreadable && FStorage->PageSize() != FBlockSize) FStorage->SetPageSize(FBlockSize);
    FPage = FStorage->CreatePageSite();
    if (FUnreadable) {
      FNextBlock = 1;
      FLastBlock = 0;
    } else {
      FWorkBlock.assign(static_cast<size_t>(FBlockSize), 0);
      FTempBlock.assign(static_cast<size_t>(FBlockSize), 0);
      ReadHeader();
    }
    return 0;
  } catch (const std::bad_alloc&) {
    ReleaseOpenState();
    FStorage->Close();
    throw;
  } catch (const std::exception&) {
    ReleaseOpenState();
    try {
      FStorage->Close();
    } catch (const std::exception&) {
    }
    return -2;
  }
}

void TTdbBlockedBinaryFile::Close() {
  // Already closed storage only needs the buffers and page site dropped.
  if (!FStorage->IsOpen()) {
    ReleaseOpenState();
    return;
  }
  // The page site is dropped before the storage closes under it.
  ReleaseOpenState();
  try {
    FStorage->Close();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    Raise(kTdbErrorFileWrite);
  }
}

void TTdbBlockedBinaryFile::Empty() {
  Guarded(kTdbErrorFileWrite, [&] {
    // Refuses a read-only storage; an unreadable file is refused because no block size is known to
    // rebuild it.
    if (FStorage->ReadOnly()) Raise(kTdbErrorNoWriteAccess);
    if (FUnreadable) RaiseDamaged();
    // Only the header page stays. Damage is cleared because no chain is left to be wrong.
    FStorage->SetPageCount(1);
    FNextBlock = 1;
    FLastBlock = 0;
    FDamaged = false;
    WriteHeader();
  });
}

void TTdbBlockedBinaryFile::Flush() {
  Guarded(kTdbErrorFileWrite, [&] { FStorage->Flush(); });
}

void TTdbBlockedBinaryFile::Undo() {
  Guarded(kTdbErrorFileRead, [&] {
    FStorage->Undo();
    // The storage's state changed under the file, so the cached header values are reloaded.
    ReadHeader();
  });
}

void TTdbBlockedBinaryFile::Update() {
  Guarded(kTdbErrorFileRead, [&] {
    FStorage->Invalidate();
    ReadHeader();
  });
}

void TTdbBlockedBinaryFile::UpdateDir() {
  Guarded(kTdbErrorFileWrite, [&] { FStorage->UpdateDir(); });
}

// --- writing -----------------------------------------------------------------------------

void TTdbBlockedBinaryFile::BeginWrite() {
  RequireOpen();
  if (FStorage->ReadOnly()) Raise(kTdbErrorNoWriteAccess);
  // A damaged file takes no writes, so a broken free list is never extended.
  if (FDamaged) Raise(DamageCode());
}

int32_t TTdbBlockedBinaryFile::AllocateBlock(bool last, size_t used) {
  int32_t block = 0;
  int32_t link = -1;
  // A free-list head past FLastBlock means the list is empty: append. With FLastBlock 5, a block
  // that is not last becomes 6 and links to 7, which the next call appends.
  if (FNextBlock < 0 || FNextBlock > FLastBlock) {
    if (FLastBlock + 1 >= kMaxBlockCount) Raise(kTdbErrorMemoBlobTooLarge);
    block = FLastBlock + 1;
    link = last ? -1 : FLastBlock + 2;
    FLastBlock = block;
    FNextBlock = block + 1;
  } else {
    block = FNextBlock;
    // A free block's link is the next free block.
    const int32_t nextFree = GetInt32(ViewBlock(block), 0);
    // Recorded before the test, so a block that links to itself is caught.
    FWriteBlocks.insert(block);
    // A free list that leaves the blocks in use, or comes back to a block this value
    // already took, would hand one block out twice.
    if (nextFree <= 0 || nextFree > FLastBlock + 1 || FWriteBlocks.contains(nextFree)) {
      // Pointing the head past the end first means the header no longer leads into the broken
      // list. AbortWrite keeps this because FDamaged is set.
      FNextBlock = FLastBlock + 1;
      RaiseDamaged();
    }
    link = last ? -1 : nextFree;
    FNextBlock = nextFree;
  }
  // A last block gets the link -1.
  PutInt32(FWorkBlock, 0, link);
  // What the writer left of an earlier block behind its bytes never reaches the file.
  std::fill(FWorkBlock.begin() + static_cast<std::ptrdiff_t>(std::min(used, FWorkBlock.size())), FWorkBlock.end(),
            uint8_t{0});
  WriteBlock(block, FWorkBlock);
  return block;
}

void TTdbBlockedBinaryFile::EndWrite() {
  // The header is written once per value, not once per block.
  WriteHeader();
  FWriteBlocks.clear();
}

void TTdbBlockedBinaryFile::AbortWrite() noexcept {
  // The blocks written so far are a prefix of the free list (each one links to the
  // block the list continued with), so the header's old state still holds. A damaged
  // free list keeps the reset the allocation made.
  if (!FDamaged) {
    FNextBlock = FSavedNextBlock;
    FLastBlock = FSavedLastBlock;
  }
  FWriteBlocks.clear();
  std::fill(FWorkBlock.begin(), FWorkBlock.end(), uint8_t{0});
}

// The old chain is freed before the state is saved, so the new value can reuse its blocks. An
// abort therefore leaves the old chain freed and the value gone.
int32_t TTdbBlockedBinaryFile::WriteValue(int32_t blockIdx, bool empty, const std::function<int32_t()>& fill) {
  int32_t first = 0;
  Guarded(kTdbErrorFileWrite, [&] {
    BeginWrite();
    if (blockIdx != 0) FreeChainUnguarded(blockIdx);
    if (empty) return;
    FSavedNextBlock = FNextBlock;
    FSavedLastBlock = FLastBlock;
    FWriteBlocks.clear();
    std::fill(FWorkBlock.begin(), FWorkBlock.end(), uint8_t{0});
    try {
      // `fill` must take every block through AllocateBlock and answer the first one.
      first = fill();
      EndWrite();
    } catch (...) {
      AbortWrite();
      throw;
    }
  });
  return first;
}

// --- chains ------------------------------------------------------------------------------

std::vector<int32_t> TTdbBlockedBinaryFile::ChainOf(int32_t blockIdx) {
  std::vector<int32_t> blocks;
  if (blockIdx == 0) return blocks;
  Guarded(kTdbErrorFileRead, [&] {
    WalkValue(blockIdx, [&](int32_t blockNo, std::span<const uint8_t>) {
      blocks.push_back(blockNo);
      return true;
    });
  });
  return blocks;
}

// Walks to the chain's last block, links it to the current free-list head and makes the chain's
// first block the new head. This costs one walk and one block write, whatever the length.
void TTdbBlockedBinaryFile::FreeChainUnguarded(int32_t blockIdx) {
  int32_t lastBlock = 0;
  WalkValue(blockIdx, [&](int32_t blockNo, std::span<const uint8_t>) {
    lastBlock = blockNo;
    return true;
  });
  // A negative or out-of-range head is normalised to lastBlock + 1, the empty list.
  if (FNextBlock < 0 || FNextBlock > FLastBlock + 1) FNextBlock = FLastBlock + 1;
  // ReadBlock, not ViewBlock, because the link is changed in a writable copy.
  const std::span<uint8_t> bytes = ReadBlock(lastBlock);
  PutInt32(bytes, 0, FNextBlock);
  WriteBlock(lastBlock, bytes);
  FNextBlock = blockIdx;
  // The header is written at once, so the file stays consistent even if the caller's write then
  // fails.
  WriteHeader();
}

void TTdbBlockedBinaryFile::FreeChain(int32_t blockIdx) {
  if (blockIdx == 0) return;
  Guarded(kTdbErrorFileWrite, [&] {
    BeginWrite();
    FreeChainUnguarded(blockIdx);
  });
}

int32_t TTdbBlockedBinaryFile::CopyFrom(TTdbBlockedBinaryFile& other, int32_t blockIdx) {
  // Copies through a full read into memory and answers the new chain's first block in this file.
  return WriteString(0, other.ReadString(blockIdx));
}

// --- the check ---------------------------------------------------------------------------

std::vector<TTdbBlockInfo> TTdbBlockedBinaryFile::CreateBlockList() {
  std::vector<TTdbBlockInfo> list;
  Guarded(kTdbErrorFileRead, [&] {
    // Only blocks the file holds: a damaged header may claim far more.
    const int64_t readable = FUnreadable ? 0 : std::min<int64_t>(FLastBlock, FStorage->PageCount() - 1);
    list.resize(static_cast<size_t>(std::max<int64_t>(readable, 0) + 1));
    // Entry 0 carries the free-list head for Check.
    list[0].NextBlock = FNextBlock;
    for (int32_t block = 1; block <= readable; ++block) list[static_cast<size_t>(block)] = DescribeBlock(ViewBlock(block));
  });
  return list;
}

int16_t TTdbBlockedBinaryFile::Check(std::vector<TTdbBlockIssue>& issues) {
  issues.clear();
  const std::vector<TTdbBlockInfo> list = CreateBlockList();
  // No block size means no blocks to check; the negative damage code comes without issues.
  if (FUnreadable) return static_cast<int16_t>(-DamageCode());
  const auto count = static_cast<int32_t>(list.size());
  const auto inRange = [&](int32_t block) { return block >= 1 && block < count; };
  constexpr int32_t kFree = -1;
  // 0: not reached yet; kFree: on the free list; else the first block of its chain.
  std::vector<int32_t> owner(list.size(), 0);

  // The free list is followed from FNextBlock to the lastBlock + 1 sentinel. A block out of range
  // or seen twice ends it, reported at the block before, which is 0 when the head itself is bad.
  for (int32_t block = FNextBlock, previous = 0; block != FLastBlock + 1;) {
    if (!inRange(block) || owner[static_cast<size_t>(block)] != 0) {
      issues.push_back({previous, TTdbBlockIssueKind::FreeListBroken});
      break;
    }
    owner[static_cast<size_t>(block)] = kFree;
    previous = block;
    block = list[static_cast<size_t>(block)].NextBlock;
  }

  // A chain starts where no other value's block leads.
  std::vector<int32_t> incoming(list.size(), 0);
  for (int32_t block = 1; block < count; ++block) {
    const TTdbBlockInfo& info = list[static_cast<size_t>(block)];
    if (owner[static_cast<size_t>(block)] != kFree && !info.LastBlock && inRange(info.NextBlock))
      ++incoming[static_cast<size_t>(info.NextBlock)];
  }
  // Claims each block for `head` until the chain ends. It stops at a free block, at a block
  // already owned (a Cycle when its own head owns it, else a SharedBlock) or at a link out of
  // range.
  const auto walk = [&](int32_t head) {
    for (int32_t block = head;;) {
      int32_t& own = owner[static_cast<size_t>(block)];
      if (own == kFree) {
        issues.push_back({block, TTdbBlockIssueKind::RunsIntoFreeList});
        return;
      }
      if (own != 0) {
        issues.push_back({block, own == head ? TTdbBlockIssueKind::Cycle : TTdbBlockIssueKind::SharedBlock});
        return;
      }
      own = head;
      const TTdbBlockInfo& info = list[static_cast<size_t>(block)];
      if (info.LastBlock) return;
      if (!inRange(info.NextBlock)) {
        issues.push_back({block, TTdbBlockIssueKind::LinkOutOfRange});
        return;
      }
      block = info.NextBlock;
    }
  };
  // Chains are walked from their true heads first, so a block shared by two chains is reported on
  // the second instead of being taken as a head.
  for (int32_t block = 1; block < count; ++block)
    if (owner[static_cast<size_t>(block)] == 0 && incoming[static_cast<size_t>(block)] == 0) walk(block);
  // What is left is only reached from inside a ring of blocks.
  for (int32_t block = 1; block < count; ++block)
    if (owner[static_cast<size_t>(block)] == 0) walk(block);

  // Any issue marks the file damaged, so writes are refused until Empty clears it.
  if (issues.empty()) return 0;
  FDamaged = true;
  return static_cast<int16_t>(-DamageCode());
}

}  // namespace lyravox
