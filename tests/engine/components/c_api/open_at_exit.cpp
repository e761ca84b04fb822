// A program that returns from main with everything still open: a session on a new
// container, a table it created and wrote a row into, a statement with its cursor on
// the rows. The engine closes what is left as the process ends:
//   open_at_exit DATABASE
// prints "open" once everything is set up; the exit status is 0 unless a call failed.

#include <cstdio>
#include <string>

#include "components/c_api/include/lyravox/tdb.h"
#include "platform/text/utf16.h"

namespace {

bool Run(TdbStmtHdl statement, const char16_t* sql) {
  return TdbStmtSetSqlText(statement, sql) >= 0 && TdbStmtPrepare(statement, TDB_CURSOR_STATIC) >= 0 &&
         TdbStmtExecute(statement) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::u16string path = lyravox::Utf8ToUtf16(argv[1]);
  const TdbSessHdl session = TdbCreateSession(u"");
  if (session <= 0) return 3;
  if (TdbSessCreateDatabase(session, TDB_DB_SINGLE_FILE, path.c_str(), TDB_UNMANAGED, temNone, u"") != TDB_OK ||
      TdbSessOpenDb(session, path.c_str(), u"", u"", 0, 0) != TDB_OK)
    return 4;
  const TdbStmtHdl writer = TdbSessCreateStatement(session);
  const TdbStmtHdl reader = TdbSessCreateStatement(session);
  if (writer <= 0 || reader <= 0) return 5;
  if (!Run(writer, u"create table Kept (Name varchar(20), Note longvarchar)") ||
      !Run(writer, u"insert into Kept values ('left open', 'a note')") || !Run(reader, u"select * from Kept"))
    return 6;
  const TdbTableHdl rows = TdbStmtCreateResultTableHdl(reader);
  if (rows <= 0 || TdbTableFirst(rows) < 0) return 7;
  std::puts("open");
  return 0;
}
