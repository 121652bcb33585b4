#pragma once
// The program's main road from a sound file to notes, stage by stage, as the
// measuring tool, the benchmark and the recognition tests run it: mono
// import, the spectrum with the project's recognition settings, the tone
// carpet on several workers, then the three steps of the tone-by-tone
// recognition with the default parameters.
#include <algorithm>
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
};

class TranscribeRoad {
 public:
  // The recognition preset of a new project: mono, a Gauss window (2.0) of
  // 0.1 s, 100 samples a second, improved resolution, frequencies above
  // 10000 Hz cut off, then the real frequencies.
  static constexpr double windowSeconds = 0.1;
  static constexpr double spectrumRate = 100.0;
  static constexpr double cutOffFrq = 10000.0;

  // WAV through the WAV reader, anything else through the compressed-audio
  // reader; two channels are mixed to one.
  bool importSound(const std::string& path, std::string& error) {
    CWavePool* left = nullptr;
    CWavePool* right = nullptr;
    const bool wav = path.size() >= 4 && (path.compare(path.size() - 4, 4, ".wav") == 0 ||
                                          path.compare(path.size() - 4, 4, ".WAV") == 0);
    const int ok = wav ? loadWaveFile(path, 0, &left, &right, error, nullptr)
                       : loadWMAudioFile(path, 0, &left, &right, error, nullptr);
    pool.reset(left);
    delete right;
    return ok != 0 && pool && pool->getSize() > 0;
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

  // Binds the recogniser to a new carpet and tone table and computes the
  // carpet of every sample.
  bool computeCarpet(int threads, std::string& error) {
    const int n = spectrum->getSampleCount();
    carpet = std::make_unique<CToneCarpet>();
    carpet->setNumSamples(n);
    table = std::make_unique<CToneTable>();
    table->setNumSamples(n);
    recog = std::make_unique<CToneRecog>();
    if (!recog->init(spectrum.get(), nullptr, carpet.get(), table.get(), 440.0, 0, 2, 1,
                     RGB(0, 128, 128), RGB(255, 128, 0), &error))
      return false;
    CCarpetWorkers::calcRange(recog.get(), 0, n - 1, threads, &documentLock);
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
