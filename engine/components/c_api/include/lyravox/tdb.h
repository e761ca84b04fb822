/*
 * lyravox/tdb.h: the database engine's C call interface.
 *
 * A program reaches the engine through small integer handles and flat calls that take
 * handles and plain values. The header compiles as C11 and as C++; link against
 * liblyravox-engine (pkg-config: lyravox-engine).
 *
 * Handles
 *   TdbSessHdl   a session (one connection to one database), 1..100.
 *   TdbRltnHdl   a relation (an open table) of a session: (session - 1) * 256 + its index.
 *   TdbTableHdl  a table handle (a cursor on a relation), 1..255 for the whole process.
 *   TdbStmtHdl   a statement (SQL text, its parameters and its prepared plan), 1..255 for
 *                the whole process.
 *   Handles are reused lowest first once given back. A handle of 256 or more never names
 *   a table or statement of this build (it has no remote sessions).
 *
 * Results
 *   Every call returns an int32_t. Zero or more is success, often a value (a handle, a
 *   count, a record number, a size). A negative value is one of the TDB_ERR_* codes
 *   below. Most failures also leave an engine error in the session: fetch its code and
 *   message with TdbSessGetLastError. Each call clears the session's last error first,
 *   so what is fetched belongs to the last call: fetch it before any other call on the
 *   session or its handles (deleting a statement clears it too). TdbSessGetLastError
 *   and TdbSessGetLastErrorPos leave it. A call with an invalid handle answers
 *   TDB_ERR_INVALID_SESSION, _RELATION, _TABLE or _STATEMENT and stores nothing.
 *
 * Text
 *   Every string crossing the interface is zero-terminated UTF-16 (TdbChar, that is
 *   char16_t). A text output is a (TdbChar* buffer, int32_t maxLen) pair: maxLen is the
 *   buffer's capacity in characters including the terminating zero. A call never writes
 *   more than maxLen characters and, when maxLen > 0, always terminates the text (cut
 *   where it does not fit). The fixed text arrays of the records below have the sizes
 *   given, the terminator included. Byte outputs are (void* buffer, int32_t bufSize).
 *
 * Booleans are int32_t arguments (0 or 1) and uint8_t record fields.
 *
 * Threads: any thread may call. The calls are not serialized: two threads must not work
 * on the same table or statement handle at once; sessions of their own are the rule.
 */
#ifndef LYRAVOX_TDB_H
#define LYRAVOX_TDB_H

#include <stdint.h>
#include <uchar.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef char16_t TdbChar;

typedef int32_t TdbSessHdl;
typedef int32_t TdbRltnHdl;
typedef int32_t TdbTableHdl;
typedef int32_t TdbStmtHdl;

/* ---- interface result codes ------------------------------------------------------ */

