/*
 * Caches created objects for a window of consecutive keys, kept in a ring of slots so that sliding
 * the window moves no pointers. getObject slides the window to include the key, creates what is
 * missing and counts a lock; unlockObject takes that lock back. An object that loses its slot
 * while locked is only marked, and its last unlock deletes it.
 */
#include "audio/EnvCache.h"

#include "framework/Error.h"
#include "framework/NumericHelpers.h"

#include <algorithm>
#include <cstdlib>

CEnvCacheCore::CEnvCacheCore(DeleteFn deleteFn) : m_lock(&m_ownLock), m_deleteFn(deleteFn) {}

CEnvCacheCore::~CEnvCacheCore() {
  // Objects still locked belong to their holders; the owner must not destroy
  // the cache before they are unlocked.
  for (void* object : m_slots) {
    if (object && m_lockRecords.find(object) == m_lockRecords.end()) m_deleteFn(object);
  }
}

void CEnvCacheCore::emptySlot(int slot) {
  void* object = m_slots[slot];
  if (!object) return;
  auto it = m_lockRecords.find(object);
  if (it == m_lockRecords.end())
    m_deleteFn(object);
  else
    it->second.markedForDeletion = true;
  // Cleared in both cases, so a later request for the key creates a second object while a locked
  // old one lives on.
  m_slots[slot] = nullptr;
}

void CEnvCacheCore::init(int minKey, int maxKey, void* creator, CreateFn createFn,
                         std::recursive_mutex* outsideLock) {
  if (outsideLock) m_lock = outsideLock;
  std::lock_guard<std::recursive_mutex> guard(*m_lock);
  if (!creator || !createFn) fatalError("CEnvCache::init - No creator specified");
  if (maxKey < minKey) fatalError("CEnvCache::init - Max must be >= min");
  if (m_isInit) {
    // Runs over the old slot count, so it must come before m_n changes.
    for (int s = 0; s < m_n; ++s) emptySlot(s);
  }
  m_minKey = minKey;
  m_maxKey = maxKey;
  m_creator = creator;
  m_createFn = createFn;
  // In 64 bits: the key range may span more than INT_MAX.
  const long long span = static_cast<long long>(maxKey) - minKey + 1;
  m_n = static_cast<int>(std::clamp<long long>(span, 1, maxWindow));
  m_first = minKey;
  m_last = m_first + m_n - 1;
  m_ringStart = 0;
  m_slots.assign(m_n, nullptr);
  m_isInit = true;
}

void* CEnvCacheCore::getObject(int key) {
  std::lock_guard<std::recursive_mutex> guard(*m_lock);
  if (!m_isInit) fatalError("CEnvCache::getObject - Not init");
  if (key < m_minKey || key > m_maxKey) fatalError("CEnvCache::getObject - Invalid index");
  int slot;
  if (key >= m_first && key <= m_last) {
    slot = modPositive(key - m_first + m_ringStart, m_n);
  } else {
    // In 64 bits: keys may lie more than INT_MAX apart.
    const long long d = key > m_last ? static_cast<long long>(key) - m_last
                                     : static_cast<long long>(key) - m_first;
    // A jump past the whole window empties each slot just once. With window 0..1999, ring start 0
    // and key 2005, d is 6: slots 0 to 5 are emptied, the window becomes 6..2005 and the key lands
    // in slot 5. Moving down empties the slots of the highest keys instead.
    const int leaving = static_cast<int>(std::min<long long>(std::llabs(d), m_n));
    for (int i = 0; i < leaving; ++i)
      emptySlot(d > 0 ? modPositive(m_ringStart + i, m_n) : modPositive(m_ringStart - 1 - i, m_n));
    // The window stays inside minKey..maxKey.
    m_first = static_cast<int>(m_first + d);
    m_last = static_cast<int>(m_last + d);
    m_ringStart = modPositive(m_ringStart + static_cast<int>(d % m_n), m_n);
    slot = modPositive(key - m_first + m_ringStart, m_n);
  }
  // The creator runs with the mutex held, so other threads using it wait until the object exists.
  if (!m_slots[slot]) m_slots[slot] = m_createFn(m_creator, key);
  void* object = m_slots[slot];
  ++m_lockRecords[object].count;
  return object;
}

void CEnvCacheCore::unlockObject(void* object) {
  std::lock_guard<std::recursive_mutex> guard(*m_lock);
  auto it = m_lockRecords.find(object);
  if (it == m_lockRecords.end())
    fatalError("CEnvCache::unlockObject - Specified object is not locked");
  if (--it->second.count > 0) return;
  const bool marked = it->second.markedForDeletion;
  // Without a record the object counts as unlocked; unless marked, it stays in its slot for the
  // next request.
  m_lockRecords.erase(it);
  if (marked) m_deleteFn(object);
}

void CEnvCacheCore::clear() {
  std::lock_guard<std::recursive_mutex> guard(*m_lock);
  if (!m_isInit) return;
  for (int s = 0; s < m_n; ++s) emptySlot(s);
}

bool CEnvCacheCore::hasObject(int key) const {
  std::lock_guard<std::recursive_mutex> guard(*m_lock);
  if (!m_isInit || key < m_first || key > m_last) return false;
  return m_slots[modPositive(key - m_first + m_ringStart, m_n)] != nullptr;
}
