// The panes beside the spectrum view and the instrument markers, as a user
// takes them: a project from a sound file, the panes following the view,
// a key played, and a recording made into a wave instrument that the
// program keeps when it closes.
#include "views/tests/SpectrumRoadFixture.h"

#include "app/WelcomeDlg.h"
#include "audio/PitchMath.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "dialogs/spectrum/OvertoneDemoDlg.h"
#include "dialogs/spectrum/SettingsDlgs.h"
#include "documents/SpektrumDok.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "platform/FileDialogService.h"
#include "recognition/InstrDatabase.h"
#include "views/panes/SpektrumAmplDiagr.h"
#include "views/panes/SpektrumKlav.h"
#include "views/panes/SpektrumSkala.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class SidePanesRoad : public SpectrumRoad {
 protected:
  // One tone after the other, each half a second: the keys from firstPitch.
  std::string writeScale(const std::string& name, int firstPitch, int count) {
    const int rate = 44100, n = rate / 2;
    CWavePool pool;
    pool.setSampleRate(rate);
    pool.setSize(n * count);
    for (int t = 0; t < count; ++t) {
      const double f = pitchToFrq(440.0, firstPitch + t);
      for (int i = 0; i < n; ++i) pool[t * n + i] = static_cast<float>(0.3 * std::sin(2 * M_PI * f * i / rate));
    }
    std::string error;
    const std::string path = (root / name).string();
    EXPECT_EQ(saveWavePoolsToWaveFile(&pool, nullptr, path, 1, error), 1) << error;
    return path;
  }
  void command(int id) {
    spectrumCommandsOf(frame->mdiArea())->updateUi();
    QAction* a = frame->findChild<QAction*>(QStringLiteral("cmd%1").arg(id));
    ASSERT_NE(a, nullptr) << id;
    ASSERT_TRUE(a->isEnabled()) << id;
    a->trigger();
  }
};

