// A session of another process using a T_Szerzo-shaped table, driven by the
// cross-process table tests:
//   table_worker DIR directory|container TABLE_FILE
// opens the table (writing every change through to the disk) and answers one line per
// command read from stdin:
//   append WRITER FROM COUNT     "ok N" after each row appended (N = its number), then "done"
//   delete RECORD COUNT          deletes that record COUNT times, "ok" after each, then "done"
//   batch-delete RECORD COUNT    the same in one batch, "done" once it is written out
//   count                        the record count under a fresh read lock
//   hold-read / end-read         takes / ends a read lock: "holding" / "released"
//   hold-upgrade / end-upgrade   the same with an upgrade lock
//   usage                        "users U read R upgrade P write W waiting-writers V"
//   write-now                    "granted" or "refused": the write lock, not waiting
//   kill-at POINT HIT            the process kills itself at the HIT-th pass of POINT
//   check                        "0" or the negated error of the table's check
// A failure answers "error CODE MESSAGE". Closing stdin closes the table.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "tables/relations/fault_point.h"
#include "tables/relations/unlock_thread.h"
#include "test_base_tables.h"

namespace lyravox {
namespace {

void Answer(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void AnswerError(test::TestDatabase& database) { Answer("error " + database.LastError()); }

int Run(int argc, char** argv) {
  if (argc != 4) return 2;
  test::TestDatabase database(argv[1], std::string(argv[2]) == "container");
  TTdbUnlockThread unlockThread;
  database.Session().UnlockThread = &unlockThread;
  // Every change this session reports done is on the disk, also in a container.
  std::unique_ptr<TTdbBaseTable> table = database.Open(Utf8ToUtf16(argv[3]), kTdbAllRights | kTdbRightDeepFlush);
  if (!table) {
    AnswerError(database);
    return 1;
  }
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
      std::vector<uint8_t> record;
      TTdbBlobDataList blobs;
      bool failed = false;
      for (int number = from; number < from + count && !failed; ++number) {
        test::MakeRow(*table, writer, number, record, blobs);
        const int32_t recordNo = table->AppendRecord(record, blobs);
        if (recordNo < 0) {
          AnswerError(database);
          failed = true;
        } else {
          Answer("ok " + std::to_string(number));
        }
      }
      if (!failed) Answer("done");
    } else if (command == "delete" || command == "batch-delete") {
      int32_t recordNo = 0;
      int count = 0;
      words >> recordNo >> count;
      std::vector<uint8_t> record(static_cast<size_t>(table->RecordSize()));
      const bool batch = command == "batch-delete";
      bool failed = batch && table->BeginBatch() < 0;
      for (int i = 0; i < count && !failed; ++i) {
        if (table->DeleteRecord(record, recordNo) < 0) {
          failed = true;
        } else {
          Answer("ok");
        }
      }
      if (batch && table->EndBatch(!failed) < 0) failed = true;
      Answer(failed ? "error " + database.LastError() : "done");
    } else if (command == "count") {
      if (table->BeginRead(true) < 0) {
        AnswerError(database);
        continue;
      }
      Answer(std::to_string(table->RecordCount()));
      table->EndRead();
    } else if (command == "hold-read" || command == "hold-upgrade") {
      const int16_t result = command == "hold-read" ? table->BeginRead(true) : table->BeginUpgrade(true);
      if (result < 0) {
        AnswerError(database);
      } else {
        Answer("holding");
      }
    } else if (command == "end-read" || command == "end-upgrade") {
      if (command == "end-read") {
        table->EndRead();
      } else {
        table->EndUpgrade();
      }
      Answer("released");
    } else if (command == "usage") {
      TTdbTableUsage usage;
      if (table->GetUsage(usage) < 0) {
        AnswerError(database);
        continue;
      }
      Answer("users " + std::to_string(usage.UserCount) + " read " + std::to_string(usage.ReadCount) + " upgrade " +
             std::to_string(usage.UpgradeCount) + " write " + std::to_string(usage.WriteCount) + " waiting-writers " +
             std::to_string(usage.WaitWriteCount));
    } else if (command == "write-now") {
      const bool upgraded = table->BeginUpgrade(false) == 0;
      const bool granted = upgraded && table->BeginWrite(false) == 0;
      if (granted) table->EndWrite();
      if (upgraded) table->EndUpgrade();
      Answer(granted ? "granted" : "refused");
    } else if (command == "kill-at") {
      std::string point;
      int hit = 0;
      words >> point >> hit;
      const std::u16string target = Utf8ToUtf16(point);
      SetTdbFaultHook([target, hit, passes = 0](std::u16string_view at) mutable {
        if (at == target && ++passes == hit) raise(SIGKILL);
      });
      Answer("armed");
    } else if (command == "check") {
      Answer(std::to_string(table->Check()));
    } else {
      Answer("error 0 unknown command " + command);
    }
  }
  table->Close();
  return 0;
}

}  // namespace
}  // namespace lyravox

int main(int argc, char** argv) { return lyravox::Run(argc, argv); }
