#pragma once

// Random queries over a RandomDatabase in the subset both dialects share, each written
// for us and for SQLite with the shape its results are compared by: WHERE with
// comparisons, AND/OR/NOT, IS NULL, IN, BETWEEN and LIKE; inner, outer and comma joins;
// GROUP BY with COUNT, SUM, AVG, MIN and MAX, and HAVING; DISTINCT; UNION [ALL], EXCEPT
// and INTERSECT; IN and EXISTS sub-queries, correlated or not; ORDER BY; TOP (SQLite's
// LIMIT).
//
// Differences by design, mapped rather than avoided:
// - LIKE is never unknown: NULL LIKE x is false, so NOT (NULL LIKE x) is true. SQLite's
//   LIKE is replaced accordingly (sqlite_peer.h).
// - TOP n comes before DISTINCT and the select list; SQLite writes LIMIT n at the end.
//   TOP is only asked for under an ORDER BY of every result column, where the first n
//   rows are fixed up to rows the collation finds equal.
// - Memo columns are read, compared with LIKE and IS NULL, and kept apart by DISTINCT
//   and UNION, but they do not sort, group or take part in EXCEPT and INTERSECT, which
//   need an index over their columns.

#include <random>
#include <string>
#include <vector>

#include "statements/differential/random_database.h"
#include "statements/differential/result_comparison.h"

namespace lyravox::test {

struct TRandomQuery {
  std::string Ours;
  std::string Peer;
  TResultShape Shape;
};

class RandomQueries {
public:
  RandomQueries(const RandomDatabase& database, uint32_t seed) : FTables(database.Tables()), FRandom(seed) {}

  TRandomQuery Next() {
    switch (Pick(7)) {
      case 0: return Join();
      case 1: return Grouping();
      case 2: return Distinct();
      case 3: return SetOperation();
      case 4: return SubQuery();
      default: return Simple();
    }
  }

private:
  // A table mentioned in a FROM list under an alias ("" for none).
  struct TSource {
    const TRandomTable* Table;
    std::string Alias;
  };
  // A select element: its text in both dialects and the kind of its value.
  struct TElement {
    std::string Ours;
    std::string Peer;
    TValueKind Kind;
    bool Sortable;  // a column reference that is not a memo
  };

  // --- query shapes -------------------------------------------------------------------

  TRandomQuery Simple() {
    const TSource source{&AnyTable(), ""};
    TRandomQuery query;
    std::vector<TElement> elements;
    if (Chance(15)) {
      for (const TRandomColumn& column : source.Table->Columns) elements.push_back(ColumnElement(source, column));
      query.Ours = "select *";
    } else {
      elements = Elements({source}, 1 + Pick(3), true);
    }
    const std::string from = " from " + source.Table->Name;
    const std::string where = Chance(80) ? " where " + Condition({source}, 2) : "";
    return Finish(std::move(query), elements, from + where, Chance(60), Chance(30));
  }

  TRandomQuery Join() {
    const TSource left{&AnyTable(), "a"}, right{&AnyTable(), "b"};
    std::string from = " from " + left.Table->Name + " a";
    std::string where;
    const std::string on = JoinCondition(left, right);
    switch (Pick(3)) {
      case 0: from += " inner join " + right.Table->Name + " b on " + on; break;
      case 1: from += " left outer join " + right.Table->Name + " b on " + on; break;
      default: from += ", " + right.Table->Name + " b"; where = on; break;
    }
    if (Chance(60)) where += (where.empty() ? "" : " and ") + ("(" + Condition({left, right}, 1) + ")");
    if (!where.empty()) from += " where " + where;
    return Finish(TRandomQuery{}, Elements({left, right}, 1 + Pick(4), false), from, Chance(50), Chance(20));
  }

  TRandomQuery Grouping() {
    const TSource source{&AnyTable(), ""};
    std::vector<TElement> groups;
    if (Chance(80)) {
      for (int i = 0, n = 1 + Pick(2); i < n; ++i) {
        const TRandomColumn& column = AnyColumn(*source.Table, false);
        bool known = false;
        for (const TElement& group : groups) known = known || group.Ours == column.Name;
        if (!known) groups.push_back(ColumnElement(source, column));
      }
    }
    std::vector<TElement> elements = groups;
    for (int i = 0, n = 1 + Pick(3); i < n; ++i) elements.push_back(Aggregate(*source.Table));
    std::string rest = " from " + source.Table->Name;
    if (Chance(50)) rest += " where " + Condition({source}, 1);
    if (!groups.empty()) {
      rest += " group by ";
      for (size_t i = 0; i < groups.size(); ++i) rest += (i ? ", " : "") + groups[i].Ours;
      if (Chance(30)) rest += " having count(*) " + std::string(Chance(50) ? ">" : "<=") + " " + std::to_string(Pick(3));
    }
    TRandomQuery query;
    query.Shape.ExactText = false;
    // Only the group columns sort here: a prefix of the elements.
    return Finish(std::move(query), elements, rest, !groups.empty() && Chance(50), false, groups.size());
  }

