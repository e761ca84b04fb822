// Collecting a result's rows, its order, and reading a row back.

#include <algorithm>
#include <cstring>

#include "sql/expressions/sql_catalog.h"
#include "sql/expressions/sql_errors.h"
#include "sql/results/result_set.h"
#include "sql/results/sorter.h"
#include "tables/definitions/name_list.h"
#include "tables/errors/message_numbers.h"
#include "tables/keys/compare_fields.h"
#include "tables/keys/index_info.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// Ends the sort it started, whatever happens on the way.
class TSortScope {
public:
  // The sort begins on construction and ends on destruction, so CollectSorted ends it even when
  // ToSort or the walk raises.
  explicit TSortScope(TTdbSorter& sorter) : FSorter(sorter) { FSorter.InitSort(); }
  ~TSortScope() { FSorter.ExitSort(); }
  TSortScope(const TSortScope&) = delete;
  TSortScope& operator=(const TSortScope&) = delete;

private:
  TTdbSorter& FSorter;
};

// Whether two names are equal without regard to ASCII case.
bool SameAsciiName(std::u16string_view a, std::u16string_view b) {
  // Only A to Z are folded; any other character must match exactly, and names of different lengths
  // never match.
  return std::ranges::equal(a, b, [](char16_t x, char16_t y) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    return lower(x) == lower(y);
  });
}

