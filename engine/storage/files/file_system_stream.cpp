/*
 * Wraps one handle of a TdwFileSystem as a positioned byte stream. The constructor either opens or
 * creates the named file and turns a failure into an exception chosen by the system's last error,
 * while CreateFromHandle adopts a handle that is already open. Reads and writes pass the stream's
 * own position to the file system and advance it by the bytes moved, and Seek only changes that
 * position. Byte-range locks go straight to the file system with [start, end) bounds from EndOf,
 * and the destructor closes the handle.
 */
#include "storage/files/file_system_stream.h"

#include <limits>
#include <string>

#include "platform/text/utf16.h"
#include "storage/files/file_system_errors.h"

namespace lyravox {
namespace {

// Builds before, then the name in double quotes, a full stop and the reason: before "Cannot open
// file " and name /d/a give Cannot open file "/d/a". followed by the reason.
std::u16string QuotedWithReason(const char16_t* before, std::u16string_view name,
                                std::u16string_view reason) {
  std::u16string text(before);
  text += u'"';
  text += name;
  text += u"\". ";
  text += reason;
  return text;
}

// The end of [startPos, startPos + length). A range that is empty, negative or beyond
// the largest offset ends where it starts, which every file system refuses as a range.
int64_t EndOf(int64_t startPos, int64_t length) {
  if (length <= 0 || startPos > std::numeric_limits<int64_t>::max() - length) return startPos;
  return startPos + length;
}

}  // namespace

TdwFileSystemStream::TdwFileSystemStream(std::u16string_view fileName, uint32_t mode,
                                         TdwFileSystem& fileSystem)
    : FFileName(fileName), FFileSystem(fileSystem) {
  // Only the exact value kTdwStreamCreate creates. Any other value is passed to OpenFile as an
  // access and sharing mode.
  if (mode == kTdwStreamCreate) {
    FHandle = FFileSystem.CreateFile(FFileName);
    // A non-negative handle is success. On failure the last error is read first, before
    // ExpandFileName and GetErrorMessage run.
    if (FHandle >= 0) return;
    const uint32_t error = FFileSystem.GetLastError();
    const std::u16string message =
        QuotedWithReason(u"Cannot create file ", FFileSystem.ExpandFileName(FFileName),
                         TdwFileSystem::GetErrorMessage(error));
    // EdwFileAlreadyExistsError derives from EdwCreateError, so a handler for EdwCreateError
    // catches both.
    if (error == kTdwErrorAlreadyExists) throw EdwFileAlreadyExistsError(message);
    throw EdwCreateError(message);
  }
  FHandle = FFileSystem.OpenFile(FFileName, mode);
  if (FHandle >= 0) return;
  const uint32_t error = FFileSystem.GetLastError();
  const std::u16string message =
      QuotedWithReason(u"Cannot open file ", FFileSystem.ExpandFileName(FFileName),
                       TdwFileSystem::GetErrorMessage(error));
  // EdwFileNotFoundError derives from EdwOpenError, so a handler for EdwOpenError catches both.
  if (error == kTdwErrorFileNotFound) throw EdwFileNotFoundError(message);
  throw EdwOpenError(message);
}

// Public only so that make_unique can reach it. The private PrivateTag keeps callers outside the
// class from calling it, so every adopted handle passes the check in CreateFromHandle.
TdwFileSystemStream::TdwFileSystemStream(PrivateTag, TdwHandle handle,
                                         TdwFileSystem& fileSystem)
    : FHandle(handle), FFileSystem(fileSystem) {}

std::unique_ptr<TdwFileSystemStream> TdwFileSystemStream::CreateFromHandle(
    TdwHandle handle, TdwFileSystem& fileSystem) {
  if (!TdwFileSystem::IsValidHandle(handle))
    throw EdwStreamError(u"Cannot make a stream of an invalid file handle.");
  return std::make_unique<TdwFileSystemStream>(PrivateTag{}, handle, fileSystem);
}

// A constructor that throws never gets here, so only handles that were opened or adopted are
// closed.
TdwFileSystemStream::~TdwFileSystemStream() {
  if (!TdwFileSystem::IsValidHandle(FHandle)) return;
  try {
    FFileSystem.CloseFile(FHandle);
  } catch (...) {
    // A destructor has nowhere to report to; the handle is gone either way.
  }
}

int64_t TdwFileSystemStream::Read(std::span<uint8_t> data) {
  const int64_t count = FFileSystem.FileRead(FHandle, FPosition, data);
  // A zero or negative count leaves the position where it was, so a failed read can be retried at
  // the same offset.
  if (count > 0) FPosition += count;
  return count;
}

int64_t TdwFileSystemStream::Write(std::span<const uint8_t> data) {
  const int64_t count = FFileSystem.FileWrite(FHandle, FPosition, data);
  if (count > 0) FPosition += count;
  return count;
}

// A short read, including zero bytes at end of file, throws. The message names FFileName as it was
// given, not expanded.
void TdwFileSystemStream::ReadBuffer(std::span<uint8_t> data) {
  if (Read(data) != static_cast<int64_t>(data.size()))
    throw EdwStreamError(QuotedWithReason(u"Cannot read from file ", FFileName,
                                          TdwFileSystem::GetErrorMessage(
                                              FFileSystem.GetLastError())));
}

void TdwFileSystemStream::WriteBuffer(std::span<const uint8_t> data) {
  if (Write(data) != static_cast<int64_t>(data.size()))
    throw EdwStreamError(QuotedWithReason(u"Cannot write to file ", FFileName,
                                          TdwFileSystem::GetErrorMessage(
                                              FFileSystem.GetLastError())));
}

// Example: at position 10, Seek(-20, Current) gives from 10 and a target of -10, so the answer is
// -1 and the position stays 10. Seek(0, End) on a 300-byte file gives 300. A target past the
// largest int64 is refused the same way.
int64_t TdwFileSystemStream::Seek(int64_t offset, TdwSeekOrigin origin) {
  int64_t from = 0;
  if (origin == TdwSeekOrigin::Current) from = FPosition;
  if (origin == TdwSeekOrigin::End) from = Size();
  if ((offset < 0 && from + offset < 0) ||
      (offset > 0 && from > std::numeric_limits<int64_t>::max() - offset))
    return -1;
  FPosition = from + offset;
  return FPosition;
}

int64_t TdwFileSystemStream::Size() { return FFileSystem.GetFileSize(FHandle); }

bool TdwFileSystemStream::LockRange(int64_t startPos, int64_t length, bool forWrite) {
  // A length of zero or less becomes end == start. TdwOSFileSystem answers that with -1, so the
  // call ends in the exception below.
  const int32_t result = FFileSystem.LockFile(FHandle, startPos, EndOf(startPos, length), forWrite);
  if (result == 1) return true;
  if (result == 0) return false;
  std::u16string message = u"Cannot lock storage \"" + FFileName + u"\"; error code = ";
  // The last error is written as a decimal number.
  message += Utf8ToUtf16(std::to_string(FFileSystem.GetLastError()));
  throw EdwStreamError(message);
}

void TdwFileSystemStream::UnlockRange(int64_t startPos, int64_t length, bool forWrite) {
  // Nothing is answered, so a failed unlock passes unnoticed.
  FFileSystem.UnlockFile(FHandle, startPos, EndOf(startPos, length), forWrite);
}

bool TdwFileSystemStream::IsRangeLocked(int64_t startPos, int64_t length) {
  const int64_t endPos = EndOf(startPos, length);
  // Probes with a write lock, the strictest kind. Any answer but 1, an error included, counts as
  // locked, and only a granted probe is released.
  if (FFileSystem.LockFile(FHandle, startPos, endPos, true) != 1) return true;
  FFileSystem.UnlockFile(FHandle, startPos, endPos, true);
  return false;
}

}  // namespace lyravox