  TRandomQuery Distinct() {
    const TSource source{&AnyTable(), ""};
    TRandomQuery query;
    query.Shape.ExactText = false;
    query.Ours = "select distinct";
    const std::string where = Chance(60) ? " where " + Condition({source}, 1) : "";
    return Finish(std::move(query), Elements({source}, 1 + Pick(3), false), " from " + source.Table->Name + where,
                  Chance(40), Chance(20));
  }

  TRandomQuery SetOperation() {
    static const char* const operators[] = {" union ", " union all ", " except ", " intersect "};
    const int op = Pick(4);
    const bool memoAllowed = op < 2;
    const TRandomTable& left = AnyTable();
    const TRandomTable& right = AnyTable();
    // Pairs of columns of the same kind, left and right.
    std::vector<std::pair<const TRandomColumn*, const TRandomColumn*>> pairs;
    for (int i = 0, n = 1 + Pick(2); i < n; ++i) {
      const TRandomColumn& column = AnyColumn(left, memoAllowed);
      std::vector<const TRandomColumn*> partners;
      for (const TRandomColumn& other : right.Columns) {
        if (other.Kind == column.Kind) partners.push_back(&other);
      }
      if (!partners.empty()) pairs.emplace_back(&column, partners[static_cast<size_t>(Pick(static_cast<int>(partners.size())))]);
    }
    if (pairs.empty()) return Simple();
    const auto side = [&](const TRandomTable& table, bool isLeft) {
      std::string sql = "select ";
      for (size_t i = 0; i < pairs.size(); ++i) sql += (i ? ", " : "") + (isLeft ? pairs[i].first : pairs[i].second)->Name;
      sql += " from " + table.Name;
      if (Chance(50)) sql += " where " + Condition({TSource{&table, ""}}, 1);
      return sql;
    };
    TRandomQuery query;
    query.Ours = side(left, true) + operators[op] + side(right, false);
    query.Peer = query.Ours;
    query.Shape.ExactText = op == 1;
    for (const auto& pair : pairs) query.Shape.Kinds.push_back(Kind(*pair.first));
    return query;
  }

  TRandomQuery SubQuery() {
    const TSource outer{&AnyTable(), "a"};
    const TRandomTable& inner = AnyTable();
    std::string predicate;
    if (Chance(50)) {
      const TRandomColumn& column = AnyColumn(*outer.Table, false);
      std::vector<const TRandomColumn*> partners;
      for (const TRandomColumn& other : inner.Columns) {
        if (other.Kind == column.Kind) partners.push_back(&other);
      }
      if (partners.empty()) return Simple();
      const TRandomColumn& partner = *partners[static_cast<size_t>(Pick(static_cast<int>(partners.size())))];
      predicate = "a." + column.Name + (Chance(30) ? " not in " : " in ") + "(select " + partner.Name + " from " +
                  inner.Name + (Chance(50) ? " where " + Condition({TSource{&inner, ""}}, 1) : "") + ")";
    } else {
      const TSource correlated{&inner, "b"};
      std::string where = Chance(70) ? JoinCondition(outer, correlated) : Condition({correlated}, 1);
      if (Chance(40)) where += " and " + Condition({correlated}, 0);
      predicate = std::string(Chance(30) ? "not " : "") + "exists (select * from " + inner.Name + " b where " + where + ")";
    }
    if (Chance(30)) predicate += (Chance(50) ? " and " : " or ") + Condition({outer}, 0);
    return Finish(TRandomQuery{}, Elements({outer}, 1 + Pick(3), true),
                  " from " + outer.Table->Name + " a where " + predicate, Chance(40), false);
  }

