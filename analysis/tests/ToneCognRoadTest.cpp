// The holistic tone cognition on the headless road, over a synthesised piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "analysis/ToneCognVoice.h"
#include "audio/WavePool.h"
#include "documents/ProjectRoad.h"

namespace {

constexpr int kRate = 22050;
constexpr double kBeat = 0.5;  // 120 quarters a minute, as the road lays its bar lines

// Two bars of 4/4 from audio time 0: C major over a bass C3, then F major over
// F2, a melody of quarters above. The sound stops in the middle of the second
// bar's last half, every tone still sounding.
std::unique_ptr<CWavePool> piece() {
  const int n = static_cast<int>(kRate * 7 * kBeat);
  std::vector<double> mix(static_cast<size_t>(n), 0.0);
  auto tone = [&](double start, double length, int pitch, double amp) {
    const double f = 440.0 * std::pow(2.0, (pitch - 69) / 12.0);
    const int a = static_cast<int>(start * kRate);
    const int e = std::min(n, static_cast<int>((start + length) * kRate));
    for (int i = a; i < e; ++i) {
      const double t = static_cast<double>(i - a) / kRate;
      const double env = std::min({1.0, t / 0.01, (length - t) / 0.02}) * std::exp(-1.0 * t);
      double v = 0.0;
      for (int h = 1; h <= 4; ++h) v += std::sin(2 * std::numbers::pi * h * f * t) / h;
      mix[static_cast<size_t>(i)] += amp * env * v;
    }
  };
  const int melody[8] = {72, 76, 79, 76, 77, 81, 84, 81};
  const int chords[2][3] = {{60, 64, 67}, {65, 69, 72}};
  const int basses[2] = {48, 41};
  for (int k = 0; k < 8; ++k) tone(k * kBeat, kBeat * 0.95, melody[k], 0.18);
  for (int bar = 0; bar < 2; ++bar) {
    for (int p : chords[bar]) tone(bar * 4 * kBeat, 4 * kBeat, p, 0.05);
    tone(bar * 4 * kBeat, 4 * kBeat, basses[bar], 0.11);
  }
  auto pool = std::make_unique<CWavePool>();
  pool->setSampleRate(kRate);
  pool->setSize(n);
  for (int i = 0; i < n; ++i)
    (*pool)[i] = static_cast<float>(std::clamp(mix[static_cast<size_t>(i)], -1.0, 1.0));
  return pool;
}

TEST(ToneCognRoad, SpansCutByTheEndsOfTheSpectrumKeepBassAccompanimentAndChord) {
  // The first bar line lies at audio time 0, before the first spectrum
  // sample, and the last bar ends after the last one.
  CognizeRoad cogn;
  cogn.road.useSound(piece());
  std::string error;
  ASSERT_TRUE(cogn.road.createSpectrum(1, error) && cogn.road.computeCarpet(1, error)) << error;
  ASSERT_LT(cogn.sampleOfTime(0.0), 0);
  ASSERT_GT(cogn.sampleOfTime(4 * 2 * kBeat), cogn.road.spectrum().getSampleCount());
  cogn.cognize();

  // Nothing starts before the first sample.
  const double firstSample = cogn.road.spectrum().getPhaseTimeOffset();
  std::set<std::string> accompVoices;
  for (const CognizedNote& n : cogn.notes) {
    if (n.voiceType == CToneCognVoice::accompaniment) accompVoices.insert(n.voiceName);
    EXPECT_GE(n.onset, firstSample - 1e-9) << n.voiceName;
  }
  for (const CognizedChord& c : cogn.chords) EXPECT_GE(c.start, firstSample - 1e-9);
  ASSERT_EQ(accompVoices.size(), 2u);

  struct Span {
    const char* name;
    double from, to;  // onsets in seconds
    std::set<int> chordTones;
    int bass;
    const char* symbol;
  };
  const Span spans[] = {{"first", 0.0, 0.1, {0, 4, 7}, 0, "C"},
                        {"last", 2.9, 3.1, {5, 9, 0}, 5, "F"}};
  for (const Span& span : spans) {
    SCOPED_TRACE(span.name);
    std::set<std::string> voices;
    bool bass = false;
    for (const CognizedNote& n : cogn.notes) {
      // The last span's bass is held over from the bar's start.
      const bool sounds = n.voiceType == CToneCognVoice::bass
                              ? n.onset < span.to && n.offset > span.to
                              : n.onset >= span.from && n.onset < span.to;
      if (!sounds) continue;
      if (n.voiceType == CToneCognVoice::bass) {
        EXPECT_EQ(n.pitch % 12, span.bass) << n.pitch;
        bass = true;
      }
      if (n.voiceType == CToneCognVoice::accompaniment) {
        EXPECT_TRUE(span.chordTones.count(n.pitch % 12)) << n.voiceName << " " << n.pitch;
        voices.insert(n.voiceName);
      }
    }
    EXPECT_TRUE(bass);
    EXPECT_EQ(voices, accompVoices);
    const CognizedChord* chord = nullptr;
    for (const CognizedChord& c : cogn.chords)
      if (c.start >= span.from && c.start < span.to) chord = &c;
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->text, span.symbol);
  }
}

}  // namespace
