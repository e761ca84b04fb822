#pragma once

#include "tdbtool/arguments.h"

namespace lyravox {

// newtable FILE TABLE COLUMN:TYPE[:SIZE]...: a new, empty table through the catalog.
int TdbToolNewTable(const TTdbToolArguments& arguments);

}  // namespace lyravox
