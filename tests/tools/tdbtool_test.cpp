// Runs the built tdbtool program the way a user does and checks what it prints, what
// it exits with, and what it leaves in the files.

#include "tools/tdbtool_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "engine/storage/container/hostile_containers.h"
#include "platform/memory/memory.h"
#include "storage/container/compound_file.h"
#include "storage/container/compound_file_format.h"

namespace lyravox {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Offsets given to RootEntryField to patch the size and first tile fields of a root directory
// entry.
constexpr int64_t kEntrySizeField = 81;
constexpr int64_t kEntryFirstTileField = 105;

TEST_F(TdbTool, CommandLineMistakesExitTwoWithOneLineAndHelpExitsZero) {
  // create first, so an operand naming FFile refers to an existing container and only the command
  // line itself is at fault.
  Ok({"create", FFile});
  struct Case {
    std::vector<std::string> Args;
    int Status;
    const char* Expected;  // in stdout for status 0, in stderr otherwise
  };
  // Status 2 is a command-line mistake and 0 is help; --help wins even after an unknown option, as
  // the ls case with -Z shows.
  const std::vector<Case> cases = {
      {{}, 2, "no command"},
      {{"frob", FFile}, 2, "unknown command \"frob\""},
      {{"put", FFile, "a"}, 2, "put takes FILE NAME SRC"},
      {{"ls", FFile, "a", "b"}, 2, "ls takes FILE [DIR]"},
      {{"ls", "-Z", FFile}, 2, "unknown option -Z"},
      {{"rm", "--force", FFile, "a"}, 2, "rm takes no --force"},
      {{"info", "-R", FFile}, 2, "info takes no -R"},
      {{"--code-page", "866", "ls", FFile}, 2, "1250 or 1252"},
      {{"--help"}, 0, "Commands:"},
      {{"help"}, 0, "Commands:"},
      {{"ls", FFile, "-Z", "--help"}, 0, "usage: tdbtool [--code-page N] ls [-R] FILE [DIR]"},
      {{"put", "--help"}, 0, "usage: tdbtool [--code-page N] put FILE NAME SRC"},
      {{"help", "create"}, 0, "usage: tdbtool [--code-page N] create [--force] FILE"},
      {{"-h", "check"}, 0, "usage: tdbtool [--code-page N] check FILE"},
      {{"newtable", FFile, "T_Uj"}, 2, "newtable takes FILE TABLE COLUMN:TYPE[:SIZE]..., not 2 operands"},
      {{"newtable", FFile, "sub/T_Uj", "A:INTEGER"}, 2, "table \"sub/T_Uj\" is a path"},
      {{"load", "--csv", FFile, "T_Uj", "uj.tsv"}, 2, "load takes no --csv"},
      {{"help", "newtable"}, 0, "usage: tdbtool [--code-page N] newtable FILE TABLE COLUMN:TYPE[:SIZE]...\n"},
      {{"load", "--help"}, 0, "usage: tdbtool [--code-page N] load [--password KEY] FILE TABLE DATA.tsv\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.Args) shown += " " + arg;
    // The trace shows the command line of a failing case.
    SCOPED_TRACE("tdbtool" + shown);
    const ToolRun run = Run(c.Args);
    EXPECT_EQ(run.Status, c.Status);
    if (c.Status == 0) {
      EXPECT_NE(run.Out.find(c.Expected), std::string::npos) << run.Out;
      EXPECT_EQ(run.Err, "");
    } else {
      // Every mistake leaves stdout empty and writes one line to stderr, prefixed "tdbtool: " and
      // pointing to --help.
      EXPECT_EQ(run.Out, "");
      EXPECT_EQ(Lines(run.Err).size(), 1u) << run.Err;
      EXPECT_TRUE(run.Err.starts_with("tdbtool: ")) << run.Err;
      EXPECT_NE(run.Err.find(c.Expected), std::string::npos) << run.Err;
      EXPECT_NE(run.Err.find("--help"), std::string::npos) << run.Err;
    }
  }
  // The general help names every command at the start of a line, with a description.
  const std::string help = Run({"--help"}).Out;
  // Every command, including the table and sql commands, must appear in the general help.
  for (const char* command : {"create", "info", "ls", "put", "get", "rm", "mv", "mkdir", "check", "compress", "tables",
                              "dump", "indexes", "newtable", "load", "sql"})
    EXPECT_TRUE(std::regex_search(help, std::regex(std::string("\n  ") + command + " [^\n]*  [a-z][^\n]+\n")))
        << command;
}

TEST_F(TdbTool, PutAndGetRoundTripByteExact) {
  std::vector<uint8_t> everyByte(256);
  // Each byte value 0 to 255 once, so any byte translation would show.
  for (size_t index = 0; index < everyByte.size(); ++index) everyByte[index] = static_cast<uint8_t>(index);
  // Not a multiple of the tile size, so the last tile is partly used.
  const std::vector<uint8_t> large = Noise(300 * 1024 + 77, 1);
  // A zero-byte member, which gets no first tile.
  const std::vector<uint8_t> empty;

  Ok({"create", FFile});
  Ok({"mkdir", FFile, "sub"});
  Ok({"put", FFile, "bytes.bin", Write("bytes.src", everyByte)});
  // Forward slash and backslash separate path components alike.
  Ok({"put", FFile, "sub/large.bin", Write("large.src", large)});
  Ok({"put", FFile, "sub\\empty.bin", Write("empty.src", empty)});

  EXPECT_EQ(Get("bytes.bin"), everyByte);
  EXPECT_EQ(Get("sub/large.bin"), large);
  // A leading backslash names the same member from the root.
  EXPECT_EQ(Get("\\sub\\large.bin"), large);
  EXPECT_EQ(Get("sub/empty.bin"), empty);
  // Into a directory: the member's name is kept.
  Ok({"get", FFile, "sub/large.bin", FDir.string()});
  EXPECT_EQ(ReadBytes(Path("large.bin")), large);

  // -R lists every entry with its full path: sub, its two members and bytes.bin.
  const std::vector<std::string> lines = Lines(Ok({"ls", "-R", FFile}));
  ASSERT_EQ(lines.size(), 4u) << Ok({"ls", "-R", FFile});
  const std::string time = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)";
  // Each line holds the name, the size or <DIR>, the first tile or -, then two timestamps.
  const std::regex line(R"((\S+) +(\d+|<DIR>) +(\d+|-)  )" + time + "  " + time);
  std::vector<std::string> found;
  for (const std::string& text : lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, line)) << text;
    found.push_back(match[1].str() + " " + match[2].str());
  }
  // In stored order: "sub" took the free entry a new container has.
  EXPECT_EQ(found, (std::vector<std::string>{"sub <DIR>", "sub/large.bin 307277", "sub/empty.bin 0", "bytes.bin 256"}));
  // lines[2] is sub/empty.bin.
  EXPECT_NE(lines[2].find("  -  "), std::string::npos) << "an empty member has no first tile: " << lines[2];

  EXPECT_EQ(Ok({"check", FFile}), "no defects\n");
}

