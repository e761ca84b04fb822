/*
 * Holds a key's column names and, once it is set, the index definition that enforces it, owned
 * through a unique_ptr. Copying clones the index definition with CloneSortDef, so each copy owns
 * its own. The text forms render the column list for display, for stored definitions and for the
 * fixed-size key record.
 */
#include "tables/definitions/candidate_key_def.h"

#include <stdexcept>

namespace lyravox {

TTdbCandidateKeyDef::TTdbCandidateKeyDef(std::u16string name, bool isPrimary)
    : TTdbNamedDef(std::move(name)), FIsPrimary(isPrimary) {}

TTdbCandidateKeyDef::TTdbCandidateKeyDef(const TTdbCandidateKeyDef& other)
    : TTdbNamedDef(other),
      FIsPrimary(other.FIsPrimary),
      FColumnNames(other.FColumnNames),
      FIndexDef(other.FIndexDef ? other.FIndexDef->CloneSortDef() : nullptr) {}

std::unique_ptr<TTdbNamedDef> TTdbCandidateKeyDef::Clone() const {
  return std::make_unique<TTdbCandidateKeyDef>(*this);
}

const std::u16string& TTdbCandidateKeyDef::GetColumnName(int32_t index) const {
  // The negative test comes first because casting -1 to size_t would wrap around.
  if (index < 0 || static_cast<size_t>(index) >= FColumnNames.size()) {
    throw std::out_of_range("TTdbCandidateKeyDef: column index out of range");
  }
  return FColumnNames[static_cast<size_t>(index)];
}

std::u16string TTdbCandidateKeyDef::ColumnNamesStr() const {
  TTdbNameList names;
  names.reserve(FColumnNames.size());
  for (const std::u16string& name : FColumnNames) {
    // "$x" becomes "x" and a lone "$" becomes empty. Names without a leading "$" are kept as they
    // are.
    names.push_back(!name.empty() && name.front() == u'$' ? name.substr(1) : name);
  }
  return TdbJoinNames(names, u",");
}

std::u16string TTdbCandidateKeyDef::ColumnNamesTdb() const { return TdbBracedNames(FColumnNames); }

void TTdbCandidateKeyDef::GetKeySpec(TTdbKeySpec& keySpec) const {
  keySpec.IsPrimaryKey = FIsPrimary;
  // Name is cut to 40 units and the comma text of the columns to 255.
  keySpec.Name = TdbCutText(Name(), TTdbKeySpec::kNameLength);
  keySpec.Fields = TdbCutText(TdbCommaText(FColumnNames), TTdbKeySpec::kFieldsLength);
}

}  // namespace lyravox
