// Quality of the tuning and key estimates, the pitch curve and the tone
// tracking on sound made here: fluidsynth renderings with the General MIDI
// sound font, a sox glide and a synthesised vibrato tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "analysis/model/KeyRecog.h"
#include "audio/MidiFile.h"
#include "audio/PitchMath.h"
#include "audio/tests/ExternalTool.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "recognition/ToneCarpet.h"
#include "recognition/OTLine.h"

namespace {

// Small fixtures: the recognition reaches 5 kHz at this rate.
constexpr int kRate = 16000;

struct Note {
  double onset, offset;
  int pitch;
};

// A one-track MIDI file: the program on channel 0, tuned by `semitones`
// through the channel's tuning parameters.
bool writeMidi(const std::string& path, int program, double semitones,
               const std::vector<Note>& notes) {
  struct Event {
    int tick, key, velocity;
  };
  std::vector<Event> events;
  for (const Note& n : notes) {
    events.push_back({static_cast<int>(std::lround(n.onset * 960)), n.pitch, 90});
    events.push_back({static_cast<int>(std::lround(n.offset * 960)), n.pitch, 0});
  }
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick < b.tick || (a.tick == b.tick && a.velocity < b.velocity);
  });
  CMidiFileTrack conductor, part;
  conductor.addTempo(0, 500000);
  part.addProgramChange(0, 0, program);
  if (semitones != 0.0) part.addTuning(0, 0, semitones);
  for (const Event& e : events) part.addNote(e.tick + 48, 0, e.key, e.velocity);
  CMidiFile file;
  file.setDivision(480);
  file.addTrack(&conductor);
  file.addTrack(&part);
  return file.write(path) == 1;
}

bool render(const std::string& mid, const std::string& wav) {
  return runProcess({"fluidsynth", "-ni", "-q", "-g", "1.0", "-F", wav, "-r",
                     std::to_string(kRate), "-O", "s16", "-T", "wav", kSoundFont, mid})
      .succeeded();
}

// Spectrum and carpet of a sound file, as a new project makes them.
bool analyse(const std::string& wav, ProjectRoad& road) {
  std::string error;
  const bool ok = road.createProject(wav, 0, error) && road.computeCarpet(0, error);
  EXPECT_TRUE(ok) << error;
  return ok;
}

// Spectrum sample whose window is centred at t seconds.
int sampleAt(const ProjectRoad& road, double t) {
  const CWaveSpectrum& s = road.spectrum();
  return std::clamp(static_cast<int>(std::lround((t - s.getPhaseTimeOffset()) / s.getSamplePeriod())),
                    0, s.getSampleCount() - 1);
}

double sampleTime(const ProjectRoad& road, int i) {
  return i * road.spectrum().getSamplePeriod() + road.spectrum().getPhaseTimeOffset();
}

std::vector<Note> chordsOf(const std::vector<std::vector<int>>& chords, double start,
                           double step) {
  std::vector<Note> out;
  for (size_t i = 0; i < chords.size(); ++i)
    for (int p : chords[i]) out.push_back({start + i * step, start + (i + 1) * step - 0.02, p});
  return out;
}

// ---- Standard pitch ------------------------------------------------------------

TEST(PitchQuality, StandardPitchOfRenderedPassages) {
  if (!canRenderMidi()) GTEST_SKIP() << "fluidsynth or the sound font is missing";
  struct Passage {
    const char* name;
    int program;
    std::vector<Note> notes;
  };
  std::vector<Note> piano = chordsOf({{60}, {64}, {67}, {72}, {71}, {67}, {65}, {62}}, 0.1, 0.25);
  for (const Note& n : chordsOf({{48, 55, 64}, {53, 57, 65}, {55, 59, 62}, {48, 52, 60}}, 2.2, 0.5))
    piano.push_back(n);
  const Passage passages[] = {
      {"piano", 0, piano},
      {"strings", 48, chordsOf({{57, 64, 69}, {62, 65, 69}, {52, 64, 68}, {57, 64, 69}}, 0.1, 0.8)},
  };
  double worst = 0.0;
  for (const Passage& passage : passages) {
    for (double a4 : {415.3, 432.0, 440.0, 442.0, 446.0}) {
      const std::string base = testOutPath(fmt::format("stdpitch-{}-{:.1f}", passage.name, a4));
      const double semitones = frqFactorToSemitones(a4 / 440.0);
      ASSERT_TRUE(writeMidi(base + ".mid", passage.program, semitones, passage.notes));
      ASSERT_TRUE(render(base + ".mid", base + ".wav"));
      ProjectRoad road;
      if (!analyse(base + ".wav", road)) return;
      double frq = 0.0, spread = 0.0;
      ASSERT_EQ(road.recog->calcStdPitchFrq(-1, 0, road.spectrum().getSampleCount() - 1, &frq,
                                            &spread, nullptr),
                0);
      // Sound alone fixes the tuning only modulo a semitone (415.3 Hz is
      // 440 Hz a semitone lower): the error is taken to the nearest semitone.
      const double cents = 1200.0 * std::log2(frq / a4);
      const double error = cents - 100.0 * std::round(cents / 100.0);
      std::printf("%-8s A4 %6.1f Hz: estimate %7.2f Hz, error %+5.1f cents, spread %.3f\n",
                  passage.name, a4, frq, error, spread);
      worst = std::max(worst, std::abs(error));
    }
  }
  std::printf("standard pitch: worst error %.1f cents\n", worst);
  // First reached: 3.4 cents (strings at 442 Hz).
  EXPECT_LE(worst, 5.0);
}

