#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/ads/ad_filter.h"
#include "app/ads/ad_store_settings.h"
#include "app/ads/maria_connection.h"
#include "app/ads/maria_record.h"
#include "app/ads/maria_statement.h"
#include "app/ads/responsive_worker.h"

namespace lyravox {

// The ad store: the connection to the remote MySQL-protocol database and its two
// datasets, the schedule (tbl_Hdetes_sum, every row, ordered by AZON, narrowed by a
// local filter) and the content (tbl_Hdetes, the one row whose AZON is the current
// schedule row's). Ensure keeps them open and answers one flag, ready; everything else
// assumes a ready store and throws EAdStoreError when the server fails it, for the
// window layer to show.
//
// Main thread only. Ensure's blocking part (probes, ping, connect, the schedule's first
// read) runs on a worker while the window keeps serving events; a call made from such
// an event first waits for that worker to end, just as it would have waited for an
// ensure run in place. Busy() lets a timer skip its turn instead.
class TAdStore {
public:
  // probe answers whether the machine is online; it runs on the worker thread. Empty:
  // a TCP probe of the settings' probe host and port (ProbeTcp).
  explicit TAdStore(TAdStoreSettings settings, std::function<bool()> probe = {});
  ~TAdStore();
  TAdStore(const TAdStore&) = delete;
  TAdStore& operator=(const TAdStore&) = delete;

  // Makes sure the machine is online and the connection and both datasets are open,
  // opening what is closed, and answers the ready flag. Up to three probes: a first
  // that with a live connection and open datasets decides alone, a second before
  // opening anything, a last for the final answer. A connection whose server no longer
  // answers counts as closed and is opened anew. Every failure only makes the flag
  // false. Unconfigured (no host) or closed: false at once, without a probe.
  bool Ensure();
  // The same, then setAdBoxVisible(flag).
  bool Ensure(const std::function<void(bool)>& setAdBoxVisible);
  // The flag as the last ensure left it; false before the first.
  bool Ready();
  // Whether an ensure's worker is running (only ever true inside an event served
  // during an ensure).
  bool Busy() const { return FWorker.Running(); }

  // The schedule's local filter (TAdFilter's syntax), switched on and applied to the
  // rows read; the cursor goes to the first matching row.
  void ApplyFilter(const QString& text);
  // Re-reads the schedule's rows from the server and applies the filter; the cursor
  // goes to the first matching row and the content follows it.
  void Refresh();
  // The number of rows the filter lets through.
  int RecordCount();
  void First();
  // Moves the cursor by rows, stopping at the first or the last row.
  void MoveBy(int rows);

  // The current schedule row, and its content row (read from the server when the
  // cursor has moved since). With no current row, or no content row for it, every
  // column reads NULL.
  const TMariaRecord& Schedule();
  const TMariaRecord& Content();

  // MEGJELENITVE + 1 on the current schedule row.
  void CountDisplay();
  // KLIKKELVE + 1 and HATRALEVOKLIKK - 1 on the schedule row of azon: the ad the popup
  // shows, which need not be the current row any more once a banner rotation has run
  // while the popup was open.
  //
  // Both count on the server in one statement (X = X + 1) and then re-read the row, so
  // two programs counting the same ad at once cannot lose a count. The row keeps its
  // place even when it no longer matches the filter, until the next refresh.
  void CountClick(qint64 azon);

  // Closes the content, then the schedule, then the connection, for good: an ensure
  // still under way when the program ends cannot open them again.
  void Close();

private:
  struct TStatements;

  void EnsureSteps();
  bool ConnectionOpen();
  bool DatasetsOpen() const;
  void OpenConnection();
  void OpenSchedule();
  void OpenContent();
  void CloseConnection();
  void RequireSchedule() const;
  void ApplyFilterToRows();
  void ReplaceScheduleRow(qint64 azon);
  qint64 CurrentAzon() const;

  TAdStoreSettings FSettings;
  std::function<bool()> FProbe;
  TResponsiveWorker FWorker;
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
};

}  // namespace lyravox
