// Arbitrary bytes read as the definition block of a table file of level 5 and of
// level 6. A damaged block must be refused with an engine error, never crash or read
// past the bytes. What must hold besides surviving: a block that reads is written back
// (when its contents can be written at all) into a block that reads again to the same
// columns, record size, password and capacity.

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <vector>

#include "invariant.h"
#include "tables/definitions/definition_block.h"
#include "tables/expressions/no_expression_factory.h"
#include "tables/errors/engine_error.h"

namespace {

using lyravox::TTdbDefinitionBlock;

constexpr size_t kMaxInput = 64 << 10;

using lyravox::fuzz::Check;

void ReadAt(std::span<const uint8_t> block, int16_t level) {
  lyravox::TTdbNoExpressionFactory factory;
  std::optional<TTdbDefinitionBlock::TContents> read;
  try {
    read.emplace(TTdbDefinitionBlock::Read(block, level, u"Fuzz", factory));
  } catch (const lyravox::ETdbEngine&) {
    return;  // refused: the expected answer to damage
  }
  const TTdbDefinitionBlock::TContents& contents = *read;
  std::vector<uint8_t> written;
  try {
    written = TTdbDefinitionBlock::Write(contents.TableDef, contents.Password, contents.Capacity);
  } catch (const std::exception&) {
    return;  // contents the writer does not take (it says why); nothing to compare
  }
  const TTdbDefinitionBlock::TContents again =
      TTdbDefinitionBlock::Read(written, level, u"Fuzz", factory);
  Check(again.Password == contents.Password, "the password reads back");
  Check(again.Capacity == contents.Capacity, "the capacity reads back");
  Check(again.TableDef.ColumnDefs().Count() == contents.TableDef.ColumnDefs().Count(),
        "the columns read back");
  Check(again.TableDef.ColumnDefs().RecordSize() == contents.TableDef.ColumnDefs().RecordSize(),
        "the record size reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::span<const uint8_t> block(data, size);
  lyravox::fuzz::AnswerEngineErrors([&] { ReadAt(block, 6); });
  lyravox::fuzz::AnswerEngineErrors([&] { ReadAt(block, 5); });
  return 0;
}
