/*
 * Runs the tone recognition, holistic recognition and voice commands on real documents, with the
 * dialogs, message boxes and background work answered by scripts. A test fills a document, marks a
 * range, sets what the dialog hook returns and calls the command; then it checks the document,
 * undo cache, messages and recorded work runs. SmallProject serves the guards and the voice
 * handling, ScaleProject the cases that need real sound. Hooks, work service and undo cache
 * outlive a single test, so fixtures or tests must put them back.
 */
#include "analysis/model/NotationConfig.h"
#include "audio/WavePool.h"
#include "documents/DocServices.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "framework/FastMath.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/RecognitionCommands.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/tests/TestProject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// Runs workers inline; the run numbered stopAt (from 0) is told to stop at
// once. Records the operation texts.
class InlineWork : public IBackgrWorkService {
 public:
  // Compared with the number of runs already recorded: 0 stops the first run, 1 the second, and -1
  // matches none.
  int stopAt = -1;
  std::vector<std::string> runs;
  bool run(const BackgrWorkRequest& r) override {
    CBackgrWorkProt prot(0);
    // The user's cancel: the worker is told to stop and the work counts
    // as failed, even when the worker saw no report to stop at.
    const bool stop = static_cast<int>(runs.size()) == stopAt;
    if (stop) prot.requestStop();
    runs.push_back(r.description);
    return r.worker(r.arg, &prot) != 0 && !stop;
  }
};

// The service is installed as a plain pointer to work, so the destructor has to take it out before
// that member is destroyed.
struct ScopedWork {
  InlineWork work;
  ScopedWork() { setBackgrWorkService(&work); }
  ~ScopedWork() { setBackgrWorkService(nullptr); }
};

// The recognition dialog answered by script: it records what it was given
// and ends with result, its copy of the settings changed.
struct ScriptedDialog {
  int result = kRecogOk;
  int shown = 0;
  // Starts at a value no test expects, so a hook that was not called cannot pass for channel 0.
  int channel = -99;
  int suspended = 0, resumed = 0;
  // The lambdas capture this, so the object must not be copied or moved while they are set.
  // velocityFactor is changed whatever the result, which lets a test see from the document alone
  // whether the command took over the dialog's copy.
  ScriptedDialog() {
    recognitionHooks().toneRecogDialog = [this](CSpectrumViewModel&, int ch, CToneExtractParam& p, bool&) {
      ++shown;
      channel = ch;
      p.velocityFactor = 123.0;
      return result;
    };
    recognitionHooks().assistantSuspend = [this] { ++suspended; };
    recognitionHooks().assistantResume = [this] { ++resumed; };
  }
  ~ScriptedDialog() { recognitionHooks() = {}; }
};

// A small project without spectrum content: guards only.
struct SmallProject {
  CSpektrumDok doc;
  CSpectrumViewModel model;
  // The range 2 to 8 includes both ends. Voices 0 and 1 start with displayMode 2, so the
  // visibility guard passes until a test sets it to 0. The range is set after resetState so that
  // the reset cannot replace it.
  explicit SmallProject(int samples = 12) {
    modeltest::sizeProject(doc, samples, 1);
    doc.m_voices.assign(14, {});
    doc.m_voices[0].name = "[Standardstimme]";
    doc.m_voices[0].displayMode = 2;
    doc.m_voices[1].name = "Sopran";
    doc.m_voices[1].displayMode = 2;
    model.setDocument(&doc);
    model.resetState();
    model.m_rangeStart = 2;
    model.m_rangeEnd = 8;
  }
  // Steps are filed under the document's address, so they have to go before doc is destroyed.
  ~SmallProject() { docUndoCache().clearDoc(&doc); }
  void addCarpet(int sample) {
    CToneCarpetCell c;
    c.pitchIndex = 400;
    c.level[0] = encodeLevel(0.5);
    doc.m_pToneCarpet->getSample(sample).getCells().push_back(c);
  }
  // All cells point at the one note, so a voice set through one cell holds for the whole tone. The
  // index returned in first is not needed, because the tones of a test lie at separate samples.
  void addTone(int s0, int length, int voice, bool active = true, int pitch = 60) {
    CToneNote* note = doc.toneTable()->addNote();
    note->voice = static_cast<uint8_t>(voice);
    note->midiPitch = static_cast<uint8_t>(pitch);
    std::vector<CTableTone> cells(static_cast<size_t>(length));
    for (CTableTone& c : cells) {
      c.note = note;
      c.active = active ? 1 : 0;
    }
    int first = -1;
    doc.toneTable()->insertTone(cells, s0, &first);
  }
};

