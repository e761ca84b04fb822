#pragma once

// TTdbSqlSortSpecification and TTdbSqlSortSpecificationList: an ORDER BY (or an index's
// columns) as written: each entry a column name, a qualified name or a 1-based column
// number, ascending or descending. The list gives the order as engine text (what a
// result is sorted by) and as SQL text.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lyravox {

class TTdbSqlSortSpecification {
public:
  TTdbSqlSortSpecification(std::u16string columnNameOrIdx, bool asc)
      : FColumnNameOrIdx(std::move(columnNameOrIdx)), FAsc(asc) {}

  const std::u16string& ColumnNameOrIdx() const noexcept { return FColumnNameOrIdx; }
  bool Asc() const noexcept { return FAsc; }

  // A name qualified by alias ("Data.NEV", the alias compared as identifiers are)
  // becomes qualified by internalName ("X.NEV"); any other text stays.
  void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName);

  // "${NEV}", "-${NEV}" descending.
  std::u16string TdbText() const;
  // "[NEV]", "[NEV] DESC" descending.
  std::u16string SqlText() const;
  // "{NEV}", "-{NEV}" descending: one column of an index expression.
  std::u16string IndexText() const;

private:
  std::u16string FColumnNameOrIdx;
  bool FAsc;
};

class TTdbSqlSortSpecificationList {
public:
  TTdbSqlSortSpecificationList() = default;
  TTdbSqlSortSpecificationList(const TTdbSqlSortSpecificationList& other);
  TTdbSqlSortSpecificationList& operator=(const TTdbSqlSortSpecificationList&) = delete;

  std::unique_ptr<TTdbSqlSortSpecificationList> Clone() const;

  void AddSortSpecification(std::unique_ptr<TTdbSqlSortSpecification> specification);
  void AddSortSpecification(std::u16string columnNameOrIdx, bool asc);
  int Count() const noexcept { return static_cast<int>(FSortSpecifications.size()); }
  bool IsEmpty() const noexcept { return FSortSpecifications.empty(); }
  const TTdbSqlSortSpecification& operator[](int index) const { return *FSortSpecifications.at(index); }
  void Clear() noexcept { FSortSpecifications.clear(); }

  void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName);

  // The order in engine text: "-${NEV}, ${SZUL_EV}".
  std::u16string GetTdbText() const;
  // The order in SQL text: "[NEV] DESC, [SZUL_EV]".
  std::u16string GetSqlText() const;
  // The columns as index text: "-{NEV},{SZUL_EV}".
  std::u16string GetIndexText() const;

private:
  std::vector<std::unique_ptr<TTdbSqlSortSpecification>> FSortSpecifications;
};

}  // namespace lyravox
