#pragma once

// One author of the lexicon's source file as a record of T_Szerzo, as the lexicon
// stores it: texts in code page 1250, an empty field as NULL (the source knows nothing
// there), the description with its paragraphs separated by CR LF, and the portrait
// card as the FOTO blob (blob type 0, then the JPEG).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexicon_source/lexicon_authors.h"
#include "tables/relations/blob_data.h"
#include "tables/relations/relation.h"

namespace lyravox {

// The blob type of a portrait: the value holds the picture itself, not a file's name.
inline constexpr uint16_t kPortraitBlobType = 0;

// A text of the source (UTF-8) in code page 1250. Throws std::runtime_error when the
// page lacks one of its characters.
std::string SzerzoText(std::string_view utf8);

// Fills record (resized to the table's record size) and blobs with the author and the
// portrait's bytes. Throws std::runtime_error naming the author's line and the column
// for a text that code page 1250 cannot hold or that its column cannot hold whole.
void FillSzerzoRecord(const TTdbRelation& table, const TLexiconAuthor& author, std::string_view portrait,
                      std::vector<uint8_t>& record, TTdbBlobDataList& blobs);

}  // namespace lyravox
