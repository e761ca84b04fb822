#pragma once

// T_Szerzo with a number of rows in a new container database on disk, made through a
// session and its catalog as the lexicon's database is: the authors over and over,
// without portraits, with the indexes asked for. The database stays open, exclusively, for the object's life; each
// one has a session of its own, under its own handle.

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/session/local_session.h"
#include "lexicon_database/szerzo_record.h"
#include "lexicon_database/szerzo_table.h"
#include "lexicon_source/lexicon_authors.h"
#include "platform/text/utf16.h"

namespace lyravox::bench {

class TSzerzoDatabase {
public:
  TSzerzoDatabase(int16_t sessionHdl, const std::filesystem::path& file, const std::vector<TLexiconAuthor>& authors,
                  int rows, std::vector<TTdbNewIndex> indexes = {}) {
    const std::u16string location = Utf8ToUtf16(file.string());
    FSession.Initialize(sessionHdl);
    Check(FSession.CreateDatabase(TTdbDatabaseType::dbtSingleFile, location, TTdbManagementLevel::tmlUnmanaged,
                                  temNone, u""),
          "create the database");
    TTdbCatalog& catalog = FSession.Catalog();
    catalog.SetLocation(location);
    catalog.SetExclusive(true);
    Check(FSession.OpenDb(), "open the database");
    TTdbNewTable definition(MakeSzerzoTable());
    definition.Capacity = kSzerzoCapacity;
    definition.Indexes = std::move(indexes);
    FRltnIdx = catalog.CreateTable(kSzerzoTableName, definition);
    Check(FRltnIdx, "create T_Szerzo");
    TTdbRelation& table = *catalog.GetRelation(FRltnIdx);
    std::vector<uint8_t> record;
    TTdbBlobDataList blobs;
    for (int row = 0; row < rows; ++row) {
      FillSzerzoRecord(table, authors[static_cast<size_t>(row) % authors.size()], {}, record, blobs);
      std::erase_if(blobs, [](const TTdbBlobData& blob) { return blob.FieldNo == SzerzoField::Foto; });
      Check(table.AppendRecord(record, blobs), "append a row");
    }
  }

  TTdbCatalog& Catalog() { return FSession.Catalog(); }
  TTdbRltnIdx RltnIdx() const noexcept { return FRltnIdx; }

  // Throws std::runtime_error with the session's last error for a negative result.
  void Check(int32_t result, const char* what) {
    if (result < 0) {
      throw std::runtime_error(std::string("cannot ") + what + ": " +
                               Utf16ToUtf8(FSession.Services().LastErrorMsg()));
    }
  }

private:
  TTdbLocalSession FSession;
  TTdbRltnIdx FRltnIdx = 0;
};

}  // namespace lyravox::bench
