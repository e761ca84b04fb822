#include "platform/text/composition.h"

#include <unicode/unorm2.h>
#include <unicode/utypes.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace lyravox {
namespace {

[[noreturn]] void ThrowNormalizerError(UErrorCode status) {
  throw std::runtime_error(std::string("composing text failed: ") + u_errorName(status));
}

}  // namespace

std::u16string ComposeText(std::u16string_view text) {
  if (text.empty()) return {};
  // ICU counts in int32_t; engine texts (memos included) stay below that.
  if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::length_error("text too long to compose");
  }
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) ThrowNormalizerError(status);
  const auto length = static_cast<int32_t>(text.size());
  // Composed text is mostly shorter, but a few characters decompose for good (U+0958
  // becomes two code units): then the normalizer says how much room it needs.
  std::u16string composed(text.size(), u'\0');
  int32_t needed = unorm2_normalize(nfc, text.data(), length, composed.data(),
                                    static_cast<int32_t>(composed.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    composed.assign(static_cast<size_t>(needed), u'\0');
    needed = unorm2_normalize(nfc, text.data(), length, composed.data(), needed, &status);
  }
  if (U_FAILURE(status)) ThrowNormalizerError(status);
  composed.resize(static_cast<size_t>(needed));
  return composed;
}

}  // namespace lyravox
