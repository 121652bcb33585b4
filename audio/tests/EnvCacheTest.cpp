/*
 * Drives a cache that keeps a sliding window of objects over a range of integer keys and makes
 * them through a creator. The creator counts how often a key is made, and the objects list
 * themselves as living, so the tests see from outside what the cache keeps, drops and makes again.
 * A request outside the window moves it, a request inside leaves it alone. An object got from the
 * cache is locked until it is given back, by hand or by the scoped lock. The later tests add a
 * mutex shared by two caches, several threads and the fatal errors.
 */
#include "audio/EnvCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

// Enters its key in the shared set for as long as it lives. A multiset is needed because two
// objects of one key can live at once, an old locked one and its successor.
struct KeyObject {
  explicit KeyObject(int k, std::multiset<int>* alive) : key(k), aliveKeys(alive) { aliveKeys->insert(k); }
  // Erasing by iterator removes one entry; erasing by value would also drop the entry of a second
  // living object with this key.
  ~KeyObject() { aliveKeys->erase(aliveKeys->find(key)); }
  int key;
  std::multiset<int>* aliveKeys;
};

// Must be declared before the cache that uses it, since objects deleted along with the cache still
// write to the alive set.
class CountingCreator : public CEnvCacheCreator<KeyObject> {
 public:
  KeyObject* createObject(int key) override {
    ++created[key];
    return new KeyObject(key, &alive);
  }
  std::map<int, int> created;
  std::multiset<int> alive;
};

// Leaves the object cached but unlocked, so a later move of the window can delete it at once.
void touch(CEnvCache<KeyObject>& cache, int key) { cache.unlockObject(cache.getObject(key)); }

}  // namespace

TEST(EnvCacheTest, OneStepPastTheEdgeRecyclesOneSlot) {
  CountingCreator creator;
  CEnvCache<KeyObject> cache;
  cache.init(0, 4999, &creator);
  EXPECT_EQ(cache.getWindowSize(), 2000);
  for (int k = 0; k < 2000; ++k) touch(cache, k);
  EXPECT_EQ(creator.alive.size(), 2000u);

  // The window 0..1999 moves up by one to 1..2000: key 0 goes, key 2000 comes, and the number of
  // living objects stays 2000.
  touch(cache, 2000);
  EXPECT_EQ(cache.getFirstKey(), 1);
  EXPECT_EQ(cache.getLastKey(), 2000);
  EXPECT_EQ(creator.alive.count(0), 0u);
  EXPECT_EQ(creator.alive.size(), 2000u);

  KeyObject* again = cache.getObject(0);
  EXPECT_EQ(again->key, 0);
  cache.unlockObject(again);
  EXPECT_EQ(cache.getFirstKey(), 0);
  EXPECT_EQ(cache.getLastKey(), 1999);
  EXPECT_EQ(creator.created[0], 2);
  EXPECT_EQ(creator.alive.count(2000), 0u);
  // The keys that stayed were not made again.
  EXPECT_EQ(creator.created[1000], 1);
  EXPECT_TRUE(cache.hasObject(1999));
}

TEST(EnvCacheTest, FarJumpEmptiesEverySlotAndEndsAtTheKey) {
  CountingCreator creator;
  CEnvCache<KeyObject> cache;
  cache.init(0, 9999, &creator);
  for (int k = 0; k < 2000; ++k) touch(cache, k);

  // 7000 - 1999 = 5001, so nothing of the old window 0..1999 is shared and only the requested key
  // is made.
  touch(cache, 7000);  // after the window: the key becomes its last
  EXPECT_EQ(cache.getFirstKey(), 5001);
  EXPECT_EQ(cache.getLastKey(), 7000);
  EXPECT_EQ(creator.alive, std::multiset<int>{7000});

  touch(cache, 100);  // before it: the key becomes its first
  EXPECT_EQ(cache.getFirstKey(), 100);
  EXPECT_EQ(cache.getLastKey(), 2099);
  EXPECT_EQ(creator.alive, std::multiset<int>{100});

  // A part overlap keeps the shared keys.
  touch(cache, 2099);
  // The window goes from 100..2099 to 600..2599. Key 2099 lies in both and stays, key 100 falls
  // out.
  touch(cache, 2599);
  EXPECT_EQ(cache.getFirstKey(), 600);
  EXPECT_EQ(creator.alive, std::multiset<int>({2099, 2599}));
  // Every key of the window maps to its own slot after the moves.
  for (int k = 600; k <= 2599; ++k) {
    KeyObject* o = cache.getObject(k);
    ASSERT_EQ(o->key, k);
    cache.unlockObject(o);
  }
  EXPECT_EQ(creator.alive.size(), 2000u);
}

