/*
 * Tests TdwObjectList, a list that owns its objects through unique_ptr, and its synchronized
 * variant. A TDestructions counter records each destruction by id, so tests check that objects are
 * freed exactly once, that refused calls do not leak, and that Extract returns ownership. Objects
 * that inspect their list from their destructor show that entries leave the list before being
 * destroyed and, for the synchronized list, are destroyed without its lock held. Further tests
 * cover concurrent Add, scans that need Acquire or Lock, and a held lock blocking another thread.
 */
#include "platform/memory/object_list.h"
#include "platform/memory/synchronized_object_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace lyravox {
namespace {

// Counts the destructions of every object by id, so a test sees both leaks and double
// frees.
class TDestructions {
public:
  // The mutex lets destructors on several threads record at once, as in the concurrent Add test.
  void Record(int id) {
    std::lock_guard<std::mutex> lock(FMutex);
    ++FCounts[id];
  }
  // An id never destroyed gives 0, so a leak (0) and a double free (2) both show.
  int Of(int id) const {
    std::lock_guard<std::mutex> lock(FMutex);
    const auto found = FCounts.find(id);
    return found == FCounts.end() ? 0 : found->second;
  }
  int Total() const {
    std::lock_guard<std::mutex> lock(FMutex);
    int total = 0;
    for (const auto& entry : FCounts) {
      total += entry.second;
    }
    return total;
  }

private:
  // mutable so the const readers Of and Total can lock it.
  mutable std::mutex FMutex;
  std::map<int, int> FCounts;
};

class TTracked {
public:
  TTracked(int id, TDestructions& destructions) : FId(id), FDestructions(destructions) {}
  // Virtual so the list can destroy the derived test objects through TTracked pointers.
  virtual ~TTracked() { FDestructions.Record(FId); }
  // No copies, so each object is destroyed, and counted, once.
  TTracked(const TTracked&) = delete;
  TTracked& operator=(const TTracked&) = delete;
  int Id() const { return FId; }

private:
  int FId;
  TDestructions& FDestructions;
};

// Null entries become -1, so free slots show in the sequence.
std::vector<int> Ids(const TdwObjectList<TTracked>& list) {
  std::vector<int> ids;
  for (const TTracked* object : list) {
    ids.push_back(object != nullptr ? object->Id() : -1);
  }
  return ids;
}

class TdwObjectListTest : public ::testing::Test {
protected:
  std::unique_ptr<TTracked> Make(int id) { return std::make_unique<TTracked>(id, FDestructions); }
  TDestructions FDestructions;
};

TEST_F(TdwObjectListTest, AddsInsertsFindsAndIterates) {
  TdwObjectList<TTracked> list;
  EXPECT_EQ(list.Add(Make(1)), 0);
  EXPECT_EQ(list.Add(Make(3)), 1);
  // Insert at 1 puts 2 between 1 and 3; Insert at Count() appends, so valid positions run
  // 0..Count().
  list.Insert(1, Make(2));
  list.Insert(0, Make(0));
  list.Insert(list.Count(), Make(4));
  EXPECT_EQ(Ids(list), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(list.Items(2)->Id(), 2);
  EXPECT_EQ(list.IndexOf(list.Items(3)), 3);

  // Never added, so IndexOf finds no entry.
  const TTracked stranger(99, FDestructions);
  EXPECT_EQ(list.IndexOf(&stranger), -1);

  EXPECT_THROW(list.Items(5), std::out_of_range);
  EXPECT_THROW(list.Items(-1), std::out_of_range);
  // Position 6 is past Count() = 5; the object passed in is still destroyed, as counted below.
  EXPECT_THROW(list.Insert(6, Make(7)), std::out_of_range);
  EXPECT_THROW(list.Delete(5), std::out_of_range);
  EXPECT_THROW(list.SetItems(-1, Make(8)), std::out_of_range);
  EXPECT_EQ(Ids(list), (std::vector<int>{0, 1, 2, 3, 4})) << "refused calls change nothing";
  EXPECT_EQ(FDestructions.Of(7), 1) << "an object refused by Insert is not leaked";
  // Ids 7 and 8 from the refused Insert and SetItems; stranger is still alive.
  EXPECT_EQ(FDestructions.Total(), 2);
}

TEST_F(TdwObjectListTest, FreesEveryOwnedObjectExactlyOnce) {
  {
    TdwObjectList<TTracked> list;
    for (int id = 0; id < 6; ++id) {
      list.Add(Make(id));
    }
    // After this the list holds 0, 2, 3, 4, 5, so index 2 is id 3.
    list.Delete(1);
    EXPECT_EQ(FDestructions.Of(1), 1);

    TTracked* third = list.Items(2);  // id 3
    // Remove frees the object and returns its former index.
    EXPECT_EQ(list.Remove(third), 2);
    EXPECT_EQ(FDestructions.Of(3), 1);
    // The second call finds no entry for the pointer and frees nothing.
    EXPECT_EQ(list.Remove(third), -1) << "no longer in the list";
    EXPECT_EQ(FDestructions.Of(3), 1);

    list.SetItems(0, Make(10));
    EXPECT_EQ(FDestructions.Of(0), 1) << "replaced object freed";

    EXPECT_EQ(Ids(list), (std::vector<int>{10, 2, 4, 5}));
    // Ids 1, 3 and 0 so far.
    EXPECT_EQ(FDestructions.Total(), 3);
  }
  // The destructor frees the rest; nothing twice.
  for (const int id : {0, 1, 2, 3, 4, 5, 10}) {
    EXPECT_EQ(FDestructions.Of(id), 1) << "id " << id;
  }
}

TEST_F(TdwObjectListTest, ExtractHandsOwnershipBack) {
  TdwObjectList<TTracked> list;
  list.Add(Make(1));
  list.Add(Make(2));
  list.Add(Make(3));
  // Extract takes the object out without destroying it and passes it to the caller.
  std::unique_ptr<TTracked> second = list.Extract(list.Items(1));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Id(), 2);
  EXPECT_EQ(Ids(list), (std::vector<int>{1, 3}));

  const TTracked stranger(99, FDestructions);
  EXPECT_EQ(list.Extract(&stranger), nullptr);

  std::unique_ptr<TTracked> first = list.ExtractAt(0);
  EXPECT_EQ(first->Id(), 1);
  // Clear frees only id 3, the one object still listed.
  list.Clear();
  EXPECT_EQ(FDestructions.Of(3), 1);
  EXPECT_EQ(FDestructions.Of(1) + FDestructions.Of(2), 0) << "extracted objects survive";
  second.reset();
  EXPECT_EQ(FDestructions.Of(2), 1);
}

TEST_F(TdwObjectListTest, EmptyEntriesMarkFreeSlots) {
  TdwObjectList<TTracked> list;
  list.Add(Make(1));
  // Null entries are allowed and found by IndexOf(nullptr) like any pointer.
  list.Add(nullptr);
  list.Add(Make(3));
  EXPECT_EQ(Ids(list), (std::vector<int>{1, -1, 3}));
  EXPECT_EQ(list.IndexOf(nullptr), 1);
  list.SetItems(list.IndexOf(nullptr), Make(2));
  EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list.IndexOf(nullptr), -1);
  list.Delete(0);
  EXPECT_EQ(FDestructions.Total(), 1);
}

