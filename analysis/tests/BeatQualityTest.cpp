// Tracked beats on rendered piano pieces against the beats they were written
// with, scored by mir_eval's beat F-measure (70 ms window).
#include "analysis/BeatList.h"
#include "analysis/model/TimeSignature.h"
#include "audio/FFT.h"
#include "audio/MidiFile.h"
#include "audio/SpectrumCreation.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "audio/tests/ExternalTool.h"
#include "framework/NumericHelpers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Beat times in seconds: `bars` bars of four beats, the beat length growing
// by `slowing` per beat from bar `ritFrom` on.
std::vector<double> beatTimes(int bars, double firstBeat, int ritFrom, double slowing) {
  std::vector<double> t{0.5};
  double len = firstBeat;
  for (int b = 1; b <= bars * 4; ++b) {
    if (b > ritFrom * 4) len *= 1 + slowing;
    t.push_back(t.back() + len);
  }
  return t;
}

// A bass and a chord on every beat, louder on the bar lines; a melody tone
// between the beats now and then, as pieces have.
bool writePiece(const std::string& path, const std::vector<double>& beats) {
  constexpr double ticksPerSecond = 1920;  // 120 bpm at 960 ticks per quarter
  CMidiFileTrack conductor, notes;
  conductor.addTempo(0, 500000);
  conductor.addTimeSignature(0, 4, 4);
  notes.addProgramChange(0, 0, 0);
  const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  for (size_t i = 0; i + 1 < beats.size(); ++i) {
    const int on = roundToInt(beats[i] * ticksPerSecond);
    const double len = beats[i + 1] - beats[i];
    const int off = roundToInt((beats[i] + 0.45 * len) * ticksPerSecond);
    const bool down = i % 4 == 0;
    const int* chord = chords[(i / 4) % 4];
    if (down) notes.addNote(on, 0, chord[0] - 24, 100);
    for (int k = 0; k < 3; ++k) notes.addNote(on, 0, chord[k], down ? 95 : 70);
    for (int k = 0; k < 3; ++k) notes.addNote(off, 0, chord[k], 0);
    if (down) notes.addNote(off, 0, chord[0] - 24, 0);
    if (i % 2 == 1) {
      const int m = roundToInt((beats[i] + 0.5 * len) * ticksPerSecond);
      notes.addNote(m, 0, 72 + 2 * int(i % 3), 60);
      notes.addNote(roundToInt((beats[i] + 0.9 * len) * ticksPerSecond), 0, 72 + 2 * int(i % 3), 0);
    }
  }
  CMidiFile file;
  file.setDivision(960);
  file.addTrack(&conductor);
  file.addTrack(&notes);
  return file.write(path) == 1;
}

// Positive level changes summed over the bins: one weight per spectrum
// sample. A level rises as soon as an attack enters the analysis window,
// which with this window is 8 samples before the attack's own sample; the
// curve is moved by that much.
std::vector<double> onsetCurve(const CWaveSpectrum& spec) {
  constexpr int lead = 8;
  const int n = spec.getSampleCount();
  std::vector<double> o(n, 0.0);
  for (int s = 1 + lead; s < n; ++s) {
    const CSpecSample& a = spec.getSample(s - lead - 1);
    const CSpecSample& b = spec.getSample(s - lead);
    const int bins = std::min(a.getSize(), b.getSize());
    double sum = 0;
    for (int k = 0; k < bins; ++k) sum += std::max(0, int(b[k].amplCode) - int(a[k].amplCode));
    o[s] = sum;
  }
  const double top = vectorMax(o);
  if (top > 0)
    for (double& x : o) x /= top;
  return o;
}

bool writeTimes(const std::string& path, const std::vector<double>& t) {
  std::ofstream out(path);
  for (double x : t) out << fmt::format("{:.4f}\n", x);
  return bool(out);
}

