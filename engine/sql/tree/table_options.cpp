/*
 * Turns table options and key and check constraints back into SQL text fragments for CREATE and
 * ALTER TABLE. TTdbSqlTableOptions::SqlText appends each option only where it differs from what
 * the command leaves unchanged. TTdbSqlTableConstraints owns its constraint definitions and
 * deep-copies them on copy; SqlTexts builds one element text per constraint from the small helpers
 * in the anonymous namespace.
 */
#include "sql/tree/table_options.h"

#include <string>

#include "platform/text/utf16.h"
#include "sql/expressions/sql_text.h"
#include "sql/tree/name_lists.h"

namespace lyravox {

namespace {

// Maps each method to its SQL keyword; a value outside the enum falls through the switch and
// writes "None".
std::u16string_view MethodName(TTdbEncryptionMethod method) {
  switch (method) {
    case temDefault: return u"Default";
    case temNone: return u"None";
    case temProtection: return u"Protection";
    case temClassic: return u"Classic";
    case temFastEncrypt: return u"Fast";
    case temBlowfish: return u"Blowfish";
    case temRijndael: return u"AES";
  }
  return u"None";
}

std::u16string ColumnListText(const TTdbNameList& names) {
  std::u16string text = u"(";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += u", ";
    text += QuoteName(names[i]);
  }
  return text + u")";
}

// An unnamed constraint gets no prefix; a named one ends with a space so the keyword after it
// follows directly.
std::u16string ConstraintNameText(const std::u16string& name) {
  return name.empty() ? std::u16string() : u"CONSTRAINT " + QuoteName(name) + u" ";
}

// traNone yields no text, so a foreign key without actions writes neither ON DELETE nor ON UPDATE.
std::u16string ActionText(std::u16string_view event, TTdbReferentialAction action) {
  switch (action) {
    case TTdbReferentialAction::traCascade: return u" ON " + std::u16string(event) + u" CASCADE";
    case TTdbReferentialAction::traSetNull: return u" ON " + std::u16string(event) + u" SET NULL";
    case TTdbReferentialAction::traSetDefault: return u" ON " + std::u16string(event) + u" SET DEFAULT";
    case TTdbReferentialAction::traNone: break;
  }
  return {};
}

}  // namespace

std::u16string TTdbSqlTableOptions::SqlText(TTdbEncryptionMethod unchangedMethod,
                                            std::optional<int16_t> unchangedLevel) const {
  std::u16string text;
  if (!Language.empty()) text += u" COLLATE " + Language;
  if (EncryptionMethod != unchangedMethod) {
    text += u" ENCRYPTION " + std::u16string(MethodName(EncryptionMethod));
    // Only a method that encrypts with a key writes a PASSWORD; for example temNone against an
    // unchanged temDefault gives " ENCRYPTION None" alone.
    if (EncryptionMethod != temDefault && EncryptionMethod != temNone) text += u" PASSWORD " + SqlStringText(Key);
  }
  // An empty optional never equals a value, so without unchangedLevel the level is always written;
  // with unchangedLevel 0, a Level of 0 is left out.
  if (Level != unchangedLevel) text += u" LEVEL " + Utf8ToUtf16(std::to_string(Level));
  return text;
}

// Each definition is copied into a new object, so the copy owns its constraints apart from
// other's.
TTdbSqlTableConstraints::TTdbSqlTableConstraints(const TTdbSqlTableConstraints& other) {
  for (const auto& key : other.FCandidateKeys) FCandidateKeys.push_back(std::make_unique<TTdbCandidateKeyDef>(*key));
  for (const auto& key : other.FForeignKeys) FForeignKeys.push_back(std::make_unique<TTdbForeignKeyDef>(*key));
  for (const auto& check : other.FCheckConstraints) {
    FCheckConstraints.push_back(std::make_unique<TTdbSqlCheckConstraint>(*check));
  }
}

std::vector<std::u16string> TTdbSqlTableConstraints::SqlTexts() const {
  std::vector<std::u16string> texts;
  for (const auto& key : FCandidateKeys) {
    texts.push_back(ConstraintNameText(key->Name()) + (key->IsPrimaryKey() ? u"PRIMARY KEY " : u"UNIQUE ") +
                    ColumnListText(key->ColumnNames()));
  }
  for (const auto& key : FForeignKeys) {
    std::u16string text = ConstraintNameText(key->Name()) + u"FOREIGN KEY " + ColumnListText(key->ColumnNames()) +
                          u" REFERENCES " + QuoteName(key->ParentTableName());
    // Without parent columns the REFERENCES clause names only the table, e.g. "FOREIGN KEY (\"A\")
    // REFERENCES \"P\" ON DELETE CASCADE".
    if (!key->ParentColumnNames().empty()) text += u" " + ColumnListText(key->ParentColumnNames());
    texts.push_back(text + ActionText(u"DELETE", key->DeleteAction()) + ActionText(u"UPDATE", key->UpdateAction()));
  }
  for (const auto& check : FCheckConstraints) texts.push_back(check->SqlText());
  return texts;
}

}  // namespace lyravox
