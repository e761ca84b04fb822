#pragma once

#include <mysql.h>

#include <string_view>
#include <vector>

#include "app/ads/maria_record.h"

namespace lyravox {

// A prepared statement of a connection. Every value reaches the server as a parameter
// of a "?" mark, never as SQL text, so a quote in a title or a link is only a quote.
// Throws EAdStoreError with the server's or the client's message. Lives no longer than
// its connection.
class TMariaStatement {
public:
  // Result columns of a kind the ad store does not use (floats, decimals, date-times)
  // are refused here, before anything runs.
  TMariaStatement(MYSQL* connection, std::string_view sql);
  ~TMariaStatement();
  TMariaStatement(const TMariaStatement&) = delete;
  TMariaStatement& operator=(const TMariaStatement&) = delete;

  // Runs the statement with one value per "?" mark, in order, and answers its rows
  // (none for a statement without a result). A QByteArray goes as binary, a QString as
  // utf8mb4 text.
  std::vector<TMariaRecord> Execute(const std::vector<TMariaValue>& parameters = {});

  // The result's column names; empty for a statement without a result.
  const TMariaColumns& Columns() const { return FColumns; }

private:
  enum class TColumnKind { Integer, Date, Time, Text, Binary };

  [[noreturn]] void Fail() const;
  void Run(const std::vector<TMariaValue>& parameters);
  std::vector<TMariaRecord> FetchAll();

  MYSQL_STMT* FStatement;
  TMariaColumns FColumns;
  std::vector<TColumnKind> FKinds;
};

}  // namespace lyravox
