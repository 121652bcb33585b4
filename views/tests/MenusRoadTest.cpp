// The project's metre and settings from the menus of a spectrum window, as
// a user goes: dialogs answered, steps undone from the Edit menu, a view
// setting kept in the saved project.
#include "views/tests/SpectrumRoadFixture.h"

#include "dialogs/spectrum/BarLineDlgs.h"
#include "dialogs/spectrum/NotationDlg.h"
#include "documents/SpektrumDok.h"
#include "framework/UndoCache.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

namespace {

class MenusRoad : public SpectrumRoad {
 protected:
  QAction* entry(int id) const { return frame->findChild<QAction*>(QStringLiteral("cmd%1").arg(id)); }
  // As a menu does before it shows: the entries' states, then the choice.
  void choose(int id) {
    spectrumCommandsOf(frame->mdiArea())->updateUi();
    QAction* a = entry(id);
    ASSERT_NE(a, nullptr) << id;
    ASSERT_TRUE(a->isEnabled()) << id;
    a->trigger();
  }
  std::string undoText() {
    spectrumCommandsOf(frame->mdiArea())->updateUi();
    return entry(57643)->text().toStdString();
  }
};

// The recognition entries tell in the status bar what they do, where the
// pointer rests on them; their toolbar buttons name them with their keys.
TEST_F(MenusRoad, RecognitionEntriesPromptInTheStatusBarAndTheirButtonsNameTheirKeys) {
  answerRoad(true, 0);
  startProgram({writeWav("prompts.wav", false, 8000, 1.0)});
  ASSERT_NE(onlyWindow(), nullptr);
  const struct {
    int id;
    const char *prompt, *tip;
  } cases[] = {
      {40060,
       "Erkennt im markierten Bereich die Töne (Ton für Ton) und ordnet sie zunächst der Standardstimme zu. "
       "Voraussetzung ist ein erkannter Tonteppich.",
       "Töne erkennen (Ton für Ton) [Strg+Umschalt+R]"},
      {40061,
       "Weist jedem markierten Ton die Stimme zu, in deren Tonhöhenbereich (-> Notenbild) er am besten passt. "
       "Dabei werden nur Stimmen berücksichtigt, deren Erkennung (-> Dialog 'Stimmen') aktiv geschaltet ist.",
       "Stimmen erkennen [R]"},
      {40062,
       "Erkennt im markierten Bereich eine oder mehrere Melodie-, Begleitungs- und Bassstimme(n). Voraussetzung "
       "ist ein erkannter Tonteppich und vorhandene Taktstriche.",
       "Ganzheitliche Tonerkennung [Strg+R]"},
      {40063, "Löscht im markierten Bereich die erkannte Zusammensetzung der Obertöne", "Tonteppich löschen"},
  };
  for (const auto& c : cases) {
    QAction* a = entry(c.id);
    ASSERT_NE(a, nullptr) << c.id;
    QToolButton* button = nullptr;
    for (QToolButton* b : frame->findChildren<QToolButton*>())
      if (b->defaultAction() == a) button = b;
    ASSERT_NE(button, nullptr) << c.id;
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.tip));
    frame->statusBar()->clearMessage();
    const QPointF at(2, 2);
    QEnterEvent enter(at, at, button->mapToGlobal(at));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(frame->statusBar()->currentMessage(), QString::fromUtf8(c.prompt)) << c.id;
  }
}

