/*
 * Tests the mapping between the one-byte encryption codes a table stores and TdwEncryptionMethod,
 * in both directions, plus the table of methods a new table may use at levels 1 to 6.
 * EncryptionMethodFromCode ignores bit 7 and reads any leftover code as emNone. It takes a level
 * because one code stands for two methods. EncryptionCodeOfMethod is checked by reading its code
 * back, and IsEncryptionMethodAllowed case by case per level.
 */
#include "storage/crypto/encryption_methods.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace lyravox {
namespace {

TEST(EncryptionMethods, FromComponentsAndStoredCodes) {
  struct Case {
    uint8_t Code;
    int Level;
    TdwEncryptionMethod Method;
  };
  const Case cases[] = {
      {temDefault, 6, emNone},       {temNone, 6, emNone},
      {temProtection, 6, emProtection},
      {temClassic, 6, emClassic5},   {temClassic, 5, emClassic5},
      {temClassic, 4, emClassic1},   {temClassic, 1, emClassic1},
      {temFastEncrypt, 3, emFast},   {temBlowfish, 4, emBlowfish},
      {temRijndael, 6, emRijndael},
      // Bit 7 does not count; what is left over means no encryption.
      {0x83, 6, emClassic5},         {0x86, 2, emRijndael},
      {0x80, 6, emNone},             {7, 6, emNone},
      {0xFF, 6, emNone},
  };
  for (const Case& c : cases) {
    // temClassic reads as emClassic5 at levels 6 and 5 and as emClassic1 at levels 4 and 1; the
    // other codes here give the same method at any level.
    EXPECT_EQ(EncryptionMethodFromCode(c.Code, c.Level), c.Method)
        << "code " << int{c.Code} << ", level " << c.Level;
  }
}

TEST(EncryptionMethods, StoredCodeReadsBackAsTheMethod) {
  for (const TdwEncryptionMethod method :
       {emNone, emProtection, emClassic5, emFast, emBlowfish, emRijndael}) {
    EXPECT_EQ(EncryptionMethodFromCode(EncryptionCodeOfMethod(method), 6), method)
        << int{method};
  }
  EXPECT_EQ(EncryptionCodeOfMethod(emNone), temNone);
  EXPECT_EQ(EncryptionCodeOfMethod(emClassic1), temClassic);
  EXPECT_EQ(EncryptionMethodFromCode(EncryptionCodeOfMethod(emClassic1), 3), emClassic1);
}

TEST(EncryptionMethods, WhichMethodsANewTableMayUse) {
  // Per method: allowed at levels 1..6.
  struct Case {
    TdwEncryptionMethod Method;
    bool Allowed[6];
  };
  // emClassic5 is allowed at no level: it is only ever read from a stored code, never chosen for a
  // new table.
  const Case cases[] = {
      {emNone, {true, true, true, true, true, true}},
      {emProtection, {true, true, true, true, true, true}},
      {emClassic1, {true, true, true, false, false, false}},
      {emClassic5, {false, false, false, false, false, false}},
      {emFast, {false, false, false, true, true, true}},
      {emBlowfish, {false, false, false, true, true, true}},
      {emRijndael, {false, false, false, true, true, true}},
  };
  for (const Case& c : cases) {
    for (int level = 1; level <= 6; ++level) {
      EXPECT_EQ(IsEncryptionMethodAllowed(c.Method, level), c.Allowed[level - 1])
          << "method " << int{c.Method} << ", level " << level;
    }
  }
}

}  // namespace
}  // namespace lyravox
