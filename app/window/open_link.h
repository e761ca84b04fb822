#pragma once

#include <QString>

namespace lyravox {

// Opens a link of the windows (an ad's, the about page's) with the desktop's opener.
// Whether it could be opened is not reported: the user sees the result or nothing, and
// an empty link opens nothing.
void OpenLink(const QString& target);

}  // namespace lyravox
