#pragma once

#include <QColor>
#include <QWidget>

namespace lyravox {

// The colours the lexicon's windows were designed in, named as their designers named
// them. Hot-light is the desktop's colour for hot-tracked links, taken at its usual
// value because Linux desktops have none.
inline constexpr QRgb kCream = 0xFFFFFBF0;
inline constexpr QRgb kNavy = 0xFF000080;
inline constexpr QRgb kPurple = 0xFF800080;
inline constexpr QRgb kBlue = 0xFF0000FF;
inline constexpr QRgb kGreen = 0xFF008000;
inline constexpr QRgb kTeal = 0xFF008080;
inline constexpr QRgb kGrey = 0xFF808080;
inline constexpr QRgb kHotLight = 0xFF0066CC;

// Text colour of a label or a caption: the widget's window-text colour, so that the
// style draws it and tests can read it back.
inline void SetTextColour(QWidget& widget, QRgb colour) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(colour));
  widget.setPalette(palette);
}

}  // namespace lyravox
