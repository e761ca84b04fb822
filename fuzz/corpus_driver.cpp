// Runs a fuzz target's entry point over saved inputs, without libFuzzer, so that the
// seed corpus is an ordinary test with any compiler. Each argument is a corpus folder
// (every regular file in it, in name order) or a single input file. A missing or empty
// folder fails: a corpus test that checks nothing must not pass.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool RunInput(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "cannot open " << path << '\n';
    return false;
  }
  const std::vector<char> content{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
  if (file.bad()) {
    std::cerr << "cannot read " << path << '\n';
    return false;
  }
  // A buffer of exactly the input's size, as libFuzzer passes it, so that the
  // sanitizers catch a target reading one byte too far.
  auto data = std::make_unique<uint8_t[]>(content.size());
  std::copy(content.begin(), content.end(), data.get());
  std::cout << "running " << path.string() << " (" << content.size() << " bytes)\n";
  LLVMFuzzerTestOneInput(data.get(), content.size());
  return true;
}

bool RunCorpus(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) return RunInput(path);
  if (!std::filesystem::is_directory(path, error)) {
    std::cerr << "corpus " << path << " does not exist\n";
    return false;
  }
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  if (error) {
    std::cerr << "cannot list " << path << ": " << error.message() << '\n';
    return false;
  }
  if (inputs.empty()) {
    std::cerr << "corpus " << path << " holds no input\n";
    return false;
  }
  std::sort(inputs.begin(), inputs.end());
  for (const auto& input : inputs) {
    if (!RunInput(input)) return false;
  }
  std::cout << inputs.size() << " inputs from " << path.string() << " passed\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " <corpus folder or input file>...\n";
    return 2;
  }
  for (int index = 1; index < argc; ++index) {
    if (!RunCorpus(argv[index])) return 1;
  }
  return 0;
}