  // The select list, the rest of the query, and maybe ORDER BY and TOP over the first
  // `sortable` elements (all when 0) that are column references other than memos.
  TRandomQuery Finish(TRandomQuery query, const std::vector<TElement>& elements, const std::string& rest, bool order,
                      bool top, size_t sortable = 0) {
    const std::string head = query.Ours.empty() ? "select" : query.Ours;
    std::string list, peerList;
    if (head == "select *") {
      list = "*";
      peerList = "*";
    } else {
      for (size_t i = 0; i < elements.size(); ++i) {
        list += (i ? ", " : "") + elements[i].Ours;
        peerList += (i ? ", " : "") + elements[i].Peer;
      }
    }
    for (const TElement& element : elements) query.Shape.Kinds.push_back(element.Kind);
    std::vector<size_t> keys;
    for (size_t i = 0; i < (sortable ? sortable : elements.size()); ++i) {
      if (elements[i].Sortable) keys.push_back(i);
    }
    std::string orderBy;
    bool everyColumn = false;
    if (order && !keys.empty()) {
      std::shuffle(keys.begin(), keys.end(), FRandom);
      if (top) {
        everyColumn = keys.size() == elements.size();
      } else {
        keys.resize(1 + static_cast<size_t>(Pick(static_cast<int>(keys.size()))));
      }
      for (size_t i = 0; i < keys.size(); ++i) {
        orderBy += (i ? ", " : " order by ") + elements[keys[i]].Ours + (Chance(30) ? " desc" : "");
      }
      query.Shape.OrderKeys = keys;
    }
    const std::string distinct = head == "select distinct" ? " distinct" : "";
    if (everyColumn) {
      const int count = Pick(6);
      query.Shape.ExactText = false;
      query.Ours = "select top " + std::to_string(count) + distinct + " " + list + rest + orderBy;
      query.Peer = "select" + distinct + " " + peerList + rest + orderBy + " limit " + std::to_string(count);
    } else {
      query.Ours = "select" + distinct + " " + list + rest + orderBy;
      query.Peer = "select" + distinct + " " + peerList + rest + orderBy;
    }
    return query;
  }

  // --- parts --------------------------------------------------------------------------

  // 1 to n elements over the sources: columns (qualified when aliased), and, when
  // computed is set, integer arithmetic.
  std::vector<TElement> Elements(const std::vector<TSource>& sources, int n, bool computed) {
    std::vector<TElement> elements;
    for (int i = 0; i < n; ++i) {
      const TSource& source = sources[static_cast<size_t>(Pick(static_cast<int>(sources.size())))];
      const TRandomColumn& column = AnyColumn(*source.Table, true);
      if (computed && column.Kind == TColumnKind::Integer && Chance(25)) {
        const std::string name = Qualified(source, column);
        const TRandomColumn& other = AnyColumn(*source.Table, false);
        const std::string right = other.Kind == TColumnKind::Integer && Chance(50) ? Qualified(source, other)
                                                                                   : std::to_string(Pick(7) - 3);
        static const char* const operators[] = {" + ", " - ", " * "};
        const std::string text = name + operators[Pick(3)] + (right[0] == '-' ? "(" + right + ")" : right);
        elements.push_back({text, text, TValueKind::Integer, false});
      } else {
        elements.push_back(ColumnElement(source, column));
      }
    }
    return elements;
  }

  TElement ColumnElement(const TSource& source, const TRandomColumn& column) {
    const std::string name = Qualified(source, column);
    return {name, name, Kind(column), column.Kind != TColumnKind::Memo};
  }

  TElement Aggregate(const TRandomTable& table) {
    const TRandomColumn& column = AnyColumn(table, false);
    const bool integer = column.Kind == TColumnKind::Integer;
    switch (Pick(6)) {
      case 0: return {"count(*)", "count(*)", TValueKind::Integer, false};
      case 1: return {"count(" + column.Name + ")", "count(" + column.Name + ")", TValueKind::Integer, false};
      case 2:
        if (integer) return {"sum(" + column.Name + ")", "sum(" + column.Name + ")", TValueKind::Number, false};
        [[fallthrough]];
      case 3:
        if (integer) return {"avg(" + column.Name + ")", "avg(" + column.Name + ")", TValueKind::Number, false};
        [[fallthrough]];
      case 4: return {"min(" + column.Name + ")", "min(" + column.Name + ")", Kind(column), false};
      default: return {"max(" + column.Name + ")", "max(" + column.Name + ")", Kind(column), false};
    }
  }

  // An equality between the two sources over columns of one kind (memos excepted).
  std::string JoinCondition(const TSource& left, const TSource& right) {
    for (int attempt = 0; attempt < 8; ++attempt) {
      const TRandomColumn& column = AnyColumn(*left.Table, false);
      for (const TRandomColumn& other : right.Table->Columns) {
        if (other.Kind == column.Kind && Chance(70)) return Qualified(left, column) + " = " + Qualified(right, other);
      }
    }
    return Qualified(left, left.Table->Columns[0]) + " = " + Qualified(right, right.Table->Columns[0]);
  }