// ---- Key ------------------------------------------------------------------------

TEST(PitchQuality, KeyOfCadencesInAllKeys) {
  if (!canRenderMidi()) GTEST_SKIP() << "fluidsynth or the sound font is missing";
  // I-IV-V-I (i-iv-V-i with the leading tone in minor) on the piano, one
  // cadence every 2.5 s, every key in one file.
  constexpr double step = 0.5, period = 2.5;
  std::vector<Note> notes;
  std::vector<CKeyInfo> keys;
  for (int mode = 0; mode < 2; ++mode)
    for (int fifths = -5; fifths <= 6; ++fifths) {
      const CKeyInfo key(mode, fifths);
      const int r = 48 + key.getTonic();
      const int third = mode == 0 ? 4 : 3, sixth = mode == 0 ? 9 : 8;
      const double start = 0.1 + keys.size() * period;
      for (const Note& n : chordsOf({{r, r + 12, r + 12 + third, r + 19},
                                     {r + 5, r + 12, r + 17, r + 12 + sixth},
                                     {r - 5, r + 11, r + 14, r + 19},
                                     {r, r + 12, r + 12 + third, r + 19}},
                                    start, step))
        notes.push_back(n);
      keys.push_back(key);
    }
  const std::string base = testOutPath("key-cadences");
  ASSERT_TRUE(writeMidi(base + ".mid", 0, 0.0, notes));
  ASSERT_TRUE(render(base + ".mid", base + ".wav"));
  ProjectRoad road;
  if (!analyse(base + ".wav", road)) return;

  int correct = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    const double start = 0.1 + i * period;
    std::vector<CKeyInfo> found;
    std::vector<double> scores;
    ASSERT_EQ(road.recog->calcKey(-1, sampleAt(road, start), sampleAt(road, start + 4 * step), 3,
                                  found, scores, nullptr),
              0);
    // F sharp and G flat major (e flat and d sharp minor) are one template.
    const bool ok = found[0].mode == keys[i].mode && found[0].getTonic() == keys[i].getTonic();
    correct += ok;
    if (!ok)
      std::printf("%-22s read as %s\n", getKeyText(keys[i]).c_str(),
                  getKeyText(found[0]).c_str());
  }
  std::printf("key: %d of %zu cadences right (top 1)\n", correct, keys.size());
  // First reached: 24 of 24.
  EXPECT_GE(correct, 23);
}

// ---- Pitch curve ------------------------------------------------------------------

