/*
 * Rethrows a captured exception to sort it by kind and records it in the session, so a caller's
 * catch-all can answer a negated code.
 */
#include "sql/statements/statement_errors.h"

#include "platform/text/utf16.h"
#include "tables/errors/engine_error.h"
#include "tables/errors/services.h"

namespace lyravox {

int16_t TdbRecordException(TTdbServices& services, std::exception_ptr exception) {
  try {
    std::rethrow_exception(exception);
  } catch (const ETdbEngine& error) {
    return services.SetLastError(error);
  } catch (const EdwException& error) {
    // Only engine errors keep their own code; every other kind is recorded under the unknown-error
    // code with its text.
    return services.SetLastError(kTdbUnknownErrorCode, error.Message());
  } catch (const std::exception& error) {
    return services.SetLastError(kTdbUnknownErrorCode, Utf8ToUtf16(error.what()));
  } catch (...) {
    return services.SetLastError(kTdbUnknownErrorCode, u"an exception of unknown kind");
  }
}

}  // namespace lyravox
