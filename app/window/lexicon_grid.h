#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

#include <array>
#include <string_view>

namespace lyravox {

// One column of the lexicon grid: the field it shows, its title, its width in pixels
// and how its cells are aligned.
struct LexiconColumn {
  std::string_view Field;
  std::u16string_view Title;
  int Width;
  Qt::AlignmentFlag Alignment;
};

// The grid's columns in order. Nationality is listed twice, as the grid was designed;
// what the fifth column should rather show has never been settled.
inline constexpr std::array<LexiconColumn, 6> kLexiconColumns = {{
    {"NEV", u"Név", 280, Qt::AlignLeft},
    {"NEMZETISEG", u"Nemzetiség", 135, Qt::AlignHCenter},
    {"SZUL_EV", u"Született", 95, Qt::AlignHCenter},
    {"ELH_EV", u"Elhalálozott", 95, Qt::AlignHCenter},
    {"NEMZETISEG", u"Nemzetiség", 130, Qt::AlignHCenter},
    {"TEVEKENYSEG", u"Tevékenység", 395, Qt::AlignLeft},
}};

// Aligns each cell as its column says, whatever model the grid shows.
class LexiconCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Public, so that the alignment can be read back without painting.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// The list of authors on the lexicon page: read-only, with an indicator column, bold
// titles and blue cells. It starts with an empty model that has the six columns; the
// lexicon query's model replaces it and answers the titles of kLexiconColumns from its
// header data. The column widths are applied to every model the grid is given.
class LexiconGrid : public QTableView {
  Q_OBJECT

public:
  explicit LexiconGrid(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;
};

}  // namespace lyravox
