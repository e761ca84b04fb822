#pragma once

#include <string>
#include <string_view>

namespace lyravox {

// The upper case of a table password, as it is compared and stored in the password
// fields of older tables. Deliberately not the locale's case mapping: a stored password
// must compare the same on every machine and under every locale. It maps the letters of
// Basic Latin, Latin-1 and Latin Extended-A (every letter of code pages 1250 and 1252)
// to their simple upper case, and only where that upper case exists in the same code
// page, so that upper-casing never turns a storable character into "?". Everything
// else, "ß" among it, stays as it is; the length never changes.
std::u16string PasswordUpperCase(std::u16string_view text);

}  // namespace lyravox
