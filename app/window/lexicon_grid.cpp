/*
 * Builds the lexicon's read-only table view. The delegate aligns each cell from that column's
 * entry in kLexiconColumns. The constructor styles the headers and the palette, then installs an
 * empty model with the six titled columns. setModel reapplies the widths from the same table to
 * every model the grid is later given.
 */
#include "app/window/lexicon_grid.h"

#include <QHeaderView>
#include <QStandardItemModel>

#include "app/window/hint.h"
#include "app/window/window_colours.h"

namespace lyravox {

void LexiconCellDelegate::initStyleOption(QStyleOptionViewItem* option,
                                          const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const int column = index.column();
  // Columns beyond the table keep the style's alignment. Vertical centring is added because a
  // column entry holds only the horizontal part.
  if (column >= 0 && column < static_cast<int>(kLexiconColumns.size())) {
    option->displayAlignment = kLexiconColumns[column].Alignment | Qt::AlignVCenter;
  }
}

LexiconGrid::LexiconGrid(QWidget* parent) : QTableView(parent) {
  setItemDelegate(new LexiconCellDelegate(this));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setShowGrid(true);
  setWordWrap(false);
  SetHint(*this, QStringLiteral("Dupla klikk: megtekintés.|Dupla klikk: aktuális tétel megtekintése."));

  QPalette palette = this->palette();
  palette.setColor(QPalette::Text, QColor::fromRgba(kBlue));
  setPalette(palette);

  QHeaderView* titles = horizontalHeader();
  QFont bold = titles->font();
  bold.setBold(true);
  titles->setFont(bold);
  titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  titles->setSectionResizeMode(QHeaderView::Interactive);
  titles->setHighlightSections(false);

  // The indicator column: a narrow row header that marks the current row.
  QHeaderView* indicator = verticalHeader();
  indicator->setFixedWidth(12);
  indicator->setSectionResizeMode(QHeaderView::Fixed);

  auto* empty = new QStandardItemModel(0, static_cast<int>(kLexiconColumns.size()), this);
  for (size_t i = 0; i < kLexiconColumns.size(); ++i) {
    const std::u16string_view title = kLexiconColumns[i].Title;
    empty->setHorizontalHeaderItem(
        static_cast<int>(i),
        new QStandardItem(QString::fromUtf16(title.data(), static_cast<qsizetype>(title.size()))));
  }
  // This goes through the override below, so the empty model already gets the column widths.
  setModel(empty);
}

void LexiconGrid::setModel(QAbstractItemModel* model) {
  // Widths are set after the base call because a new model resets the header's sections.
  QTableView::setModel(model);
  for (size_t i = 0; i < kLexiconColumns.size(); ++i) {
    setColumnWidth(static_cast<int>(i), kLexiconColumns[i].Width);
  }
}

}  // namespace lyravox
