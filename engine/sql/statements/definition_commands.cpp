/*
 * Executes the definition commands directly against the catalog and the stored tables. The helpers
 * signal every failure by throwing ETdbEngine, and each Execute catches everything and answers the
 * recorded negated code. Check turns a negative result, which the session has already recorded,
 * into a throw, so a failing step stops the rest of the command. ALTER TABLE builds a complete new
 * definition from the kept, changed and added columns. A transfer vector tells the catalog which
 * old column fills each new one. Full-text statements are always refused.
 */
#include "sql/statements/definition_commands.h"

#include "sql/expressions/sql_catalog.h"
#include "sql/expressions/sql_column_definition.h"
#include "sql/expressions/sql_errors.h"
#include "sql/expressions/sql_text.h"
#include "sql/statements/column_spec.h"
#include "sql/tree/alter_table_command.h"
#include "sql/tree/check_constraint.h"
#include "sql/tree/create_table_command.h"
#include "sql/tree/index_commands.h"
#include "tables/errors/message_numbers.h"
#include "tables/keys/index_specification.h"
#include "tables/relations/base_table.h"

namespace lyravox {

namespace {

// Full-text indexes are not part of this engine.
[[noreturn]] void RefuseFulltext(std::u16string_view what) {
  // The statement's name goes into the not-supported error's text.
  throw ETdbEngine(kTdbErrorNotSupported, {TdbFormatArg(std::u16string(what))});
}

// A failure the session has recorded already.
void Check(int32_t result) {
  // Zero and positive values pass through. This covers both relation indexes and status codes.
  if (result < 0) throw ETdbEngine(kTdbNonCriticalCode);
}

// The stored table a definition command works on, opened writable when it is not open.
TTdbBaseTable& OpenTargetTable(TTdbSqlCatalog& catalog, std::u16string_view tableName, TTdbRltnIdx& rltnIdx) {
  // The relation index doubles as a status: a negative value means the open failed and was
  // recorded.
  rltnIdx = catalog.TryOpenTable(tableName, u"", catalog.StatementTableRights(), true, true);
  Check(rltnIdx);
  // A relation that is not a TTdbBaseTable is refused with an invalid-parameter error naming the
  // table.
  auto* table = dynamic_cast<TTdbBaseTable*>(catalog.GetRelation(rltnIdx));
  if (table == nullptr) throw ETdbEngine(kTdbErrorInvalidParameter, {TdbFormatArg(std::u16string(tableName))});
  return *table;
}

int16_t IndexNumber(const TTdbBaseTable& table, const std::u16string& indexName) {
  const int16_t indexNo = table.GetIndexNo(indexName);
  // A negative number means the table has no index of that name.
  if (indexNo < 0) throw ETdbEngine(kTdbErrorIndexNotFound, {TdbFormatArg(indexName)});
  return indexNo;
}

// Checks are built at the definitions' level, which the constructor has already set. Keys and
// foreign keys are copied as they are.
void AddConstraints(TTdbTableDef& definitions, const TTdbSqlTableConstraints& constraints,
                    TTdbExpressionFactory& factory) {
  for (const auto& key : constraints.CandidateKeys()) {
    definitions.KeyDefs().Add(std::make_unique<TTdbCandidateKeyDef>(*key));
  }
  for (const auto& key : constraints.ForeignKeys()) {
    definitions.ForeignKeyDefs().Add(std::make_unique<TTdbForeignKeyDef>(*key));
  }
  for (const auto& check : constraints.CheckConstraints()) {
    definitions.CheckDefs().Add(check->CreateCheckDef(factory, definitions.Level()));
  }
}

// The encryption a command's options ask for; temDefault leaves it to the catalog.
void SetEncryption(TTdbNewTable& table, const TTdbSqlTableOptions& options) {
  // A method of temNone with no key leaves the new table's encryption fields as they were. Callers
  // skip this call entirely for temDefault.
  if (options.EncryptionMethod == temNone && options.Key.empty()) return;
  table.EncryptionMethod = options.EncryptionMethod;
  table.Key = options.Key;
}

int32_t CreateTable(TTdbSqlCatalog& catalog, const TTdbSqlCreateTableCommand& create) {
  const TTdbSqlTableOptions& options = create.Options();
  // A level of 0 or less means none was given, so 0 becomes kDefaultLevel.
  const int16_t level = options.Level > 0 ? options.Level : TTdbSqlCreateTableCommand::kDefaultLevel;
  TTdbExpressionFactory& factory = catalog.ExpressionFactory();
  TTdbTableDef definitions(level, options.Language);
  for (const auto& column : create.ColumnDefinitions()) {
    // Each column is built at the same level it is added at. The first column that fails throws,
    // and no table is created.
    TdbAddColumn(definitions, TTdbColumnSpec::FromSql(*column, level), catalog.Services(), factory);
  }
  AddConstraints(definitions, create.Constraints(), factory);
  TTdbNewTable table(std::move(definitions));
  if (options.EncryptionMethod != temDefault) SetEncryption(table, options);
  if (options.Capacity > 0) table.Capacity = options.Capacity;
  Check(catalog.CreateTable(create.TableName(), table));
  return 0;
}

int32_t CreateIndex(TTdbSqlCatalog& catalog, const TTdbSqlCreateIndexCommand& create) {
  TTdbRltnIdx rltnIdx = 0;
  TTdbBaseTable& table = OpenTargetTable(catalog, create.TableName(), rltnIdx);
  // The name must pass IsUserIndexName at the table's level before any definition is calculated.
  if (!TTdbBaseTable::IsUserIndexName(create.IndexName(), table.Level())) {
    throw ETdbEngine(kTdbErrorInvalidIndexName, {TdbFormatArg(create.IndexName())});
  }
  const std::unique_ptr<TTdbSortDef> definition = table.CalcIndexDefinition(create.TdbIndexExpression(), create.Unique());
  // A null definition throws through Check with the error the session holds.
  if (!definition) Check(-1);
  Check(table.NewIndex(create.IndexName(), *definition));
  return 0;
}

// The column list, keys and checks of the table with the command's changes, and for each
// new column the old column it is filled from.
struct TAlteredTable {
  std::vector<TTdbColumnSpec> Columns;
  // Transfer[i] is the 1-based number of the old column that fills new column i, or 0 for an added
  // column with no source.
  TTdbTransferVector Transfer;
};

// The search runs over the altered list as it stands. A column renamed earlier is found by its new
// name, and a dropped one is not found at all.
size_t FindColumn(const TAlteredTable& altered, std::u16string_view name) {
  for (size_t i = 0; i < altered.Columns.size(); ++i) {
    if (SqlSameText(altered.Columns[i].Name, name)) return i;
  }
  throw ETdbEngine(kTdbErrorUnknownIdentifier, {TdbFormatArg(std::u16string(name))});
}

void DropConstraint(TTdbTableDef& definitions, const std::u16string& name) {
  // Keys, foreign keys and checks are tried in that order, and the first successful delete stops
  // the search. A name found in none of them is an unknown identifier.
  if (!definitions.KeyDefs().DeleteByName(name) && !definitions.ForeignKeyDefs().DeleteByName(name) &&
      !definitions.CheckDefs().DeleteByName(name)) {
    throw ETdbEngine(kTdbErrorUnknownIdentifier, {TdbFormatArg(name)});
  }
}

int32_t AlterTable(TTdbSqlCatalog& catalog, const TTdbSqlAlterTableCommand& alter) {
  TTdbRltnIdx rltnIdx = 0;
  TTdbBaseTable& table = OpenTargetTable(catalog, alter.TableName(), rltnIdx);
  const TTdbTableDef& old = table.Definitions();
  const TTdbSqlTableOptions& options = alter.Options();
  // Level 0 means no level was given. Repeating the table's current level is also accepted.
  if (options.Level != 0 && options.Level != old.Level()) {
    throw ETdbEngine(kTdbErrorNotSupported, {TdbFormatArg(u"Changing the level of a table")});
  }
  TAlteredTable altered;
  // Every old column is kept at first, so three columns give Transfer {1, 2, 3}.
  for (int32_t i = 0; i < table.ColumnDefs().Count(); ++i) {
    altered.Columns.push_back(TTdbColumnSpec::FromColumn(table.ColumnDefs().GetColumnDef(i)));
    altered.Transfer.push_back(static_cast<int16_t>(i + 1));
  }
  // Names and definitions are parallel lists. An empty name with a definition adds a column, and a
  // name without one drops it. A definition of type sqlNone only renames, and any other definition
  // redefines the column. For example, old A, B, C with B dropped and D added give columns A, C, D
  // and Transfer {1, 3, 0}.
  for (size_t change = 0; change < alter.ColumnNames().size(); ++change) {
    const std::u16string& oldName = alter.ColumnNames()[change];
    const TTdbSqlColumnDefinition* definition = alter.ColumnDefinitions()[change].get();
    if (oldName.empty()) {
      altered.Columns.push_back(TTdbColumnSpec::FromSql(*definition, old.Level()));
      altered.Transfer.push_back(0);
      continue;
    }
    const size_t at = FindColumn(altered, oldName);
    if (definition == nullptr) {
      altered.Columns.erase(altered.Columns.begin() + static_cast<ptrdiff_t>(at));
      altered.Transfer.erase(altered.Transfer.begin() + static_cast<ptrdiff_t>(at));
    } else if (definition->SqlType() == TTdbSqlType::sqlNone) {
      // A rename keeps the type, size, options and Transfer entry.
      altered.Columns[at].Name = definition->ColumnName();
    } else {
      // A redefined column keeps its Transfer entry, so its data is filled from the old column.
      altered.Columns[at] = TTdbColumnSpec::FromSql(*definition, old.Level());
    }
  }
  TTdbExpressionFactory& factory = catalog.ExpressionFactory();
  // An empty Language keeps the old table's collation.
  TTdbTableDef definitions(old.Level(), options.Language.empty() ? old.CollationName() : options.Language);
  for (const TTdbColumnSpec& column : altered.Columns) TdbAddColumn(definitions, column, catalog.Services(), factory);
  definitions.KeyDefs() = old.KeyDefs().Clone();
  definitions.ForeignKeyDefs() = old.ForeignKeyDefs().Clone();
  definitions.CheckDefs() = old.CheckDefs().Clone();
  // Named constraints are dropped before the new ones are added, so one command can drop a
  // constraint and add another with the same name.
  for (const std::u16string& name : alter.DeletedConstraintNames()) DropConstraint(definitions, name);
  AddConstraints(definitions, alter.Constraints(), factory);

  TTdbNewTable changed(std::move(definitions));
  // The old capacity is kept unless the options give a positive one.
  changed.Capacity = options.Capacity > 0 ? options.Capacity : table.Capacity();
  if (options.EncryptionMethod != temDefault) SetEncryption(changed, options);
  // The user's indexes stay, each as long as its columns are there.
  for (const std::u16string& indexName : table.StoredIndexNames()) {
    const int16_t indexNo = table.GetIndexNo(indexName);
    // Names that are not found and names IsUserIndexName rejects are skipped.
    if (indexNo < 0 || !TTdbBaseTable::IsUserIndexName(indexName, old.Level())) continue;
    const std::u16string specification = table.GetIndexSpecification(indexNo);
    const bool unique = table.GetIndexDef(indexNo)->IsUnique();
    try {
      // This is a trial build against the new columns, and only whether it throws matters. For
      // example, an index on dropped column B throws and is not carried over.
      CalcIndexDefinition(specification, unique, changed.Definitions.ColumnDefs(), old.Level(), false, factory);
    } catch (const ETdbEngine&) {
      continue;
    }
    changed.Indexes.push_back({indexName, specification, unique});
  }
  Check(catalog.AlterTable(rltnIdx, changed, altered.Transfer));
  return 0;
}

int32_t DropTable(TTdbSqlCatalog& catalog, const TTdbSqlDropCommand& drop) {
  TTdbRltnIdx rltnIdx = 0;
  // The table is opened first so DeleteTable has its relation index; a missing table fails here.
  OpenTargetTable(catalog, drop.TableName(), rltnIdx);
  Check(catalog.DeleteTable(rltnIdx));
  return 0;
}

int32_t DropIndex(TTdbSqlCatalog& catalog, const TTdbSqlDropCommand& drop) {
  TTdbRltnIdx rltnIdx = 0;
  TTdbBaseTable& table = OpenTargetTable(catalog, drop.TableName(), rltnIdx);
  Check(table.DeleteIndex(IndexNumber(table, drop.IndexName())));
  return 0;
}

int32_t UpdateIndex(TTdbSqlCatalog& catalog, const TTdbSqlUpdateIndexCommand& update) {
  TTdbRltnIdx rltnIdx = 0;
  TTdbBaseTable& table = OpenTargetTable(catalog, update.TableName(), rltnIdx);
  if (!update.ForAllIndexes()) {
    Check(table.RegenIndex(IndexNumber(table, update.IndexName())));
    return 0;
  }
  // Index numbers run from 0 to LastIndexNo inclusive. Numbers with no definition are skipped, and
  // the first failed regeneration stops the rest.
  for (int16_t indexNo = 0; indexNo <= table.LastIndexNo(); ++indexNo) {
    if (table.GetIndexDef(indexNo) != nullptr) Check(table.RegenIndex(indexNo));
  }
  return 0;
}

}  // namespace

TTdbCreateCommand::TTdbCreateCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand)
    : TTdbDdlCommand(catalog, std::move(sqlCommand)) {}

