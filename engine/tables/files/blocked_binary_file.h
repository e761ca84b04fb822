#pragma once

// TTdbBlockedBinaryFile: the common ground of a table's memo and blob files. The file
// is an array of equal blocks; block 0 is the header (next free block, last block in
// use, block size, little-endian), every other block starts with the 32-bit link to
// the next block of its chain (-1 ends a chain; only the low 28 bits of a link count).
// A value is one chain, and a record holds the number of its first block. Freed chains
// form the free list, which always ends in the first never-used block.
//
// Every block but the header is enciphered as a whole with the table's encryption;
// the header stays in the clear, because its block size must be known before a block
// can be deciphered. The storage therefore carries no cryptor of its own.
//
// Nothing read from the file is trusted: every chain walk stays inside the blocks in
// use, stops at a block seen before, and checks that the chain ends where its value
// does. A chain or free list that breaks these rules marks the file damaged and raises
// error 112 (memo) or 113 (blob); a damaged file still reads what is sound, and every
// write is refused until the table is repaired. Failures of the page cache become
// error 2 (reading) or 3 (writing), an exhausted block range error 156. Every error
// carries the table name (SetTableName; by default the file name without extension).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "storage/cache/client_storage.h"
#include "storage/cache/storage_page_site.h"
#include "storage/crypto/encryption.h"

namespace lyravox {

// One block as the consistency check sees it. Record and Field are left at -1 for the
// caller that knows which record refers to which chain.
struct TTdbBlockInfo {
  int32_t Size = 0;         // bytes of the value the block holds
  int32_t NextBlock = -1;   // the link (low 28 bits), -1 at a chain's end
  int32_t Record = -1;
  int32_t Field = -1;
  bool LastBlock = false;   // the value ends in this block
};

enum class TTdbBlockIssueKind : uint8_t {
  FreeListBroken,     // the free list leaves the blocks in use or meets itself
  LinkOutOfRange,     // a chain links outside the blocks in use
  SharedBlock,        // a block belongs to two chains
  RunsIntoFreeList,   // a chain continues into a free block
  Cycle,              // a chain comes back to itself, or blocks link in a ring no value starts
};

struct TTdbBlockIssue {
  int32_t Block;
  TTdbBlockIssueKind Kind;
  friend bool operator==(const TTdbBlockIssue&, const TTdbBlockIssue&) = default;
};

class TTdbBlockedBinaryFile {
public:
  // Blocks are numbered below this: a link to block 0x0FFFFFFF would read as a
  // chain's end.
  static constexpr int32_t kMaxBlockCount = 0x0FFFFFFF;
  // Smallest and largest block size: a block must hold a link, a size and content, and
  // be a page size of the cache (a divisor of 8192 or whole tiles).
  static constexpr int32_t kMinBlockSize = 16;
  static constexpr int32_t kMaxBlockSize = 65536;

  virtual ~TTdbBlockedBinaryFile();
  TTdbBlockedBinaryFile(const TTdbBlockedBinaryFile&) = delete;
  TTdbBlockedBinaryFile& operator=(const TTdbBlockedBinaryFile&) = delete;

  // Whether blocks of this size can be stored.
  static bool IsValidBlockSize(int64_t blockSize);

  // --- properties ------------------------------------------------------------------------
  int16_t Version() const { return FVersion; }
  void SetVersion(int16_t version) { FVersion = version; }
  // The table's encryption; null or TTdbNoEncryption for none. Not owned: it must
  // outlive the file's use.
  TTdbEncryption* Encryption() const { return FEncryption; }
  void SetEncryption(TTdbEncryption* encryption) { FEncryption = encryption; }
  int32_t BlockSize() const { return FBlockSize; }
  // The size of the blocks of the next NewFile (0: 4096); ETdbEngine 49 for a size
  // that cannot be stored, or while open. Ignored by a file of fixed block size.
  void SetBlockSize(int32_t blockSize);
  bool FixedBlockSize() const { return FFixedBlockSize; }
  bool Damaged() const { return FDamaged; }
  // The file's bytes as the page cache holds them (whole tiles); 0 while closed.
  int64_t FileSize() const;
  int32_t NextBlock() const { return FNextBlock; }
  int32_t LastBlock() const { return FLastBlock; }
  const std::u16string& TableName() const { return FTableName; }
  void SetTableName(std::u16string tableName) { FTableName = std::move(tableName); }
  TTdbClientStorage& Storage() const { return *FStorage; }
  bool IsOpen() const;

  // --- values ----------------------------------------------------------------------------
  // The value whose chain starts at blockIdx; empty for 0.
  virtual std::string ReadString(int32_t blockIdx) = 0;
  // Frees the chain at blockIdx (unless 0), writes the value and answers its first
  // block, or 0 for an empty value.
  virtual int32_t WriteString(int32_t blockIdx, std::string_view value) = 0;
  // Walks the free list and every chain; 0 when sound, else the negated damage code
  // (the file is then marked damaged) with the problems found in issues. A file
  // whose block size cannot be used answers the damage code and no issue.
  virtual int16_t Check(std::vector<TTdbBlockIssue>& issues);

  // The blocks of the value at blockIdx in chain order (none for 0).
  std::vector<int32_t> ChainOf(int32_t blockIdx);
  // Pushes the value's chain onto the free list.
  void FreeChain(int32_t blockIdx);
  // Copies one value of another file of the same kind; answers its first block here.
  int32_t CopyFrom(TTdbBlockedBinaryFile& other, int32_t blockIdx);
  // Every block as the check sees it, indexed by block number up to the last block
  // the file holds (entry 0 is the header; its NextBlock is the free list's start).
  std::vector<TTdbBlockInfo> CreateBlockList();

