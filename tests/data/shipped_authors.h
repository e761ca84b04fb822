#pragma once

// What the data tests share: the authors file as shipped, read once, and a collector of
// the lines that break a rule, so that one run names all of them.

#include <string>
#include <vector>

#include "lexicon_source/lexicon_authors.h"

namespace lyravox {

inline const std::string kDataDir = LYRAVOX_DATA_DIR;

inline const std::vector<TLexiconAuthor>& ShippedAuthors() {
  static const std::vector<TLexiconAuthor> authors = ReadLexiconAuthors(kDataDir + "/lexicon/authors.tsv");
  return authors;
}

class Offenders {
public:
  void Add(const TLexiconAuthor& author, const std::string& problem) {
    FText += "\n  line " + std::to_string(author.Line) + " (" + author.Nev + "): " + problem;
  }
  bool None() const { return FText.empty(); }
  const std::string& Text() const { return FText; }

private:
  std::string FText;
};

}  // namespace lyravox
