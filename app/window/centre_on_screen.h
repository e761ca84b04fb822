#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace lyravox {

// Where a window of the given size stands centred in a screen's available area. A
// window larger than the area starts at its top left edge instead, so that its caption
// and its top left controls stay reachable.
QPoint CentredPosition(const QSize& window, const QRect& available);

// Moves a top-level window to the centre of its screen.
void CentreOnScreen(QWidget& window);

}  // namespace lyravox
