#include "storage/crypto/cryptor.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "platform/memory/memory.h"
#include "storage/crypto/dcp_encryption.h"
#include "storage/crypto/fast_encryption.h"
#include "storage/crypto/key_hash.h"
#include "storage/crypto/password_case.h"

namespace lyravox {
namespace {

constexpr size_t CheckIntegers = 1000;

std::optional<uint32_t> DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return std::nullopt;
}

// The code of a classic key as a 32-bit integer: leading blanks, an optional sign, then
// decimal digits within the signed 32-bit range, or "$" / "0x" and at most eight
// hexadecimal digits taken as the bit pattern. Anything else, trailing blanks included,
// is no integer.
std::optional<uint32_t> ParseClassicCode(std::u16string_view text) {
  size_t pos = 0;
  while (pos < text.size() && text[pos] == u' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
    negative = text[pos] == u'-';
    ++pos;
  }
  uint32_t base = 10;
  if (pos < text.size() && text[pos] == u'$') {
    base = 16;
    ++pos;
  } else if (text.size() - pos > 2 && text[pos] == u'0' &&
             (text[pos + 1] == u'x' || text[pos + 1] == u'X')) {
    base = 16;
    pos += 2;
  }
  if (pos == text.size()) return std::nullopt;

  // Decimal: up to 2^31 (for "-2147483648"); hexadecimal: up to 2^32 - 1.
  const uint64_t limit = base == 10 ? (negative ? 0x80000000ULL : 0x7FFFFFFFULL) : 0xFFFFFFFFULL;
  uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    const std::optional<uint32_t> digit = DigitValue(text[pos]);
    if (!digit || *digit >= base) return std::nullopt;
    value = value * base + *digit;
    if (value > limit) return std::nullopt;
  }
  const auto bits = static_cast<uint32_t>(value);
  return negative ? 0U - bits : bits;
}

// The text after the last ";" of a classic key; none without ";".
std::optional<std::u16string_view> ClassicCodeText(std::u16string_view key) {
  const size_t separator = key.rfind(u';');
  if (separator == std::u16string_view::npos) return std::nullopt;
  return key.substr(separator + 1);
}

}  // namespace

TdwCryptor::TdwCryptor(TdwEncryptionMethod method, std::u16string key)
    : FEncryptionMethod(method), FKey(std::move(key)) {}

void TdwCryptor::SetEncryptionMethod(TdwEncryptionMethod method) {
  if (method == FEncryptionMethod) return;
  FEncryptionMethod = method;
  Reset();
}

void TdwCryptor::SetKey(std::u16string key) {
  if (key == FKey) return;
  FKey = std::move(key);
  Reset();
}

bool TdwCryptor::Initialize() {
  // An object already here was built from the current method and key: the setters drop
  // it on every change. Keeping it keeps valid the pointers the storages hold to it.
  if (FEncryption) return true;
  FEncryption = CreateEncryption();
  return FEncryption != nullptr;
}

void TdwCryptor::Reset() { FEncryption.reset(); }

bool TdwCryptor::CanBeClassic() const { return FKey.find(u';') != std::u16string::npos; }

std::unique_ptr<TTdbEncryption> TdwCryptor::CreateEncryption() const {
  if (FEncryptionMethod != emNone && FKey.empty()) return nullptr;
  switch (FEncryptionMethod) {
    case emNone:
    case emProtection:
      return std::make_unique<TTdbNoEncryption>();
    case emClassic1: {
      const std::optional<std::u16string_view> codeText = ClassicCodeText(FKey);
      if (!codeText) return nullptr;
      const std::optional<uint32_t> code = ParseClassicCode(*codeText);
      if (!code) return nullptr;
      return std::make_unique<TTdbFastEncryption>(*code);
    }
    case emClassic5: {
      const std::optional<std::u16string_view> codeText = ClassicCodeText(FKey);
      if (!codeText) return nullptr;
      return std::make_unique<TTdbFastEncryption>(KeyHash(*codeText));
    }
    case emFast:
      return std::make_unique<TTdbFastEncryption>(KeyHash(FKey));
    case emBlowfish:
      return std::make_unique<TTdbBlowfishEncryption>(FKey);
    case emRijndael:
      return std::make_unique<TTdbRijndaelEncryption>(FKey);
  }
  return nullptr;  // a method number this engine does not know
}

bool TdwCryptor::IsCorrectEncryption(TTdbEncryption& encryption) {
  if (!FEncryption) return false;
  std::array<uint8_t, CheckIntegers * 4> expected;
  for (size_t i = 0; i < CheckIntegers; ++i) {
    TdwMemory::WriteInt32(expected, i * 4, static_cast<int32_t>(i));
  }
  std::array<uint8_t, CheckIntegers * 4> buffer = expected;
  FEncryption->EncryptBlock(buffer.data(), buffer.size());
  encryption.DecryptBlock(buffer.data(), buffer.size());
  return buffer == expected;
}

std::u16string TdwCryptor::GetPassword() const {
  switch (FEncryptionMethod) {
    case emClassic1: {
      const size_t separator = FKey.rfind(u';');
      if (separator == std::u16string::npos) throw EdwInvalidKey();
      std::u16string password =
          PasswordUpperCase(std::u16string_view(FKey).substr(0, separator));
      password.resize(std::min(password.size(), PasswordLength));
      return password;
    }
    case emProtection:
      return FKey.substr(0, PasswordLength);
    default:
      return {};
  }
}

}  // namespace lyravox
