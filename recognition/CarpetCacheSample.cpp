/*
 * Spreads one stored carpet column over a fixed-length pitch scale. The creator gets its carpet,
 * pitch count and shift from init, which has to run before createObject or fill, as both end
 * fatally without a carpet. createObject allocates a sample and leaves the work to fill, which
 * first resets every array and then copies each source cell to its shifted pitch. Overtone codes
 * are copied undecoded and expanded one at a time by getStructure.
 */
#include "recognition/CarpetCacheSample.h"

#include "framework/Error.h"
#include "framework/FastMath.h"
#include "recognition/ToneCarpet.h"

#include <memory>

COTStructure CCarpetCacheSample::getStructure(int p) const {
  COTStructure s;
  structureCodes[p].decode(s);
  return s;
}

size_t CCarpetCacheSample::getMemSize() const {
  size_t n = sizeof(*this) + toneCodes.capacity() + onsetCodes.capacity() +
             structureCodes.capacity() * sizeof(COTStructureCode);
  for (const auto& v : chanToneCodes) n += v.capacity() + sizeof(v);
  for (const auto& v : chanOnsetCodes) n += v.capacity() + sizeof(v);
  return n;
}

void CCarpetCacheSampleCreator::init(const CToneCarpet* carpet, int numPitches, int shiftTenths) {
  m_carpet = carpet;
  m_numPitches = numPitches;
  m_shiftTenths = shiftTenths;
}

CCarpetCacheSample* CCarpetCacheSampleCreator::createObject(int key) {
  if (!m_carpet) fatalError("CCarpetCacheSampleCreator::createObject - Not init");
  // The unique_ptr frees the sample if fill throws; release then passes ownership to the caller.
  auto out = std::make_unique<CCarpetCacheSample>();
  fill(key, *out);
  return out.release();
}

void CCarpetCacheSampleCreator::fill(int key, CCarpetCacheSample& sample) const {
  if (!m_carpet) fatalError("CCarpetCacheSampleCreator::fill - Not init");
  const uint8_t zero = encodeLevel(0.0);
  const int n = m_numPitches;
  const bool stereo = m_carpet->getNumChan() == 2;

  CCarpetCacheSample* out = &sample;
  // assign overwrites what an earlier key left in a reused sample, so pitches without a cell don't
  // show old values.
  out->toneCodes.assign(n, zero);
  out->onsetCodes.assign(n, zero);
  if (stereo) {
    out->chanToneCodes.resize(2);
    out->chanOnsetCodes.resize(2);
    for (int c = 0; c < 2; ++c) {
      out->chanToneCodes[c].assign(n, zero);
      out->chanOnsetCodes[c].assign(n, zero);
    }
  } else {
    out->chanToneCodes.clear();
    out->chanOnsetCodes.clear();
  }
  out->structureCodes.assign(n, COTStructureCode());

  const CToneCarpetSample& src = m_carpet->getSample(key);
  const int cells = src.getNumPitches();
  for (int j = 0; j < cells; ++j) {
    const int p = src.getCellPitch(j, m_shiftTenths);
    // The shift can push edge cells off the scale: with n = 880, p = -1 and p = 880 are both
    // dropped.
    if (p < 0 || p >= n) continue;
    // If two cells land on the same p, the one with the higher j wins in all arrays.
    out->toneCodes[p] = src.getCellCodes(-1, j);
    out->onsetCodes[p] = src.getCellCodesR(-1, j);
    if (stereo) {
      for (int c = 0; c < 2; ++c) {
        out->chanToneCodes[c][p] = src.getCellCodes(c, j);
        out->chanOnsetCodes[c][p] = src.getCellCodesR(c, j);
      }
    }
    out->structureCodes[p] = src.getCells()[j].otCode;
  }
}
