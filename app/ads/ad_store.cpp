#include "app/ads/ad_store.h"

#include <arpa/inet.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "app/ads/ad_store_error.h"
#include "app/ads/ads_log.h"
#include "app/ads/connectivity_probe.h"
#include "app/ads/ipv4_resolver.h"

namespace lyravox {
namespace {

// Fixed statement texts; the only values the store sends (AZON) travel as parameters.
constexpr std::string_view kScheduleRows =
    "SELECT AZON, DATKEZD, DATVEG, NAPIMEGJKEZDTIME, NAPIMEGJVEGETIME, TIP, VASARNAP, HETFO, "
    "KEDD, SZERDA, CSUTORTOK, PENTEK, SZOMBAT, HATRALEVOKLIKK, MEGJELENITVE, KLIKKELVE "
    "FROM tbl_Hdetes_sum";
constexpr const char* kSelectContent =
    "SELECT AZON, CIM, SORA, SORB, SORC, LINK, KEP, AMEGJELEN, BMEGJELEN, CMEGJELEN "
    "FROM tbl_Hdetes WHERE AZON = ? ORDER BY AZON";
constexpr const char* kCountDisplay =
    "UPDATE tbl_Hdetes_sum SET MEGJELENITVE = COALESCE(MEGJELENITVE, 0) + 1 WHERE AZON = ?";
constexpr const char* kCountClick =
    "UPDATE tbl_Hdetes_sum SET KLIKKELVE = COALESCE(KLIKKELVE, 0) + 1, "
    "HATRALEVOKLIKK = COALESCE(HATRALEVOKLIKK, 0) - 1 WHERE AZON = ?";

}  // namespace

// Prepared once per connection and dropped with it.
struct TAdStore::TStatements {
  std::unique_ptr<TMariaStatement> SelectSchedule;
  std::unique_ptr<TMariaStatement> SelectScheduleRow;
  std::unique_ptr<TMariaStatement> CountDisplay;
  std::unique_ptr<TMariaStatement> CountClick;
  std::unique_ptr<TMariaStatement> SelectContent;
};

TAdStore::TAdStore(TAdStoreSettings settings, std::function<bool()> probe)
    : FSettings(std::move(settings)), FProbe(std::move(probe)) {
  // Knocking at the ad store's own port would leave a handshake unfinished there each
  // time, which the server counts against the client's address until it blocks it.
  if (!FProbe && !FSettings.ProbeHost.empty()) {
    FProbe = [this] { return ProbeTcp(FSettings.ProbeHost, FSettings.ProbePort, &FCancel); };
  }
}

TAdStore::~TAdStore() = default;

bool TAdStore::Ensure() {
  FReady = false;
  if (!FSettings.Configured() || FClosed || FCancel.Raised()) return false;
  EnsureSteps();
  if (FReady) SendCounts();
  return FReady;
}

bool TAdStore::Ensure(const std::function<void(bool)>& setAdBoxVisible) {
  const bool ready = Ensure();
  setAdBoxVisible(ready);
  return ready;
}

void TAdStore::EnsureSteps() {
  if (!(Probe() && FConnection && DatasetsOpen()) && Probe()) {
    try {
      if (!FConnection) OpenConnection();
      if (!FScheduleOpen) OpenSchedule();
      if (!FContentOpen) {
        try {
          OpenContent();
        } catch (const EAdStoreError& error) {
          // The content's own failure is ignored here; the final check below sees it.
          qCDebug(AdsLog) << "the ad content does not open:" << error.what();
        }
      }
    } catch (const EAdStoreError& error) {
      // A refused login, a missing table: the final check below answers false.
      qCDebug(AdsLog) << "the ad store does not open:" << error.what();
    }
  }
  FReady = Probe() && FConnection && DatasetsOpen();
}

bool TAdStore::Probe() {
  if (FCancel.Raised()) return false;
  if (FConnection) {
    if (FConnection->Alive()) return true;
    qCDebug(AdsLog) << "the ad store no longer answers";
    CloseConnection();
    return false;
  }
  if (!FProbe) return true;
  try {
    return FProbe();
  } catch (...) {
    return false;
  }
}

bool TAdStore::DatasetsOpen() const { return FScheduleOpen && FContentOpen; }

void TAdStore::OpenConnection() {
  // Looked up here, with a time-out, because the client's own look-up has none.
  const std::optional<in_addr> address = ResolveIPv4(FSettings.Host, kProbeTimeout, &FCancel);
  if (!address) throw EAdStoreError("the ad store host " + FSettings.Host + " is not found");
  char dotted[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &*address, dotted, sizeof dotted);
  FConnection = std::make_unique<TMariaConnection>(dotted, FSettings.Port, FSettings.User,
                                                   FSettings.Password, FSettings.Database);
  FStatements = std::make_unique<TStatements>();
}

void TAdStore::OpenSchedule() {
  MYSQL* handle = FConnection->Handle();
  FStatements->SelectSchedule =
      std::make_unique<TMariaStatement>(handle, std::string(kScheduleRows) + " ORDER BY AZON");
  FStatements->SelectScheduleRow =
      std::make_unique<TMariaStatement>(handle, std::string(kScheduleRows) + " WHERE AZON = ?");
  FStatements->CountDisplay = std::make_unique<TMariaStatement>(handle, kCountDisplay);
  FStatements->CountClick = std::make_unique<TMariaStatement>(handle, kCountClick);
  FScheduleRows = FStatements->SelectSchedule->Execute();
  FNoScheduleRow = TMariaRecord(FStatements->SelectSchedule->Columns(), {});
  FScheduleOpen = true;
  ApplyFilterToRows();
}

void TAdStore::OpenContent() {
  FStatements->SelectContent =
      std::make_unique<TMariaStatement>(FConnection->Handle(), kSelectContent);
  FContent.reset();
  FContentOpen = true;
}

void TAdStore::CloseConnection() {
  FReady = false;
  FContentOpen = false;
  FContent.reset();
  FScheduleOpen = false;
  FScheduleRows.clear();
  FVisible.clear();
  FCursor = 0;
  FStatements.reset();
  FConnection.reset();
}

void TAdStore::Close() {
  if (!FPendingCounts.empty())
    qCDebug(AdsLog) << FPendingCounts.size() << "counts never reached the ad store";
  CloseConnection();
  FClosed = true;
}

template <class Call>
auto TAdStore::Talk(Call&& call) -> decltype(call()) {
  try {
    return call();
  } catch (const EAdStoreError& error) {
    qCDebug(AdsLog) << "the ad store failed:" << error.what();
    if (!error.ServerRefused()) CloseConnection();
    throw;
  }
}

void TAdStore::RequireSchedule() const {
  if (!FScheduleOpen) throw EAdStoreError("the ad schedule is not open");
}

void TAdStore::ApplyFilterToRows() {
  std::vector<size_t> visible;
  for (size_t i = 0; i < FScheduleRows.size(); ++i)
    if (!FFilter || FFilter->Matches(FScheduleRows[i])) visible.push_back(i);
  FVisible = std::move(visible);
  FCursor = 0;
  FContent.reset();
}

void TAdStore::ApplyFilter(const QString& text) {
  RequireSchedule();
  TAdFilter filter(text);
  for (const QString& column : filter.Columns()) {
    if (!FNoScheduleRow.HasColumn(column))
      throw EAdStoreError("the ad schedule has no column " + column.toStdString());
  }
  std::optional<TAdFilter> previous = std::move(FFilter);
  FFilter = std::move(filter);
  try {
    ApplyFilterToRows();
  } catch (...) {
    FFilter = std::move(previous);
    throw;
  }
}

void TAdStore::Refresh() {
  RequireSchedule();
  std::vector<TMariaRecord> rows = Talk([&] { return FStatements->SelectSchedule->Execute(); });
  std::swap(FScheduleRows, rows);
  try {
    ApplyFilterToRows();
  } catch (...) {
    std::swap(FScheduleRows, rows);
    throw;
  }
}

int TAdStore::RecordCount() const {
  RequireSchedule();
  return static_cast<int>(FVisible.size());
}

void TAdStore::First() {
  RequireSchedule();
  if (FCursor == 0) return;
  FCursor = 0;
  FContent.reset();
}

void TAdStore::MoveBy(int rows) {
  RequireSchedule();
  if (FVisible.empty()) return;
  const long long target =
      std::clamp<long long>(static_cast<long long>(FCursor) + rows, 0,
                            static_cast<long long>(FVisible.size()) - 1);
  if (static_cast<size_t>(target) == FCursor) return;
  FCursor = static_cast<size_t>(target);
  FContent.reset();
}

const TMariaRecord& TAdStore::Schedule() const {
  RequireSchedule();
  return FVisible.empty() ? FNoScheduleRow : FScheduleRows[FVisible[FCursor]];
}

qint64 TAdStore::CurrentAzon() const {
  if (FVisible.empty()) throw EAdStoreError("the ad schedule has no current row");
  return FScheduleRows[FVisible[FCursor]].Integer(u"AZON");
}

const TMariaRecord& TAdStore::Content() {
  if (!FContentOpen) throw EAdStoreError("the ad content is not open");
  if (!FContent) {
    TMariaStatement& select = *FStatements->SelectContent;
    std::vector<TMariaRecord> rows;
    if (!FVisible.empty()) rows = Talk([&] { return select.Execute({CurrentAzon()}); });
    FContent = rows.empty() ? TMariaRecord(select.Columns(), {}) : std::move(rows.front());
  }
  return *FContent;
}

void TAdStore::CountDisplay() {
  RequireSchedule();
  QueueCount({CurrentAzon(), TCountKind::Display});
}

void TAdStore::CountClick(qint64 azon) { QueueCount({azon, TCountKind::Click}); }

void TAdStore::QueueCount(TPendingCount count) {
  FPendingCounts.push_back(count);
  SendCounts();
}

void TAdStore::SendCounts() {
  while (!FPendingCounts.empty() && FScheduleOpen && !FCancel.Raised()) {
    const TPendingCount count = FPendingCounts.front();
    const TCountOutcome outcome = Send(count);
    const char* kind = count.Kind == TCountKind::Display ? "display of ad" : "click on ad";
    if (outcome == TCountOutcome::NotCounted) {
      qCDebug(AdsLog) << kind << count.Azon << "kept for later;" << FPendingCounts.size()
                      << "counts wait";
      return;
    }
    FPendingCounts.pop_front();
    if (outcome == TCountOutcome::Unknown) {
      // The answer to the commit was lost. The server made it before the connection
      // broke, or it is frozen with the commit waiting in its socket and makes it when it
      // goes on, so the count is taken as made: sent again, it could count twice. A server
      // killed between taking the commit in and making it loses the count, and so does one
      // that held the commit behind a lock and drops it on finding the client gone.
      qCDebug(AdsLog) << kind << count.Azon << "sent, its commit unanswered";
      CloseConnection();
      return;
    }
    qCDebug(AdsLog) << kind << count.Azon << "counted";
    try {
      ReplaceScheduleRow(count.Azon);
    } catch (const EAdStoreError&) {
      // The row is read again with the next refresh.
    }
  }
}

TAdStore::TCountOutcome TAdStore::Send(const TPendingCount& count) {
  TMariaStatement& update =
      count.Kind == TCountKind::Display ? *FStatements->CountDisplay : *FStatements->CountClick;
  try {
    FConnection->Run("START TRANSACTION");
    update.Execute({count.Azon});
  } catch (const EAdStoreError& error) {
    // Nothing was committed. A refusal is rolled back here; a connection that broke is
    // closed, and the server rolls back whatever it still finishes of it once it finds
    // the connection gone.
    qCDebug(AdsLog) << "the ad store failed a count:" << error.what();
    if (error.ServerRefused()) {
      RollBack();
    } else {
      CloseConnection();
    }
    return TCountOutcome::NotCounted;
  }
  try {
    FConnection->Run("COMMIT");
    return TCountOutcome::Counted;
  } catch (const EAdStoreError& error) {
    qCDebug(AdsLog) << "the ad store failed a commit:" << error.what();
    if (!error.ServerRefused()) return TCountOutcome::Unknown;
    RollBack();
    return TCountOutcome::NotCounted;
  }
}

void TAdStore::RollBack() {
  try {
    FConnection->Run("ROLLBACK");
  } catch (const EAdStoreError&) {
    CloseConnection();
  }
}

void TAdStore::ReplaceScheduleRow(qint64 azon) {
  std::vector<TMariaRecord> rows =
      Talk([&] { return FStatements->SelectScheduleRow->Execute({azon}); });
  if (rows.empty()) return;
  for (TMariaRecord& row : FScheduleRows) {
    if (row.Integer(u"AZON") == azon) {
      row = std::move(rows.front());
      break;
    }
  }
}

}  // namespace lyravox
