/*
 * Takes a sound through the document classes without windows: import into a wave document, a
 * spectrum project made from it, the carpet, then notes. ProjectRoad holds the state, and its
 * stages build on each other: importSound or useSound, createSpectrum, computeCarpet, recognise.
 * CognizeRoad shares the spectrum and the bound recogniser, but lays bar lines and runs the tone
 * cognition, which also gives chords. Import and project creation run inside a RoadScope, which
 * swaps process-wide services and options, so two roads must not be in those stages at once.
 */
#include "documents/ProjectRoad.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "audio/MidiFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "documents/ContentCache.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/WaveDok.h"
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "platform/Document.h"
#include "platform/MessageService.h"
#include "recognition/CarpetWorkers.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneExtractParam.h"
#include "recognition/ToneTable.h"

namespace {

using Clock = std::chrono::steady_clock;
// A steady clock keeps the measured times independent of changes to the system time.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the documents' background work inline and adds up the seconds of
// each operation.
class RoadWorkTimer : public IBackgrWorkService {
 public:
  // Holds a reference to the caller's map, which must outlive the timer.
  explicit RoadWorkTimer(std::map<std::string, double>& seconds) : m_seconds(seconds) {}
  bool run(const BackgrWorkRequest& r) override {
    CBackgrWorkProt prot(r.minIntervalMs);
    const auto start = Clock::now();
    const bool ok = r.worker(r.arg, &prot) != 0;
    // Entered even when the worker fails; runs with the same description add up under one key.
    m_seconds[r.description] += secondsSince(start);
    return ok;
  }

 private:
  std::map<std::string, double>& m_seconds;
};

// What the road's documents need while they work: inline background work,
// messages kept as the error, "Erzeugen Spektrum" answered with the storage
// asked for, and no windows. The options are restored afterwards.
class RoadScope {
 public:
  // m_saved copies the options here, before the body changes them. The member order matters:
  // m_messages refers to m_scripted, so it is built after it and destroyed before it.
  RoadScope(std::map<std::string, double>& seconds, bool contentOutside, int workers)
      : m_timer(seconds), m_messages(m_scripted), m_saved(docOptions()) {
    CDocOptions& opt = docOptions();
    opt.specCreateDialog = [contentOutside](CSpecCreateRequest& r) {
      r.storage = contentOutside ? 0 : 1;
      return true;
    };
    opt.showFirstFrame = nullptr;
    opt.transform.workers = workers;
    m_previous = &backgrWorkService();
    setBackgrWorkService(&m_timer);
  }
  ~RoadScope() {
    // The service goes back before m_timer is destroyed, so no pointer to a dead timer stays
    // installed. specCreate is restored too, although the constructor leaves it alone, so changes
    // made to it during the scope end here.
    setBackgrWorkService(m_previous);
    CDocOptions& opt = docOptions();
    opt.specCreateDialog = m_saved.specCreateDialog;
    opt.showFirstFrame = m_saved.showFirstFrame;
    opt.transform = m_saved.transform;
    opt.specCreate = m_saved.specCreate;
  }
  std::string lastMessage() const {
    // The newest message wins; the fixed text covers a failure that showed none.
    const auto shown = m_scripted.shown();
    return shown.empty() ? std::string("Aktion abgebrochen.") : shown.back().text;
  }

 private:
  RoadWorkTimer m_timer;
  ScriptedMessageService m_scripted;
  ScopedMessageService m_messages;
  const CDocOptions m_saved;
  IBackgrWorkService* m_previous = nullptr;
};

// The application the documents open in: the program's, when it has the
// spectrum template, else one of the road's own. That one is never
// destroyed: roads held until the program ends close their projects in it.
void ensureApplication() {
  // An application alone is not enough, so its templates are searched for the project's file
  // extension.
  if (CWinApp* app = AfxGetApp())
    for (CDocTemplate* t : app->getDocTemplates())
      if (t->getFilterExt() == ".fspec") return;
  // A static's initialiser runs once, so repeated calls add no second application or template.
  [[maybe_unused]] static CWinApp* const own = [] {
    auto* app = new CWinApp;
    app->AddDocTemplate(std::make_unique<CMultiDocTemplate>(
        CSpektrumDok::kDocString, [] { return std::make_unique<CSpektrumDok>(); },
        [](CDocument*, bool) { return true; }));
    return app;
  }();
}

}  // namespace

