/*
 * Makes a new table and its member files only after every check that needs no file has passed.
 * CheckIndexes and MemberNames run first: the asked indexes are validated against the definitions,
 * and none of the files the table may get may exist yet. Then the table file is written, opened
 * exclusively so that Setup builds the key and foreign-key indexes, each asked index is added, and
 * the table is closed. An error raised before the table file is made only passes through Fail.
 * Once the table file is made, an error also closes the table and deletes every member file that
 * exists.
 */
#include "tables/relations/table_creation.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "storage/index/index_file_names.h"
#include "tables/errors/message_numbers.h"
#include "tables/keys/index_specification.h"
#include "tables/relations/base_table.h"
#include "tables/relations/fault_point.h"

namespace lyravox {
namespace {

// Raises what the asked indexes would be refused for, before anything is made.
void CheckIndexes(const TTdbTableSession& session, const TTdbNewTable& table) {
  const TTdbTableDef& def = table.Definitions;
  for (size_t i = 0; i < table.Indexes.size(); ++i) {
    const TTdbNewIndex& index = table.Indexes[i];
    // Each name is checked against the definitions' level, since no table is open yet to ask.
    if (!TTdbBaseTable::IsUserIndexName(index.Name, def.Level())) {
      throw ETdbEngine(kTdbErrorInvalidIndexName, {TdbFormatArg(index.Name)});
    }
    // Each index is compared only with the ones before it, so for indexes X, Y, X the error comes
    // at i = 2, j = 0 and names the second X.
    for (size_t j = 0; j < i; ++j) {
      if (IsSameIndexName(table.Indexes[j].Name, index.Name)) {
        throw ETdbEngine(kTdbErrorIndexAlreadyOpen, {TdbFormatArg(index.Name)});
      }
    }
    // The definition is computed from the column definitions alone and is freed at the end of the
    // iteration; it only serves the check below, and the created table computes it again when the
    // index is made.
    const std::unique_ptr<TTdbSortDef> indexDef = CalcIndexDefinition(
        index.Specification, index.Unique, def.ColumnDefs(), def.Level(), session.CaseSensitive, session.Factory, index.Name);
    CheckIndexDefinition(*indexDef, def.ColumnDefs(), def.Level(), index.Name);
  }
}

// Every file the new table may come to have: table, memo and blob files, and the index
// files of its keys, its foreign keys and the indexes asked for.
std::vector<std::u16string> MemberNames(std::u16string_view fileName, const TTdbNewTable& table) {
  const TTdbTableDef& def = table.Definitions;
  std::vector<std::u16string> names = TTdbBaseTable::FileNamesOf(fileName, def);
  // The part after the last dot is dropped: "T_Szerzo.tdbt" gives "T_Szerzo"; with no dot rfind
  // yields npos and substr keeps the whole name.
  const std::u16string_view base = fileName.substr(0, fileName.rfind(u'.'));
  const auto level = static_cast<uint16_t>(def.Level());
  for (int32_t i = 0; i < def.KeyDefs().Count(); ++i) {
    names.push_back(IndexFileName(base, TTdbBaseTable::KeyIndexName(def.KeyDefs().Get(i)), level));
  }
  for (int32_t i = 0; i < def.ForeignKeyDefs().Count(); ++i) {
    names.push_back(IndexFileName(base, TTdbBaseTable::IntegrityIndexName(def.ForeignKeyDefs().Get(i)), level));
  }
  // The same list is used for the existence check and for the cleanup in TdbCreateTable, so both
  // cover the same files.
  for (const TTdbNewIndex& index : table.Indexes) names.push_back(IndexFileName(base, index.Name, level));
  return names;
}

}  // namespace

std::u16string TdbTableFileName(std::u16string_view name, int16_t level) {
  // A dot counts as an extension only after the last slash or backslash: "dir.v2/T_Szerzo" at
  // level 6 becomes "dir.v2/T_Szerzo.tdbt", while "T_Szerzo.dat" is returned unchanged at any
  // level.
  const size_t slash = name.find_last_of(u"\\/");
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash)) {
    return std::u16string(name);
  }
  // Any level from 6 up gets ".tdbt".
  return std::u16string(name) + (level >= 6 ? u".tdbt" : u".dat");
}

