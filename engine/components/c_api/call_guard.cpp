/*
 * Records failures of exported calls as the session's last error and answers the codes for refused
 * calls; GuardCall hands any thrown exception to StoreCallException.
 */
#include "components/c_api/call_guard.h"

#include <string>

#include "components/c_api/include/lyravox/tdb.h"
#include "platform/text/utf16.h"
#include "tables/errors/message_numbers.h"

namespace lyravox {

void StoreCallException(TTdbServices* services, std::exception_ptr exception) noexcept {
  if (services == nullptr) return;
  // The inner try sorts the rethrown exception by type; the outer catch keeps the function
  // noexcept if storing the error itself throws.
  try {
    try {
      std::rethrow_exception(exception);
    } catch (const ETdbEngine& engineError) {
      // An engine error keeps its own number and arguments; every other kind becomes error 123
      // with its text.
      services->SetLastError(engineError);
    } catch (const EdwException& error) {
      services->SetLastError(kTdbErrorException, {error.Message()});
    } catch (const std::exception& error) {
      services->SetLastError(kTdbErrorException, {Utf8ToUtf16(error.what())});
    } catch (...) {
      services->SetLastError(kTdbErrorException, {std::u16string(u"unknown exception")});
    }
  } catch (...) {
    // Storing failed too (out of memory); the call still answers its code.
  }
}

int32_t RefuseNotBuilt(TTdbServices& services, std::u16string_view what) {
  services.SetLastError(kTdbErrorNotSupported, {std::u16string(what)});
  return TDB_ERR_NOT_IN_THIS_CONTEXT;
}

int32_t RefuseArgument(TTdbServices& services, std::u16string_view parameter) {
  services.SetLastError(kTdbErrorInvalidParameter, {std::u16string(parameter)});
  return TDB_ERR_ENGINE;
}

}  // namespace lyravox
