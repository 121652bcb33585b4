#pragma once
// The program's main road from a sound file to notes, stage by stage, as the
// measuring tool, the benchmark and the recognition tests run it: mono
// import, the spectrum with the project's recognition settings, the tone
// carpet on several workers, then the three steps of the tone-by-tone
// recognition with the default parameters. It lives with the documents,
// which own the road; header-only, so that tests of the lower folders can
// run it without linking the documents.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "audio/FFT.h"
#include "audio/MidiFile.h"
#include "audio/SpectrumCreation.h"
#include "audio/WMAudioReader.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "recognition/CarpetWorkers.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneExtractParam.h"
#include "recognition/ToneRecog.h"
#include "recognition/ToneTable.h"

// A recognised tone, times in seconds.
struct TranscribedNote {
  double onset = 0.0;
  double offset = 0.0;
  int pitch = 0;
  int velocity = 0;
  bool operator==(const TranscribedNote&) const = default;
};

// The path ends in ext, compared without case (ext in lower case).
inline bool hasExtension(const std::string& path, const std::string& ext) {
  return path.size() >= ext.size() &&
         std::equal(ext.rbegin(), ext.rend(), path.rbegin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

// Reads a sound file as the program imports it: WAV through the WAV reader,
// anything else through the compressed-audio reader. right stays empty for
// mono or when keepStereo is 0.
inline bool loadSoundFile(const std::string& path, int keepStereo,
                          std::unique_ptr<CWavePool>& left, std::unique_ptr<CWavePool>& right,
                          std::string& error) {
  CWavePool* l = nullptr;
  CWavePool* r = nullptr;
  const int ok = hasExtension(path, ".wav")
                     ? loadWaveFile(path, keepStereo, &l, &r, error, nullptr)
                     : loadWMAudioFile(path, keepStereo, &l, &r, error, nullptr);
  left.reset(l);
  right.reset(r);
  return ok != 0;
}

class TranscribeRoad {
 public:
  // The recognition preset of a new project: mono, a Gauss window (2.0) of
  // 0.1 s, 100 samples a second, improved resolution, frequencies above
  // 10000 Hz cut off, then the real frequencies.
  static constexpr double windowSeconds = 0.1;
  static constexpr double spectrumRate = 100.0;
  static constexpr double cutOffFrq = 10000.0;

  // Two channels are mixed to one.
  bool importSound(const std::string& path, std::string& error) {
    std::unique_ptr<CWavePool> right;
    return loadSoundFile(path, 0, pool, right, error) && pool && pool->getSize() > 0;
  }

  bool createSpectrum(int threads, std::string& error) {
    const int fftSize = getNearestFFTSize(windowSeconds, pool->getSampleRate());
    spectrum.reset(createSpectrumFromPools(pool.get(), nullptr, 1, 0, pool->getSize() - 1,
                                           fftSize, spectrumRate, WINDOW_GAUSS, 2.0, 0, 1,
                                           cutOffFrq, &error, nullptr, threads));
    if (!spectrum) return false;
    spectrum->calcAllFrqOffsets();
    return true;
  }

  // Binds the recogniser to a new carpet and tone table.
  bool bindRecogniser(std::string& error) {
    const int n = spectrum->getSampleCount();
    carpet = std::make_unique<CToneCarpet>();
    carpet->setNumSamples(n);
    table = std::make_unique<CToneTable>();
    table->setNumSamples(n);
    recog = std::make_unique<CToneRecog>();
    return recog->init(spectrum.get(), nullptr, carpet.get(), table.get(), 440.0, 0, 2, 1,
                       RGB(0, 128, 128), RGB(255, 128, 0), &error) != 0;
  }

  // The carpet of every sample on that many workers (0: one per processor).
  void calcCarpet(int threads) {
    CCarpetWorkers::calcRange(recog.get(), 0, spectrum->getSampleCount() - 1, threads,
                              &documentLock);
  }

  bool computeCarpet(int threads, std::string& error) {
    if (!bindRecogniser(error)) return false;
    recog->setStepWorkers(threads);
    calcCarpet(threads);
    return true;
  }

  // The three steps over the whole spectrum into an emptied tone table; the
  // notes are the entered tones in candidate order. A tone's times are those
  // of its first sample and of the sample after its last, each at the centre
  // of its analysis window.
  void recognise() {
    const int n = spectrum->getSampleCount();
    table->setNumSamples(0);
    table->setNumSamples(n);
    recog->toneRecog_step1(params, -1, 0, n - 1, nullptr);
    recog->toneRecog_step2(params, nullptr);
    std::vector<int> starts, firstCells;
    recog->toneRecog_step3(params, 0, starts, firstCells, nullptr);

    notes.clear();
    const double period = spectrum->getSamplePeriod();
    const double centre = spectrum->getPhaseTimeOffset();
    for (size_t i = 0; i < starts.size(); ++i) {
      CToneRange range{starts[i], firstCells[i], starts[i], firstCells[i]};
      table->findActiveSegment(starts[i], firstCells[i], range);
      const CToneNote* note = table->getCell(starts[i], firstCells[i]).note;
      notes.push_back({range[0] * period + centre, (range[2] + 1) * period + centre,
                       note->midiPitch, note->velocity});
    }
  }

  // The whole road from a sound file to notes.
  bool transcribe(const std::string& path, int threads, std::string& error) {
    if (!importSound(path, error) || !createSpectrum(threads, error) ||
        !computeCarpet(threads, error))
      return false;
    recognise();
    return true;
  }

  double audioSeconds() const {
    return pool ? static_cast<double>(pool->getSize()) / pool->getSampleRate() : 0.0;
  }

  CToneExtractParam params;
  std::unique_ptr<CWavePool> pool;
  std::unique_ptr<CWaveSpectrum> spectrum;
  std::unique_ptr<CToneCarpet> carpet;
  std::unique_ptr<CToneTable> table;
  std::unique_ptr<CToneRecog> recog;
  std::recursive_mutex documentLock;
  std::vector<TranscribedNote> notes;
};

// Writes notes as a Standard MIDI File through the program's writer: a
// tempo track (120 beats a minute, 480 ticks a beat: 960 ticks a second) and
// one piano track on channel 0, one note per tone. Notes that end at the
// tick where the same key starts again are switched off first.
inline bool writeNotesAsMidi(const std::string& path, const std::vector<TranscribedNote>& notes,
                             std::string& error) {
  struct Event {
    int tick, key, velocity;
  };
  std::vector<Event> events;
  for (const TranscribedNote& n : notes) {
    const int on = static_cast<int>(std::lround(n.onset * 960.0));
    const int off = std::max(on + 1, static_cast<int>(std::lround(n.offset * 960.0)));
    events.push_back({on, n.pitch, std::clamp(n.velocity, 1, 127)});
    events.push_back({off, n.pitch, 0});
  }
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick < b.tick || (a.tick == b.tick && a.velocity < b.velocity);
  });
  CMidiFileTrack conductor, part;
  conductor.addTempo(0, 500000);
  part.addProgramChange(0, 0, 0);
  for (const Event& e : events) part.addNote(e.tick, 0, e.key, e.velocity);
  CMidiFile file;
  file.setDivision(480);
  file.addTrack(&conductor);
  file.addTrack(&part);
  if (file.write(path) == 1) return true;
  error = file.getError();
  return false;
}

