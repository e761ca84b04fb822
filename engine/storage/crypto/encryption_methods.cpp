/*
 * Translates between the one-byte encryption codes and the storage methods in both directions, and
 * says which method a new table of a given level may use. Going from code to method needs the
 * level to tell the two classic methods apart.
 */
#include "storage/crypto/encryption_methods.h"

namespace lyravox {

TdwEncryptionMethod EncryptionMethodFromCode(uint8_t code, int level) noexcept {
  // The mask makes a code of 0x85 read as temBlowfish (5), the same as 0x05.
  switch (code & 0x7F) {
    case temProtection:
      return emProtection;
    case temClassic:
      return level < 5 ? emClassic1 : emClassic5;
    case temFastEncrypt:
      return emFast;
    case temBlowfish:
      return emBlowfish;
    case temRijndael:
      return emRijndael;
    default:  // temDefault, temNone, and whatever a damaged header holds
      return emNone;
  }
}

TTdbEncryptionMethod EncryptionCodeOfMethod(TdwEncryptionMethod method) noexcept {
  switch (method) {
    case emProtection:
      return temProtection;
    case emClassic1:
    case emClassic5:
      return temClassic;
    case emFast:
      return temFastEncrypt;
    case emBlowfish:
      return temBlowfish;
    case emRijndael:
      return temRijndael;
    case emNone:
      break;
  }
  return temNone;
}

bool IsEncryptionMethodAllowed(TdwEncryptionMethod method, int level) noexcept {
  switch (method) {
    case emNone:
    case emProtection:
      return true;
    case emClassic1:
      return level < 4;
    case emFast:
    case emBlowfish:
    case emRijndael:
      return level >= 4;
    case emClassic5:
      // emClassic5 reaches the final false at every level, so no new table is allowed it.
      break;
  }
  return false;
}

}  // namespace lyravox
