#include "portrait_cards/portrait_text.h"

#include <QStringList>
#include <QStringView>
#include <charconv>
#include <stdexcept>

namespace lyravox {

namespace {

constexpr qsizetype kMaxInitials = 3;

// Nobody born before this year is alive, so a birth year alone from earlier means the
// year of death is unknown, not that the author lives.
constexpr int kEarliestLivingBirth = 1900;

std::optional<char32_t> FirstLetter(QStringView text) {
  for (const char32_t c : text.toUcs4())
    if (QChar::isLetter(c)) return c;
  return std::nullopt;
}

QString Upper(char32_t c) {
  const char32_t upper = QChar::toUpper(c);
  return QString::fromUcs4(&upper, 1);
}

// A word whose first letter is lower case is a particle (de, von, of, y). Each later
// part of a hyphenated word adds its own capital: "Jean-Jacques" gives two, while
// "Taj-po", one Chinese given name, gives one.
QStringList WordInitials(QStringView words) {
  QStringList initials;
  for (const QString& word : words.toString().split(u' ', Qt::SkipEmptyParts)) {
    bool first = true;
    for (const QStringView part : QStringView(word).split(u'-', Qt::SkipEmptyParts)) {
      const std::optional<char32_t> letter = FirstLetter(part);
      if (!letter) continue;
      if (QChar::isLower(*letter)) {
        if (first) break;
        continue;
      }
      initials << Upper(*letter);
      first = false;
    }
  }
  return initials;
}

std::optional<int> ParseYear(const TLexiconAuthor& author, const char* column, const std::string& field) {
  if (field.empty()) return std::nullopt;
  int year = 0;
  const char* end = field.data() + field.size();
  const auto [stop, error] = std::from_chars(field.data(), end, year);
  if (error != std::errc() || stop != end || year == 0)
    throw std::runtime_error("authors file, line " + std::to_string(author.Line) + ": " + column + " \"" + field +
                             "\" is not a year");
  return year;
}

}  // namespace

QString PortraitInitials(const QString& name) {
  const QString text = name.normalized(QString::NormalizationForm_C);
  const qsizetype comma = text.indexOf(u',');
  QStringList initials;
  if (comma < 0) {
    initials = WordInitials(text);
  } else {
    const QStringList family = WordInitials(QStringView(text).left(comma)).mid(0, kMaxInitials - 1);
    initials = WordInitials(QStringView(text).mid(comma + 1)).mid(0, kMaxInitials - family.size()) + family;
  }
  if (initials.isEmpty()) {
    // All lower case, as some pen names are: the name still has a first letter.
    const std::optional<char32_t> letter = FirstLetter(text);
    return letter ? Upper(*letter) : QString();
  }
  return initials.mid(0, kMaxInitials).join(QString());
}

QString PortraitDisplayName(const QString& name) {
  const qsizetype comma = name.indexOf(u',');
  if (comma < 0) return name.simplified();
  const QString family = name.left(comma).simplified();
  const QString given = name.mid(comma + 1).simplified();
  return given.isEmpty() ? family : given + u' ' + family;
}

QString PortraitYearLine(std::optional<int> birth, std::optional<int> death) {
  if (!birth && !death) return QString();
  // After a year before Christ, a later one says which era it belongs to.
  const bool markEra = birth && *birth < 0;
  const auto year = [markEra](std::optional<int> value) {
    if (!value) return QStringLiteral("?");
    if (*value < 0) return QStringLiteral("i. e. ") + QString::number(-*value);
    return (markEra ? QStringLiteral("i. sz. ") : QString()) + QString::number(*value);
  };
  const QString from = year(birth);
  if (!death && *birth >= kEarliestLivingBirth) return from + u'–';
  const QString to = year(death);
  const bool spaced = from.contains(u' ') || to.contains(u' ');
  return from + (spaced ? QStringLiteral(" – ") : QStringLiteral("–")) + to;
}

QString PortraitYearLine(const TLexiconAuthor& author) {
  return PortraitYearLine(ParseYear(author, "SZUL_EV", author.SzulEv), ParseYear(author, "ELH_EV", author.ElhEv));
}

}  // namespace lyravox