// Larger than one piece of the copy and than the window of tiles an export caches.
TEST_F(TdbTool, LargeMembersRoundTripInPieces) {
  // 9 MiB plus three 8192-byte tiles plus 5 bytes, so the last tile holds only 5 bytes.
  const std::vector<uint8_t> bytes = Noise(9 * 1024 * 1024 + 3 * 8192 + 5, 17);
  Ok({"create", FFile});
  Ok({"put", FFile, "large.bin", Write("large.src", bytes)});
  EXPECT_EQ(Get("large.bin"), bytes);
}

TEST_F(TdbTool, PutReplacesAMemberWholeAndLeavesNoTemporaryMember) {
  // The large member needs more tiles than the small one; those it gives up show as free tiles.
  const std::vector<uint8_t> large = Noise(100000, 2);
  const std::vector<uint8_t> small = Noise(5000, 3);
  Ok({"create", FFile});
  Ok({"put", FFile, "member.bin", Write("large.src", large)});
  Ok({"put", FFile, "other.bin", Write("small.src", small)});
  // Another case of the same name replaces the member, as names ignore case.
  Ok({"put", FFile, "MEMBER.bin", Path("small.src").string()});

  // The new member took the entry it was written in.
  EXPECT_EQ(Names({FFile}), (std::vector<std::string>{"other.bin", "MEMBER.bin"}));
  // Found by its lowercase name though now stored as MEMBER.bin.
  EXPECT_EQ(Get("member.bin"), small);
  // The larger member's tiles went to the free list.
  EXPECT_NE(Info()["free tiles"], "0");
  EXPECT_EQ(Ok({"check", FFile}), "no defects\n");
}

