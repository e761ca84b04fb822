/*
 * Builds and reads back the password field of tables of levels 1 to 4. PasswordFieldText chooses
 * the text to store for a method and key, and ScramblePasswordField turns it into its stored form.
 * SelectPasswordFieldMethod infers the method on opening: it rebuilds the candidate texts from the
 * key and compares them with the unscrambled field in single-byte form. Both sides build their
 * texts with the same helpers (Cut, PasswordUpperCase, ClassicPassword and FieldBytes), so a field
 * written for a method and key compares equal when the table is opened again with that key.
 */
#include "storage/crypto/password_field.h"

#include <algorithm>
#include <stdexcept>

#include "platform/text/ansi_code_page.h"
#include "storage/crypto/password_case.h"

namespace lyravox {
namespace {

void CheckLevel(int level) {
  if (level < 1 || level > 4) {
    throw std::invalid_argument("only tables of levels 1 to 4 have a password field");
  }
}

std::u16string_view Cut(std::u16string_view text) {
  return text.substr(0, std::min(text.size(), PasswordLength));
}

// The stored single-byte form of a field text.
std::string FieldBytes(std::u16string_view text) { return Utf16ToAnsi(Cut(text)); }

std::optional<TdwEncryptionMethod> MarkerMethod(std::u16string_view text) {
  if (text == PasswordFieldFastMarker) return emFast;
  if (text == PasswordFieldBlowfishMarker) return emBlowfish;
  if (text == PasswordFieldRijndaelMarker) return emRijndael;
  return std::nullopt;
}

std::u16string ClassicPassword(std::u16string_view key) {
  return TdwCryptor(emClassic1, std::u16string(key)).GetPassword();
}

}  // namespace

std::optional<std::string> PasswordFieldText(TdwEncryptionMethod method,
                                             std::u16string_view key, int level) {
  CheckLevel(level);
  switch (method) {
    case emNone:
      return std::string();
    case emProtection: {
      if (key.empty()) return std::nullopt;
      // Below level 4 a key with ";" reopens the table as classic, never as protection.
      if (level < 4 && key.find(u';') != std::u16string_view::npos) return std::nullopt;
      const std::u16string text(level < 4 ? PasswordUpperCase(Cut(key)) : Cut(key));
      // A key equal to one of the markers would be read back as that strong method and not as
      // protection, so it is refused.
      if (MarkerMethod(text)) return std::nullopt;
      return FieldBytes(text);
    }
    case emClassic1: {
      if (level >= 4) {
        throw std::invalid_argument("a table of level 4 cannot store classic encryption");
      }
      const std::u16string password = ClassicPassword(key);  // already upper case
      if (password.empty()) return std::nullopt;
      return FieldBytes(password);
    }
    case emFast:
      return FieldBytes(PasswordFieldFastMarker);
    case emBlowfish:
      return FieldBytes(PasswordFieldBlowfishMarker);
    case emRijndael:
      return FieldBytes(PasswordFieldRijndaelMarker);
    case emClassic5:
      break;
  }
  throw std::invalid_argument("the encryption method has no password field form");
}

std::string ScramblePasswordField(std::string_view text) {
  // Bytes 41 42 are reversed to 42 41 and inverted to BD BE; doing the same again gives BE BD and
  // then 41 42, the original.
  std::string stored(text.rbegin(), text.rend());
  for (char& byte : stored) byte = static_cast<char>(~static_cast<unsigned char>(byte));
  return stored;
}

std::optional<TdwEncryptionMethod> SelectPasswordFieldMethod(std::string_view text,
                                                             std::u16string_view key,
                                                             int level) {
  CheckLevel(level);
  if (text.empty()) return emNone;
  // The markers are ASCII, the same bytes in every code page.
  if (const std::optional<TdwEncryptionMethod> marked = MarkerMethod(AnsiToUtf16(text))) {
    return marked;
  }
  // Level 4 stores a protection key as typed, so it is compared without upper-casing.
  if (level == 4) {
    return text == FieldBytes(key) ? std::optional(emProtection) : std::nullopt;
  }
  // A ";" in the key settles on classic before any comparison is made. Below level 4 a protection
  // field never comes from such a key, because PasswordFieldText refuses it.
  if (key.find(u';') != std::u16string_view::npos) {
    return text == FieldBytes(ClassicPassword(key)) ? std::optional(emClassic1)
                                                    : std::nullopt;
  }
  return text == FieldBytes(PasswordUpperCase(Cut(key))) ? std::optional(emProtection)
                                                         : std::nullopt;
}

}  // namespace lyravox
