// The road of a user who listens to a project: a sound file becomes a
// project, its menu "&Vorspielen" plays it with a moving cursor on the sound
// device and the MIDI output, and "&Transformation" turns it back into a
// wave pool.
#include "views/tests/SpectrumRoadFixture.h"

#include "audio/DirectSoundDevice.h"
#include "audio/MidiOutDevice.h"
#include "audio/tests/CaptureDrain.h"
#include "audio/SoundServices.h"
#include "dialogs/spectrum/SettingsDlgs.h"
#include "documents/SpektrumDok.h"
#include "documents/WaveDok.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class PlaybackRoad : public SpectrumRoad {};

// One tone of the first named voice over the whole project.
void addToneOverAll(CSpektrumDok& doc, int pitch) {
  int voice = 0;
  while (voice < static_cast<int>(doc.m_voices.size()) && doc.m_voices[static_cast<size_t>(voice)].name.empty()) ++voice;
  ASSERT_LT(voice, static_cast<int>(doc.m_voices.size()));
  CToneTable& table = *doc.m_pToneTable;
  CToneNote* note = table.addNote();
  note->midiPitch = static_cast<uint8_t>(pitch);
  note->voice = static_cast<uint8_t>(voice);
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
  auto* capture = dynamic_cast<CCaptureSoundBackend*>(&theSoundServices().getSoundDevice().backend());
  auto* midi = dynamic_cast<CMidiRecordingBackend*>(&theSoundServices().getMidiDevice().backend());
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return play.refTime() != 0.0; }, 10000));
  const double t0 = play.refTime();
  ASSERT_TRUE(QTest::qWaitFor([&] { return play.refTime() >= t0 + 1.0; }, 20000));
  const double period = doc->m_pSpectrum[0]->getSamplePeriod();
  const double heard = view->model().m_playCursor * period;
  EXPECT_NEAR(heard, play.refTime() - t0, period + 1e-9);
  EXPECT_NEAR(heard, 1.0, 0.25);

  const int block = view->playbackDevices().synth().getBlockSize();
  drainCapture(*stream, block, 4000, 0ms, static_cast<int>(0.05 * stream->sampleRate) + block);
  int peak = 0;
  for (int16_t s : stream->samples16()) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_GT(peak, 500);

  int noteOns = 0;
  for (const auto& m : midi->messages())
    if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[1] == 69 && m[2] > 0) ++noteOns;
  EXPECT_EQ(noteOns, 1);  // the tone sounds once, not again on every tick

  stop->trigger();
  EXPECT_EQ(view->model().m_playMode, 0);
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

  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(m.m_playMode, 2);
  EXPECT_EQ(m.m_playKind, 2);
  EXPECT_EQ(m.m_playCursor, 10);
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_EQ(m.m_playMode, 0);
  toneSpectrum->trigger();  // an empty operation
  EXPECT_EQ(m.m_playMode, 0);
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
  onModal<CWavePoolCreateDlg>([](CWavePoolCreateDlg* d) { click(d, IDOK); });
  make->trigger();
  CWaveDok* pool = nullptr;
  for (CDocTemplate* t : AfxGetApp()->getDocTemplates())
    for (CDocument* d : t->getDocuments())
      if (auto* w = dynamic_cast<CWaveDok*>(d)) pool = w;
  ASSERT_NE(pool, nullptr);
  ASSERT_NE(pool->m_pPool[0], nullptr);
  const CWaveSpectrum& spec = *doc->m_pSpectrum[0];
  const double seconds = pool->m_pPool[0]->getSize() / static_cast<double>(pool->m_pPool[0]->getSampleRate());
  EXPECT_NEAR(seconds, 2.0, spec.getWindowDuration() + 2 * spec.getSamplePeriod());
  messages.answer(IDNO);
}

}  // namespace