TEST_F(TdbTool, FailuresNameTheFileInOneLineAndExitOne) {
  Ok({"create", FFile});
  Ok({"mkdir", FFile, "sub"});
  const std::string source = Write("a.src", Noise(20000, 4));
  Ok({"put", FFile, "sub/a.bin", source});
  Ok({"put", FFile, "b.bin", Write("b.src", Noise(9000, 5))});
  const std::string notContainer = Write("plain.txt", {'h', 'e', 'l', 'l', 'o'});
  const std::string missing = Path("missing.tdbd").string();
  // The listing before the failures, compared after them.
  const std::string before = Ok({"ls", "-R", FFile});
  // Every write transaction counts up the change counter, even one that changes nothing.
  const auto withoutCounter = [&] {
    std::vector<uint8_t> bytes = ReadBytes(FFile);
    // Zeroes the change counter in a copy of the file bytes, so two snapshots compare equal when
    // nothing else changed.
    TdwMemory::WriteUInt32(bytes, kTdwHeaderChangeCounter, 0);
    return bytes;
  };
  const std::vector<uint8_t> containerBefore = withoutCounter();

  // Failures about the container start with its path.
  const std::string in = "tdbtool: " + FFile + ": ";
  struct Case {
    std::vector<std::string> Args;
    std::string Expected;  // the whole line, or its start when it ends with "..."
  };
  // Every command line here is well formed, so each failure comes from the files and must exit 1.
  const std::vector<Case> cases = {
      {{"get", FFile, "nope.bin", Path("out").string()}, in + "member \"nope.bin\" not found"},
      {{"get", FFile, "sub", Path("out").string()}, in + "\"sub\" is a directory"},
      {{"get", FFile, "b.bin", FFile}, in + "is the container itself"},
      {{"info", missing}, "tdbtool: " + missing + ": file not found"},
      {{"ls", notContainer}, "tdbtool: " + notContainer + ": file " + notContainer + " is not a valid..."},
      {{"check", missing}, "tdbtool: " + missing + ": file not found"},
      {{"ls", FFile, "nodir"}, in + "directory \"nodir\" not found"},
      {{"put", FFile, "nodir/x.bin", source}, in + "directory \"nodir\" not found"},
      {{"put", FFile, "x.bin", missing}, "tdbtool: " + missing + ": file not found"},
      {{"put", FFile, "sub", source}, in + "\"sub\" is a directory"},
      {{"put", FFile, "x.bin", FFile}, in + "is the container itself"},
      {{"put", FFile, "a//b.bin", source}, in + "path \"a//b.bin\" has an empty component"},
      {{"put", FFile, std::string(80, 'n'), source},
       in + "name \"" + std::string(80, 'n') + "\" is longer than 79..."},
      {{"put", FFile, "Petőfi.txt", source},
       in + "name \"Petőfi.txt\" has characters that code page 1252 cannot store..."},
      {{"rm", FFile, "nope.bin"}, in + "member \"nope.bin\" not found"},
      {{"rm", FFile, "sub"}, in + "directory \"sub\" is not empty"},
      {{"mv", FFile, "nope.bin", "x.bin"}, in + "member \"nope.bin\" not found"},
      {{"mv", FFile, "b.bin", "sub"}, in + "\"sub\" already exists"},
      {{"mv", FFile, "b.bin", "sub/b.bin"}, in + "cannot move \"b.bin\" to another directory..."},
      {{"mkdir", FFile, "sub"}, in + "\"sub\" already exists"},
      {{"mkdir", FFile, "nodir/inner"}, in + "directory \"nodir\" not found"},
      {{"create", FFile}, in + "file exists (--force replaces it)"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.Args) shown += " " + arg;
    SCOPED_TRACE("tdbtool" + shown);
    const ToolRun run = Run(c.Args);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    ASSERT_EQ(Lines(run.Err).size(), 1u) << run.Err;
    const std::string line = Lines(run.Err).front();
    // An expectation ending in "..." is matched only at the line's start, for messages whose end
    // comes from the engine.
    if (c.Expected.ends_with("..."))
      EXPECT_TRUE(line.starts_with(c.Expected.substr(0, c.Expected.size() - 3))) << line;
    else
      EXPECT_EQ(line, c.Expected);
  }
  // Nothing was changed by the failures, and nothing was left behind beside the files.
  EXPECT_EQ(Ok({"ls", "-R", FFile}), before);
  // Byte for byte the same container apart from the change counter.
  EXPECT_EQ(withoutCounter(), containerBefore);
  // The failed gets created no output file.
  EXPECT_FALSE(fs::exists(Path("out")));
  // Only the files the test wrote and the captured stdout and stderr remain; nothing else was left
  // beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()), 6)
      << "Data.tdbd, a.src, b.src, plain.txt, stdout.txt, stderr.txt";
}