int16_t TdbCreateTable(TTdbTableSession& session, std::u16string_view fileName, const TTdbNewTable& table,
                       std::vector<std::u16string>* madeFiles) {
  const TTdbTableDef& def = table.Definitions;
  TdwFileSystem& files = session.DataFileSystem;
  TTdbBaseTable created(session);
  // File name and key are set before the checks, so the table's Name() can be tested and Fail has
  // a table to record against.
  created.SetFileName(std::u16string(fileName));
  created.SetKey(table.Key);
  std::vector<std::u16string> members;
  try {
    // The extension must match the level: "X.dat" at level 6 is refused here, as is a file name
    // from which the table's name comes out empty.
    if (!TTdbBaseTable::HasExtension(fileName, def.Level() >= 6 ? u".tdbt" : u".dat") || created.Name().empty()) {
      throw ETdbEngine(kTdbErrorInvalidParameter, {TdbFormatArg(u"FileName")});
    }
    if (table.Capacity < 1) throw ETdbEngine(kTdbErrorInvalidParameter, {TdbFormatArg(u"Capacity")});
    CheckIndexes(session, table);
    members = MemberNames(fileName, table);
    // The files of another table are neither overwritten nor, when this one fails,
    // removed.
    for (const std::u16string& member : members) {
      if (files.FileExists(member)) throw ETdbEngine(kTdbErrorFileExists, {TdbFormatArg(member)});
    }
  } catch (...) {
    // Nothing has been written yet, so turning the exception into the negated code is all that is
    // needed.
    return created.Fail(std::current_exception());
  }
  const TTdbEncryptionMethod code = table.EncryptionMethod == temDefault ? temNone : table.EncryptionMethod;
  // A negative result from NewFile is returned as it is; the catch block below is not reached.
  if (const int16_t result = created.NewFile(def, table.Capacity, EncryptionMethodFromCode(code, def.Level()));
      result < 0) {
    return result;
  }
  try {
    // The new table is nobody else's yet: it is opened alone, so that Setup makes the
    // indexes of its keys and foreign keys now rather than at some later open.
    created.SetRights(kTdbAllRights | kTdbRightExclusive);
    // A negative result is turned into an exception so that the catch below closes the table and
    // removes its files.
    if (created.Open() < 0 || created.Setup() < 0) throw ETdbEngine(kTdbNonCriticalCode);
    TdbFaultPoint(u"create.keys");
    for (const TTdbNewIndex& index : table.Indexes) {
      // The index definition now comes from the open table.
      const std::unique_ptr<TTdbSortDef> indexDef = created.CalcIndexDefinition(index.Specification, index.Unique);
      if (created.NewIndex(index.Name, *indexDef, table.Capacity) < 0) throw ETdbEngine(kTdbNonCriticalCode);
      TdbFaultPoint(u"create.index");
    }
    created.Close();
    if (madeFiles != nullptr) {
      madeFiles->clear();
      // Only members that exist are reported, since MemberNames also lists files the table may
      // never get, such as the "IR_" index of a foreign key that another index already covers.
      std::copy_if(members.begin(), members.end(), std::back_inserter(*madeFiles),
                   [&files](const std::u16string& member) { return files.FileExists(member); });
    }
    return 0;
  } catch (...) {
    // The error is taken first, while the exception is current, so that closing and deleting
    // cannot change what is returned.
    const int16_t error = created.Fail(std::current_exception());
    created.Close();
    // Each member was checked to be absent before creation, so any that exists now was made by
    // this call.
    for (const std::u16string& member : members) {
      if (files.FileExists(member)) files.DeleteFile(member);
    }
    return error;
  }
}

}  // namespace lyravox
