/*
 * Turns one parsed author and a portrait into the record bytes and blob list that the table
 * appends. FillSzerzoRecord zeroes the record, writes the seven texts by field number through
 * SetText, then builds the blobs: the description when it has text, and the portrait in every
 * case. Every text passes through SzerzoText for the code page conversion. A conversion or length
 * failure is rethrown through FieldError with the author's line and the column's name.
 */
#include "lexicon_database/szerzo_record.h"

#include <optional>
#include <stdexcept>

#include "lexicon_database/szerzo_table.h"
#include "platform/text/code_page.h"
#include "platform/text/utf16.h"

namespace lyravox {

namespace {

std::runtime_error FieldError(const TLexiconAuthor& author, const TTdbRelation& table, int16_t fieldNo,
                              const std::string& what) {
  return std::runtime_error("line " + std::to_string(author.Line) + ", " +
                            Utf16ToUtf8(table.GetColumnDef(fieldNo).Name()) + ": " + what);
}

std::string FieldText(const TLexiconAuthor& author, const TTdbRelation& table, int16_t fieldNo,
                      std::string_view utf8) {
  try {
    return SzerzoText(utf8);
  } catch (const std::runtime_error& error) {
    throw FieldError(author, table, fieldNo, error.what());
  }
}

// Stores the text and reads it back: a text longer than its column would come back cut.
void SetText(const TTdbRelation& table, const TLexiconAuthor& author, int16_t fieldNo, std::string_view utf8,
             std::vector<uint8_t>& record) {
  // An empty source field is stored as NULL, not as an empty string.
  if (utf8.empty()) {
    table.SetAnsiString(record, fieldNo, std::nullopt);
    return;
  }
  const std::string text = FieldText(author, table, fieldNo, utf8);
  table.SetAnsiString(record, fieldNo, text);
  // The comparison is made on the converted text. For example, a five-character year in SZUL_EV,
  // whose column length is 4, reads back differently, so it throws.
  if (table.GetAnsiString(record, fieldNo) != text)
    throw FieldError(author, table, fieldNo, "\"" + std::string(utf8) + "\" is longer than the column holds");
}

}  // namespace

std::string SzerzoText(std::string_view utf8) {
  bool lossy = false;
  std::string text = Utf8ToCodePage(CodePageCentralEuropean, utf8, &lossy);
  if (lossy) throw std::runtime_error("\"" + std::string(utf8) + "\" has a character code page 1250 lacks");
  return text;
}

void FillSzerzoRecord(const TTdbRelation& table, const TLexiconAuthor& author, std::string_view portrait,
                      std::vector<uint8_t>& record, TTdbBlobDataList& blobs) {
  // Zero-filling sizes the reused buffer to the record and clears the previous author's bytes.
  record.assign(static_cast<size_t>(table.RecordSize()), 0);
  SetText(table, author, SzerzoField::Nev, author.Nev, record);
  SetText(table, author, SzerzoField::SzulHely, author.SzulHely, record);
  SetText(table, author, SzerzoField::SzulEv, author.SzulEv, record);
  SetText(table, author, SzerzoField::ElhHely, author.ElhHely, record);
  SetText(table, author, SzerzoField::ElhEv, author.ElhEv, record);
  SetText(table, author, SzerzoField::Nemzetiseg, author.Nemzetiseg, record);
  SetText(table, author, SzerzoField::Tevekenyseg, author.Tevekenyseg, record);
  // The list is cleared because the caller reuses it for every author.
  blobs.clear();
  // The memo file keeps each line break as one CR and gives CR LF when read.
  const std::string description = LexiconDescriptionText(author.Leiras);
  // An empty description adds no Leiras blob.
  if (!description.empty())
    blobs.push_back({SzerzoField::Leiras, FieldText(author, table, SzerzoField::Leiras, description), {}});
  std::string photo;
  photo.reserve(2 + portrait.size());
  // The blob type goes in first as two bytes, low byte then high. A 5000-byte JPEG therefore
  // becomes a 5002-byte blob.
  photo += static_cast<char>(kPortraitBlobType & 0xFF);
  photo += static_cast<char>(kPortraitBlobType >> 8);
  photo += portrait;
  blobs.push_back({SzerzoField::Foto, std::move(photo), {}});
}

}  // namespace lyravox