enum {
  TDB_OK = 0,
  TDB_ERR_CANNOT_OPEN_TABLE = -1,
  TDB_ERR_OUT_OF_MEMORY = -2, /* also: no free table or statement handle */
  TDB_ERR_CANNOT_OPEN_MODULE = -3,
  TDB_ERR_RECORD_INVALID = -5,
  TDB_ERR_INVALID_EXPRESSION = -7,
  TDB_ERR_UNKNOWN_COLUMN = -10,
  TDB_ERR_NO_RECORD = -11,
  TDB_ERR_WRONG_PASSWORD = -12,
  TDB_ERR_CANNOT_CREATE_TABLE = -14,
  TDB_ERR_INVALID_ACCESS = -15,
  TDB_ERR_NO_INDEX = -16,
  TDB_ERR_INVALID_RELATION = -17,
  TDB_ERR_INVALID_INDEX_DEF = -18,
  TDB_ERR_NOT_IN_THIS_CONTEXT = -19, /* also: a function not built into this library */
  TDB_ERR_CANNOT_DELETE_RECORD = -20,
  TDB_ERR_RESTRUCTURE_FAILED = -21,
  TDB_ERR_NO_RECORD_ID_COLUMN = -22,
  TDB_ERR_WRONG_COLUMN_TYPE = -23,
  TDB_ERR_CANNOT_WRITE_RECORD = -25,
  TDB_ERR_UNIQUE_VIOLATION = -26,
  TDB_ERR_INDEX_IN_USE = -27,
  TDB_ERR_READ_ONLY = -30,
  TDB_ERR_NO_ACCESS_NOW = -31,
  TDB_ERR_INDEX_NOT_AVAILABLE = -32,
  TDB_ERR_RECORD_NULL = -33,
  TDB_ERR_RECORD_UNCHANGED = -38,
  TDB_ERR_NO_PROCEDURE = -40,
  TDB_ERR_NO_MODULE = -41,
  TDB_ERR_PROCEDURE_EXISTS = -42,
  TDB_ERR_INVALID_IDENTIFIER = -43,
  TDB_ERR_INVALID_CONDITION = -44,
  TDB_ERR_RELATION_OPEN = -45,
  TDB_ERR_SQL_EXECUTION = -46,
  TDB_ERR_TABLE_LOCKED = -47,
  TDB_ERR_CANNOT_DELETE_INDEX = -48,
  TDB_ERR_CANNOT_CLOSE_RELATION = -49,
  TDB_ERR_INVALID_EQUATE_JOIN = -50,
  TDB_ERR_CANNOT_DELETE_TABLE = -51,
  TDB_ERR_NO_RELATION_TABLE = -52,
  TDB_ERR_CANNOT_CREATE_SESSION = -53, /* also: a remote location ("@") */
  TDB_ERR_CANNOT_CREATE_DATABASE = -54,
  TDB_ERR_TRANSFER_ACTIVE = -55,
  TDB_ERR_NO_TRANSFER = -56,
  TDB_ERR_NOT_EDITING = -57,
  TDB_ERR_DATABASE_NOT_FOUND = -58,
  TDB_ERR_SQL_SYNTAX = -59, /* TdbStmtGetErrorPos tells where */
  TDB_ERR_CANNOT_EXECUTE_SQL = -60,
  TDB_ERR_COMPILER = -61,
  TDB_ERR_PROGRAM = -62,
  TDB_ERR_TRANSACTION = -63,
  TDB_ERR_CANNOT_PREPARE = -64,
  TDB_ERR_ENGINE = -100, /* the stored engine error says what */
  TDB_ERR_INVALID_TABLE = -101,
  TDB_ERR_ENGINE_FAILURE = -102,
  TDB_ERR_BUFFER_TOO_SMALL = -103,
  TDB_ERR_INVALID_STATEMENT = -104,
  TDB_ERR_INVALID_SESSION = -105,
  TDB_ERR_SERVER_TIMEOUT = -106,
  TDB_ERR_NOT_SUPPORTED_REMOTE = -107,
  TDB_ERR_COMMUNICATION = -108,
  TDB_ERR_READ = -201,
  TDB_ERR_VERSION_MISMATCH = -202,
  TDB_ERR_UNSPECIFIED = -203,
  TDB_ERR_EXPORT = -204,
  TDB_ERR_IMPORT = -205
};

/* ---- constants of the arguments -------------------------------------------------- */

/* TdbSessOpenDb flags */
enum {
  TDB_OPEN_READ_ONLY = 0x01,
  TDB_OPEN_EXCLUSIVE = 0x02,
  TDB_OPEN_WRITE_THROUGH = 0x04,
  TDB_OPEN_SHARED_READ_ONLY = 0x08
};

/* TdbSessOpenTable rights */
enum {
  TDB_RIGHT_APPEND = 0x01,
  TDB_RIGHT_EDIT = 0x02,
  TDB_RIGHT_DELETE = 0x04,
  TDB_RIGHT_INDEX = 0x08,
  TDB_RIGHTS_ALL = 0x0F,
  TDB_RIGHT_EXCLUSIVE = 0x100
};

/* TdbSessCreateDatabase: database type, management level, encryption method */
enum { TDB_DB_DIRECTORY = 0, TDB_DB_SINGLE_FILE = 1 };
enum { TDB_UNMANAGED = 0, TDB_MANAGED = 1 };
enum {
  temDefault = 0,
  temNone = 1,
  temProtection = 2,
  temClassic = 3,
  temFastEncrypt = 4,
  temBlowfish = 5
};

/* The engine's column types (TTdbFieldSpec.FldType, TdbTableGetDataType, and the
 * engineType of TdbStmtAddParam) */
