#include "documents/DocServices.h"

#include "audio/WaveSpectrum.h"
#include "documents/ContentCache.h"
#include "recognition/VoiceRecog.h"

namespace {

// Loaded projects take their content from the program's content cache; a
// cache whose folder is not set yet provides nothing.
CDocOptions withContentCache() {
  CDocOptions o;
  o.provideSpecContent = [](CWaveFileDesc& source, CSpecCreateDesc& format, std::string& recoveryPath,
                            std::unique_ptr<CWaveSpectrum> spectra[2], const std::string& projectFolder,
                            bool& refsChanged) {
    CSpektrumContentCache& cache = docContentCache();
    if (!cache.m_bInit) return false;
    CWaveSpectrum* raw[2] = {spectra[0].get(), spectra[1].get()};
    int changed = 0;
    if (!cache.provideSpecContent(source, format, recoveryPath, raw, projectFolder, changed)) return false;
    // New objects replace the ones handed in, which stay ours to delete.
    for (int c = 0; c < 2; ++c)
      if (raw[c] != spectra[c].get()) spectra[c].reset(raw[c]);
    refsChanged = changed != 0;
    return true;
  };
  o.calcRealFrqOffsets = [](int numChan, CWaveSpectrum* spec0, CWaveSpectrum* spec1) {
    CSpektrumContentCache& cache = docContentCache();
    if (!cache.m_bInit) return true;
    CWaveSpectrum* spectra[2] = {spec0, spec1};
    return cache.calcRealFrqOffsets(numChan, spectra);
  };
  return o;
}

}  // namespace

CDocOptions& docOptions() {
  static CDocOptions options = withContentCache();
  return options;
}

CUndoCache& docUndoCache() {
  static CUndoCache cache;
  return cache;
}

CCommandWatch& docCommandWatch() {
  static CUndoCommandWatch watch(docUndoCache());
  return watch;
}

CVoiceRecog& docVoiceRecog() {
  static CVoiceRecog vr;
  return vr;
}

CSpektrumContentCache& docContentCache() {
  static CSpektrumContentCache cache;
  return cache;
}
