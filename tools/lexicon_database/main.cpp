// lexicon_database: builds the lexicon's database from data/lexicon/authors.tsv and the
// portrait cards, at build time, into a container the program carries.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "lexicon_database/lexicon_database.h"
#include "platform/text/ansi_code_page.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: lexicon_database AUTHORS_TSV PORTRAIT_DIR OUTPUT.tdbd\n", stderr);
    return 1;
  }
  try {
    // The lexicon's own code page, as the program that reads the database sets it.
    lyravox::SetAnsiCodePage(lyravox::CodePageCentralEuropean);
    const std::filesystem::path output = argv[3];
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    const size_t authors = lyravox::BuildLexiconDatabase(output, argv[1], argv[2]);
    std::printf("lexicon_database: %zu authors in %s\n", authors, output.c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lexicon_database: %s\n", error.what());
    return 1;
  }
}