double fMeasure(const std::string& ref, const std::string& est) {
  const ProcessResult r = runProcess(
      {"/usr/bin/python3", "-c",
       "import sys, numpy, mir_eval\n"
       "r = numpy.loadtxt(sys.argv[1], ndmin=1); e = numpy.loadtxt(sys.argv[2], ndmin=1)\n"
       "print('%.4f' % mir_eval.beat.f_measure(r, e, 0.07))\n",
       ref, est});
  if (!r.succeeded()) return -1;
  double f = -1;
  const size_t nl = r.output.find_last_of("0123456789");
  const size_t start = r.output.rfind('\n', nl);
  stringToDouble(r.output.substr(start == std::string::npos ? 0 : start + 1, nl + 1), &f);
  return f;
}

struct Piece {
  const char* name;
  std::vector<double> beats;
};

TEST(BeatQuality, TrackedBeatsOnRenderedPieces) {
  if (!canRenderMidi()) GTEST_SKIP() << "fluidsynth or the sound font is missing";
  if (!runProcess({"/usr/bin/python3", "-c", "import mir_eval"}).succeeded())
    GTEST_SKIP() << "python3-mir-eval is missing";
  const Piece pieces[] = {
      {"steady", beatTimes(16, 0.55, 99, 0)},
      {"ritardando", beatTimes(16, 0.5, 10, 0.01)},
      // 6 % a bar, against the 10 % the default settings allow: each change
      // of length costs the tracker 80 % of that bar's evidence, so it lags.
      {"strong-rit", beatTimes(16, 0.5, 10, 0.015)},
  };
  const CTimeSignature ts{4, 4};
  std::vector<double> figures;
  for (const Piece& piece : pieces) {
    const std::string stem = testOutPath(std::string("beats-") + piece.name);
    ASSERT_TRUE(writePiece(stem + ".mid", piece.beats));
    ASSERT_TRUE(renderMidi(stem + ".mid", stem + ".wav"));
    CWavePool* l = nullptr;
    CWavePool* r = nullptr;
    std::string error;
    ASSERT_TRUE(loadWaveFile(stem + ".wav", 0, &l, &r, error, nullptr)) << error;
    std::unique_ptr<CWavePool> pool(l);
    delete r;
    // The recognition preset of a new project: 0.1 s Gauss window, 100 a second.
    std::unique_ptr<CWaveSpectrum> spec(createSpectrumFromPools(
        pool.get(), nullptr, 1, 0, pool->getSize() - 1,
        getNearestFFTSize(0.1, pool->getSampleRate()), 100.0, WINDOW_GAUSS, 2.0, 0, 1, 10000.0,
        &error, nullptr, 3));
    ASSERT_TRUE(spec) << error;
    const int n = spec->getSampleCount();
    const double rate = spec->getSampleRate();
    auto sampleOf = [&](double t) { return roundToInt(t * rate); };

    // The user fixes the first two bar lines and the last one.
    const std::vector<CFixedBarLine> lines{{sampleOf(piece.beats[0]), 0, 0},
                                           {sampleOf(piece.beats[4]), 0, 0},
                                           {sampleOf(piece.beats.back()), 0, 0}};
    const std::vector<double> onsets = onsetCurve(*spec);
    ASSERT_TRUE(writeTimes(stem + "-onsets.txt", onsets));
    CBeatList list;
    ASSERT_TRUE(list.calcBeats(n, ts, lines, onsets, 1.1, &CBeatRecog::distFunc1, 1.1,
                               1.5, 80));
    std::vector<double> est;
    for (const CBeatEntry& e : list.beats)
      if (e.sample >= sampleOf(piece.beats[0]) && e.sample <= sampleOf(piece.beats.back()))
        est.push_back(e.sample / rate);
    ASSERT_TRUE(writeTimes(stem + "-ref.txt", piece.beats));
    ASSERT_TRUE(writeTimes(stem + "-est.txt", est));
    const double f = fMeasure(stem + "-ref.txt", stem + "-est.txt");
    std::printf("%-10s reference %3zu tracked %3zu  beat F-measure (70 ms) %.3f\n", piece.name,
                piece.beats.size(), est.size(), f);
    figures.push_back(f);
  }
  // The figures first reached (1.000, 1.000, 0.761): raise them as the
  // tracking improves.
  ASSERT_EQ(figures.size(), 3u);
  EXPECT_GE(figures[0], 0.99);
  EXPECT_GE(figures[1], 0.99);
  EXPECT_GE(figures[2], 0.75);
}

}  // namespace
