/*
 * Checks TdwCriticalSection as a reentrant lock owned by one thread. The owner may enter again,
 * each entry needs its own Leave, and other threads stay out until the count is back to zero.
 * Probes from other threads go through TryEnterFromAnotherThread, which never blocks, so a section
 * that is wrongly held shows up as a false result instead of a hang. A Leave from a thread that
 * does not own the section must throw std::logic_error and change nothing.
 */
#include "platform/os/critical_section.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace lyravox {
namespace {

// Asks from another thread whether the section can be entered right now; enters and
// leaves again when it can.
bool TryEnterFromAnotherThread(TdwCriticalSection& section) {
  // std::launch::async runs the lambda on a new thread, so the ownership check really sees another
  // thread; get() waits for the answer. Leaving at once keeps the probe from holding the section
  // afterwards.
  return std::async(std::launch::async, [&section] {
           if (!section.TryEnter()) {
             return false;
           }
           section.Leave();
           return true;
         }).get();
}

TEST(TdwCriticalSection, IsReentrantAndExcludesOtherThreadsUntilTheLastLeave) {
  TdwCriticalSection section;
  section.Enter();
  EXPECT_TRUE(section.TryEnter()) << "the owner may enter again without waiting";
  section.Enter();
  EXPECT_TRUE(section.IsHeldByCurrentThread());
  EXPECT_FALSE(TryEnterFromAnotherThread(section));

  // Three entries were made above (Enter, TryEnter, Enter), so after these two Leave calls the
  // count is still one.
  section.Leave();
  section.Leave();
  EXPECT_FALSE(TryEnterFromAnotherThread(section)) << "still held once";
  section.Leave();
  EXPECT_FALSE(section.IsHeldByCurrentThread());
  EXPECT_TRUE(TryEnterFromAnotherThread(section));
  EXPECT_TRUE(TryEnterFromAnotherThread(section)) << "the other thread left it again";
}

TEST(TdwCriticalSection, LeaveByAThreadThatDoesNotHoldItThrows) {
  TdwCriticalSection section;
  EXPECT_THROW(section.Leave(), std::logic_error) << "nobody holds it";

  section.Enter();
  const bool refused = std::async(std::launch::async, [&section] {
                         try {
                           section.Leave();
                         } catch (const std::logic_error&) {
                           return true;
                         }
                         return false;
                       }).get();
  EXPECT_TRUE(refused);
  EXPECT_TRUE(section.IsHeldByCurrentThread()) << "the refused Leave changed nothing";
  EXPECT_FALSE(TryEnterFromAnotherThread(section));
  section.Leave();
  EXPECT_THROW(section.Leave(), std::logic_error) << "one Leave too many";
  EXPECT_TRUE(TryEnterFromAnotherThread(section));
}

TEST(TdwCriticalSection, EnterWaitsForTheOwnerToLeave) {
  TdwCriticalSection section;
  std::atomic<bool> started{false};
  std::atomic<bool> entered{false};
  section.Enter();
  std::thread waiter([&] {
    started = true;
    TdwCriticalSectionGuard guard(section);
    entered = true;
  });
  while (!started) {
    std::this_thread::yield();
  }
  // The sleep can only catch an Enter that fails to wait; it cannot prove that the waiter blocked.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // give it a chance to fail
  EXPECT_FALSE(entered);
  section.Leave();
  waiter.join();
  EXPECT_TRUE(entered);
  EXPECT_TRUE(TryEnterFromAnotherThread(section)) << "the guard left the section";
}

TEST(TdwCriticalSection, GuardsKeepConcurrentUpdatesWhole) {
  TdwCriticalSection section;
  long counter = 0;  // deliberately not atomic
  constexpr int threads = 4;
  constexpr int rounds = 5000;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < rounds; ++i) {
        TdwCriticalSectionGuard outer(section);
        TdwCriticalSectionGuard inner(section);  // re-entry inside the guarded scope
        // The yield between the read and the write widens the window in which an unguarded thread
        // would overwrite another's update, so a lost increment makes the total fall short of
        // threads * rounds.
        const long seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
      }
    });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  EXPECT_EQ(counter, long{threads} * rounds);
  EXPECT_TRUE(TryEnterFromAnotherThread(section));
}

}  // namespace
}  // namespace lyravox
