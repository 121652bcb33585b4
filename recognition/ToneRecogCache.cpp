#include "framework/Error.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneRecog.h"

int CToneRecog::profileCacheIndex(int channel, bool stdPitch) const {
  return channel + (stdPitch && !m_profileCacheAliased ? 2 : 0);
}

std::vector<double>* CToneRecog::getToneProfileCacheSample(int channel, int sampleIndex,
                                                           bool stdPitch) {
  requireInit("CToneRecog::getToneProfileCacheSample - Not init");
  if (channel < 0 || channel >= m_numChan)
    fatalError("CToneRecog::getToneProfileCacheSample - Invalid channel");
  return m_profileCaches[profileCacheIndex(channel, stdPitch)].getObject(sampleIndex);
}

void CToneRecog::unlockToneProfileCacheSample(std::vector<double>* profile, int channel,
                                              bool stdPitch) {
  requireInit("CToneRecog::unlockToneProfileCacheSample - Not init");
  if (channel < 0 || channel >= m_numChan)
    fatalError("CToneRecog::unlockToneProfileCacheSample - Invalid channel");
  m_profileCaches[profileCacheIndex(channel, stdPitch)].unlockObject(profile);
}

void CToneRecog::clearToneProfileCache() {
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
  int n = 0;
  for (int key = cache.getFirstKey(); key <= cache.getLastKey(); ++key)
    n += cache.hasObject(key) ? 1 : 0;
  return n;
}

}  // namespace

int CToneRecog::getProfileCacheCount() const {
  std::lock_guard<std::recursive_mutex> guard(m_profileCacheLock);
  int n = 0;
  for (const auto& cache : m_profileCaches) n += heldObjects(cache);
  return n;
}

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
  if (m_carpet && m_carpet->getNumChan() == 2)
    perSample += 2 * (2 * n + sizeof(std::vector<uint8_t>));
  return getCarpetCacheCount() * perSample;
}
