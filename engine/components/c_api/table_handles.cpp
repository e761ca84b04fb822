// Table handles made and deleted, and what they tell of their relation and columns.

#include <memory>

#include "components/c_api/handle_calls.h"
#include "components/c_api/table_arguments.h"
#include "components/c_api/table_handle_open.h"
#include "components/c_api/text_buffers.h"

using namespace lyravox;

namespace {

// Deletes the handle when it goes out of scope, however the call ends.
class TDeleteHandleAtEnd {
public:
  explicit TDeleteHandleAtEnd(int32_t tableHdl) : FTableHdl(tableHdl) {}
  ~TDeleteHandleAtEnd() { DeleteCursorHandle(FTableHdl); }
  TDeleteHandleAtEnd(const TDeleteHandleAtEnd&) = delete;
  TDeleteHandleAtEnd& operator=(const TDeleteHandleAtEnd&) = delete;
  void Keep() noexcept { FTableHdl = 0; }

private:
  int32_t FTableHdl;
};

void FillFieldSpec(const lyravox::TTdbFieldSpec& from, ::TTdbFieldSpec& to) {
  to = {};
  to.No = from.No;
  CopyToField(from.Name, to.Name);
  to.Options = from.Options;
  CopyToField(from.RangeOrFormula, to.RangeOrFormula);
  CopyToField(from.SelectOrLink, to.SelectOrLink);
  to.FldType = from.FldType;
  to.Param = from.Param;
  to.InternalPosition = from.InternalPosition;
  to.InternalSize = from.InternalSize;
}

}  // namespace

int32_t lyravox::OpenCursorHandle(TTdbSqlCatalog& catalog, TTdbRltnIdx rltnIdx, std::u16string_view name) {
  const int32_t tableHdl = AddCursorHandle(std::make_unique<TTdbCursor>(0, catalog, rltnIdx, name));
  if (tableHdl < 0) return tableHdl;
  // A cursor that does not open gives its slot back at once, whether it answers an
  // error or raises one.
  TDeleteHandleAtEnd unlessOpened(tableHdl);
  if (FindCursorHandle(tableHdl)->Open() < 0) return TDB_ERR_CANNOT_OPEN_TABLE;
  unlessOpened.Keep();
  return tableHdl;
}

extern "C" {

int32_t TdbTableCreate(TdbRltnHdl rltnHdl, const TdbChar* name) {
  return RelationCall(rltnHdl, kCallFailed, [&](TTdbLocalSession& session, TTdbRltnIdx rltnIdx) -> int32_t {
    return OpenCursorHandle(session.Catalog(), rltnIdx, InText(name));
  });
}

int32_t TdbTableDelete(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    TTdbSqlCatalog& catalog = cursor.Session();
    const bool temporary = cursor.Relation().Temporary();
    {
      TDeleteHandleAtEnd deleted(tableHdl);
      cursor.Close();
    }
    if (temporary) catalog.CloseUnneededTables(true, false);
    return 0;
  });
}

int32_t TdbTableGetNumFields(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.GetCountFields(); });
}

int32_t TdbTableGetFieldSpec(TdbTableHdl tableHdl, int32_t fieldNo, ::TTdbFieldSpec* spec) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    if (spec == nullptr) return RefuseNullArgument(cursor.Session().Services(), u"FieldSpec");
    lyravox::TTdbFieldSpec engineSpec;
    if (const int16_t result = cursor.GetFieldSpec(FieldNoArg(fieldNo), engineSpec); result < 0) return result;
    FillFieldSpec(engineSpec, *spec);
    return 0;
  });
}

int32_t TdbTableGetDataType(TdbTableHdl tableHdl, int32_t fieldNo) {
  return TableCall(tableHdl, kCallFailed,
                   [&](TTdbCursor& cursor) -> int32_t { return cursor.GetDataType(FieldNoArg(fieldNo)); });
}

int32_t TdbTableGetRecordSize(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.GetRecordSize(); });
}

int32_t TdbTableGetRltnHdl(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.DFNo(); });
}

int32_t TdbTableGetRltnVersion(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.Relation().Level(); });
}

int32_t TdbTableGetRltnName(TdbTableHdl tableHdl, TdbChar* buffer, int32_t maxLen, int32_t flag) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    const std::u16string name = flag != 0 ? cursor.Relation().FullName() : cursor.Relation().Name();
    CopyOutText(name, buffer, maxLen);
    return static_cast<int32_t>(name.size());
  });
}

int32_t TdbTableCanModify(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.CanModify() ? 1 : 0; });
}

int32_t TdbTableIsSequenced(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed,
                   [&](TTdbCursor& cursor) -> int32_t { return cursor.IsSequenced() ? 1 : 0; });
}

int32_t TdbTableSetChangeCallback(TdbTableHdl tableHdl, TTdbChangeCallback callback) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    if (callback == nullptr) {
      cursor.SetOnChangeProc(nullptr);
    } else {
      cursor.SetOnChangeProc([callback](int16_t sessHdl, int16_t changedHdl, int32_t deletedRecNo, int32_t movedRecNo) {
        callback(sessHdl, changedHdl, deletedRecNo, movedRecNo);
      });
    }
    return 0;
  });
}

int32_t TdbTableGetRowCount(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.GetRowCount(); });
}

int32_t TdbTableGetEnumValue(TdbTableHdl tableHdl, int32_t fieldNo, const TdbChar* text) {
  return TableCall(tableHdl, kCallFailed,
                   [&](TTdbCursor& cursor) -> int32_t { return cursor.GetEnumValue(FieldNoArg(fieldNo), InText(text)); });
}

}  // extern "C"
