#pragma once

// The CREATE TABLE text of a stored table, made again from its definitions: running it
// makes a table whose definitions equal the table's. It holds the columns with their
// types, sizes, collations, NOT NULL, default and computed values, the candidate keys,
// foreign keys and checks, the table's collation and, below level 6, its level. A
// password never appears: an enciphered table's text makes a table without one.

#include <string>

namespace lyravox {

class TTdbBaseTable;

std::u16string TdbCreateTableText(const TTdbBaseTable& table);

}  // namespace lyravox