enum {
  TDB_TYPE_CHAR = 0,
  TDB_TYPE_STRING = 1, /* VARCHAR: single-byte text */
  TDB_TYPE_SMALLINT = 2,
  TDB_TYPE_FLOAT = 3,
  TDB_TYPE_BYTE = 4,
  TDB_TYPE_BOOLEAN = 5,
  TDB_TYPE_DATE = 6,
  TDB_TYPE_MEMO = 7, /* LONGVARCHAR */
  TDB_TYPE_ENUM = 8,
  TDB_TYPE_RECORD_ID = 9,
  TDB_TYPE_LINK = 10,
  TDB_TYPE_BLOB = 11, /* LONGVARBINARY */
  TDB_TYPE_RELATION = 12,
  TDB_TYPE_TIME = 13,
  TDB_TYPE_INTEGER = 16,
  TDB_TYPE_TIMESTAMP = 17,
  TDB_TYPE_WIDE_STRING = 18, /* VARWCHAR: UTF-16 text */
  TDB_TYPE_WIDE_MEMO = 19,
  TDB_TYPE_BIGINT = 20,
  TDB_TYPE_GUID = 21,
  TDB_TYPE_FIXED_BINARY = 22
};

/* TdbStmtPrepare cursor types */
enum { TDB_CURSOR_STATIC = 0, TDB_CURSOR_KEYSET = 1, TDB_CURSOR_LIVE = 2 };

/* TTdbFieldSpec.Options bits */
enum {
  TDB_FIELD_CALCULATED = 0x01,
  TDB_FIELD_MAY_BE_EMPTY = 0x20,
  TDB_FIELD_AUTOINC_REQUIRED = 0x40
};

typedef enum { tiaReject = 0, tiaSetNull = 1, tiaSetDefault = 2, tiaCascade = 3 } TTdbForeignKeyAction;

/* ---- records ---------------------------------------------------------------------- */

typedef struct TTdbNetParams {
  TdbChar NetDirs[256];
  TdbChar PrivateDir[256];
  uint32_t StationNo; /* 1..2^31-1; the station other sessions see */
  TdbChar StationName[41];
  TdbChar ReadOnlyDirs[256];
  int32_t ServerTimeout; /* milliseconds */
} TTdbNetParams;

typedef struct TTdbDatabaseInfo {
  int16_t ManagementLevel; /* TDB_UNMANAGED, TDB_MANAGED */
  int16_t EncryptionMethod; /* tem* */
} TTdbDatabaseInfo;

typedef struct TTdbFieldSpec {
  int16_t No; /* 1-based */
  TdbChar Name[41];
  uint8_t Options; /* TDB_FIELD_* bits */
  TdbChar RangeOrFormula[256];
  TdbChar SelectOrLink[2001];
  int16_t FldType; /* the engine's column type */
  int32_t Param; /* length of a text, precision of a float or time */
  int16_t InternalPosition; /* offset in the record image */
  int16_t InternalSize; /* size there */
} TTdbFieldSpec;

typedef struct TTdbTableInfo {
  TdbChar FileName[256];
  int16_t Level;
  TdbChar Language[41];
  int16_t EncryptionMethod; /* tem* */
  int32_t Capacity;
} TTdbTableInfo;

typedef struct TTdbKeySpec {
  uint8_t IsPrimaryKey;
  TdbChar Name[41];
  TdbChar Fields[256]; /* the key text */
} TTdbKeySpec;

typedef struct TTdbCheckSpec {
  int16_t ConstraintType; /* 0 */
  TdbChar Name[41];
  TdbChar SearchCondition[256];
} TTdbCheckSpec;

typedef struct TTdbIntegrityRuleSpec {
  TdbChar Name[41];
  TdbChar MasterTable[45];
  TdbChar MasterIndexSpec[256]; /* parent columns, comma-separated */
  TdbChar IndexSpec[256]; /* child columns */
  int16_t InsertAction; /* TTdbForeignKeyAction values */
  int16_t UpdateAction;
  int16_t DeleteAction;
} TTdbIntegrityRuleSpec;

/* ---- callbacks -------------------------------------------------------------------- */

/* Asked when a table's key is wrong: write a key of at most 80 characters (and its
 * terminator) into key, answer 0 to try again with it, anything else to give up. */
typedef int32_t (*TTdbPasswordCallback)(TdbSessHdl sessHdl, const TdbChar* tableName, TdbChar* key);

/* Called by a table handle after a record of its relation was deleted and the record
 * numbered movedRecordNo took the number deletedRecordNo. */
typedef void (*TTdbChangeCallback)(TdbSessHdl sessHdl, TdbTableHdl tableHdl, int32_t deletedRecordNo,
                                   int32_t movedRecordNo);

/* ---- sessions --------------------------------------------------------------------- */

