#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "app/ads/maria_record.h"

namespace lyravox {

struct TAdFilterNode;

// A local filter over the schedule's rows, in the text form the rotation writes:
//
//   (DATKEZD <= '2018.09.15') and (NAPIMEGJVEGETIME >='10:30') and (TIP = 1) and
//   (HETFO = true) and (HATRALEVOKLIKK > 0)
//
// Comparisons of a column with a literal (=, <>, <, >, <=, >=), joined by "and", "or"
// and "not" with parentheses; keywords in any case. A literal is compared in its
// column's kind: a quoted text against a DATE column is a date ("yyyy.MM.dd" or
// "yyyy-MM-dd"), against a TIME column a time of day ("hh:mm" or "hh:mm:ss"), against
// an integer column a number; true and false compare with booleans stored as integers
// (any non-zero value is true). A NULL value satisfies no comparison.
class TAdFilter {
public:
  // Throws EAdStoreError when text is not such a filter.
  explicit TAdFilter(const QString& text);
  ~TAdFilter();
  TAdFilter(TAdFilter&&) noexcept;
  TAdFilter& operator=(TAdFilter&&) noexcept;

  // Every column the filter names, so that a dataset can refuse a filter on columns it
  // does not have before it has rows.
  const std::vector<QString>& Columns() const { return FColumns; }

  // Throws EAdStoreError for a column the record lacks or a literal that cannot be read
  // in its column's kind.
  bool Matches(const TMariaRecord& record) const;

private:
  std::unique_ptr<TAdFilterNode> FRoot;
  std::vector<QString> FColumns;
};

}  // namespace lyravox
