#pragma once

// The lexicon's source data: data/lexicon/authors.tsv, one author a line. The file is
// UTF-8 with a header line of the column names, then eight tab-separated fields per
// author; a description's paragraph breaks are written as the two characters "\n".

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lyravox {

struct TLexiconAuthor {
  int Line = 0;  // in the file, 1-based, for messages
  std::string Nev;
  std::string Nemzetiseg;
  std::string SzulEv;
  std::string SzulHely;
  std::string ElhEv;
  std::string ElhHely;
  std::string Tevekenyseg;
  std::string Leiras;  // as stored, "\n" escapes included
};

// The column names of the header line, in order.
inline constexpr std::string_view kLexiconAuthorColumns[] = {"NEV",      "NEMZETISEG", "SZUL_EV",     "SZUL_HELY",
                                                             "ELH_EV",   "ELH_HELY",   "TEVEKENYSEG", "LEIRAS"};

// Parses the file's text. A wrong header, a line without exactly eight fields, a
// carriage return or a text that is not UTF-8 throws std::runtime_error naming the line.
std::vector<TLexiconAuthor> ParseLexiconAuthors(std::string_view text);
// Reads and parses the file at path.
std::vector<TLexiconAuthor> ReadLexiconAuthors(const std::string& path);

// A description as it is shown and stored: each "\n" escape made a line break.
std::string LexiconDescriptionText(std::string_view leiras);

// The file name of the portrait card of the author in row n (1-based) of the file:
// 001.jpg, 002.jpg ... The card generator writes them, the database builder reads them.
std::string LexiconPortraitFileName(size_t row);

}  // namespace lyravox
