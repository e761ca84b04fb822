#pragma once

// Names and kinds of index files. A level-6 index of table T named I lives in
// "T!I.tdbi", levels 4 and 5 in "T!I.ind"; below level 4 the index name is the file
// name (".ind" appended when it has no extension, ".$$i" for tables whose name begins
// with "~").

#include <cstdint>
#include <string>
#include <string_view>

namespace lyravox {

enum class TTdbIndexKind : uint8_t { tikUnknown, tikUser, tikTemporary, tikAdl, tikConstraint };

std::u16string IndexFileName(std::u16string_view tableName, std::u16string_view indexName,
                             uint16_t level);
TTdbIndexKind IndexKindOf(std::u16string_view indexName, uint16_t level);
// The name of temporary index `number` (1 to 99): "tmp001" above level 3, else
// "<table file name>.$01".
std::u16string TemporaryIndexName(std::u16string_view tableFileName, int number, uint16_t level);
// Whether `fileName`, without a ".ind" or ".tdbi" extension (any case), is `indexName`,
// ignoring case.
bool IsSameIndexName(std::u16string_view indexName, std::u16string_view fileName);

}  // namespace lyravox
