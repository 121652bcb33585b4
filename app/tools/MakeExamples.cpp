// Composes and renders the example songs the quick starts and tutorials
// open: "Go.wav" and "Epitaphs.wav" into <program>/Sound-Demo, the
// tutorials' recordings into <program>/Tutorial. 16-bit stereo PCM at
// 44100 Hz, the same bytes on every run (no randomness, no clock).
//
//   qs_make_examples <program folder>
#include "app/tools/PcmWav.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = std::numbers::pi;

enum class Voice { lead, piano, bass, pad, click };

struct Note {
  double beat;   // start, in beats
  double beats;  // length
  int pitch;     // MIDI
  double velocity;
  Voice voice;
};

struct Song {
  double bpm;
  double beats;
  std::vector<Note> notes;
};

// MIDI pitch 69 is 440 Hz and 12 semitones double the frequency, so 57 gives 220 Hz and 81 gives
// 880 Hz.
double frequencyOf(int pitch) { return 440.0 * std::pow(2.0, (pitch - 69) / 12.0); }

// One voice's timbre: overtone amplitudes, envelope and stereo position.
struct Timbre {
  // Entry k is the amplitude of the harmonic at k + 1 times the base frequency; entry 0 is the
  // fundamental.
  std::array<double, 12> partials;
  // The decay is a time constant: after that many seconds the level has fallen to 1/e, about 37 %.
  // The attack must be above 0, since render() divides by it.
  double attack, decay, release;  // seconds; decay 0: sustained
  double pan;                     // -1 left .. 1 right
  double vibrato;                 // depth in semitones
};

Timbre timbreOf(Voice v) {
  switch (v) {
    case Voice::lead: return {{1, .55, .4, .28, .2, .14, .1, .07, .05, .03, .02, .01}, .03, 0, .08, 0.0, .12};
    case Voice::piano: return {{1, .5, .3, .22, .12, .08, .05, .03, .02, .01, 0, 0}, .004, 1.1, .15, -.45, 0};
    case Voice::bass: return {{1, .7, .35, .2, .1, .05, .02, 0, 0, 0, 0, 0}, .01, 1.6, .08, .35, 0};
    case Voice::pad: return {{1, .3, .15, .08, .04, .02, 0, 0, 0, 0, 0, 0}, .25, 0, .4, -.2, .05};
    case Voice::click: return {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, .0005, .015, .005, 0, 0};
  }
  return {};
}

// Adds one note onto what the buffers already hold, which is how chords and overlapping voices are
// mixed. Both buffers must have the same length, as only the left one is checked.
void render(const Note& n, double bpm, std::vector<float>& left, std::vector<float>& right) {
  const Timbre t = timbreOf(n.voice);
  const double secPerBeat = 60.0 / bpm;
  const double start = n.beat * secPerBeat, hold = n.beats * secPerBeat;
  // The release comes after the held length and so runs into the next note. A lead note of 0.95
  // beats at 120 bpm holds 0.475 s and sounds for 0.555 s, or 24475 frames.
  const double total = hold + t.release;
  const int first = static_cast<int>(start * kRate);
  const int count = static_cast<int>(total * kRate);
  const double f0 = frequencyOf(n.pitch);
  // Equal-power panning: the squares of the two gains add up to the squared velocity, so the
  // position does not change the loudness. At pan -0.45 the factors are about 0.85 left and 0.52
  // right.
  const double gl = n.velocity * std::sqrt(0.5 * (1 - t.pan)), gr = n.velocity * std::sqrt(0.5 * (1 + t.pan));
  // Phases are accumulated per partial because vibrato changes the frequency from sample to
  // sample; a sine of frequency times elapsed time would swing further out of tune the longer the
  // note lasts.
  std::array<double, 12> phase{};
  for (int i = 0; i < count; ++i) {
    const size_t at = static_cast<size_t>(first + i);
    if (at >= left.size()) break;
    const double s = static_cast<double>(i) / kRate;
    // Linear rise, then exponential decay for struck voices, then a linear fall to 0 once the held
    // length is over.
    double env = std::min(1.0, s / t.attack);
    if (t.decay > 0) env *= std::exp(-s / t.decay);
    if (s > hold) env *= std::max(0.0, 1.0 - (s - hold) / t.release);
    if (env <= 0) continue;
    // The vibrato swings 5.2 times a second and reaches full depth after 0.3 s. The lead's 0.12
    // semitones move the pitch by about 0.7 % either way.
    const double vib = t.vibrato > 0 ? t.vibrato * std::min(1.0, s / 0.3) * std::sin(2 * kPi * 5.2 * s) : 0.0;
    const double f = f0 * std::pow(2.0, vib / 12.0);
    double v = 0;
    for (size_t k = 0; k < t.partials.size(); ++k) {
      const double fk = f * static_cast<double>(k + 1);
      // The 16 kHz limit keeps partials below half the sample rate, where they would fold back as
      // false tones.
      if (t.partials[k] == 0 || fk > 16000) continue;
      phase[k] += 2 * kPi * fk / kRate;
      // Higher partials fade faster, as in struck and plucked strings.
      const double fade = t.decay > 0 ? std::exp(-s * static_cast<double>(k) * 0.6) : 1.0;
      v += t.partials[k] * fade * std::sin(phase[k]);
    }
    left[at] += static_cast<float>(v * env * gl);
    right[at] += static_cast<float>(v * env * gr);
  }
}

