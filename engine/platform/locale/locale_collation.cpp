#include "platform/locale/locale_collation.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/errors/exception.h"
#include "platform/text/message_format.h"
#include "platform/text/utf16.h"

namespace lyravox {

namespace {

struct TCollatorCloser {
  void operator()(UCollator* collator) const noexcept { ucol_close(collator); }
};
using TCollatorPtr = std::unique_ptr<UCollator, TCollatorCloser>;

[[noreturn]] void ThrowNotSupported(uint32_t localeId, const TdwLocaleInfo* locale) {
  std::u16string name(locale != nullptr ? locale->EnglishLanguageName : u"unknown");
  std::optional<std::u16string> message =
      TdbFormat(u"Locale %d (%s) is not supported on this computer.",
                {static_cast<int64_t>(localeId), std::move(name)});
  // The template is fixed and fits its arguments; the fallback only keeps a slip there
  // from losing the error.
  throw EdwException(message.value_or(u"Locale is not supported on this computer."));
}

[[noreturn]] void ThrowIcuError(UErrorCode status) {
  throw EdwException(Utf8ToUtf16(u_errorName(status)));
}

// ICU counts in int32_t; engine texts (memos included) stay below that, so a longer one
// is a caller's fault and must not be cut short silently.
int32_t IcuLength(std::u16string_view text) {
  if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::length_error("text too long for a locale collation");
  }
  return static_cast<int32_t>(text.size());
}

// ICU refuses a null pointer even with length zero in some calls; an empty view may
// carry one.
const UChar* IcuChars(std::u16string_view text) noexcept {
  return text.data() != nullptr ? text.data() : u"";
}

// ICU falls back silently: a locale without collation data of its own opens with the
// root order. A listed locale must really have its language's data, or a collation name
// would promise rules it does not keep.
bool HasLanguageData(const UCollator* collator, const char* icuLocale) {
  UErrorCode status = U_ZERO_ERROR;
  const char* valid = ucol_getLocaleByType(collator, ULOC_VALID_LOCALE, &status);
  if (U_FAILURE(status) || valid == nullptr) return false;
  std::array<char, ULOC_LANG_CAPACITY> validLanguage{};
  std::array<char, ULOC_LANG_CAPACITY> wantedLanguage{};
  uloc_getLanguage(valid, validLanguage.data(), validLanguage.size(), &status);
  uloc_getLanguage(icuLocale, wantedLanguage.data(), wantedLanguage.size(), &status);
  return U_SUCCESS(status) && wantedLanguage[0] != '\0' &&
         std::strcmp(validLanguage.data(), wantedLanguage.data()) == 0;
}

// A sort key without its terminating zero byte. Short texts stay on the stack.
class TSortKey {
public:
  TSortKey(const UCollator* collator, std::u16string_view text) {
    const int32_t length = IcuLength(text);
    int32_t size = ucol_getSortKey(collator, IcuChars(text), length, FInline.data(),
                                   static_cast<int32_t>(FInline.size()));
    uint8_t* bytes = FInline.data();
    if (size > static_cast<int32_t>(FInline.size())) {
      FHeap.resize(static_cast<size_t>(size));
      bytes = FHeap.data();
      size = ucol_getSortKey(collator, IcuChars(text), length, bytes, size);
      if (static_cast<size_t>(size) != FHeap.size()) size = 0;
    }
    // Zero means ICU could not build the key (out of memory); every real key holds at
    // least its terminating byte.
    if (size <= 0) ThrowIcuError(U_MEMORY_ALLOCATION_ERROR);
    FBytes = std::span<const uint8_t>(bytes, static_cast<size_t>(size) - 1);
  }
  TSortKey(const TSortKey&) = delete;
  TSortKey& operator=(const TSortKey&) = delete;

  std::span<const uint8_t> Bytes() const noexcept { return FBytes; }

  // The primary level: everything before the first level separator.
  std::span<const uint8_t> BaseLetters() const noexcept {
    const auto separator = std::find(FBytes.begin(), FBytes.end(), LevelSeparator);
    return FBytes.first(static_cast<size_t>(separator - FBytes.begin()));
  }

private:
  static constexpr uint8_t LevelSeparator = 1;

