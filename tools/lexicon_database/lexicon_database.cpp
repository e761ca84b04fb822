/*
 * Builds the lexicon's database file from the parsed authors and their portrait bytes.
 * BuildLexiconDatabase reads the source file and one portrait per row, then hands them to
 * WriteLexiconDatabase. That function checks the inputs, makes a private directory beside the
 * target, writes the container there while the file stamps are fixed, and renames it onto the
 * target. WriteContainer does the engine work through a registered session: it creates and opens
 * the container, creates T_Szerzo through the catalog, appends every record in one batch, then
 * closes the table and then the database. The two helper classes tie the session and the build
 * directory to scope, so a throw at any step releases both.
 */
#include "lexicon_database/lexicon_database.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "components/session/local_session.h"
#include "components/session/session_list.h"
#include "lexicon_database/szerzo_record.h"
#include "lexicon_database/szerzo_table.h"
#include "platform/os/file_stamps.h"
#include "platform/text/utf16.h"
#include "tables/relations/table_batch.h"

namespace lyravox {

namespace {

namespace fs = std::filesystem;

// What the members of the lexicon's container are stamped with: a fixed moment and a
// fixed seed for the check string, so that a build says nothing about when it ran.
const TdwDateTime kStampTime = EncodeDateTime(2000, 1, 1);
constexpr uint64_t kStampSeed = 1250;

// A session of the process's registry, given back when it goes.
class TRegisteredSession {
public:
  TRegisteredSession() {
    auto session = std::make_unique<TTdbLocalSession>();
    // The raw pointer is read before the move passes ownership of the session to the registry; it
    // is used for every later call.
    FSession = session.get();
    FHandle = TSessionList::Instance().AddSession(std::move(session));
    // When the constructor throws, the destructor does not run, so DeleteSession is never called
    // with a negative handle.
    if (FHandle < 0) throw std::runtime_error("no session is free");
    FSession->Initialize(FHandle);
  }
  ~TRegisteredSession() { TSessionList::Instance().DeleteSession(FHandle); }
  TRegisteredSession(const TRegisteredSession&) = delete;
  TRegisteredSession& operator=(const TRegisteredSession&) = delete;

  TTdbLocalSession& operator*() const { return *FSession; }
  TTdbLocalSession* operator->() const { return FSession; }

  // Throws with the session's last error when result is negative.
  void Check(int32_t result, const std::string& what) const {
    // Only negative results fail, so a zero or positive result, such as a table index, passes
    // through.
    if (result >= 0) return;
    throw std::runtime_error(what + ": error " + std::to_string(FSession->Services().LastErrorCode()) + ", " +
                             Utf16ToUtf8(FSession->Services().LastErrorMsg()));
  }

private:
  TTdbLocalSession* FSession = nullptr;
  int16_t FHandle = -1;
};

// A private directory beside the target, removed with whatever is left in it.
class TBuildDirectory {
public:
  explicit TBuildDirectory(const fs::path& target) {
    // The directory sits beside the target so that the final rename stays within one file system.
    // mkdtemp replaces the XXXXXX with a unique suffix and creates the directory.
    std::string pattern = (target.parent_path() / ".lexicon_database-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a directory beside " + target.string() + ": " +
                               std::generic_category().message(errno));
    FPath = pattern;
  }
  ~TBuildDirectory() {
    std::error_code ignored;
    // Errors are swallowed so that the destructor never throws. After a successful rename the
    // directory is already empty.
    fs::remove_all(FPath, ignored);
  }
  TBuildDirectory(const TBuildDirectory&) = delete;
  TBuildDirectory& operator=(const TBuildDirectory&) = delete;

