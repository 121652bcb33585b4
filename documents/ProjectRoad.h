#pragma once
// The program's road from a sound file to notes through a spectrum project,
// headless, as the measuring tool, the benchmarks and the quality tests take
// it: a new project with the recognition preset (one channel, the content
// kept in the project), the project's tone carpet, then the three steps of
// the tone-by-tone recognition with the project's parameters, or the
// holistic tone cognition. Also the helpers for notes they share.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/BeatList.h"
#include "analysis/ChordList.h"
#include "analysis/ToneCogn.h"
#include "analysis/ToneCognParam.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "recognition/ToneExtractParam.h"
#include "recognition/ToneRecog.h"

class CSpektrumDok;
class CWaveDok;

// A recognised tone, times in seconds.
struct TranscribedNote {
  double onset = 0.0;
  double offset = 0.0;
  int pitch = 0;
  int velocity = 0;
  bool operator==(const TranscribedNote&) const = default;
};

// Reads a sound file as the program imports it, both channels (right stays
// empty for mono); false with the German reason.
bool loadSoundFile(const std::string& path, std::unique_ptr<CWavePool>& left,
                   std::unique_ptr<CWavePool>& right, std::string& error);

// Writes notes as a Standard MIDI File through the program's writer: a
// tempo track (120 beats a minute, 480 ticks a beat: 960 ticks a second) and
// one piano track on channel 0, one note per tone. Notes that end at the
// tick where the same key starts again are switched off first.
bool writeNotesAsMidi(const std::string& path, const std::vector<TranscribedNote>& notes,
                      std::string& error);

// The notes as lines "onset_s,offset_s,midi_pitch,velocity" under a header
// line of those names.
std::string notesAsCsv(const std::vector<TranscribedNote>& notes);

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
  void add(const NoteScore& s) {
    matched += s.matched;
    reference += s.reference;
    found += s.found;
  }
};
NoteScore scoreNotes(const std::vector<TranscribedNote>& reference,
                     const std::vector<TranscribedNote>& found, double tolerance = 0.05);

// Binds recog to the project's spectra, carpet and table with its standard
// pitch and phase correction.
bool bindProjectRecogniser(CSpektrumDok& doc, CToneRecog& recog, std::string& error);

// The carpet of every sample on that many workers (0: one per processor),
// entered in the project as computed; a project whose content is kept
// outside stores it in the content cache when saved.
void calcProjectCarpet(CSpektrumDok& doc, CToneRecog& recog, int threads);

class ProjectRoad {
 public:
  ProjectRoad();
  ProjectRoad(const ProjectRoad&) = delete;
  ProjectRoad& operator=(const ProjectRoad&) = delete;
  ~ProjectRoad();

  // The sound file imported as "Neues Projekt" imports it; the sound is
  // kept for createSpectrum.
  bool importSound(const std::string& path, std::string& error);
  // A sound made elsewhere instead, one channel without a source file.
  void useSound(std::unique_ptr<CWavePool> pool);
  // A new project from all of the sound, as "Neues Projekt" makes it for the
  // tone recognition: one channel, content in the project (or, with
  // contentOutside, in the content cache, whose folder the caller sets).
  // The spectrum is made on that many workers (0: one per processor).
  // Replaces the project made before.
  bool createSpectrum(int threads, std::string& error);
  bool createProject(const std::string& path, int threads, std::string& error) {
    return importSound(path, error) && createSpectrum(threads, error);
  }

  bool bindRecogniser(std::string& error);
  void calcCarpet(int threads) { calcProjectCarpet(*doc, *recog, threads); }
  bool computeCarpet(int threads, std::string& error);

  // The three steps over the whole spectrum into an emptied tone table; the
  // notes are the entered tones in candidate order, the tones' first samples
  // and cells in starts and firstCells. A tone's times are those of its
  // first sample and of the sample after its last, each at the centre of its
  // analysis window.
  void recognise();

  // The whole road from a sound file to notes, every stage on that many
  // workers.
  bool transcribe(const std::string& path, int threads, std::string& error);

  double audioSeconds() const;
  CWaveSpectrum& spectrum() const;
  CToneExtractParam& params() const;
  // The sound as imported.
  CWavePool& pool() const;

  // Closes the project, when there is one; the sound stays.
  void close();

  bool contentOutside = false;
  std::unique_ptr<CWaveDok> wave;
  CSpektrumDok* doc = nullptr;
  std::unique_ptr<CToneRecog> recog;
  std::vector<TranscribedNote> notes;
  std::vector<int> starts, firstCells;
  // Seconds of the last import and spectrum (with the real frequencies),
  // and of each background operation by its text.
  double importSeconds = 0.0;
  double spectrumSeconds = 0.0;
  std::map<std::string, double> workSeconds;
};

struct CognizedNote {
  double onset = 0.0;
  double offset = 0.0;
  int pitch = 0;
  int velocity = 0;
  int voiceType = 0;  // CToneCognVoice::Type
  std::string voiceName;
};

struct CognizedChord {
  double start = 0.0;
  CChordSymbol symbol;
  std::string text;
};

// The road through the holistic tone cognition: the spectrum and carpet of
// the project road, bar lines at the default tempo and time signature, then
// cognition steps 1 to 3 with the parameter set in param (a new project's
// unless the caller sets another) over the whole spectrum.
class CognizeRoad {
 public:
  static constexpr double defaultTempo = 120.0;  // quarter beats a minute

  // The spectrum sample whose analysis window is centred on an audio time
  // (may lie before sample 0).
  int sampleOfTime(double seconds) const;
  // Bar lines at the default tempo with the first at audio time 0: two fixed
  // lines a bar apart, which the beat list extends over the spectrum.
  void layBarLines();
  // The choices of the cognition dialog: an ensemble (0..8) replaces the
  // set; a melody preset, by its menu text, goes to the first melody voice.
  // False when no voice preset has that text or the set has no melody voice.
  void setEnsemble(int preset) { param.setPreset(preset, timeSig); }
  bool setMelodyPreset(const std::string& name);
  // Steps 1 to 3 over the whole spectrum; notes and chords in seconds.
  void cognize();
  bool run(const std::string& path, int threads, std::string& error);
  // The notes of one voice type as transcribed notes, for scoring.
  std::vector<TranscribedNote> notesOfType(int type) const;

  ProjectRoad road;
  CMusicKey key;
  CTimeSignature timeSig;
  CToneCognParam param;
  CBeatList beats;
  std::vector<CChordSymbolEntry> symbols;
  CChordList chordList;
  CToneCogn cogn;
  std::vector<CognizedNote> notes;
  std::vector<CognizedChord> chords;
};