  std::array<uint8_t, 256> FInline;
  std::vector<uint8_t> FHeap;
  std::span<const uint8_t> FBytes;
};

// Orders byte sequences of which some (the keys) are thought of as continuing with a
// symbol above every byte, and the others as ending with one below every byte. Such
// sequences are totally ordered lexicographically, which is what makes keys and strings
// a strict weak order together. A key is the base letters of its text, a string its
// whole sort key; since no base-letter byte is a level separator, a key sorts after
// exactly the strings whose base letters begin with its own.
int CompareBounded(std::span<const uint8_t> a, bool aIsKey, std::span<const uint8_t> b,
                   bool bIsKey) noexcept {
  const size_t common = std::min(a.size(), b.size());
  const int bytes = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (bytes != 0) return bytes < 0 ? -1 : 1;
  if (a.size() == b.size()) {
    if (aIsKey == bIsKey) return 0;
    return aIsKey ? 1 : -1;
  }
  if (a.size() < b.size()) return aIsKey ? 1 : -1;
  return bIsKey ? -1 : 1;
}

constexpr size_t SensitivityCount = 4;

size_t SlotOf(const TdwLocaleInfo& locale, bool caseSensitive, bool accentSensitive) {
  const size_t index = static_cast<size_t>(&locale - SupportedLocales().data());
  return index * SensitivityCount + (caseSensitive ? 2 : 0) + (accentSensitive ? 1 : 0);
}

// The collators live as long as the process: callers keep plain references (types
// hold them for good), so none may ever go away under them.
struct TCollatorRegistry {
  TCollatorRegistry() : FPublished(SupportedLocales().size() * SensitivityCount) {}

  std::mutex FMutex;
  std::vector<std::atomic<const TdwLocaleCollator*>> FPublished;
  std::vector<std::unique_ptr<TdwLocaleCollator>> FOwned;  // guarded by FMutex
};

TCollatorRegistry& Registry() {
  static TCollatorRegistry registry;
  return registry;
}

}  // namespace

// We do not rely on one ICU collator being safe to compare with from several threads at
// once; cloning is documented as thread-safe. So the configured collator is only ever
// cloned, and each thread compares with a clone of its own, made on its first use.
struct TdwLocaleCollator::TState {
  TCollatorPtr FShared;
  size_t FSlot = 0;

  const UCollator* ThreadCollator() const {
    thread_local std::vector<TCollatorPtr> clones;
    if (FSlot >= clones.size()) clones.resize(FSlot + 1);
    TCollatorPtr& clone = clones[FSlot];
    if (!clone) {
      UErrorCode status = U_ZERO_ERROR;
      TCollatorPtr made(ucol_clone(FShared.get(), &status));
      if (U_FAILURE(status) || !made) {
        ThrowIcuError(U_FAILURE(status) ? status : U_MEMORY_ALLOCATION_ERROR);
      }
      clone = std::move(made);
    }
    return clone.get();
  }
};

const TdwLocaleCollator& TdwLocaleCollator::Get(uint32_t localeId, bool caseSensitive,
                                                bool accentSensitive) {
  const TdwLocaleInfo* locale = FindLocaleById(localeId);
  if (locale == nullptr) ThrowNotSupported(localeId, nullptr);
  const size_t slot = SlotOf(*locale, caseSensitive, accentSensitive);

  TCollatorRegistry& registry = Registry();
  if (const TdwLocaleCollator* known =
          registry.FPublished[slot].load(std::memory_order_acquire)) {
    return *known;
  }
  std::lock_guard<std::mutex> lock(registry.FMutex);
  if (const TdwLocaleCollator* known =
          registry.FPublished[slot].load(std::memory_order_relaxed)) {
    return *known;
  }
  // A locale ICU cannot open is not remembered: the next request tries again and fails
  // with the same message.
  auto made = std::make_unique<TdwLocaleCollator>(TPassKey{}, *locale, caseSensitive,
                                                  accentSensitive, slot);
  registry.FOwned.push_back(std::move(made));
  const TdwLocaleCollator* published = registry.FOwned.back().get();
  registry.FPublished[slot].store(published, std::memory_order_release);
  return *published;
}

