/*
 * Lets a test run a hook at named points in a table's writes; SetTdbFaultHook swaps the hook, and
 * TdbFaultPoint calls it when it is set.
 */
#include "tables/relations/fault_point.h"

namespace lyravox {
namespace {

TTdbFaultHook& Hook() {
  static TTdbFaultHook hook;
  return hook;
}

}  // namespace

void SetTdbFaultHook(TTdbFaultHook hook) { Hook() = std::move(hook); }

void TdbFaultPoint(std::u16string_view point) {
  if (const TTdbFaultHook& hook = Hook()) hook(point);
}

}  // namespace lyravox
