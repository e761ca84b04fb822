#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tables/relations/blob_data.h"
#include "tables/relations/relation.h"
#include "tdbtool/tsv_file.h"

namespace lyravox {

// A row of a TSV file made into a record of the table, ready to append: the record's
// bytes, its memo and blob values, and whether the table is to number it (a table with
// an AUTOINC column whose value the file leaves out or gives as NULL).
struct TTdbToolLoadRow {
  int64_t LineNo = 0;
  std::vector<uint8_t> Record;
  TTdbBlobDataList Values;
  bool NumberIt = false;
};

// Turns every row of a TSV file into a record of the table before anything is written,
// so that a file that does not fit the table changes nothing.
//
// The header names the table's columns (matched as the table matches names, so case does
// not matter), each once and all of them; only an AUTOINC column may be left out. Values
// are read in their text form as `dump` shows them (numbers with a "." before the
// decimals, dates as DD.MM.YYYY or YYYY-MM-DD, times as HH:MM[:SS[.mmm]]); texts go into
// the table in its code page and must fit its length; a LONGVARBINARY value names a file,
// taken from the TSV file's folder when relative, whose bytes become the blob (type 0).
//
// Throws ETdbToolError naming the TSV file, the line and the column of the first value
// that does not fit.
std::vector<TTdbToolLoadRow> TdbToolLoadRows(const TTdbRelation& table, const TTdbToolTsv& tsv,
                                             const std::string& fileName);

}  // namespace lyravox