TTdbCreateCommand::~TTdbCreateCommand() = default;

int32_t TTdbCreateCommand::Execute() {
  try {
    if (const auto* table = dynamic_cast<const TTdbSqlCreateTableCommand*>(&SqlCommand())) {
      return CreateTable(Catalog(), *table);
    }
    if (const auto* index = dynamic_cast<const TTdbSqlCreateIndexCommand*>(&SqlCommand())) {
      return CreateIndex(Catalog(), *index);
    }
    // Only a full-text tree gets here. RefuseFulltext never returns, so no value is needed after
    // it.
    RefuseFulltext(u"CREATE FULLTEXTINDEX");
  } catch (...) {
    return RecordException(std::current_exception());
  }
}

TTdbAlterTableCommand::TTdbAlterTableCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand)
    : TTdbDdlCommand(catalog, std::move(sqlCommand)) {}

TTdbAlterTableCommand::~TTdbAlterTableCommand() = default;

int32_t TTdbAlterTableCommand::Execute() {
  try {
    // A reference dynamic_cast throws std::bad_cast on any other tree, and that is caught and
    // recorded below.
    return AlterTable(Catalog(), dynamic_cast<const TTdbSqlAlterTableCommand&>(SqlCommand()));
  } catch (...) {
    return RecordException(std::current_exception());
  }
}

