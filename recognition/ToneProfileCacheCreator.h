#pragma once
#include <vector>

#include "audio/EnvCache.h"
#include "recognition/OTProfileFormat.h"

class CWaveSpectrum;

// Makes the tone profile of a spectrum sample for a CEnvCache keyed by the
// sample index. Set up before any cache asks it, read-only afterwards.
class CToneProfileCacheCreator : public CEnvCacheCreator<std::vector<double>> {
 public:
  // The spectrum is not owned.
  void init(const CWaveSpectrum* spectrum, const COTProfileFormat& format);
  // A new tone profile of the sample, owned by the caller (the cache).
  std::vector<double>* createObject(int key) override;

 private:
  const CWaveSpectrum* m_spectrum = nullptr;
  COTProfileFormat m_format;
};