TEST_F(TdbTool, CreateReplacesOnlyWithForce) {
  const std::vector<uint8_t> document = Noise(5000, 6);
  // A file that is not a container occupies the container's path.
  Write("Data.tdbd", document);
  // Without --force, create fails and leaves the file unchanged.
  EXPECT_EQ(Run({"create", FFile}).Status, 1);
  EXPECT_EQ(ReadBytes(FFile), document);
  Ok({"create", "--force", FFile});
  // The size and the two tiles a fresh container has.
  EXPECT_EQ(fs::file_size(FFile), 8301u);
  EXPECT_EQ(Info()["tiles"], "2");
  // A missing parent directory is a failure, status 1.
  EXPECT_EQ(Run({"create", Path("no/such/dir.tdbd").string()}).Status, 1);
}

TEST_F(TdbTool, DirectoriesRenamesAndRemovals) {
  Ok({"create", FFile});
  Ok({"mkdir", FFile, "sub"});
  // A trailing separator is accepted, and separators may be mixed.
  Ok({"mkdir", FFile, "sub\\inner/"});
  Ok({"put", FFile, "sub/inner/x.bin", Write("x.src", Noise(10, 7))});
  // Without -R, ls lists only the one level.
  EXPECT_EQ(Names({FFile}), (std::vector<std::string>{"sub"}));
  EXPECT_EQ(Names({FFile, "sub"}), (std::vector<std::string>{"inner"}));
  EXPECT_EQ(Names({"-R", FFile}), (std::vector<std::string>{"sub", "sub/inner", "sub/inner/x.bin"}));
  // -R with a directory lists what lies below it with full paths, not the directory itself.
  EXPECT_EQ(Names({"-R", FFile, "sub/inner"}), (std::vector<std::string>{"sub/inner/x.bin"}));
  // A member named instead of a directory lists that one entry.
  EXPECT_EQ(Names({FFile, "sub/inner/x.bin"}), (std::vector<std::string>{"sub/inner/x.bin"}));

  // The new name stays in the member's own directory: x.bin becomes sub/inner/y.bin, not a member
  // of the root.
  Ok({"mv", FFile, "sub/inner/x.bin", "y.bin"});
  Ok({"mv", FFile, "sub/inner", "sub/Renamed"});
  EXPECT_EQ(Names({"-R", FFile}), (std::vector<std::string>{"sub", "sub/Renamed", "sub/Renamed/y.bin"}));
  // Lookup ignores ASCII case: renamed matches Renamed.
  EXPECT_EQ(Get("sub/renamed/y.bin"), Noise(10, 7));

  Ok({"rm", FFile, "sub/Renamed/y.bin"});
  // sub/Renamed can be removed only once it is empty.
  Ok({"rm", FFile, "sub/Renamed"});
  EXPECT_EQ(Names({"-R", FFile}), (std::vector<std::string>{"sub"}));
  Ok({"rm", FFile, "sub"});
  EXPECT_EQ(Ok({"ls", FFile}), "");
  // info counts no files and no directories once all are removed.
  EXPECT_EQ(Info()["members"], "0 files, 0 directories");
  EXPECT_EQ(Ok({"check", FFile}), "no defects\n");
}

