#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "components/session/local_session.h"
#include "tables/definitions/table_def.h"
#include "tables/relations/access_rights.h"
#include "tables/relations/base_table.h"
#include "tables/relations/table_creation.h"

namespace lyravox {

// A database opened as every client of the engine opens one: a session of this process
// with the database's location, and its catalog, which finds and opens the tables by
// name. The location is a container (.tdbd) or a directory holding table files (the
// session gives it its control file); a relative path is taken from the current
// directory. Tables log in at their lock files beside the container or in the
// directory, so the tool works while other processes use the same tables.
//
// Every failure is thrown as ETdbToolError naming the database given.
class TTdbToolDatabase {
public:
  // Opens the database at fileName (UTF-8), read-only for commands that only look.
  // With createContainer a location where nothing is gets a new, empty container first
  // (".tdbd" added to a name without an extension, as opening it would).
  TTdbToolDatabase(std::string fileName, bool readOnly, bool createContainer = false);
  // Closes every table and the session.
  ~TTdbToolDatabase();
  TTdbToolDatabase(const TTdbToolDatabase&) = delete;
  TTdbToolDatabase& operator=(const TTdbToolDatabase&) = delete;

  const std::string& FileName() const { return FFileName; }
  // The container made when the database was opened; empty when it was there before.
  const std::string& CreatedContainer() const { return FCreatedContainer; }
  // The tables' names, sorted.
  std::vector<std::u16string> TableNames();
  // Opens the table of that name ("T_Szerzo", or "T_Szerzo.tdbt") through the catalog
  // with those rights; a table already open is answered again. Unless mustBeWritable, a
  // table that cannot be written opens read-only.
  TTdbBaseTable& OpenTable(const std::u16string& name, const std::u16string& password, TTdbAccessRights rights,
                           bool mustBeWritable = false);
  // Creates a table of those definitions through the catalog, without encryption; it
  // stays open in the catalog.
  void CreateTable(const std::u16string& name, const TTdbTableDef& tableDef);

  TTdbServices& Services() const { return FSession->Services(); }
  TTdbLocalSession& Session() const { return *FSession; }
  // Throws ETdbToolError "FILE: table NAME: message".
  [[noreturn]] void FailTable(const std::u16string& name, std::u16string_view message) const;

private:
  void Open(bool readOnly, bool createContainer);
  [[noreturn]] void Fail(std::u16string_view message) const;

  std::string FFileName;
  std::string FCreatedContainer;
  TTdbLocalSession* FSession = nullptr;
  int16_t FSessionHdl = 0;
};

// The table an operand names: "T_Szerzo.tdbt" names the same table as "T_Szerzo". A
// path is refused with ETdbToolUsageError: tables lie in the database.
std::u16string TdbToolTableName(const std::string& operand);

}  // namespace lyravox