  // --- the file --------------------------------------------------------------------------
  // Takes the encryption, the block size settings and the damage flag.
  void Assign(const TTdbBlockedBinaryFile& other);
  // Creates the file (emptied if it exists) with only its header block.
  void NewFile();
  // 0, or -2 when the file cannot be opened (the table reports 31 or 111). A header
  // that does not fit the file opens it damaged.
  int16_t Open(bool readOnly, bool exclusive);
  void Close();
  // Back to the header block alone.
  void Empty();
  void Flush();
  // Throws unwritten changes away and reads the header again.
  void Undo();
  // Reads the header again after another process changed the file.
  void Update();
  void UpdateDir();

protected:
  // The storage is named after the file and not open.
  TTdbBlockedBinaryFile(std::unique_ptr<TTdbClientStorage> storage, bool fixedBlockSize, int32_t blockSize);

  // What a walk does after a block: go on along the link, end the value here, or stop
  // reading because the caller has what it needs.
  enum class TChainStep : uint8_t { Continue, End, Stop };
  using TChainVisitor = std::function<TChainStep(int32_t blockNo, std::span<const uint8_t> block)>;
  // Receives the content of each block of a value in order; answers false to stop.
  using TContentSink = std::function<bool(int32_t blockNo, std::span<const uint8_t> content)>;

  // Follows links from first, handing each block (deciphered, link included) to visit.
  // A link out of range, a block seen twice, a chain that ends before its value does,
  // and (from level 5) a value that ends before its chain does raise the damage error.
  void WalkLinks(int32_t first, const TChainVisitor& visit);
  // Walks the value at first (not 0) to its end, or until sink answers false.
  virtual void WalkValue(int32_t first, const TContentSink& sink) = 0;
  // One block for the check, from its deciphered bytes.
  virtual TTdbBlockInfo DescribeBlock(std::span<const uint8_t> block) const = 0;
  // 112 (memo) or 113 (blob).
  virtual int16_t DamageCode() const = 0;

  // Marks the file damaged and raises the damage error.
  [[noreturn]] void RaiseDamaged();
  // Raises engine error code naming the table.
  [[noreturn]] void Raise(int16_t code) const;
  // A link as it is followed: its low 28 bits.
  static int32_t LinkTarget(int32_t link) { return link & kMaxBlockCount; }
  static bool IsChainEnd(int32_t link) { return LinkTarget(link) == kMaxBlockCount; }
  static int32_t GetInt32(std::span<const uint8_t> bytes, size_t offset);
  static void PutInt32(std::span<uint8_t> bytes, size_t offset, int32_t value);
  // The most content bytes a value can have in this file: a stored size beyond is
  // damage, and nothing that large is ever allocated.
  int64_t MaxValueBytes() const;
  // Runs f, turning a failure of the page cache, or a call on a closed file, into
  // error code (2 or 3).
  void Guarded(int16_t code, const std::function<void()>& f);

  // Writing a value: BeginWrite refuses a damaged or read-only file; the writer fills
  // WorkBlock() behind the link and calls AllocateBlock for each block, saying how many
  // of its bytes (link included) it filled, the rest being written as zeros; EndWrite
  // rewrites the header. AbortWrite (on a failure in between) restores the state of
  // the free list as the header still has it.
  void BeginWrite();
  std::span<uint8_t> WorkBlock() { return FWorkBlock; }
  int32_t AllocateBlock(bool last, size_t used);
  void EndWrite();
  void AbortWrite() noexcept;
  // Frees blockIdx (when > 0), then writes a value through fill inside
  // BeginWrite/EndWrite; answers the first block.
  int32_t WriteValue(int32_t blockIdx, bool empty, const std::function<int32_t()>& fill);

private:
  // Deciphered copy of a block in use, in FTempBlock.
  std::span<uint8_t> ReadBlock(int32_t blockNo);
  // A block in use to read: where it lies in the cache when it is stored in the clear,
  // else its deciphered copy. Valid until the next block is read or written.
  std::span<const uint8_t> ViewBlock(int32_t blockNo);
  void WriteBlock(int32_t blockNo, std::span<const uint8_t> plain);
  bool IsBlockInUse(int64_t blockNo) const;
  void FreeChainUnguarded(int32_t blockIdx);
  void WriteHeader();
  // Reads the header through the page cache and checks it against the file.
  void ReadHeader();
  void TakeHeader(int32_t nextBlock, int32_t lastBlock);
  void RequireOpen() const;
  void ReleaseOpenState() noexcept;

  std::unique_ptr<TTdbClientStorage> FStorage;
  std::unique_ptr<TTdbStoragePageSite> FPage;
  TTdbEncryption* FEncryption = nullptr;
  bool FFixedBlockSize;
  int32_t FBlockSize;
  int16_t FVersion = 6;
  int32_t FNextBlock = 1;
  int32_t FLastBlock = 0;
  bool FDamaged = false;
  // The block size in the header cannot be used: no block can be read.
  bool FUnreadable = false;
  std::vector<uint8_t> FWorkBlock;
  std::vector<uint8_t> FTempBlock;
  std::u16string FTableName;
  // The free list as the header has it while a value is being written, and the blocks
  // that value took so far.
  int32_t FSavedNextBlock = 0;
  int32_t FSavedLastBlock = 0;
  std::unordered_set<int32_t> FWriteBlocks;
};

}  // namespace lyravox