void add(Song& s, double beat, double beats, int pitch, double vel, Voice v) {
  s.notes.push_back({beat, beats, pitch, vel, v});
}

// A chord's tones above a root: major or minor triad.
std::array<int, 3> triad(int root, bool minor) { return {root, root + (minor ? 3 : 4), root + 7}; }

// "Go": G major, 4/4 at 120, melody over piano chords and a bass.
Song composeGo() {
  // Twelve bars of 4 beats and a closing chord of 2 make 50 beats, 25 s at 120 bpm.
  Song s{120, 4 * 12 + 2, {}};
  struct Chord {
    int root;
    bool minor;
  };
  // One chord per bar, read with the same index as the melody rows below, so both tables need 12
  // entries.
  const Chord chords[] = {{55, false}, {50, false}, {52, true}, {48, false}, {55, false}, {50, false},
                          {48, false}, {50, false}, {52, true}, {48, false}, {55, false}, {50, false}};
  // Melody, per bar: (beat in bar, beats, pitch).
  const std::vector<std::vector<std::array<double, 3>>> melody = {
      {{0, 1, 71}, {1, 1, 74}, {2, 1.5, 76}, {3.5, .5, 74}},
      {{0, 1, 74}, {1, 1, 72}, {2, 2, 69}},
      {{0, 1, 71}, {1, 1, 72}, {2, 1, 74}, {3, 1, 76}},
      {{0, 2, 72}, {2, 1, 71}, {3, 1, 69}},
      {{0, 1, 67}, {1, 1, 71}, {2, 1, 74}, {3, 1, 79}},
      {{0, 1.5, 78}, {1.5, .5, 76}, {2, 2, 74}},
      {{0, 1, 76}, {1, 1, 74}, {2, 1, 72}, {3, 1, 71}},
      {{0, 3, 69}, {3, 1, 66}},
      {{0, 1, 67}, {1, 1, 71}, {2, 1.5, 76}, {3.5, .5, 74}},
      {{0, 1, 72}, {1, 1, 76}, {2, 2, 79}},
      {{0, 1, 78}, {1, 1, 76}, {2, 1, 74}, {3, 1, 71}},
      {{0, 4, 74}},
  };
  for (int bar = 0; bar < 12; ++bar) {
    const double b0 = 4.0 * bar;
    const Chord& c = chords[bar];
    for (int beat = 0; beat < 4; beat += 2)
      for (int p : triad(c.root, c.minor)) add(s, b0 + beat, 1.8, p, 0.16, Voice::piano);
    add(s, b0, 1.5, c.root - 12, 0.45, Voice::bass);
    // The bass moves to the fifth in mid-bar: for root 55 it plays 43, then 50.
    add(s, b0 + 2, 1.5, c.root - 12 + 7, 0.4, Voice::bass);
    for (const auto& m : melody[static_cast<size_t>(bar)])
      add(s, b0 + m[0], m[1] * 0.95, static_cast<int>(m[2]), 0.32, Voice::lead);
  }
  // The closing chord ends exactly with the song, so render() cuts off its release tails at the
  // end of the buffers.
  add(s, 48, 2, 43, 0.45, Voice::bass);
  for (int p : triad(55, false)) add(s, 48, 2, p, 0.16, Voice::piano);
  add(s, 48, 2, 79, 0.3, Voice::lead);
  return s;
}

