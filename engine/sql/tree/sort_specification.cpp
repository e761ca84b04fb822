/*
 * Renders one sort entry in three text forms: engine order text, SQL text and index text. A list
 * joins its entries in one of these forms, with ", " between entries, except index text, which
 * uses ",". The list owns its entries, and copying it copies each entry, so two lists never share
 * one.
 */
#include "sql/tree/sort_specification.h"

#include "sql/tree/name_lists.h"

namespace lyravox {

// The name is rebuilt only when RestAfterQualifier yields the text after an alias qualifier; that
// text is kept unchanged behind internalName and a dot.
void TTdbSqlSortSpecification::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  if (auto rest = RestAfterQualifier(FColumnNameOrIdx, alias)) {
    FColumnNameOrIdx = std::u16string(internalName) + u"." + std::u16string(*rest);
  }
}

std::u16string TTdbSqlSortSpecification::TdbText() const {
  return (FAsc ? u"${" : u"-${") + FColumnNameOrIdx + u"}";
}

std::u16string TTdbSqlSortSpecification::SqlText() const {
  // Brackets cannot hold a "]"; double quotes hold anything, a double quote doubled.
  std::u16string text;
  // A name without "]" goes in brackets; otherwise the whole name is quoted, e.g. x]"y becomes
  // "x]""y".
  if (FColumnNameOrIdx.find(u']') == std::u16string::npos) {
    text = u"[" + FColumnNameOrIdx + u"]";
  } else {
    text = u"\"";
    for (const char16_t c : FColumnNameOrIdx) text += c == u'"' ? std::u16string(u"\"\"") : std::u16string(1, c);
    text += u'"';
  }
  // Ascending adds nothing, since ascending is SQL's default order; only descending adds DESC.
  return FAsc ? text : text + u" DESC";
}

std::u16string TTdbSqlSortSpecification::IndexText() const {
  return (FAsc ? u"{" : u"-{") + FColumnNameOrIdx + u"}";
}

// Each entry is copied into a new one, so a later change to one list's entries, such as
// ReplaceAlias, never reaches the other list.
TTdbSqlSortSpecificationList::TTdbSqlSortSpecificationList(const TTdbSqlSortSpecificationList& other) {
  FSortSpecifications.reserve(other.FSortSpecifications.size());
  for (const auto& specification : other.FSortSpecifications) {
    FSortSpecifications.push_back(std::make_unique<TTdbSqlSortSpecification>(*specification));
  }
}

std::unique_ptr<TTdbSqlSortSpecificationList> TTdbSqlSortSpecificationList::Clone() const {
  return std::make_unique<TTdbSqlSortSpecificationList>(*this);
}

void TTdbSqlSortSpecificationList::AddSortSpecification(std::unique_ptr<TTdbSqlSortSpecification> specification) {
  FSortSpecifications.push_back(std::move(specification));
}

void TTdbSqlSortSpecificationList::AddSortSpecification(std::u16string columnNameOrIdx, bool asc) {
  FSortSpecifications.push_back(std::make_unique<TTdbSqlSortSpecification>(std::move(columnNameOrIdx), asc));
}

void TTdbSqlSortSpecificationList::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  for (auto& specification : FSortSpecifications) specification->ReplaceAlias(alias, internalName);
}

namespace {

template <typename Text>
std::u16string JoinTexts(const std::vector<std::unique_ptr<TTdbSqlSortSpecification>>& list,
                         std::u16string_view separator, Text text) {
  std::u16string result;
  for (const auto& specification : list) {
    // Every entry's text has braces or brackets and so is never empty, so a non-empty result means
    // an entry came before this one; an empty list gives an empty string.
    if (!result.empty()) result += separator;
    result += text(*specification);
  }
  return result;
}

}  // namespace

std::u16string TTdbSqlSortSpecificationList::GetTdbText() const {
  return JoinTexts(FSortSpecifications, u", ", [](const TTdbSqlSortSpecification& s) { return s.TdbText(); });
}

std::u16string TTdbSqlSortSpecificationList::GetSqlText() const {
  return JoinTexts(FSortSpecifications, u", ", [](const TTdbSqlSortSpecification& s) { return s.SqlText(); });
}

std::u16string TTdbSqlSortSpecificationList::GetIndexText() const {
  return JoinTexts(FSortSpecifications, u",", [](const TTdbSqlSortSpecification& s) { return s.IndexText(); });
}

}  // namespace lyravox
