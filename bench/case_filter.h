#pragma once

// Which cases the command line's --benchmark_filter selects, known before any data is
// built: a program whose databases take long to fill makes only those that a selected
// case uses. The filter is read as Google Benchmark reads it: an extended regular
// expression searched in "<case>/ours" and "<case>/peer", "all" or none for every case,
// a leading '-' for every case it does not match.

#include <regex>
#include <string>
#include <string_view>

namespace lyravox::bench {

class TCaseFilter {
public:
  TCaseFilter(int argc, char** argv) {
    constexpr std::string_view option = "--benchmark_filter=";
    for (int i = 1; i < argc; ++i) {
      const std::string_view argument = argv[i];
      if (argument.substr(0, option.size()) == option) FPattern = argument.substr(option.size());
    }
    if (!FPattern.empty() && FPattern.front() == '-') {
      FNegative = true;
      FPattern.erase(0, 1);
    }
    if (FPattern.empty() || FPattern == "all") FPattern = ".";
    FRegex = std::regex(FPattern, std::regex::extended);
  }

  // Whether either half of the case runs.
  bool Selects(const std::string& caseName) const {
    for (const char* half : {"/ours", "/peer"}) {
      if (std::regex_search(caseName + half, FRegex) != FNegative) return true;
    }
    return false;
  }

private:
  std::string FPattern;
  bool FNegative = false;
  std::regex FRegex;
};

}  // namespace lyravox::bench