/* A new session, not open yet; TDB_ERR_CANNOT_CREATE_SESSION when all 100 are taken or
 * for a remote location (containing "@"), which this build does not serve. */
int32_t TdbCreateSession(const TdbChar* location);
int32_t TdbSessGetDefaultNetParams(TdbSessHdl sessHdl, TTdbNetParams* params);
int32_t TdbSessSetNetParams(TdbSessHdl sessHdl, const TTdbNetParams* params);
int32_t TdbSessSetPasswordCallback(TdbSessHdl sessHdl, TTdbPasswordCallback callback);
int32_t TdbSessSetSystemSettings(TdbSessHdl sessHdl, int32_t indexPageSize, int32_t blobBlockSize);
/* location: an absolute path of a container or a directory; flags: TDB_OPEN_*.
 * TDB_ERR_DATABASE_NOT_FOUND, TDB_ERR_CANNOT_CREATE_SESSION (other failures), and
 * TDB_ERR_NOT_IN_THIS_CONTEXT for a session already open. */
int32_t TdbSessOpenDb(TdbSessHdl sessHdl, const TdbChar* location, const TdbChar* userName,
                      const TdbChar* password, int32_t cacheSize, int32_t flags);
int32_t TdbSessGetDbInfo(TdbSessHdl sessHdl, TTdbDatabaseInfo* info);
int32_t TdbSessSetSettings(TdbSessHdl sessHdl, int32_t caseSensitive, int32_t caretSwitch,
                           int32_t autoCreateIndexes, int32_t lockingTimeout);
int32_t TdbSessSetLogLevel(TdbSessHdl sessHdl, int32_t level);
int32_t TdbSessIsSingleFile(TdbSessHdl sessHdl);
/* errCode: the stored engine error, negated (0 when none); the message into buffer. */
int32_t TdbSessGetLastError(TdbSessHdl sessHdl, int32_t* errCode, TdbChar* buffer, int32_t maxLen);
/* The stored error's source line into buffer; result: the position in it. */
int32_t TdbSessGetLastErrorPos(TdbSessHdl sessHdl, TdbChar* buffer, int32_t maxLen);
/* Above 0 while a transaction runs (its isolation level). */
int32_t TdbSessGetTransactionState(TdbSessHdl sessHdl);
/* Deletes the session's statements, then its table handles, then closes the database. */
int32_t TdbSessCloseDb(TdbSessHdl sessHdl);
/* The same, then the session itself is gone. */
int32_t TdbSessDelete(TdbSessHdl sessHdl);
/* The relation handle of an open relation of that name, or 0. */
int32_t TdbSessFindRltnHdl(TdbSessHdl sessHdl, const TdbChar* name);
/* rights: TDB_RIGHT_* bits; remoteFlag is for remote sessions only. The relation handle. */
int32_t TdbSessOpenTable(TdbSessHdl sessHdl, const TdbChar* tableName, const TdbChar* key, int32_t rights,
                         int32_t remoteFlag, int32_t force);
int32_t TdbSessAddTable(TdbSessHdl sessHdl, const TdbChar* tablePath);
int32_t TdbSessRemoveTable(TdbSessHdl sessHdl, const TdbChar* tableName);
int32_t TdbSessCloseUnneededTables(TdbSessHdl sessHdl);
/* 1 when another process changed an open relation, else 0. */
int32_t TdbSessRegisterModifications(TdbSessHdl sessHdl);
/* The database's table names joined by ";" into buffer; result: the full list's length. */
int32_t TdbSessGetTableNames(TdbSessHdl sessHdl, TdbChar* buffer, int32_t maxLen);
/* A new statement on the session's database; TDB_ERR_OUT_OF_MEMORY when all 255 are taken. */
int32_t TdbSessCreateStatement(TdbSessHdl sessHdl);
/* Transactions are not built into this engine: the three answer TDB_ERR_TRANSACTION and
 * TdbSessGetTransactionState is 0. */
int32_t TdbSessBeginTransaction(TdbSessHdl sessHdl);
int32_t TdbSessEndTransaction(TdbSessHdl sessHdl);
int32_t TdbSessCancelTransaction(TdbSessHdl sessHdl);
/* databaseType: TDB_DB_*; managementLevel: TDB_UNMANAGED/TDB_MANAGED; tem* method. */
int32_t TdbSessCreateDatabase(TdbSessHdl sessHdl, int32_t databaseType, const TdbChar* location,
                              int32_t managementLevel, int32_t encryptionMethod, const TdbChar* key);
