#include "platform/locale/locale_collation.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors/exception.h"
#include "platform/text/utf16.h"

namespace lyravox {
namespace {

constexpr uint32_t Hungarian = 0x040E;
constexpr uint32_t English = 0x0409;
constexpr uint32_t German = 0x0407;
constexpr uint32_t FrenchCanada = 0x0C0C;
constexpr uint32_t SpanishTraditional = 0x040A;
constexpr uint32_t SpanishModern = 0x0C0A;

struct Sensitivity {
  bool FCase;
  bool FAccent;
  const char* FName;
};

// In the column order of the expectation tables below.
constexpr std::array<Sensitivity, 4> Sensitivities{{
    {false, false, "CI_AI"},
    {false, true, "CI_AS"},
    {true, false, "CS_AI"},
    {true, true, "CS_AS"},
}};

std::string Show(std::u16string_view text, bool isKey = false) {
  return "\"" + Utf16ToUtf8(text) + (isKey ? "\" (key)" : "\"");
}

TEST(LocaleCollator, EveryListedLocaleOpensOnceAtEverySensitivity) {
  for (const TdwLocaleInfo& locale : SupportedLocales()) {
    SCOPED_TRACE(locale.IcuLocale);
    std::vector<const TdwLocaleCollator*> seen;
    for (const Sensitivity& sensitivity : Sensitivities) {
      const TdwLocaleCollator& collator =
          TdwLocaleCollator::Get(locale.LocaleId, sensitivity.FCase, sensitivity.FAccent);
      EXPECT_EQ(&TdwLocaleCollator::Get(locale.LocaleId, sensitivity.FCase,
                                        sensitivity.FAccent),
                &collator);
      EXPECT_EQ(&collator.Locale(), &locale);
      EXPECT_EQ(collator.CaseSensitive(), sensitivity.FCase);
      EXPECT_EQ(collator.AccentSensitive(), sensitivity.FAccent);
      for (const TdwLocaleCollator* other : seen) EXPECT_NE(other, &collator);
      seen.push_back(&collator);
    }
  }
}

struct OrderCase {
  std::u16string_view FA;
  std::u16string_view FB;
  std::array<int, 4> FExpected;  // per Sensitivities
};

// Hungarian: "e" and "é" are one letter that accents tell apart, "ő" is a letter of its
// own after "o"; lower case sorts before upper case.
constexpr OrderCase HungarianCases[] = {
    {u"alma", u"ALMA", {0, 0, -1, -1}},
    {u"elet", u"élet", {0, -1, 0, -1}},
    // Accents decide before case; with accents ignored, case alone decides.
    {u"Elet", u"élet", {0, -1, 1, -1}},
    {u"élet", u"e\u0301let", {0, 0, 0, 0}},
    {u"ÉLET", u"E\u0301LET", {0, 0, 0, 0}},
    // Base letters decide first, accents only among equal base letters.
    {u"Ábra", u"Abroncs", {-1, -1, -1, -1}},
    {u"tor", u"tőr", {-1, -1, -1, -1}},
    {u"tőr", u"tora", {1, 1, 1, 1}},
    {u"alma", u"almák", {-1, -1, -1, -1}},
    {u"", u"a", {-1, -1, -1, -1}},
    {u"", u"", {0, 0, 0, 0}},
};

TEST(LocaleCollator, HungarianOrderAtEachSensitivity) {
  for (size_t column = 0; column < Sensitivities.size(); ++column) {
    const Sensitivity& sensitivity = Sensitivities[column];
    const TdwLocaleCollator& collator =
        TdwLocaleCollator::Get(Hungarian, sensitivity.FCase, sensitivity.FAccent);
    for (const OrderCase& entry : HungarianCases) {
      SCOPED_TRACE(testing::Message() << sensitivity.FName << " " << Show(entry.FA) << " "
                                      << Show(entry.FB));
      EXPECT_EQ(collator.Compare(entry.FA, entry.FB), entry.FExpected[column]);
      EXPECT_EQ(collator.Compare(entry.FB, entry.FA), -entry.FExpected[column]);
      EXPECT_EQ(collator.CompareKeys(entry.FA, false, entry.FB, false),
                entry.FExpected[column]);
    }
  }
}

// The locale, not just the language family, decides: Hungarian "cs" is a letter after
// "c", and the traditional Spanish sort has "ch" after "c" while the modern one has not.
TEST(LocaleCollator, EachLocaleKeepsItsOwnLetters) {
  struct Case {
    uint32_t FLocale;
    std::u16string_view FA;
    std::u16string_view FB;
    int FExpected;
  };
  constexpr Case cases[] = {
      {Hungarian, u"csak", u"cukor", 1},
      {English, u"csak", u"cukor", -1},
      {SpanishTraditional, u"chico", u"cuna", 1},
      {SpanishModern, u"chico", u"cuna", -1},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << entry.FLocale << " " << Show(entry.FA));
    EXPECT_EQ(TdwLocaleCollator::Get(entry.FLocale, false, true).Compare(entry.FA, entry.FB),
              entry.FExpected);
  }
}

struct KeyCase {
  std::u16string_view FA;
  bool FAIsKey;
  std::u16string_view FB;
  bool FBIsKey;
  int FExpected;
};

constexpr KeyCase KeyCases[] = {
    // A key follows every string that begins with it, itself included...
    {u"alm", true, u"alm", false, 1},
    {u"alm", true, u"alma", false, 1},
    {u"alm", true, u"almázzatok", false, 1},
    // ...whatever their case and accents...
    {u"alm", true, u"ÁLMOS", false, 1},
    {u"álm", true, u"almos", false, 1},
    {u"e\u0301l", true, u"élet", false, 1},
    // ...and precedes what sorts after it without beginning with it.
    {u"alm", true, u"alo", false, -1},
    {u"alm", true, u"aln", false, -1},
    {u"alm", true, u"al", false, 1},
    {u"alm", true, u"alkony", false, 1},
    // A shorter key covers a longer one; equal base letters make equal keys.
    {u"alm", true, u"al", true, -1},
    {u"alm", true, u"ALM", true, 0},
    {u"alm", true, u"álm", true, 0},
    {u"alm", true, u"alo", true, -1},
    // A joined letter is not a continuation of its first part: Hungarian "cs" sorts
    // after every "c" word, so key "c" ends before it.
    {u"c", true, u"cz", false, 1},
    {u"c", true, u"csak", false, -1},
    {u"cs", true, u"csak", false, 1},
    // The empty key is the maximum: above everything, even the code unit that ICU sorts
    // last of all.
    {u"", true, u"zzzz", false, 1},
    {u"", true, u"\uFFFF\uFFFF", false, 1},
    {u"", true, u"", false, 1},
    {u"", true, u"a", true, 1},
    {u"", true, u"", true, 0},
};

TEST(LocaleCollator, PrefixKeysAtEachSensitivity) {
  for (const Sensitivity& sensitivity : Sensitivities) {
    const TdwLocaleCollator& collator =
        TdwLocaleCollator::Get(Hungarian, sensitivity.FCase, sensitivity.FAccent);
    for (const KeyCase& entry : KeyCases) {
      SCOPED_TRACE(testing::Message() << sensitivity.FName << " " << Show(entry.FA, entry.FAIsKey)
                                      << " " << Show(entry.FB, entry.FBIsKey));
      EXPECT_EQ(collator.CompareKeys(entry.FA, entry.FAIsKey, entry.FB, entry.FBIsKey),
                entry.FExpected);
      EXPECT_EQ(collator.CompareKeys(entry.FB, entry.FBIsKey, entry.FA, entry.FAIsKey),
                -entry.FExpected);
    }
  }
}

struct Item {
  std::u16string FText;
  bool FIsKey;
};

std::vector<Item> RandomItems(std::u16string_view alphabet, size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> length(0, 3);
  std::uniform_int_distribution<size_t> letter(0, alphabet.size() - 1);
  std::bernoulli_distribution isKey(0.35);
  std::vector<Item> items;
  for (size_t i = 0; i < count; ++i) {
    Item item{{}, isKey(random)};
    for (size_t n = length(random); n > 0; --n) item.FText.push_back(alphabet[letter(random)]);
    items.push_back(std::move(item));
  }
  return items;
}

// Sorting and index pages need a strict weak order: every pair is comparable both ways
// with opposite answers, and "not after" is transitive, ties included.
void ExpectStrictWeakOrder(const TdwLocaleCollator& collator, const std::vector<Item>& items,
                           bool keysFollowTheirBeginnings) {
  const size_t n = items.size();
  std::vector<std::vector<int>> order(n, std::vector<int>(n));
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      order[i][j] = collator.CompareKeys(items[i].FText, items[i].FIsKey, items[j].FText,
                                         items[j].FIsKey);
    }
  }
  size_t failures = 0;
  auto report = [&](const char* what, size_t i, size_t j, size_t k) {
    ADD_FAILURE() << what << ": " << Show(items[i].FText, items[i].FIsKey) << ", "
                  << Show(items[j].FText, items[j].FIsKey) << ", "
                  << Show(items[k].FText, items[k].FIsKey);
    return ++failures < 10;
  };
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      if (order[i][j] != -order[j][i] && !report("not antisymmetric", i, j, j)) return;
      if (keysFollowTheirBeginnings && items[i].FIsKey && !items[j].FIsKey &&
          items[j].FText.starts_with(items[i].FText) && order[i][j] <= 0 &&
          !report("key not after a string that begins with it", i, j, j)) {
        return;
      }
      if (order[i][j] > 0) continue;
      for (size_t k = 0; k < n; ++k) {
        if (order[j][k] > 0) continue;
        const int expected = order[i][j] < 0 || order[j][k] < 0 ? -1 : 0;
        if (order[i][k] != expected && !report("not transitive", i, j, k)) return;
      }
    }
  }
}

