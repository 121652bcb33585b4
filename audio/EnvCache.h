#pragma once
#include <map>
#include <mutex>
#include <vector>

// Makes the object of a key when a CEnvCache misses it. Not owned by the cache.
template <class T>
class CEnvCacheCreator {
 public:
  virtual ~CEnvCacheCreator() = default;
  virtual T* createObject(int key) = 0;
};

// The untyped engine of CEnvCache: a sliding window of up to 2000 consecutive
// keys with one slot each, and lock counts on the objects handed out. Objects
// are void* here; the typed front end supplies creation and deletion.
class CEnvCacheCore {
 public:
  static constexpr int maxWindow = 2000;

  using CreateFn = void* (*)(void* creator, int key);
  using DeleteFn = void (*)(void* object);

  explicit CEnvCacheCore(DeleteFn deleteFn);
  ~CEnvCacheCore();
  CEnvCacheCore(const CEnvCacheCore&) = delete;
  CEnvCacheCore& operator=(const CEnvCacheCore&) = delete;

  // outsideLock, when given, is shared with other caches and used from now on.
  void init(int minKey, int maxKey, void* creator, CreateFn createFn,
            std::recursive_mutex* outsideLock);
  void* getObject(int key);
  void unlockObject(void* object);
  void clear();

  // The current window, for inspection.
  int getFirstKey() const { return m_first; }
  int getLastKey() const { return m_last; }
  int getWindowSize() const { return m_n; }
  // Whether the slot of key (inside the window) holds an object.
  bool hasObject(int key) const;

 private:
  struct LockRecord {
    int count = 0;
    bool markedForDeletion = false;
  };

  void emptySlot(int slot);

  std::recursive_mutex m_ownLock;
  std::recursive_mutex* m_lock;
  std::map<void*, LockRecord> m_lockRecords;
  bool m_isInit = false;
  int m_minKey = 0;
  int m_maxKey = 0;
  int m_n = 0;
  void* m_creator = nullptr;
  CreateFn m_createFn = nullptr;
  int m_first = 0;
  int m_last = -1;
  std::vector<void*> m_slots;
  int m_ringStart = 0;
  DeleteFn m_deleteFn;
};

// A cache of computed objects keyed by a time-sample index. It holds the most
// recently requested run of up to 2000 consecutive keys; an object handed out
// by getObject stays alive until its last unlockObject, even when it leaves
// the window meanwhile. All failures are internal errors (fatalError).
template <class T>
class CEnvCache {
 public:
  CEnvCache() : m_core(&deleteObject) {}

  // Sets the cache up for keys minKey..maxKey; objects of an earlier set-up
  // are dropped (locked ones at their last unlock).
  void init(int minKey, int maxKey, CEnvCacheCreator<T>* creator,
            std::recursive_mutex* outsideLock = nullptr) {
    m_core.init(minKey, maxKey, creator, creator ? &createObject : nullptr, outsideLock);
  }
  // The object of key, locked for the caller; created when missing.
  T* getObject(int key) { return static_cast<T*>(m_core.getObject(key)); }
  void unlockObject(T* object) { m_core.unlockObject(object); }
  void clear() { m_core.clear(); }

  int getFirstKey() const { return m_core.getFirstKey(); }
  int getLastKey() const { return m_core.getLastKey(); }
  int getWindowSize() const { return m_core.getWindowSize(); }
  bool hasObject(int key) const { return m_core.hasObject(key); }

 private:
  static void* createObject(void* creator, int key) {
    return static_cast<CEnvCacheCreator<T>*>(creator)->createObject(key);
  }
  static void deleteObject(void* object) { delete static_cast<T*>(object); }

  CEnvCacheCore m_core;
};

// Locks an object of a CEnvCache for the scope.
template <class T>
class CEnvCacheLock {
 public:
  CEnvCacheLock(CEnvCache<T>& cache, int key) : m_cache(cache), m_object(cache.getObject(key)) {}
  ~CEnvCacheLock() { m_cache.unlockObject(m_object); }
  CEnvCacheLock(const CEnvCacheLock&) = delete;
  CEnvCacheLock& operator=(const CEnvCacheLock&) = delete;
  T& operator*() const { return *m_object; }
  T* operator->() const { return m_object; }
  T* get() const { return m_object; }

 private:
  CEnvCache<T>& m_cache;
  T* m_object;
};
