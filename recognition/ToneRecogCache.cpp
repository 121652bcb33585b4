/*
 * Hands out cached tone profiles, their spread maxima and carpet samples, and reports how much the
 * caches hold. A missed profile is computed without the cache's lock, then deposited with the
 * creator under the lock, where the cache's request for a new object picks it up. Spread maxima
 * are derived from tone profiles, so making one fetches and releases a profile on the way. Objects
 * come back locked, and the caller must release each through the matching unlock method.
 */
#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "audio/FFT.h"

#include "framework/Error.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneRecog.h"

// Channel 1 at the standard pitch gives 3, or 1 when the caches are aliased.
int CToneRecog::profileCacheIndex(int channel, bool stdPitch) const {
  return channel + (stdPitch && !m_profileCacheAliased ? 2 : 0);
}

// Taking the deposit passes its ownership to the caller. With no deposit, or one for another key,
// the profile is computed here, while the caller's lock is held.
std::vector<double>* CProfilePrefetchCreator::createObject(int key) {
  if (m_deposit && m_depositKey == key) {
    std::vector<double>* p = m_deposit;
    m_deposit = nullptr;
    return p;
  }
  return compute(key);
}

// Takes ownership of profile. There is room for one deposit, so an earlier one is freed first.
void CProfilePrefetchCreator::deposit(int key, std::vector<double>* profile) {
  dropDeposit();
  m_deposit = profile;
  m_depositKey = key;
}

void CProfilePrefetchCreator::dropDeposit() {
  delete m_deposit;
  m_deposit = nullptr;
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define QS_CACHE_AVX2 1
// The maxima of the values whose spread lies inside the profile, four at a
// time: the vector maximum of (value, running maximum) picks as
// std::max(running, value) does, NaN and signed zeros included. Returns the
// first value left.
__attribute__((target("avx2"))) int spreadMaxInnerAvx2(const double* p, double* out, int n,
                                                       int spread) {
  // Starting at spread keeps the lowest read, i - spread, at index 0 or above.
  int i = spread;
  // The last of the four windows must end inside the profile. With n = 20 and spread 5 the groups
  // are 5..8 and 9..12; the next would read past index 19, so 13 is returned.
  for (; i + 3 <= n - 1 - spread; i += 4) {
    __m256d mx = _mm256_setzero_pd();
    for (int j = i - spread; j <= i + spread; ++j) mx = _mm256_max_pd(_mm256_loadu_pd(p + j), mx);
    _mm256_storeu_pd(out + i, mx);
  }
  return i;
}
#endif

}  // namespace

// The key is the sample index. The profile stays locked until the maxima are made, because p
// refers to it throughout.
std::vector<double>* CSpreadMaxPrefetchCreator::compute(int key) {
  std::vector<double>* profile = m_recog->getToneProfileCacheSample(m_channel, key, m_stdPitch);
  const std::vector<double>& p = *profile;
  const int n = static_cast<int>(p.size());
  auto* out = new std::vector<double>(p.size());
  auto maxAround = [&](int i) {
    const int lo = std::max(0, i - m_spread), hi = std::min(n - 1, i + m_spread);
    double mx = 0.0;
    for (int j = lo; j <= hi; ++j) mx = std::max(mx, p[j]);
    return mx;
  };
  int i = 0;
#ifdef QS_CACHE_AVX2
  // The length condition guarantees at least one group of four: n = 15 and spread 5 allow 5..8,
  // which reads up to index 13. The processor is asked at run time, as the build only shows that
  // the code can be compiled.
  if (CFFT::usesWideVectors() && m_spread >= 0 && n > 2 * m_spread + 4) {
    for (; i < m_spread; ++i) (*out)[i] = maxAround(i);
    i = spreadMaxInnerAvx2(p.data(), out->data(), n, m_spread);
  }
#endif
  // Does the tail after the vector part, or the whole profile when that was skipped.
  for (; i < n; ++i) (*out)[i] = maxAround(i);
  m_recog->unlockToneProfileCacheSample(profile, m_channel, m_stdPitch);
  return out;
}

std::vector<double>* CToneRecog::getPrefetched(CEnvCache<std::vector<double>>& cache,
                                               CProfilePrefetchCreator& creator,
                                               std::recursive_mutex& lock, int key) {
  {
    // The guard's scope ends before compute, so other threads can use the cache meanwhile. The
    // price is that two threads may compute the same key.
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (cache.hasObject(key)) return cache.getObject(key);
  }
  std::vector<double>* fresh = creator.compute(key);
  std::lock_guard<std::recursive_mutex> guard(lock);
  // Must be asked again, since the lock was released in between.
  if (cache.hasObject(key)) {
    delete fresh;  // another thread was quicker
    return cache.getObject(key);
  }
  // Deposit, request and drop belong under one hold of the lock; otherwise another thread could
  // replace or free the deposit. The final drop does nothing if the cache took the profile.
  creator.deposit(key, fresh);
  std::vector<double>* object = cache.getObject(key);
  creator.dropDeposit();
  return object;
}

