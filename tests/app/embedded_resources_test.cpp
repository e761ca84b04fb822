/*
 * Checks the lookup and registration of named byte resources. Resources built into the test
 * program must match their fixture files byte for byte, and names that were never registered find
 * nothing, even with a trailing space or when empty. A run-time registration hands back the
 * caller's own bytes, while a second registration under the same name fails and leaves the name
 * unfindable. A range whose end comes before its begin is refused. A last test reads the program
 * headers through dl_iterate_phdr to check that the loader was given a non-executable stack.
 */
#include "app/startup/embedded_resources.h"

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lyravox {
namespace {

// Reads the whole file as raw bytes. A file that cannot be opened records only a non-fatal failure
// and yields an empty vector, which the caller rejects with its own emptiness check.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The test program embeds both fixtures (tests/CMakeLists.txt).
TEST(EmbeddedResources, CarryTheFilesByteForByte) {
  const struct {
    std::u16string_view name;
    const char* file;
  } cases[] = {
      {u"Resource_1", "one_member.tdbd"},
      {u"NewContainer", "new_container.tdbd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> expected =
        ReadBytes(std::filesystem::path(LYRAVOX_APP_FIXTURES) / c.file);
    // Guards against an unreadable fixture, which would otherwise only be compared as an empty
    // vector.
    ASSERT_FALSE(expected.empty());
    const auto resource = FindEmbeddedResource(c.name);
    ASSERT_TRUE(resource.has_value());
    EXPECT_TRUE(std::ranges::equal(*resource, expected))
        << "embedded " << resource->size() << " bytes, file has " << expected.size();
  }
}

TEST(EmbeddedResources, UnregisteredNamesAreMissing) {
  for (std::u16string_view name : {u"Resource_2", u"Resource_1 ", u""}) {
    EXPECT_FALSE(FindEmbeddedResource(name).has_value());
  }
}

TEST(EmbeddedResources, RegistersAtRunTimeAndRefusesANameTwice) {
  static const std::array<uint8_t, 3> first = {1, 2, 3};
  static const std::array<uint8_t, 2> second = {4, 5};
  const std::u16string_view name = u"RegistersAtRunTime";

  ASSERT_TRUE(RegisterEmbeddedResource(name, first.data(), first.data() + first.size()));
  const auto found = FindEmbeddedResource(name);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->data(), first.data());
  EXPECT_EQ(found->size(), first.size());

  // Neither of two resources of one name may be handed out as "the" resource.
  EXPECT_FALSE(RegisterEmbeddedResource(name, second.data(), second.data() + second.size()));
  EXPECT_FALSE(FindEmbeddedResource(name).has_value());
}

TEST(EmbeddedResources, RefusesAnEndBeforeTheBegin) {
  static const std::array<uint8_t, 4> bytes = {1, 2, 3, 4};
  // Begin at offset 2 and end at offset 0 would be a length of -2.
  EXPECT_FALSE(RegisterEmbeddedResource(u"Backwards", bytes.data() + 2, bytes.data()));
  EXPECT_FALSE(FindEmbeddedResource(u"Backwards").has_value());
}

// An assembler object without a stack note makes the linker give the whole program an
// executable stack; the program header says what the loader was told.
TEST(EmbeddedResources, KeepTheStackNonExecutable) {
  struct Result {
    bool FFound = false;
    bool FExecutable = false;
  } result;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* out = static_cast<Result*>(data);
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type == PT_GNU_STACK) {
            out->FFound = true;
            // The PF_X bit on the PT_GNU_STACK entry is what asks the loader for an executable
            // stack.
            out->FExecutable = (info->dlpi_phdr[i].p_flags & PF_X) != 0;
          }
        }
        return 1;  // the first module reported is the program itself
      },
      &result);
  // Asserted first because a module without the entry leaves FExecutable false, and the next check
  // would then pass without testing anything.
  ASSERT_TRUE(result.FFound);
  EXPECT_FALSE(result.FExecutable);
}

}  // namespace
}  // namespace lyravox
