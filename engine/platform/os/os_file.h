#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/errors/error_numbers.h"

namespace lyravox {

// How an operating-system file is shared with other opens of it, in this process or
// another. Kept with a non-blocking flock on the descriptor: Exclusive takes it
// exclusively, the others shared, so an exclusive open keeps every other open out
// and is kept out by any other open. (Denying only writers cannot be told apart from
// denying nobody with flock; both are shared.)
enum class TdwShareMode { Exclusive, DenyWrite, DenyNone };

enum class TdwOpenDisposition {
  OpenExisting,   // fails with 2 when missing
  CreateAlways,   // creates or truncates
  CreateNew,      // fails with 183 when it exists
};

// The calling thread's last error of this layer, as the file interfaces number them
// (2 not found, 3 path not found, 5 access denied, 6 invalid handle, 32 sharing
// violation, 33 lock violation, 183 already exists, ...). Every failing call below sets
// it; a succeeding call leaves it alone. errno is mapped once, here.
uint32_t TdwGetLastOSError();
void TdwSetLastOSError(uint32_t error);
uint32_t TdwErrorFromErrno(int error);
// The same for a call that named path: a missing file is 2, but 3 when the directory
// that should hold it is missing too.
uint32_t TdwErrorFromErrnoForPath(int error, const std::string& path);
// A short English text for one of those numbers.
std::u16string TdwSystemErrorText(uint32_t error);

// An open operating-system file: a descriptor opened with O_CLOEXEC, positioned I/O
// that never reports a short count as success, and exclusive non-blocking byte-range
// locks that conflict between any two handles (even of one process) and vanish with
// the process.
//
// Only regular files open; a directory, device or pipe is refused with 5.
//
// Exclusive byte-range locks need a descriptor open for writing, yet a reader must be
// able to lock as exclusively as a writer (the container's readers each claim a lock
// byte of their own). So a file opened for reading gets a read-write descriptor when
// the system allows it, and this class refuses every write through it. Where the
// system does not (no write permission, a read-only mount) the descriptor is
// read-only and its locks are shared ones: they still exclude every lock of a
// read-write handle, but not the lock of another such handle. ExclusiveLocks() tells
// which case holds.
//
// One handle is used by one thread at a time; the file systems above serialise it.
class TdwOSFile {
public:
  // nullptr on failure, with TdwGetLastOSError set. path is UTF-8. CreateAlways takes
  // the share lock before it truncates, so a file another open holds exclusively is
  // refused with 32 and left intact.
  static std::unique_ptr<TdwOSFile> Open(const std::string& path, bool write,
                                         TdwOpenDisposition disposition, TdwShareMode share);

  ~TdwOSFile();
  TdwOSFile(const TdwOSFile&) = delete;
  TdwOSFile& operator=(const TdwOSFile&) = delete;

  const std::string& Path() const { return FPath; }
  bool Writable() const { return FWritable; }
  bool ExclusiveLocks() const { return FExclusiveLocks; }
  TdwShareMode ShareMode() const { return FShareMode; }

  // Reads data.size() bytes at pos, looping over partial reads; answers fewer only at
  // the end of the file. -1 on error (87 for a negative position).
  int64_t Read(int64_t pos, std::span<uint8_t> data);
  // Writes all of data at pos or fails with -1; a short write is an error (disk full
  // gives 112), never a success. A handle opened for reading answers 5.
  int64_t Write(int64_t pos, std::span<const uint8_t> data);
  int64_t Size();  // -1 on error
  bool Truncate(int64_t size);  // 5 on a handle opened for reading
  bool Sync();

  // Exclusive, non-blocking lock on [start, start + length). False with 33 when any byte
  // is held through another handle, or when this handle already holds an overlapping
  // range (the kernel would silently merge it; callers count on a refusal). An empty
  // range or one beyond the largest file offset is refused with 87.
  bool LockRange(uint64_t start, uint64_t length);
  // Releases exactly a range this handle locked; false (158) for any other range.
  bool UnlockRange(uint64_t start, uint64_t length);
  // Whether a write lock on the range would be refused (held through another handle).
  // A range held only through this handle is not "elsewhere". When the question
  // cannot be asked (bad range, system error) the answer is true, with the error set,
  // so that nobody takes an unknown range for a free one.
  bool IsRangeLockedElsewhere(uint64_t start, uint64_t length);

  // Changes the share lock, e.g. to Exclusive for work no other open may see; false
  // with 32 when another open is in the way (the old mode is kept then).
  bool ChangeShareMode(TdwShareMode share);

  // Device and inode: two opens of one file agree, whatever path reached it.
  bool SameFileAs(const TdwOSFile& other) const;

private:
  struct PrivateTag {
    explicit PrivateTag() = default;
  };

public:
  // Only Open constructs; the tag keeps everyone else out.
  TdwOSFile(PrivateTag, int descriptor, std::string path, bool writable, bool exclusiveLocks,
            TdwShareMode share, dev_t device, ino_t inode);

private:
  int FDescriptor;
  std::string FPath;
  bool FWritable;
  bool FExclusiveLocks;
  TdwShareMode FShareMode;
  dev_t FDevice;
  ino_t FInode;
  struct Range {
    uint64_t Start;
    uint64_t Length;
  };
  std::vector<Range> FLockedRanges;
};

}  // namespace lyravox