  const fs::path& Path() const { return FPath; }

private:
  fs::path FPath;
};

void WriteContainer(const fs::path& container, std::span<const TLexiconAuthor> authors,
                    std::span<const std::string> portraits) {
  const std::u16string location = Utf8ToUtf16(container.string());
  TRegisteredSession session;
  session.Check(session->CreateDatabase(TTdbDatabaseType::dbtSingleFile, location, TTdbManagementLevel::tmlUnmanaged,
                                        temNone, u""),
                "cannot create " + container.string());
  TTdbCatalog& catalog = session->Catalog();
  catalog.SetLocation(location);
  // Exclusive access keeps the container open for this session alone while it is written.
  catalog.SetExclusive(true);
  session.Check(session->OpenDb(), "cannot open " + container.string());
  TTdbNewTable definition(MakeSzerzoTable());
  definition.Capacity = kSzerzoCapacity;
  const int16_t rltnIdx = catalog.CreateTable(kSzerzoTableName, definition);
  session.Check(rltnIdx, "cannot create the table");
  // The relation is only used through the stored-table interface, so anything else is refused
  // before appending begins.
  auto* table = dynamic_cast<TTdbBaseTable*>(catalog.GetRelation(rltnIdx));
  if (table == nullptr) throw std::runtime_error("the new table is no stored table");

  {
    // Every author goes in one batch, as a loader's rows do: the appends work in the
    // page cache and are written out together at the commit. A failure leaves no file.
    TTdbTableBatch batch(*table);
    session.Check(batch.Began(), "cannot begin writing the table");
    std::vector<uint8_t> record;
    TTdbBlobDataList blobs;
    // The caller has checked that portraits has as many entries as authors, so portraits[i] is
    // always in range here.
    for (size_t i = 0; i < authors.size(); ++i) {
      // record and blobs are reused for each author; FillSzerzoRecord resets both on each call.
      FillSzerzoRecord(*table, authors[i], portraits[i], record, blobs);
      session.Check(table->AppendRecord(record, blobs), "line " + std::to_string(authors[i].Line) + " not stored");
    }
    session.Check(batch.Commit(), "cannot write the table");
  }
  // The table is closed before the database is, in the reverse order of opening.
  session.Check(catalog.CloseRelation(rltnIdx, false, true), "cannot close the table");
  session.Check(session->CloseDb(), "cannot close " + container.string());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // bad() is tested after the whole read, so an I/O error partway through does not return a
  // truncated portrait.
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

}  // namespace

void WriteLexiconDatabase(const fs::path& path, std::span<const TLexiconAuthor> authors,
                          std::span<const std::string> portraits) {
  if (authors.size() != portraits.size())
    throw std::runtime_error(std::to_string(authors.size()) + " authors, but " + std::to_string(portraits.size()) +
                             " portraits");
  // An absolute path gives the build directory a real parent. For example, "out.tdbd" becomes the
  // current directory's path joined with "out.tdbd".
  const fs::path target = fs::absolute(path);
  std::error_code error;
  // symlink_status does not follow links, so a link at the target counts as existing even when it
  // points nowhere.
  if (fs::exists(fs::symlink_status(target, error))) throw std::runtime_error(target.string() + " exists already");
  const TBuildDirectory directory(target);
  // The file is built under the target's own name inside the private directory, so the rename only
  // changes its directory.
  const fs::path built = directory.Path() / target.filename();
  {
    // The fixed stamps are held only while the container is written.
    const TdwFixedFileStamps stamps(kStampTime, kStampSeed);
    WriteContainer(built, authors, portraits);
  }
  // If the rename fails, the directory's destructor removes the built file, and nothing is left at
  // the target.
  fs::rename(built, target, error);
  if (error) throw std::runtime_error("cannot write " + target.string() + ": " + error.message());
}

size_t BuildLexiconDatabase(const fs::path& path, const std::string& authorsPath, const fs::path& portraitDir) {
  const std::vector<TLexiconAuthor> authors = ReadLexiconAuthors(authorsPath);
  std::vector<std::string> portraits;
  portraits.reserve(authors.size());
  // Rows are 1-based, so the first author reads 001.jpg. All portraits are read before any file is
  // created, so a missing card fails early.
  for (size_t row = 1; row <= authors.size(); ++row)
    portraits.push_back(ReadFile(portraitDir / LexiconPortraitFileName(row)));
  WriteLexiconDatabase(path, authors, portraits);
  return authors.size();
}

}  // namespace lyravox