TTdbUpdateIndexCommand::TTdbUpdateIndexCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand)
    : TTdbDdlCommand(catalog, std::move(sqlCommand)) {}

TTdbUpdateIndexCommand::~TTdbUpdateIndexCommand() = default;

int32_t TTdbUpdateIndexCommand::Execute() {
  try {
    const auto& update = dynamic_cast<const TTdbSqlUpdateIndexCommand&>(SqlCommand());
    if (update.IsFulltext()) RefuseFulltext(u"UPDATE FULLTEXTINDEX");
    return UpdateIndex(Catalog(), update);
  } catch (...) {
    return RecordException(std::current_exception());
  }
}

TTdbDropCommand::TTdbDropCommand(TTdbSqlCatalog& catalog, std::unique_ptr<TTdbSqlCommand> sqlCommand)
    : TTdbDdlCommand(catalog, std::move(sqlCommand)) {}

TTdbDropCommand::~TTdbDropCommand() = default;

int32_t TTdbDropCommand::Execute() {
  try {
    const auto& drop = dynamic_cast<const TTdbSqlDropCommand&>(SqlCommand());
    if (drop.IsFulltext()) RefuseFulltext(u"DROP FULLTEXTINDEX");
    // ForIndex chooses between dropping an index of the table and dropping the table itself.
    return drop.ForIndex() ? DropIndex(Catalog(), drop) : DropTable(Catalog(), drop);
  } catch (...) {
    return RecordException(std::current_exception());
  }
}

}  // namespace lyravox
