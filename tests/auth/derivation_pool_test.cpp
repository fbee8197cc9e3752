#include "auth/derivation_pool.h"

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "auth/derivation_memory.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;

TEST(DerivationPool, ManyCallersShareTheFewThreadsAndEachWaitsForItsOwnJob) {
  constexpr std::size_t kThreads = 3;
  constexpr int kCallers = 12;
  DerivationPool pool(kThreads);
  ASSERT_EQ(pool.thread_count(), kThreads);

  std::mutex seen_mutex;
  std::set<std::thread::id> workers, callers;
  std::atomic<int> running{0}, most_at_once{0};
  std::vector<int> results(kCallers, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCallers; ++i) {
    threads.emplace_back([&, i] {
      {
        std::lock_guard lock(seen_mutex);
        callers.insert(std::this_thread::get_id());
      }
      int result = 0;
      bool ran = pool.run([&] {
        int now = ++running;
        int most = most_at_once.load();
        while (now > most && !most_at_once.compare_exchange_weak(most, now)) {
        }
        {
          std::lock_guard lock(seen_mutex);
          workers.insert(std::this_thread::get_id());
        }
        std::this_thread::sleep_for(20ms);
        result = i + 1;
        --running;
      });
      EXPECT_TRUE(ran);
      results[i] = result;  // run returned: the job has ended
    });
  }
  for (auto& t : threads) t.join();

  for (int i = 0; i < kCallers; ++i) EXPECT_EQ(results[i], i + 1);
  EXPECT_LE(workers.size(), kThreads);
  EXPECT_LE(most_at_once.load(), static_cast<int>(kThreads));
  for (const auto& id : workers) EXPECT_FALSE(callers.contains(id));
}

TEST(DerivationPool, AJobThatThrowsEndsAndTheThreadServesTheNext) {
  DerivationPool pool(1);
  EXPECT_TRUE(pool.run([] { throw std::runtime_error("out of memory"); }));
  int ran = 0;
  EXPECT_TRUE(pool.run([&] { ran = 1; }));
  EXPECT_EQ(ran, 1);
}

TEST(DerivationPool, AThreadIdleAfterAJobCallsOnIdleOnceOnItself) {
  std::mutex mutex;
  std::vector<std::thread::id> idle_on;
  auto idle_calls = [&] {
    std::lock_guard lock(mutex);
    return idle_on;
  };
  DerivationPool pool(1, 50ms, [&] {
    std::lock_guard lock(mutex);
    idle_on.push_back(std::this_thread::get_id());
  });
  std::this_thread::sleep_for(150ms);
  EXPECT_TRUE(idle_calls().empty()) << "idle before any job";

  std::thread::id worker;
  ASSERT_TRUE(pool.run([&] { worker = std::this_thread::get_id(); }));
  for (int i = 0; i < 100 && idle_calls().empty(); ++i) std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(idle_calls(), std::vector<std::thread::id>{worker});
}

TEST(DerivationMemory, ALargeBlockIsLentAgainWhileLendingAndGivenBackOnRelease) {
  ASSERT_TRUE(derivation_memory_installed());
  constexpr std::size_t kBytes = 4 << 20;
  std::thread([&] {
    void* first = nullptr;
    {
      Lending lending;
      first = OPENSSL_malloc(kBytes);
      ASSERT_NE(first, nullptr);
      OPENSSL_free(first);
      void* again = OPENSSL_malloc(kBytes);
      void* second = OPENSSL_malloc(kBytes);  // one block is lent at a time
      EXPECT_EQ(again, first);
      EXPECT_NE(second, first);
      void* small = OPENSSL_malloc(1000);
      EXPECT_NE(small, first);
      for (void* block : {small, second, again}) OPENSSL_free(block);
    }
    EXPECT_EQ(kept_derivation_bytes(), kBytes);
    void* outside = OPENSSL_malloc(kBytes);
    EXPECT_NE(outside, first);
    OPENSSL_free(outside);
    release_derivation_memory();
    EXPECT_EQ(kept_derivation_bytes(), 0u);
  }).join();
}

TEST(DerivationPool, WithoutThreadsNothingRuns) {
  DerivationPool pool(0);
  bool ran = false;
  EXPECT_FALSE(pool.run([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace veldrin
