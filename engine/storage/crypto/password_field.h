#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "storage/crypto/cryptor.h"

namespace lyravox {

// The password field of tables below level 5: at most PasswordLength characters in the
// process ANSI code page (platform/text/ansi_code_page.h), one byte each, stored scrambled.
// It holds either the password itself or, for the strong methods, a marker text; the
// method is not stored, so opening infers it from the field and the key. Text is
// compared in its stored single-byte form, so a character the code page lacks ("?"
// there) compares as it was stored.
//
// The table layer reports a nullopt from PasswordFieldText as error 186 and one from
// SelectPasswordFieldMethod as error 38, and then initialises the cryptor with the
// method (a failing Initialize is error 38 as well).

inline constexpr std::u16string_view PasswordFieldFastMarker = u"_nh:op_";
inline constexpr std::u16string_view PasswordFieldBlowfishMarker = u"_mt:rv_";
inline constexpr std::u16string_view PasswordFieldRijndaelMarker = u"_rc:sb_";

// The unscrambled field a table of `level` (1..4) stores for the method and key: empty
// for emNone; the key for emProtection, upper-cased below level 4 (PasswordUpperCase);
// GetPassword for emClassic1; the marker for emFast, emBlowfish and emRijndael, never
// upper-cased. Cut to PasswordLength.
//
// Nullopt when the key cannot give a field that opens the table again with the same
// method: an empty password (protection without a key, classic without a password
// part), a protection key that reads back as a marker, and below level 4 a protection
// key holding ";" (there a ";" in the key means classic).
// Throws EdwInvalidKey for a classic key without ";", and std::invalid_argument for a
// level outside 1..4 or a method such a table cannot store (emClassic5; emClassic1 at
// level 4).
std::optional<std::string> PasswordFieldText(TdwEncryptionMethod method,
                                             std::u16string_view key, int level);

// The stored form of a field: bytes in reverse order, every bit inverted. The
// transformation is its own inverse; UnscramblePasswordField reads a stored field back.
std::string ScramblePasswordField(std::string_view text);
inline std::string UnscramblePasswordField(std::string_view stored) {
  return ScramblePasswordField(stored);
}

// The method of a table of `level` (1..4) whose unscrambled field is `text`, opened
// with `key`; nullopt when the key does not fit the field (error 38).
//   1. empty: emNone (whatever the key); a marker: its method.
//   2. level 4, any other text: emProtection, the text equal to GetPassword.
//   3. below level 4: a key with ";" means emClassic1, the text equal to GetPassword;
//      otherwise emProtection, the text equal to the key upper-cased and cut.
// Throws std::invalid_argument for a level outside 1..4.
std::optional<TdwEncryptionMethod> SelectPasswordFieldMethod(std::string_view text,
                                                             std::u16string_view key,
                                                             int level);

}  // namespace lyravox