TEST_F(TdbTool, InfoAndListingShowWhatTheContainerHolds) {
  Ok({"create", FFile});
  Ok({"mkdir", FFile, "sub"});
  Ok({"put", FFile, "a.bin", Write("a.src", Noise(50000, 8))});
  Ok({"put", FFile, "sub/b.bin", Write("b.src", Noise(70000, 9))});
  Ok({"put", FFile, "c.bin", Write("c.src", Noise(30000, 10))});
  // Removing a.bin frees its tiles and leaves its root entry unused.
  Ok({"rm", FFile, "a.bin"});

  const std::map<std::string, std::string> info = Info();
  std::map<std::string, int32_t> firstTiles;
  for (const std::string& line : Lines(Ok({"ls", "-R", FFile}))) {
    std::istringstream fields(line);
    std::string name, size, tile;
    fields >> name >> size >> tile;
    // A "-" (no first tile) would become -1 for the comparison below.
    firstTiles[name] = tile == "-" ? -1 : std::stoi(tile);
  }
  const std::vector<uint8_t> header = ReadBytes(FFile);

  // Opens the container read-only from this process to check tdbtool's numbers against the
  // container's own.
  TdwCompoundFileIntf container;
  container.SetFileName(fs::path(FFile).u16string());
  container.SetReadOnly(true);
  container.Open();
  // Reads are bracketed by BeginRead and EndRead.
  ASSERT_TRUE(container.BeginRead());
  EXPECT_EQ(info.at("tiles"), std::to_string(container.PageCount()));
  EXPECT_EQ(info.at("free tiles"), std::to_string(container.FreePagesCount()));
  // Nonzero because a.bin's tiles were freed.
  EXPECT_NE(container.FreePagesCount(), 0);
  EXPECT_EQ(info.at("free-list head"), std::to_string(container.GetFreeListPage()));
  EXPECT_EQ(info.at("file size"), std::to_string(fs::file_size(FFile)) + " bytes");
  EXPECT_EQ(info.at("tile size"), "8192 bytes");
  EXPECT_EQ(info.at("change counter"), std::to_string(TdwMemory::ReadUInt32(header, kTdwHeaderChangeCounter)));
  // Three root entries, one of them unused since a.bin was removed.
  EXPECT_EQ(info.at("root directory"), "327 bytes, 3 entries (2 in use)");
  EXPECT_EQ(info.at("members"), "2 files, 1 directory");
  EXPECT_EQ(firstTiles.size(), 3u);
  for (const auto& [name, tile] : firstTiles) {
    // The names are ASCII, so widening each char gives the UTF-16 path; separators become
    // backslashes before the lookup.
    std::u16string path(name.begin(), name.end());
    std::replace(path.begin(), path.end(), u'/', u'\\');
    EXPECT_EQ(tile, container.GetFirstPageNo(path)) << name;
  }
  container.EndRead();
  container.Close();
}

