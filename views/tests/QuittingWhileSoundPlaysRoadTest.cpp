// Quitting the program while a project plays: the playback's synthesiser
// may be inside the mixing of a metronome click, which reads a sound the
// main window owns, and a key of the keyboard pane may sound on the main
// window's MIDI device. Every window's sound must have stopped before the
// main window lets its sounds and devices go. The synthesiser is held
// inside the mixing of its first click until it is told to stop; it then
// notes whether the main window still held that click's sound. Without
// the order a user would meet a crash on quitting.
#include "views/tests/SpectrumRoadFixture.h"

#include "audio/DirectSoundDevice.h"
#include "audio/MidiOutDevice.h"
#include "documents/SpektrumDok.h"
#include "views/panes/SidePaneSupport.h"
#include "views/panes/SpektrumKlav.h"

#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Holds the synthesiser's thread inside the mixing of the first pool it
// mixes in until it is told to stop, or let go at the test's end.
class HeldClick {
 public:
  explicit HeldClick(CDurSoundSynth& synth) : m_state(std::make_shared<State>()) {
    synth.setPoolMixHook([state = m_state, &synth](const CWavePool* pool) {
      if (state->entered.exchange(true)) return;
      state->inHold.store(true);
      while (!state->letGo.load() && !synth.stopRequested()) std::this_thread::yield();
      if (synth.stopRequested()) {
        // The stop's order makes what the window thread did before it seen here.
        CRahmen* frame = mainFrame();
        state->soundKeptTillStop = frame && (frame->metronome(0) == pool || frame->metronome(1) == pool);
        state->stoppedInHold = true;
      }
      state->inHold.store(false);
    });
  }
  ~HeldClick() { m_state->letGo.store(true); }

  bool held() const { return m_state->inHold.load(); }
  bool stoppedInHold() const { return m_state->stoppedInHold.load(); }
  bool soundKeptTillStop() const { return m_state->soundKeptTillStop.load(); }

 private:
  struct State {
    std::atomic<bool> entered{false}, inHold{false}, letGo{false}, stoppedInHold{false}, soundKeptTillStop{false};
  };
  std::shared_ptr<State> m_state;
};

bool releases(const std::vector<uint8_t>& m, int key) {
  if (m.size() != 3 || m[1] != key) return false;
  return (m[0] & 0xF0) == 0x80 || ((m[0] & 0xF0) == 0x90 && m[2] == 0);
}

using QuittingWhileSoundPlays = SpectrumRoad;

TEST_F(QuittingWhileSoundPlays, StopsEveryWindowsSoundBeforeTheMainWindowsSoundsAndDevicesGo) {
  answerRoad(true, 0);
  startProgram({writeWav("takt.wav", false, 8000, 1.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  twoFixedBarLines(*doc);
  ASSERT_GE(doc->m_beatList.getNumBeats(), 2);
  ASSERT_TRUE(frame->metronome(0) && frame->metronome(1));

  // Middle C held down on the keyboard pane, sounding as MIDI.
  CSpektrumKlav* klav = window->getKlav();
  if (!window->isPaneShown(CSpektrumRahmen::paneKlav)) triggerCommand(40024);
  klav->scrollToX(0);
  klav->repaint();
  ASSERT_TRUE(klav->m_clav.isSoundMode());
  CClavSoundSettings midiSound = klav->keyboardSound().settings();
  midiSound.soundKind = CClaviature::soundMidi;
  klav->keyboardSound().setSettings(midiSound);
  auto* midi = dynamic_cast<CMidiRecordingBackend*>(&frame->soundServices()->getMidiDevice().backend());
  ASSERT_NE(midi, nullptr);
  QTest::mousePress(klav, Qt::LeftButton, {}, QPoint((60 - 21) * 10 + 5, klav->clientHeight() - 3));
  ASSERT_TRUE(klav->m_clav.isSounding(60));
  midi->take();

  // The spectrum with the metronome from the start, the ticks on the test's clock.
  double now = 100.0;
  view->playbackDevices().clock = [&now] { return now; };
  HeldClick click(view->playbackDevices().synth());
  triggerCommand(40077);
  triggerCommand(40088);
  ASSERT_TRUE(view->model().m_metronome);
  triggerCommand(40072);
  view->playbackDevices().timer().stop();
  ASSERT_TRUE(view->playbackDevices().synthPlaying());
  auto* sound = dynamic_cast<CCaptureSoundBackend*>(&frame->soundServices()->getSoundDevice().backend());
  ASSERT_NE(sound, nullptr);
  ASSERT_FALSE(sound->captures().empty());
  const std::shared_ptr<CCaptureSoundBackend::Capture> card = sound->captures().back();
  view->playback().onPlayTick();  // anchors at the start
  now += (doc->m_beatList.beats[1].sample + 1) * doc->m_pSpectrum[0]->getSamplePeriod();
  view->playback().onPlayTick();  // past the second beat: its click goes into the sound

  // The card takes what was written until the click is being mixed.
  int64_t taken = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    if (!click.held() && card->framesWritten() >= taken + 256 && card->consume(256)) taken += 256;
    return click.held();
  }, 60000));

  // Datei -> Beenden, then the program's end as main() reaches it.
  for (CDocTemplate* t : app->getDocTemplates())
    for (CDocument* d : t->getDocuments()) d->SetModifiedFlag(false);
  QAction* quit = frame->findChild<QAction*>("cmd57665");
  ASSERT_NE(quit, nullptr);
  quit->trigger();
  ASSERT_FALSE(frame->isVisible());
  bool keyReleased = false;
  for (const std::vector<uint8_t>& m : midi->messages()) keyReleased = keyReleased || releases(m, 60);
  EXPECT_TRUE(keyReleased) << "the key is let go while the MIDI device is open";
  app.reset();
  frame = nullptr;
  EXPECT_TRUE(click.stoppedInHold());
  EXPECT_TRUE(click.soundKeptTillStop()) << "the click's sound went before the synthesiser stopped";
}

}  // namespace
