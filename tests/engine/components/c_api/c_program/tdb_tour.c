/*
 * A tour of the engine's C interface, as a C program outside the project sees it: it
 * creates a database in the directory given, a table with text, memo and blob columns,
 * inserts rows with parameters, queries them and walks the rows, reads each memo and
 * blob back in chunks, and reports an error with its message. Every value read back is
 * checked against what went in; the exit status is 0 only when all of it held.
 */
#include <lyravox/tdb.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kRows = 3, kMemoLength = 5000, kBlobSize = 3000, kChunk = 700 };

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

/* ASCII to UTF-16 into a buffer of n characters. */
static const TdbChar* wide(const char* text, TdbChar* buffer, size_t n) {
  size_t i = 0;
  for (; text[i] != '\0' && i + 1 < n; ++i) buffer[i] = (TdbChar)(unsigned char)text[i];
  buffer[i] = 0;
  return buffer;
}

/* UTF-16 (ASCII part) to char, for printing. */
static const char* narrow(const TdbChar* text, char* buffer, size_t n) {
  size_t i = 0;
  for (; text[i] != 0 && i + 1 < n; ++i) buffer[i] = text[i] < 128 ? (char)text[i] : '?';
  buffer[i] = '\0';
  return buffer;
}

/* The last failure's engine error, fetched before anything else is called: each call
 * clears the session's last error first. */
static int32_t last_code = 0;
static char last_message[512];

static void report_error(TdbSessHdl sess, int32_t result, const char* what) {
  TdbChar message[512];
  last_code = 0;
  TdbSessGetLastError(sess, &last_code, message, 512);
  narrow(message, last_message, sizeof last_message);
  printf("%s: result %d, engine error %d: %s\n", what, (int)result, (int)last_code, last_message);
}

/* What each row holds: its number, its title, a memo of letters and a blob of bytes. */
static char memo_char(int row, int i) { return (char)('a' + (row * 7 + i) % 26); }
static unsigned char blob_byte(int row, int i) { return (unsigned char)((row * 31 + i * 13) & 0xFF); }

static int32_t exec(TdbSessHdl sess, const char* sql) {
  TdbChar text[512];
  TdbStmtHdl stmt = TdbSessCreateStatement(sess);
  int32_t result = stmt;
  if (stmt > 0) {
    result = TdbStmtSetSqlText(stmt, wide(sql, text, 512));
    if (result >= 0) result = TdbStmtPrepare(stmt, TDB_CURSOR_STATIC);
    if (result >= 0) result = TdbStmtExecute(stmt);
  }
  if (result < 0) report_error(sess, result, sql);
  if (stmt > 0) TdbStmtDelete(stmt);
  return result;
}

static int insert_rows(TdbSessHdl sess) {
  TdbChar text[128];
  TdbChar* memo = malloc(sizeof(TdbChar) * (kMemoLength + 1));
  /* A blob parameter: a zero character, then the bytes. */
  unsigned char* blob = malloc(sizeof(TdbChar) + kBlobSize);
  TdbStmtHdl stmt = TdbSessCreateStatement(sess);
  int ok = memo != NULL && blob != NULL && stmt > 0 &&
           TdbStmtSetSqlText(stmt, wide("insert into Notes values (:Id, :Title, :Body, :Picture)", text, 128)) == 0 &&
           TdbStmtAddParam(stmt, wide("Picture", text, 128), TDB_TYPE_BLOB, 0) == 0 &&
           TdbStmtPrepare(stmt, TDB_CURSOR_STATIC) == 0;
  for (int row = 1; ok && row <= kRows; ++row) {
    char number[16];
    char title[32];
    TdbChar numberText[16];
    TdbChar titleText[32];
    snprintf(number, sizeof number, "%d", row);
    snprintf(title, sizeof title, "Note %d", row);
    for (int i = 0; i < kMemoLength; ++i) memo[i] = (TdbChar)memo_char(row, i);
    memo[kMemoLength] = 0;
    memset(blob, 0, sizeof(TdbChar));
    for (int i = 0; i < kBlobSize; ++i) blob[sizeof(TdbChar) + i] = blob_byte(row, i);
    ok = TdbStmtClearParams(stmt) == 0 &&
         TdbStmtSetParam(stmt, wide("Id", text, 128), wide(number, numberText, 16), (int32_t)strlen(number)) == 0 &&
         TdbStmtSetParam(stmt, wide("Title", text, 128), wide(title, titleText, 32), (int32_t)strlen(title)) == 0 &&
         TdbStmtSetParam(stmt, wide("Body", text, 128), memo, kMemoLength) == 0 &&
         TdbStmtSetParam(stmt, wide("Picture", text, 128), (const TdbChar*)blob,
                         (int32_t)(sizeof(TdbChar) + kBlobSize)) == 0 &&
         TdbStmtExecute(stmt) == 1;
  }
  if (!ok) report_error(sess, -1, "inserting rows");
  if (stmt > 0) TdbStmtDelete(stmt);
  free(memo);
  free(blob);
  return ok;
}