// Compared as beginnings only, through startsWith, so text that follows in the message box does
// not matter.
const std::string kQuestion = "Diese Funktion bezieht sich auf den markierten Zeitbereich";
const std::string kNotVisible = "Diese Funktion kann im Moment nicht eingesetzt werden, da die [Standardstimme] "
                                "nicht midi-sichtbar ist.";
const std::string kNoSound = "Diese Funktion kann im Moment nicht eingesetzt werden, da der Midi-Sound der "
                             "[Standardstimme] nicht aktiviert ist.";
const std::string kEmpty = "Diese Funktion kann im Moment nicht eingesetzt werden, da der Tonteppich im "
                           "markierten Bereich keinen Inhalt enthält.";
const std::string kWarning = "Warnung: Der markierte Bereich enthält bereits Midi-Noten der [Standardstimme].";

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// Each row passes the guards above its own and fails its own and all later ones, so the message
// shows which guard is checked first. The first row has no range, a hidden voice, no sound and an
// empty carpet, yet only the range question may appear. Whichever guard stops the command, the
// document must stay unmodified and without an undo step.
TEST(RecognitionCommand, GuardsStopInOrderBeforeTheDialog) {
  struct Case {
    const char* name;
    bool range, visible, sound, carpet;
    std::string message;
    unsigned style;
  };
  const Case cases[] = {
      {"no range, question refused", false, false, false, false, kQuestion, MB_OKCANCEL | MB_ICONQUESTION},
      {"standard voice not shown as MIDI", true, false, false, false, kNotVisible, MB_OK | MB_ICONERROR},
      {"standard voice's MIDI sound off", true, true, false, false, kNoSound, MB_OK | MB_ICONERROR},
      {"carpet empty in the range", true, true, true, false, kEmpty, MB_OK | MB_ICONERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallProject p;
    ScriptedMessageService messages;
    ScopedMessageService scope(messages);
    ScriptedDialog dialog;
    if (!c.range) p.model.m_rangeEnd = p.model.m_rangeStart;
    messages.answer(IDCANCEL);
    if (!c.visible) p.doc.m_voices[0].displayMode = 0;
    if (!c.sound) p.doc.m_voices[0].midiOn = 0;
    // Carpet outside the range only, and tones there anyway.
    p.addCarpet(10);
    // Samples 3 to 6 lie in the range 2 to 8, the carpet cell at 10 does not: tones do not count
    // as carpet content.
    p.addTone(3, 4, 1);
    if (c.carpet) p.addCarpet(5);
    EXPECT_FALSE(recognizeTonesCommand(p.model));
    EXPECT_EQ(p.model.m_viewMode, 1);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(startsWith(messages.shown()[0].text, c.message)) << messages.shown()[0].text;
    EXPECT_EQ(messages.shown()[0].style, c.style);
    EXPECT_EQ(dialog.shown, 0);
    EXPECT_FALSE(p.doc.IsModified());
    EXPECT_FALSE(docUndoCache().canUndo(&p.doc));
  }
}

// The dialog is scripted to cancel, so its count shows whether the command got past the warning.
// The rows vary voice, active flag and position: a cell at 8 is still in the range, one at 9 is
// not.
TEST(RecognitionCommand, WarnsOnlyForAnActiveStandardVoiceCellInTheRange) {
  struct Case {
    const char* name;
    int start, voice;
    bool active, warned;
  };
  const Case cases[] = {
      {"another voice's tone", 3, 1, true, false},
      {"an inactive standard cell", 3, 0, false, false},
      {"a standard tone after the range", 9, 0, true, false},
      {"one standard cell at the range's end", 8, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallProject p;
    ScriptedMessageService messages;
    ScopedMessageService scope(messages);
    ScriptedDialog dialog;
    dialog.result = kRecogCancel;
    // Without content in the range the command would stop with the empty-carpet message instead.
    p.addCarpet(4);
    p.addTone(c.start, 1, c.voice, c.active);
    messages.answer(IDCANCEL);
    recognizeTonesCommand(p.model);
    EXPECT_EQ(messages.shown().size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_TRUE(startsWith(messages.shown()[0].text, kWarning));
      EXPECT_EQ(messages.shown()[0].style, unsigned(MB_OKCANCEL | MB_ICONWARNING));
    }
    // Cancel at the warning ends before the dialog.
    EXPECT_EQ(dialog.shown, c.warned ? 0 : 1);
  }
}

namespace {

// A real project made through the program's road from a synthesised scale
// C4 D4 E4 F4 G4, and the road's own recognition of the same sound.
struct ScaleProject {
  static constexpr int kPitches[5] = {60, 62, 64, 65, 67};
  ProjectRoad road;
  CSpectrumViewModel model;

  // lead is 11025 samples and note 22050, so the pool holds 143325 samples or 3.25 seconds: a
  // quarter second of silence, five tones of half a second and half a second of silence.
  static std::unique_ptr<CWavePool> scale() {
    constexpr int rate = 44100, lead = rate / 4, note = rate / 2;
    auto pool = std::make_unique<CWavePool>();
    pool->setSampleRate(rate);
    pool->setSize(lead + 6 * note);
    for (int i = 0; i < pool->getSize(); ++i) {
      const int k = (i - lead) / note;
      // Testing k alone is not enough: integer division rounds towards zero, so i = 0 gives -11025
      // / 22050 = 0 and would pass for the first tone.
      if (i < lead || k >= 5) {
        (*pool)[i] = 0;
        continue;
      }
      const double t = static_cast<double>(i - lead - k * note) / rate;
      // Pitch 69 is 440 Hz, so pitch 60 gives 440 * 2^(-9/12), about 261.6 Hz.
      const double f = 440.0 * std::pow(2.0, (kPitches[k] - 69) / 12.0);
      // Four partials weighted 1, 1/2, 1/3 and 1/4 add up to at most about 2.08; times 7000 that
      // stays below 14600 and fits int16_t.
      double v = 0.0;
      for (int h = 1; h <= 4; ++h) v += std::sin(2 * M_PI * h * f * t) / h;
      // Soft edges: a click would sound as a burst of every pitch.
      const double edge = std::min({1.0, t / 0.02, (0.5 - t) / 0.03});
      (*pool)[i] = static_cast<int16_t>(7000.0 * edge * std::exp(-2.0 * t) * v);
    }
    return pool;
  }

  // ASSERT macros return from the function and cannot be used in a constructor, so a failed step
  // is reported but the set-up goes on. The modified flag is cleared once the road is done, so
  // that a flag found set later comes from the test's own calls.
  ScaleProject() {
    road.useSound(scale());
    std::string error;
    EXPECT_TRUE(road.createSpectrum(1, error)) << error;
    EXPECT_TRUE(road.computeCarpet(1, error)) << error;
    road.doc->SetModifiedFlag(false);
    model.setDocument(road.doc);
    model.resetState();
    model.m_rangeStart = 0;
    model.m_rangeEnd = road.doc->getNumSamples() - 1;
  }
  ~ScaleProject() { docUndoCache().clearDoc(road.doc); }

  // Counts only the cells where a tone starts, so a tone lasting many samples counts once.
  int toneCount() const {
    int n = 0;
    const CToneTable& t = *road.doc->toneTable();
    for (int s = 0; s < t.getNumSamples(); ++s)
      for (int c = 0; c < t.getSample(s).getNumTones(); ++c) n += t.isToneStart(s, c) ? 1 : 0;
    return n;
  }
};

}  // namespace

// Cancel has to be tried first, while settings and modified flag are untouched, because the keep
// result changes both. Storing the settings marks the document as modified but records no undo
// step.
TEST(RecognitionCommand, DialogResultsDecideWhatIsStoredAndEntered) {
  ScaleProject p;
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  ScopedWork work;
  ScriptedDialog dialog;
  CSpektrumDok& doc = *p.road.doc;
  const double factor = doc.m_toneExtractParam.velocityFactor;

  // "Abbrechen": nothing stored, nothing entered.
  dialog.result = kRecogCancel;
  EXPECT_FALSE(recognizeTonesCommand(p.model));
  EXPECT_EQ(doc.m_toneExtractParam.velocityFactor, factor);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(work.work.runs.empty());
  // "Abbrechen - Parameter speichern": stored, nothing entered.
  dialog.result = kRecogKeepParams;
  EXPECT_FALSE(recognizeTonesCommand(p.model));
  EXPECT_EQ(doc.m_toneExtractParam.velocityFactor, 123.0);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(work.work.runs.empty());
  EXPECT_EQ(p.toneCount(), 0);
  EXPECT_FALSE(docUndoCache().canUndo(&doc));
  // One pair for each of the two calls: the assistant is resumed after a cancelled dialog too.
  EXPECT_EQ(dialog.suspended, 2);
  EXPECT_EQ(dialog.resumed, 2);
  // A mono project passes channel 0 whatever the channel display.
  EXPECT_EQ(dialog.channel, 0);
  EXPECT_TRUE(messages.shown().empty());
}

// stopAt 0 hits the recognition run, before any tone has been entered, so there is nothing to
// undo.
TEST(RecognitionCommand, CancelInStepOneLeavesNoUndoStep) {
  ScaleProject p;
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  ScopedWork work;
  ScriptedDialog dialog;
  work.work.stopAt = 0;
  // Display 3 stands for the right channel of a stereo document; this one is mono, so the dialog
  // must still get channel 0.
  p.model.m_channelDisplay = 3;
  EXPECT_FALSE(recognizeTonesCommand(p.model));
  EXPECT_EQ(dialog.channel, 0);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, "Die Tonerkennung wurde abgebrochen. Der Inhalt der Datei ist unverändert.");
  EXPECT_EQ(messages.shown()[0].style, unsigned(MB_OK | MB_ICONINFORMATION));
  EXPECT_FALSE(docUndoCache().canUndo(p.road.doc));
  EXPECT_EQ(p.toneCount(), 0);
  // The settings of OK are kept even so.
  EXPECT_EQ(p.road.doc->m_toneExtractParam.velocityFactor, 123.0);
  EXPECT_TRUE(p.road.doc->IsModified());
}

// Compares two separately built but equal projects. Tones are matched as pairs of start sample and
// cell index, so they must land in the same cells as the road's, and toneCount then shows that
// nothing else was entered.
TEST(RecognitionCommand, OkEntersTheRoadsTonesMarkedWithOneUndoStep) {
  ScaleProject p;
  // The road's own recognition of the same sound, for comparison.
  ScaleProject reference;
  reference.road.recognise();
  ASSERT_FALSE(reference.road.notes.empty());

  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  ScopedWork work;
  ScriptedDialog dialog;
  // Leaves the settings alone, since a changed velocityFactor could make the tones differ from the
  // road's. The destructor of dialog clears this hook as well.
  recognitionHooks().toneRecogDialog = [](CSpectrumViewModel&, int, CToneExtractParam&, bool&) { return 1; };
  EXPECT_TRUE(recognizeTonesCommand(p.model));
  EXPECT_TRUE(messages.shown().empty());
  EXPECT_EQ(work.work.runs, (std::vector<std::string>{"", "Trage erkannte Töne in Dokument ein..."}));
  CSpektrumDok& doc = *p.road.doc;
  EXPECT_TRUE(doc.IsModified());
  EXPECT_FALSE(doc.isEnteringTones());

  // Exactly the new tones are marked, and they are the road's.
  std::set<std::pair<int, int>> marked, expected;
  for (const CToneRange& t : p.model.m_markedTones) {
    marked.insert({t[0], t[1]});
    const CToneNote* note = doc.toneTable()->getCell(t[0], t[1]).note;
    EXPECT_EQ(note->voice, 0);
  }
  for (size_t i = 0; i < reference.road.starts.size(); ++i)
    expected.insert({reference.road.starts[i], reference.road.firstCells[i]});
  EXPECT_EQ(marked, expected);
  EXPECT_EQ(p.toneCount(), static_cast<int>(expected.size()));
  // The scale is among them, at its time.
  const double period = p.road.spectrum().getSamplePeriod();
  // Index times period plus this offset gives seconds, to be held against the onsets 0.25, 0.75,
  // 1.25, 1.75 and 2.25 of scale().
  const double centre = p.road.spectrum().getPhaseTimeOffset();
  // Four of the five scale tones are enough for a recall of 0.8, and extra tones do not lower it.
  std::vector<TranscribedNote> found, scale;
  for (const CToneRange& t : p.model.m_markedTones)
    found.push_back({t[0] * period + centre, 0.0, doc.toneTable()->getCell(t[0], t[1]).note->midiPitch, 0});
  for (int i = 0; i < 5; ++i) scale.push_back({0.25 + 0.5 * i, 0.0, ScaleProject::kPitches[i], 0});
  // How well the recogniser hears the synthetic scale is its own tests'
  // matter; here the command must not lose what the road finds.
  EXPECT_GE(scoreNotes(scale, found, 0.1).recall(), 0.8);

  // One undo step, which removes them all.
  EXPECT_EQ(docUndoCache().getUndoText(&doc), "Töne erkennen");
  ASSERT_TRUE(docUndoCache().undo(&doc));
  EXPECT_EQ(p.toneCount(), 0);
  EXPECT_FALSE(docUndoCache().canUndo(&doc));
}

// The dialog may run step one itself on the view model's m_toneRecog and report it through done.
// The command must then enter the results held there, hence a single recorded run.
TEST(RecognitionCommand, StepOneOfTheDialogIsNotRunAgain) {
  ScaleProject p;
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  ScopedWork work;
  ScriptedDialog dialog;
  recognitionHooks().toneRecogDialog = [&p](CSpectrumViewModel& v, int ch, CToneExtractParam& param, bool& done) {
    v.m_toneRecog.toneRecog_step1(param, ch, 0, p.road.doc->getNumSamples() - 1, nullptr);
    done = true;
    return 1;
  };
  EXPECT_TRUE(recognizeTonesCommand(p.model));
  EXPECT_EQ(work.work.runs, (std::vector<std::string>{"Trage erkannte Töne in Dokument ein..."}));
  EXPECT_FALSE(p.model.m_markedTones.empty());
}

// stopAt 1 lets the recognition finish and stops the entering. Some tones may be in the document
// by then, so the undo step must stay, and one undo must remove however many got in.
TEST(RecognitionCommand, CancelledEnteringKeepsThePartAndItsUndoStep) {
  ScaleProject p;
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  ScopedWork work;
  ScriptedDialog dialog;
  work.work.stopAt = 1;
  recognizeTonesCommand(p.model);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_TRUE(startsWith(messages.shown()[0].text, "Die Eintragung der erkannten Töne wurde abgebrochen"));
  EXPECT_EQ(docUndoCache().getUndoText(p.road.doc), "Töne erkennen");
  ASSERT_TRUE(docUndoCache().undo(p.road.doc));
  EXPECT_EQ(p.toneCount(), 0);
}

// ---- Holistic recognition ----------------------------------------------

TEST(HolisticRecognitionCommand, NeedsBarLinesAndAppliesVoicesOnKeep) {
  // The carpet gets content below, so the missing bar lines are what ends the command, before the
  // dialog hook is called.
  SmallProject p;
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  int shown = 0;
  recognitionHooks().toneCognDialog = [&shown](CSpectrumViewModel&, int, bool, int, CToneCognParam&,
                                               CNotationConfig&, std::vector<CSpektrumVoice>& voices, bool&) {
    ++shown;
    voices[2].name = "Bass";
    return kRecogKeepParams;
  };
  p.addCarpet(4);
  EXPECT_FALSE(holisticRecognitionCommand(p.model));
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_TRUE(startsWith(messages.shown()[0].text, "Diese Funktion kann erst verwendet werden, nachdem "
                                                   "Taktstriche gesetzt wurden."));
  EXPECT_EQ(shown, 0);
  // There is no ScriptedDialog here to clear the hook, which holds a reference to the local shown.
  recognitionHooks() = {};
}

// One hook makes the same edits in all three calls, and result alone decides what becomes of them:
// cancel drops them, keep stores them under an undo step of their own, and OK goes on to enter
// tones.
TEST(HolisticRecognitionCommand, KeepAppliesVoicesAndOkEntersWithoutMarks) {
  ScaleProject p;
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  ScopedWork work;
  CSpektrumDok& doc = *p.road.doc;
  const int n = doc.getNumSamples();
  // Two bar lines, at the start and in the middle, get past the bar line guard; the beat list is
  // computed from them before the first call.
  doc.m_fixedBarLines = {{0, 0, 0}, {n / 2, 0, 0}};
  doc.calcBeatList();
  ASSERT_GT(doc.m_beatList.getNumBeats(), 0);
  int result = kRecogCancel;
  // Starts as true, so the false expected below proves that the hook was called.
  bool guided = true;
  recognitionHooks().toneCognDialog = [&](CSpectrumViewModel&, int, bool g, int, CToneCognParam&,
                                          CNotationConfig& notation, std::vector<CSpektrumVoice>& voices, bool&) {
    guided = g;
    voices[7].name = "Bass";
    notation.lineDistance = 10;
    return result;
  };
  EXPECT_FALSE(holisticRecognitionCommand(p.model));
  EXPECT_FALSE(guided);
  EXPECT_TRUE(doc.m_voices[7].name.empty());
  EXPECT_FALSE(doc.IsModified());
  // "Abbrechen - Parameter speichern": the voices and notation with their
  // step, nothing recognised.
  result = kRecogKeepParams;
  EXPECT_FALSE(holisticRecognitionCommand(p.model));
  EXPECT_EQ(doc.m_voices[7].name, "Bass");
  EXPECT_EQ(doc.m_notationConfig.lineDistance, 10);
  EXPECT_TRUE(work.work.runs.empty());
  EXPECT_EQ(docUndoCache().getUndoText(&doc), "Stimmen/Notendarstellung durch Tonerkennung konfigurieren");
  // OK: tones entered under their own step, none marked.
  result = kRecogOk;
  EXPECT_TRUE(holisticRecognitionCommand(p.model));
  EXPECT_EQ(work.work.runs, (std::vector<std::string>{"", "Trage erkannte Töne in Dokument ein..."}));
  EXPECT_EQ(docUndoCache().getUndoText(&doc), "Ganzheitliche Tonerkennung");
  EXPECT_GT(p.toneCount(), 0);
  EXPECT_TRUE(messages.shown().empty());
  ASSERT_TRUE(docUndoCache().undo(&doc));
  EXPECT_EQ(p.toneCount(), 0);
  recognitionHooks() = {};
}

// ---- Voices --------------------------------------------------------------

TEST(VoicePlacement, NearestStaffMiddleWinsAndTiesGoToTheLowerVoice) {
  // Distance is counted in staff steps, not semitones. Middle C is 11 semitones below B4 and 10
  // above D3, which would favour the bass, but it is 6 steps from both, so the tie goes to voice
  // 1. For voice 4, pitch 59 + 12 = 71 lies right on the middle line.
  std::vector<CSpektrumVoice> voices(14);
  for (CSpektrumVoice& v : voices) v.name = "x";
  voices[1].notation.clef = CMusicClef(CMusicClef::treble, 0);
  voices[2].notation.clef = CMusicClef(CMusicClef::bass, 0);
  voices[3].notation.clef = CMusicClef(CMusicClef::treble, 0);
  voices[4].notation.clef = CMusicClef(CMusicClef::treble, 0);
  voices[4].notation.transposition = 12;  // written an octave above sounding
  CNotationConfig notation;
  struct Case {
    const char* name;
    std::vector<int> candidates;
    int pitch, preferred, voice;
  };
  const Case cases[] = {
      {"B4 on the treble's middle line", {1, 2}, 71, 0, 1},
      {"D3 on the bass's middle line", {1, 2}, 50, 0, 2},
      {"two equal staves take the lower number", {3, 1}, 72, 0, 1},
      // Middle C lies 6 below the treble's middle line and 6 above the
      // bass's.
      {"middle C between treble and bass", {2, 1}, 60, 0, 1},
      {"middle C with flats", {1, 2}, 60, -1, 1},
      // Transposed up an octave, B3 reads as B4 on the middle line.
      {"transposition before placing", {1, 4}, 59, 0, 4},
      {"the same without it", {1, 3}, 59, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> cand = c.candidates;
    std::sort(cand.begin(), cand.end());
    EXPECT_EQ(placeInVoices(voices, cand, notation, {{c.pitch, c.preferred}}), std::vector<int>{c.voice});
  }
}

TEST(VoiceRecognition, OnlyVoicesSwitchedOnInThisWindowTakePartUndoable) {
  SmallProject p;
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  p.doc.m_voices[1].notation.clef = CMusicClef(CMusicClef::treble, 0);
  p.doc.m_voices[2].name = "Bass";
  p.doc.m_voices[2].notation.clef = CMusicClef(CMusicClef::bass, 0);
  p.addTone(1, 2, 0, true, 71);
  p.addTone(4, 2, 0, true, 50);
  // Each entry is start sample, cell, end sample, cell. The first tone begins at sample 1, before
  // the marked range 2 to 8: the function goes by the tones it is given.
  const std::vector<CToneRange> tones = {{1, 0, 2, 0}, {4, 0, 5, 0}};
  auto voiceOf = [&p](int s) { return p.doc.toneTable()->getCell(s, 0).note->voice; };

  // No voice on: the message, nothing changes.
  for (CVoiceViewFlags& f : p.model.m_voiceViewFlags) f.recognitionOn = 0;
  EXPECT_FALSE(recognizeVoices(p.model, tones));
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, "Es ist im Moment keine einzige Stimme für die Erkennung freigeschaltet. "
                                      "Verwenden Sie den Dialog 'Stimmen', um dies zu ändern.");
  EXPECT_FALSE(docUndoCache().canUndo(&p.doc));
  // Only the bass on: both go there.
  p.model.m_voiceViewFlags[2].recognitionOn = 1;
  EXPECT_TRUE(recognizeVoices(p.model, tones));
  EXPECT_EQ(voiceOf(1), 2);
  EXPECT_EQ(voiceOf(4), 2);
  // Both on: each to its own staff, as one undo step.
  p.model.m_voiceViewFlags[1].recognitionOn = 1;
  EXPECT_TRUE(recognizeVoices(p.model, tones));
  EXPECT_EQ(voiceOf(1), 1);
  EXPECT_EQ(voiceOf(4), 2);
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Stimmen erkennen");
  // Takes back the last call only, so the first tone returns to voice 2, where the bass-only call
  // had put it, and not to 0.
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_EQ(voiceOf(1), 2);

  // Command 40061 acts on the marked tones in the tone view only.
  p.model.m_markedTones = {{1, 0, 2, 0}};
  p.model.m_viewMode = 0;
  EXPECT_FALSE(detectVoicesCommand(p.model));
  p.model.m_viewMode = 1;
  EXPECT_TRUE(detectVoicesCommand(p.model));
  EXPECT_EQ(voiceOf(1), 1);
}

// The hook gets all voices, but only the entry of the voice asked for may reach the document, so
// the name written to voice 2 must be dropped. ok is captured by reference, which lets the same
// hook refuse first and accept later.
TEST(VoiceConfiguration, OkStoresThatVoiceOnlyWithAnUndoStep) {
  SmallProject p;
  bool ok = false;
  recognitionHooks().voiceOptions = [&ok](std::vector<CSpektrumVoice>& v, int voice, int, bool check) {
    EXPECT_TRUE(check);
    v[static_cast<size_t>(voice)].midiChannel = 7;
    v[2].name = "nicht übernommen";
    return ok;
  };
  EXPECT_FALSE(configureVoice(p.model, 1, -2));
  EXPECT_EQ(p.doc.m_voices[1].midiChannel, 0);
  EXPECT_FALSE(docUndoCache().canUndo(&p.doc));
  ok = true;
  EXPECT_TRUE(configureVoice(p.model, 1, -2));
  EXPECT_EQ(p.doc.m_voices[1].midiChannel, 7);
  EXPECT_TRUE(p.doc.m_voices[2].name.empty());
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Stimme konfigurieren");
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_EQ(p.doc.m_voices[1].midiChannel, 0);
  recognitionHooks() = {};
}
