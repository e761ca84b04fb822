// What a table handle tells of its relation and columns.

#include "components/c_api/handle_calls.h"
#include "components/c_api/table_arguments.h"
#include "components/c_api/text_buffers.h"

using namespace lyravox;

namespace {

// Resets the C spec first, so text left unused and members not copied stay zero. It then copies
// each member, with the text members going through CopyToField into their fixed fields.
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

extern "C" {

int32_t TdbTableGetNumFields(TdbTableHdl tableHdl) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t { return cursor.GetCountFields(); });
}

int32_t TdbTableGetFieldSpec(TdbTableHdl tableHdl, int32_t fieldNo, ::TTdbFieldSpec* spec) {
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    // A null spec is refused before the cursor is asked.
    if (spec == nullptr) return RefuseArgument(cursor.Session().Services(), u"FieldSpec");
    lyravox::TTdbFieldSpec engineSpec;
    // A column number outside 1..32767 reaches the cursor as 0. A negative result is passed back
    // with the caller's spec left untouched, and the spec is filled only on success.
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
    // A non-zero flag chooses the full name over the plain one.
    const std::u16string name = flag != 0 ? cursor.Relation().FullName() : cursor.Relation().Name();
    CopyOutText(name, buffer, maxLen);
    // Answers the name's whole length in characters, whatever maxLen let CopyOutText write, so the
    // caller can compare it with the room it gave.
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
      // A null callback clears the cursor's change procedure.
      cursor.SetOnChangeProc(nullptr);
    } else {
      // The lambda captures the C function pointer by value and forwards the four values to it
      // unchanged.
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
  return TableCall(tableHdl, kCallFailed, [&](TTdbCursor& cursor) -> int32_t {
    // The text is passed to the cursor for column fieldNo, and its result goes back as is.
    return cursor.GetEnumValue(FieldNoArg(fieldNo), InText(text));
  });
}

}  // extern "C"