int32_t TdbSessDeleteDatabase(TdbSessHdl sessHdl, const TdbChar* location, const TdbChar* key);

/* Scripts are not built into this library: both answer TDB_ERR_NOT_IN_THIS_CONTEXT. */
int32_t TdbSessTokenize(TdbSessHdl sessHdl, const TdbChar* text, TdbChar* buffer, int32_t maxLen);
int32_t TdbSessTokenizeSelection(TdbSessHdl sessHdl, const TdbChar* text, int32_t selStart, int32_t selLength,
                                 TdbChar* buffer, int32_t maxLen);
/* Stored procedures are not built into this library: TDB_ERR_NOT_IN_THIS_CONTEXT. */
int32_t TdbSessCreateProcedure(TdbSessHdl sessHdl, const TdbChar* name, const TdbChar* text);
int32_t TdbSessDeleteProcedure(TdbSessHdl sessHdl, const TdbChar* name);
int32_t TdbSessExecuteProcedure(TdbSessHdl sessHdl, const TdbChar* name);

/* ---- relations -------------------------------------------------------------------- */

/* The relation's record count (0 when it cannot be counted). */
int32_t TdbRltnRecordCount(TdbRltnHdl rltnHdl);
int32_t TdbRltnActivateEditLocks(TdbRltnHdl rltnHdl, int32_t value);
int32_t TdbRltnGetTableInfo(TdbRltnHdl rltnHdl, TTdbTableInfo* info);
/* The relation's index names joined by ";" into buffer; result: the full list's length. */
int32_t TdbRltnGetIndexNames(TdbRltnHdl rltnHdl, TdbChar* buffer, int32_t maxLen);

/* ---- table handles (cursors) ------------------------------------------------------- */

/* A table handle shows the rows of a relation in an order, through a filter and a key
 * range, and stands on one of them (or before the first). Record numbers are its
 * bookmarks. Column numbers count from 1. */

/* A handle named name on the relation, open on its first row. TDB_ERR_OUT_OF_MEMORY when
 * all 255 table handles of the process are taken; TDB_ERR_ENGINE (the cause stored, no
 * handle taken) when it does not open. */
int32_t TdbTableCreate(TdbRltnHdl rltnHdl, const TdbChar* name);
/* Ends the handle; a result relation no other handle reads is closed with it. */
int32_t TdbTableDelete(TdbTableHdl tableHdl);
int32_t TdbTableGetNumFields(TdbTableHdl tableHdl);
/* TDB_ERR_UNKNOWN_COLUMN for a column the relation does not have. */
int32_t TdbTableGetFieldSpec(TdbTableHdl tableHdl, int32_t fieldNo, TTdbFieldSpec* spec);
/* The engine's column type. */
int32_t TdbTableGetDataType(TdbTableHdl tableHdl, int32_t fieldNo);
/* The size in bytes of a record image. */
int32_t TdbTableGetRecordSize(TdbTableHdl tableHdl);
int32_t TdbTableGetRltnHdl(TdbTableHdl tableHdl);
/* The table level of the relation. */
int32_t TdbTableGetRltnVersion(TdbTableHdl tableHdl);
/* The relation's name (flag 0) or full name, its file for a stored table (flag 1), into
 * buffer; result: its whole length. */
int32_t TdbTableGetRltnName(TdbTableHdl tableHdl, TdbChar* buffer, int32_t maxLen, int32_t flag);
/* 1 when records may be appended, edited or deleted, else 0. */
int32_t TdbTableCanModify(TdbTableHdl tableHdl);
/* 1 when record numbers are the rows' positions (the physical order, unfiltered). */
int32_t TdbTableIsSequenced(TdbTableHdl tableHdl);
/* Installs the callback (NULL removes it); it is called on the thread that deletes. */
int32_t TdbTableSetChangeCallback(TdbTableHdl tableHdl, TTdbChangeCallback callback);
int32_t TdbTableGetRowCount(TdbTableHdl tableHdl);

/* First and Last answer 1 on a row, TDB_ERR_NO_RECORD when there is none (the handle then
 * stands before the first row). */
int32_t TdbTableFirst(TdbTableHdl tableHdl);
int32_t TdbTableLast(TdbTableHdl tableHdl);
/* 0; delta 0 reads the current row again. TDB_ERR_NO_RECORD when the move runs off either
 * end: the handle then stays on the row at that end. */
