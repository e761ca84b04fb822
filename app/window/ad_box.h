#pragma once

#include <QGroupBox>

class QLabel;

namespace lyravox {

// The banner above the pages: a cream box captioned " Hirdetés " with three lines, the
// ad's title, its text and its link. The ad rotation fills the lines; the box only
// shows them and tells which part was clicked.
class AdBox : public QGroupBox {
  Q_OBJECT

public:
  explicit AdBox(QWidget* parent = nullptr);

  void SetBanner(const QString& title, const QString& text, const QString& link);
  void Clear();

  QLabel* TitleLine() const { return FTitle; }
  QLabel* TextLine() const { return FText; }
  QLabel* LinkLine() const { return FLink; }

signals:
  // One of the three lines was clicked: the link line's text is to be opened.
  void LineClicked();
  // The box outside the lines was clicked.
  void BoxClicked();

private:
  QLabel* FTitle;
  QLabel* FText;
  QLabel* FLink;
};

}  // namespace lyravox
