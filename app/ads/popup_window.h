#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;

namespace lyravox {

// The popup ad: the ad's picture with its link underneath, and a button that asks for
// the next ad. The window shows what it is given and reports what the user does; the
// ad rotation picks the ads, counts the clicks and opens the links.
class PopupWindow : public QDialog {
  Q_OBJECT

public:
  explicit PopupWindow(QWidget* parent = nullptr);

  // Shows the ad's link, with "…" at the end when it is too long for its line, and its
  // picture, which must be a JPEG. A picture that does not decode (an empty one too)
  // leaves the picture area empty, says so in a message box and answers false; the
  // window stays usable.
  bool ShowAd(const QByteArray& jpeg, const QString& link);
  // The whole link of the ad shown.
  const QString& LinkText() const { return FLinkText; }

  QFrame* TopPanel() const { return FTopPanel; }
  QPushButton* NextButton() const { return FNext; }
  QFrame* PictureFrame() const { return FPictureFrame; }
  QLabel* Picture() const { return FPicture; }
  QLabel* LinkLine() const { return FLink; }

signals:
  // "Következő hirdetés" was pressed.
  void NextRequested();
  // The picture or the link line was clicked.
  void AdClicked();
  // The window has just become visible: the time to load the current ad.
  void Shown();

protected:
  void showEvent(QShowEvent* event) override;

private:
  QFrame* FTopPanel;
  QPushButton* FNext;
  QFrame* FPictureFrame;
  QLabel* FPicture;
  QLabel* FLink;
  QString FLinkText;
};

}  // namespace lyravox
