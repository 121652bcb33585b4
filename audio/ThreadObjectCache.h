#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

// Millisecond tick count of a steady clock, wrapping at 2^32 like the system
// tick it stands in for.
inline uint32_t steadyTickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A pool of one work object per calling thread. Functions that run on several
// threads at once take their scratch object from a static instance instead of
// allocating one per call. Entries of other threads that have been idle for the
// idle time are freed when a thread without an entry arrives; an entry in use
// is never freed. The lock guards the bookkeeping only.
template <class T>
class CThreadObjectCache {
 public:
  using TickSource = uint32_t (*)();

  // A negative idle time switches the purge off.
  explicit CThreadObjectCache(int idleSeconds = 60) : m_idleSeconds(idleSeconds) {}
  ~CThreadObjectCache() {
    for (auto& [tid, entry] : m_entries) delete entry.object;
  }
  CThreadObjectCache(const CThreadObjectCache&) = delete;
  CThreadObjectCache& operator=(const CThreadObjectCache&) = delete;

  // The calling thread's object, marked in use. *isNew tells whether it was
  // just constructed, so that the caller prepares it for its purpose.
  T* acquire(bool* isNew = nullptr) {
    const std::thread::id tid = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(m_lock);
    const uint32_t now = m_tick();
    auto it = m_entries.find(tid);
    if (it != m_entries.end()) {
      it->second.lastUse = now;
      it->second.inUse = true;
      if (isNew) *isNew = false;
      return it->second.object;
    }
    if (m_idleSeconds >= 0) purgeIdle(now);
    T* object = new T();
    m_entries.emplace(tid, Entry{object, now, true});
    if (isNew) *isNew = true;
    return object;
  }

  // Marks the calling thread's entry as no longer in use.
  void release() {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(std::this_thread::get_id());
    if (it != m_entries.end()) it->second.inUse = false;
  }

  int getEntryCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_entries.size());
  }

  // Lets tests drive the idle time.
  void setTickSource(TickSource tick) { m_tick = tick ? tick : &steadyTickCount; }

  // Acquires on construction, releases on destruction.
  class Lease {
   public:
    explicit Lease(CThreadObjectCache& cache) : m_cache(cache), m_object(cache.acquire(&m_isNew)) {}
    ~Lease() { m_cache.release(); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    T& operator*() const { return *m_object; }
    T* operator->() const { return m_object; }
    T* get() const { return m_object; }
    bool isNew() const { return m_isNew; }

   private:
    CThreadObjectCache& m_cache;
    bool m_isNew = false;
    T* m_object;
  };

 private:
  struct Entry {
    T* object;
    uint32_t lastUse;
    bool inUse;
  };

  void purgeIdle(uint32_t now) {
    const uint32_t idleMs = static_cast<uint32_t>(m_idleSeconds) * 1000u;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
      // Unsigned difference: correct across the wrap of the tick count.
      if (!it->second.inUse && now - it->second.lastUse >= idleMs) {
        delete it->second.object;
        it = m_entries.erase(it);
      } else {
        ++it;
      }
    }
  }

  int m_idleSeconds;
  std::map<std::thread::id, Entry> m_entries;
  mutable std::mutex m_lock;
  TickSource m_tick = &steadyTickCount;
};