int32_t TdbTableMoveBy(TdbTableHdl tableHdl, int32_t delta);
int32_t TdbTableGetRecordNo(TdbTableHdl tableHdl);
/* The record number reached; -1 goes before the first row (answering 0).
 * TDB_ERR_NO_RECORD for a record the handle does not show; it then stays where it was. */
int32_t TdbTableSetRecNo(TdbTableHdl tableHdl, int32_t recordNo);
/* The position among the rows shown, from 1 (0 before the first row) / go there. */
int32_t TdbTableGetSequenceNo(TdbTableHdl tableHdl);
int32_t TdbTableSetSequenceNo(TdbTableHdl tableHdl, int32_t sequenceNo);
/* Catches up with what changed (checkNet: also other processes' changes); 1 when the rows
 * shown changed, else 0. */
int32_t TdbTableRefresh(TdbTableHdl tableHdl, int32_t checkNet);

/* The record image (TdbTableGetRecordSize bytes; the edit buffer while appending or
 * editing) into buffer. TDB_ERR_BUFFER_TOO_SMALL, and nothing written, when bufSize is
 * less than the image; bytes after the image are left alone. */
int32_t TdbTableGetRecord(TdbTableHdl tableHdl, void* buffer, int32_t bufSize);
/* The record being appended or edited takes the image from buffer (its first
 * TdbTableGetRecordSize bytes). TDB_ERR_BUFFER_TOO_SMALL when bufSize is less,
 * TDB_ERR_NOT_EDITING outside an append or edit. */
int32_t TdbTableSetRecord(TdbTableHdl tableHdl, const void* buffer, int32_t bufSize);
int32_t TdbTableAppend(TdbTableHdl tableHdl);
/* Appends a copy of the current record. */
int32_t TdbTableAppendDuplicate(TdbTableHdl tableHdl);
int32_t TdbTableAppendConfirm(TdbTableHdl tableHdl);
int32_t TdbTableAppendCancel(TdbTableHdl tableHdl);
int32_t TdbTableEdit(TdbTableHdl tableHdl);
int32_t TdbTableEditConfirm(TdbTableHdl tableHdl);
int32_t TdbTableEditCancel(TdbTableHdl tableHdl);
int32_t TdbTableDeleteRecord(TdbTableHdl tableHdl);
/* The record id of the current record image (0 without a record-id column) / gives the
 * record being appended or edited another (nothing without a record-id column). */
int32_t TdbTableGetAutoNo(TdbTableHdl tableHdl);
int32_t TdbTableSetAutoNo(TdbTableHdl tableHdl, int32_t recordId);

/* Starts reading a memo, blob or wide memo column of the current record: its size in
 * bytes (0 when empty); blobType (may be NULL): a blob's stored type word, whose two
 * bytes are not part of the data. maxSize limits nothing: the whole value is at hand. */
int32_t TdbTableInitGetBlob(TdbTableHdl tableHdl, int32_t fieldNo, int32_t maxSize, int32_t* blobType);
/* The next piece of the started value, at most size bytes into buffer: the bytes
 * delivered, 0 once all are (the transfer then ends). TDB_ERR_NO_TRANSFER without a
 * started transfer, TDB_ERR_BUFFER_TOO_SMALL for no buffer. */
int32_t TdbTablePerformGetBlob(TdbTableHdl tableHdl, void* buffer, int32_t size);
/* A memo, blob or wide memo value (size bytes; a blob's begin with its type word) for
 * the record being appended or edited. */
int32_t TdbTableSetBlob(TdbTableHdl tableHdl, int32_t fieldNo, const void* buffer, int32_t size);

/* The text the record with that id of the table link column fieldNo links to shows (its
 * first column that is neither its record id nor a memo or blob), into buffer; result:
 * its whole length. TDB_ERR_UNKNOWN_COLUMN when the column or the record cannot be
 * resolved. */
int32_t TdbTableGetLinkInfo1(TdbTableHdl tableHdl, int32_t fieldNo, int32_t recordId, TdbChar* buffer,
                             int32_t maxLen);
/* The record id of the linked record whose text is idInfo (matchKind 2), else of the
 * first whose text begins with it (matchKind 1), letters compared without case and
 * accents; "(n)" names the record with id n. TDB_ERR_NO_RECORD when none matches. */
int32_t TdbTableFindLinkedRecordId(TdbTableHdl tableHdl, int32_t fieldNo, const TdbChar* idInfo,
                                   int32_t* matchKind);
