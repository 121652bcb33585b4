// Loads a compressed spectrum record (the first byte chooses mono or a
// stereo pair), then stores the loaded spectra again.
#include "audio/WaveSpectrum.h"
#include "audio/WaveSpectrumSaver.h"
#include "framework/fuzz/FuzzSupport.h"
#include "platform/Archive.h"

#include <cstdint>
#include <string>
#include <vector>

// Loads one or two spectra from a compressed record and stores them again through the same pointer
// array. Bit 0 of the first byte decides whether the second pointer is set; the record starts at
// the next byte. The seed writer puts the same channel byte before records it makes from small
// patterned spectra.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CWaveSpectrum left, right;
  CWaveSpectrum* spectra[2] = {&left, (data[0] & 1) ? &right : nullptr};
  CMemFile file(std::vector<uint8_t>(data + 1, data + size));
  CArchive ar(file, CArchive::load);
  try {
    if (!CWaveSpectrumSaver().serializeSpectrum(ar, spectra, nullptr)) return 0;
  } catch (const CArchiveException&) {
    return 0;
  }
  CMemFile out;
  CArchive store(out, CArchive::store);
  CWaveSpectrumSaver().serializeSpectrum(store, spectra, nullptr);
  return 0;
}

namespace {

// Builds a repeatable spectrum; a different salt shifts the codes, so the two stereo channels
// differ.
CWaveSpectrum seedSpectrum(int samples, int frqs, bool dc, int salt) {
  CWaveSpectrum s;
  s.init(samples, frqs);
  s.setSampleRate(86.13);
  s.setWaveSampleRate(22050);
  s.setFFT(dc ? 1 : 0);
  if (dc) {
    // The FFT size follows from the bin count: 13 bins give 2 * 12 = 24.
    s.setFFTFrqs(22050, 2 * (frqs - 1));
  } else {
    std::vector<double> f(frqs);
    for (int i = 0; i < frqs; ++i) f[i] = 55.0 * (i + 1);
    s.setFrequencies(f);
  }
  for (int i = 0; i < samples; ++i)
    for (int f = 0; f < frqs; ++f) {
      // Amplitude codes stay within 127..254 and phase codes within 0..254. With salt 0, sample 1
      // and frequency 2 get 127 + 65 = 192 and 59.
      s.getSample(i)[f].amplCode = static_cast<uint8_t>(127 + (i * 31 + f * 17 + salt) % 128);
      s.getSample(i)[f].phaseCode = static_cast<uint8_t>((i * 45 + f * 7 + salt) % 255);
    }
  return s;
}

void writeSeed(const std::string& path, uint8_t channelByte, CWaveSpectrum* a, CWaveSpectrum* b) {
  CMemFile file;
  CArchive ar(file, CArchive::store);
  CWaveSpectrum* spectra[2] = {a, b};
  CWaveSpectrumSaver().serializeSpectrum(ar, spectra, nullptr);
  qsfuzz::writeFile(path, static_cast<uint8_t>(channelByte), file.data());
}

}  // namespace

extern "C" void qsFuzzWriteSeeds(const char* dir) {
  const std::string d(dir);
  CWaveSpectrum mono = seedSpectrum(4, 13, true, 0);
  writeSeed(d + "/mono-dc.bin", 0, &mono, nullptr);
  CWaveSpectrum lines = seedSpectrum(3, 4, false, 5);
  writeSeed(d + "/mono-lines.bin", 0, &lines, nullptr);
  CWaveSpectrum left = seedSpectrum(3, 6, true, 1), right = seedSpectrum(3, 6, true, 2);
  writeSeed(d + "/stereo.bin", 1, &left, &right);
}
