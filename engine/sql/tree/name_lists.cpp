/*
 * Formats names for SQL text by quoting them and joining lists of them, and splits an alias
 * qualifier off a qualified name.
 */
#include "sql/tree/name_lists.h"

#include "tables/definitions/named_def.h"

namespace lyravox {

namespace {

// Each quote inside the text is doubled, so a"b enclosed in double quotes becomes "a""b".
std::u16string Enclose(std::u16string_view text, char16_t quote) {
  std::u16string quoted(1, quote);
  for (const char16_t c : text) {
    quoted += c;
    if (c == quote) quoted += c;
  }
  quoted += quote;
  return quoted;
}

}  // namespace

std::u16string QuoteName(std::u16string_view name) { return Enclose(name, u'"'); }

std::u16string NameListText(const TTdbNameList& names) {
  std::u16string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += u',';
    text += QuoteName(names[i]);
  }
  return text;
}

void AppendNames(TTdbNameList& names, TTdbNameList more) {
  for (std::u16string& name : more) names.push_back(std::move(name));
}

std::optional<std::u16string_view> RestAfterQualifier(std::u16string_view name, std::u16string_view alias) {
  // The name must be longer than the alias plus its dot, so "T." with alias T gives none because
  // the rest would be empty. An empty alias never matches.
  if (alias.empty() || name.size() <= alias.size() + 1 || name[alias.size()] != u'.') return std::nullopt;
  if (!TdbSameName(name.substr(0, alias.size()), alias)) return std::nullopt;
  return name.substr(alias.size() + 1);
}

}  // namespace lyravox