/* A column's place in the record image, found by name. */
static int find_field(TdbTableHdl table, const char* name, TTdbFieldSpec* spec) {
  char text[64];
  int32_t count = TdbTableGetNumFields(table);
  for (int32_t no = 1; no <= count; ++no) {
    if (TdbTableGetFieldSpec(table, no, spec) == 0 && strcmp(narrow(spec->Name, text, sizeof text), name) == 0)
      return no;
  }
  return 0;
}

/* A nullable INTEGER of a level-6 record: the Assigned byte, then 4 bytes little-endian. */
static long read_integer(const unsigned char* record, const TTdbFieldSpec* spec) {
  const unsigned char* at = record + spec->InternalPosition;
  if (at[0] == 0) return -1;
  return (long)((unsigned long)at[1] | (unsigned long)at[2] << 8 | (unsigned long)at[3] << 16 |
                (unsigned long)at[4] << 24);
}

/* A nullable VARCHAR of a level-6 record: the Assigned byte, a 1-byte length, the bytes. */
static void read_text(const unsigned char* record, const TTdbFieldSpec* spec, char* buffer, size_t n) {
  const unsigned char* at = record + spec->InternalPosition;
  size_t length = at[0] == 0 ? 0 : at[1];
  if (length >= n) length = n - 1;
  memcpy(buffer, at + 2, length);
  buffer[length] = '\0';
}

/* Reads a memo or blob column of the current row in chunks of kChunk bytes. */
static int32_t read_in_chunks(TdbTableHdl table, int32_t fieldNo, unsigned char* data, int32_t capacity,
                              int* chunks) {
  int32_t blobType = 0;
  int32_t size = TdbTableInitGetBlob(table, fieldNo, 0, &blobType);
  int32_t done = 0;
  *chunks = 0;
  if (size < 0 || size > capacity) return -1;
  while (done < size) {
    int32_t got = TdbTablePerformGetBlob(table, data + done, kChunk);
    if (got <= 0) return -1;
    done += got;
    ++*chunks;
  }
  return done;
}

