#pragma once

// Comparison and case mapping for the named collations ("Hungarian_CI_AS"): the order
// of a locale, through ICU. The built-in collation is not here; it is our own fixed
// table walk in the tables layer.
//
// Sensitivity maps onto ICU strength: case- and accent-insensitive compares base letters
// only (primary); case-insensitive, accent-sensitive adds accents (secondary);
// case-sensitive, accent-insensitive compares base letters and case but not accents
// (primary plus the case level); fully sensitive compares all three (tertiary).
// Composed and decomposed forms of a letter are always equal.
//
// What counts as a "base letter" and an "accent" is the locale's business: in Hungarian
// "ö" and "ő" are letters of their own, so "tor" and "tőr" differ even when accents are
// ignored, while "e" and "é" do not.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/locale/locale_table.h"

namespace lyravox {

class TdwLocaleCollator {
  struct TPassKey {
    explicit TPassKey() = default;
  };

public:
  // The process-wide collator for a locale and sensitivity, created on first use and
  // kept until the process ends; any thread may ask and the answer is always the same
  // object. Throws EdwException "Locale %d (%s) is not supported on this computer." (the
  // identifier in decimal and the English language name, "unknown" for an identifier
  // not in SupportedLocales) when the locale is not listed or ICU cannot open it.
  static const TdwLocaleCollator& Get(uint32_t localeId, bool caseSensitive,
                                      bool accentSensitive);

  // Only for Get; the pass key keeps everyone else from building an uncached one.
  TdwLocaleCollator(TPassKey, const TdwLocaleInfo& locale, bool caseSensitive,
                    bool accentSensitive, size_t slot);
  ~TdwLocaleCollator();
  TdwLocaleCollator(const TdwLocaleCollator&) = delete;
  TdwLocaleCollator& operator=(const TdwLocaleCollator&) = delete;

  const TdwLocaleInfo& Locale() const noexcept { return FLocale; }
  bool CaseSensitive() const noexcept { return FCaseSensitive; }
  bool AccentSensitive() const noexcept { return FAccentSensitive; }

  // -1, 0 or 1 as `a` sorts before, with or after `b`. Safe from any number of threads.
  // Texts of more than 2^31 - 1 code units throw std::length_error.
  int Compare(std::u16string_view a, std::u16string_view b) const;

  // The same order with prefix keys: a side marked as a key (its terminating zero
  // already removed) stands for "every string that begins with these characters" and
  // sorts after all of them, after its own characters as a plain string, and before
  // everything that does not begin with them but sorts after them.
  //
  // "Begins with" is decided on base letters, the first thing a collation compares: a
  // key sorts after every string whose base letters begin with the key's base letters,
  // whatever its case and accents, exactly as the built-in collation's keys do. Where a
  // locale joins letters into one ("cs" in Hungarian), the joined letter is not a
  // continuation of its first part, so key "c" sorts before "csak" there.
  //
  // Keys and strings in any mix form a strict weak order, so index pages and sorts may
  // hold both. Two keys are equal when their base letters are.
  int CompareKeys(std::u16string_view a, bool aIsKey, std::u16string_view b,
                  bool bIsKey) const;

private:
  struct TState;

  const TdwLocaleInfo& FLocale;
  const bool FCaseSensitive;
  const bool FAccentSensitive;
  std::unique_ptr<TState> FState;
};

// Whole-string case mapping by the locale's rules; the result may be longer or shorter
// than the text ("ß" becomes "SS"). Unpaired surrogates pass through unchanged. Throws
// the same EdwException as TdwLocaleCollator::Get for a locale that is not listed, and
// EdwException with ICU's error name when the mapping fails.
std::u16string LocaleUpper(uint32_t localeId, std::u16string_view text);
std::u16string LocaleLower(uint32_t localeId, std::u16string_view text);

}  // namespace lyravox
