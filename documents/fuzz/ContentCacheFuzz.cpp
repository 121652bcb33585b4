// Content-cache files (".cachef", ".cachet") as the cache reads them.
#include "audio/WaveSpectrum.h"
#include "documents/ContentCache.h"
#include "framework/fuzz/FuzzSupport.h"
#include "recognition/ToneCarpet.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string& folder() {
  // Created on the first call and kept for the whole run, so every input rewrites the one file in
  // it instead of leaving a new one behind.
  static const qsfuzz::TempDir dir;
  return dir.path();
}

CWaveFileDesc seedWave(int channels) {
  CWaveFileDesc w;
  w.m_strFileName = "song.wav";
  // A fixed time keeps the seed bytes the same whenever they are written.
  w.m_fileTime = fileTimeFromUnix(1709647629, 0);
  w.m_nSrcChannels = 2;
  w.m_nSpecChannels = channels;
  w.m_nStereoMode = channels == 1 ? 0 : -1;
  w.m_nNumSamples = 1000;
  w.m_nSampleRate = 8000;
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string path = folder() + "/input";
  qsfuzz::writeFile(path, data + 1, size - 1);
  CSpektrumContentCache cache;
  cache.setFolder(folder());
  // An even first byte reads a spectrum file, an odd one a carpet file; the mode bytes 0 and 1 of
  // the seed writer have to follow this.
  if (data[0] % 2 == 0) {
    CWaveSpectrum s0, s1;
    if (cache.saveLoadSpecContFile(false, path, nullptr, nullptr, &s0, &s1) == 0) {
      s0.getFrqIndex(440.0);
    }
  } else {
    CToneCarpet carpet;
    // Odd bytes alone come here, so the remainder is 1 or 3: 5 gives one channel, 7 gives two.
    carpet.setNumChan(data[0] % 4 == 1 ? 1 : 2);
    carpet.setNumSamples(8);
    std::vector<uint8_t> flags(8, 0);
    cache.saveLoadCarpetContFile(false, path, nullptr, nullptr, &carpet, flags, "", "", nullptr);
  }
  return 0;
}

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  CSpektrumContentCache cache;
  cache.setFolder(dir);
  CWaveFileDesc w = seedWave(2);
  CSpecCreateDesc c;
  c.m_nNumSpecSamples = 8;
  CWaveSpectrum s0, s1;
  s0.init(8, 9);
  s1.init(8, 9);
  const std::string spec = std::string(dir) + "/spec.tmp";
  cache.saveLoadSpecContFile(true, spec, &w, &c, &s0, &s1);
  CToneCarpet carpet;
  carpet.setNumChan(1);
  carpet.setNumSamples(8);
  CToneCarpetCell cell;
  cell.level[0] = 200;
  cell.pitchIndex = 300;
  carpet.getSample(3).getCells().push_back(cell);
  // The single 1 stands at index 3, the sample that got the cell.
  std::vector<uint8_t> flags{0, 0, 0, 1, 0, 0, 0, 0};
  CWaveFileDesc mono = seedWave(1);
  const std::string carp = std::string(dir) + "/carpet.tmp";
  cache.saveLoadCarpetContFile(true, carp, &mono, &c, &carpet, flags, "", "", nullptr);
  // Each seed gets the mode byte in front.
  for (auto [file, mode] : {std::pair{spec, '\0'}, std::pair{carp, '\1'}}) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) bytes.clear();
    // A temporary file that did not open or is empty ends the run, since a seed of the mode byte
    // alone would hide a failed save.
    if (bytes.empty()) {
      std::fprintf(stderr, "qsfuzz: cannot read %s\n", file.c_str());
      std::exit(1);
    }
    // Cuts the four characters of ".tmp", so "spec.tmp" becomes "spec.seed"; the file without the
    // mode byte is then deleted.
    qsfuzz::writeFile(file.substr(0, file.size() - 4) + ".seed", std::string(1, mode) + bytes);
    std::remove(file.c_str());
  }
}
