#pragma once

// The words on a portrait card: the monogram, the name as it is read aloud and the
// line of years. Names come as the lexicon stores them: Hungarian ones family name
// first ("Petőfi Sándor"), foreign ones "Family, Given" ("Shakespeare, William"),
// a few as a single name ("Homérosz").

#include <QString>
#include <optional>

#include "lexicon_source/lexicon_authors.h"

namespace lyravox {

// At most three capital letters in reading order: "Petőfi Sándor" -> "PS",
// "Shakespeare, William" -> "WS", "Homérosz" -> "H". Lower-case particles (de, von,
// of) are left out; a foreign family name keeps its initial, so a long given name
// loses its later ones ("Hoffmann, E. T. A." -> "ETH").
QString PortraitInitials(const QString& name);

// "Shakespeare, William" -> "William Shakespeare"; names without a comma unchanged.
QString PortraitDisplayName(const QString& name);

// "1823–1849", "i. e. 427 – i. e. 347", "1954–" for a living author, "?" for a year
// nobody knows, and an empty text when neither year is known. Negative years are
// before Christ; there is no year 0.
QString PortraitYearLine(std::optional<int> birth, std::optional<int> death);
// The same from the author's fields; a field that is neither empty nor a year throws
// std::runtime_error naming the line.
QString PortraitYearLine(const TLexiconAuthor& author);

}  // namespace lyravox