TdwLocaleCollator::TdwLocaleCollator(TPassKey, const TdwLocaleInfo& locale,
                                     bool caseSensitive, bool accentSensitive,
                                     size_t slot)
    : FLocale(locale),
      FCaseSensitive(caseSensitive),
      FAccentSensitive(accentSensitive),
      FState(std::make_unique<TState>()) {
  UErrorCode status = U_ZERO_ERROR;
  TCollatorPtr collator(ucol_open(locale.IcuLocale, &status));
  if (U_FAILURE(status) || !collator || !HasLanguageData(collator.get(), locale.IcuLocale)) {
    ThrowNotSupported(locale.LocaleId, &locale);
  }
  // Ignoring accents without ignoring case keeps the primary level (base letters) and
  // adds the case level alone; the secondary level would bring the accents back.
  UColAttributeValue strength = UCOL_TERTIARY;
  if (!accentSensitive) {
    strength = UCOL_PRIMARY;
  } else if (!caseSensitive) {
    strength = UCOL_SECONDARY;
  }
  ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
  ucol_setAttribute(collator.get(), UCOL_STRENGTH, strength, &status);
  ucol_setAttribute(collator.get(), UCOL_CASE_LEVEL,
                    caseSensitive && !accentSensitive ? UCOL_ON : UCOL_OFF, &status);
  if (U_FAILURE(status)) ThrowNotSupported(locale.LocaleId, &locale);
  FState->FShared = std::move(collator);
  FState->FSlot = slot;
}

TdwLocaleCollator::~TdwLocaleCollator() = default;

int TdwLocaleCollator::Compare(std::u16string_view a, std::u16string_view b) const {
  const int32_t aLength = IcuLength(a);
  const int32_t bLength = IcuLength(b);
  const UCollationResult result =
      ucol_strcoll(FState->ThreadCollator(), IcuChars(a), aLength, IcuChars(b), bLength);
  return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

int TdwLocaleCollator::CompareKeys(std::u16string_view a, bool aIsKey,
                                   std::u16string_view b, bool bIsKey) const {
  // ICU guarantees that sort keys order exactly as the direct comparison does, so
  // strings compared here and strings compared by Compare never disagree.
  if (!aIsKey && !bIsKey) return Compare(a, b);
  const UCollator* collator = FState->ThreadCollator();
  const TSortKey aKey(collator, a);
  const TSortKey bKey(collator, b);
  return CompareBounded(aIsKey ? aKey.BaseLetters() : aKey.Bytes(), aIsKey,
                        bIsKey ? bKey.BaseLetters() : bKey.Bytes(), bIsKey);
}

namespace {

using TCaseMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*,
                                 UErrorCode*);

std::u16string MapCase(uint32_t localeId, std::u16string_view text, TCaseMapping mapping) {
  const TdwLocaleInfo* locale = FindLocaleById(localeId);
  if (locale == nullptr) ThrowNotSupported(localeId, nullptr);
  const int32_t length = IcuLength(text);
  if (length == 0) return {};
  // Most mappings keep the length; the rare one that grows ("ß" -> "SS") costs a
  // second pass with the size ICU asks for.
  std::u16string result(text.size(), u'\0');
  for (int pass = 0; pass < 2; ++pass) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed = mapping(result.data(), static_cast<int32_t>(result.size()),
                                   IcuChars(text), length, locale->IcuLocale, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && pass == 0) {
      result.assign(static_cast<size_t>(needed), u'\0');
      continue;
    }
    // U_STRING_NOT_TERMINATED_WARNING, an exact fit, is success: the size is counted.
    if (U_FAILURE(status)) ThrowIcuError(status);
    result.resize(static_cast<size_t>(needed));
    return result;
  }
  ThrowIcuError(U_BUFFER_OVERFLOW_ERROR);
}

}  // namespace

std::u16string LocaleUpper(uint32_t localeId, std::u16string_view text) {
  return MapCase(localeId, text, &u_strToUpper);
}

std::u16string LocaleLower(uint32_t localeId, std::u16string_view text) {
  return MapCase(localeId, text, &u_strToLower);
}

}  // namespace lyravox
