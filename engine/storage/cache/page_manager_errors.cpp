/*
 * Fills the page cache's message templates, answering the raw template when formatting fails.
 */
#include "storage/cache/page_manager_errors.h"

namespace lyravox {

std::u16string TdbPageManagerText(std::u16string_view pattern,
                                  std::initializer_list<TdbFormatArg> args) {
  return TdbFormat(pattern, args).value_or(std::u16string(pattern));
}

}  // namespace lyravox
