#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tdbtool/table_reader.h"

namespace lyravox {

// A field of a record as the tool shows it, in UTF-8: text and numbers in their text
// form, memo texts whole (line breaks as "\n"), blobs as "blob type T, N bytes".
// NULL, and a memo or blob field without a value, answer nothing.
std::optional<std::string> TdbToolFieldText(TTdbToolTable& table, const TTdbColumnDef& column,
                                            std::span<uint8_t> record);

// Memo texts come back with CR LF line breaks (a lone CR too); the tool's output uses
// "\n" throughout.
std::string WithLineFeeds(std::string_view text);

// The name of a table's encryption method as the tool shows it.
std::string TdbToolEncryptionName(TdwEncryptionMethod method);

// A field of a comma-separated line: quoted when it holds a comma, a quote or a line
// break, with its quotes doubled.
std::string CsvField(std::string_view text);

}  // namespace lyravox
