#pragma once

#include <QWidget>

#include <array>

#include "app/window/about_texts.h"

class QLabel;

namespace lyravox {

// The "Bemutatkozás" page: the program's name, its maker, the maker's contact lines and
// web addresses, and the credit of the lexicon's sources. The lines that are links
// open their target when clicked.
class AboutPage : public QWidget {
  Q_OBJECT

public:
  enum class Line {
    Title,
    Maker,
    Address,
    Telephone,
    Email,
    HomePage,
    SecondSite,
    ThirdSite,
    AppStore,
    Credit,        // the caption of the credit
    CreditSource,  // the source's name beside it, a link
  };
  static constexpr size_t kLineCount = static_cast<size_t>(Line::CreditSource) + 1;

  explicit AboutPage(const AboutTexts& texts, QWidget* parent = nullptr);

  QLabel* LineLabel(Line line) const { return FLines[static_cast<size_t>(line)]; }

private:
  std::array<QLabel*, kLineCount> FLines{};
};

}  // namespace lyravox
