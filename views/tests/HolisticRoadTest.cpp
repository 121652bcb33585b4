// The holistic recognition as a user takes it: a project from a sound file,
// bar lines, Ctrl+R, the dialog's OK, and undo.
#include "views/tests/SpectrumRoadFixture.h"

#include "analysis/ToneCognVoice.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "dialogs/recognition/ToneCognDlg.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QAction>
#include <QMdiSubWindow>

#include <cmath>
#include <map>
#include <set>

namespace {

// Checks the holistic recognition end to end against a synthesized song whose notes are known. The
// first test scores the melody twice, once through CognizeRoad and once through the running
// program's command and dialog, and compares the two scores before undoing the result. The second
// test runs the command on two projects in turn, with the first window closed in between. In both,
// the carpet and the bar lines come before the command, and the handler for the modal dialog is
// registered before the trigger that opens it.
class HolisticRoad : public SpectrumRoad {};

// Two bars of 4/4 at 120 quarters a minute: a melody of quarter notes over
// sustained C and F major chords and their bass notes.
struct Song {
  static constexpr int rate = 22050;
  static constexpr double beat = 0.5;
  std::vector<TranscribedNote> melody;

  // Fills melody as it renders, so the reference notes exist only after this call, and a second
  // call would append them again. The pool holds 8 beats of 0.5 s plus half a second of silence:
  // 88200 + 11025 = 99225 samples.
  std::string write(const std::filesystem::path& path) {
    const int melodyPitches[8] = {72, 76, 79, 76, 77, 81, 84, 81};
    const int chordPitches[2][3] = {{60, 64, 67}, {65, 69, 72}};
    const int bassPitches[2] = {36, 41};
    CWavePool pool;
    pool.setSampleRate(rate);
    const int n = static_cast<int>(rate * 8 * beat) + rate / 2;
    pool.setSize(n);
    std::vector<double> mix(static_cast<size_t>(n), 0.0);
    auto tone = [&](double start, double length, int pitch, double amp) {
      const double f = 440.0 * std::pow(2.0, (pitch - 69) / 12.0);
      const int a = static_cast<int>(start * rate), e = std::min(n, static_cast<int>((start + length) * rate));
      for (int i = a; i < e; ++i) {
        const double t = static_cast<double>(i - a) / rate;
        // A 10 ms rise and a 20 ms fall avoid clicks at the note's edges, which could pass for
        // onsets; the exponential makes the tone die away like a struck string.
        const double env = std::min({1.0, t / 0.01, (length - t) / 0.02}) * std::exp(-1.5 * t);
        double v = 0.0;
        for (int h = 1; h <= 4; ++h) v += std::sin(2 * M_PI * h * f * t) / h;
        mix[static_cast<size_t>(i)] += amp * env * v;
      }
    };
    for (int k = 0; k < 8; ++k) {
      tone(k * beat, beat * 0.95, melodyPitches[k], 6000);
      // The reference uses the same 0.95 factor as the sound: k = 1 gives 0.5 s to 0.975 s.
      melody.push_back({k * beat, (k + 0.95) * beat, melodyPitches[k], 100});
    }
    for (int bar = 0; bar < 2; ++bar) {
      for (int p : chordPitches[bar]) tone(bar * 4 * beat, 4 * beat, p, 1500);
      tone(bar * 4 * beat, 4 * beat, bassPitches[bar], 3500);
    }
    for (int i = 0; i < n; ++i)
      pool[i] = static_cast<int16_t>(std::clamp(mix[static_cast<size_t>(i)], -32000.0, 32000.0));
    std::string error;
    EXPECT_EQ(saveWavePoolsToWaveFile(&pool, nullptr, path.string(), 1, error), 1) << error;
    return path.string();
  }
};

// A note occupies a cell in each sample it sounds through, so the set of pointers counts it once
// however long it is.
int tonesOfVoice(const CToneTable& table, int voice) {
  std::set<const CToneNote*> notes;
  for (int s = 0; s < table.getNumSamples(); ++s)
    for (const CTableTone& c : table.getSample(s).cells)
      if (c.note && c.note->voice == voice) notes.insert(c.note);
  return static_cast<int>(notes.size());
}

TEST_F(HolisticRoad, CtrlREntersMelodyBassAndChordsAndUndoTakesThemBack) {
  Song song;
  const std::string wav = song.write(root / "song.wav");
  CognizeRoad measuring;
  std::string error;
  ASSERT_TRUE(measuring.run(wav, 1, error)) << error;
  // The baseline for the program's score further down, taken from the same sound file with the
  // same 0.1 tolerance.
  const double measuredF = scoreNotes(song.melody, measuring.notesOfType(CToneCognVoice::melody), 0.1).fMeasure();

  answerRoad(true, 0);
  startProgram({wav});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  ASSERT_TRUE(computeCarpet(*doc));
  // Bar lines as the measuring road lays them.
  const double period = doc->m_pSpectrum[0]->getSamplePeriod();
  const double centre = doc->m_pSpectrum[0]->getPhaseTimeOffset();
  // Inverse of sample * period + centre, the formula that later turns cells back into seconds.
  auto sampleOf = [&](double t) { return static_cast<int>(std::lround((t - centre) / period)); };
  // Beats before the first sample's centre have no sample of their own. If beat 0 maps to -1 and
  // beat 1 does not, k becomes 1.
  int k = 0;
  while (sampleOf(k * Song::beat) < 0) ++k;
  doc->m_barLineAutoConf.adaptToSound = 0;
  // The lines lie four beats apart, so both have the same position in the bar: with k = 1 they
  // fall at 0.5 s and 2.5 s, each with 1.
  doc->m_fixedBarLines = {{sampleOf(k * Song::beat), k % 4, 0}, {sampleOf((k + 4) * Song::beat), k % 4, 0}};
  doc->calcBeatList();
  ASSERT_FALSE(doc->m_beatList.beats.empty());

  QAction* holistic = frame->findChild<QAction*>("cmd40062");
  ASSERT_NE(holistic, nullptr);
  EXPECT_NE(holistic->text().toStdString().find("Ganz&heitliche Tonerkennung"), std::string::npos);
  // Brings the action's enabled state up to date with the new carpet and beats; a disabled QAction
  // ignores trigger().
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  ASSERT_TRUE(holistic->isEnabled());
  // No range marked: the whole one; then the dialog with its defaults, and
  // its preview switched on once before OK.
  messages.clear();
  messages.answer(IDOK);
  bool previewed = false;
  // Registered ahead of the trigger, which does not return until the modal dialog has ended.
  onModal<CToneCognDlg>([&](CToneCognDlg* d) {
    click(d, 1111);
    previewed = QTest::qWaitFor([&] { return view->model().m_cognPreviewItem == 1; }, 60000);
    EXPECT_FALSE(view->model().m_cognPreview.voices.empty());
    click(d, IDOK);
  });
  holistic->trigger();
  EXPECT_TRUE(previewed);
  EXPECT_EQ(view->model().m_cognPreviewItem, -1);

  // Read again through this reference after the undo, so the document has to keep the same table
  // object.
  const CToneTable& table = *doc->toneTable();
  EXPECT_EQ(doc->m_voices[1].name, "Melodie");
  EXPECT_EQ(doc->m_voices[12].name, "Bass");
  EXPECT_GT(tonesOfVoice(table, 1), 0);
  EXPECT_GT(tonesOfVoice(table, 12), 0);
  EXPECT_FALSE(doc->m_chordSymbols.empty());

  // The melody voice's notes in seconds, as the measuring road gives them.
  std::vector<TranscribedNote> found;
  std::map<const CToneNote*, std::pair<int, int>> extent;
  for (int s = 0; s < table.getNumSamples(); ++s)
    for (const CTableTone& c : table.getSample(s).cells)
      if (c.note && c.note->voice == 1) {
        // Samples ascend, so try_emplace keeps the first one and the next line moves the last one
        // on: a note in samples 10 to 14 ends as {10, 14}.
        auto [it, added] = extent.try_emplace(c.note, s, s);
        it->second.second = s;
      }
  // The end is the last sample plus one, so a note found in a single sample still has a length of
  // one period.
  for (const auto& [note, e] : extent)
    found.push_back({e.first * period + centre, (e.second + 1) * period + centre, note->midiPitch, note->velocity});
  const double programF = scoreNotes(song.melody, found, 0.1).fMeasure();
  // Judged relative to the baseline, not to a fixed mark: a measured 0.9 lets the program pass
  // from 0.8.
  EXPECT_GE(programF, measuredF - 0.1) << "program " << programF << ", measuring road " << measuredF;

  EXPECT_EQ(docUndoCache().getUndoText(doc), "Ganzheitliche Tonerkennung");
  // A single undo step must take back both the melody and the bass.
  ASSERT_TRUE(docUndoCache().undo(doc));
  EXPECT_EQ(tonesOfVoice(table, 1), 0);
  EXPECT_EQ(tonesOfVoice(table, 12), 0);
  messages.answer(IDNO);
}

// The dialog opens for the window whose command runs, also after the window
// that first used a recognition command has closed.
TEST_F(HolisticRoad, TheDialogServesTheWindowOfTheCommandAfterAnotherClosed) {
  answerRoad(true, 0);
  startProgram({writeWav("first.wav", false, 8000, 1.0)});
  // Returns void because ASSERT_TRUE needs it, hence the out parameter. A failed assertion leaves
  // only this lambda; firstVoice then stays empty and the caller's comparison fails too.
  auto runCtrlR = [&](CSpektrumDok* doc, std::string& firstVoice) {
    ASSERT_TRUE(computeCarpet(*doc));
    twoFixedBarLines(*doc);
    messages.answer(IDOK);
    onModal<CToneCognDlg>([&](CToneCognDlg* d) {
      firstVoice = d->host().voices()[12].name;
      // Compares addresses, since both projects name this voice "Bass" and the name alone could
      // not tell whose voices the dialog holds.
      EXPECT_EQ(&d->host().voices(), &doc->m_voices);
      click(d, 1200);
    });
    spectrumCommandsOf(frame->mdiArea())->updateUi();
    frame->findChild<QAction*>("cmd40062")->trigger();
  };
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  std::string seen;
  runCtrlR(window->getAnsicht()->GetDocument(), seen);
  EXPECT_EQ(seen, "Bass");
  messages.answer(IDNO);
  static_cast<QMdiSubWindow*>(window->keyWindow())->close();
  // Deferred deletions otherwise wait for the event loop, and the closed window could still be
  // found by the next check.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(onlyWindow(), nullptr);

  window = newProjectFromMenu(writeWav("second.wav", false, 8000, 1.0));
  ASSERT_NE(window, nullptr);
  // Cleared so that a second run whose dialog never opens cannot pass on the first run's "Bass".
  seen.clear();
  runCtrlR(window->getAnsicht()->GetDocument(), seen);
  EXPECT_EQ(seen, "Bass");
  messages.answer(IDNO);
}

}  // namespace
