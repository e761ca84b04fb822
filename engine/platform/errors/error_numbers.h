#pragma once

#include <cstdint>

namespace lyravox {

// Error numbers at the file interfaces. Callers test them by number, so they are the
// numbers every client of these files has always seen; errno is mapped onto them once,
// in os_file.cpp.
inline constexpr uint32_t kTdwErrorFileNotFound = 2;
inline constexpr uint32_t kTdwErrorPathNotFound = 3;
inline constexpr uint32_t kTdwErrorTooManyOpenFiles = 4;
inline constexpr uint32_t kTdwErrorAccessDenied = 5;
inline constexpr uint32_t kTdwErrorInvalidHandle = 6;
inline constexpr uint32_t kTdwErrorNotSameDevice = 17;
inline constexpr uint32_t kTdwErrorNoMoreFiles = 18;
inline constexpr uint32_t kTdwErrorWriteProtect = 19;
inline constexpr uint32_t kTdwErrorGeneralFailure = 31;
inline constexpr uint32_t kTdwErrorSharingViolation = 32;  // also "busy"
inline constexpr uint32_t kTdwErrorLockViolation = 33;
inline constexpr uint32_t kTdwErrorInvalidParameter = 87;
inline constexpr uint32_t kTdwErrorDiskFull = 112;
inline constexpr uint32_t kTdwErrorInvalidName = 123;
inline constexpr uint32_t kTdwErrorDirectoryNotEmpty = 145;
inline constexpr uint32_t kTdwErrorNotLocked = 158;
inline constexpr uint32_t kTdwErrorAlreadyExists = 183;
inline constexpr uint32_t kTdwErrorNameTooLong = 206;
// Codes of 1000 and above are the engine's own.
inline constexpr uint32_t kTdwErrorNoLockingSupport = 1000;

}  // namespace lyravox
