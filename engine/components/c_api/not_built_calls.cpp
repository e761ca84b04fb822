// The calls of what this library does not contain: scripts and stored procedures, and
// transactions. Each answers its failure code with engine error 187 ("This feature is
// not supported: %s") stored, never as if it had done something.

#include "components/c_api/handle_calls.h"

// The C types of tdb.h are global; the engine's own of the same names live in lyravox.
namespace lx = lyravox;

namespace {

int32_t RefuseInSession(TdbSessHdl sessHdl, lx::TSessionNeed need, std::u16string_view what,
                        int32_t code = TDB_ERR_NOT_IN_THIS_CONTEXT) {
  return lx::SessionCall(sessHdl, need, lx::kCallFailed, [&](lx::TTdbLocalSession& session) -> int32_t {
    lx::RefuseNotBuilt(session.Services(), what);
    return code;
  });
}

constexpr std::u16string_view kNoScripts = u"scripts are not built into this library";
constexpr std::u16string_view kNoProcedures = u"stored procedures are not built into this library";
constexpr std::u16string_view kNoTransactions = u"transactions are not built into this engine";

}  // namespace

extern "C" {

int32_t TdbSessBeginTransaction(TdbSessHdl sessHdl) {
  return RefuseInSession(sessHdl, lx::TSessionNeed::Open, kNoTransactions, TDB_ERR_TRANSACTION);
}

int32_t TdbSessEndTransaction(TdbSessHdl sessHdl) {
  return RefuseInSession(sessHdl, lx::TSessionNeed::Open, kNoTransactions, TDB_ERR_TRANSACTION);
}

int32_t TdbSessCancelTransaction(TdbSessHdl sessHdl) {
  return RefuseInSession(sessHdl, lx::TSessionNeed::Open, kNoTransactions, TDB_ERR_TRANSACTION);
}

int32_t TdbSessTokenize(TdbSessHdl sessHdl, const TdbChar* text, TdbChar* buffer, int32_t maxLen) {
  (void)text, (void)buffer, (void)maxLen;
  return RefuseInSession(sessHdl, lx::TSessionNeed::Exists, kNoScripts);
}

int32_t TdbSessTokenizeSelection(TdbSessHdl sessHdl, const TdbChar* text, int32_t selStart, int32_t selLength,
                                 TdbChar* buffer, int32_t maxLen) {
  (void)text, (void)selStart, (void)selLength, (void)buffer, (void)maxLen;
  return RefuseInSession(sessHdl, lx::TSessionNeed::Exists, kNoScripts);
}

int32_t TdbSessCreateProcedure(TdbSessHdl sessHdl, const TdbChar* name, const TdbChar* text) {
  (void)name, (void)text;
  return RefuseInSession(sessHdl, lx::TSessionNeed::Open, kNoProcedures);
}

int32_t TdbSessDeleteProcedure(TdbSessHdl sessHdl, const TdbChar* name) {
  (void)name;
  return RefuseInSession(sessHdl, lx::TSessionNeed::Open, kNoProcedures);
}

int32_t TdbSessExecuteProcedure(TdbSessHdl sessHdl, const TdbChar* name) {
  (void)name;
  return RefuseInSession(sessHdl, lx::TSessionNeed::Open, kNoProcedures);
}

}  // extern "C"
