#pragma once

#include "tdbtool/arguments.h"

namespace lyravox {

// load FILE TABLE DATA.tsv: appends the rows of the file to the table, all or none.
int TdbToolLoad(const TTdbToolArguments& arguments);

}  // namespace lyravox