TEST_F(TdwObjectListTest, MovedListsOwnOnce) {
  TdwObjectList<TTracked> source;
  source.Add(Make(1));
  source.Add(Make(2));
  TdwObjectList<TTracked> target(std::move(source));
  EXPECT_EQ(source.Count(), 0);  // a moved-from list is empty by contract
  EXPECT_EQ(Ids(target), (std::vector<int>{1, 2}));

  TdwObjectList<TTracked> other;
  other.Add(Make(3));
  other = std::move(target);
  // Move assignment frees the objects the target held before.
  EXPECT_EQ(FDestructions.Of(3), 1) << "the assigned-over object is freed";
  EXPECT_EQ(Ids(other), (std::vector<int>{1, 2}));
  other.Clear();
  EXPECT_EQ(FDestructions.Total(), 3);
}

// An object that looks at its list while it is being destroyed.
class TWatcher : public TTracked {
public:
  TWatcher(int id, TDestructions& destructions, const TdwObjectList<TTracked>& list,
           std::vector<int>& countsSeen)
      : TTracked(id, destructions), FList(list), FCountsSeen(countsSeen) {}
  ~TWatcher() override {
    EXPECT_EQ(FList.IndexOf(this), -1) << "destroyed while still listed";
    // Recording Count() shows the list's size at the moment each watcher dies.
    FCountsSeen.push_back(FList.Count());
  }

private:
  const TdwObjectList<TTracked>& FList;
  std::vector<int>& FCountsSeen;
};

TEST_F(TdwObjectListTest, ObjectsLeaveTheListBeforeTheyAreDestroyed) {
  std::vector<int> countsSeen;
  TdwObjectList<TTracked> list;
  for (int id = 0; id < 4; ++id) {
    list.Add(std::make_unique<TWatcher>(id, FDestructions, list, countsSeen));
  }
  list.Delete(0);
  list.Remove(list.Items(0));
  list.SetItems(0, Make(9));
  list.Clear();
  // Delete(0) leaves 3 entries; Remove leaves 2; SetItems replaces id 2 while keeping 2 entries;
  // Clear leaves 0 when id 3 dies, and id 9 is a plain TTracked that records nothing.
  EXPECT_EQ(countsSeen, (std::vector<int>{3, 2, 2, 0}));
  EXPECT_EQ(FDestructions.Total(), 5);
}

// --- the synchronized list ------------------------------------------------------

using TSyncList = TdwSynchronizedObjectList<TTracked>;

class TdwSynchronizedObjectListTest : public TdwObjectListTest {};