TEST_F(MenusRoad, BarLinesAndTheTimeSignatureFromTheMenusAreUndone) {
  answerRoad(true, 0);
  startProgram({writeWav("metre.wav", false, 8000, 2.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  CSpectrumViewModel& m = view->model();
  const int n = doc->getNumSamples();
  ASSERT_GT(n, 100);
  EXPECT_EQ(undoText(), "&Rückgängig: Nicht möglich\tStrg+Z");
  EXPECT_FALSE(entry(57643)->isEnabled());
  // The metre has a menu of its own.
  bool found = false;
  for (QAction* a : frame->menuBar()->actions())
    if (a->menu() && a->menu()->title() == "Ta&kt") found = a->menu()->actions().contains(entry(40121));
  EXPECT_TRUE(found);

  // Without a marked sample the new line is refused.
  m.m_barLineView[0] = 1;
  m.m_markLine = -1;
  messages.clear();
  choose(40121);
  EXPECT_TRUE(shown("da kein Zeit-Sample markiert ist."));
  EXPECT_TRUE(doc->m_fixedBarLines.empty());

  // Lines on beats of a 4/4 bar, the first from the menu.
  const int quarter = n / 8;
  m.m_markLine = quarter;
  choose(40121);
  ASSERT_EQ(doc->m_fixedBarLines.size(), 1u);
  EXPECT_EQ(doc->m_fixedBarLines[0].sample, quarter);
  EXPECT_EQ(undoText(), "&Rückgängig: Neuer fester Taktstrich\tStrg+Z");
  doc->m_fixedBarLines.push_back({2 * quarter, 1, 0});
  doc->m_fixedBarLines.push_back({3 * quarter, 2, 0});

  // 4/4 -> 2/4 in the notation dialog: the beat line on beat 2 goes, with
  // a report.
  onModal<CNoteViewDlg>([](CNoteViewDlg* d) {
    auto* numerator = qobject_cast<QLineEdit*>(d->control(1003));
    numerator->selectAll();
    QTest::keyClicks(numerator, "2");
    click(d, IDOK);
  });
  messages.clear();
  choose(40065);
  EXPECT_EQ(doc->m_notationConfig.timeSignature.numerator, 2);
  ASSERT_EQ(doc->m_fixedBarLines.size(), 2u);
  EXPECT_EQ(doc->m_fixedBarLines[1].beat, 1);
  EXPECT_TRUE(shown("Dabei konnten 1 feste Schlagstriche nicht angepasst werden"));
  EXPECT_EQ(undoText(), "&Rückgängig: Notendarstellung konfigurieren\tStrg+Z");

  // Both undone from the Edit menu.
  choose(57643);
  EXPECT_EQ(doc->m_notationConfig.timeSignature.numerator, 4);
  EXPECT_EQ(doc->m_fixedBarLines.size(), 3u);
  choose(57643);
  EXPECT_TRUE(doc->m_fixedBarLines.empty());
  EXPECT_EQ(undoText(), "&Rückgängig: Nicht möglich\tStrg+Z");
}

// Automatic bar lines need two fixed ones to start from: with fewer, OK in
// the dialog (the sound analysed again or not) ends in a message, not in
// nothing.
TEST_F(MenusRoad, AutomaticBarLinesWithoutTwoFixedLinesTellTheUser) {
  answerRoad(true, 0);
  startProgram({writeWav("auto.wav", false, 8000, 2.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumDok* doc = window->getAnsicht()->GetDocument();
  const int n = doc->getNumSamples();
  struct Case {
    int fixedLines;
    bool rerun;
    bool told;
  } cases[] = {{0, false, true}, {1, true, true}, {2, false, false}};
  for (const Case& c : cases) {
    doc->m_fixedBarLines.clear();
    for (int i = 0; i < c.fixedLines; ++i) doc->m_fixedBarLines.push_back({(i + 1) * n / 4, 0, 0});
    bool answered = false;
    onModal<CBarLineAutoDlg>([&](CBarLineAutoDlg* d) {
      auto* rerun = qobject_cast<QAbstractButton*>(d->control(1030));
      ASSERT_NE(rerun, nullptr);
      rerun->setChecked(c.rerun);
      answered = true;
      click(d, IDOK);
    });
    messages.clear();
    choose(40126);
    EXPECT_TRUE(answered) << c.fixedLines;
    EXPECT_EQ(shown("müssen im Spektrum mindestens 2 feste Taktstriche vorhanden sein"), c.told) << c.fixedLines;
    EXPECT_EQ(undoText(), "&Rückgängig: Einstellungen automatische Taktstriche\tStrg+Z") << c.fixedLines;
    EXPECT_EQ(doc->m_beatList.beats.empty(), c.fixedLines < 2) << c.fixedLines;
  }
}

TEST_F(MenusRoad, TappedBarLinesComeThroughTheDialogAndAreUndone) {
  answerRoad(true, 0);
  startProgram({writeWav("tap.wav", false, 8000, 3.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  CSpectrumViewModel& m = view->model();
  const int n = doc->getNumSamples();
  const double t = doc->m_pSpectrum[0]->getSamplePeriod();
  frame->config().sound.m_nWaveLatency = 0;
  m.m_barLineView[0] = 1;
  m.m_rangeMarkOn = true;
  m.m_rangeStart = 0;
  m.m_rangeEnd = n - 1;
  // The tapping plays for real; without the timer's ticks the cursor is
  // where the test puts it and the sound never runs out.
  auto noTicks = [view] { view->playbackDevices().timer().stop(); };

  // Calibrate against the clicks, then tap one line per bar of 4/4 where
  // the play cursor stands; the dialog's keys are the taps.
  std::vector<int> tappedAt;
  onModal<CBarLineTapDlg>([&](CBarLineTapDlg* d) {
    d->m_collapseDelay = 0;
    EXPECT_EQ(qobject_cast<QLabel*>(d->control(1050))->text(), "nicht kalibriert");
    click(d, 1010);
    noTicks();
    EXPECT_EQ(d->state(), CBarLineTapDlg::calibrating);
    const int period = static_cast<int>(std::lround(60.0 / 80 / t));
    // 20 ms after the click, every time.
    m.m_playCursor = 2 * period + static_cast<int>(std::lround(0.02 / t));
    QTest::keyClick(d, Qt::Key_Space);
    QTest::keyClick(d, Qt::Key_Space);
    click(d, 1011);
    EXPECT_TRUE(d->calibrationCollapsed());
    EXPECT_EQ(qobject_cast<QLabel*>(d->control(1050))->text(), "kalibriert");
    const int latency = d->m_conf.m_nLatency;
    EXPECT_NEAR(latency, 20, 1000 * t);
    click(d, 1100);
    noTicks();
    ASSERT_EQ(d->state(), CBarLineTapDlg::tapping);
    // Four taps per bar: the first of each four sets a line.
    for (int tap = 0; tap < 8; ++tap) {
      m.m_playCursor = 10 + tap * (n / 10);
      // Escape is a tap here, too: it closes nothing.
      if (tap != 5) QTest::keyClick(d, tap == 3 ? Qt::Key_Escape : Qt::Key_A);
      // A held key is one tap, also when X repeats it as a release and a
      // press of one moment, or as presses alone.
      else
        for (const auto& [type, time] : std::vector<std::pair<QEvent::Type, quint64>>{
                 {QEvent::KeyPress, 5000}, {QEvent::KeyRelease, 5500}, {QEvent::KeyPress, 5500},
                 {QEvent::KeyPress, 5533}, {QEvent::KeyRelease, 5560}}) {
          QKeyEvent e(type, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
          e.setTimestamp(time);
          QSpontaneKeyEvent::setSpontaneous(&e);
          if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(d, time, Qt::Key_B, Qt::NoModifier, "b", false))
            continue;
          QApplication::sendEvent(d, &e);
        }
      if (tap % 4 == 0) tappedAt.push_back(m.m_playCursor - static_cast<int>(std::lround(latency * 0.001 / t)));
    }
    EXPECT_TRUE(d->isVisible());
    click(d, 1101);
    EXPECT_EQ(d->m_newLines.size(), 2u);
    grab(d, "BarLineTapDlg-after-tapping");
    click(d, IDOK);
  });
  choose(40122);
  ASSERT_EQ(doc->m_fixedBarLines.size(), 2u);
  EXPECT_EQ(doc->m_fixedBarLines[0].sample, tappedAt[0]);
  EXPECT_EQ(doc->m_fixedBarLines[1].sample, tappedAt[1]);
  EXPECT_EQ(frame->config().spectrumSettings.m_barLineTap.m_bCalibrated, 1);
  EXPECT_EQ(undoText(), "&Rückgängig: Feste Taktstriche klopfen\tStrg+Z");

  // The properties of the first line: a beat line on beat 2.
  m.m_barLineHit = 0;
  onModal<CBarLinePropDlg>([](CBarLinePropDlg* d) {
    auto* beat = qobject_cast<QLineEdit*>(d->control(1000));
    beat->setText("2");
    click(d, IDOK);
  });
  choose(40123);
  EXPECT_EQ(doc->m_fixedBarLines[0].beat, 1);
  choose(57643);
  EXPECT_EQ(doc->m_fixedBarLines[0].beat, 0);
  choose(57643);
  EXPECT_TRUE(doc->m_fixedBarLines.empty());
}

TEST_F(MenusRoad, AViewSettingIsKeptInTheSavedProject) {
  answerRoad(true, 0);
  startProgram({writeWav("grid.wav", false, 8000, 0.5)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  view->setViewMode(false, -1);
  // The 1000 Hz grid on, then the 100 Hz grid instead.
  choose(40029);
  EXPECT_TRUE(view->model().m_freqGrid[0]);
  choose(40030);
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  EXPECT_FALSE(entry(40029)->isChecked());
  EXPECT_TRUE(entry(40030)->isChecked());
  // 0.1 s time grid.
  choose(40044);

  const fs::path target = root / "Raster.fspec";
  dialogs.answer(target.string());
  frame->commandAction(57604)->trigger();
  ASSERT_TRUE(fs::exists(target));
  messages.answer(IDNO);
  static_cast<QMdiSubWindow*>(window->keyWindow())->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(app->spectrumTemplate()->getDocuments().empty());

  ASSERT_NE(app->openDocumentFile(target.string()), nullptr);
  window = onlyWindow();
  ASSERT_NE(window, nullptr);
  const CSpectrumViewModel& m = window->getAnsicht()->model();
  EXPECT_FALSE(m.m_freqGrid[0]);
  EXPECT_TRUE(m.m_freqGrid[1]);
  EXPECT_TRUE(m.m_timeGrid[2]);
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  EXPECT_TRUE(entry(40030)->isChecked());
}

TEST_F(MenusRoad, PaneKeysAndCtrlUAreTheViewMenusShortcuts) {
  answerRoad(true, 0);
  startProgram({writeWav("keys.wav", false, 8000, 0.5)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  EXPECT_EQ(entry(40020)->shortcut(), QKeySequence(Qt::Key_F4));
  EXPECT_EQ(entry(40036)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  view->setFocus();
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  ASSERT_TRUE(window->isPaneShown(CSpektrumRahmen::paneRegelung));
  EXPECT_TRUE(entry(40020)->isChecked());
  // One press, one toggle: the key is no longer the frame's as well.
  QTest::keyClick(view, Qt::Key_F4);
  EXPECT_FALSE(window->isPaneShown(CSpektrumRahmen::paneRegelung));
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  EXPECT_FALSE(entry(40020)->isChecked());
  QTest::keyClick(view, Qt::Key_F4);
  EXPECT_TRUE(window->isPaneShown(CSpektrumRahmen::paneRegelung));
  const bool strips = view->model().m_showSwitchStrips;
  QTest::keyClick(view, Qt::Key_U, Qt::ControlModifier);
  EXPECT_NE(view->model().m_showSwitchStrips, strips);
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  EXPECT_EQ(entry(40036)->isChecked(), !strips);
}

}  // namespace
