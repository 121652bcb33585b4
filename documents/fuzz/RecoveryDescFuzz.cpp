// Recovery descriptions as a project file holds them, provided from a real
// sound file: every value the recomputation relies on comes from the bytes.
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "documents/ContentCache.h"
#include "documents/DocServices.h"
#include "framework/fuzz/FuzzSupport.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The "project" folder: the sound file and, below it, the content cache.
const qsfuzz::TempDir& projectDir() {
  static const qsfuzz::TempDir dir;
  return dir;
}

std::string folder() { return projectDir().path(); }

// A short stereo sound file beside the "project"; its path. Its time is
// fixed: the descriptions compare it, and a run must not depend on the clock.
const std::string& soundFile() {
  static const std::string path = [] {
    CWavePool l, r;
    for (CWavePool* p : {&l, &r}) {
      p->setSampleRate(8000);
      p->setSize(2000);
      for (int i = 0; i < 2000; ++i) (*p)[i] = static_cast<int16_t>(6000.0 * std::sin(i * (p == &l ? 0.3 : 0.5)));
    }
    std::string error;
    const std::string file = folder() + "/song.wav";
    saveWavePoolsToWaveFile(&l, &r, file, 1, error);
    const timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
    return file;
  }();
  return path;
}

void writeDescs(CArchive& ar, int channels) {
  CWaveFileDesc w;
  w.m_strFileName = "song.wav";
  w.m_nSrcChannels = 2;
  w.m_nSpecChannels = channels;
  w.m_nStereoMode = channels == 1 ? 0 : -1;
  w.m_nNumSamples = 2000;
  w.m_nSampleRate = 8000;
  CSpecCreateDesc c;
  c.m_nFirstSample = 0;
  c.m_nLastSample = 1999;
  c.m_nWaveRate = 8000;
  c.m_nNumFrq = 257;
  c.m_dSpecRate = 100.0;
  c.m_nNumSpecSamples = 15;
  w.serialize(ar);
  c.serialize(ar);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CMemFile f(std::vector<uint8_t>(data + 1, data + size));
  CArchive ar(f, CArchive::load);
  CWaveFileDesc w;
  CSpecCreateDesc c;
  try {
    w.serialize(ar);
    c.serialize(ar);
  } catch (const CArchiveException&) {
    return 0;
  }
  // One worker: workers that share out the spectrum as they come would
  // make the coverage of an input differ from run to run.
  docOptions().transform.workers = 1;
  // Reach the recomputation: the file's own time, no separate cache hit.
  getFileWriteTime(soundFile(), &w.m_fileTime);
  if (data[0] % 2) c.m_nNumFrq = std::min(c.m_nNumFrq, 4097);
  // An empty cache for every input: a spectrum cached by an earlier input
  // would make the outcome depend on the order of the inputs.
  const std::string cacheFolder = folder() + "/cache";
  std::error_code ec;
  std::filesystem::remove_all(cacheFolder, ec);
  std::filesystem::create_directory(cacheFolder, ec);
  CSpektrumContentCache cache;
  cache.setFolder(cacheFolder);
  CWaveSpectrum s0, s1;
  CWaveSpectrum* spectra[2] = {&s0, &s1};
  std::string recoveryFolder = folder();
  int changed = 0;
  if (cache.provideSpecContent(w, c, recoveryFolder, spectra, folder(), changed)) {
    for (CWaveSpectrum* s : spectra)
      if (s != &s0 && s != &s1) delete s;
  }
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  for (int channels = 1; channels <= 2; ++channels) {
    CMemFile f;
    CArchive ar(f, CArchive::store);
    writeDescs(ar, channels);
    qsfuzz::writeFile(std::string(dir) + "/desc" + std::to_string(channels), uint8_t{0}, f.data());
  }
}
