// The road of a user who listens to a project: a sound file becomes a
// project, its menu "&Vorspielen" plays it with a moving cursor on the sound
// device and the MIDI output, and "&Transformation" turns it back into a
// wave pool.
#include "views/tests/SpectrumRoadFixture.h"

#include "audio/DirectSoundDevice.h"
#include "audio/MidiOutDevice.h"
#include "audio/tests/CaptureDrain.h"
#include "audio/SoundServices.h"
#include "dialogs/recognition/ToeneExtraktDlg.h"
#include "dialogs/spectrum/PlaybackDlgs.h"
#include "dialogs/spectrum/SettingsDlgs.h"
#include "dialogs/spectrum/SpectrumViewDlgs.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "documents/ProjectRoad.h"
#include "framework/FastMath.h"
#include "documents/SpektrumDok.h"
#include "documents/WaveDok.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Drives the whole program through its menu actions, keys and dialogs and reads the outcome back
// mostly from the view's model. A typical test writes a short WAV, starts the program on it, takes
// the only window and then checks m_playMode, which is 2 while the cursor runs and 0 once stopped,
// and m_playKind, which is 2 for a loop over the marked range. The range is set straight into the
// model, so updateUi has to run before the enabled state of an action means anything. Handlers for
// modal dialogs are registered before the command that opens the dialog.
class PlaybackRoad : public SpectrumRoad {};

// One tone of the first named voice over the whole project.
void addToneOverAll(CSpektrumDok& doc, int pitch) {
  // Unnamed voices are skipped; with names "", "", "Piano" the index ends at 2. If no voice has a
  // name it ends at the size, which the assertion below catches.
  int voice = 0;
  while (voice < static_cast<int>(doc.m_voices.size()) && doc.m_voices[static_cast<size_t>(voice)].name.empty()) ++voice;
  // A fatal assertion leaves only this helper, not the test that called it.
  ASSERT_LT(voice, static_cast<int>(doc.m_voices.size()));
  CToneTable& table = *doc.toneTable();
  CToneNote* note = table.addNote();
  note->midiPitch = static_cast<uint8_t>(pitch);
  note->voice = static_cast<uint8_t>(voice);
  // One cell for each time sample, and all of them point to the same note. That makes it a single
  // held tone, on which the count of exactly one note-on in the playback test rests.
  std::vector<CTableTone> cells(static_cast<size_t>(table.getNumSamples()));
  for (CTableTone& c : cells) c.note = note;
  int first = -1;
  table.insertTone(cells, 0, &first);
}