// The notes as lines "onset_s,offset_s,midi_pitch,velocity" under a header
// line of those names.
inline std::string notesAsCsv(const std::vector<TranscribedNote>& notes) {
  std::string out = "onset_s,offset_s,midi_pitch,velocity\n";
  for (const TranscribedNote& n : notes)
    out += fmt::format("{:.3f},{:.3f},{},{}\n", n.onset, n.offset, n.pitch, n.velocity);
  return out;
}

// Reference notes against found notes: a found note counts for at most one
// reference note of the same pitch whose onset is within tolerance seconds
// (the nearest such note).
struct NoteScore {
  int matched = 0;
  int reference = 0;
  int found = 0;
  double precision() const { return found ? double(matched) / found : 0.0; }
  double recall() const { return reference ? double(matched) / reference : 0.0; }
  double fMeasure() const {
    const double p = precision(), r = recall();
    return p + r > 0.0 ? 2 * p * r / (p + r) : 0.0;
  }
};

inline NoteScore scoreNotes(const std::vector<TranscribedNote>& reference,
                            const std::vector<TranscribedNote>& found, double tolerance = 0.05) {
  NoteScore score;
  score.reference = static_cast<int>(reference.size());
  score.found = static_cast<int>(found.size());
  std::vector<bool> used(found.size(), false);
  for (const TranscribedNote& r : reference) {
    int best = -1;
    for (size_t j = 0; j < found.size(); ++j) {
      if (used[j] || found[j].pitch != r.pitch) continue;
      const double d = std::fabs(found[j].onset - r.onset);
      if (d <= tolerance && (best < 0 || d < std::fabs(found[best].onset - r.onset)))
        best = static_cast<int>(j);
    }
    if (best >= 0) {
      used[best] = true;
      ++score.matched;
    }
  }
  return score;
}