static int walk_rows(TdbSessHdl sess) {
  TdbChar text[128];
  TdbStmtHdl stmt = TdbSessCreateStatement(sess);
  TdbTableHdl table = 0;
  if (stmt > 0 &&
      TdbStmtSetSqlText(stmt, wide("select Id, Title, Body, Picture from Notes order by Id", text, 128)) == 0 &&
      TdbStmtPrepare(stmt, TDB_CURSOR_STATIC) == 0 && TdbStmtExecute(stmt) >= 0)
    table = TdbStmtCreateResultTableHdl(stmt);
  if (table <= 0) report_error(sess, table, "querying Notes");
  if (stmt > 0) TdbStmtDelete(stmt);
  if (table <= 0) return 0;

  TTdbFieldSpec id, title, body, picture;
  int idNo = find_field(table, "Id", &id);
  int titleNo = find_field(table, "Title", &title);
  int bodyNo = find_field(table, "Body", &body);
  int pictureNo = find_field(table, "Picture", &picture);
  check(idNo && titleNo && bodyNo && pictureNo, "the result has the four columns");
  check(TdbTableGetRltnVersion(table) == 6, "the result is a level-6 relation");
  check(TdbTableGetRowCount(table) == kRows, "the query gives every row");

  int32_t recordSize = TdbTableGetRecordSize(table);
  check(recordSize > 0, "the record image has a size");
  if (recordSize <= 0) {
    report_error(sess, recordSize, "the record size");
    TdbTableDelete(table);
    return 0;
  }
  unsigned char* record = malloc((size_t)recordSize);
  unsigned char* data = malloc(kMemoLength + kBlobSize);
  int row = 0;
  for (int32_t moved = TdbTableFirst(table); moved >= 0 && record && data; moved = TdbTableMoveBy(table, 1)) {
    char titleText[64];
    char expected[64];
    int memoChunks = 0;
    int blobChunks = 0;
    ++row;
    check(TdbTableGetRecord(table, record, recordSize) == 0, "the record image is read");
    read_text(record, &title, titleText, sizeof titleText);
    snprintf(expected, sizeof expected, "Note %d", row);
    check(read_integer(record, &id) == row, "the rows come in the order of Id");
    check(strcmp(titleText, expected) == 0, "the title is the one inserted");

    int32_t memoSize = read_in_chunks(table, bodyNo, data, kMemoLength + kBlobSize, &memoChunks);
    int memoOk = memoSize == kMemoLength;
    for (int i = 0; memoOk && i < kMemoLength; ++i) memoOk = data[i] == (unsigned char)memo_char(row, i);
    check(memoOk, "the memo reads back as inserted");
    check(memoChunks > 1, "the memo came in several chunks");

    int32_t blobSize = read_in_chunks(table, pictureNo, data, kMemoLength + kBlobSize, &blobChunks);
    int blobOk = blobSize == kBlobSize;
    for (int i = 0; blobOk && i < kBlobSize; ++i) blobOk = data[i] == blob_byte(row, i);
    check(blobOk, "the blob reads back as inserted");
    check(blobChunks > 1, "the blob came in several chunks");

    printf("row %ld: %s, memo of %d characters in %d chunks, blob of %d bytes in %d chunks\n",
           read_integer(record, &id), titleText, (int)memoSize, memoChunks, (int)blobSize, blobChunks);
  }
  check(row == kRows, "the walk visits every row");
  check(TdbTableMoveBy(table, 1) == TDB_ERR_NO_RECORD, "past the last row is no record");
  free(record);
  free(data);
  check(TdbTableDelete(table) == 0, "the table handle is deleted");
  return row == kRows;
}

int main(int argc, char** argv) {
  TdbChar path[1024];
  char location[1024];
  if (argc != 2) {
    fprintf(stderr, "usage: %s <directory>\n", argv[0]);
    return 2;
  }
  snprintf(location, sizeof location, "%s/Tour.tdbd", argv[1]);

  TdbSessHdl sess = TdbCreateSession(wide("", path, 1024));
  check(sess > 0, "a session is created");
  if (sess <= 0) return 1;
  int32_t result = TdbSessCreateDatabase(sess, TDB_DB_SINGLE_FILE, wide(location, path, 1024), TDB_UNMANAGED, temNone,
                                         wide("", path + 1000, 24));
  if (result < 0) report_error(sess, result, "creating the database");
  result = TdbSessOpenDb(sess, wide(location, path, 1024), NULL, NULL, 0, 0);
  if (result < 0) report_error(sess, result, "opening the database");
  check(result == 0, "the database opens");

  check(exec(sess, "create table Notes (Id integer, Title varchar(40), Body longvarchar, Picture longvarbinary)") ==
            0,
        "the table is created");
  check(insert_rows(sess), "the rows are inserted");
  check(walk_rows(sess), "the rows are walked");

  /* An error, reported with its message. */
  result = exec(sess, "select * from Nowhere");
  check(result < 0, "a query of a missing table fails");
  check(last_code != 0 && last_message[0] != '\0', "the failure leaves an engine error with its message");
  check(strstr(last_message, "Nowhere") != NULL, "the message names the missing table");

  check(TdbSessDelete(sess) == 0, "the session is deleted");
  if (failures != 0) {
    fprintf(stderr, "%d checks failed\n", failures);
    return 1;
  }
  printf("all checks held\n");
  return 0;
}
