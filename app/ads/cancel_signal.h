#pragma once

#include <chrono>

namespace lyravox {

// Ends the ad store's network waits early: raised once, when the program ends, and seen
// by every wait from then on, the one under way included. Any thread may raise it.
class TCancelSignal {
public:
  TCancelSignal();
  ~TCancelSignal();
  TCancelSignal(const TCancelSignal&) = delete;
  TCancelSignal& operator=(const TCancelSignal&) = delete;

  void Raise();
  bool Raised() const;
  // Readable once raised: a wait polls it beside what it waits for.
  int Descriptor() const { return FDescriptor; }

private:
  int FDescriptor;
};

}  // namespace lyravox
