/*
 * Converts packed dates (year << 9 | month << 5 | day), millisecond times of day and timestamps to
 * and from text. Dates are written DD.MM.YYYY and times HH:MM, optionally with :SS and .mmm.
 * Parsing trims blanks and takes YYYY-MM-DD or DD.MM.YYYY, followed in a timestamp by a space or T
 * and a time. The readers move their view forward only on success, and the public parsers reject
 * any text left over.
 */
#include "tables/values/date_time_text.h"

#include "platform/os/date_time.h"
#include "tables/values/number_text.h"

namespace lyravox {
namespace {

// Writes exactly `width` zero-padded digits and drops any higher ones: (7, 2) gives "07" and
// (12345, 4) gives "2345". The buffer holds at most 8 digits.
void AppendDigits(std::u16string& text, int number, int width) {
  char16_t digits[8];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char16_t>(u'0' + number % 10);
    number /= 10;
  }
  text.append(digits, width);
}

// Reads 1 to maxDigits decimal digits.
std::optional<int> ReadNumber(std::u16string_view& text, int maxDigits) {
  // At most maxDigits digits are taken, so "2024-" read with 4 gives 2024 and leaves "-".
  int number = 0;
  int count = 0;
  while (!text.empty() && count < maxDigits && text.front() >= u'0' && text.front() <= u'9') {
    number = number * 10 + (text.front() - u'0');
    text.remove_prefix(1);
    ++count;
  }
  // Nothing is consumed when no digit is found.
  if (count == 0) return std::nullopt;
  return number;
}

bool ReadChar(std::u16string_view& text, char16_t c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

std::optional<int32_t> ReadDate(std::u16string_view& text) {
  // Works on a copy so that `text` is left as it was if parsing fails.
  std::u16string_view rest = text;
  const auto first = ReadNumber(rest, 4);
  if (!first) return std::nullopt;
  int year = 0;
  int month = 0;
  int day = 0;
  // One- or two-digit month and day are accepted, so "2024-3-5" is read as 5 March 2024.
  if (ReadChar(rest, u'-')) {  // ISO: year first
    const auto m = ReadNumber(rest, 2);
    if (!m || !ReadChar(rest, u'-')) return std::nullopt;
    const auto d = ReadNumber(rest, 2);
    if (!d) return std::nullopt;
    year = *first;
    month = *m;
    day = *d;
  } else {
    // In the dotted form the first number is the day, so a day written with three or four digits
    // is refused.
    if (*first > 99 || !ReadChar(rest, u'.')) return std::nullopt;
    const auto m = ReadNumber(rest, 2);
    if (!m || !ReadChar(rest, u'.')) return std::nullopt;
    const auto y = ReadNumber(rest, 4);
    if (!y) return std::nullopt;
    day = *first;
    month = *m;
    year = *y;
  }
  const int32_t date = PackDate(year, month, day);
  // A month read from two digits can reach 99, which does not fit the 4-bit field, so the ranges
  // are checked explicitly. IsValidPackedDate also makes the fields survive unpacking and has the
  // platform validate the date.
  if (year < 1 || month < 1 || month > 12 || day < 1 || !IsValidPackedDate(date)) {
    return std::nullopt;
  }
  text = rest;
  return date;
}

std::optional<int32_t> ReadTime(std::u16string_view& text) {
  std::u16string_view rest = text;
  const auto hour = ReadNumber(rest, 2);
  if (!hour || !ReadChar(rest, u':')) return std::nullopt;
  const auto minute = ReadNumber(rest, 2);
  if (!minute) return std::nullopt;
  int second = 0;
  int millisecond = 0;
  if (ReadChar(rest, u':')) {
    const auto s = ReadNumber(rest, 2);
    if (!s) return std::nullopt;
    second = *s;
    if (ReadChar(rest, u'.')) {
      const size_t before = rest.size();
      const auto fraction = ReadNumber(rest, 3);
      if (!fraction) return std::nullopt;
      const size_t digits = before - rest.size();
      // The fraction is scaled to milliseconds: ".5" gives 500, ".25" gives 250 and ".125" gives
      // 125. A fourth digit is left unread, and the public parsers then reject it.
      millisecond = *fraction * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
    }
  }
  // Seconds and milliseconds are optional and stay 0 when missing, so "7:30" is accepted.
  if (*hour > 23 || *minute > 59 || second > 59) return std::nullopt;
  text = rest;
  // For 13:05:30.25: ((13 * 60 + 5) * 60 + 30) * 1000 + 250 = 47130250.
  return ((*hour * 60 + *minute) * 60 + second) * 1000 + millisecond;
}

}  // namespace

bool IsValidPackedDate(int32_t date) {
  // Zero, the NULL date, and negative values are never valid.
  if (date <= 0) return false;
  const int year = date >> 9;
  const int month = (date >> 5) & 15;
  const int day = date & 31;
  // Repacking the unpacked fields must give back the same number, which rejects values whose year
  // does not survive the round trip.
  return PackDate(year, month, day) == date &&
         IsValidDateTime(year, month, day, 0, 0, 0, 0);
}

int64_t PackedDateToDays(int32_t date) {
  // The fields are unpacked without any check; callers pass valid dates.
  return static_cast<int64_t>(EncodeDateTime(date >> 9, (date >> 5) & 15, date & 31));
}

std::optional<int32_t> DaysToPackedDate(int64_t days) {
  const auto parts = TryDecodeDateTime(static_cast<TdwDateTime>(days));
  if (!parts) return std::nullopt;
  // Day counts the platform cannot decode give nullopt instead of a date.
  return PackDate(parts->Year, parts->Month, parts->Day);
}

std::u16string DateText(int32_t date) {
  std::u16string text;
  // The NULL date 0 gives empty text.
  if (date == 0) return text;
  AppendDigits(text, date & 31, 2);
  text += u'.';
  AppendDigits(text, (date >> 5) & 15, 2);
  text += u'.';
  AppendDigits(text, date >> 9, 4);
  return text;
}

// 47130250 gives "13:05:30.250" with seconds and "13:05" without. A whole second prints no
// fraction, and hours are not wrapped at 24.
std::u16string TimeText(int32_t milliseconds, bool withSeconds) {
  std::u16string text;
  const int32_t seconds = milliseconds / 1000;
  AppendDigits(text, seconds / 3600, 2);
  text += u':';
  AppendDigits(text, seconds / 60 % 60, 2);
  if (withSeconds) {
    text += u':';
    AppendDigits(text, seconds % 60, 2);
    if (milliseconds % 1000 != 0) {
      text += u'.';
      AppendDigits(text, milliseconds % 1000, 3);
    }
  }
  return text;
}

std::u16string TimeStampText(const TTdbTimeStamp& stamp) {
  return DateText(stamp.Date) + u' ' + TimeText(stamp.Time, true);
}

std::optional<int32_t> ParseDateText(std::u16string_view text) {
  text = TrimBlanks(text);
  const auto date = ReadDate(text);
  if (!date || !text.empty()) return std::nullopt;
  return date;
}

std::optional<int32_t> ParseTimeText(std::u16string_view text) {
  text = TrimBlanks(text);
  const auto time = ReadTime(text);
  if (!time || !text.empty()) return std::nullopt;
  return time;
}

std::optional<TTdbTimeStamp> ParseTimeStampText(std::u16string_view text) {
  text = TrimBlanks(text);
  const auto date = ReadDate(text);
  if (!date) return std::nullopt;
  // A date with nothing after it is a timestamp at midnight.
  if (text.empty()) return TTdbTimeStamp{*date, 0};
  // Exactly one separator, a space or a T, must come between the date and the time.
  if (!ReadChar(text, u' ') && !ReadChar(text, u'T')) return std::nullopt;
  const auto time = ReadTime(text);
  if (!time || !text.empty()) return std::nullopt;
  return TTdbTimeStamp{*date, *time};
}

}  // namespace lyravox
