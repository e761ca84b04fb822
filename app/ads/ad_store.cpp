#include "app/ads/ad_store.h"

#include <arpa/inet.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "app/ads/ad_store_error.h"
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
  if (!FProbe) {
    FProbe = [host = FSettings.ProbeHost, port = FSettings.ProbePort] {
      return ProbeTcp(host, port);
    };
  }
}

TAdStore::~TAdStore() { FWorker.Wait(); }

bool TAdStore::Ensure() {
  FWorker.Wait();
  FReady = false;
  if (!FSettings.Configured() || FClosed) return false;
  FWorker.Run([this] { EnsureSteps(); });
  return FReady;
}

bool TAdStore::Ensure(const std::function<void(bool)>& setAdBoxVisible) {
  const bool ready = Ensure();
  setAdBoxVisible(ready);
  return ready;
}

bool TAdStore::Ready() {
  FWorker.Wait();
  return FReady;
}

// Runs on the worker: nothing here may reach the window.
void TAdStore::EnsureSteps() {
  const auto probe = [this] {
    try {
      return FProbe();
    } catch (...) {
      return false;
    }
  };
  if (!(probe() && ConnectionOpen() && DatasetsOpen()) && probe()) {
    try {
      if (!ConnectionOpen()) OpenConnection();
      if (!FScheduleOpen) OpenSchedule();
      if (!FContentOpen) {
        try {
          OpenContent();
        } catch (...) {
          // The content's own failure is ignored here; the final check below sees it.
        }
      }
    } catch (...) {
      // A refused login, a missing table: the final check below answers false.
    }
  }
  FReady = probe() && ConnectionOpen() && DatasetsOpen();
}

bool TAdStore::ConnectionOpen() {
  if (!FConnection) return false;
  if (FConnection->Alive()) return true;
  CloseConnection();
  return false;
}

bool TAdStore::DatasetsOpen() const { return FScheduleOpen && FContentOpen; }

void TAdStore::OpenConnection() {
  // Looked up here, with a time-out, because the client's own look-up has none.
  const std::optional<in_addr> address = ResolveIPv4(FSettings.Host, kProbeTimeout);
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
  FWorker.Wait();
  CloseConnection();
  FClosed = true;
  FReady = false;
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
  FWorker.Wait();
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
  FWorker.Wait();
  RequireSchedule();
  std::vector<TMariaRecord> rows = FStatements->SelectSchedule->Execute();
  std::swap(FScheduleRows, rows);
  try {
    ApplyFilterToRows();
  } catch (...) {
    std::swap(FScheduleRows, rows);
    throw;
  }
}

int TAdStore::RecordCount() {
  FWorker.Wait();
  RequireSchedule();
  return static_cast<int>(FVisible.size());
}

void TAdStore::First() {
  FWorker.Wait();
  RequireSchedule();
  if (FCursor == 0) return;
  FCursor = 0;
  FContent.reset();
}

void TAdStore::MoveBy(int rows) {
  FWorker.Wait();
  RequireSchedule();
  if (FVisible.empty()) return;
  const long long target =
      std::clamp<long long>(static_cast<long long>(FCursor) + rows, 0,
                            static_cast<long long>(FVisible.size()) - 1);
  if (static_cast<size_t>(target) == FCursor) return;
  FCursor = static_cast<size_t>(target);
  FContent.reset();
}

const TMariaRecord& TAdStore::Schedule() {
  FWorker.Wait();
  RequireSchedule();
  return FVisible.empty() ? FNoScheduleRow : FScheduleRows[FVisible[FCursor]];
}

qint64 TAdStore::CurrentAzon() const {
  if (FVisible.empty()) throw EAdStoreError("the ad schedule has no current row");
  return FScheduleRows[FVisible[FCursor]].Integer(u"AZON");
}

const TMariaRecord& TAdStore::Content() {
  FWorker.Wait();
  if (!FContentOpen) throw EAdStoreError("the ad content is not open");
  if (!FContent) {
    TMariaStatement& select = *FStatements->SelectContent;
    std::vector<TMariaRecord> rows;
    if (!FVisible.empty()) rows = select.Execute({CurrentAzon()});
    FContent = rows.empty() ? TMariaRecord(select.Columns(), {}) : std::move(rows.front());
  }
  return *FContent;
}

void TAdStore::CountDisplay() {
  FWorker.Wait();
  RequireSchedule();
  const qint64 azon = CurrentAzon();
  FStatements->CountDisplay->Execute({azon});
  ReplaceScheduleRow(azon);
}

void TAdStore::CountClick(qint64 azon) {
  FWorker.Wait();
  RequireSchedule();
  FStatements->CountClick->Execute({azon});
  ReplaceScheduleRow(azon);
}

void TAdStore::ReplaceScheduleRow(qint64 azon) {
  std::vector<TMariaRecord> rows = FStatements->SelectScheduleRow->Execute({azon});
  if (rows.empty())
    throw EAdStoreError("ad " + std::to_string(azon) + " is no longer in the ad store");
  for (TMariaRecord& row : FScheduleRows) {
    if (row.Integer(u"AZON") == azon) {
      row = std::move(rows.front());
      break;
    }
  }
}

}  // namespace lyravox
