#pragma once

#include <string_view>

namespace lyravox {

// Hands a link (a web address, a "mailto:" address, a file) to the desktop's opener,
// which picks the program that shows it. The opener is `xdg-open`, or the program
// named by the environment variable LYRAVOX_OPEN_COMMAND when that is set and not
// empty (a deployment with its own launcher, and the tests, name one there). It is
// looked up on PATH unless the name holds a "/".
//
// The opener is started directly, with the target as its only argument: no shell ever
// reads the target, so quotes, blanks and "$(...)" in a link stay plain text. Nothing
// waits for it; a detached thread reaps it when it ends, so it never lingers as a
// zombie.
//
// Answers whether the opener could be started, not whether it found anything to open.
// An empty target, or one beginning with "-" (the opener would take it for an option),
// or one holding a NUL byte is refused without starting anything.
bool TdwShellOpen(std::string_view target);

}  // namespace lyravox
