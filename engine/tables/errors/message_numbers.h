/*
 * Gives each engine error that the code raises by name a fixed positive number. A failing function
 * answers the number negated, and TdbCheck turns it back into an ETdbEngine of the same number,
 * whose text comes from TdbMessageTemplate. Every number here lies within 1..kTdbMaxMessageCode.
 * The unknown-error code 52 and the non-critical code 9999 are defined with the exception type
 * instead.
 */
#pragma once

// Numbers of the engine errors raised by name in the code (their texts are in the
// message table).

#include <cstdint>

namespace lyravox {

// The list runs from 2 to 191 with gaps; a number that is absent here is never raised by name
// through these constants.
inline constexpr int16_t kTdbErrorFileRead = 2;
// TTdbServices::SetLogLevel records this code, with the log path as its argument, when the log
// file cannot be created.
inline constexpr int16_t kTdbErrorFileWrite = 3;
inline constexpr int16_t kTdbErrorNoSuitableIndex = 6;
inline constexpr int16_t kTdbErrorIndexDataTooLarge = 11;
// TTdbServices::Record stores this code but does not log it, because searches end with it as a
// normal outcome.
inline constexpr int16_t kTdbErrorRecordNotFound = 19;
inline constexpr int16_t kTdbErrorIndexFileExists = 22;
inline constexpr int16_t kTdbErrorIndexAlreadyOpen = 23;
inline constexpr int16_t kTdbErrorExpressionSyntax = 25;
inline constexpr int16_t kTdbErrorInconsistentIndex = 28;
inline constexpr int16_t kTdbErrorNotUnique = 30;
inline constexpr int16_t kTdbErrorCannotOpenMemo = 31;
inline constexpr int16_t kTdbErrorPermissionDenied = 34;
inline constexpr int16_t kTdbErrorTableAlreadyOpen = 35;
inline constexpr int16_t kTdbErrorIndexNotFound = 36;
inline constexpr int16_t kTdbErrorFileNotFound = 37;
inline constexpr int16_t kTdbErrorInvalidCredentials = 38;
inline constexpr int16_t kTdbErrorTypeMismatch = 44;
inline constexpr int16_t kTdbErrorCharacterNotAllowed = 45;
inline constexpr int16_t kTdbErrorInvalidNumber = 46;
inline constexpr int16_t kTdbErrorNotNullable = 47;
inline constexpr int16_t kTdbErrorInvalidParameter = 49;
inline constexpr int16_t kTdbErrorTooManyColumns = 59;
inline constexpr int16_t kTdbErrorTooManyIndexLevels = 61;
inline constexpr int16_t kTdbErrorLinkedTableMissing = 65;
inline constexpr int16_t kTdbErrorTooManyIndexes = 67;
inline constexpr int16_t kTdbErrorDuplicateIdentifier = 71;
inline constexpr int16_t kTdbErrorFileExists = 72;
inline constexpr int16_t kTdbErrorTooManyLinkColumns = 73;
inline constexpr int16_t kTdbErrorValueOutOfRange = 81;
inline constexpr int16_t kTdbErrorIndexWrite = 90;
inline constexpr int16_t kTdbErrorTooManyTables = 94;
inline constexpr int16_t kTdbErrorIndexCorrupt = 95;
inline constexpr int16_t kTdbErrorInvalidIndexSpecification = 98;
inline constexpr int16_t kTdbErrorOutOfMemory = 99;
inline constexpr int16_t kTdbErrorTableLocked = 104;
inline constexpr int16_t kTdbErrorRecordLocked = 105;
// According to TTdbServices, a table shared through a lock file refuses to open with this code
// when the station is 0.
inline constexpr int16_t kTdbErrorInvalidConnection = 107;
inline constexpr int16_t kTdbErrorCannotOpenBlob = 111;
inline constexpr int16_t kTdbErrorMemoDamaged = 112;
inline constexpr int16_t kTdbErrorBlobDamaged = 113;
inline constexpr int16_t kTdbErrorOperationCanceled = 114;
inline constexpr int16_t kTdbErrorNoWriteAccess = 115;
inline constexpr int16_t kTdbErrorIndexInUse = 116;
inline constexpr int16_t kTdbErrorFeatureNotSupported = 117;
inline constexpr int16_t kTdbErrorOldTableFile = 124;
inline constexpr int16_t kTdbErrorFileInUse = 130;
inline constexpr int16_t kTdbErrorCorruptTableHeader = 134;
inline constexpr int16_t kTdbErrorInvalidDate = 137;
inline constexpr int16_t kTdbErrorUnknownCollation = 138;
inline constexpr int16_t kTdbErrorInvalidTime = 140;
inline constexpr int16_t kTdbErrorFieldSizeZero = 143;
inline constexpr int16_t kTdbErrorIncompatibleJoin = 146;
inline constexpr int16_t kTdbErrorNoIndexRight = 149;
inline constexpr int16_t kTdbErrorMemoBlobTooLarge = 156;
inline constexpr int16_t kTdbErrorInvalidTimeStamp = 158;
inline constexpr int16_t kTdbErrorNoEditRight = 160;
inline constexpr int16_t kTdbErrorBlobExpected = 168;
inline constexpr int16_t kTdbErrorMemoExpected = 169;
inline constexpr int16_t kTdbErrorCapacityReached = 171;
inline constexpr int16_t kTdbErrorInvalidIdentifier = 173;
inline constexpr int16_t kTdbErrorTableInUse = 175;
inline constexpr int16_t kTdbErrorInvalidIndexName = 176;
inline constexpr int16_t kTdbErrorDivisionByZero = 178;
inline constexpr int16_t kTdbErrorNoParentRow = 179;
inline constexpr int16_t kTdbErrorIntegrityViolation = 180;
inline constexpr int16_t kTdbErrorNotEditing = 181;
inline constexpr int16_t kTdbErrorParentTable = 184;
inline constexpr int16_t kTdbErrorNotSupported = 187;
inline constexpr int16_t kTdbErrorStringTypeLength = 189;
// The highest code here equals kTdbMaxMessageCode, the last code for which TdbMessageTemplate can
// answer a template.
inline constexpr int16_t kTdbErrorRelativeLocation = 191;

}  // namespace lyravox