TEST_F(TdwSynchronizedObjectListTest, TwoThreadsAddingConcurrentlyLoseNothing) {
  // Two threads add disjoint id ranges 0..4999 and 5000..9999.
  constexpr int perThread = 5000;
  {
    TSyncList list;
    auto adder = [&](int firstId) {
      for (int i = 0; i < perThread; ++i) {
        list.Add(Make(firstId + i));
      }
    };
    std::thread a(adder, 0);
    std::thread b(adder, perThread);
    a.join();
    b.join();

    ASSERT_EQ(list.Count(), 2 * perThread);
    std::vector<int> seen(2 * perThread, 0);
    // Iterating needs the lock, held here until the scope ends; seen counts each id so a lost or
    // duplicated entry shows.
    auto lock = list.Lock();
    for (const TTracked* object : list) {
      ++seen[static_cast<std::size_t>(object->Id())];
    }
    EXPECT_EQ(seen, std::vector<int>(2 * perThread, 1));
  }
  EXPECT_EQ(FDestructions.Total(), 2 * perThread);
  EXPECT_EQ(FDestructions.Of(0), 1);
  EXPECT_EQ(FDestructions.Of(2 * perThread - 1), 1);
}

TEST_F(TdwSynchronizedObjectListTest, ScansRequireTheLock) {
  TSyncList list;
  list.Add(Make(1));
  // Without Acquire, scanning calls and Release throw logic_error.
  EXPECT_THROW(list.begin(), std::logic_error);
  EXPECT_THROW(list.Items(0), std::logic_error);
  EXPECT_THROW(list.Release(), std::logic_error) << "released without Acquire";

  list.Acquire();
  EXPECT_EQ(list.Items(0)->Id(), 1);
  // The thread holding the lock can still call Add.
  EXPECT_EQ(list.Add(Make(2)), 1) << "its own operations work inside a scan";
  int sum = 0;
  for (const TTracked* object : list) {
    sum += object->Id();
  }
  EXPECT_EQ(sum, 3);
  list.Release();
  EXPECT_FALSE(list.IsAcquiredByCurrentThread());
  EXPECT_THROW(list.end(), std::logic_error);
}

TEST_F(TdwSynchronizedObjectListTest, AHeldLockKeepsOtherThreadsOut) {
  TSyncList list;
  list.Add(Make(1));
  std::atomic<bool> started{false};
  std::atomic<bool> added{false};
  std::thread writer;
  {
    auto lock = list.Lock();
    writer = std::thread([&] {
      started = true;
      list.Add(Make(2));
      added = true;
    });
    // Wait until the writer runs; added staying false then shows its Add waits for the held lock.
    while (!started) {
      std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // give it a chance to fail
    EXPECT_FALSE(added);
    EXPECT_EQ(list.Count(), 1);
  }
  // Leaving the scope released the lock, so the writer's Add completes.
  writer.join();
  EXPECT_TRUE(added);
  EXPECT_EQ(list.Count(), 2);
}

// Records whether the list's lock was held while the object was destroyed.
class TLockProbe : public TTracked {
public:
  TLockProbe(int id, TDestructions& destructions, const TSyncList& list,
             std::vector<bool>& lockHeld)
      : TTracked(id, destructions), FList(list), FLockHeld(lockHeld) {}
  // Records whether the destroying thread held the list's lock.
  ~TLockProbe() override { FLockHeld.push_back(FList.IsAcquiredByCurrentThread()); }

private:
  const TSyncList& FList;
  std::vector<bool>& FLockHeld;
};

TEST_F(TdwSynchronizedObjectListTest, FreesOutsideItsLockAndExactlyOnce) {
  std::vector<bool> lockHeld;
  {
    TSyncList list;
    std::vector<TTracked*> objects;
    for (int id = 0; id < 6; ++id) {
      auto object = std::make_unique<TLockProbe>(id, FDestructions, list, lockHeld);
      objects.push_back(object.get());
      list.Add(std::move(object));
    }
    list.Delete(0);
    // After Delete(0) the object with id 1 sits at index 0.
    EXPECT_EQ(list.Remove(objects[1]), 0);
    EXPECT_EQ(list.Remove(objects[1]), -1);
    list.SetItems(0, Make(10));  // frees id 2
    std::unique_ptr<TTracked> extracted = list.Extract(objects[3]);
    EXPECT_EQ(extracted.get(), objects[3]);
    EXPECT_EQ(list.IndexOf(objects[4]), 1);
    list.Clear();  // frees 10, 4, 5
    EXPECT_EQ(list.Count(), 0);
    // One entry each for probes 0, 1, 2, 4 and 5; id 10 is a plain TTracked and id 3 was
    // extracted.
    EXPECT_EQ(lockHeld, (std::vector<bool>{false, false, false, false, false}));
    EXPECT_EQ(FDestructions.Of(3), 0);
  }
  // extracted goes out of scope above, so id 3 is destroyed once too.
  for (const int id : {0, 1, 2, 3, 4, 5, 10}) {
    EXPECT_EQ(FDestructions.Of(id), 1) << "id " << id;
  }
}

}  // namespace
}  // namespace lyravox