// A positive whole number written in the text; 0 for anything else.
int32_t PositiveNumber(std::u16string_view text) {
  // At most nine digits, so the value fits in int32_t. Leading zeros are allowed ("007" gives 7),
  // and "0" gives 0 like text that is not a number.
  if (text.empty() || text.size() > 9 || !std::ranges::all_of(text, [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
    return 0;
  }
  int32_t value = 0;
  for (const char16_t c : text) value = value * 10 + (c - u'0');
  return value;
}

}  // namespace

// --- collecting ------------------------------------------------------------------------

int16_t TTdbResultSet::Recalc() {
  // Without a plan, a context or at least one relation in the plan, nothing is collected. The row
  // width is the plan's relation count, and Active answers false until collecting succeeds. When
  // the read locks cannot be had, the error returns before any row is collected.
  if (!FQEP || !FAccessors || FQEP->GetRltnIdxCount() < 1) return Services().SetLastError(kTdbErrorInvalidParameter);
  FRowList.Reset(FQEP->GetRltnIdxCount());
  FUsingRowList = false;
  FReadLockRelations = FQEP->GetRltnIdxSet();
  int16_t result = FCatalog.WaitReadFiles(FReadLockRelations);
  if (result < 0) return result;
  try {
    if (FIndexDef->LevelCount() > 0) {
      CollectSorted();
    } else {
      CollectRows();
    }
    TTdbRelation* primary = GetPrimaryBaseRelation();
    // Only a result over a single relation takes the primary relation's rights; every result gets
    // tarIndex.
    SetRights((FQEP->GetRltnIdxCount() < 2 && primary != nullptr ? primary->Rights() : 0) | tarIndex);
    FUsingRowList = true;
    ListenTo(primary);
  } catch (...) {
    // A failure leaves no rows and Active false; the locks are still released, the accessors reset
    // and listeners told.
    FRowList.Clear();
    result = Fail(std::current_exception());
  }
  FCatalog.EndReadFiles(FReadLockRelations);
  ResetAccessors();
  NotifyChanged();
  return result;
}

void TTdbResultSet::WalkPlan(const std::function<bool(std::span<const int32_t> row)>& take) {
  // Each place's accessor is looked up once. After every FindNext the accessors stand on the found
  // row's records, and their record numbers are copied out in place order. The plan is initialized
  // and reset before the first FindNext.
  const int32_t width = FRowList.Width();
  std::vector<TTdbAccessor*> accessors(static_cast<size_t>(width));
  for (int32_t i = 0; i < width; ++i) accessors[i] = FAccessors->GetAccessor(FQEP->GetRltnIdx(i));
  std::vector<int32_t> row(static_cast<size_t>(width));
  FQEP->Initialize();
  FQEP->Reset();
  while (FQEP->FindNext()) {
    for (int32_t i = 0; i < width; ++i) row[i] = accessors[i]->RecordNo();
    if (!take(row)) return;
  }
}

void TTdbResultSet::CollectRows() {
  WalkPlan([&](std::span<const int32_t> row) {
    // The first check makes a TopCount of 0 take nothing. The answer stops the walk as soon as
    // TopCount rows are held, so with TopCount 2 the plan is not asked past its second row.
    if (FTopCount >= 0 && FRowList.Count() >= FTopCount) return false;
    FRowList.Append(row);
    return FTopCount < 0 || FRowList.Count() < FTopCount;
  });
}

void TTdbResultSet::CollectSorted() {
  // TopCount is not applied while walking, since the order is known only after sorting: every row
  // is kept in pending. Only the sorted columns are computed into the zeroed buffer, from the
  // records the accessors stand on, to build each key. The rows are then taken out in key order
  // through their references, up to TopCount.
  TTdbSorter& sorter = FCatalog.Sorter();
  const TSortScope scope(sorter);
  const TTdbKeyForm& form = KeyForm();
  // The rows as the plan finds them: a key's reference is its row's place here plus 1,
  // so equal keys keep the plan's order.
  TTdbRowList pending(FRowList.Width());
  std::vector<uint8_t> buffer(static_cast<size_t>(RecordSize()));
  std::vector<uint8_t> item(static_cast<size_t>(form.ItemSize()));
  WalkPlan([&](std::span<const int32_t> row) {
    pending.Append(row);
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    ComputeRow(buffer, true);
    // pending.Count() after the append is this row's place in pending plus 1: the third row found
    // gets reference 3.
    form.Build(buffer, pending.Count(), item);
    // A key the sorter cannot take ends collecting with out of memory; the scope still ends the
    // sort.
    if (!sorter.ToSort(form.ItemBytes(item))) throw ETdbEngine(kTdbErrorOutOfMemory);
    return true;
  });
  sorter.SortStart(
      [&form](std::span<const uint8_t> x, std::span<const uint8_t> y) {
        // Keys of the same bytes are equal keys: their references decide at once.
        const std::span<const uint8_t> xKey = x.subspan(kTdbIndexReferenceSize);
        const std::span<const uint8_t> yKey = y.subspan(kTdbIndexReferenceSize);
        if (std::ranges::equal(xKey, yKey)) return IndexInfoReference(x) < IndexInfoReference(y);
        bool equal = false;
        return form.Less(x, y, equal);
      },
      [&form](std::span<const uint8_t> item, TTdbKeyForm::TSortRank& rank) { return form.SortRank(item, rank); });
  // With TopCount 10 and 3 rows found, room for 3 is reserved; with no limit, room for all found.
  FRowList.Reserve(FTopCount >= 0 ? std::min(FTopCount, pending.Count()) : pending.Count());
  while (!sorter.SortEmpty() && (FTopCount < 0 || FRowList.Count() < FTopCount)) {
    FRowList.Append(pending.Row(IndexInfoReference(sorter.FromSort()) - 1));
  }
  // Checked after draining, so a sort that failed on the way raises out of memory, and Recalc then
  // drops the rows already taken.
  if (sorter.SortError()) throw ETdbEngine(kTdbErrorOutOfMemory);
}

void TTdbResultSet::ResetAccessors() {
  for (int32_t i = 0; i < FQEP->GetRltnIdxCount(); ++i) {
    TTdbAccessor* accessor = FAccessors->GetAccessor(FQEP->GetRltnIdx(i));
    if (accessor == nullptr) continue;
    accessor->SetAccess(kTdbAccessPhysical);
    accessor->SetBookmarks(TTdbBookmarkList());
  }
}

// --- reading a row ----------------------------------------------------------------------

int16_t TTdbResultSet::GotoRow(int32_t position) {
  // A place holding 0 or less puts its accessor before the first record, so ComputeColumn reads
  // that relation's columns as NULL. The first failing move ends the walk with its code.
  const std::span<const int32_t> row = FRowList.Row(position);
  for (int32_t i = 0; i < FRowList.Width(); ++i) {
    TTdbAccessor* accessor = FAccessors->GetAccessor(FQEP->GetRltnIdx(i));
    const int16_t result = row[i] > 0 ? accessor->GotoRecord(row[i]) : accessor->ToBoT();
    if (result < 0) return result;
  }
  return 0;
}

int16_t TTdbResultSet::ReadRecord(int32_t recordNo, std::span<uint8_t> buffer) {
  // recordNo is the 1-based position in the result. The buffer is zeroed before computing, so
  // aggregate columns and columns without a source record read as zero bytes.
  if (recordNo < 1 || recordNo > FRowList.Count()) return Services().SetLastError(kTdbErrorRecordNotFound);
  if (buffer.size() < static_cast<size_t>(RecordSize())) return Services().SetLastError(kTdbErrorInvalidParameter);
  try {
    if (const int16_t result = GotoRow(recordNo - 1); result < 0) return result;
    std::fill_n(buffer.begin(), RecordSize(), uint8_t{0});
    ComputeRow(buffer, false);
  } catch (...) {
    return Fail(std::current_exception());
  }
  return 0;
}

void TTdbResultSet::ComputeRow(std::span<uint8_t> buffer, bool onlySorted) {
  if (onlySorted) {
    for (const int16_t fieldNo : FSortedColumns) ComputeColumn(fieldNo, buffer);
    return;
  }
  for (int16_t fieldNo = 1; fieldNo <= ColumnCount(); ++fieldNo) ComputeColumn(fieldNo, buffer);
}

void TTdbResultSet::ComputeColumn(int16_t fieldNo, std::span<uint8_t> buffer) {
  // Data columns are read from the accessor their origin names, which GotoRow or the plan's walk
  // must have placed first. Computed columns run their calculation, and aggregate columns are left
  // as the caller zeroed them.
  const TTdbColumnOrigin& origin = FColumnOrigins[fieldNo - 1];
  const TTdbColumnDef& column = GetColumnDef(fieldNo);
  switch (origin.Kind) {
    case TCursorColumnKind::qckData: {
      TTdbAccessor* accessor = SourceAccessor(origin);
      // No source record (the empty side of an outer join): NULL.
      if (accessor == nullptr || origin.FieldNo <= 0 || accessor->RecordNo() <= 0) return;
      TTdbRelation& source = accessor->Relation();
      const std::span<uint8_t> record = accessor->RecordPtr();
      const TTdbColumnDef& sourceColumn = source.GetColumnDef(origin.FieldNo);
      if (SameField(sourceColumn, column)) {
        // Memo and blob columns copy the source's reference with it.
        std::memcpy(buffer.data() + column.Position(), record.data() + sourceColumn.Position(),
                    static_cast<size_t>(column.Size()));
      } else if (sourceColumn.ColumnType() == RecordId && column.ColumnType() == Integer) {
        SetInt32(buffer, fieldNo, source.GetInt32(record, origin.FieldNo));
      } else {
        TTdbDataValue value;
        source.GetValue(record, origin.FieldNo, value);
        PutValue(buffer, fieldNo, value, sourceColumn.DataType());
      }
      return;
    }
    case TCursorColumnKind::qckCalculated:
      try {
        origin.Calculation->Calculate();
        PutValue(buffer, fieldNo, origin.Calculation->Value(), *origin.Calculation->DataType());
      } catch (const ETdbEngine& error) {
        // The column reads NULL; the error stays recorded.
        Services().SetLastError(error);
        std::fill_n(buffer.begin() + column.Position(), column.Size(), uint8_t{0});
      }
      return;
    case TCursorColumnKind::qckAggregate:
      return;
  }
}

bool TTdbResultSet::RecordFieldsEqual(std::span<const uint8_t> record1, std::span<const uint8_t> record2) const {
  // Each column is compared by its type, size, null byte, locale and string options at the
  // result's table level; the first unequal column answers false.
  for (int16_t fieldNo = 1; fieldNo <= ColumnCount(); ++fieldNo) {
    const TTdbColumnDef& column = GetColumnDef(fieldNo);
    TTdbFieldOrder order;
    order.ColumnType = column.ColumnType();
    order.FieldSize = column.Size();
    order.HasNullByte = column.HasNullByte();
    order.TableLevel = FTableLevel;
    order.LocaleId = column.LocaleId();
    order.Options = column.StrCmpOptions();
    const auto field = [&](std::span<const uint8_t> record) {
      return record.subspan(static_cast<size_t>(column.Position()), static_cast<size_t>(column.Size()));
    };
    if (CompareFields(field(record1), field(record2), order) != 0) return false;
  }
  return true;
}

// --- the order ---------------------------------------------------------------------------

const TTdbKeyForm& TTdbResultSet::KeyForm() {
  // Built on first use; SetSortOrder and FindIndex drop it whenever they replace the order, so the
  // next use builds it from the new one.
  if (!FKeyForm) FKeyForm = std::make_unique<TTdbKeyForm>(*FIndexDef, ColumnDefs(), FTableLevel);
  return *FKeyForm;
}

// Each item is stripped in turn of a leading "-", then "$", then surrounding braces: "-${Name}"
// sorts Name descending. A column named twice adds two levels but is computed once. At table level
// 6 or more, a string column makes the keys variable-size. Any failure leaves the result without
// an order, as if given an empty text.
int16_t TTdbResultSet::SetSortOrder(std::u16string_view sortOrder) {
  FIndexDef = std::make_unique<TTdbSortDef>();
  FKeyForm.reset();
  FSortedColumns.clear();
  try {
    for (const std::u16string& text : TdbSplitCommaList(sortOrder)) {
      std::u16string_view item = text;
      bool descending = false;
      if (!item.empty() && item.front() == u'-') {
        descending = true;
        item.remove_prefix(1);
      }
      if (!item.empty() && item.front() == u'$') item.remove_prefix(1);
      if (item.size() >= 2 && item.front() == u'{' && item.back() == u'}') item = item.substr(1, item.size() - 2);
      const int16_t fieldNo = FindSortColumn(item);
      if (fieldNo == 0) throw ETdbEngine(kTdbErrorUnknownIdentifier, {text});
      const TTdbColumnDef& column = GetColumnDef(fieldNo);
      FIndexDef->AddLevel({fieldNo, column.Size(), column.ColumnType(), descending}, FTableLevel);
      if (FTableLevel >= 6 && (column.ColumnType() == AnsiString || column.ColumnType() == WideString)) {
        FIndexDef->SetVarSize(true);
      }
      if (std::ranges::find(FSortedColumns, fieldNo) == FSortedColumns.end()) FSortedColumns.push_back(fieldNo);
    }
    FIndexDef->CalcSize(FTableLevel);
  } catch (...) {
    FIndexDef = std::make_unique<TTdbSortDef>();
    FSortedColumns.clear();
    return Fail(std::current_exception());
  }
  return 0;
}

int16_t TTdbResultSet::FindSortColumn(std::u16string_view item) const {
  // Tried in order: a result column's own name or its source column's name, with the first match
  // in column order winning. Next comes a dotted name, either the result's own name with a result
  // column name, or a source relation's column shown by some data column. A column number comes
  // last. A dotted name never falls through to a number, and ".3" is taken as a number, naming
  // nothing.
  if (item.empty()) return 0;
  for (int16_t fieldNo = 1; fieldNo <= ColumnCount(); ++fieldNo) {
    if (TdbSameName(GetFieldName(fieldNo), item)) return fieldNo;
    const TTdbColumnOrigin& origin = FColumnOrigins[fieldNo - 1];
    const TTdbAccessor* accessor = SourceAccessor(origin);
    if (accessor != nullptr && origin.FieldNo > 0 && TdbSameName(accessor->Relation().GetFieldName(origin.FieldNo), item)) {
      return fieldNo;
    }
  }
  if (const size_t point = item.rfind(u'.'); point != std::u16string_view::npos && point > 0) {
    const std::u16string_view table = item.substr(0, point);
    const std::u16string_view name = item.substr(point + 1);
    if (FCatalog.NamesSameTable(table, FName)) {
      const int32_t index = ColumnDefs().Find(name);
      return static_cast<int16_t>(index + 1);
    }
    TTdbRltnIdx rltnIdx = 0;
    int16_t sourceFieldNo = 0;
    if (FAccessors && FAccessors->FindField(item, FCaseSensitive, rltnIdx, sourceFieldNo)) {
      for (int16_t fieldNo = 1; fieldNo <= ColumnCount(); ++fieldNo) {
        const TTdbColumnOrigin& origin = FColumnOrigins[fieldNo - 1];
        if (origin.Kind == TCursorColumnKind::qckData && origin.RltnIdx == rltnIdx && origin.FieldNo == sourceFieldNo) {
          return fieldNo;
        }
      }
    }
    return 0;
  }
  const int32_t number = PositiveNumber(item);
  // A number past the last column, like the 0 of text that is not a number, names no column.
  return number <= ColumnCount() ? static_cast<int16_t>(number) : int16_t{0};
}

int16_t TTdbResultSet::FindIndex(const TTdbSortDef& indexDef, TTdbIndexFindOptions options, bool& reverse) {
  // A result without an order takes the one asked for, its distinct column levels becoming the
  // columns to compute, and is collected again; a failed Recalc answers -1. A sorted result keeps
  // its order and only says whether it delivers the one asked for, backwards only when
  // tifoNoReverse is not set.
  reverse = false;
  if (FIndexDef->LevelCount() == 0) {
    FIndexDef = indexDef.CloneSortDef();
    FKeyForm.reset();
    FSortedColumns.clear();
    for (const TTdbSortLevel& level : FIndexDef->Items()) {
      if (level.ColumnNo > 0 && std::ranges::find(FSortedColumns, level.ColumnNo) == FSortedColumns.end()) {
        FSortedColumns.push_back(level.ColumnNo);
      }
    }
    if (Recalc() < 0) return -1;
    return kTdbPhysicalOrderIndexNo;
  }
  // The result's order delivers the one asked for, forwards or (when allowed) backwards.
  if (indexDef.Covers(*FIndexDef, (options & tifoNoReverse) == 0, reverse)) return kTdbPhysicalOrderIndexNo;
  reverse = false;
  return -1;
}

int16_t TTdbResultSet::FindSortInfo(std::span<const uint8_t> searchInfo, std::vector<uint8_t>& foundInfo) {
  // An upper-bound binary search over positions, relying on the rows lying in the order's key
  // order; each probe moves the accessors to that row and builds its key with reference 0. Keys 1,
  // 3, 3, 5 searched for 3 end with low 3 and found 2, equal: answer 2, reference 3. For 0: found
  // 0, unequal: answer 1, reference 1. For 9: found 3, answer 1, reference 4.
  if (FRowList.Empty()) return 0;
  try {
    const TTdbKeyForm& form = KeyForm();
    std::vector<uint8_t> buffer(static_cast<size_t>(RecordSize()));
    foundInfo.assign(static_cast<size_t>(form.ItemSize()), 0);
    // The key of the row at position, reference 0.
    const auto keyAt = [&](int32_t position) {
      if (const int16_t result = GotoRow(position); result < 0) throw ETdbEngine(-result);
      std::fill(buffer.begin(), buffer.end(), uint8_t{0});
      ComputeRow(buffer, true);
      form.Build(buffer, 0, foundInfo);
      return form.CompareKeys(foundInfo, searchInfo);
    };
    // The first position whose key sorts above the searched one.
    int32_t low = 0;
    int32_t high = FRowList.Count();
    while (low < high) {
      const int32_t middle = low + (high - low) / 2;
      if (keyAt(middle) <= 0) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    const int32_t found = std::max(low - 1, 0);
    // This last probe also leaves the found row's key in foundInfo, where only the reference is
    // then set.
    const bool same = keyAt(found) == 0;
    SetIndexInfoReference(foundInfo, found + 1);
    return same ? 2 : 1;
  } catch (...) {
    return Fail(std::current_exception());
  }
}

// --- columns by name ----------------------------------------------------------------------

int16_t TTdbResultSet::FindColumn(std::u16string_view name, bool caseSensitive) const {
  // "$" is dropped before anything else, and a positive number is tried before any name, so "$2"
  // means column 2. A dotted name splits at its last point, and the part after it must be a result
  // column's name. A computed or aggregate column of that name matches whatever the table part is.
  // A data column matches when the table part names its source relation or the stored relation
  // behind it. A leading point makes the whole text a plain name.
  constexpr int16_t kNone = -10;
  if (!name.empty() && name.front() == u'$') name.remove_prefix(1);
  if (name.empty()) return kNone;
  if (const int32_t number = PositiveNumber(name); number > 0) {
    return number <= ColumnCount() ? static_cast<int16_t>(number) : kNone;
  }
  const auto sameName = [caseSensitive](std::u16string_view a, std::u16string_view b) {
    return caseSensitive ? a == b : SameAsciiName(a, b);
  };
  const size_t point = name.rfind(u'.');
  if (point == std::u16string_view::npos || point == 0) {
    for (int16_t fieldNo = 1; fieldNo <= ColumnCount(); ++fieldNo) {
      if (sameName(GetFieldName(fieldNo), name)) return fieldNo;
    }
    return kNone;
  }
  const std::u16string_view table = name.substr(0, point);
  const std::u16string_view column = name.substr(point + 1);
  for (int16_t fieldNo = 1; fieldNo <= ColumnCount(); ++fieldNo) {
    if (!sameName(GetFieldName(fieldNo), column)) continue;
    const TTdbColumnOrigin& origin = FColumnOrigins[fieldNo - 1];
    if (origin.Kind != TCursorColumnKind::qckData) return fieldNo;
    const TTdbAccessor* accessor = SourceAccessor(origin);
    if (accessor == nullptr) continue;
    // The table under the name it is read as, or the stored table it shows, by standard
    // name (whatever the extension of the table's file).
    const TTdbRelation& source = accessor->Relation();
    const TTdbRelation* stored = source.BaseRelation() != nullptr ? source.BaseRelation() : &source;
    if (FCatalog.NamesSameTable(table, source.StdName()) || FCatalog.NamesSameTable(table, stored->StdName())) {
      return fieldNo;
    }
  }
  return kNone;
}

}  // namespace lyravox
