/*
 * Turns the tab-separated about table into a key-to-value hash, from a string or from the built-in
 * resource.
 */
#include "app/window/about_texts.h"

#include <QFile>

namespace lyravox {

AboutTexts ParseAboutTexts(const QString& table) {
  AboutTexts texts;
  const QStringList lines = table.split(QLatin1Char('\n'));
  // Starting at 1 skips the column-name line.
  for (qsizetype i = 1; i < lines.size(); ++i) {
    QString line = lines[i];
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    if (tab < 0) continue;
    // A repeated key keeps its last value.
    texts.insert(line.left(tab), line.mid(tab + 1));
  }
  return texts;
}

AboutTexts ReadAboutTexts() {
  QFile file(QStringLiteral(":/data/about.tsv"));
  // An unopenable resource gives an empty hash.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return ParseAboutTexts(QString::fromUtf8(file.readAll()));
}

}  // namespace lyravox
