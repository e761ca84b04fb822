#pragma once

// How the instances of the program started in one directory share the data file there.
// Both locks are flock locks, which the kernel drops when their process ends, however
// it ends: a crashed instance never leaves the file or the directory locked.
//
// - TDirectoryGate: one instance at a time decides about the file (writes it, joins its
//   users, or removes it), so two that start or leave at once never both decide.
// - TFileUse: an instance's use of the file, a shared lock on a descriptor of it for as
//   long as the instance runs. The engine's own opens of the file take the same shared
//   lock (an exclusive open takes it exclusively), so a file without any lock is one
//   nobody uses: a leftover of an instance that did not end normally.

#include <chrono>
#include <filesystem>

namespace lyravox {

class TDirectoryGate {
public:
  // Waits for the directory's lock up to timeout, so that an instance stopped while it
  // holds the gate cannot keep the others waiting for ever.
  TDirectoryGate(const std::filesystem::path& directory, std::chrono::milliseconds timeout);
  ~TDirectoryGate();
  TDirectoryGate(const TDirectoryGate&) = delete;
  TDirectoryGate& operator=(const TDirectoryGate&) = delete;

  bool Held() const { return FDescriptor >= 0; }

private:
  int FDescriptor = -1;
};

enum class TFileState {
  Replaceable,  // no regular file there, or one that nobody holds: write a new one
  InUse,        // others use it: joined, use it as it is
  Barred,       // someone holds it for itself: neither usable nor replaceable now
};

class TFileUse {
public:
  TFileUse() = default;
  ~TFileUse() { End(); }
  TFileUse(const TFileUse&) = delete;
  TFileUse& operator=(const TFileUse&) = delete;

  // Looks at what is at path, without following a symbolic link, and joins its users
  // when it is a regular file others use. Call it holding the directory's gate.
  TFileState JoinExisting(const std::filesystem::path& path);
  // Starts using the regular file at path; false when it cannot be opened or is held
  // exclusively.
  bool Begin(const std::filesystem::path& path);
  bool Active() const { return FDescriptor >= 0; }
  // Ends the use; the file stays.
  void End();
  // Ends the use, and deletes the file at path first when this is its last use and
  // path still names the file this use began with (not one another instance wrote
  // after this one's was deleted by hand). Call it holding the directory's gate.
  // Answers whether the file was deleted.
  bool EndDeletingIfLast(const std::filesystem::path& path);

private:
  int FDescriptor = -1;
};

}  // namespace lyravox