TEST_F(TdbTool, CheckReportsEachDefectAndExitsOne) {
  Ok({"create", FFile});
  Ok({"put", FFile, "f.bin", Write("f.src", Noise(20000, 11))});
  EXPECT_EQ(Ok({"check", FFile}), "no defects\n");

  // The directory claims five tiles where the chain holds three.
  Patch(RootEntryField(0, kEntrySizeField), Int64(40000));
  // 20000 bytes fill three 8192-byte tiles, 24576 bytes, while 40000 would need five.
  ToolRun run = Run({"check", FFile});
  EXPECT_EQ(run.Status, 1);
  // Defects go to stdout followed by a count line; stderr stays empty and the status is 1.
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Out, "f.bin: File size is different for directory (40000) and FAT (24576).\n1 defect\n");

  // Now the entry starts at the root directory's tile, and the file's chain is lost.
  Patch(RootEntryField(0, kEntryFirstTileField), Int32(1));
  // With its first tile at 1 the entry shares the root directory's chain and f.bin's own tiles
  // belong to nothing, so several defects follow.
  run = Run({"check", FFile});
  EXPECT_EQ(run.Status, 1);
  const std::vector<std::string> lines = Lines(run.Out);
  ASSERT_FALSE(lines.empty());
  // The last line counts the defect lines above it.
  EXPECT_EQ(lines.back(), std::to_string(lines.size() - 1) + " defects");
  EXPECT_GE(lines.size(), 3u) << run.Out;
  // Each defect line is a name, a colon and a sentence ending in a period.
  for (size_t index = 0; index + 1 < lines.size(); ++index)
    EXPECT_TRUE(std::regex_match(lines[index], std::regex(R"([^:]+: .+\.)"))) << lines[index];
}

TEST_F(TdbTool, ADirectoryLeadingBackToTheRootIsDamageNotALoop) {
  Ok({"create", FFile});
  Ok({"mkdir", FFile, "sub"});
  Ok({"put", FFile, "sub/x.bin", Write("x.src", Noise(100, 12))});
  // "sub" now points at the root directory's chain, which holds "sub" again.
  Patch(RootEntryField(0, kEntryFirstTileField), Int32(1));
  // The size is set to one entry.
  Patch(RootEntryField(0, kEntrySizeField), Int64(kTdwEntrySize));
  // Following sub leads back to the root; ls -R must stop with an error instead of recursing
  // forever.
  const ToolRun run = Run({"ls", "-R", FFile});
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("is damaged"), std::string::npos) << run.Err;
  // info walks the same directories and fails the same way.
  EXPECT_EQ(Run({"info", FFile}).Status, 1);
}

TEST_F(TdbTool, HostileContainersEndInAReportOrAnErrorNeverACrash) {
  // Ten thousand directories, each inside the one before.
  const std::string deep = Path("deep.tdbd").string();
  WriteNestedDirectories(deep, 10000);
  ToolRun run = Run({"check", deep});
  EXPECT_EQ(run.Status, 1) << run.Err;
  EXPECT_EQ(run.Err, "");
  const std::vector<std::string> lines = Lines(run.Out);
  ASSERT_FALSE(lines.empty());
  // The first defect names the depth limit of 256 levels.
  EXPECT_NE(lines.front().find(": Directories are nested deeper than 256 levels."), std::string::npos);
  // 9744 is 10000 minus 256.
  EXPECT_EQ(lines.back(), "9744 defects");
  // ls -R and info both refuse, each pointing to check.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"ls", "-R", deep}, {"info", deep}}) {
    run = Run(args);
    EXPECT_EQ(run.Status, 1) << args[0];
    EXPECT_NE(run.Err.find("is damaged: directories are nested deeper than 256 levels (run tdbtool check)"),
              std::string::npos)
        << args[0] << ": " << run.Err.substr(run.Err.size() > 200 ? run.Err.size() - 200 : 0);
  }

  // Four kilobytes of a file that claims 150 million tiles (what that costs in memory
  // is measured in the container's own tests).
  const std::string claim = Path("claim.tdbd").string();
  WriteSparseClaim(claim, 150'000'000);
  run = Run({"info", claim});
  EXPECT_EQ(run.Status, 1);
  // info fails with status 1 and names the master chain's link to tile -1.
  EXPECT_NE(run.Err.find("the master chain links to tile -1"), std::string::npos) << run.Err;
}

