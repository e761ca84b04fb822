/*
 * Draws a progress line on stderr that overwrites itself, but only when stderr is a terminal.
 * Update records the count and calls Draw at most once per redraw interval. Finish draws the last
 * state whatever the interval and ends the line. The destructor ends a line still open, so a
 * message printed after it starts on its own line.
 */
#include "tdbtool/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "tdbtool/output_format.h"

namespace lyravox {

namespace {

constexpr std::chrono::milliseconds kRedrawInterval{100};

}  // namespace

TTdbToolProgress::TTdbToolProgress(std::string label, int64_t total, TTdbToolProgressUnit unit)
    : FLabel(std::move(label)),
      FTotal(std::max<int64_t>(total, 0)),
      FUnit(unit),
      FEnabled(isatty(STDERR_FILENO) == 1) {}

TTdbToolProgress::~TTdbToolProgress() {
  if (FLineOpen) std::fputc('\n', stderr);
}

void TTdbToolProgress::Update(int64_t done) {
  FDone = done;
  if (!FEnabled) return;
  const auto now = std::chrono::steady_clock::now();
  // The first call always draws, since FDrawn is still false.
  if (FDrawn && now - FLastDraw < kRedrawInterval) return;
  FLastDraw = now;
  Draw();
}

void TTdbToolProgress::Finish() {
  if (!FEnabled) return;
  Draw();
  std::fputc('\n', stderr);
  FLineOpen = false;
}

void TTdbToolProgress::Draw() {
  const int64_t percent = FTotal == 0 ? 100 : std::min<int64_t>(100, FDone * 100 / FTotal);
  // When more is done than the announced total, the shown total grows with it, so the line never
  // reads "150 of 100"; percent is capped at 100 for the same reason.
  const int64_t total = std::max(FDone, FTotal);
  std::string line = FLabel + "  " + std::to_string(percent) + "%  " +
                     (FUnit == TTdbToolProgressUnit::Bytes
                          ? FormatBytes(FDone) + " of " + FormatBytes(total)
                          : std::to_string(FDone) + " of " + std::to_string(total) + (total == 1 ? " row" : " rows"));
  const size_t width = line.size();
  // The previous line may have been longer; blanks cover its rest.
  if (width < FLastWidth) line.append(FLastWidth - width, ' ');
  FLastWidth = width;
  // The carriage return moves back to the start of the line, so each draw overwrites the last.
  std::fputc('\r', stderr);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  FDrawn = true;
  FLineOpen = true;
}

}  // namespace lyravox
