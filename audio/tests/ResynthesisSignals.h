#pragma once
// The signals of the resynthesis quality figures and their round trip,
// shared by the quality test and the benchmark that prints the figures.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/CreatePoolFromSamples_iFFT.h"
#include "audio/MidiFile.h"
#include "audio/SpectrumCreation.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "audio/tests/ExternalTool.h"

namespace resynth_signals {

constexpr int rate = 44100;
// Mode 2's smoothing of the amplitudes before the peaks are found.
constexpr int groupHalfWidth = 2;

inline std::unique_ptr<CWavePool> emptyPool(double seconds) {
  auto pool = std::make_unique<CWavePool>();
  pool->setSampleRate(rate);
  pool->setSize(0);
  pool->setSize(static_cast<int>(seconds * rate));
  return pool;
}

// A harmonic tone at f0 (eight partials falling as 1/k) added to a pool.
inline void addHarmonicTone(CWavePool& pool, double f0, double level) {
  for (int k = 1; k <= 8; ++k)
    pool.addSignal(waveSine, f0 * k, level / k, 0.3 * k, 0, 0, 0, 0, 0, 0);
}

// 3 s of a steady tone at 220 Hz.
inline std::unique_ptr<CWavePool> steadyTone() {
  auto pool = emptyPool(3.0);
  addHarmonicTone(*pool, 220.0, 0.3);
  return pool;
}

// 3 s of a C major chord (C4, E4, G4, C5) of harmonic tones.
inline std::unique_ptr<CWavePool> chord() {
  auto pool = emptyPool(3.0);
  for (double f : {261.63, 329.63, 392.0, 523.25}) addHarmonicTone(*pool, f, 0.12);
  return pool;
}

// About 6 s of piano rendered by fluidsynth (mono, the mean of its two
// channels): a melody in eighths over held chords. The WAV file is made in
// folder once; null when fluidsynth or its sound font is missing.
inline std::unique_ptr<CWavePool> pianoPassage(const std::string& folder) {
  const std::string wav = folder + "/resynth-piano.wav";
  if (!std::filesystem::exists(wav)) {
    if (!canRenderMidi()) return nullptr;
    std::filesystem::create_directories(folder);
    const int quarter = 480;  // at 120 beats a minute
    CMidiFileTrack conductor, piano;
    conductor.addTempo(0, 500000);
    piano.addProgramChange(0, 0, 0);
    const int chords[3][3] = {{48, 52, 55}, {53, 57, 60}, {55, 59, 62}};
    const int melody[8] = {72, 74, 76, 79, 77, 76, 74, 71};
    struct Event {
      int tick, key, velocity;
    };
    std::vector<Event> events;
    for (int bar = 0; bar < 3; ++bar) {
      const int start = bar * 4 * quarter;
      for (int key : chords[bar]) {
        events.push_back({start, key, 70});
        events.push_back({start + 4 * quarter - 20, key, 0});
      }
      for (int e = 0; e < 8; ++e) {
        const int t = start + e * quarter / 2;
        events.push_back({t, melody[(bar * 3 + e) % 8], 95});
        events.push_back({t + quarter / 2 - 10, melody[(bar * 3 + e) % 8], 0});
      }
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
      return a.tick < b.tick || (a.tick == b.tick && a.velocity < b.velocity);
    });
    for (const Event& e : events) piano.addNote(e.tick, 0, e.key, e.velocity);
    CMidiFile file;
    file.setDivision(quarter);
    file.addTrack(&conductor);
    file.addTrack(&piano);
    const std::string mid = folder + "/resynth-piano-" + std::to_string(getpid()) + ".mid";
    const bool rendered = file.write(mid) == 1 && renderMidi(mid, wav);
    std::remove(mid.c_str());
    if (!rendered) return nullptr;
  }
  CWavePool* left = nullptr;
  CWavePool* right = nullptr;
  std::string error;
  if (!loadWaveFile(wav, 0, &left, &right, error, nullptr)) return nullptr;
  delete right;
  return std::unique_ptr<CWavePool>(left);
}

// The spectrum as a project makes it: Gauss window 2.0 of 0.1 s, 100
// samples a second, improved resolution, then the real frequencies.
inline std::unique_ptr<CWaveSpectrum> projectSpectrum(const CWavePool& pool, int threads,
                                                      std::string& error) {
  std::unique_ptr<CWaveSpectrum> spec(createSpectrumFromPools(
      &pool, nullptr, 1, 0, pool.getSize() - 1, getNearestFFTSize(0.1, pool.getSampleRate()),
      100.0, WINDOW_GAUSS, 2.0, 0, 1, 0.0, &error, nullptr, threads));
  if (spec) spec->calcAllFrqOffsets();
  return spec;
}

// Wave, spectrum, phase correction in mode, wave again: the SNR in dB
// against the original where the frames rebuild it; NaN on failure.
inline double roundTripSnr(const CWavePool& pool, int mode) {
  std::string error;
  std::unique_ptr<CWaveSpectrum> spec = projectSpectrum(pool, 0, error);
  if (!spec) return 0.0 / 0.0;
  spec->correctAllPhases(mode, groupHalfWidth);
  std::pair<int, int> covered;
  std::unique_ptr<CWavePool> out = createPoolFromSpectrumIFFT(
      spec.get(), 0, spec->getSampleCount() - 1, error, nullptr, 0, &covered);
  if (!out) return 0.0 / 0.0;
  return signalToNoiseDb(pool, *out, covered.first, covered.second);
}

}  // namespace resynth_signals
