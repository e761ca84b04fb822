#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace lyravox {

// What a progress line counts.
enum class TTdbToolProgressUnit { Bytes, Rows };

// How far a long copy got, shown on one line of stderr that is redrawn in place: the
// label, the percentage and the bytes (or rows). Only a terminal gets it; when stderr
// goes to a file or a pipe nothing is written, so logs and scripts see only real
// messages.
class TTdbToolProgress {
public:
  TTdbToolProgress(std::string label, int64_t total, TTdbToolProgressUnit unit = TTdbToolProgressUnit::Bytes);
  // A line left drawn by a failed copy is ended, so that the error gets a line of its own.
  ~TTdbToolProgress();
  TTdbToolProgress(const TTdbToolProgress&) = delete;
  TTdbToolProgress& operator=(const TTdbToolProgress&) = delete;

  // Redraws at most about ten times a second; cheap to call for every piece.
  void Update(int64_t done);
  // Draws the final state and ends the line.
  void Finish();

private:
  void Draw();

  std::string FLabel;
  int64_t FTotal;
  TTdbToolProgressUnit FUnit;
  int64_t FDone = 0;
  bool FEnabled;
  bool FDrawn = false;
  bool FLineOpen = false;
  size_t FLastWidth = 0;
  std::chrono::steady_clock::time_point FLastDraw;
};

}  // namespace lyravox
