/*
 * Makes a uniquely named directory under TMPDIR, or /tmp when TMPDIR is unset or empty, and
 * deletes it with everything in it when the object is destroyed. Files inside are named with
 * operator/, which joins the path and a name with a slash; Write, Read and Exists all go through
 * it.
 */
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace lyravox {

// A private directory under the temporary directory, removed with everything in it
// when the test ends.
class ScratchDirectory {
public:
  ScratchDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/lyravox-test-XXXXXX";
    // When mkdtemp fails, the test is marked failed but carries on, and FPath keeps the pattern
    // with its XXXXXX unreplaced.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make " << pattern;
    FPath = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    // Gives the owner full rights on the directory itself first, so a test that removed them
    // cannot block remove_all. Errors from both calls are ignored.
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(FPath, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return FPath + "/" + name; }

  void Write(const std::string& name, const std::string& content) const {
    std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
    out << content;
  }
  // A file that does not exist reads as an empty string.
  std::string Read(const std::string& name) const {
    std::ifstream in(*this / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // lstat does not follow links, so a dangling link still counts as existing.
  bool Exists(const std::string& name) const {
    struct stat status {};
    return lstat((*this / name).c_str(), &status) == 0;
  }

private:
  std::string FPath;
};

}  // namespace lyravox