// "Epitaphs": D minor, 3/4 at 80, a slow melody, a pad and a bass.
Song composeEpitaphs() {
  // 39 beats at 80 bpm last 29.25 s.
  Song s{80, 3 * 12 + 3, {}};
  struct Chord {
    int root;
    bool minor;
  };
  const Chord chords[] = {{50, true}, {55, true}, {57, false}, {50, true}, {58, false}, {55, true},
                          {57, false}, {57, false}, {50, true}, {53, false}, {55, true}, {57, false}};
  const std::vector<std::vector<std::array<double, 3>>> melody = {
      {{0, 2, 74}, {2, 1, 72}},
      {{0, 1, 70}, {1, 1, 69}, {2, 1, 67}},
      {{0, 2, 69}, {2, 1, 73}},
      {{0, 3, 74}},
      {{0, 1.5, 77}, {1.5, .5, 76}, {2, 1, 74}},
      {{0, 2, 70}, {2, 1, 74}},
      {{0, 1, 73}, {1, 1, 76}, {2, 1, 73}},
      {{0, 3, 69}},
      {{0, 2, 74}, {2, 1, 77}},
      {{0, 1, 81}, {1, 1, 79}, {2, 1, 77}},
      {{0, 2, 79}, {2, 1, 76}},
      {{0, 3, 73}},
  };
  for (int bar = 0; bar < 12; ++bar) {
    const double b0 = 3.0 * bar;
    const Chord& c = chords[bar];
    for (int p : triad(c.root, c.minor)) add(s, b0, 2.9, p, 0.11, Voice::pad);
    // Two octaves below the root, but only one for roots under 53, which keeps the line between 29
    // and 38: root 50 gives 38, root 55 gives 31.
    add(s, b0, 2.8, c.root - 24 + (c.root < 53 ? 12 : 0), 0.42, Voice::bass);
    for (const auto& m : melody[static_cast<size_t>(bar)])
      add(s, b0 + m[0], m[1] * 0.97, static_cast<int>(m[2]), 0.3, Voice::lead);
  }
  for (int p : triad(50, true)) add(s, 36, 3, p, 0.11, Voice::pad);
  add(s, 36, 3, 38, 0.42, Voice::bass);
  add(s, 36, 3, 74, 0.3, Voice::lead);
  return s;
}

// The tutorials' recordings: a plain melody alone, and the same melody with
// two clicks to remove with boxes.
Song composeTutorialMelody(bool withClicks) {
  // Sixteen notes of one beat and a silent beat at the end: 17 beats at 100 bpm last 10.2 s.
  Song s{100, 17, {}};
  const int tune[] = {60, 62, 64, 65, 67, 67, 69, 67, 65, 64, 62, 64, 60, 62, 60, 60};
  for (int i = 0; i < 16; ++i) add(s, i, 0.9, tune[i], 0.5, Voice::lead);
  // Both clicks fall inside a sounding note, at 3.3 s and 6.75 s, and last about 11 ms with their
  // release.
  if (withClicks) {
    add(s, 5.5, 0.01, 100, 0.8, Voice::click);
    add(s, 11.25, 0.01, 96, 0.8, Voice::click);
  }
  return s;
}

// Mixes all notes in floating point first and converts to 16 bits only once the peak of the whole
// song is known.
bool writeSong(const Song& song, const std::filesystem::path& path) {
  const size_t n = static_cast<size_t>(song.beats * 60.0 / song.bpm * kRate);
  std::vector<float> left(n, 0.0f), right(n, 0.0f);
  for (const Note& note : song.notes) render(note, song.bpm, left, right);
  // Starting just above 0 avoids a division by zero for a silent song.
  float peak = 1e-9f;
  for (size_t i = 0; i < n; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
  // The loudest sample lands at 0.89 of full scale, about 29163, so the cast to 16 bits cannot
  // wrap. Each song is scaled by its own peak.
  const double gain = 0.89 / peak;
  std::vector<uint8_t> b = pcmwav::header(kRate, 2, n);
  for (size_t i = 0; i < n; ++i)
    for (float v : {left[i], right[i]})
      pcmwav::put16(b, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * gain * 32767))));
  // Written beside and renamed, so that a broken run leaves no half file.
  const std::filesystem::path tmp = path.string() + ".tmp";
  FILE* f = std::fopen(tmp.string().c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // Closing is tested too, since buffered data may fail to reach the disk only then. It comes
  // first in the condition so that the file is closed even after a short write.
  if (std::fclose(f) != 0 || !ok) return false;
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qs_make_examples <program folder>\n");
    return 2;
  }
  const std::filesystem::path program = argv[1];
  std::error_code ec;
  // Errors here are not tested at once: without the folder, opening the file in writeSong() fails
  // and the exit code becomes 1.
  std::filesystem::create_directories(program / "Sound-Demo", ec);
  std::filesystem::create_directories(program / "Tutorial", ec);
  // Stops at the first song that fails; those already written stay in place.
  const bool ok = writeSong(composeGo(), program / "Sound-Demo" / "Go.wav") &&
                  writeSong(composeEpitaphs(), program / "Sound-Demo" / "Epitaphs.wav") &&
                  writeSong(composeTutorialMelody(false), program / "Tutorial" / "Melodie.wav") &&
                  writeSong(composeTutorialMelody(true), program / "Tutorial" / "Melodie mit Knacken.wav");
  return ok ? 0 : 1;
}
