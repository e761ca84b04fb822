/*
 * Table-driven tests for four window helpers: splitting a hint into tooltip and status-bar text,
 * placing a window in a screen's free area, formatting the clock per locale, and turning link text
 * into a web page to open. Each table row is checked by the same loop, with the input streamed
 * into the failure message so a broken row can be found.
 */
#include <gtest/gtest.h>

#include "app/window/centre_on_screen.h"
#include "app/window/clock_text.h"
#include "app/window/hint.h"
#include "app/window/open_link.h"

namespace lyravox {
namespace {

// The hint is cut at its first bar only: the part before it is the short text and the rest is the
// long text, so "a|b|c" gives "a" and "b|c". A hint without a bar serves as both texts.
TEST(Hints, SplitIntoTheTooltipAndTheStatusBarText) {
  const struct {
    QString Hint;
    QString Short;
    QString Long;
  } hints[] = {
      {QStringLiteral("Dupla klikk: megtekintés.|Dupla klikk: aktuális tétel megtekintése."),
       QStringLiteral("Dupla klikk: megtekintés."),
       QStringLiteral("Dupla klikk: aktuális tétel megtekintése.")},
      {QStringLiteral("Névjegy !"), QStringLiteral("Névjegy !"), QStringLiteral("Névjegy !")},
      {QStringLiteral("|csak hosszú"), QString(), QStringLiteral("csak hosszú")},
      {QStringLiteral("rövid|"), QStringLiteral("rövid"), QString()},
      {QStringLiteral("a|b|c"), QStringLiteral("a"), QStringLiteral("b|c")},
      {QString(), QString(), QString()},
  };
  for (const auto& hint : hints) {
    EXPECT_EQ(ShortHint(hint.Hint), hint.Short) << hint.Hint.toStdString();
    EXPECT_EQ(LongHint(hint.Hint), hint.Long) << hint.Hint.toStdString();
  }
}

TEST(CentredPosition, CentresInTheAvailableAreaAndKeepsTheTopLeftReachable) {
  const struct {
    QSize Window;
    QRect Available;
    QPoint Expected;
  } cases[] = {
      {{702, 690}, {0, 0, 1920, 1080}, {609, 195}},
      {{338, 523}, {1920, 30, 1280, 994}, {2391, 265}},
      {{702, 690}, {0, 0, 800, 600}, {49, 0}},
      {{900, 700}, {100, 50, 800, 600}, {100, 50}},
  };
  // Worked row one: x = (1920 - 702) / 2 = 609 and y = (1080 - 690) / 2 = 195. Row two adds the
  // area's origin and rounds down: 30 + (994 - 523) / 2 = 265. A window taller than the area is
  // pinned to its top (y = 0 in row three), and one larger both ways sits at the area's corner
  // (100, 50).
  for (const auto& c : cases) {
    EXPECT_EQ(CentredPosition(c.Window, c.Available), c.Expected);
  }
}

TEST(ClockText, ShortDateAndLongTimeWithoutTheTimeZone) {
  // Single-digit hour, minute and second show which locales pad them: "7:05:09" in hu_HU,
  // "07:05:09" in de_DE.
  const QDateTime moment(QDate(2018, 9, 15), QTime(7, 5, 9));
  const struct {
    const char* Locale;
    QString Expected;
  } cases[] = {
      {"hu_HU", QStringLiteral("2018. 09. 15. 7:05:09")},
      {"en_US", QStringLiteral("9/15/18 7:05:09 AM")},
      {"de_DE", QStringLiteral("15.09.18 07:05:09")},
      {"zh_CN", QStringLiteral("2018/9/15 07:05:09")},  // the zone stands first there
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClockText(moment, QLocale(QString::fromLatin1(c.Locale))), c.Expected) << c.Locale;
  }
}

TEST(WebLinkTarget, IsAWebPageOrNothing) {
  const struct {
    QString Text;
    QString Target;  // empty: opens nothing
  } links[] = {
      {QStringLiteral("https://hirdeto.example.org/ad/8"), QStringLiteral("https://hirdeto.example.org/ad/8")},
      {QStringLiteral("http://example.org"), QStringLiteral("http://example.org")},
      {QStringLiteral("HTTPS://Example.ORG/Ut?a=1&b='2'#x"), QStringLiteral("https://example.org/Ut?a=1&b='2'#x")},
      // Blanks and accents reach the opener percent-encoded, a name in its ASCII form.
      {QStringLiteral("https://example.org/a b/é"), QStringLiteral("https://example.org/a%20b/%C3%A9")},
      {QStringLiteral("https://példa.hu/"), QStringLiteral("https://xn--plda-bpa.hu/")},
      {QStringLiteral("file:///etc/passwd"), QString()},
      {QStringLiteral("javascript:alert(document.cookie)"), QString()},
      {QStringLiteral("/usr/bin/xterm"), QString()},
      {QStringLiteral("xterm"), QString()},
      {QStringLiteral("mailto:info@example.org"), QString()},
      {QStringLiteral("ftp://example.org/file"), QString()},
      {QStringLiteral("data:text/html,<script>x</script>"), QString()},
      {QStringLiteral("-https://example.org"), QString()},
      {QStringLiteral(" https://example.org"), QString()},
      {QStringLiteral("https://"), QString()},
      {QStringLiteral("https:example.org"), QString()},
      {QStringLiteral("https://exa mple.org/"), QString()},
      {QString(), QString()},
  };
  // Only http and https links with a host come back, with scheme and host lower-cased and the
  // path's case kept. Any other scheme, a bare path or word, a leading dash or blank, no host, no
  // "//", a blank in the host, or empty text gives an empty string.
  for (const auto& link : links) {
    EXPECT_EQ(WebLinkTarget(link.Text), link.Target) << link.Text.toStdString();
  }
}

}  // namespace
}  // namespace lyravox
