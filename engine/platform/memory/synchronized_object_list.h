#pragma once

// A TdwObjectList with its own critical section, for lists that several threads share.
//
// Every operation takes the lock for its own duration. A caller that needs several
// operations to see the same list (a scan, a find-then-use) holds the lock around them
// with Acquire/Release or, better, `auto lock = list.Lock();`. The lock is re-entrant,
// so the list's own operations work inside such a scan. Items and iteration hand out
// plain pointers that stay meaningful only while the lock is held, so they refuse
// (std::logic_error) to run without it; Count and IndexOf answer a snapshot.
//
// Objects leaving the list are destroyed after the list's own lock is given back
// (unless the caller still holds it), so a destructor may take other locks freely.

#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/memory/object_list.h"
#include "platform/os/critical_section.h"

namespace lyravox {

template <typename T>
class TdwSynchronizedObjectList {
public:
  using TIterator = typename TdwObjectList<T>::TIterator;

  TdwSynchronizedObjectList() = default;
  TdwSynchronizedObjectList(const TdwSynchronizedObjectList&) = delete;
  TdwSynchronizedObjectList& operator=(const TdwSynchronizedObjectList&) = delete;
  ~TdwSynchronizedObjectList() = default;

  void Acquire() const { FLock.Enter(); }
  // Throws std::logic_error when the calling thread has not acquired the list.
  void Release() const { FLock.Leave(); }
  [[nodiscard]] TdwCriticalSectionGuard Lock() const { return TdwCriticalSectionGuard(FLock); }
  bool IsAcquiredByCurrentThread() const noexcept { return FLock.IsHeldByCurrentThread(); }

  int Count() const {
    TdwCriticalSectionGuard guard(FLock);
    return FList.Count();
  }

  int Add(std::unique_ptr<T> object) {
    TdwCriticalSectionGuard guard(FLock);
    return FList.Add(std::move(object));
  }

  void Insert(int index, std::unique_ptr<T> object) {
    TdwCriticalSectionGuard guard(FLock);
    FList.Insert(index, std::move(object));
  }

  T* Items(int index) const {
    CheckAcquired();
    return FList.Items(index);
  }

  void SetItems(int index, std::unique_ptr<T> object) {
    std::unique_ptr<T> previous;
    TdwCriticalSectionGuard guard(FLock);
    previous = FList.ExtractAt(index);
    FList.Insert(index, std::move(object));
  }

  void Delete(int index) { std::unique_ptr<T> freed = ExtractAt(index); }

  std::unique_ptr<T> ExtractAt(int index) {
    TdwCriticalSectionGuard guard(FLock);
    return FList.ExtractAt(index);
  }

  int IndexOf(const T* object) const {
    TdwCriticalSectionGuard guard(FLock);
    return FList.IndexOf(object);
  }

  int Remove(const T* object) {
    std::unique_ptr<T> freed;
    TdwCriticalSectionGuard guard(FLock);
    const int index = FList.IndexOf(object);
    if (index >= 0) {
      freed = FList.ExtractAt(index);
    }
    return index;
  }

  std::unique_ptr<T> Extract(const T* object) {
    TdwCriticalSectionGuard guard(FLock);
    return FList.Extract(object);
  }

  void Clear() {
    TdwObjectList<T> freed;
    TdwCriticalSectionGuard guard(FLock);
    freed = std::move(FList);
  }

  TIterator begin() const {
    CheckAcquired();
    return FList.begin();
  }
  TIterator end() const {
    CheckAcquired();
    return FList.end();
  }

private:
  void CheckAcquired() const {
    if (!FLock.IsHeldByCurrentThread()) {
      throw std::logic_error(
          "TdwSynchronizedObjectList read without Acquire by the calling thread");
    }
  }

  mutable TdwCriticalSection FLock;
  TdwObjectList<T> FList;
};

}  // namespace lyravox
