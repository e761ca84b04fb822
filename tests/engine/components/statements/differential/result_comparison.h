#pragma once

// Whether two results of one query agree: as multisets of rows, and, where the query's
// ORDER BY fixes an order, also as the sequence of their sort keys (rows whose keys tie
// may come in any order). Values compare by the kind of their column: integers as
// written, computed numbers (SUM, AVG) within a relative 1e-9, texts byte for byte or,
// where the engine may answer any one of a group of texts the collation finds equal
// (DISTINCT, GROUP BY, set operations, MIN and MAX), under the collation.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "statements/differential/sqlite_peer.h"

namespace lyravox::test {

enum class TValueKind { Integer, Number, Text };

struct TResultShape {
  std::vector<TValueKind> Kinds;
  // Result positions the ORDER BY sorts by, in order; empty when no order is fixed.
  std::vector<size_t> OrderKeys;
  bool ExactText = true;
};

class ResultComparison {
public:
  explicit ResultComparison(const TResultShape& shape) : FShape(shape) {}

  // Empty when the results agree, else what differs.
  std::string Difference(std::vector<TResultRow> ours, std::vector<TResultRow> peer) const {
    for (const auto* rows : {&ours, &peer}) {
      for (const TResultRow& row : *rows) {
        if (row.size() != FShape.Kinds.size()) {
          return "a row of " + std::to_string(row.size()) + " values where " + std::to_string(FShape.Kinds.size()) +
                 " were expected (" + (rows == &ours ? "ours" : "SQLite") + ")";
        }
      }
    }
    if (ours.size() != peer.size()) {
      return std::to_string(ours.size()) + " rows, SQLite " + std::to_string(peer.size()) + "\n" + Show(ours, peer);
    }
    if (!FShape.OrderKeys.empty()) {
      for (size_t i = 0; i < ours.size(); ++i) {
        for (const size_t key : FShape.OrderKeys) {
          if (Order(key, ours[i][key], peer[i][key], false) != 0) {
            return "row " + std::to_string(i + 1) + " is out of order\n" + Show(ours, peer);
          }
        }
      }
    }
    const auto less = [this](const TResultRow& a, const TResultRow& b) { return Order(a, b) < 0; };
    std::sort(ours.begin(), ours.end(), less);
    std::sort(peer.begin(), peer.end(), less);
    for (size_t i = 0; i < ours.size(); ++i) {
      if (Order(ours[i], peer[i]) != 0) return "the rows differ\n" + Show(ours, peer);
    }
    return {};
  }

  static std::string Show(const std::vector<TResultRow>& ours, const std::vector<TResultRow>& peer) {
    return "ours:\n" + Show(ours) + "SQLite:\n" + Show(peer);
  }

private:
  static std::string Show(const std::vector<TResultRow>& rows) {
    std::string text;
    for (const TResultRow& row : rows) {
      text += " ";
      for (const std::optional<std::string>& value : row) text += " | " + (value ? "'" + *value + "'" : "NULL");
      text += "\n";
    }
    return text;
  }

  int Order(const TResultRow& a, const TResultRow& b) const {
    for (size_t i = 0; i < a.size(); ++i) {
      if (const int order = Order(i, a[i], b[i], FShape.ExactText); order != 0) return order;
    }
    return 0;
  }

  // NULL first; then by kind. Numbers within a relative 1e-9 are equal.
  int Order(size_t column, const std::optional<std::string>& a, const std::optional<std::string>& b,
            bool exactText) const {
    if (!a || !b) return a ? 1 : b ? -1 : 0;
    switch (FShape.Kinds[column]) {
      case TValueKind::Integer: {
        const long long x = std::strtoll(a->c_str(), nullptr, 10), y = std::strtoll(b->c_str(), nullptr, 10);
        if (x != y) return x < y ? -1 : 1;
        return *a == *b ? 0 : *a < *b ? -1 : 1;  // "12" and "12.0" are not the same answer
      }
      case TValueKind::Number: {
        const double x = Number(*a), y = Number(*b);
        if (std::fabs(x - y) <= 1e-9 * std::max(1.0, std::max(std::fabs(x), std::fabs(y)))) return 0;
        return x < y ? -1 : 1;
      }
      case TValueKind::Text: {
        if (const int order = SqlitePeer::Compare(*a, *b); order != 0) return order;
        return !exactText || *a == *b ? 0 : *a < *b ? -1 : 1;
      }
    }
    return 0;
  }
  // A number written with a decimal point or comma.
  static double Number(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    return std::strtod(text.c_str(), nullptr);
  }

  const TResultShape& FShape;
};

}  // namespace lyravox::test