/* A new table handle on the relation table of relation column fieldName, showing the
 * entries of the record image given (recordSize bytes): rows pairing the record's id
 * (first column) with a related record's id (second column). */
int32_t TdbTableCreateRelTable(TdbTableHdl tableHdl, const void* record, int32_t recordSize,
                               const TdbChar* fieldName);
/* On a relation table handle: oldId -1 (or 0) adds the entry (recordId, newId); newId 0
 * removes the entry (recordId, oldId); otherwise that entry takes newId. */
int32_t TdbTableChangeRelEntry(TdbTableHdl tableHdl, int32_t recordId, int32_t oldId, int32_t newId);

/* An SQL condition over the relation as the handle's filter. options: its low four bits
 * 1 for a list of rows worked out at once, 15 for a condition tested on every move; and
 * 7, 6, 3 add the rows meeting it to the marks, keep only those among them, remove
 * them. mode 0 puts the filter in force at once; any other prepares it for
 * TdbTableActivateFilter. A blank filter removes the filter (the prepared one; with
 * mode 0 the one in force too). TDB_ERR_INVALID_CONDITION, the reason stored, for a
 * condition that does not compile. */
int32_t TdbTableSetSQLFilter(TdbTableHdl tableHdl, const TdbChar* filter, int32_t options, int32_t mode);
/* active 1 puts the prepared filter in force; 0 takes the one in force back (to be put in
 * force again). */
int32_t TdbTableActivateFilter(TdbTableHdl tableHdl, int32_t active);
/* Moves to the first row meeting an SQL condition (from the current row on when the low
 * four bits of mode are 5): 1 when found, 0 when not, TDB_ERR_INVALID_CONDITION. */
int32_t TdbTableLocateRec3(TdbTableHdl tableHdl, const TdbChar* condition, int32_t mode);
/* 0 when record recordNo1 comes before recordNo2, 1 when they are one, 2 when it comes
 * after: in the order of the index named (empty: the order the handle shows). */
int32_t TdbTableCompareBookmarks(TdbTableHdl tableHdl, const TdbChar* indexName, int32_t recordNo1,
                                 int32_t recordNo2);
/* The ordinal of an enumeration column's item (0 for none). */
int32_t TdbTableGetEnumValue(TdbTableHdl tableHdl, int32_t fieldNo, const TdbChar* text);

/* Marks: a set of record numbers kept by the handle. */
/* TDB_ERR_NO_RECORD for a number outside the relation's records. */
int32_t TdbTableAddMark(TdbTableHdl tableHdl, int32_t recordNo);
int32_t TdbTableRemoveMark(TdbTableHdl tableHdl, int32_t recordNo);
int32_t TdbTableUnmark(TdbTableHdl tableHdl);
/* 1 when marked, else 0. */
int32_t TdbTableIsMarked(TdbTableHdl tableHdl, int32_t recordNo);
/* To the next (delta 1) or previous (delta -1) marked row, from the first or last row
 * with restart: 1, or TDB_ERR_NO_RECORD when there is none. */
int32_t TdbTableGotoMark(TdbTableHdl tableHdl, int32_t delta, int32_t restart);
/* Deletes the marked records: how many. TDB_ERR_CANNOT_DELETE_RECORD when one cannot be
 * deleted (those before it stay deleted). */
int32_t TdbTableDeleteMarkedRecs(TdbTableHdl tableHdl);

/* Orders, key ranges and links. */
/* The order of the index of that name (empty: the physical order), reversed with
 * reverse. TDB_ERR_NO_INDEX when the relation has none of that name. */
int32_t TdbTableSetIndex(TdbTableHdl tableHdl, const TdbChar* indexName, int32_t reverse);
/* An order as text ("NEV, -SZUL_EV"); an index serving it is made when none does.
 * TDB_ERR_INVALID_INDEX_DEF when none can be. */
int32_t TdbTableSetSortOrder(TdbTableHdl tableHdl, const TdbChar* sortOrder);
/* Moves to the first row, in the order of the index named (empty: the one in force),
 * whose key's first fieldCount levels (all for 0 or less) are those the record image
 * makes (exact), or the first at or after them (exact 0): 1 when reached, 0 when not.
 * TDB_ERR_NO_INDEX without an index. */
int32_t TdbTableLocateRec2(TdbTableHdl tableHdl, const TdbChar* indexName, const void* record,
                           int32_t recordSize, int32_t fieldCount, int32_t exact);
