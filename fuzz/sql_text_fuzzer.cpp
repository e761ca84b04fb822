// Arbitrary text parsed as SQL statements. Text that parses must come back the same
// through its written SQL text (sql_round_trip.h); text that does not must be refused
// with an engine error. An input starting with the byte 0x01 is read with "?"
// parameters; the text is UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "invariant.h"
#include "sql_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  lyravox::fuzz::AnswerEngineErrors([&] {
    const lyravox::fuzz::TSqlRoundTrip trip = lyravox::fuzz::CheckSqlRoundTripInput(bytes);
    if (!trip.Difference.empty()) std::fprintf(stderr, "%s\n", trip.Difference.c_str());
    lyravox::fuzz::Check(trip.Difference.empty(), "parsed SQL text comes back the same through its written text");
  });
  return 0;
}