TEST_F(TdbTool, CompressDropsFreeTilesAndKeepsTheMembers) {
  const std::vector<uint8_t> kept = Noise(300 * 1024, 13);
  Ok({"create", FFile});
  Ok({"put", FFile, "gone.bin", Write("gone.src", Noise(200 * 1024, 14))});
  Ok({"put", FFile, "kept.bin", Write("kept.src", kept)});
  // gone.bin's tiles become free.
  Ok({"rm", FFile, "gone.bin"});
  const std::map<std::string, std::string> before = Info();
  ASSERT_NE(before.at("free tiles"), "0");

  const std::string backup = Path("Data.bak.tdbd").string();
  // compress names its backup file in its output.
  const std::string said = Ok({"compress", FFile});
  EXPECT_NE(said.find(backup), std::string::npos) << said;
  EXPECT_TRUE(fs::exists(backup));

  const std::map<std::string, std::string> after = Info();
  EXPECT_EQ(after.at("free tiles"), "0");
  // Fewer tiles once the free ones are dropped.
  EXPECT_LT(std::stoi(after.at("tiles")), std::stoi(before.at("tiles")));
  EXPECT_EQ(Get("kept.bin"), kept);
  // Only kept.bin remains.
  EXPECT_EQ(Names({FFile}), (std::vector<std::string>{"kept.bin"}));
  EXPECT_EQ(Ok({"check", FFile}), "no defects\n");
}

TEST_F(TdbTool, NamesTravelThroughTheChosenCodePage) {
  Ok({"create", FFile});
  const std::vector<uint8_t> bytes = Noise(1000, 15);
  // The name is stored as code page 1250 bytes.
  Ok({"--code-page", "1250", "put", FFile, "Petőfi.txt", Write("p.src", bytes)});
  EXPECT_EQ(Names({"--code-page=1250", FFile}), (std::vector<std::string>{"Petőfi.txt"}));
  // Read with the other code page the stored byte is another letter. Names match
  // without regard to case for ASCII letters only.
  EXPECT_EQ(Names({FFile}), (std::vector<std::string>{"Petõfi.txt"}));
  Ok({"--code-page", "1250", "get", FFile, "PETőFI.TXT", Path("p.out").string()});
  EXPECT_EQ(ReadBytes(Path("p.out")), bytes);
}

TEST_F(TdbTool, ProgressGoesToATerminalOnly) {
  Ok({"create", FFile});
  const std::string source = Write("large.src", Noise(300 * 1024, 16));
  // Captured in a file, stderr stays empty (Ok checks it).
  Ok({"put", FFile, "large.bin", source});

  // Run with a terminal for stderr, progress appears there.
  ToolRun run = RunOnTerminal({"put", FFile, "large.bin", source});
  EXPECT_EQ(run.Status, 0) << run.Err;
  // A progress line starts with a carriage return so it overwrites the one before; 300 * 1024
  // bytes show as 300.0 KiB.
  EXPECT_NE(run.Err.find("\rput large.bin  100%  300.0 KiB of 300.0 KiB"), std::string::npos) << run.Err;
  // The last progress line is ended by a newline.
  EXPECT_TRUE(run.Err.ends_with("\n")) << run.Err;

  run = RunOnTerminal({"get", FFile, "large.bin", Path("large.out").string()});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Err.find("100%"), std::string::npos) << run.Err;
  // Showing progress leaves the copied bytes unchanged.
  EXPECT_EQ(ReadBytes(Path("large.out")), ReadBytes(source));
}

}  // namespace
}  // namespace lyravox
