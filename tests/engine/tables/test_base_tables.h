#pragma once

// A database for the table tests, in a directory or in a single-file container, with a
// session over it, and rows shaped like the lexicon's: seven texts, a memo of a few
// hundred to a few thousand characters and a picture of one to four kilobytes, each
// known by its writer and number so that any reader can tell whether it is intact.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/utf16.h"
#include "storage/cache/page_manager.h"
#include "storage/container/compound_file.h"
#include "storage/files/os_file_system.h"
#include "tables/errors/services.h"
#include "tables/relations/base_table.h"
#include "tables/relations/table_session.h"
#include "test_expressions.h"

namespace lyravox::test {

inline constexpr int32_t kTestCacheClient = 1;

// The files of a database: a directory, or the container Data.tdbd in it. Lock files
// live in the directory either way.
class TestDatabase {
public:
  TestDatabase(const std::string& directory, bool container, int16_t sessionHdl = 1)
      : FFiles(Utf8ToUtf16(directory)),
        FContainer(container ? OpenContainer(directory) : nullptr),
        FServices(sessionHdl),
        FSession(FServices, FFactory, FPageManager, DataFiles()) {
    FPageManager.RegisterClient(kTestCacheClient, 40960);
    FSession.CacheClient = kTestCacheClient;
    FSession.LockFileSystem = &FFiles;
    if (container) FSession.ContainerFileName = u"Data.tdbd";
  }
  ~TestDatabase() {
    if (FContainer) FContainer->Close();
  }
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  TTdbTableSession& Session() { return FSession; }
  TTdbServices& Services() { return FServices; }
  TdwFileSystem& DataFiles() { return FContainer ? static_cast<TdwFileSystem&>(*FContainer) : FFiles; }
  TdwOSFileSystem& Files() { return FFiles; }
  TdwCompoundFileIntf* Container() { return FContainer.get(); }

  // A new table of the given definition ("T_Szerzo.tdbt"); false with the error.
  bool Create(const std::u16string& fileName, const TTdbTableDef& tableDef) {
    TTdbBaseTable table(FSession);
    table.SetFileName(fileName);
    return table.NewFile(tableDef, 10'000'000) == 0;
  }
  // The table opened and set up; null with the session's error recorded.
  std::unique_ptr<TTdbBaseTable> Open(const std::u16string& fileName, TTdbAccessRights rights = kTdbAllRights) {
    auto table = std::make_unique<TTdbBaseTable>(FSession);
    table->SetFileName(fileName);
    table->SetRights(rights);
    if (table->Open() < 0 || table->Setup() < 0) return nullptr;
    return table;
  }
  std::string LastError() const { return std::to_string(FServices.LastErrorCode()) + " " + Utf16ToUtf8(FServices.LastErrorMsg()); }

private:
  static std::unique_ptr<TdwCompoundFileIntf> OpenContainer(const std::string& directory) {
    auto container = std::make_unique<TdwCompoundFileIntf>();
    container->SetFileName(Utf8ToUtf16(directory + "/Data.tdbd"));
    if (!TdwOSFileSystem(Utf8ToUtf16(directory)).FileExists(u"Data.tdbd")) container->NewFile();
    container->Open();
    return container;
  }

  TdwOSFileSystem FFiles;
  std::unique_ptr<TdwCompoundFileIntf> FContainer;
  TTdbPageManager FPageManager;
  TTdbServices FServices;
  TestExpressionFactory FFactory;
  TTdbTableSession FSession;
};

// What a refused change must leave alone: the number of records and every file's size.
struct TableState {
  int32_t records;
  int64_t table;
  int64_t memo;
  int64_t blob;
  bool operator==(const TableState&) const = default;
};

inline TableState StateOf(TTdbBaseTable& table) {
  return {table.RecordCount(), table.StorageSize(), table.GetMemoStorageSize(), table.GetBlobStorageSize()};
}

// --- lexicon-shaped rows ------------------------------------------------------------------

inline std::string RowName(int writer, int number) {
  char text[48];
  std::snprintf(text, sizeof text, "\xCDr\xF3 %d-%05d", writer, number);  // "Író w-n" in code page 1250
  return text;
}

inline std::string RowMemo(int writer, int number) {
  std::string text;
  const int length = 300 + (number * 37 + writer * 101) % 1700;
  for (int i = 0; static_cast<int>(text.size()) < length; ++i) {
    text += (i % 9 == 8) ? std::string("\r\n") : std::string(1, static_cast<char>('a' + (number + i * writer + i) % 26));
  }
  return text + RowName(writer, number);
}

// A picture: blob type 0, then bytes that begin like a JPEG.
inline std::string RowBlob(int writer, int number) {
  std::string bytes("\0\0\xFF\xD8\xFF", 5);
  const int length = 1000 + (number * 53 + writer * 7) % 3000;
  for (int i = 0; static_cast<int>(bytes.size()) < length; ++i) {
    bytes += static_cast<char>((i * 31 + number * 17 + writer) & 0xFF);
  }
  return bytes;
}

// Fills a record buffer and its pending memo and blob values for row (writer, number)
// of a T_Szerzo-shaped table.
inline void MakeRow(const TTdbRelation& table, int writer, int number, std::vector<uint8_t>& record,
                    TTdbBlobDataList& blobs) {
  record.assign(static_cast<size_t>(table.RecordSize()), 0);
  const char* texts[] = {nullptr, "Budapest", "1823", "Sz\xE9kesfeh\xE9rv\xE1r", "1849", "magyar", "k\xF6lt\xF5"};
  for (int16_t fieldNo = 1; fieldNo <= 7; ++fieldNo) {
    const TTdbColumnDef& column = table.GetColumnDef(fieldNo);
    TTdbDataValue field;
    column.DataType().SetReference(field, record.data() + column.Position());
    column.DataType().SetAnsiString(field, fieldNo == 1 ? RowName(writer, number) : std::string(texts[fieldNo - 1]));
  }
  blobs = {{8, RowMemo(writer, number), {}}, {9, RowBlob(writer, number), {}}};
}

// Appends rows from to from + count - 1 of writer; 0, or the number of the row that
// failed (with the session's error recorded).
inline int AppendRows(TTdbRelation& table, int writer, int from, int count) {
  std::vector<uint8_t> record;
  TTdbBlobDataList blobs;
  for (int number = from; number < from + count; ++number) {
    MakeRow(table, writer, number, record, blobs);
    if (table.AppendRecord(record, blobs) < 0) return number;
  }
  return 0;
}

// Whether the record holds row (writer, number) whole, its memo and picture included;
// the row's writer and number from its name.
inline bool ReadRowBack(TTdbRelation& table, std::vector<uint8_t>& record, int& writer, int& number) {
  std::string name;
  if (table.GetAsStringA(record, 1, name) != 1) return false;
  if (std::sscanf(name.c_str() + 4, "%d-%d", &writer, &number) != 2 || name != RowName(writer, number)) return false;
  std::string memo;
  std::string blob;
  if (table.ReadMemoString(8, table.GetBlockIdx(record, 8), -1, false, memo) < 0) return false;
  if (table.ReadBlobData(9, table.GetBlockIdx(record, 9), blob) < 0) return false;
  return memo == RowMemo(writer, number) && blob == RowBlob(writer, number);
}

}  // namespace lyravox::test
