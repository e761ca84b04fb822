// The relation calls: what an open relation of a session is.

#include <string>

#include "components/c_api/handle_calls.h"
#include "components/c_api/text_buffers.h"
#include "storage/crypto/encryption_methods.h"
#include "tables/relations/base_table.h"

// The C types of tdb.h are global; the engine's own of the same names live in lyravox.
namespace lx = lyravox;

extern "C" {

// A negative RecordCount is clamped to 0, so the count this lambda returns is never negative; for
// example -1 comes back as 0.
int32_t TdbRltnRecordCount(TdbRltnHdl rltnHdl) {
  return lx::RelationCall(rltnHdl, lx::kCallFailed, [&](lx::TTdbLocalSession& session, lx::TTdbRltnIdx rltnIdx) {
    const int32_t count = session.Catalog().GetRelation(rltnIdx)->RecordCount();
    return count < 0 ? 0 : count;
  });
}

int32_t TdbRltnActivateEditLocks(TdbRltnHdl rltnHdl, int32_t value) {
  return lx::RelationCall(
      rltnHdl, TDB_ERR_ENGINE_FAILURE, [&](lx::TTdbLocalSession& session, lx::TTdbRltnIdx rltnIdx) -> int32_t {
        // Any nonzero value turns edit locks on, such as 2 or -1 as well as 1; only 0 turns them
        // off.
        session.Catalog().GetRelation(rltnIdx)->ActivateEditLocks(value != 0);
        return TDB_OK;
      });
}

int32_t TdbRltnGetTableInfo(TdbRltnHdl rltnHdl, TTdbTableInfo* info) {
  return lx::RelationCall(
      rltnHdl, lx::kCallFailed, [&](lx::TTdbLocalSession& session, lx::TTdbRltnIdx rltnIdx) -> int32_t {
        // A null info is refused before anything is read or written.
        if (info == nullptr) return lx::RefuseArgument(session.Services(), u"TableInfo");
        lx::TTdbRelation& relation = *session.Catalog().GetRelation(rltnIdx);
        *info = TTdbTableInfo{};
        lx::CopyToField(relation.FullName(), info->FileName);
        info->Level = relation.Level();
        info->EncryptionMethod = static_cast<int16_t>(lx::temNone);
        // Only base tables supply a collation, an encryption method and a capacity; any other
        // relation keeps the zeroed Language and Capacity and the temNone set above.
        if (const auto* table = dynamic_cast<const lx::TTdbBaseTable*>(&relation)) {
          lx::CopyToField(table->Definitions().CollationName(), info->Language);
          info->EncryptionMethod = static_cast<int16_t>(lx::EncryptionCodeOfMethod(table->EncryptionMethod()));
          info->Capacity = table->Capacity();
        }
        return TDB_OK;
      });
}

int32_t TdbRltnGetIndexNames(TdbRltnHdl rltnHdl, TdbChar* buffer, int32_t maxLen) {
  return lx::RelationCall(
      rltnHdl, lx::kCallFailed, [&](lx::TTdbLocalSession& session, lx::TTdbRltnIdx rltnIdx) -> int32_t {
        const lx::TTdbRelation& relation = *session.Catalog().GetRelation(rltnIdx);
        std::u16string list;
        // Index numbers run from FirstIndexNo to LastIndexNo inclusive; unnamed slots are skipped,
        // so names A, empty and B give "A;B" with no doubled separator.
        for (int16_t indexNo = relation.FirstIndexNo(); indexNo <= relation.LastIndexNo(); ++indexNo) {
          const std::u16string name = relation.GetIndexName(indexNo);
          if (name.empty()) continue;
          if (!list.empty()) list += u';';
          list += name;
        }
        lx::CopyOutText(list, buffer, maxLen);
        // Returns the length of the whole list in UTF-16 units, however much maxLen let
        // CopyOutText write.
        return static_cast<int32_t>(list.size());
      });
}

}  // extern "C"
