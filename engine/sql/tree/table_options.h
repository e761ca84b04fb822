#pragma once

// What CREATE TABLE and ALTER TABLE write alike: the table options (collation,
// encryption with its password, level) and the key and check constraints.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sql/tree/check_constraint.h"
#include "storage/crypto/encryption_methods.h"
#include "tables/definitions/candidate_key_def.h"
#include "tables/definitions/foreign_key_def.h"

namespace lyravox {

struct TTdbSqlTableOptions {
  // The table's level; 0 leaves it as it is (ALTER TABLE).
  int16_t Level = 0;
  // The collation's name; empty for none.
  std::u16string Language;
  TTdbEncryptionMethod EncryptionMethod = temDefault;
  std::u16string Key;
  int32_t Capacity = 0;

  // " COLLATE x ENCRYPTION m PASSWORD 'k' LEVEL n", each where set; the method when it
  // is not the one the command leaves unchanged, the level when it is not
  // `unchangedLevel` (always without one).
  std::u16string SqlText(TTdbEncryptionMethod unchangedMethod, std::optional<int16_t> unchangedLevel) const;
};

// The key and check constraints a CREATE or ALTER TABLE adds.
class TTdbSqlTableConstraints {
public:
  TTdbSqlTableConstraints() = default;
  TTdbSqlTableConstraints(const TTdbSqlTableConstraints& other);
  TTdbSqlTableConstraints& operator=(const TTdbSqlTableConstraints&) = delete;

  void AddCandidateKey(std::unique_ptr<TTdbCandidateKeyDef> key) { FCandidateKeys.push_back(std::move(key)); }
  void AddForeignKey(std::unique_ptr<TTdbForeignKeyDef> key) { FForeignKeys.push_back(std::move(key)); }
  void AddCheck(std::unique_ptr<TTdbSqlCheckConstraint> check) { FCheckConstraints.push_back(std::move(check)); }

  const std::vector<std::unique_ptr<TTdbCandidateKeyDef>>& CandidateKeys() const noexcept { return FCandidateKeys; }
  const std::vector<std::unique_ptr<TTdbForeignKeyDef>>& ForeignKeys() const noexcept { return FForeignKeys; }
  const std::vector<std::unique_ptr<TTdbSqlCheckConstraint>>& CheckConstraints() const noexcept {
    return FCheckConstraints;
  }

  // Each constraint as a table element writes it ("CONSTRAINT \"PK\" PRIMARY KEY
  // (\"NEV\")"), in the order keys, foreign keys, checks.
  std::vector<std::u16string> SqlTexts() const;

private:
  std::vector<std::unique_ptr<TTdbCandidateKeyDef>> FCandidateKeys;
  std::vector<std::unique_ptr<TTdbForeignKeyDef>> FForeignKeys;
  std::vector<std::unique_ptr<TTdbSqlCheckConstraint>> FCheckConstraints;
};

}  // namespace lyravox