TEST_F(SidePanesRoad, ThePanesFollowTheViewAndTheKeyboardPanePlaysAKey) {
  answerRoad(true, 0);
  startProgram({writeWav("panes.wav", false, 8000, 1.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumSkala* skala = window->getSkala();
  CSpektrumKlav* klav = window->getKlav();
  CSpektrumAmplDiagr* ampl = window->getAmplDiagr();
  CSpektrumDok* doc = view->GetDocument();
  const CWaveSpectrum& spec = *doc->m_pSpectrum[0];
  for (int pane : {CSpektrumRahmen::paneSkala, CSpektrumRahmen::paneAmplDiagr, CSpektrumRahmen::paneKlav})
    window->showPane(pane, true);
  QApplication::processEvents();

  // The frequency view with its 100 Hz grid: the 440 Hz tone's bar in the
  // amplitude pane lies on the row of its bin, and both panes move with the
  // view's scrolling.
  view->model().m_markLine = doc->getNumSamples() / 2;
  view->model().m_freqGrid = {false, true};
  view->setRightPaneMode(0);
  const int rows = spec.getFrqCount(), bin = spec.getFrqIndex(440.0);
  auto barAt = [&](int sy) {
    ampl->repaint();
    return ampl->buffer().pixelColor(2, rows - 1 - bin - sy) == QColor(0, 0, 255);
  };
  ASSERT_GT(view->getVertScrollLimit(), 9);
  view->scrollToPosition(QPoint(0, std::clamp(rows - 1 - bin - 100, 0, view->getVertScrollLimit() - 9)));
  ASSERT_LT(rows - 1 - bin - view->getScrollPosition().y() + 9, ampl->height());
  int sy = view->getScrollPosition().y();
  EXPECT_TRUE(barAt(sy));
  // The rows of the scale's labels, grey and red.
  auto labelRows = [&] {
    skala->repaint();
    std::vector<int> out;
    for (int y = 0; y < skala->buffer().height(); ++y) {
      const QColor c = skala->buffer().pixelColor(0, y);
      if (c == QColor(80, 80, 80) || c == QColor(255, 0, 0)) out.push_back(y);
    }
    return out;
  };
  const QImage before = skala->buffer();
  std::vector<int> rowsBefore = labelRows();
  ASSERT_GE(rowsBefore.size(), 3u);
  view->scrollToPosition(QPoint(0, sy + 9));
  ASSERT_EQ(view->getScrollPosition().y(), sy + 9);
  EXPECT_TRUE(barAt(sy + 9));
  std::vector<int> rowsAfter = labelRows();
  std::vector<int> moved;
  for (int y : rowsBefore)
    if (y - 9 >= 0) moved.push_back(y - 9);
  rowsAfter.resize(std::min(rowsAfter.size(), moved.size()));
  moved.resize(rowsAfter.size());
  EXPECT_EQ(rowsAfter, moved);
  before.save(QString::fromStdString((root / "scale-pane.png").string()));
  ampl->buffer().save(QString::fromStdString((root / "amplitude-pane.png").string()));

  // The tone view on the keyboard: the scale pane is a keyboard whose keys
  // take the view's key height, also after zooming.
  view->setViewMode(true, 0);
  view->model().m_showKeySignature = false;
  ASSERT_EQ(skala->GetScaleMode(), 1);
  for (int k : {10, 14}) {
    view->setToneKeyHeight(k);
    skala->repaint();
    EXPECT_EQ(std::abs(skala->m_clav.getKeyStart(12) - skala->m_clav.getKeyStart(0)), 12 * k) << "an octave";
  }
  skala->buffer().save(QString::fromStdString((root / "scale-keyboard.png").string()));

  // A click on the keys of the keyboard pane plays that key.
  auto* backend = dynamic_cast<CCaptureSoundBackend*>(&frame->soundServices()->getSoundDevice().backend());
  ASSERT_NE(backend, nullptr);
  const size_t streams = backend->captures().size();
  klav->scrollToX(0);
  klav->repaint();
  ASSERT_GT(klav->m_nKeyLength, 10);
  const int front = klav->clientHeight() - 3;
  const QPoint c4((60 - 21) * 10 + 5 - klav->scrollX(), front);
  QTest::mousePress(klav, Qt::LeftButton, {}, c4);
  EXPECT_EQ(klav->m_clav.getHeldPitch(), 60);
  EXPECT_TRUE(klav->m_clav.isSounding(60));
  EXPECT_GT(backend->captures().size(), streams) << "the key sounds through the sound device";
  klav->buffer().save(QString::fromStdString((root / "keyboard-pane.png").string()));
  QTest::mouseRelease(klav, Qt::LeftButton, {}, c4);
  EXPECT_FALSE(klav->m_clav.isSounding(60));
}

// Markers set on a recording define the tones of a user instrument, and
// the user database written when the program closes holds them.
TEST_F(SidePanesRoad, MarkersOnARecordingDefineAnInstrumentThatTheProgramKeeps) {
  startProgram({});
  // The instruments' spectrum format: 4096-point frames at 44.1 kHz.
  frame->config().transform.m_nWindowMode = 0;
  frame->config().transform.m_nFftSize = 4096;
  frame->config().transform.m_bImprovedFft = 0;
  ASSERT_TRUE(frame->instrumentDb().addInstrument("Meine Flöte"));
  // The new project keeps all frequencies ("optimal").
  onModal<CNewProjectAssistDlg>([](CNewProjectAssistDlg* d) {
    click(d, 1020);
    if (d->m_express) click(d, 1040);
    onModal<CSpecCreateDlg>([](CSpecCreateDlg* s) {
      dlgtest::ctl<QAbstractButton>(s, 1201)->click();
      click(s, IDOK);
    });
    click(d, IDOK);
  });
  ASSERT_NE(frame->newProjectFromWave(writeScale("flute.wav", 60, 3)), nullptr);
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  ASSERT_EQ(view->GetDocument()->m_nNumChan, 1);
  ASSERT_EQ(view->GetDocument()->m_pSpectrum[0]->getFrqCount(), 2049);

  // "Alle Marker setzen": three keys from 60 in the middle of their tones.
  onModal<CMarkerSetAllDlg>([](CMarkerSetAllDlg* d) {
    dlgtest::ctl<QLineEdit>(d, 1000)->setText("60");
    dlgtest::ctl<QLineEdit>(d, 1001)->setText("0.25");
    dlgtest::ctl<QLineEdit>(d, 1002)->setText("3");
    dlgtest::ctl<QLineEdit>(d, 1003)->setText("0.5");
    click(d, IDOK);
  });
  command(40174);
  const auto& markers = view->model().m_markerSamples;
  const double period = view->GetDocument()->m_pSpectrum[0]->getSamplePeriod();
  EXPECT_EQ(markers[60 - 21], static_cast<int>(std::lround(0.25 / period)));
  EXPECT_EQ(markers[62 - 21], static_cast<int>(std::lround(1.25 / period)));
  EXPECT_EQ(markers[63 - 21], -1);

  // Saved and loaded back through the file dialogs: the same markers.
  const std::string file = (root / "markers.txt").string();
  dialogs.answer(file);
  command(40170);
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto saved = markers;
  QString expected;
  for (int p : {60, 61, 62}) expected += QString::asprintf("%3d %7.3f\r\n", p, saved[size_t(p - 21)] * period);
  EXPECT_EQ(text, expected.toStdString());
  view->model().m_markerSamples.fill(-1);
  dialogs.answer(file);
  command(40169);
  EXPECT_EQ(view->model().m_markerSamples, saved);

  // "Instrumententöne definieren": the user instrument, then the report.
  bool reported = false;
  onModal<CInstrToneDefDlg>([&reported](CInstrToneDefDlg* d) {
    auto* list = dlgtest::ctl<QComboBox>(d, 1000);
    list->setCurrentIndex(list->findText("Meine Flöte"));
    onModal<CInfoTextDlg>([&reported](CInfoTextDlg* info) {
      reported = true;
      info->accept();
    });
    click(d, IDOK);
  });
  command(40175);
  EXPECT_TRUE(reported);
  for (const auto& m : messages.shown()) ADD_FAILURE() << m.text;
  const CWaveInstrument* flute = frame->instrumentDb().getInstrument("Meine Flöte");
  ASSERT_NE(flute, nullptr);
  for (int p : {60, 61, 62}) EXPECT_EQ(flute->getKeyValue(p - 21), 1) << p;
  EXPECT_EQ(flute->getKeyValue(63 - 21), 0);

  // "Marker setzen" with its key: at 108 it sets and moves on to 109,
  // which the next press refuses.
  view->model().m_markerPitch = 108;
  view->model().m_markLine = 7;
  view->setFocus();
  QTest::keyClick(view, Qt::Key_I);
  EXPECT_EQ(view->model().m_markerSamples[87], 7);
  EXPECT_EQ(view->model().m_markerPitch, 109);
  QTest::keyClick(view, Qt::Key_I);
  EXPECT_TRUE(shown("Der Marker kann nicht gesetzt werden, da keine gültige Tonnummer angegeben ist."));

  const std::string userDb = folders.user() + "/InstrumentDB2.cfg";
  closeProgram();
  CInstrDatabase kept;
  ASSERT_TRUE(kept.loadFile(userDb, CNamedDatabase::selectAll)) << kept.getLastError();
  const CWaveInstrument* keptFlute = kept.getInstrument("Meine Flöte");
  ASSERT_NE(keptFlute, nullptr);
  for (int p : {60, 61, 62}) EXPECT_EQ(keptFlute->getKeyValue(p - 21), 1) << p;
}

// "Obertondemo..." in "Extras" opens the dialog once main() has set the
// frame's hook, as the program does.
TEST_F(SidePanesRoad, TheOvertoneDemoOpensFromTheExtrasMenu) {
  startProgram({});
  frame->updateCommandUi();
  EXPECT_FALSE(frame->commandAction(40168)->isEnabled());
  frame->overtoneDemoDialog = [this] { runOvertoneDemo(*frame); };
  frame->updateCommandUi();
  ASSERT_TRUE(frame->commandAction(40168)->isEnabled());
  bool running = false;
  onModal<COvertoneDemoDlg>([&running](COvertoneDemoDlg* d) {
    running = d->tonesRunning();
    d->reject();
  });
  frame->commandAction(40168)->trigger();
  EXPECT_TRUE(running);
}

}  // namespace
