/*
 * Wraps a POSIX descriptor as a TdwOSFile and keeps the thread's last error of this layer. Open
 * tries a read-write descriptor first and falls back to read-only for readers. It then checks that
 * the target is a regular file, clears O_NONBLOCK, takes the flock share lock and truncates only
 * after that. Read and Write loop over pread and pwrite, and Write, Truncate and LockRange ask the
 * test hook before touching the file. Byte-range locks are open-file-description locks mirrored in
 * FLockedRanges, so overlaps within one handle are refused and unlocking needs an exact match.
 */
#include "platform/os/os_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <utility>

#include "platform/os/os_file_hook.h"
#include "platform/text/utf16.h"

namespace lyravox {
namespace {

// One value per thread, so a failure on one thread never shows up in another's TdwGetLastOSError;
// success never clears it.
thread_local uint32_t lastOSError = 0;

// Every range check compares against this, so casting an offset to off_t never turns it negative.
constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

// Returns false so that callers can write "return SetError(...)" in functions answering bool.
bool SetError(uint32_t error) {
  lastOSError = error;
  return false;
}

// Must run before anything else that can change errno; Open calls it before close for that reason.
bool SetErrnoError() { return SetError(TdwErrorFromErrno(errno)); }

// Whether [start, start + length) can be handed to the kernel: fcntl reads a length
// of 0 as "to the end of the file and beyond", and offsets are signed.
bool IsValidRange(uint64_t start, uint64_t length) {
  // The subtraction runs only once start <= kMaxOffset holds, so it cannot wrap. For example,
  // start = kMaxOffset with length 1 leaves 0 of room and is refused.
  return length > 0 && start <= kMaxOffset && length <= kMaxOffset - start;
}

bool Overlaps(uint64_t start1, uint64_t length1, uint64_t start2, uint64_t length2) {
  // Half-open ranges: [0,4) and [4,8) give 0 < 8 but 4 < 4 is false, so they do not overlap. The
  // sums must not wrap, which IsValidRange ensures for every range LockRange accepts.
  return start1 < start2 + length2 && start2 < start1 + length1;
}

struct flock RangeLock(short type, uint64_t start, uint64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(start);
  lock.l_len = static_cast<off_t>(length);
  // Offsets count from the start of the file because l_whence is SEEK_SET.
  lock.l_pid = 0;  // open-file-description locks insist on it
  return lock;
}

// Retries only on EINTR; any other failure leaves errno for the caller to map.
int FcntlRetrying(int descriptor, int command, struct flock* lock) {
  int result;
  do {
    result = fcntl(descriptor, command, lock);
  } while (result < 0 && errno == EINTR);
  return result;
}

int FlockRetrying(int descriptor, int operation) {
  int result;
  do {
    result = flock(descriptor, operation);
  } while (result < 0 && errno == EINTR);
  return result;
}

int FlockOperation(TdwShareMode share) {
  // LOCK_NB turns a conflict into EWOULDBLOCK, mapped to a sharing violation, instead of a wait.
  // DenyWrite and DenyNone both become LOCK_SH.
  return (share == TdwShareMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
}

// The mode matters only when O_CREAT creates the file, and the umask trims it.
int OpenRetrying(const char* path, int flags) {
  int descriptor;
  do {
    descriptor = open(path, flags, 0666);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

}  // namespace

uint32_t TdwGetLastOSError() { return lastOSError; }

void TdwSetLastOSError(uint32_t error) { lastOSError = error; }

// 0 maps to 0, and any errno not listed collapses into the general failure.
uint32_t TdwErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return 0;
    case ENOENT:
      return kTdwErrorFileNotFound;
    case ENOTDIR:
      return kTdwErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTdwErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kTdwErrorAccessDenied;
    case EBADF:
      return kTdwErrorInvalidHandle;
    case EXDEV:
      return kTdwErrorNotSameDevice;
    case EROFS:
      return kTdwErrorWriteProtect;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:  // a share lock held by another open
      return kTdwErrorSharingViolation;
    case EINVAL:
      return kTdwErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT:
      return kTdwErrorDiskFull;
    case ENOTEMPTY:
      return kTdwErrorDirectoryNotEmpty;
    case EEXIST:
      return kTdwErrorAlreadyExists;
    case ENAMETOOLONG:
      return kTdwErrorNameTooLong;
    default:
      return kTdwErrorGeneralFailure;
  }
}

uint32_t TdwErrorFromErrnoForPath(int error, const std::string& path) {
  if (error != ENOENT) return TdwErrorFromErrno(error);
  // The caller's question is whether the name or its directory is missing; the
  // kernel answers ENOENT for both.
  const size_t slash = path.find_last_of('/');
  // A bare name is looked up in the working directory, so only the file itself can be missing.
  if (slash == std::string::npos) return kTdwErrorFileNotFound;  // the working directory exists
  // "/a/b/c" gives the parent "/a/b"; "/c" has its slash at 0 and gives "/".
  const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat status {};
  // A parent that is missing or is not a directory means the path itself is not found.
  if (stat(parent.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return kTdwErrorPathNotFound;
  return kTdwErrorFileNotFound;
}

std::u16string TdwSystemErrorText(uint32_t error) {
  const char* text = nullptr;
  switch (error) {
    case 0: text = "No error."; break;
    case kTdwErrorFileNotFound: text = "File not found."; break;
    case kTdwErrorPathNotFound: text = "Path not found."; break;
    case kTdwErrorTooManyOpenFiles: text = "Too many open files."; break;
    case kTdwErrorAccessDenied: text = "Access denied."; break;
    case kTdwErrorInvalidHandle: text = "Invalid file handle."; break;
    case kTdwErrorNotSameDevice: text = "Cannot move the file to another device."; break;
    case kTdwErrorNoMoreFiles: text = "No more matching files."; break;
    case kTdwErrorWriteProtect: text = "The storage is read-only."; break;
    case kTdwErrorGeneralFailure: text = "The operating system reported a failure."; break;
    case kTdwErrorSharingViolation: text = "The file is in use by another open (sharing violation)."; break;
    case kTdwErrorLockViolation: text = "Part of the file is locked by another open (lock violation)."; break;
    case kTdwErrorInvalidParameter: text = "Invalid parameter."; break;
    case kTdwErrorDiskFull: text = "The disk is full."; break;
    case kTdwErrorInvalidName: text = "Invalid file name."; break;
    case kTdwErrorDirectoryNotEmpty: text = "The directory is not empty."; break;
    case kTdwErrorNotLocked: text = "The range is not locked."; break;
    case kTdwErrorAlreadyExists: text = "The file already exists."; break;
    case kTdwErrorNameTooLong: text = "The file name is too long."; break;
    default: break;
  }
  if (text != nullptr) return Utf8ToUtf16(text);
  // Unknown numbers still get a text, such as "System error 999".
  char fallback[32];
  std::snprintf(fallback, sizeof fallback, "System error %u", error);
  return Utf8ToUtf16(fallback);
}

std::unique_ptr<TdwOSFile> TdwOSFile::Open(const std::string& path, bool write,
                                           TdwOpenDisposition disposition,
                                           TdwShareMode share) {
  // c_str() would end the name at an embedded NUL, so such a path is refused before open sees it.
  if (path.empty() || path.find('\0') != std::string::npos) {
    SetError(kTdwErrorInvalidName);
    return nullptr;
  }
  // O_NONBLOCK keeps the open of a named pipe from waiting for a writer; it is refused
  // below anyway. O_TRUNC is never passed: truncating before the share lock is taken
  // would wipe a file another open holds exclusively.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // O_CREAT without O_TRUNC; the truncation waits until the share lock is held.
  if (disposition == TdwOpenDisposition::CreateAlways) flags |= O_CREAT;
  if (disposition == TdwOpenDisposition::CreateNew) flags |= O_CREAT | O_EXCL;

  bool exclusiveLocks = true;
  // Readers try read-write first too, because F_WRLCK needs a descriptor open for writing.
  int descriptor = OpenRetrying(path.c_str(), flags | O_RDWR);
  // Only readers retry, and only on permission-like errors; a missing file or directory fails here
  // at once.
  if (descriptor < 0 && !write &&
      (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY ||
       errno == EISDIR)) {
    exclusiveLocks = false;
    // A read-only descriptor makes LockRange take F_RDLCK locks later.
    descriptor = OpenRetrying(path.c_str(), flags | O_RDONLY);
  }
  if (descriptor < 0) {
    SetError(TdwErrorFromErrnoForPath(errno, path));
    return nullptr;
  }

  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    SetErrnoError();
    close(descriptor);
    return nullptr;
  }
  // A directory reached through the EISDIR fallback ends up here and gets 5.
  if (!S_ISREG(status.st_mode)) {
    SetError(5);
    close(descriptor);
    return nullptr;
  }
  // With O_NONBLOCK cleared, later I/O blocks normally. A conflicting flock then fails with
  // EWOULDBLOCK, which maps to 32.
  const int statusFlags = fcntl(descriptor, F_GETFL);
  if (statusFlags < 0 || fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK) < 0 ||
      FlockRetrying(descriptor, FlockOperation(share)) != 0) {
    SetErrnoError();
    close(descriptor);
    return nullptr;
  }
  // Truncating only after flock succeeded means an exclusive open elsewhere stops this call before
  // any data is lost.
  if (disposition == TdwOpenDisposition::CreateAlways && ftruncate(descriptor, 0) != 0) {
    SetErrnoError();
    close(descriptor);
    return nullptr;
  }
  return std::make_unique<TdwOSFile>(PrivateTag{}, descriptor, path, write, exclusiveLocks,
                                     share, status.st_dev, status.st_ino);
}

TdwOSFile::TdwOSFile(PrivateTag, int descriptor, std::string path, bool writable,
                     bool exclusiveLocks, TdwShareMode share, dev_t device, ino_t inode)
    : FDescriptor(descriptor),
      FPath(std::move(path)),
      FWritable(writable),
      FExclusiveLocks(exclusiveLocks),
      FShareMode(share),
      FDevice(device),
      FInode(inode) {}

TdwOSFile::~TdwOSFile() {
  // Closing drops the share lock and every byte-range lock of this description. The
  // descriptor is gone even when close reports an error, so it is not retried.
  close(FDescriptor);
}

int64_t TdwOSFile::Read(int64_t pos, std::span<uint8_t> data) {
  // pos is tested first so the cast is meaningful; then pos + size must fit in off_t, so every pos
  // + done below does too.
  if (pos < 0 || data.size() > kMaxOffset - static_cast<uint64_t>(pos)) {
    SetError(kTdwErrorInvalidParameter);
    return -1;
  }
  size_t done = 0;
  // EINTR retries without advancing, and 0 ends the loop early. For example, reading 8 bytes at 6
  // from a 10-byte file returns 4.
  while (done < data.size()) {
    const ssize_t got = pread(FDescriptor, data.data() + done, data.size() - done,
                              static_cast<off_t>(pos + static_cast<int64_t>(done)));
    if (got < 0) {
      if (errno == EINTR) continue;
      SetErrnoError();
      return -1;
    }
    if (got == 0) break;  // end of file
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

int64_t TdwOSFile::Write(int64_t pos, std::span<const uint8_t> data) {
  // Writability is checked before the range and the hook, so a read-only handle never consults the
  // hook.
  if (!FWritable) {
    SetError(5);
    return -1;
  }
  if (pos < 0 || data.size() > kMaxOffset - static_cast<uint64_t>(pos)) {
    SetError(kTdwErrorInvalidParameter);
    return -1;
  }
  // The hook is asked once for the whole request before any byte is written, so a refusal leaves
  // the file untouched.
  if (!TdwOSFileHookAllows(TdwOSFileOperation::Write, FPath, pos, static_cast<int64_t>(data.size()))) {
    SetError(kTdwErrorGeneralFailure);
    return -1;
  }
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t put = pwrite(FDescriptor, data.data() + done, data.size() - done,
                               static_cast<off_t>(pos + static_cast<int64_t>(done)));
    if (put < 0) {
      if (errno == EINTR) continue;
      SetErrnoError();
      return -1;
    }
    if (put == 0) {
      // No progress without an error: the kernel found no room.
      SetError(kTdwErrorDiskFull);
      return -1;
    }
    // If a later pwrite fails, -1 is returned although the bytes already written stay in the file.
    done += static_cast<size_t>(put);
  }
  return static_cast<int64_t>(done);
}

int64_t TdwOSFile::Size() {
  struct stat status {};
  if (fstat(FDescriptor, &status) != 0) {
    SetErrnoError();
    return -1;
  }
  // fstat reports the current size, including growth through other handles.
  return status.st_size;
}

bool TdwOSFile::Truncate(int64_t size) {
  if (!FWritable) return SetError(5);
  if (size < 0) return SetError(kTdwErrorInvalidParameter);
  if (!TdwOSFileHookAllows(TdwOSFileOperation::Truncate, FPath, size, 0)) return SetError(kTdwErrorGeneralFailure);
  int result;
  do {
    result = ftruncate(FDescriptor, static_cast<off_t>(size));
  } while (result < 0 && errno == EINTR);
  // Succeeds with true; otherwise SetErrnoError stores the mapped error and yields false.
  return result == 0 || SetErrnoError();
}

bool TdwOSFile::Sync() { return fsync(FDescriptor) == 0 || SetErrnoError(); }

bool TdwOSFile::LockRange(uint64_t start, uint64_t length) {
  // Validation comes first so that the sums in Overlaps below cannot wrap.
  if (!IsValidRange(start, length)) return SetError(kTdwErrorInvalidParameter);
  for (const Range& held : FLockedRanges) {
    // Holding [10,30) and asking for start 15, length 5: 15 < 30 and 10 < 20, so the request is
    // refused with 33 before the kernel is asked.
    if (Overlaps(start, length, held.Start, held.Length)) return SetError(33);
  }
  if (!TdwOSFileHookAllows(TdwOSFileOperation::LockRange, FPath, static_cast<int64_t>(start),
                           static_cast<int64_t>(length)))
    return SetError(kTdwErrorLockViolation);
  // Only a read-write descriptor gets write locks; a read-only one gets shared read locks.
  struct flock lock = RangeLock(FExclusiveLocks ? F_WRLCK : F_RDLCK, start, length);
  if (FcntlRetrying(FDescriptor, F_OFD_SETLK, &lock) != 0) {
    // F_OFD_SETLK reports a conflicting lock as EAGAIN or EACCES, and both become 33; other
    // failures go through the errno mapping.
    if (errno == EAGAIN || errno == EACCES) return SetError(33);
    return SetErrnoError();
  }
  // A range is recorded only after the kernel granted it, so the list mirrors what this
  // description holds.
  FLockedRanges.push_back({start, length});
  return true;
}

bool TdwOSFile::UnlockRange(uint64_t start, uint64_t length) {
  for (auto held = FLockedRanges.begin(); held != FLockedRanges.end(); ++held) {
    // Both start and length must match; unlocking start 10, length 5 of a held start 10, length 20
    // finds nothing and ends with 158.
    if (held->Start != start || held->Length != length) continue;
    struct flock lock = RangeLock(F_UNLCK, start, length);
    // If the kernel refuses, the entry stays listed, so the range still counts as held.
    if (FcntlRetrying(FDescriptor, F_OFD_SETLK, &lock) != 0) return SetErrnoError();
    FLockedRanges.erase(held);
    return true;
  }
  return SetError(kTdwErrorNotLocked);
}

bool TdwOSFile::IsRangeLockedElsewhere(uint64_t start, uint64_t length) {
  if (!IsValidRange(start, length)) {
    SetError(kTdwErrorInvalidParameter);
    return true;
  }
  // A write-lock probe conflicts with any lock of another description, shared or exclusive. Locks
  // of this description never conflict with it.
  struct flock lock = RangeLock(F_WRLCK, start, length);
  if (FcntlRetrying(FDescriptor, F_OFD_GETLK, &lock) != 0) {
    SetErrnoError();
    return true;
  }
  // When nothing conflicts, the kernel sets l_type to F_UNLCK; otherwise it describes the
  // conflicting lock.
  return lock.l_type != F_UNLCK;
}

bool TdwOSFile::ChangeShareMode(TdwShareMode share) {
  // DenyWrite and DenyNone share LOCK_SH, so moving between them changes only FShareMode, with no
  // system call.
  const bool wasExclusive = FShareMode == TdwShareMode::Exclusive;
  const bool toExclusive = share == TdwShareMode::Exclusive;
  if (wasExclusive != toExclusive) {
    if (FlockRetrying(FDescriptor, FlockOperation(share)) != 0) {
      const uint32_t error = TdwErrorFromErrno(errno);
      // The kernel drops the old lock before it tries the new one, so a refused
      // conversion has to take the old one back. Only a shared lock can be lost this
      // way, and taking it again fails only if every other open closed and a new
      // exclusive one arrived in between; then this open is unshared until it closes.
      FlockRetrying(FDescriptor, FlockOperation(FShareMode));
      return SetError(error);
    }
  }
  FShareMode = share;
  return true;
}

bool TdwOSFile::SameFileAs(const TdwOSFile& other) const {
  // Compares the values fstat gave at Open, so opens through hard links or symbolic links of one
  // file compare equal.
  return FDevice == other.FDevice && FInode == other.FInode;
}

}  // namespace lyravox
