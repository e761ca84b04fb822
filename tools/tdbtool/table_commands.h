#pragma once

#include "tdbtool/arguments.h"

namespace lyravox {

// tables FILE: one line per table of the database.
int TdbToolListTables(const TTdbToolArguments& arguments);
// dump FILE TABLE: the table's structure and rows, or with --csv its rows only; with
// --order in that order.
int TdbToolDumpTable(const TTdbToolArguments& arguments);
// indexes FILE TABLE: one line per index of the table.
int TdbToolListIndexes(const TTdbToolArguments& arguments);

}  // namespace lyravox
