#pragma once

// A random database for the differential test: a few tables of integer, text and memo
// columns with random rows, written as the statements that make it in our dialect and
// in SQLite's. Column names repeat across tables (I1, S1 ...) so that joins, set
// operations and sub-queries find partners.
//
// Differences by design, mapped here rather than avoided:
// - Text compares and sorts in the built-in collation: SQLite's text columns are
//   declared with it (see sqlite_peer.h), the words mix case and accents.
// - A text longer than its column is cut to the column's size when stored: SQLite is
//   given the cut text.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace lyravox::test {

enum class TColumnKind { Integer, Text, Memo };

struct TRandomColumn {
  std::string Name;
  TColumnKind Kind;
  int Size = 0;  // characters of a text column
};

struct TRandomTable {
  std::string Name;
  std::vector<TRandomColumn> Columns;
  // Each row's values as we are given them (UTF-8, integers in decimal), NULL as nullopt.
  std::vector<std::vector<std::optional<std::string>>> Rows;
};

// Words that differ only in case or accent, share prefixes, and hold a quote.
inline const std::vector<std::string>& RandomWords() {
  static const std::vector<std::string> words = {
      "alma", "Alma", "ALMA", "álma", "almás", "körte", "Körte", "kör", "Kör", "b", "B", "ab", "abc", "zeta",
      "Zéta", "öt", "Ot", "ot", "ütő", "utó", "szó", "Szó", "x y", "o'ke", "é", "e", "E", "hosszú szöveg"};
  return words;
}

class RandomDatabase {
public:
  explicit RandomDatabase(uint32_t seed) : FRandom(seed) {
    const int tables = 3;
    for (int t = 1; t <= tables; ++t) FTables.push_back(MakeTable("T" + std::to_string(t)));
  }

  const std::vector<TRandomTable>& Tables() const { return FTables; }

  std::string OurCreate(const TRandomTable& table) const { return Create(table, true); }
  std::string PeerCreate(const TRandomTable& table) const { return Create(table, false); }
  static std::string OurInsert(const TRandomTable& table, size_t row) { return Insert(table, row, true); }
  static std::string PeerInsert(const TRandomTable& table, size_t row) { return Insert(table, row, false); }

  // A text as an SQL string literal.
  static std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
  }
  // The first `size` characters of a UTF-8 text.
  static std::string Cut(const std::string& text, int size) {
    size_t at = 0;
    for (int n = 0; n < size && at < text.size(); ++n) {
      ++at;
      while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(0, at);
  }

private:
  TRandomTable MakeTable(const std::string& name) {
    TRandomTable table{name, {}, {}};
    table.Columns.push_back({"I1", TColumnKind::Integer});
    if (Chance(50)) table.Columns.push_back({"I2", TColumnKind::Integer});
    static const int sizes[] = {3, 8, 20};
    table.Columns.push_back({"S1", TColumnKind::Text, sizes[Pick(3)]});
    if (Chance(50)) table.Columns.push_back({"S2", TColumnKind::Text, sizes[Pick(3)]});
    if (Chance(60)) table.Columns.push_back({"M1", TColumnKind::Memo});
    // Shuffle so that column positions differ between tables.
    std::shuffle(table.Columns.begin(), table.Columns.end(), FRandom);
    const int rows = Pick(25);
    for (int row = 0; row < rows; ++row) {
      std::vector<std::optional<std::string>>& values = table.Rows.emplace_back();
      for (const TRandomColumn& column : table.Columns) {
        if (Chance(15)) {
          values.emplace_back();
        } else if (column.Kind == TColumnKind::Integer) {
          values.push_back(std::to_string(Pick(16) - 5));
        } else {
          std::string text = RandomWords()[static_cast<size_t>(Pick(static_cast<int>(RandomWords().size())))];
          if (column.Kind == TColumnKind::Memo && Chance(50)) text += " " + RandomWords()[static_cast<size_t>(Pick(5))];
          values.push_back(text);
        }
      }
    }
    return table;
  }

  // SQLite is given the text cut to the column's size, as we store it.
  static std::string Insert(const TRandomTable& table, size_t row, bool ours) {
    std::string sql = "insert into " + table.Name + " (";
    for (size_t i = 0; i < table.Columns.size(); ++i) sql += (i ? ", " : "") + table.Columns[i].Name;
    sql += ") values (";
    for (size_t i = 0; i < table.Columns.size(); ++i) {
      const TRandomColumn& column = table.Columns[i];
      const std::optional<std::string>& value = table.Rows[row][i];
      sql += i ? ", " : "";
      if (!value) {
        sql += "NULL";
      } else if (column.Kind == TColumnKind::Integer) {
        sql += *value;
      } else {
        sql += Quote(!ours && column.Kind == TColumnKind::Text ? Cut(*value, column.Size) : *value);
      }
    }
    return sql + ")";
  }

  static std::string Create(const TRandomTable& table, bool ours) {
    std::string sql = "create table " + table.Name + " (";
    for (size_t i = 0; i < table.Columns.size(); ++i) {
      const TRandomColumn& column = table.Columns[i];
      sql += (i ? ", " : "") + column.Name + " ";
      switch (column.Kind) {
        case TColumnKind::Integer: sql += "integer"; break;
        case TColumnKind::Text: sql += ours ? "varchar(" + std::to_string(column.Size) + ")" : "text collate DIRIRIR"; break;
        case TColumnKind::Memo: sql += ours ? "longvarchar" : "text collate DIRIRIR"; break;
      }
    }
    return sql + ")";
  }

  bool Chance(int percent) { return Pick(100) < percent; }
  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(FRandom); }

  std::mt19937 FRandom;
  std::vector<TRandomTable> FTables;
};

}  // namespace lyravox::test
