#pragma once

// The lexicon's database, built from its source: a new container holding T_Szerzo with
// one record per author, in the order of the source file, each with its portrait card.
// It is written through a session of the engine as any client writes a database: the
// container is created and opened for the session alone, the table created through the
// catalog and filled by appends.
//
// The same authors and portraits always give the same bytes: the file stamps (member
// times, the table's check string) are fixed while it is written.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

#include "lexicon_source/lexicon_authors.h"

namespace lyravox {

// Writes the database to path, which must not exist yet; portraits[i] is the JPEG of
// authors[i]. The container is made beside path under a temporary name and renamed
// to path once it is complete, so a failure leaves nothing at path. Throws
// std::runtime_error saying what failed.
void WriteLexiconDatabase(const std::filesystem::path& path, std::span<const TLexiconAuthor> authors,
                          std::span<const std::string> portraits);

// The authors of authorsPath with their portrait cards from portraitDir (one per row,
// LexiconPortraitFileName), read whole, and the database written from them; answers
// the number of authors.
size_t BuildLexiconDatabase(const std::filesystem::path& path, const std::string& authorsPath,
                          const std::filesystem::path& portraitDir);

}  // namespace lyravox