TEST(LocaleCollator, KeysAndStringsFormAStrictWeakOrder) {
  // Letters Hungarian keeps apart only by case or accent, a combining accent, and no
  // joined letters: here a key must follow every string that begins with it.
  const std::u16string plain = u"aAábBeé\u0301";
  // Joined letters (cs, sz, zs, ccs ...) where "begins with" is not a matter of code
  // units; the order must hold all the same.
  const std::u16string joined = u"cCsSzá";
  uint32_t seed = 1;
  for (const Sensitivity& sensitivity : Sensitivities) {
    SCOPED_TRACE(sensitivity.FName);
    const TdwLocaleCollator& collator =
        TdwLocaleCollator::Get(Hungarian, sensitivity.FCase, sensitivity.FAccent);
    ExpectStrictWeakOrder(collator, RandomItems(plain, 70, seed++), true);
    ExpectStrictWeakOrder(collator, RandomItems(joined, 70, seed++), false);
  }
}

TEST(LocaleCollator, UnknownLocaleNamesItselfInTheError) {
  struct Case {
    uint32_t FLocale;
    std::u16string_view FMessage;
  };
  constexpr Case cases[] = {
      {0x041F, u"Locale 1055 (unknown) is not supported on this computer."},
      {512, u"Locale 512 (unknown) is not supported on this computer."},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.FLocale);
    try {
      TdwLocaleCollator::Get(entry.FLocale, false, true);
      ADD_FAILURE() << "Get accepted the locale";
    } catch (const EdwException& error) {
      EXPECT_EQ(error.Message(), entry.FMessage);
    }
    try {
      LocaleUpper(entry.FLocale, u"a");
      ADD_FAILURE() << "LocaleUpper accepted the locale";
    } catch (const EdwException& error) {
      EXPECT_EQ(error.Message(), entry.FMessage);
    }
  }
}