TEST(PitchQuality, PitchCurveFollowsAGlide) {
  if (!programAvailable("sox")) GTEST_SKIP() << "sox is missing";
  // An exponential sweep: the pitch rises evenly, 220 to 330 Hz in 3 s.
  constexpr double seconds = 3.0, f1 = 220.0, f2 = 330.0;
  const std::string wav = testOutPath("glide.wav");
  ASSERT_TRUE(runProcess({"sox", "-n", "-r", std::to_string(kRate), "-b", "16", wav, "synth",
                          fmt::format("{}", seconds), "sine", fmt::format("{}/{}", f1, f2),
                          "vol", "0.5"})
                  .succeeded());
  ProjectRoad road;
  if (!analyse(wav, road)) return;
  const int n = road.spectrum().getSampleCount();
  std::vector<double> levels, onsets, pitches;
  ASSERT_TRUE(road.recog->calcPitchCurve(-1, 0, n - 1, levels, onsets, pitches));
  const double p1 = frqToPitch(440.0, f1), p2 = frqToPitch(440.0, f2);
  double worst = 0.0;
  int compared = 0;
  for (int i = 0; i < n; ++i) {
    const double t = sampleTime(road, i);
    if (t < 0.3 || t > seconds - 0.3) continue;
    const double truth = p1 + (p2 - p1) * t / seconds;
    worst = std::max(worst, std::abs(pitches[i] - truth));
    ++compared;
  }
  // First reached: 8.0 cents.
  std::printf("glide: %d samples, worst error %.1f cents\n", compared, worst * 100.0);
  EXPECT_GT(compared, 200);
  EXPECT_LE(worst, 0.10);
}

// ---- Tone tracking --------------------------------------------------------------------

TEST(PitchQuality, TrackingAVibratoToneKeepsOneLine) {
  // 2 s of a tone at E4 with eight harmonics, its pitch swinging half a
  // semitone either way 5.5 times a second; silence around it.
  constexpr double centre = 64.0, depth = 0.5, rate = 5.5, toneStart = 0.3, toneEnd = 2.3;
  auto truePitch = [&](double t) {
    return centre + depth * std::sin(2 * std::numbers::pi * rate * (t - toneStart));
  };
  auto pool = std::make_unique<CWavePool>();
  pool->setSampleRate(kRate);
  pool->setSize(static_cast<int>((toneEnd + 0.3) * kRate));
  double phase = 0.0;
  for (int i = 0; i < pool->getSize(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    if (t < toneStart || t > toneEnd) continue;
    phase += 2 * std::numbers::pi * pitchToFrq(440.0, truePitch(t)) / kRate;
    const double fade = std::min({1.0, (t - toneStart) / 0.03, (toneEnd - t) / 0.03});
    double v = 0.0;
    for (int k = 1; k <= 8; ++k) v += std::sin(k * phase) / k;
    (*pool)[i] = static_cast<float>(0.3 * fade * v);
  }
  ProjectRoad road;
  road.useSound(std::move(pool));
  std::string error;
  ASSERT_TRUE(road.createSpectrum(0, error) && road.computeCarpet(0, error)) << error;

  const int s0 = sampleAt(road, (toneStart + toneEnd) / 2);
  const CToneCarpetSample& cs = road.doc->m_pToneCarpet->getSample(s0);
  int loudest = -1;
  double best = 0.0;
  for (int j = 0; j < cs.getNumPitches(); ++j)
    if (decodeLevel(cs.getCellCodes(-1, j)) > best) {
      best = decodeLevel(cs.getCellCodes(-1, j));
      loudest = j;
    }
  ASSERT_GE(loudest, 0);
  std::vector<std::vector<COTLine>> lines;
  road.recog->buildOTLines(s0, -1, -1, road.recog->getCarpetShPitchInd(s0, loudest, true), true,
                           lines);
  const COTLine& line = lines[0][0];
  // The line reaches both ends of the tone, and every point stays within
  // the swing of the tone.
  const int first = s0 - static_cast<int>(line.left.size());
  const int last = s0 + static_cast<int>(line.right.size());
  std::printf("vibrato: line over %.2f .. %.2f s of the tone's %.2f .. %.2f s\n",
              sampleTime(road, first), sampleTime(road, last), toneStart, toneEnd);
  EXPECT_LE(sampleTime(road, first), toneStart + 0.1);
  EXPECT_GE(sampleTime(road, last), toneEnd - 0.1);
  double worst = 0.0;
  auto check = [&](const COTLinePoint& p, int s) {
    const double t = sampleTime(road, s);
    if (t < toneStart + 0.05 || t > toneEnd - 0.05) return;
    worst = std::max(worst, std::abs(line.refPitch + p.pitch - truePitch(t)));
  };
  check(line.centre, s0);
  for (size_t i = 0; i < line.left.size(); ++i) check(line.left[i], s0 - 1 - static_cast<int>(i));
  for (size_t i = 0; i < line.right.size(); ++i) check(line.right[i], s0 + 1 + static_cast<int>(i));
  // First reached: 0.14 semitones.
  std::printf("vibrato: worst distance from the true pitch %.2f semitones\n", worst);
  EXPECT_LE(worst, 0.5);
}

}  // namespace
