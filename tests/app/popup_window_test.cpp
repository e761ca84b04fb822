/*
 * Tests the ad popup window through its accessors: its fixed layout and look, how ShowAd fills the
 * picture and the link line, how it reacts to pictures that are not JPEG, and which signals
 * showing, the next button and clicks emit. Pictures come from EncodedPicture, and error boxes are
 * pressed by MessageBoxAnswerer. ClickAt and Click deliver mouse events to the whole window, so
 * each click lands on whatever widget covers the point.
 */
#include "app/ads/popup_window.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "app/ad_store_fixture.h"
#include "app/expect_centred.h"
#include "app/message_box_answerer.h"
#include "app/mouse_click.h"
#include "app/qt_application.h"
#include "app/window/window_colours.h"

namespace lyravox {
namespace {

TEST(PopupWindowLayout, HasItsCaptionSizeAndControlsWhereTheyWereDesigned) {
  PopupWindow window;
  window.show();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Hirdetés:"));
  EXPECT_EQ(window.size(), QSize(338, 523));
  // Equal minimum and maximum sizes mean the window cannot be resized.
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  const Qt::WindowFlags flags = window.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
  ExpectCentred(window);

  // Each row gives a widget, its expected parent and its geometry in that parent's coordinates.
  // The picture and link line belong to the frame, so their rectangles are relative to it.
  const struct {
    const char* Name;
    const QWidget* Widget;
    const QWidget* Parent;
    QRect Geometry;
  } controls[] = {
      {"top panel", window.TopPanel(), &window, {0, 0, 337, 41}},
      {"picture frame", window.PictureFrame(), &window, {0, 41, 337, 483}},
      {"picture", window.Picture(), window.PictureFrame(), {8, 7, 321, 441}},
      {"link line", window.LinkLine(), window.PictureFrame(), {13, 457, 308, 16}},
  };
  for (const auto& control : controls) {
    EXPECT_EQ(control.Widget->parentWidget(), control.Parent) << control.Name;
    EXPECT_EQ(control.Widget->geometry(), control.Geometry) << control.Name;
  }
  EXPECT_EQ(window.NextButton()->text(), QStringLiteral("Következő hirdetés"));
  EXPECT_EQ(window.NextButton()->size(), QSize(320, 25));
  // The button's exact position is left free; it need only lie within the top panel.
  EXPECT_TRUE(window.TopPanel()->geometry().contains(window.NextButton()->geometry()));
  EXPECT_EQ(window.PictureFrame()->frameShadow(), QFrame::Sunken);
  EXPECT_EQ(window.PictureFrame()->frameWidth(), 4);
  EXPECT_TRUE(window.Picture()->hasScaledContents());
  EXPECT_EQ(window.Picture()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(window.LinkLine()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(window.LinkLine()->font().underline());
  // rgba compares the whole colour, alpha included, with kGreen.
  EXPECT_EQ(window.LinkLine()->palette().color(QPalette::WindowText).rgba(), kGreen);
  EXPECT_EQ(window.LinkLine()->textFormat(), Qt::PlainText);
}

TEST(PopupWindowAd, ShowsAJpegAndItsLink) {
  PopupWindow window;
  EXPECT_TRUE(window.ShowAd(EncodedPicture("JPEG"), QStringLiteral("https://ads.example.org/popup")));
  EXPECT_EQ(window.LinkText(), QStringLiteral("https://ads.example.org/popup"));
  EXPECT_EQ(window.LinkLine()->text(), window.LinkText());
  // The pixmap keeps the picture's own size; scaled contents affect only how the label draws it.
  EXPECT_EQ(window.Picture()->pixmap().size(), QSize(40, 60));

  // A link too long for its line ends in "…" there, and is kept whole.
  const QString link = QStringLiteral("https://ads.example.org/") + QString(200, u'p');
  EXPECT_TRUE(window.ShowAd(EncodedPicture("JPEG"), link));
  EXPECT_EQ(window.LinkText(), link);
  const QString shown = window.LinkLine()->text();
  EXPECT_TRUE(shown.endsWith(u'…'));
  // Without the ellipsis the shown text must be a prefix of the link, so the cut falls only at the
  // end.
  EXPECT_TRUE(link.startsWith(shown.chopped(1)));
  EXPECT_LE(window.LinkLine()->fontMetrics().horizontalAdvance(shown), window.LinkLine()->width());
}

TEST(PopupWindowAd, APictureThatIsNoJpegIsReportedAndTheWindowGoesOn) {
  PopupWindow window;
  window.show();
  const struct {
    const char* Name;
    QByteArray Bytes;
  } pictures[] = {
      {"empty", QByteArray()},
      {"png", EncodedPicture("PNG")},
      {"text", QByteArray("not a picture at all")},
  };
  // Presses OK on each error box so ShowAd can return. Count rises by one per bad picture.
  MessageBoxAnswerer answerer(QMessageBox::Ok);
  int reported = 0;
  for (const auto& picture : pictures) {
    // A good ad is shown first each time, so the checks below prove that the failed ad replaced
    // it.
    ASSERT_TRUE(window.ShowAd(EncodedPicture("JPEG"), QStringLiteral("https://ads.example.org/1")));
    EXPECT_FALSE(window.ShowAd(picture.Bytes, QStringLiteral("https://ads.example.org/2")))
        << picture.Name;
    EXPECT_EQ(answerer.Count(), ++reported) << picture.Name;
    EXPECT_EQ(answerer.Text(), QStringLiteral("A hirdetés képe nem olvasható.")) << picture.Name;
    // The link is the new ad's; no picture of the ad before stays beside it.
    EXPECT_EQ(window.LinkText(), QStringLiteral("https://ads.example.org/2")) << picture.Name;
    EXPECT_TRUE(window.Picture()->pixmap().isNull()) << picture.Name;
    EXPECT_TRUE(window.isVisible()) << picture.Name;
  }
}

TEST(PopupWindowSignals, ReportShowingNextAndClicks) {
  PopupWindow window;
  int shown = 0;
  int next = 0;
  int clicked = 0;
  QObject::connect(&window, &PopupWindow::Shown, [&] { ++shown; });
  QObject::connect(&window, &PopupWindow::NextRequested, [&] { ++next; });
  QObject::connect(&window, &PopupWindow::AdClicked, [&] { ++clicked; });

  window.show();
  // Shown fires on every show, also one after a hide.
  EXPECT_EQ(shown, 1);
  window.hide();
  window.show();
  EXPECT_EQ(shown, 2);

  Click(*window.NextButton());
  EXPECT_EQ(next, 1);
  EXPECT_EQ(clicked, 0);

  // Every click counts, also repeated ones on the same ad; the frame around is no ad.
  Click(*window.Picture());
  Click(*window.LinkLine());
  Click(*window.LinkLine());
  // Point (2, 2) lies in the frame's 4-pixel border, outside the picture at (8, 7). The click
  // reaches the frame and must not count.
  ClickAt(*window.PictureFrame(), QPoint(2, 2));
  EXPECT_EQ(clicked, 3);
  EXPECT_EQ(next, 1);
}

}  // namespace
}  // namespace lyravox