std::vector<double>* CToneRecog::getToneProfileCacheSample(int channel, int sampleIndex,
                                                           bool stdPitch) {
  requireInit("CToneRecog::getToneProfileCacheSample - Not init");
  if (channel < 0 || channel >= m_numChan)
    fatalError("CToneRecog::getToneProfileCacheSample - Invalid channel");
  const int index = profileCacheIndex(channel, stdPitch);
  // Out of range: the cache's own check ends the program.
  if (sampleIndex < 0 || sampleIndex >= m_numSamples)
    return m_profileCaches[index].getObject(sampleIndex);
  return getPrefetched(m_profileCaches[index], m_profileCreators[index], m_profileCacheLock,
                       sampleIndex);
}

// channel and stdPitch must be those of the matching get call, because they select the cache that
// holds the lock on the object.
void CToneRecog::unlockToneProfileCacheSample(std::vector<double>* profile, int channel,
                                              bool stdPitch) {
  requireInit("CToneRecog::unlockToneProfileCacheSample - Not init");
  if (channel < 0 || channel >= m_numChan)
    fatalError("CToneRecog::unlockToneProfileCacheSample - Invalid channel");
  m_profileCaches[profileCacheIndex(channel, stdPitch)].unlockObject(profile);
}

// Both kinds go together: spread maxima left behind would still reflect the discarded profiles.
void CToneRecog::clearToneProfileCache() {
  for (auto& cache : m_spreadMaxCaches) cache.clear();
  for (auto& cache : m_profileCaches) cache.clear();
}

CCarpetCacheSample* CToneRecog::getCarpetCacheSample(int sampleIndex) {
  requireInit("CToneRecog::getCarpetCacheSample - Not init");
  return m_carpetSampleCache.getObject(sampleIndex);
}

void CToneRecog::unlockCarpetCacheSample(CCarpetCacheSample* sample) {
  requireInit("CToneRecog::unlockCarpetCacheSample - Not init");
  m_carpetSampleCache.unlockObject(sample);
}

void CToneRecog::clearCarpetCache() { m_carpetSampleCache.clear(); }

namespace {

template <class T>
int heldObjects(const CEnvCache<T>& cache) {
  // Asks for each key in the range without requesting an object, so counting creates and locks
  // none. The callers hold the cache's lock.
  int n = 0;
  for (int key = cache.getFirstKey(); key <= cache.getLastKey(); ++key)
    n += cache.hasObject(key) ? 1 : 0;
  return n;
}

}  // namespace

int CToneRecog::getProfileCacheCount() const {
  // One lock at a time: a spread maximum is made under its lock and takes
  // the profile lock inside.
  int n = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(m_profileCacheLock);
    for (const auto& cache : m_profileCaches) n += heldObjects(cache);
  }
  std::lock_guard<std::recursive_mutex> guard(m_spreadMaxCacheLock);
  for (const auto& cache : m_spreadMaxCaches) n += heldObjects(cache);
  return n;
}

// An estimate from the nominal length: with 1380 extended cells each object counts 11040 bytes of
// values plus the vector itself. Spread maxima are as long as their profile, so one size serves
// both.
size_t CToneRecog::getProfileCacheMemSize() const {
  return getProfileCacheCount() *
         (sizeof(std::vector<double>) + sizeof(double) * static_cast<size_t>(m_numExtFinePitches));
}

int CToneRecog::getCarpetCacheCount() const {
  std::lock_guard<std::recursive_mutex> guard(m_carpetSampleCacheLock);
  return heldObjects(m_carpetSampleCache);
}

size_t CToneRecog::getCarpetCacheMemSize() const {
  const size_t n = static_cast<size_t>(m_numFinePitches);
  size_t perSample = sizeof(CCarpetCacheSample) + n * (2 + sizeof(COTStructureCode));
  // A second channel adds two further arrays; for 880 pitches that is 3520 bytes plus two vector
  // objects. Without a carpet the size for one channel is used.
  if (m_carpet && m_carpet->getNumChan() == 2)
    perSample += 2 * (2 * n + sizeof(std::vector<uint8_t>));
  return getCarpetCacheCount() * perSample;
}
