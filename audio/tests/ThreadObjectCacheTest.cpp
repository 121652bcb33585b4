#include "audio/ThreadObjectCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

std::atomic<uint32_t> fakeNow{0};
uint32_t fakeTick() { return fakeNow.load(); }

struct Scratch {
  std::vector<double> values;
};

// Threads that stay alive until the test ends: the id of an ended thread may
// be given to the next one.
class Threads {
 public:
  ~Threads() {
    {
      std::lock_guard<std::mutex> g(m_lock);
      m_end = true;
    }
    m_cv.notify_all();
    for (auto& t : m_threads) t.join();
  }
  // Runs f on a new thread, waits until f has returned.
  template <class F>
  void run(F f) {
    std::promise<void> done;
    auto finished = done.get_future();
    m_threads.emplace_back([this, f, &done] {
      f();
      done.set_value();
      std::unique_lock<std::mutex> g(m_lock);
      m_cv.wait(g, [this] { return m_end; });
    });
    finished.wait();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  bool m_end = false;
  std::vector<std::thread> m_threads;
};

}  // namespace

TEST(ThreadObjectCacheTest, SameThreadGetsItsOwnObjectAgain) {
  Threads threads;
  CThreadObjectCache<Scratch> cache(60);
  bool isNew = false;
  Scratch* a = cache.acquire(&isNew);
  EXPECT_TRUE(isNew);
  a->values.assign(10, 1.0);
  Scratch* b = cache.acquire(&isNew);  // no release in between
  EXPECT_EQ(a, b);
  EXPECT_FALSE(isNew);
  cache.release();
  Scratch* other = nullptr;
  threads.run([&] {
    other = cache.acquire();
    cache.release();
  });
  EXPECT_NE(other, a);
  EXPECT_EQ(cache.getEntryCount(), 2);
  EXPECT_EQ(cache.acquire()->values.size(), 10u);
  cache.release();
}

TEST(ThreadObjectCacheTest, IdleEntriesArePurgedByTheNextNewcomerOnly) {
  Threads threads;
  CThreadObjectCache<Scratch> cache(60);
  cache.setTickSource(&fakeTick);
  fakeNow = 1000;
  threads.run([&] {
    cache.acquire();
    cache.release();
  });
  // 59 999 ms later a newcomer leaves the idle entry alone.
  fakeNow = 1000 + 59999;
  threads.run([&] {
    cache.acquire();
    cache.release();
  });
  EXPECT_EQ(cache.getEntryCount(), 2);
  // The first entry is now exactly 60 000 ms idle, the second 1 ms.
  fakeNow = 1000 + 60000;
  threads.run([&] {
    cache.acquire();
    cache.release();
  });
  EXPECT_EQ(cache.getEntryCount(), 2);

  // An entry in use is never purged, however old.
  cache.acquire();
  fakeNow = 1000 + 10 * 60000;
  threads.run([&] { cache.acquire(); });  // this one ends without release
  EXPECT_EQ(cache.getEntryCount(), 2);
  cache.release();
}

TEST(ThreadObjectCacheTest, PurgeWorksAcrossTheTickWrap) {
  Threads threads;
  CThreadObjectCache<Scratch> cache(60);
  cache.setTickSource(&fakeTick);
  fakeNow = 0xFFFFFFFFu - 10000;
  threads.run([&] {
    cache.acquire();
    cache.release();
  });
  fakeNow = 50000;  // 60 001 ms later, after the wrap
  threads.run([&] {
    cache.acquire();
    cache.release();
  });
  EXPECT_EQ(cache.getEntryCount(), 1);
}

TEST(ThreadObjectCacheTest, NegativeIdleTimeKeepsEverything) {
  Threads threads;
  CThreadObjectCache<Scratch> cache(-1);
  cache.setTickSource(&fakeTick);
  fakeNow = 0;
  for (int i = 0; i < 3; ++i) {
    fakeNow += 1000000;
    threads.run([&] {
      cache.acquire();
      cache.release();
    });
  }
  EXPECT_EQ(cache.getEntryCount(), 3);
}

TEST(ThreadObjectCacheTest, ConcurrentThreadsNeverShareAnObject) {
  CThreadObjectCache<Scratch> cache(60);
  std::atomic<int> clashes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        CThreadObjectCache<Scratch>::Lease lease(cache);
        if (lease.isNew()) lease->values.assign(1, 0.0);
        lease->values[0] = t;
        std::this_thread::yield();
        if (lease->values[0] != t) ++clashes;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(clashes.load(), 0);
}