TEST_F(PlaybackRoad, AProjectPlaysForASecondWithAMovingCursorSoundAndMidi) {
  answerRoad(true, 0);
  startProgram({writeWav("play.wav", false, 8000, 3.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  addToneOverAll(*doc, 69);
  ASSERT_NE(frame->soundServices(), nullptr);
  CSoundServices& sound = *frame->soundServices();
  // The casts give null when the program runs on some other backend, so the assertion below must
  // come before either pointer is used.
  auto* capture = dynamic_cast<CCaptureSoundBackend*>(&sound.getSoundDevice().backend());
  auto* midi = dynamic_cast<CMidiRecordingBackend*>(&sound.getMidiDevice().backend());
  ASSERT_TRUE(capture && midi);
  midi->take();

  // "Klang: Spektrum (Wave) + Töne (Midi)", then "Ab Anfang".
  QAction* soundMode = frame->findChild<QAction*>("cmd40081");
  QAction* fromStart = frame->findChild<QAction*>("cmd40072");
  QAction* stop = frame->findChild<QAction*>("cmd40076");
  ASSERT_TRUE(soundMode && fromStart && stop);
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  EXPECT_FALSE(stop->isEnabled());
  soundMode->trigger();
  EXPECT_EQ(view->model().m_soundMode, 4);
  fromStart->trigger();
  ASSERT_EQ(view->model().m_playMode, 2);
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  EXPECT_TRUE(stop->isEnabled());

  // The synthesiser's stream; a sound card takes its frames.
  auto stream = capture->waitForCapture(1, 10s);
  ASSERT_TRUE(stream);
  CPlayback& play = view->playback();
  // The reference time stays 0.0 until playback has set it, so t0 may only be read after this
  // wait. qWaitFor keeps the event loop running, which lets the playback timer tick meanwhile.
  ASSERT_TRUE(QTest::qWaitFor([&] { return play.refTime() != 0.0; }, 10000));
  const double t0 = play.refTime();
  ASSERT_TRUE(QTest::qWaitFor([&] { return play.refTime() >= t0 + 1.0; }, 20000));
  const double period = doc->m_pSpectrum[0]->getSamplePeriod();
  // The cursor counts spectrum samples; times the sample period it becomes seconds.
  const double heard = view->model().m_playCursor * period;
  // The cursor stands on whole samples, so it may be off by up to one period. With a period of
  // 0.01 s and 1.004 s elapsed, cursor 100 gives 1.00 s, which is 0.004 s off. The 1e-9 absorbs
  // floating-point rounding.
  EXPECT_NEAR(heard, play.refTime() - t0, period + 1e-9);
  // The wait ends at the first check after a full second, so some overshoot is normal; this bound
  // limits it to a quarter of a second.
  EXPECT_NEAR(heard, 1.0, 0.25);

  const int block = view->playbackDevices().synth().getBlockSize();
  // The last argument is 50 ms of the stream plus one synthesiser block. At 44100 Hz and a block
  // of 512 it is 2205 + 512 = 2717.
  drainCapture(*stream, block, 4000, 0ms, static_cast<int>(0.05 * stream->sampleRate) + block);
  int peak = 0;
  for (int16_t s : stream->samples16()) peak = std::max(peak, std::abs(static_cast<int>(s)));
  // 500 is about 1.5 % of the 16-bit full scale of 32767, enough to tell sound from silence
  // without fixing a loudness.
  EXPECT_GT(peak, 500);

  int noteOns = 0;
  // The low four bits of a MIDI status byte are the channel, so 0x93 masked with 0xF0 is 0x90, a
  // note-on. A note-on with velocity 0 means note-off and is not counted. Pitch 69 is the tone
  // inserted at the start.
  for (const auto& m : midi->messages())
    if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[1] == 69 && m[2] > 0) ++noteOns;
  EXPECT_EQ(noteOns, 1);  // the tone sounds once, not again on every tick

  stop->trigger();
  EXPECT_EQ(view->model().m_playMode, 0);
  // The play mode drops to 0 at once, but the stream may close later, so its end is waited for.
  ASSERT_TRUE(stream->waitClosed(10s));
  messages.answer(IDNO);
}

TEST_F(PlaybackRoad, EscStopsAndTheRangeCommandsFollowTheMarkedRange) {
  answerRoad(true, 0);
  startProgram({writeWav("keys.wav", false, 8000, 2.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpectrumViewModel& m = view->model();
  QAction* loop = frame->findChild<QAction*>("cmd40074");
  QAction* rangePool = frame->findChild<QAction*>("cmd40159");
  QAction* toneSpectrum = frame->findChild<QAction*>("cmd40157");
  ASSERT_TRUE(loop && rangePool && toneSpectrum);
  // The three commands work on the marked range, so without one they must be disabled.
  m.m_rangeMarkOn = false;
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  EXPECT_FALSE(loop->isEnabled());
  EXPECT_FALSE(rangePool->isEnabled());
  EXPECT_FALSE(toneSpectrum->isEnabled());
  m.m_rangeMarkOn = true;
  m.m_rangeStart = 10;
  m.m_rangeEnd = 50;
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  EXPECT_TRUE(loop->isEnabled());
  EXPECT_TRUE(toneSpectrum->isEnabled());

  // Shortcuts and key events depend on the active window and the focus, so both are settled before
  // the first key is sent.
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(m.m_playMode, 2);
  EXPECT_EQ(m.m_playKind, 2);
  // The loop starts at the range's first sample, 10, and not at the start of the project.
  EXPECT_EQ(m.m_playCursor, 10);
  spectrumCommandsOf(frame->mdiArea())->updateUi();  // as the idle update does
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_EQ(m.m_playMode, 0);
  toneSpectrum->trigger();  // an empty operation
  EXPECT_EQ(m.m_playMode, 0);
  messages.answer(IDNO);
}

// Esc is an accelerator of the window: it stops playback wherever the focus
// is inside the window, a field of the tone panel and the panes' buttons too.
TEST_F(PlaybackRoad, EscStopsPlaybackWhereverTheFocusIsInTheWindow) {
  answerRoad(true, 0);
  startProgram({writeWav("esc.wav", false, 8000, 2.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpectrumViewModel& m = view->model();
  // All five panes are opened so that their buttons are among the widgets collected below.
  for (int pane = 0; pane < 5; ++pane) window->showPane(pane, true);
  view->setViewMode(true, -1);
  view->setRightPaneMode(4);  // the tone panel with its fields
  QAction* fromStart = frame->findChild<QAction*>("cmd40072");
  ASSERT_NE(fromStart, nullptr);
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  QApplication::processEvents();

  // Only widgets that can hold the focus themselves are collected. One with a focus proxy would
  // pass the focus on and never be the focus widget.
  std::vector<QWidget*> focusable;
  for (QWidget* w : window->keyWindow()->findChildren<QWidget*>())
    if (w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus && !w->focusProxy()) focusable.push_back(w);
  // Guards against a loop over next to nothing, which would pass without testing anything.
  ASSERT_GT(focusable.size(), 3u);
  for (QWidget* w : focusable) {
    const std::string name = std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
    // Esc ended the playback of the round before, so each widget needs a fresh start. After a
    // skipped widget playback is still running, and the command must leave the mode at 2 then too.
    fromStart->trigger();
    ASSERT_EQ(m.m_playMode, 2) << name;
    w->setFocus();
    QApplication::processEvents();
    if (QApplication::focusWidget() != w) continue;  // a widget that does not keep the focus
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(m.m_playMode, 0) << name;
    // Stops playback by command when Esc did not, so that one failing widget does not spoil the
    // next round.
    if (m.m_playMode != 0) view->onCommand(40076);
  }
  messages.answer(IDNO);
}

TEST_F(PlaybackRoad, APoolFromTheSpectrumHasTheProjectsLength) {
  answerRoad(true, 0);
  startProgram({writeWav("pool.wav", false, 8000, 2.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumDok* doc = window->getAnsicht()->GetDocument();
  QAction* make = frame->findChild<QAction*>("cmd40158");
  ASSERT_NE(make, nullptr);
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  // The handler has to be in place before the trigger, because the dialog is answered while the
  // command is still running.
  onModal<CWavePoolCreateDlg>([](CWavePoolCreateDlg* d) { click(d, IDOK); });
  make->trigger();
  CWaveDok* pool = nullptr;
  // The command hands back no document, so the new pool is looked up among the open documents of
  // all templates.
  for (CDocTemplate* t : AfxGetApp()->getDocTemplates())
    for (CDocument* d : t->getDocuments())
      if (auto* w = dynamic_cast<CWaveDok*>(d)) pool = w;
  ASSERT_NE(pool, nullptr);
  ASSERT_NE(pool->m_pPool[0], nullptr);
  const CWaveSpectrum& spec = *doc->m_pSpectrum[0];
  // The cast avoids integer division: 15999 samples at 8000 Hz would otherwise count as 1 second
  // instead of nearly 2.
  const double seconds = pool->m_pPool[0]->getSize() / static_cast<double>(pool->m_pPool[0]->getSampleRate());
  // The spectrum divides time into whole sample periods and each analysis spans a window, so the
  // length may differ by one window and two periods.
  EXPECT_NEAR(seconds, 2.0, spec.getWindowDuration() + 2 * spec.getSamplePeriod());
  messages.answer(IDNO);
}

// The volume dialog (184) previews through the view: "Original" loops the
// marked range unchanged, "Änderung" with the factor, "Aus" stops.
TEST_F(PlaybackRoad, TheVolumeDialogsPreviewLoopsTheRangeWithAndWithoutItsEffect) {
  answerRoad(true, 0);
  startProgram({writeWav("volume.wav", false, 8000, 2.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpectrumViewModel& m = view->model();
  m.m_rangeMarkOn = true;
  m.m_rangeStart = 20;
  m.m_rangeEnd = 120;
  // Starts from a mode other than 0, so the check for 0 below shows that the preview itself
  // switched it.
  m.m_soundMode = 2;
  CVolumeDlgConf conf;
  conf.m_dFactor = 0.25;
  CVolumeDlg d(conf, view->previewHooks(), view);
  d.show();
  ASSERT_TRUE(m.m_previewDialog);
  // Adds up the decoded levels of the first sound sample that playback holds at the moment of the
  // call. A volume factor on each level shows up as the same factor on the sum, so two calls can
  // be compared without listening to the device.
  auto level = [&] {
    double sum = 0.0;
    const CSpecSample& s = view->playback().soundSamples()[0];
    for (int k = 0; k < s.getSize(); ++k) sum += decodeLevel(s[k].amplCode);
    return sum;
  };
  dlgtest::click(&d, 2001);
  EXPECT_EQ(m.m_playMode, 2);
  EXPECT_EQ(m.m_playKind, 2);
  EXPECT_EQ(m.m_soundMode, 0);  // the preview is heard in the spectrum
  EXPECT_EQ(m.m_playCursor, 20);
  EXPECT_FALSE(view->getPreviewMode());
  // Has to be measured while "Original" plays, since the next click replaces the sound with the
  // changed one.
  const double original = level();
  dlgtest::click(&d, 2000);
  EXPECT_TRUE(view->getPreviewMode());
  EXPECT_EQ(m.m_playMode, 2);
  // The tolerance is a share of the original: for a sum of 1000 the changed one may lie between
  // 200 and 300.
  EXPECT_NEAR(level(), 0.25 * original, 0.05 * original);
  dlgtest::click(&d, 2002);
  EXPECT_EQ(m.m_playMode, 0);
  d.reject();
  EXPECT_FALSE(m.m_previewDialog);

  // Without a range the preview says why and nothing plays.
  CVolumeDlg again(conf, view->previewHooks(), view);
  again.show();
  // The mark is removed after the dialog is shown, so the range must be checked when the button is
  // pressed.
  m.m_rangeMarkOn = false;
  // Forgets earlier boxes, so that only the message of the following click can satisfy the check.
  messages.clear();
  dlgtest::click(&again, 2000);
  EXPECT_EQ(m.m_playMode, 0);
  EXPECT_TRUE(shown("kein Bereich markiert"));
  again.reject();
  messages.answer(IDNO);
}

// The tone-by-tone dialog plays the marked range in a loop, the recorded
// sound or its recognised notes as MIDI, and leaves playback off.
TEST_F(PlaybackRoad, TheToneByToneDialogPlaysItsPreview) {
  answerRoad(true, 0);
  startProgram({writeWav("tones.wav", false, 8000, 2.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpectrumViewModel& m = view->model();
  m.m_rangeMarkOn = true;
  m.m_rangeStart = 10;
  m.m_rangeEnd = 100;
  CSpektrumDok* doc = view->GetDocument();
  ASSERT_TRUE(computeCarpet(*doc));
  QAction* recognise = frame->findChild<QAction*>("cmd40060");
  ASSERT_NE(recognise, nullptr);
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  // The state is noted inside the handler because playback is off again when the command returns.
  // All flags start false, so the test also fails if the dialog never opens.
  bool played = false, midi = false, stopped = false;
  onModal<CToeneExtraktDlg>([&](CToeneExtraktDlg* d) {
    dlgtest::click(d, 1131);
    dlgtest::click(d, 1110);
    played = m.m_playMode == 2 && m.m_playKind == 2;
    midi = m.m_soundMode == 2 && m.m_cognPreviewItem == 0;
    // The same button starts and stops the preview.
    dlgtest::click(d, 1110);
    stopped = m.m_playMode == 0;
    dlgtest::click(d, 1200);
  });
  recognise->trigger();
  EXPECT_TRUE(played);
  EXPECT_TRUE(midi);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(m.m_playMode, 0);
  // -1 means that no preview item is active; during the preview it was 0.
  EXPECT_EQ(m.m_cognPreviewItem, -1);
  messages.answer(IDNO);
}

TEST_F(PlaybackRoad, FixingTheMarkLineAsksOnceUnlessToldNotTo) {
  answerRoad(true, 0);
  startProgram({writeWav("fix.wav", false, 8000, 1.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpectrumViewModel& m = view->model();
  // Rejecting the question must leave the mark line loose.
  onModal<CFixMarkLineDlg>([](CFixMarkLineDlg* d) { d->reject(); });
  view->toggleMarkLineFixed();
  EXPECT_FALSE(m.m_markLineFixed);
  onModal<CFixMarkLineDlg>([](CFixMarkLineDlg* d) {
    // Ticks the box that turns the question off; the last toggle of this test depends on it.
    dlgtest::click(d, 1000);
    d->accept();
  });
  view->toggleMarkLineFixed();
  EXPECT_TRUE(m.m_markLineFixed);
  // While the line is fixed, a request to move it to sample 12 is refused with false.
  EXPECT_FALSE(view->playback().setMarkLine(12, false));
  view->toggleMarkLineFixed();  // released without a question
  EXPECT_FALSE(m.m_markLineFixed);
  view->toggleMarkLineFixed();  // and no question any more
  EXPECT_TRUE(m.m_markLineFixed);
  messages.answer(IDNO);
}

}  // namespace
