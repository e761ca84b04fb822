#pragma once

#include <QFont>

namespace lyravox {

// The font every window of the lexicon starts from: the windows were laid out for an
// 8-point sans font that Linux does not have, and DejaVu Sans at the same size takes
// the same room. Where DejaVu Sans is missing, the application's font at 8 points.
QFont DefaultWindowFont();

}  // namespace lyravox
