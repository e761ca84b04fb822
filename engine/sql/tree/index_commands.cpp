/*
 * Each command rebuilds its statement text from its own fields plus the base table name. The
 * helpers quote table and index names and choose between the INDEX and FULLTEXTINDEX keywords.
 */
#include "sql/tree/index_commands.h"

#include "sql/expressions/sql_text.h"

namespace lyravox {

namespace {

// "\"T_Szerzo\".\"IX\"", "\"T_Szerzo\".*".
std::u16string QualifiedIndexName(const std::u16string& tableName, const std::u16string& indexName) {
  // The index name "*", meaning every index, is printed without quotes.
  return QuoteName(tableName) + u"." + (indexName == u"*" ? indexName : QuoteName(indexName));
}

std::u16string_view IndexKeyword(bool isFulltext) { return isFulltext ? u"FULLTEXTINDEX " : u"INDEX "; }

}  // namespace

std::unique_ptr<TTdbSqlCommand> TTdbSqlCreateIndexCommand::CreateCopy() const {
  return std::unique_ptr<TTdbSqlCommand>(new TTdbSqlCreateIndexCommand(*this));
}

std::u16string TTdbSqlCreateIndexCommand::SqlText() const {
  // The sort specifications supply the column list text, as in CREATE UNIQUE INDEX "IX" ON "T"
  // (columns).
  return std::u16string(FUnique ? u"CREATE UNIQUE INDEX " : u"CREATE INDEX ") + QuoteName(FIndexName) + u" ON " +
         QuoteName(TableName()) + u" (" + FSortSpecifications.GetSqlText() + u")";
}

std::unique_ptr<TTdbSqlCommand> TTdbSqlCreateFulltextIndexCommand::CreateCopy() const {
  return std::unique_ptr<TTdbSqlCommand>(new TTdbSqlCreateFulltextIndexCommand(*this));
}

std::u16string TTdbSqlCreateFulltextIndexCommand::SqlText() const {
  std::u16string text = u"CREATE FULLTEXTINDEX " + QuoteName(FIndexName) + u" ON " + QuoteName(TableName()) + u" (";
  for (size_t i = 0; i < FFieldNames.size(); ++i) {
    if (i > 0) text += u", ";
    // Field names are written exactly as stored, without quoting, and the dictionary name below is
    // written the same way.
    text += FFieldNames[i];
  }
  text += u") DICTIONARY " + FDictionaryName;
  if (FCreateDictionary) text += u" CREATE";
  if (FUpdateDictionary) text += u" UPDATE";
  // Separators are written only when set, and then as an SQL string literal.
  if (!FSeparators.empty()) text += u" separators " + SqlStringText(FSeparators);
  return text;
}

std::unique_ptr<TTdbSqlCommand> TTdbSqlUpdateIndexCommand::CreateCopy() const {
  return std::unique_ptr<TTdbSqlCommand>(new TTdbSqlUpdateIndexCommand(*this));
}

std::u16string TTdbSqlUpdateIndexCommand::SqlText() const {
  return u"UPDATE " + std::u16string(IndexKeyword(FIsFulltext)) + QualifiedIndexName(TableName(), FIndexName);
}

std::unique_ptr<TTdbSqlCommand> TTdbSqlDropCommand::CreateCopy() const {
  return std::unique_ptr<TTdbSqlCommand>(new TTdbSqlDropCommand(*this));
}

std::u16string TTdbSqlDropCommand::SqlText() const {
  // An empty index name prints DROP TABLE. Otherwise the text is, for example, DROP FULLTEXTINDEX
  // "T"."IX".
  if (!ForIndex()) return u"DROP TABLE " + QuoteName(TableName());
  return u"DROP " + std::u16string(IndexKeyword(FIsFulltext)) + QualifiedIndexName(TableName(), FIndexName);
}

}  // namespace lyravox
