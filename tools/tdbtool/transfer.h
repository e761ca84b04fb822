#pragma once

#include <string>

#include "tdbtool/container.h"

namespace lyravox {

// Imports the operating-system file source as member name (a container path),
// creating or replacing it. The copy streams in pieces, one write transaction each, so
// other processes keep their turns; it goes to a temporary member in the same
// directory, which takes the name, replacing the old member, in one final write
// transaction. Others thus see either the old member or the complete new one, and a
// failed or interrupted import leaves the old member as it was. The member ends with
// exactly the bytes copied: the source's size when the import began (fewer only if
// the source shrank meanwhile). The directory of name must exist.
void TdbToolPut(TTdbToolContainer& container, const std::u16string& name, const std::string& source);

// Exports member name, byte for byte, to target (into target/<member name> when target
// is a directory). The whole copy runs in one read transaction, so it is one
// consistent state of the member; the member's cached tiles are dropped every few
// megabytes, so memory stays small for any size. The output is written beside target
// and renamed onto it when complete.
void TdbToolGet(TTdbToolContainer& container, const std::u16string& name, const std::string& target);

}  // namespace lyravox