std::u16string WithLoneSurrogate(std::u16string_view before, std::u16string_view after) {
  std::u16string text(before);
  text.push_back(static_cast<char16_t>(0xD800));
  text.append(after);
  return text;
}

TEST(LocaleCaseMapping, MapsWholeStringsByTheLocale) {
  struct Case {
    uint32_t FLocale;
    std::u16string FText;
    std::u16string FUpper;
    std::u16string FLower;
  };
  const Case cases[] = {
      {Hungarian, u"Árvíztűrő tükörfúrógép", u"ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP",
       u"árvíztűrő tükörfúrógép"},
      // Outside Turkic locales "i" keeps its dot rules: the capital dotted I lowers to
      // "i" with a combining dot, and "i" raises to a plain "I".
      {Hungarian, u"i\u0130I", u"I\u0130I", u"ii\u0307i"},
      // Whole-string mapping may change the length.
      {German, u"Straße", u"STRASSE", u"straße"},
      {FrenchCanada, u"Élève", u"ÉLÈVE", u"élève"},
      {Hungarian, u"", u"", u""},
      {Hungarian, WithLoneSurrogate(u"a", u"b"), WithLoneSurrogate(u"A", u"B"),
       WithLoneSurrogate(u"a", u"b")},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << entry.FLocale << " " << Show(entry.FText));
    EXPECT_EQ(LocaleUpper(entry.FLocale, entry.FText), entry.FUpper);
    EXPECT_EQ(LocaleLower(entry.FLocale, entry.FText), entry.FLower);
  }
}

// Several threads ask for collators no one has asked for yet and compare at once; every
// thread must get the same objects and the answers a single thread gets.
TEST(LocaleCollator, ConcurrentUseMatchesSingleThreadedResults) {
  const std::vector<Item> items = RandomItems(u"aAábcsSzőé", 24, 99);
  const uint32_t locales[] = {Hungarian, German, FrenchCanada};
  using Results = std::vector<int>;
  auto run = [&](std::vector<const TdwLocaleCollator*>& collators) {
    Results results;
    for (uint32_t locale : locales) {
      for (const Sensitivity& sensitivity : Sensitivities) {
        const TdwLocaleCollator& collator =
            TdwLocaleCollator::Get(locale, sensitivity.FCase, sensitivity.FAccent);
        collators.push_back(&collator);
        for (const Item& a : items) {
          for (const Item& b : items) {
            results.push_back(collator.CompareKeys(a.FText, a.FIsKey, b.FText, b.FIsKey));
            results.push_back(collator.Compare(a.FText, b.FText));
          }
        }
      }
    }
    return results;
  };

  constexpr size_t ThreadCount = 8;
  std::vector<Results> results(ThreadCount);
  std::vector<std::vector<const TdwLocaleCollator*>> collators(ThreadCount);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < ThreadCount; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        Results got = run(collators[t]);
        if (round == 0) {
          results[t] = std::move(got);
        } else if (got != results[t]) {
          results[t].clear();  // an unstable answer fails the comparison below
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::vector<const TdwLocaleCollator*> expectedCollators;
  const Results expected = run(expectedCollators);
  for (size_t t = 0; t < ThreadCount; ++t) {
    EXPECT_EQ(results[t], expected) << "thread " << t;
    ASSERT_EQ(collators[t].size(), 3 * expectedCollators.size());
    for (size_t i = 0; i < collators[t].size(); ++i) {
      EXPECT_EQ(collators[t][i], expectedCollators[i % expectedCollators.size()])
          << "thread " << t << ", request " << i;
    }
  }
}

}  // namespace
}  // namespace lyravox
