// The guard of every call: what is thrown inside a call becomes the call's code with
// the reason stored, and never leaves the call.

#include "components/c_api/call_guard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "platform/text/utf16.h"
#include "tables/errors/message_numbers.h"

namespace lyravox::test {
namespace {

TEST(CallGuard, StoresWhatIsThrownAndAnswersTheFailureCode) {
  struct Case {
    const char* name;
    std::function<int32_t()> work;
    int16_t storedCode;
    std::u16string storedMessage;
  };
  const std::vector<Case> cases = {
      {"engine error", []() -> int32_t { throw ETdbEngine(kTdbErrorFileNotFound, {u"/x"}); },
       kTdbErrorFileNotFound, ETdbEngine(kTdbErrorFileNotFound, {u"/x"}).Message()},
      {"standard exception", []() -> int32_t { throw std::runtime_error("boom"); }, kTdbErrorException,
       u"Exception: boom"},
      {"out of memory", []() -> int32_t { throw std::bad_alloc(); }, kTdbErrorException,
       u"Exception: std::bad_alloc"},
      {"anything", []() -> int32_t { throw 17; }, kTdbErrorException, u"Exception: unknown exception"},
  };
  for (const Case& c : cases) {
    TTdbServices services(1);
    services.SetLastError(kTdbErrorTableLocked);
    EXPECT_EQ(GuardCall(&services, -102, c.work), -102) << c.name;
    EXPECT_EQ(services.LastErrorCode(), c.storedCode) << c.name;
    EXPECT_EQ(services.LastErrorMsg(), c.storedMessage) << c.name << ": " << Utf16ToUtf8(services.LastErrorMsg());
  }
}

TEST(CallGuard, ClearsTheLastErrorBeforeTheWork) {
  TTdbServices services(1);
  services.SetLastError(kTdbErrorTableLocked);
  EXPECT_EQ(GuardCall(&services, -102, [&] { return services.LastErrorCode() == 0 ? 5 : -1; }), 5);
  EXPECT_EQ(services.LastErrorCode(), 0);
  // Without services, a throw still ends in the code.
  EXPECT_EQ(GuardCall(nullptr, -105, []() -> int32_t { throw std::logic_error("x"); }), -105);
}

}  // namespace
}  // namespace lyravox::test
