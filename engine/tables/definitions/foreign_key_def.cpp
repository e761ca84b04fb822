/*
 * Builds foreign keys and reads their column lists. CreateStr fills the child column names, the
 * parent table, the parent column names and both actions in one step. Both name lists are parsed
 * the same way by ReadNames, which uses TdbSplitCommaList and then removes the braces from each
 * item. The index getters share NameAt, which checks the index against the list before returning a
 * reference.
 */
#include "tables/definitions/foreign_key_def.h"

#include <stdexcept>

namespace lyravox {
namespace {

const std::u16string& NameAt(const TTdbNameList& names, int32_t index) {
  // Rejects negative indexes before the cast, so -1 cannot wrap into a huge size_t.
  if (index < 0 || static_cast<size_t>(index) >= names.size()) {
    throw std::out_of_range("TTdbForeignKeyDef: column index out of range");
  }
  return names[static_cast<size_t>(index)];
}

}  // namespace

TTdbForeignKeyDef::TTdbForeignKeyDef(std::u16string name) : TTdbNamedDef(std::move(name)) {}

std::unique_ptr<TTdbForeignKeyDef> TTdbForeignKeyDef::CreateStr(
    std::u16string name, std::u16string_view columnNames, std::u16string parentTableName,
    std::u16string_view parentColumnNames, TTdbReferentialAction updateAction,
    TTdbReferentialAction deleteAction) {
  auto def = std::make_unique<TTdbForeignKeyDef>(std::move(name));
  def->SetColumnNamesTdb(columnNames);
  def->FParentTableName = std::move(parentTableName);
  def->SetParentColumnNamesTdb(parentColumnNames);
  def->FUpdateAction = updateAction;
  def->FDeleteAction = deleteAction;
  return def;
}

// The copy also carries the resolved index numbers and catalog slot.
std::unique_ptr<TTdbNamedDef> TTdbForeignKeyDef::Clone() const {
  return std::make_unique<TTdbForeignKeyDef>(*this);
}

TTdbNameList TTdbForeignKeyDef::ReadNames(std::u16string_view text) {
  TTdbNameList names = TdbSplitCommaList(text);
  // Items are already trimmed by the split, so " ${a} , $b" gives a and b. Empty or blank text
  // gives an empty list.
  for (std::u16string& name : names) name = TdbUnbraceName(name);
  return names;
}

void TTdbForeignKeyDef::SetColumnNamesTdb(std::u16string_view text) {
  // Replaces the whole list; use AddColumnName to append.
  FColumnNames = ReadNames(text);
}

void TTdbForeignKeyDef::SetParentColumnNamesTdb(std::u16string_view text) {
  FParentColumnNames = ReadNames(text);
}

const std::u16string& TTdbForeignKeyDef::GetColumnName(int32_t index) const {
  return NameAt(FColumnNames, index);
}

const std::u16string& TTdbForeignKeyDef::GetParentColumnName(int32_t index) const {
  return NameAt(FParentColumnNames, index);
}

}  // namespace lyravox
