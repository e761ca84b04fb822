#include "peer_ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lyravox::bench {
namespace {

constexpr std::string_view OursSuffix = "/ours";
constexpr std::string_view PeerSuffix = "/peer";

struct Side {
  double FNanoseconds = 0;  // sum over repetitions of CPU time per iteration
  int FRuns = 0;
  double Mean() const { return FNanoseconds / FRuns; }
};

struct Pair {
  Side FOurs;
  Side FPeer;
};

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The name without what Google Benchmark appends for how a case is timed (a case that
// counts the CPU time of every thread of the process, or wall time).
std::string CaseName(std::string name) {
  for (const std::string_view timing : {std::string_view("/process_time"), std::string_view("/real_time")})
    if (EndsWith(name, timing)) name.resize(name.size() - timing.size());
  return name;
}

// The console output as usual, plus a record of every measured run for the summary.
class PeerRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports) {
      if (run.run_type != Run::RT_Iteration) continue;  // aggregates repeat the runs
      if (run.error_occurred) {
        FFailed = true;
        continue;
      }
      const std::string name = CaseName(run.benchmark_name());
      const double nanoseconds =
          run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
      Side* side = nullptr;
      if (EndsWith(name, OursSuffix)) {
        side = &FPairs[name.substr(0, name.size() - OursSuffix.size())].FOurs;
      } else if (EndsWith(name, PeerSuffix)) {
        side = &FPairs[name.substr(0, name.size() - PeerSuffix.size())].FPeer;
      } else {
        std::fprintf(stderr, "benchmark %s is neither \"<case>/ours\" nor \"<case>/peer\"\n",
                     name.c_str());
        FFailed = true;
        continue;
      }
      side->FNanoseconds += nanoseconds;
      ++side->FRuns;
    }
  }

  // Prints the ratios; returns false when a case cannot be compared.
  bool PrintSummary() const {
    bool complete = !FPairs.empty();
    std::printf("\nours/peer (CPU time per iteration; below 1 means faster than the peer)\n");
    for (const auto& [name, pair] : FPairs) {
      if (pair.FOurs.FRuns == 0 || pair.FPeer.FRuns == 0) {
        std::printf("  %-32s missing its %s half\n", name.c_str(),
                    pair.FOurs.FRuns == 0 ? "ours" : "peer");
        complete = false;
        continue;
      }
      std::printf("  %-32s %6.2f   (ours %.0f ns, peer %.0f ns)\n", name.c_str(),
                  pair.FOurs.Mean() / pair.FPeer.Mean(), pair.FOurs.Mean(),
                  pair.FPeer.Mean());
    }
    if (FPairs.empty()) std::printf("  nothing ran\n");
    return complete && !FFailed;
  }

 private:
  std::map<std::string, Pair> FPairs;
  bool FFailed = false;
};

}  // namespace

int RunWithPeerRatios(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PeerRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.PrintSummary() ? 0 : 1;
}

}  // namespace lyravox::bench
