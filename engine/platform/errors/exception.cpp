/*
 * Keeps the UTF-16 message and builds its UTF-8 copy from it, since FMessage is declared first.
 */
#include "platform/errors/exception.h"

#include <utility>

#include "platform/text/utf16.h"

namespace lyravox {

EdwException::EdwException(std::u16string message)
    : FMessage(std::move(message)), FWhat(Utf16ToUtf8(FMessage)) {}

}  // namespace lyravox
