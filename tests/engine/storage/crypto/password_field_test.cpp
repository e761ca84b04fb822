#include "storage/crypto/password_field.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/text/ansi_code_page.h"
#include "storage/crypto/password_case.h"

namespace lyravox {
namespace {

// Text of code page 1252 (the default) as the bytes a field stores.
std::string Ansi(std::u16string_view text) { return Utf16ToAnsi(text); }

TEST(PasswordUpperCase, LettersOfBothCodePages) {
  struct Case {
    std::u16string Text;
    std::u16string Upper;
  };
  const Case cases[] = {
      {u"abc xyz 09_;", u"ABC XYZ 09_;"},
      {u"árvíztűrő tükörfúrógép", u"ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP"},
      {u"àçèñøþÿ", u"ÀÇÈÑØÞŸ"},
      {u"ąćčďđęěĺľłńňŕřśšşţťůźżž", u"ĄĆČĎĐĘĚĹĽŁŃŇŔŘŚŠŞŢŤŮŹŻŽ"},
      {u"œ", u"Œ"},
      // No single upper case inside the code pages: left alone.
      {u"ß÷µƒ", u"ß÷µƒ"},
      {u"ÁŐŰ", u"ÁŐŰ"},
  };
  for (const Case& c : cases) EXPECT_EQ(PasswordUpperCase(c.Text), c.Upper);
}

TEST(PasswordField, ScrambleReversesAndInverts) {
  EXPECT_EQ(ScramblePasswordField("AB"), std::string("\xBD\xBE"));
  EXPECT_EQ(ScramblePasswordField(""), "");
  const std::string field("\x00\x7F\x80\xFFSECRET\xE1", 11);
  EXPECT_EQ(UnscramblePasswordField(ScramblePasswordField(field)), field);
  EXPECT_NE(ScramblePasswordField(field), field);
}

TEST(PasswordField, TextByMethodAndLevel) {
  struct Case {
    TdwEncryptionMethod Method;
    std::u16string Key;
    int Level;
    std::optional<std::string> Text;
  };
  const Case cases[] = {
      {emNone, u"ignored", 3, ""},
      {emProtection, u"Secret", 4, "Secret"},
      {emProtection, u"Secret", 3, "SECRET"},
      {emProtection, u"árvíztűrő tükörfúrógép", 1, Ansi(u"ÁRVÍZTŰRŐ ")},
      {emProtection, u"a;b", 4, "a;b"},
      {emClassic1, u"Secret;42", 3, "SECRET"},
      {emClassic1, u"averylongpassword;42", 2, "AVERYLONGP"},
      // The markers stay as they are at every level, so that they read back.
      {emFast, u"key", 4, "_nh:op_"},
      {emFast, u"key", 3, "_nh:op_"},
      {emBlowfish, u"key", 4, "_mt:rv_"},
      {emRijndael, u"key", 1, "_rc:sb_"},
      // Keys that would not open the table again with the same method.
      {emProtection, u"", 4, std::nullopt},
      {emProtection, u"a;b", 3, std::nullopt},
      {emProtection, u"_nh:op_", 4, std::nullopt},
      {emClassic1, u";42", 3, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PasswordFieldText(c.Method, c.Key, c.Level), c.Text) << "case #" << &c - cases;
  }
  EXPECT_THROW(PasswordFieldText(emClassic1, u"no code", 3), EdwInvalidKey);
  EXPECT_THROW(PasswordFieldText(emClassic1, u"a;1", 4), std::invalid_argument);
  EXPECT_THROW(PasswordFieldText(emClassic5, u"a;1", 3), std::invalid_argument);
  EXPECT_THROW(PasswordFieldText(emNone, u"", 5), std::invalid_argument);
  EXPECT_THROW(PasswordFieldText(emNone, u"", 0), std::invalid_argument);
}

TEST(PasswordField, MethodOnOpening) {
  struct Case {
    std::string Text;  // unscrambled
    std::u16string Key;
    int Level;
    std::optional<TdwEncryptionMethod> Method;
  };
  const Case cases[] = {
      // 1. Empty: no encryption whatever the key; the markers name their methods.
      {"", u"", 3, emNone},
      {"", u"any;1", 2, emNone},
      {"", u"any", 4, emNone},
      {"_nh:op_", u"x", 4, emFast},
      {"_mt:rv_", u"", 4, emBlowfish},
      {"_rc:sb_", u"x", 2, emRijndael},
      // 2. Level 4: protection, compared with the key as it is.
      {"Secret", u"Secret", 4, emProtection},
      {"Averylongp", u"Averylongpassword", 4, emProtection},
      {"a;b", u"a;b", 4, emProtection},
      {"Secret", u"SECRET", 4, std::nullopt},
      {"Secret", u"", 4, std::nullopt},
      {"_NH:OP_", u"_NH:OP_", 4, emProtection},
      // 3. Below level 4: ";" means classic, compared with the password part.
      {"SECRET", u"secret;42", 3, emClassic1},
      {"SECRET", u"Secret;anything", 1, emClassic1},
      {"AVERYLONGP", u"averylongpassword;1", 2, emClassic1},
      {"SECRET", u"other;42", 3, std::nullopt},
      {"SECRET;42", u"secret;42", 3, std::nullopt},
      //    otherwise protection, compared with the key upper-cased.
      {"SECRET", u"secret", 3, emProtection},
      {"SECRET", u"SeCrEt", 1, emProtection},
      {"AVERYLONGP", u"averylongpassword", 3, emProtection},
      {"secret", u"secret", 3, std::nullopt},
      {"SECRET", u"secrets", 3, std::nullopt},
      {"SECRET", u"", 3, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SelectPasswordFieldMethod(c.Text, c.Key, c.Level), c.Method)
        << "case #" << &c - cases;
  }
  EXPECT_THROW(SelectPasswordFieldMethod("", u"", 5), std::invalid_argument);
}

// Whatever a table stores, it opens again with the same method and key.
TEST(PasswordField, WrittenFieldsOpenWithTheSameMethod) {
  const std::u16string keys[] = {u"x", u"Secret", u"ab;12", u"árvíztűrő tükörfúrógép;7",
                                 u"_nh:op_", u"a;_nh:op_"};
  for (int level = 1; level <= 4; ++level) {
    for (const TdwEncryptionMethod method :
         {emNone, emProtection, emClassic1, emFast, emBlowfish, emRijndael}) {
      if (method == emClassic1 && level == 4) continue;
      for (const std::u16string& key : keys) {
        if (method == emClassic1 && key.find(u';') == std::u16string::npos) continue;
        const std::optional<std::string> text = PasswordFieldText(method, key, level);
        if (!text) continue;
        const std::string stored = ScramblePasswordField(*text);
        EXPECT_EQ(SelectPasswordFieldMethod(UnscramblePasswordField(stored), key, level),
                  method)
            << "method " << int{method} << ", level " << level;
      }
    }
  }
}

// In code page 1250 the Hungarian letters are stored as themselves; in 1252 the ones
// that page lacks are stored as "?" and still compare equal.
TEST(PasswordField, StoresTheAnsiCodePage) {
  struct RestoreCodePage {
    ~RestoreCodePage() { SetAnsiCodePage(DefaultAnsiCodePage); }
  } restore;
  SetAnsiCodePage(CodePageCentralEuropean);
  const std::optional<std::string> text = PasswordFieldText(emProtection, u"tűz", 3);
  EXPECT_EQ(text, std::string("T\xDBZ"));
  EXPECT_EQ(SelectPasswordFieldMethod("T\xDBZ", u"tűz", 3), emProtection);
  EXPECT_EQ(SelectPasswordFieldMethod("T\xDBZ", u"tuz", 3), std::nullopt);

  SetAnsiCodePage(CodePageWesternEuropean);
  EXPECT_EQ(PasswordFieldText(emProtection, u"tűz", 3), std::string("T?Z"));
  EXPECT_EQ(SelectPasswordFieldMethod("T?Z", u"tűz", 3), emProtection);
}

}  // namespace
}  // namespace lyravox
