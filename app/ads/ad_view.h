#pragma once

#include <QByteArray>
#include <QString>

namespace lyravox {

// The about page's lines that a banner ad shows or hides.
enum class TAboutLine { Address, Telephone, Email };

// A popup ad as the popup window shows it. Azon is the ad its clicks count for.
struct TPopupAd {
  qint64 Azon = 0;
  QString Link;
  QByteArray Picture;  // KEP: a JPEG, or whatever the store holds there
};

// What the rotation changes on screen: the main window's ad box and about page, and the
// popup window. The program implements it with its windows, tests with a recorder. No
// call waits for the user.
class TAdView {
public:
  virtual ~TAdView() = default;

  // The ad box's three lines: title, text and link; empty texts empty them.
  virtual void SetBanner(const QString& title, const QString& text, const QString& link) = 0;
  virtual void SetAdBoxVisible(bool visible) = 0;
  virtual void SetAboutLineVisible(TAboutLine line, bool visible) = 0;

  // True from ShowPopup until the user has closed the popup.
  virtual bool IsPopupShowing() const = 0;
  // Opens the popup window with ad, modal for the user: the main window waits behind it
  // until it is closed, while the rotation goes on.
  virtual void ShowPopup(const TPopupAd& ad) = 0;
  // Puts ad into the popup window that is showing.
  virtual void ReloadPopup(const TPopupAd& ad) = 0;
};

}  // namespace lyravox
