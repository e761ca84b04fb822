// A session of another process using a database through its catalog, driven by the
// cross-process session tests:
//   session_worker LOCATION TABLE
// opens the database and the table, answers "ready", then one line per command:
//   append WRITER FROM COUNT     appends rows FROM.. of WRITER: "done", or the error
//   rows                         "rows N BAD": the records, and those not read back whole
// A failure answers "error CODE MESSAGE". Closing stdin closes the session.

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "components/session/local_session.h"
#include "platform/text/utf16.h"
#include "test_base_tables.h"

namespace lyravox {
namespace {

void Answer(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void AnswerError(const TTdbLocalSession& session) {
  Answer("error " + std::to_string(session.Services().LastErrorCode()) + " " +
         Utf16ToUtf8(session.Services().LastErrorMsg()));
}

int Run(int argc, char** argv) {
  if (argc != 3) return 2;
  TTdbLocalSession session;
  session.Initialize(1);
  session.Catalog().SetLocation(Utf8ToUtf16(argv[1]));
  if (session.OpenDb() < 0) {
    AnswerError(session);
    return 1;
  }
  const int16_t rltnIdx = session.Catalog().TryOpenTable(Utf8ToUtf16(argv[2]), u"", kTdbAllRights, true, true);
  if (rltnIdx < 0) {
    AnswerError(session);
    return 1;
  }
  TTdbRelation& table = *session.Catalog().GetRelation(rltnIdx);
  Answer("ready");
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "append") {
      int writer = 0;
      int from = 0;
      int count = 0;
      words >> writer >> from >> count;
      const bool failed = test::AppendRows(table, writer, from, count) != 0;
      if (failed) {
        AnswerError(session);
      } else {
        Answer("done");
      }
    } else if (command == "rows") {
      if (table.BeginRead(true) < 0) {
        AnswerError(session);
        continue;
      }
      const int32_t count = table.RecordCount();
      int bad = 0;
      std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
      for (int32_t recordNo = 1; recordNo <= count; ++recordNo) {
        int writer = 0;
        int number = 0;
        if (table.ReadRecord(recordNo, record) < 0 || !test::ReadRowBack(table, record, writer, number)) ++bad;
      }
      table.EndRead();
      Answer("rows " + std::to_string(count) + " " + std::to_string(bad));
    } else {
      Answer("error 0 unknown command " + command);
    }
  }
  session.Uninitialize();
  return 0;
}

}  // namespace
}  // namespace lyravox

int main(int argc, char** argv) { return lyravox::Run(argc, argv); }
