// Arbitrary bytes opened as a single-file container. The input is written to a scratch
// file and taken through what a reader does: open, list the tree, open and read every
// member, close; then PerformCheck. The engine's errors for bad input are expected
// outcomes. What must hold besides surviving:
// - a member's size is the same in the listing and at its open handle, a read of the
//   whole member answers exactly that many bytes, and a second read in other pieces
//   and the engine's own export give the same bytes (the tile cache, the chain walk and
//   the direct copy agree);
// - PerformCheck answers as many defects as it reports;
// - a container the check finds sound reads without an error, and stays sound, with
//   every member intact, after a member is added and another one truncated.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "invariant.h"
#include "platform/errors/exception.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file.h"
#include "storage/files/file_system.h"

namespace {

using lyravox::TdwCompoundFileIntf;
using lyravox::TdwFindFileRec;
using lyravox::TdwHandle;

// Larger inputs only make one run slower: 128 tiles hold every shape of damage.
constexpr size_t kMaxInput = 1 << 20;
// A damaged tree may nest without end (a directory that holds itself).
constexpr int kMaxDepth = 12;
constexpr size_t kMaxEntries = 4096;
constexpr int64_t kMaxBytesRead = 8 << 20;
constexpr char16_t kNewMember[] = u"\\zz_fuzz_new.bin";

using lyravox::fuzz::Check;

struct Scratch {
  std::string Container;
  std::string Export;
};

const Scratch& ScratchFiles() {
  static const Scratch scratch = [] {
    const std::string& dir = lyravox::fuzz::ScratchDir("lyravox_compound_fuzz_");
    return Scratch{dir + "/container.tdbd", dir + "/export.bin"};
  }();
  return scratch;
}

void WriteScratch(const uint8_t* data, size_t size) {
  lyravox::fuzz::WriteOsFile(ScratchFiles().Container, data, size);
}

using lyravox::fuzz::ReadOsFile;

std::u16string Container() { return lyravox::Utf8ToUtf16(ScratchFiles().Container); }

// Reads a member whole in pieces of the given size; the pieces must add up.
std::vector<uint8_t> ReadPieces(TdwCompoundFileIntf& container, TdwHandle handle, int64_t size,
                                size_t piece) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (size_t pos = 0; pos < bytes.size(); pos += piece) {
    const size_t count = std::min(piece, bytes.size() - pos);
    const int64_t got =
        container.FileRead(handle, static_cast<int64_t>(pos), std::span(bytes).subspan(pos, count));
    Check(got == static_cast<int64_t>(count), "a read inside the member answers every byte asked for");
  }
  return bytes;
}

std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

// What one pass over the tree saw.
struct Tree {
  std::map<std::u16string, std::vector<uint8_t>> Members;
  std::set<std::u16string> Listed;  // every path listed, in capitals
  bool Clean = true;                // nothing was refused, raised or missing
  bool Complete = true;             // not cut short by the bounds on entries, depth and bytes
  size_t Entries = 0;
  int64_t BytesRead = 0;
};

void ReadMember(TdwCompoundFileIntf& container, const std::u16string& path, const TdwFindFileRec& rec,
                Tree& tree) {
  const TdwHandle handle = container.OpenFile(path, lyravox::kTdwAccessRead);
  if (handle < 0) {
    tree.Clean = false;
    return;
  }
  const int64_t size = container.GetFileSize(handle);
  Check(size == rec.Size, "the listing and the open handle agree on the size");
  // Damaged entries may all name one long chain.
  tree.BytesRead += size;
  if (tree.BytesRead > kMaxBytesRead) {
    tree.Complete = false;
    container.CloseFile(handle);
    return;
  }
  std::vector<uint8_t> whole(static_cast<size_t>(size) + 1);
  Check(container.FileRead(handle, 0, whole) == size, "a read of the whole member answers its size");
  whole.resize(static_cast<size_t>(size));
  Check(ReadPieces(container, handle, size, 3001) == whole, "reads in other pieces give the same bytes");
  uint8_t byte = 0;
  Check(container.FileRead(handle, size, std::span(&byte, 1)) == 0, "nothing is read at the end");
  Check(container.FileRead(handle, -1, std::span(&byte, 1)) == 0, "nothing is read before the start");
  container.CloseFile(handle);
  container.ExportFile(path, lyravox::Utf8ToUtf16(ScratchFiles().Export));
  Check(ReadOsFile(ScratchFiles().Export) == whole, "the export copies the bytes a read gives");
  tree.Members[path] = std::move(whole);
}