bool loadSoundFile(const std::string& path, std::unique_ptr<CWavePool>& left,
                   std::unique_ptr<CWavePool>& right, std::string& error) {
  CImportParams ip;
  ip.path = path;
  const std::string ext = std::filesystem::path(path).extension().string();
  // The size test comes first because std::equal would read past ".wav" for a longer extension.
  // ".WAV" gives 0; ".mp3" or no extension gives 1. The cast is needed since tolower is undefined
  // for negative char values.
  ip.useMediaReader = ext.size() == 4 && std::equal(ext.begin(), ext.end(), ".wav", [](char a, char b) {
                        return std::tolower(static_cast<unsigned char>(a)) == b;
                      })
                          ? 0
                          : 1;
  const int ok = importSoundFileWorker(&ip, nullptr);
  // Both pools get their owners before success is judged, so a failed import leaks nothing it had
  // already made.
  left.reset(ip.pool0);
  right.reset(ip.pool1);
  error = ip.error;
  // A result without a first channel counts as failure even when the worker reports success.
  return ok != 0 && left;
}

bool writeNotesAsMidi(const std::string& path, const std::vector<TranscribedNote>& notes,
                      std::string& error) {
  struct Event {
    int tick, key, velocity;
  };
  std::vector<Event> events;
  for (const TranscribedNote& n : notes) {
    const int on = static_cast<int>(std::lround(n.onset * 960.0));
    // At least one tick long: if both times rounded to the same tick, the sort below would put the
    // note's end before its start and the key would stay on. An onset of 1.5 s is tick 1440.
    const int off = std::max(on + 1, static_cast<int>(std::lround(n.offset * 960.0)));
    // Velocity 0 means note off in MIDI, so a sounding note gets at least 1.
    events.push_back({on, n.pitch, std::clamp(n.velocity, 1, 127)});
    events.push_back({off, n.pitch, 0});
  }
  // At equal ticks velocity 0 sorts first, so a repeated key is released before it is struck
  // again.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick < b.tick || (a.tick == b.tick && a.velocity < b.velocity);
  });
  CMidiFileTrack conductor, part;
  // 500000 microseconds a beat and the division of 480 below give the 960 ticks a second used
  // above; change the three together.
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

// Keeps the order of notes and rounds times to milliseconds: 1.23456 becomes 1.235.
std::string notesAsCsv(const std::vector<TranscribedNote>& notes) {
  std::string out = "onset_s,offset_s,midi_pitch,velocity\n";
  for (const TranscribedNote& n : notes)
    out += fmt::format("{:.3f},{:.3f},{},{}\n", n.onset, n.offset, n.pitch, n.velocity);
  return out;
}

