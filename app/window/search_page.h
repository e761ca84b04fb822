#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lyravox {

// The search page: the phrase box, the button that searches, the hit counter and the
// button that returns to the whole lexicon. The lexicon query does the searching; the
// page only holds its controls.
class SearchPage : public QWidget {
  Q_OBJECT

public:
  explicit SearchPage(QWidget* parent = nullptr);

  QLineEdit* PhraseBox() const { return FPhrase; }
  QPushButton* SearchButton() const { return FSearch; }
  QPushButton* ResetButton() const { return FReset; }
  QLabel* HitCounter() const { return FHits; }

private:
  QLineEdit* FPhrase;
  QPushButton* FSearch;
  QPushButton* FReset;
  QLabel* FHits;
};

}  // namespace lyravox
