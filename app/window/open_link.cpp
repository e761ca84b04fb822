/*
 * Checks each text before handing it to TdwShellOpen. Web links are parsed by QUrl and re-encoded,
 * and mail addresses are screened character by character.
 */
#include "app/window/open_link.h"

#include <QUrl>

#include <algorithm>

#include "platform/os/shell_open.h"

namespace lyravox {

QString WebLinkTarget(const QString& text) {
  const QUrl url(text, QUrl::TolerantMode);
  const QString scheme = url.scheme().toLower();
  // The scheme is lower-cased first, so "HTTPS:" passes too; "mailto:" or "file:" addresses fail
  // here.
  if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
      url.host().isEmpty())
    return QString();
  return QString::fromLatin1(url.toEncoded());
}

void OpenWebLink(const QString& text) {
  const QString target = WebLinkTarget(text);
  if (!target.isEmpty()) TdwShellOpen(target.toStdString());
}

void OpenMailTo(const QString& address) {
  const bool plain = !address.isEmpty() && std::none_of(address.begin(), address.end(), [](QChar c) {
    return c.isSpace() || c == u'?' || c.category() == QChar::Other_Control;
  });
  if (plain) TdwShellOpen((QStringLiteral("mailto:") + address).toStdString());
}

}  // namespace lyravox
