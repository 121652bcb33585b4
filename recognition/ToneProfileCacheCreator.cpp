/*
 * Computes tone profiles on demand for a cache: init stores the spectrum pointer and a copy of the
 * format, then createObject checks the sample index and fills a new vector that passes to its
 * caller.
 */
#include "recognition/ToneProfileCacheCreator.h"

#include "audio/WaveSpectrum.h"
#include "framework/Error.h"
#include "recognition/ToneProfile.h"

void CToneProfileCacheCreator::init(const CWaveSpectrum* spectrum, const COTProfileFormat& format) {
  m_spectrum = spectrum;
  m_format = format;
}

std::vector<double>* CToneProfileCacheCreator::createObject(int key) {
  if (!m_spectrum) fatalError("CToneProfileCacheCreator::createObject - Not init");
  if (key < 0 || key >= m_spectrum->getSampleCount())
    fatalError("CToneProfileCacheCreator::createObject - Invalid sample index");
  auto* profile = new std::vector<double>();
  getToneProfileFromSpectrum(m_spectrum, m_spectrum->getSample(key), m_format, *profile);
  return profile;
}
