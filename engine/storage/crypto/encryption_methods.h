#pragma once

#include <cstdint>

#include "storage/crypto/cryptor.h"

namespace lyravox {

// The encryption methods as the components and the SQL layer name them, and as tables
// of levels 5 and 6 store them (there 1..6; any other stored value means none).
enum TTdbEncryptionMethod : uint8_t {
  temDefault = 0,
  temNone = 1,
  temProtection = 2,
  temClassic = 3,
  temFastEncrypt = 4,
  temBlowfish = 5,
  temRijndael = 6,
};

// The storage method for a components' method number or a stored encryption code of a
// table of the given level. Bit 7 is ignored; temClassic is emClassic1 below level 5
// and emClassic5 from level 5 on; an unknown value is emNone.
TdwEncryptionMethod EncryptionMethodFromCode(uint8_t code, int level) noexcept;

// The code a table of level 5 or 6 stores for a method (1..6): the inverse of
// EncryptionMethodFromCode, both classic methods giving temClassic.
TTdbEncryptionMethod EncryptionCodeOfMethod(TdwEncryptionMethod method) noexcept;

// Whether a new table of the given level may use the method: below level 4 none,
// protection and emClassic1; from level 4 on none, protection, fast, Blowfish and AES.
// The table layer refuses any other pairing with error 117.
bool IsEncryptionMethodAllowed(TdwEncryptionMethod method, int level) noexcept;

}  // namespace lyravox