/* Narrows the index in force to the keys between those the two record images make
 * (recordSize bytes each), from the first fieldCountStart / fieldCountEnd levels (all for
 * 0 or less). TDB_ERR_INVALID_ACCESS without an index in force. */
int32_t TdbTableSetRange(TdbTableHdl tableHdl, const void* lower, const void* upper, int32_t recordSize,
                         int32_t fieldCountStart, int32_t fieldCountEnd);
int32_t TdbTableClearRange(TdbTableHdl tableHdl);
/* Shows only the rows linked to row parentRecNo (0: the current row) of the master handle
 * parentHdl of the same session, through the link text (empty: the relations' link
 * columns), in the order sortBy gives. parentHdl 0 ends the link. */
int32_t TdbTableLink(TdbTableHdl tableHdl, TdbTableHdl parentHdl, int32_t parentRecNo, const TdbChar* staticLink,
                     const TdbChar* sortBy);

/* The table behind the handle. */
/* Deletes every record. */
int32_t TdbTableEmpty(TdbTableHdl tableHdl);
/* lockType 1 a read lock, 2 a write lock, held until TdbTableUnlock or the handle's end;
 * locks nest. wait non-zero waits for another session's lock as long as the session's
 * locking timeout allows. TDB_ERR_TABLE_LOCKED when it cannot be had. */
int32_t TdbTableLock(TdbTableHdl tableHdl, int32_t lockType, int32_t wait);
/* TDB_ERR_NOT_IN_THIS_CONTEXT when the handle holds no such lock. */
int32_t TdbTableUnlock(TdbTableHdl tableHdl, int32_t lockType);
/* The id the next new record gets. TDB_ERR_NO_RECORD_ID_COLUMN for a relation without. */
int32_t TdbTableSetNextRecordId(TdbTableHdl tableHdl, int32_t recordId);
/* The number of sessions using the table. */
int32_t TdbTableGetUsage(TdbTableHdl tableHdl);

/* Full-text search and search-and-replace are not built into this library: these answer
 * TDB_ERR_NOT_IN_THIS_CONTEXT with the reason stored. */
int32_t TdbTableMarkFullText(TdbTableHdl tableHdl, const TdbChar* words, int32_t mode);
int32_t TdbTableSetWordFilter(TdbTableHdl tableHdl, const TdbChar* filter, int32_t mode);
int32_t TdbTableReplace(TdbTableHdl tableHdl, const TdbChar* condition, const TdbChar* replacement);
int32_t TdbTableCheckReplacement(TdbTableHdl tableHdl, const TdbChar* replacement);

/* ---- statements -------------------------------------------------------------------- */

/* TDB_ERR_SQL_SYNTAX for text that does not parse (TdbStmtGetErrorPos tells where). */
int32_t TdbStmtSetSqlText(TdbStmtHdl stmtHdl, const TdbChar* sqlText);
int32_t TdbStmtGetErrorPos(TdbStmtHdl stmtHdl, int32_t* row, int32_t* col);
int32_t TdbStmtClearParams(TdbStmtHdl stmtHdl);
int32_t TdbStmtAddParam(TdbStmtHdl stmtHdl, const TdbChar* name, int32_t engineType, int32_t size);
/* Parameters named in the text (":Name", given as "Name") exist once the statement is
 * prepared; TdbStmtAddParam declares one with a type before that. TdbStmtSetParam: the
 * value as text, the first size characters of valueText (up to its terminator),
 * converted to the parameter's type (one without a type takes a number, else the
 * text). size -1 gives NULL. Bytes, for a parameter declared TDB_TYPE_BLOB: a zero
 * character, then size - 2 bytes. */
int32_t TdbStmtSetParam(TdbStmtHdl stmtHdl, const TdbChar* name, const TdbChar* valueText, int32_t size);
/* cursorType: TDB_CURSOR_*. */
int32_t TdbStmtPrepare(TdbStmtHdl stmtHdl, int32_t cursorType);
/* The number of rows affected. */
int32_t TdbStmtExecute(TdbStmtHdl stmtHdl);
/* A table handle on the result rows of a query, or 0 for a statement without rows. */
int32_t TdbStmtCreateResultTableHdl(TdbStmtHdl stmtHdl);
int32_t TdbStmtUnprepare(TdbStmtHdl stmtHdl);
int32_t TdbStmtDelete(TdbStmtHdl stmtHdl);

#ifdef __cplusplus
}
#endif

#endif /* LYRAVOX_TDB_H */
