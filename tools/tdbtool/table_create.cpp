#include "tdbtool/table_create.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/text/utf16.h"
#include "tables/definitions/table_def.h"
#include "tables/errors/services.h"
#include "tables/expressions/no_expression_factory.h"
#include "tdbtool/column_spec.h"
#include "tdbtool/database.h"
#include "tdbtool/output_format.h"
#include "tdbtool/tool_error.h"

namespace lyravox {

namespace {

// New tables are of the newest level, as CREATE TABLE makes them.
constexpr int16_t kNewTableLevel = 6;

}  // namespace

int TdbToolNewTable(const TTdbToolArguments& arguments) {
  const std::string& file = arguments.Operands.at(0);
  const std::u16string name = TdbToolTableName(arguments.Operands.at(1));
  // The whole definition is checked before any file is touched.
  std::vector<TTdbToolColumnSpec> specs;
  for (size_t i = 2; i < arguments.Operands.size(); ++i) specs.push_back(ParseTdbToolColumnSpec(arguments.Operands[i]));
  TTdbServices services(1);
  TTdbNoExpressionFactory factory;
  TTdbTableDef tableDef(kNewTableLevel);
  for (const TTdbToolColumnSpec& spec : specs) {
    const TdbColumnOptions options = spec.ColumnType == TdbColumnTypes::RecordId ? 0 : TdbColumnOption::Nullable;
    if (tableDef.AddColumn(services, factory, spec.Name, spec.ColumnType, spec.Size, options, u"", u"") < 0)
      throw ETdbToolError(file, "column " + Utf16ToUtf8(spec.Name) + ": " + FormatReason(services.LastErrorMsg()));
  }

  // A container made for the table goes again when the table cannot be made.
  std::string createdContainer;
  try {
    TTdbToolDatabase database(file, false, true);
    createdContainer = database.CreatedContainer();
    database.CreateTable(name, tableDef);
  } catch (const ETdbToolError&) {
    std::error_code ignored;
    if (!createdContainer.empty()) std::filesystem::remove(createdContainer, ignored);
    throw;
  }
  return 0;
}

}  // namespace lyravox
