#pragma once

#include <QGroupBox>

class QLabel;

namespace lyravox {

// The banner above the pages: a cream box captioned " Hirdetés " with three lines, the
// ad's title, its text and its link. The ad rotation fills the lines; the box only
// shows them and tells which part was clicked.
//
// Each line keeps to its place: a title or a link too long for it ends in "…", and the
// text, up to three wrapped lines, shrinks to fit before it is cut.
class AdBox : public QGroupBox {
  Q_OBJECT

public:
  explicit AdBox(QWidget* parent = nullptr);

  // Empty texts empty the lines.
  void SetBanner(const QString& title, const QString& text, const QString& link);
  // The whole link, which a click on a line opens, however the link line shows it.
  const QString& Link() const { return FLinkTarget; }

  QLabel* TitleLine() const { return FTitle; }
  QLabel* TextLine() const { return FText; }
  QLabel* LinkLine() const { return FLink; }

signals:
  // One of the three lines was clicked: Link() is to be opened.
  void LineClicked();
  // The box outside the lines was clicked.
  void BoxClicked();

private:
  QLabel* FTitle;
  QLabel* FText;
  QLabel* FLink;
  QFont FTextFont;
  QString FLinkTarget;
};

}  // namespace lyravox
