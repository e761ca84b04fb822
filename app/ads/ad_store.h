#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/ads/ad_filter.h"
#include "app/ads/ad_store_settings.h"
#include "app/ads/cancel_signal.h"
#include "app/ads/maria_connection.h"
#include "app/ads/maria_record.h"
#include "app/ads/maria_statement.h"

namespace lyravox {

// The ad store: the connection to the remote MySQL-protocol database and its two
// datasets, the schedule (tbl_Hdetes_sum, every row, ordered by AZON, narrowed by a
// local filter) and the content (tbl_Hdetes, the one row whose AZON is the current
// schedule row's). Ensure keeps them open and answers one flag, ready; the reading calls
// assume a ready store and throw EAdStoreError when the server fails them. The counts of
// displays and clicks never fail: what the server cannot take now is kept and sent again.
//
// Every call blocks while the network answers (each wait ends after two seconds), so
// the program makes them on a thread of its own, one at a time; only Cancel may come
// from another thread.
class TAdStore {
public:
  // probe answers whether the machine is online while no connection is open. Empty: a
  // TCP probe of the settings' probe host, or, when none is named, no probe at all: the
  // attempt to connect tells. An open connection is probed by a ping over it.
  explicit TAdStore(TAdStoreSettings settings, std::function<bool()> probe = {});
  ~TAdStore();
  TAdStore(const TAdStore&) = delete;
  TAdStore& operator=(const TAdStore&) = delete;

  // Makes sure the machine is online and the connection and both datasets are open,
  // opening what is closed, and answers the ready flag. Up to three probes: a first
  // that with a live connection and open datasets decides alone, a second before
  // opening anything, a last for the final answer. A connection whose server no longer
  // answers is closed and opened anew. A ready store then sends the counts it keeps.
  // Every failure only makes the flag false. Unconfigured (no host), closed or
  // cancelled: false at once, without a probe.
  bool Ensure();
  // The same, then setAdBoxVisible(flag).
  bool Ensure(const std::function<void(bool)>& setAdBoxVisible);
  // The flag as the last ensure left it, or false once a read lost the server since;
  // false before the first.
  bool Ready() const { return FReady; }

  // The schedule's local filter (TAdFilter's syntax), switched on and applied to the
  // rows read; the cursor goes to the first matching row.
  void ApplyFilter(const QString& text);
  // Re-reads the schedule's rows from the server and applies the filter; the cursor
  // goes to the first matching row and the content follows it.
  void Refresh();
  // The number of rows the filter lets through.
  int RecordCount() const;
  void First();
  // Moves the cursor by rows, stopping at the first or the last row.
  void MoveBy(int rows);

  // The current schedule row, and its content row (read from the server when the
  // cursor has moved since). With no current row, or no content row for it, every
  // column reads NULL.
  const TMariaRecord& Schedule() const;
  const TMariaRecord& Content();

  // MEGJELENITVE + 1 for the current schedule row.
  void CountDisplay();
  // KLIKKELVE + 1 and HATRALEVOKLIKK - 1 for the schedule row of azon: the ad the popup
  // shows, which need not be the current row any more once a banner rotation has run
  // while the popup was open. Also while the store is not ready.
  //
  // A count goes to the server at once when the connection is open, else with the next
  // ready ensure, in the order the counts were made. Each is one transaction that adds
  // on the server (X = X + 1), so two programs counting the same ad lose nothing, and
  // one whose commit did not happen is sent again, so none is lost or made twice. The
  // counted row is read again and keeps its place even when it no longer matches the
  // filter, until the next refresh.
  void CountClick(qint64 azon);
  // Counts made and not yet on the server.
  size_t PendingCounts() const { return FPendingCounts.size(); }

  // From any thread: ends the wait under way and every later one at once, for good.
  // The store answers "not ready" from then on and opens nothing.
  void Cancel() { FCancel.Raise(); }
  // Closes the content, then the schedule, then the connection, for good.
  void Close();

private:
  struct TStatements;
  enum class TCountKind { Display, Click };
  struct TPendingCount {
    qint64 Azon;
    TCountKind Kind;
  };
  enum class TCountOutcome { Counted, NotCounted, Unknown };

  void EnsureSteps();
  bool Probe();
  bool DatasetsOpen() const;
  void OpenConnection();
  void OpenSchedule();
  void OpenContent();
  void CloseConnection();
  // Runs a call that talks to the server; when the server's answer was lost, the
  // connection is closed (the next ensure opens a new one) and the store is not ready.
  template <class Call>
  auto Talk(Call&& call) -> decltype(call());
  void RequireSchedule() const;
  void ApplyFilterToRows();
  void ReplaceScheduleRow(qint64 azon);
  qint64 CurrentAzon() const;
  void QueueCount(TPendingCount count);
  void SendCounts();
  TCountOutcome Send(const TPendingCount& count);
  void RollBack();

  TAdStoreSettings FSettings;
  std::function<bool()> FProbe;
  TCancelSignal FCancel;
  bool FReady = false;
  bool FClosed = false;

  std::unique_ptr<TMariaConnection> FConnection;
  std::unique_ptr<TStatements> FStatements;

  bool FScheduleOpen = false;
  std::vector<TMariaRecord> FScheduleRows;
  std::optional<TAdFilter> FFilter;
  std::vector<size_t> FVisible;  // indices into FScheduleRows that the filter lets through
  size_t FCursor = 0;            // index into FVisible
  TMariaRecord FNoScheduleRow;

  bool FContentOpen = false;
  std::optional<TMariaRecord> FContent;  // of the current row; nothing: not read yet

  std::deque<TPendingCount> FPendingCounts;
};

}  // namespace lyravox