// Matches greedily in reference order. With tolerance 0.05, references at 1.00 and 1.04 and found
// notes of the same pitch at 0.96 and 1.03, the first reference takes 1.03 (0.03 away); 0.96 is
// 0.08 from the second, so matched is 1.
NoteScore scoreNotes(const std::vector<TranscribedNote>& reference,
                     const std::vector<TranscribedNote>& found, double tolerance) {
  NoteScore score;
  score.reference = static_cast<int>(reference.size());
  score.found = static_cast<int>(found.size());
  std::vector<bool> used(found.size(), false);
  for (const TranscribedNote& r : reference) {
    int best = -1;
    for (size_t j = 0; j < found.size(); ++j) {
      if (used[j] || found[j].pitch != r.pitch) continue;
      const double d = std::fabs(found[j].onset - r.onset);
      // The strict comparison keeps the earlier found note when two are equally near.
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

bool bindProjectRecogniser(CSpektrumDok& doc, CToneRecog& recog, std::string& error) {
  // The recogniser receives raw pointers to objects the project owns, so it has to go before the
  // project does. The second spectrum is passed just for two-channel projects.
  return recog.init(doc.m_pSpectrum[0].get(), doc.m_nNumChan == 2 ? doc.m_pSpectrum[1].get() : nullptr,
                    doc.m_pToneCarpet.get(), doc.toneTable(), doc.m_dStdPitch, 0, doc.m_nPhaseCorrMode,
                    doc.m_nPhaseCorrParam, RGB(0, 128, 128), RGB(255, 128, 0), &error) != 0;
}

void calcProjectCarpet(CSpektrumDok& doc, CToneRecog& recog, int threads) {
  const int n = doc.getNumSamples();
  // The range includes both ends, hence n - 1. The project's lock goes along for the workers.
  CCarpetWorkers::calcRange(&recog, 0, n - 1, threads, &doc.m_lock);
  doc.m_carpetComputed.assign(static_cast<size_t>(n), 1);
  if (doc.m_bContentOutside) {
    // The marks and the changed flag are set before updateCarpetSegments is called.
    doc.m_carpetCached.assign(static_cast<size_t>(n), 1);
    doc.m_bCarpetChanged = 1;
    doc.updateCarpetSegments();
  }
}

// ---- ProjectRoad ---------------------------------------------------------------

ProjectRoad::ProjectRoad() = default;
// doc is a plain pointer, so destroying the members alone would leave the project open.
ProjectRoad::~ProjectRoad() { close(); }

bool ProjectRoad::importSound(const std::string& path, std::string& error) {
  // The old project and sound go first, so after a failed import the road holds neither.
  close();
  wave.reset();
  RoadScope scope(workSeconds, contentOutside, 0);
  const auto start = Clock::now();
  wave = importSoundFileForProject(path);
  importSeconds = secondsSince(start);
  // The message lives in scope, so it must be fetched before the function returns.
  if (!wave) error = scope.lastMessage();
  return wave != nullptr;
}

// Takes over the pool and replaces both the project and the earlier sound.
void ProjectRoad::useSound(std::unique_ptr<CWavePool> pool) {
  close();
  wave = std::make_unique<CWaveDok>();
  wave->m_nNumChan = 1;
  wave->setChannelPool(0, std::move(pool));
  wave->m_pPool[1] = nullptr;
}

// Needs a sound from importSound or useSound, as wave is dereferenced unchecked.
bool ProjectRoad::createSpectrum(int threads, std::string& error) {
  close();
  ensureApplication();
  // Content in the project never touches the cache folder, so a TMPDIR that
  // names no folder leaves the cache without one.
  if (!docContentCache().m_bInit) {
    // The error_code overload reports a bad temp folder without throwing.
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    docContentCache().setFolder(ec ? std::string() : temp.string());
  }
  // Must stand before newProjectFromWave, so that the creation dialog is answered by the scope and
  // the transform uses the given workers.
  RoadScope scope(workSeconds, contentOutside, threads);
  const auto start = Clock::now();
  doc = newProjectFromWave(*wave, 0, false);
  spectrumSeconds = secondsSince(start);
  if (!doc) error = scope.lastMessage();
  return doc != nullptr;
}

bool ProjectRoad::bindRecogniser(std::string& error) {
  // A new recogniser each time, so settings made on the previous one are lost; doc must exist.
  recog = std::make_unique<CToneRecog>();
  return bindProjectRecogniser(*doc, *recog, error);
}

bool ProjectRoad::computeCarpet(int threads, std::string& error) {
  if (!bindRecogniser(error)) return false;
  // Set after binding, because bindRecogniser replaces the object. Callers that use bindRecogniser
  // and calcCarpet themselves do not get this setting.
  recog->setStepWorkers(threads);
  calcCarpet(threads);
  return true;
}

// Needs the bound recogniser and the computed carpet. The parameters are read from the project, so
// changes through params() count if made before this call.
void ProjectRoad::recognise() {
  CToneTable& table = *doc->toneTable();
  const CToneExtractParam& p = doc->m_toneExtractParam;
  const int n = doc->getNumSamples();
  // Going through 0 empties the table, so a second run does not start from the tones of the first.
  table.setNumSamples(0);
  table.setNumSamples(n);
  recog->toneRecog_step1(p, -1, 0, n - 1, nullptr);
  recog->toneRecog_step2(p, nullptr);
  starts.clear();
  firstCells.clear();
  // Fills two parallel lists: entry i of both together names one tone's first cell.
  recog->toneRecog_step3(p, 0, starts, firstCells, nullptr);

  notes.clear();
  const CWaveSpectrum& spec = spectrum();
  const double period = spec.getSamplePeriod();
  const double centre = spec.getPhaseTimeOffset();
  for (size_t i = 0; i < starts.size(); ++i) {
    // Starts as the single first cell; findActiveSegment widens it, after which range[0] is the
    // first sample and range[2] the last.
    CToneRange range{starts[i], firstCells[i], starts[i], firstCells[i]};
    table.findActiveSegment(starts[i], firstCells[i], range);
    const CToneNote* note = table.getCell(starts[i], firstCells[i]).note;
    // With a period of 0.01 and a centre of 0.05, samples 10 to 19 give an onset of 0.15 and an
    // offset of 0.25. The added 1 makes a tone end where one starting at the next sample begins.
    notes.push_back({range[0] * period + centre, (range[2] + 1) * period + centre, note->midiPitch,
                     note->velocity});
  }
}

bool ProjectRoad::transcribe(const std::string& path, int threads, std::string& error) {
  // Short-circuits, so error comes from the stage that failed and later stages are not tried.
  if (!createProject(path, threads, error) || !computeCarpet(threads, error)) return false;
  recognise();
  return true;
}

double ProjectRoad::audioSeconds() const {
  // 441000 samples at 44100 a second give 10.0; without a sound the length is 0.
  return wave && wave->m_pPool[0] ? static_cast<double>(pool().getSize()) / pool().getSampleRate() : 0.0;
}

// These accessors return references into doc or wave without a check: the first two need a created
// project, pool() a sound.
CWaveSpectrum& ProjectRoad::spectrum() const { return *doc->m_pSpectrum[0]; }
CToneExtractParam& ProjectRoad::params() const { return doc->m_toneExtractParam; }
CWavePool& ProjectRoad::pool() const { return *wave->m_pPool[0]; }

void ProjectRoad::close() {
  // The recogniser points into the project's spectra, carpet and table, so it is released first.
  // Clearing doc afterwards lets close run again, as the destructor does.
  recog.reset();
  if (doc) doc->OnCloseDocument();
  doc = nullptr;
}

// ---- CognizeRoad ---------------------------------------------------------------

int CognizeRoad::sampleOfTime(double seconds) const {
  const CWaveSpectrum& spec = road.spectrum();
  // Inverts the sample times used for notes: with a period of 0.01 and a centre of 0.05, 0.2 s is
  // sample 15 and 0 s is sample -5.
  return static_cast<int>(
      std::lround((seconds - spec.getPhaseTimeOffset()) / spec.getSamplePeriod()));
}

void CognizeRoad::layBarLines() {
  const int n = road.spectrum().getSampleCount();
  // The tempo counts quarters, so the denominator scales the beat: 0.5 s in 4/4, 0.25 s in 6/8.
  const double beatSeconds = 60.0 / defaultTempo * 4.0 / timeSig.denominator;
  // Audio time 0 lies before sample 0 (by the window's centre), where no
  // fixed line can stand: fix the first beat at or after sample 0 and the
  // one a bar later, and let the list run back to the bar line at time 0.
  int k = 0;
  while (sampleOfTime(k * beatSeconds) < 0) ++k;
  // The lines keep their place within the bar. In 4/4 with a period of 0.01 and a centre of 0.05,
  // k is 1: beat 1 at 0.5 s (sample 45) and again at 2.5 s (sample 245). The test avoids a
  // division by zero.
  const int beat = timeSig.numerator > 0 ? k % timeSig.numerator : 0;
  std::vector<CFixedBarLine> lines(2);
  lines[0].sample = sampleOfTime(k * beatSeconds);
  lines[0].beat = beat;
  lines[1].sample = sampleOfTime((k + timeSig.numerator) * beatSeconds);
  lines[1].beat = beat;
  beats.calcFromBarLines(n, timeSig, lines);
}

bool CognizeRoad::setMelodyPreset(const std::string& name) {
  const int type = CToneCognVoice::melody;
  for (int v = 0; v < param.getNumVoices(); ++v) {
    if (param.vVoices[v].nType != type) continue;
    for (int p = 0; p < CToneCognVoice::getNumPresets(type); ++p) {
      if (CToneCognVoice::getPresetName(type, p) != name) continue;
      // Keeps the voice's bFirst and uses the current timeSig, so set the time signature before
      // choosing presets.
      param.vVoices[v].setPreset(type, param.vVoices[v].bFirst, p, timeSig);
      return true;
    }
    // Presets belong to the voice type, so another melody voice would offer the same names; param
    // stays unchanged.
    return false;
  }
  return false;
}

void CognizeRoad::cognize() {
  const CWaveSpectrum& spec = road.spectrum();
  const int n = spec.getSampleCount();
  // The beat list must be filled before init and the steps, which work with it through a pointer.
  // The recogniser must already be bound and the carpet computed.
  layBarLines();
  cogn.init(key, timeSig, &beats, &symbols, &chordList, road.recog.get());
  cogn.toneCogn_step1(-1, 0, n - 1, nullptr);
  cogn.toneCogn_step2(0, &param, nullptr, nullptr, nullptr, nullptr);
  std::vector<int> starts, cells;
  cogn.toneCogn_step3(0, &starts, &cells, nullptr);

  const double period = spec.getSamplePeriod();
  const double centre = spec.getPhaseTimeOffset();
  notes.clear();
  size_t g = 0;
  // voiceNotes has entries for active voices, so g counts separately from v: with voices 0 and 2
  // active, voiceNotes[1] belongs to voice 2.
  for (int v = 0; v < param.getNumVoices() && g < cogn.voiceNotes.size(); ++v) {
    if (!param.isActive(v)) continue;
    for (const CRecogNote& rn : cogn.voiceNotes[g])
      notes.push_back({rn.start * period + centre, (rn.end + 1) * period + centre, rn.pitch,
                       rn.velocity, param.vVoices[v].nType, param.vVoices[v].strName});
    ++g;
  }
  chords.clear();
  // Chords get a start but no end; their text is formed with the fifths of the current key.
  for (const CCognChord& c : cogn.chords)
    chords.push_back({c.first * period + centre, c.symbol, c.symbol.getText(true, key.fifths, true)});
}

bool CognizeRoad::run(const std::string& path, int threads, std::string& error) {
  // Skips road.recognise(), so road.notes is not filled; key, timeSig and param must be set before
  // the call.
  if (!road.createProject(path, threads, error) || !road.computeCarpet(threads, error)) return false;
  cognize();
  return true;
}

// Keeps the order of notes and drops the voice fields, giving the type that scoreNotes takes.
std::vector<TranscribedNote> CognizeRoad::notesOfType(int type) const {
  std::vector<TranscribedNote> out;
  for (const CognizedNote& n : notes)
    if (n.voiceType == type) out.push_back({n.onset, n.offset, n.pitch, n.velocity});
  return out;
}
