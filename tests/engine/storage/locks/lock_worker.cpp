// A session of another process at a table's lock file, driven by the cross-process
// lock file tests:
//   lock_worker DIR BASE ID NAME
// logs in at DIR/BASE.tdbl as session ID named NAME when told to, then answers one
// line per command read from stdin:
//   login                       ok
//   logout                      ok
//   slot                        the own slot's index
//   lock FROM TO imm|wait       granted | refused      (none, read, upgrade, write)
//   unlock FROM TO              ok
//   record N                    granted | refused
//   changed                     yes | no               (CheckUpdate)
//   churn ROUNDS FILE           done | overlaps N: ROUNDS times log in, take the write
//                               lock, add one to the number in FILE, give the lock
//                               up, log out; N times another process held it too
// A failure answers "error CODE MESSAGE". Closing stdin logs out and ends the worker.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/errors/exception.h"
#include "platform/text/utf16.h"
#include "storage/files/os_file_system.h"
#include "storage/locks/lock_file.h"
#include "storage/locks/lock_file_errors.h"

namespace lyravox {
namespace {

void Answer(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

TTdbTableLockType LockOf(const std::string& name) {
  if (name == "read") return TTdbTableLockType::tltRead;
  if (name == "upgrade") return TTdbTableLockType::tltUpgrade;
  if (name == "write") return TTdbTableLockType::tltWrite;
  if (name == "none") return TTdbTableLockType::tltNone;
  throw std::invalid_argument("unknown lock " + name);
}

// Read, pause, write: two writers at once would lose a count. The marker file says so
// at once: it exists only while somebody holds the write lock.
bool AddOne(const std::string& path) {
  const std::string marker = path + ".held";
  const int held = open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  long value = 0;
  {
    std::ifstream in(path);
    in >> value;
  }
  usleep(300);
  {
    std::ofstream out(path, std::ios::trunc);
    out << value + 1;
  }
  if (held < 0) return false;
  close(held);
  unlink(marker.c_str());
  return true;
}

int Run(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: lock_worker DIR BASE ID NAME\n");
    return 2;
  }
  TdwOSFileSystem fileSystem(Utf8ToUtf16(argv[1]));
  const std::u16string base = Utf8ToUtf16(argv[2]);
  const uint64_t id = std::stoull(argv[3]);
  const std::u16string name = Utf8ToUtf16(argv[4]);
  TTdbLockFile session(fileSystem, id, name);

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    try {
      if (command == "login") {
        session.LogIn(base, 6, false);
        Answer("ok");
      } else if (command == "logout") {
        session.LogOut();
        Answer("ok");
      } else if (command == "slot") {
        Answer(std::to_string(session.SessionDataPos()));
      } else if (command == "lock") {
        std::string from, to, how;
        words >> from >> to >> how;
        Answer(session.LockTable(LockOf(from), LockOf(to), how == "imm") ? "granted" : "refused");
      } else if (command == "unlock") {
        std::string from, to;
        words >> from >> to;
        session.UnlockTable(LockOf(from), LockOf(to));
        Answer("ok");
      } else if (command == "record") {
        int32_t recordNo = 0;
        words >> recordNo;
        Answer(session.LockRecord(recordNo) ? "granted" : "refused");
      } else if (command == "changed") {
        Answer(session.CheckUpdate() ? "yes" : "no");
      } else if (command == "churn") {
        int rounds = 0;
        std::string file;
        words >> rounds >> file;
        int overlaps = 0;
        for (int round = 0; round < rounds; ++round) {
          TTdbLockFile churner(fileSystem, id, name);
          churner.LogIn(base, 6, false);
          if (!churner.LockTable(TTdbTableLockType::tltNone, TTdbTableLockType::tltWrite, false))
            throw std::runtime_error("the write lock was not granted");
          if (!AddOne(file)) ++overlaps;
          churner.UnlockTable(TTdbTableLockType::tltWrite, TTdbTableLockType::tltNone);
          churner.LogOut();
        }
        Answer(overlaps == 0 ? "done" : "overlaps " + std::to_string(overlaps));
      } else {
        Answer("error 0 unknown command " + command);
      }
    } catch (const ETdbLockFileError& error) {
      Answer("error " + std::to_string(error.Code()) + " " + error.what());
    } catch (const std::exception& error) {
      Answer(std::string("error 0 ") + error.what());
    }
  }
  return 0;
}

}  // namespace
}  // namespace lyravox

int main(int argc, char** argv) {
  try {
    return lyravox::Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lock_worker %d: %s\n", static_cast<int>(getpid()), error.what());
    return 3;
  }
}