void ReadDirectory(TdwCompoundFileIntf& container, const std::u16string& dir, int depth, Tree& tree) {
  TdwFindFileRec rec;
  std::vector<std::pair<std::u16string, TdwFindFileRec>> found;
  std::set<std::u16string> names;
  for (bool more = container.FindFirstFile(dir + u"\\*", 0, rec); more; more = container.FindNextFile(rec)) {
    if (++tree.Entries > kMaxEntries) {
      tree.Complete = false;
      break;
    }
    tree.Listed.insert(Upper(dir + u"\\" + rec.Name));
    // A name no path can reach (a delimiter in it, too long, a second entry of one
    // name) is damage of the directory, not of a member; reading goes by path.
    if (lyravox::TdwEntryName(rec.Name) && names.insert(Upper(rec.Name)).second)
      found.emplace_back(dir + u"\\" + rec.Name, rec);
  }
  container.FindFileClose(rec);
  for (const auto& [path, entry] : found) {
    if ((entry.Attr & lyravox::kTdwAttrDirectory) == 0)
      ReadMember(container, path, entry, tree);
    else if (depth < kMaxDepth)
      ReadDirectory(container, path, depth + 1, tree);
    else
      tree.Complete = false;
  }
}

// Opens, runs the work and closes; the engine's errors end the work early.
template <typename Work>
bool WithContainer(bool readOnly, Work work) {
  TdwCompoundFileIntf container;
  container.SetFileName(Container());
  container.SetReadOnly(readOnly);
  try {
    container.Open();
    work(container);
    container.Close();
    return true;
  } catch (const lyravox::EdwException&) {
  } catch (const std::exception&) {
  }
  try {
    container.Close();
  } catch (const std::exception&) {
  }
  return false;
}

Tree ReadTree() {
  Tree tree;
  if (!WithContainer(true, [&](TdwCompoundFileIntf& container) { ReadDirectory(container, u"", 0, tree); }))
    tree.Clean = false;
  return tree;
}

// The number of defects, or -1 when the check itself was refused.
int32_t RunCheck() {
  TdwCompoundFileIntf container;
  container.SetFileName(Container());
  int32_t reported = 0;
  try {
    const int32_t count =
        container.PerformCheck([&](const std::u16string&, const std::u16string&) { ++reported; });
    Check(count == reported, "the check answers as many defects as it reports");
    return count;
  } catch (const std::exception&) {
    return -1;
  }
}

std::vector<uint8_t> NewMemberBytes(size_t inputSize) {
  std::vector<uint8_t> bytes(2 * 8192 + inputSize % 8192);
  for (size_t index = 0; index < bytes.size(); ++index)
    bytes[index] = static_cast<uint8_t>(index * 131 + index / 8192);
  return bytes;
}

// Changes a sound container and checks that it stays sound and keeps every member.
void ChangeSoundContainer(Tree tree, size_t inputSize) {
  // Names compare without regard to ASCII case; an entry of that name would turn the
  // create into truncating a member or into a refusal.
  if (tree.Listed.count(Upper(kNewMember)) != 0) return;
  const std::vector<uint8_t> added = NewMemberBytes(inputSize);
  const auto truncated = std::find_if(tree.Members.begin(), tree.Members.end(),
                                      [](const auto& member) { return !member.second.empty(); });
  const bool changed = WithContainer(false, [&](TdwCompoundFileIntf& container) {
    const TdwHandle handle = container.CreateFile(kNewMember);
    Check(handle >= 0, "a sound container takes a new member");
    Check(container.FileWrite(handle, 0, added) == static_cast<int64_t>(added.size()),
          "the new member is written");
    container.CloseFile(handle);
    if (truncated != tree.Members.end()) {
      const TdwHandle other = container.OpenFile(truncated->first, lyravox::kTdwAccessReadWrite);
      Check(other >= 0, "a member read before opens again");
      const int64_t size = static_cast<int64_t>(truncated->second.size() / 2);
      container.SetFileSize(other, size);
      Check(container.GetFileSize(other) == size, "truncating sets the size");
      container.CloseFile(other);
    }
  });
  Check(changed, "a sound container can be changed");
  if (truncated != tree.Members.end()) truncated->second.resize(truncated->second.size() / 2);
  tree.Members[kNewMember] = added;

  Check(RunCheck() == 0, "a sound container stays sound after a change");
  const Tree after = ReadTree();
  Check(after.Clean, "a changed sound container reads without an error");
  if (after.Complete) Check(after.Members == tree.Members, "a change keeps every other member as it was");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  WriteScratch(data, size);
  lyravox::fuzz::AnswerEngineErrors([&] {
    const Tree tree = ReadTree();
    const int32_t defects = RunCheck();
    if (defects == 0 && tree.Complete) {
      Check(tree.Clean, "a container the check finds sound reads without an error");
      ChangeSoundContainer(tree, size);
    }
  });
  return 0;
}