TEST(EnvCacheTest, LockedObjectSurvivesClearUntilLastUnlock) {
  CountingCreator creator;
  CEnvCache<KeyObject> cache;
  cache.init(0, 10, &creator);
  KeyObject* a = cache.getObject(3);
  KeyObject* b = cache.getObject(3);
  ASSERT_EQ(a, b);
  // Clearing takes the object out of the cache at once, but two locks are still open, so it is
  // deleted only at the second unlock.
  cache.clear();
  EXPECT_FALSE(cache.hasObject(3));
  cache.unlockObject(a);
  EXPECT_EQ(creator.alive.count(3), 1u);
  cache.unlockObject(b);
  EXPECT_EQ(creator.alive.count(3), 0u);

  // A locked object that leaves the window, and a new set-up, work alike.
  KeyObject* c = cache.getObject(4);
  cache.init(0, 10, &creator);
  EXPECT_EQ(creator.alive.count(4), 1u);
  KeyObject* fresh = cache.getObject(4);
  // The old object is still locked and thus living, so the new one cannot have the same address by
  // chance.
  EXPECT_NE(fresh, c);
  cache.unlockObject(c);
  cache.unlockObject(fresh);
  EXPECT_EQ(creator.alive, std::multiset<int>{4});
}

TEST(EnvCacheTest, OneKeyRangeHoldsOneSlot) {
  CountingCreator creator;
  CEnvCache<KeyObject> cache;
  cache.init(7, 7, &creator);
  EXPECT_EQ(cache.getWindowSize(), 1);
  touch(cache, 7);
  touch(cache, 7);
  EXPECT_EQ(creator.created[7], 1);
  EXPECT_EQ(cache.getFirstKey(), 7);
  EXPECT_EQ(cache.getLastKey(), 7);
}

TEST(EnvCacheTest, SharedOutsideLockAllowsNestedRequests) {
  // Recursive because the outer cache holds it while its creator calls the inner cache, which
  // locks it again on the same thread; a plain mutex would deadlock there.
  std::recursive_mutex shared;
  CountingCreator inner;
  CEnvCache<KeyObject> innerCache;
  innerCache.init(0, 100, &inner, &shared);

  // The outer creator asks the inner cache while the shared lock is held.
  class NestingCreator : public CEnvCacheCreator<KeyObject> {
   public:
    NestingCreator(CEnvCache<KeyObject>& c, std::multiset<int>* a) : cache(c), alive(a) {}
    KeyObject* createObject(int key) override {
      KeyObject* dep = cache.getObject(key + 1);
      // The key is read before the unlock, as the object may be deleted afterwards. For key 41 the
      // inner cache makes 42, and 42 - 1 gives 41 back.
      const int k = dep->key - 1;
      cache.unlockObject(dep);
      return new KeyObject(k, alive);
    }
    CEnvCache<KeyObject>& cache;
    std::multiset<int>* alive;
  };
  std::multiset<int> outerAlive;
  NestingCreator outer(innerCache, &outerAlive);
  CEnvCache<KeyObject> outerCache;
  outerCache.init(0, 99, &outer, &shared);
  KeyObject* o = outerCache.getObject(41);
  EXPECT_EQ(o->key, 41);
  outerCache.unlockObject(o);
  EXPECT_EQ(inner.created[42], 1);
}

TEST(EnvCacheTest, ConcurrentSweepsHandOutTheRightObjects) {
  CountingCreator creator;  // its sets change under the cache's lock only
  CEnvCache<KeyObject> cache;
  cache.init(0, 20000, &creator);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // Thread t sweeps 500t to 500t + 5999, at most key 9499. The threads can be further apart
      // than one window, so they may pull it back and forth.
      for (int k = t * 500; k < t * 500 + 6000; ++k) {
        CEnvCacheLock<KeyObject> lock(cache, k);
        if (lock->key != k) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(EnvCacheDeathTest, InternalErrors) {
  CountingCreator creator;
  // The statement runs in a child process, so the exit ends only that child and the creator here
  // stays unchanged.
  EXPECT_EXIT(
      {
        CEnvCache<KeyObject> c;
        c.init(0, 1, nullptr);
      },
      testing::ExitedWithCode(1), "CEnvCache::init - No creator specified");
  EXPECT_EXIT(
      {
        CEnvCache<KeyObject> c;
        c.init(5, 4, &creator);
      },
      testing::ExitedWithCode(1), "CEnvCache::init - Max must be >= min");
  EXPECT_EXIT(
      {
        CEnvCache<KeyObject> c;
        c.getObject(0);
      },
      testing::ExitedWithCode(1), "CEnvCache::getObject - Not init");
  EXPECT_EXIT(
      {
        CEnvCache<KeyObject> c;
        c.init(0, 9, &creator);
        c.getObject(10);
      },
      testing::ExitedWithCode(1), "CEnvCache::getObject - Invalid index");
  EXPECT_EXIT(
      {
        CEnvCache<KeyObject> c;
        c.init(0, 9, &creator);
        KeyObject stray(0, &creator.alive);
        c.unlockObject(&stray);
      },
      testing::ExitedWithCode(1), "CEnvCache::unlockObject - Specified object is not locked");
}
