// Opening the tables of a query: every mention of a table gets a relation of its own
// over the stored table, so that a table named twice has two independent positions,
// and the context reads the rows through one accessor per mention.

#include "sql/expressions/expression.h"
#include "sql/expressions/sql_catalog.h"
#include "sql/expressions/sql_errors.h"
#include "sql/statements/query.h"
#include "sql/tree/select_expression.h"
#include "sql/tree/table_expression.h"
#include "sql/tree/table_reference.h"
#include "sql/tree/table_simple_primitive.h"
#include "sql/tree/table_term.h"
#include "tables/errors/services.h"
#include "tables/relations/relation.h"

namespace lyravox {

namespace {

// Tag of the accessor that OpenTables adds to the context for each used relation.
constexpr std::u16string_view kContextAccessorTag = u"Statement_Context";

}  // namespace

// Opens the stored table, then a temporary virtual relation over it, and returns that relation's
// name. Only the virtual relation is marked in the used-relations set, so each mention gets its
// own accessor.
int16_t TTdbQuery::OpenTableMention(const std::u16string& tableName, std::u16string& internalName) {
  TTdbSqlCatalog& catalog = Catalog();
  const int16_t baseRltnIdx = catalog.TryOpenTable(tableName, u"", catalog.StatementTableRights(), true, false);
  if (baseRltnIdx < 0) return baseRltnIdx;
  TTdbRelation& base = *catalog.GetRelation(baseRltnIdx);
  const int16_t rltnIdx =
      catalog.OpenVirtualRelation(catalog.CalcTemporaryTableName(u"AliasFor" + base.Name()), baseRltnIdx);
  if (rltnIdx < 0) return rltnIdx;
  TTdbRelation& mention = *catalog.GetRelation(rltnIdx);
  mention.SetTemporary(true);
  MutableUsedRelations().set(static_cast<size_t>(rltnIdx));
  internalName = mention.Name();
  return 0;
}

// Joined references recurse left, then right, and stop at the first error. Each leaf opens its own
// mention, and the select's references to its alias are rewritten to the internal name.
int16_t TTdbQuery::OpenTableReference(TTdbSqlTableReference& reference, TTdbSqlSelectExpression& select) {
  if (reference.IsJoinedTable()) {
    if (const int16_t result = OpenTableReference(*reference.Left(), select); result < 0) return result;
    return OpenTableReference(*reference.Right(), select);
  }
  std::u16string internalName;
  if (const int16_t result = OpenTableMention(reference.TableName(), internalName); result < 0) return result;
  reference.SetInternalName(internalName);
  select.ReplaceAlias(reference.TableAlias(), internalName);
  return 0;
}

// Makes a new context and opens every table mention. It then gives the context one accessor per
// used relation and, for a single SELECT, expands the asterisks in its list. Tables must be opened
// before the expansion, which checks relations against the context.
int16_t TTdbQuery::OpenTables() {
  NewContext();
  // Every primitive of the table expression, in order: a table or a SELECT block.
  for (TTdbSqlTableExpression* expression = &SqlQuery().TableExpression(); expression != nullptr;
       expression = expression->TableExpression()) {
    for (TTdbSqlTableTerm* term = &expression->TableTerm(); term != nullptr; term = term->TableTerm()) {
      TTdbSqlTablePrimitive& primitive = term->TablePrimitive();
      if (auto* select = dynamic_cast<TTdbSqlSelectExpression*>(&primitive)) {
        for (int r = 0; r < select->TableReferences().Count(); ++r) {
          if (const int16_t result = OpenTableReference(select->TableReferences()[r], *select); result < 0) {
            return result;
          }
        }
      } else if (auto* table = dynamic_cast<TTdbSqlTableSimplePrimitive*>(&primitive);
                 table != nullptr && table->TableExpression() == nullptr) {
        std::u16string internalName;
        if (const int16_t result = OpenTableMention(table->TableName(), internalName); result < 0) {
          // A table that is not there is named as such.
          if (result == -kTdbErrorFileNotFound) {
            // A missing file is reported as the table not being found, under the table's own name.
            return Catalog().Services().SetLastError(kTdbErrorTableNotFound, table->TableName());
          }
          return result;
        }
        table->SetInternalName(internalName);
      }
    }
  }
  // Index 0 is skipped. The set is visited in ascending index order, so accessors follow relation
  // index, not mention order.
  for (TTdbRltnIdx rltnIdx = 1; rltnIdx < static_cast<TTdbRltnIdx>(UsedRelations().size()); ++rltnIdx) {
    if (UsedRelations().test(static_cast<size_t>(rltnIdx))) AddContextAccessor(rltnIdx, kContextAccessorTag);
  }
  if (TTdbSqlSelectExpression* select = SqlQuery().TableExpression().SingleSelect()) return ExpandSelectList(*select);
  return 0;
}

// Rotates the list: each original element is removed from the front and its replacement appended
// at the back, so after count rounds the order is kept. Example: a, T.*, b with T(x, y) becomes a,
// T.x, T.y, b. Only scalar elements get their label re-added; expanded columns carry none.
int16_t TTdbQuery::ExpandSelectList(TTdbSqlSelectExpression& select) {
  TTdbSqlContext& context = *GetContext();
  // The columns of a relation of the context, each as "internal name.column".
  const auto addColumns = [&](TTdbRltnIdx rltnIdx) {
    TTdbRelation& relation = *Catalog().GetRelation(rltnIdx);
    for (int16_t fieldNo = 1; fieldNo <= relation.ColumnCount(); ++fieldNo) {
      select.AddSelectElement(std::make_unique<TTdbSqlSelectElement>(
          TTdbExpression::CreateColumn(relation.Name() + u"." + relation.GetColumnDef(fieldNo).Name())));
    }
  };
  const int count = select.SelectElementCount();
  for (int i = 0; i < count; ++i) {
    const std::u16string label = select.Label(0);
    std::unique_ptr<TTdbSqlSelectElement> element = select.RemoveSelectElement(0);
    if (element->IsScalarExpression()) {
      select.AddSelectElement(std::move(element));
      select.AddLabelForSelectElement(label);
    } else if (element->IsQualifiedAsterisk()) {
      TTdbRelation* relation = Catalog().FindRelation(element->TableName());
      const TTdbRltnIdx rltnIdx = relation != nullptr ? Catalog().FindRltnIdx(relation->Name()) : 0;
      // The qualifier must name a relation that is open in the context. Otherwise the qualifier is
      // reported as an unknown identifier.
      if (rltnIdx <= 0 || context.RltnPos(rltnIdx) < 0) {
        return Catalog().Services().SetLastError(kTdbErrorUnknownIdentifier, element->TableName());
      }
      addColumns(rltnIdx);
    } else {
      // A bare asterisk expands to the columns of every context relation, in context order.
      for (int32_t pos = 0; pos < context.RltnCount(); ++pos) addColumns(context.RltnIdxAt(pos));
    }
  }
  return 0;
}

}  // namespace lyravox