  // A search condition over the sources, nested up to `depth` levels of AND/OR/NOT.
  std::string Condition(const std::vector<TSource>& sources, int depth) {
    if (depth > 0 && Chance(45)) {
      switch (Pick(3)) {
        case 0: return "(" + Condition(sources, depth - 1) + " and " + Condition(sources, depth - 1) + ")";
        case 1: return "(" + Condition(sources, depth - 1) + " or " + Condition(sources, depth - 1) + ")";
        default: return "not (" + Condition(sources, depth - 1) + ")";
      }
    }
    const TSource& source = sources[static_cast<size_t>(Pick(static_cast<int>(sources.size())))];
    const TRandomColumn& column = AnyColumn(*source.Table, true);
    const std::string name = Qualified(source, column);
    const bool memo = column.Kind == TColumnKind::Memo;
    const std::string no = Chance(25) ? "not " : "";
    switch (memo ? 3 + Pick(2) : Pick(6)) {
      case 0: {
        static const char* const operators[] = {" = ", " <> ", " < ", " <= ", " > ", " >= "};
        for (const TSource& s : sources) {
          for (const TRandomColumn& c : s.Table->Columns) {
            if (c.Kind == column.Kind && &c != &column && Chance(20)) return name + operators[Pick(6)] + Qualified(s, c);
          }
        }
        return name + operators[Pick(6)] + Literal(column);
      }
      case 1: {
        std::string list;
        for (int i = 0, n = 1 + Pick(3); i < n; ++i) list += (i ? ", " : "") + Literal(column);
        return name + " " + no + "in (" + list + ")";
      }
      case 2: return name + " " + no + "between " + Literal(column) + " and " + Literal(column);
      case 3: return name + (Chance(50) ? " is null" : " is not null");
      default:
        if (column.Kind == TColumnKind::Integer) return name + " is null";
        return name + " " + no + "like " + RandomDatabase::Quote(Pattern());
    }
  }

  std::string Literal(const TRandomColumn& column) {
    if (column.Kind == TColumnKind::Integer) {
      const int value = Pick(16) - 5;
      return value < 0 ? "(" + std::to_string(value) + ")" : std::to_string(value);
    }
    return RandomDatabase::Quote(Word());
  }

  // A LIKE pattern: a piece of a word between wildcards.
  std::string Pattern() {
    const std::string word = Word();
    const std::u16string wide = Utf8ToUtf16(word);
    const size_t from = static_cast<size_t>(Pick(static_cast<int>(wide.size()) + 1));
    const size_t length = static_cast<size_t>(Pick(static_cast<int>(wide.size() - from) + 1));
    std::u16string pattern = wide.substr(from, length);
    if (!pattern.empty() && Chance(30)) pattern[static_cast<size_t>(Pick(static_cast<int>(pattern.size())))] = u'_';
    if (from > 0 || Chance(30)) pattern = u"%" + pattern;
    if (from + length < wide.size() || Chance(30)) pattern += u"%";
    return Utf16ToUtf8(pattern);
  }

  std::string Word() { return RandomWords()[static_cast<size_t>(Pick(static_cast<int>(RandomWords().size())))]; }

  static std::string Qualified(const TSource& source, const TRandomColumn& column) {
    return source.Alias.empty() ? column.Name : source.Alias + "." + column.Name;
  }
  static TValueKind Kind(const TRandomColumn& column) {
    return column.Kind == TColumnKind::Integer ? TValueKind::Integer : TValueKind::Text;
  }

  const TRandomTable& AnyTable() { return FTables[static_cast<size_t>(Pick(static_cast<int>(FTables.size())))]; }
  const TRandomColumn& AnyColumn(const TRandomTable& table, bool memoAllowed) {
    std::vector<const TRandomColumn*> columns;
    for (const TRandomColumn& column : table.Columns) {
      if (memoAllowed || column.Kind != TColumnKind::Memo) columns.push_back(&column);
    }
    return *columns[static_cast<size_t>(Pick(static_cast<int>(columns.size())))];
  }

  bool Chance(int percent) { return Pick(100) < percent; }
  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(FRandom); }

  const std::vector<TRandomTable>& FTables;
  std::mt19937 FRandom;
};

}  // namespace lyravox::test
