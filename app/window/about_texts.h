#pragma once

#include <QHash>
#include <QString>

namespace lyravox {

// The about page's deployment texts (data/about.tsv): the maker's name, contact lines,
// web addresses and the data-source credit, by key ("maker", "email", "home_page"...).
using AboutTexts = QHash<QString, QString>;

// Reads the tab-separated KULCS/ERTEK table: the first line names the columns, every
// further line with a tab holds one key and its value (the value may itself hold
// tabs). Lines without a tab are skipped; a CR before the line end is dropped.
AboutTexts ParseAboutTexts(const QString& table);

// The texts built into the program (":/data/about.tsv"); empty when it is missing.
AboutTexts ReadAboutTexts();

}  // namespace lyravox
