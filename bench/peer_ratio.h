#pragma once

// The rule of this folder: a benchmark is a comparison. Every case is registered twice,
// as "<case>/ours" and "<case>/peer", and the program ends with RunWithPeerRatios, which
// runs the benchmarks selected on the command line with the usual console output and
// then prints, per case, our CPU time per iteration over the peer's (below 1: we are
// faster).

namespace lyravox::bench {

// Returns the exit code for main: non-zero when an argument is not understood, a
// benchmark reported an error, nothing ran, or a case ran without its other half (a
// figure with nothing to compare it with is not a result).
int RunWithPeerRatios(int argc, char** argv);

}  // namespace lyravox::bench
