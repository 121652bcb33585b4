/*
 * Tests the spectrum filter dialogs together with the preview they drive. A dialog gets hooks from
 * PreviewRecorder, registers a callback through them and switches preview modes; a test then calls
 * the recorded callback itself on a small random spectrum and compares the result with the filter
 * function applied directly. The callback takes a sample number of the source and writes its
 * result to sample 0 of the work spectrum, which is therefore prepared with one sample in the
 * source's format. Other tests cover input checks, defaults, the equaliser graph under the mouse,
 * and help ids.
 */
#include "audio/WaveSpectrum.h"
#include "dialogs/spectrum/FilterDlgs.h"
#include "framework/FastMath.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace dlgtest;

void setText(QWidget* d, int id, const QString& t) { ctl<QLineEdit>(d, id)->setText(t); }

using dlgtest::common::Messages;

// Stands in for the view that would show the preview and notes what the dialog asks of it. The
// hooks keep a pointer to this object, so it has to be declared before the dialog and so outlive
// it.
struct PreviewRecorder {
  std::vector<int> modes;
  CPreviewCallback callback;
  int registrations = 0, unregistrations = 0;
  CSpectrumPreviewHooks hooks() {
    CSpectrumPreviewHooks h;
    h.setPreviewDialog = [this](CPreviewCallback c) {
      (c ? registrations : unregistrations)++;
      // An empty callback, which means unregistering, is stored too. After that the recorded one
      // can no longer be called.
      callback = std::move(c);
    };
    h.setPreviewMode = [this](int mode) {
      modes.push_back(mode);
      return true;
    };
    return h;
  }
};

void grabTo(QWidget& w, const char* name) {
  const QImage image = w.grab().toImage();
  // In a helper this only leaves the helper; the calling test goes on.
  ASSERT_FALSE(image.isNull());
  QDir().mkpath(QS_TEST_OUT_DIR);
  EXPECT_TRUE(image.save(QString(QS_TEST_OUT_DIR) + "/" + name));
}

// 6 samples of 33 FFT bins with random levels (fixed seed).
CWaveSpectrum randomSpectrum() {
  CWaveSpectrum s;
  // 33 bins are what a 64-point transform yields, 64 / 2 + 1. At 8000 Hz they lie 125 Hz apart and
  // reach up to 4000 Hz.
  s.init(6, 33);
  s.setFFTFrqs(8000, 64);
  s.setWaveSampleRate(8000);
  s.setSampleRate(250);
  s.setFFT(1);
  // The same numbers come on each run. The tests calculate their expectations from this data, so
  // none depends on particular levels.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> ampl(100, 230);
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 33; ++k) s.getSample(i)[k].amplCode = static_cast<uint8_t>(ampl(rng));
  return s;
}

// Reduces a sample to its level codes, so that two samples can be compared as vectors. Other data
// in a bin is not compared.
std::vector<uint8_t> codes(const CSpecSample& s) {
  std::vector<uint8_t> v;
  for (int i = 0; i < s.getSize(); ++i) v.push_back(s[i].amplCode);
  return v;
}

TEST(FilterThresholdDlg, InvalidValueShowsTheMessageAndNoPreviewAndTheCallbackFilters) {
  Messages m;
  PreviewRecorder rec;
  CFilterThresholdDlg d(CFilterThresholdDlgConf{}, rec.hooks());
  d.show();
  EXPECT_EQ(d.windowTitle(), "Filter: Schwellwert");
  EXPECT_EQ(rec.registrations, 1);
  setText(&d, 1000, "2");
  click(&d, 2000);
  // The refused value leads to mode 0 and never to the change preview.
  EXPECT_EQ(rec.modes, std::vector<int>{0});
  ASSERT_EQ(m.texts().size(), 1u);
  EXPECT_EQ(m.texts()[0], "Geben Sie bitte eine Zahl zwischen 0 und 1 ein.");
  EXPECT_FALSE(d.previewingChange());

  setText(&d, 1000, "0.3");
  click(&d, 2000);
  EXPECT_TRUE(d.previewingChange());
  CWaveSpectrum source = randomSpectrum(), work;
  // One sample is enough, because the callback is called for one source sample at a time.
  work.setSampleCount(1);
  work.copyFormat(source);
  rec.callback(2, source, work);
  for (int k = 1; k < 33; ++k) {
    // The comparison is strict: a level of exactly 0.3 is kept. Both sides decode the same code,
    // so kept levels are equal without tolerance. Bin 0 is left out.
    const double was = decodeLevel(source.getSample(2)[k].amplCode);
    const double now = decodeLevel(work.getSample(0)[k].amplCode);
    EXPECT_EQ(now, was < 0.3 ? 0.0 : was) << k;
  }
  grabTo(d, "FilterThresholdDlg.png");

  // Cancel while the change is previewed: off, unregistered, record kept.
  click(&d, IDCANCEL);
  // Closing has to switch the preview off and drop the callback, since the callback would
  // otherwise outlast the dialog it belongs to.
  EXPECT_EQ(rec.modes.back(), 0);
  EXPECT_EQ(rec.unregistrations, 1);
  EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST(FilterThresholdDlg, DefaultsOnlyAfterYes) {
  Messages m;
  PreviewRecorder rec;
  CFilterThresholdDlgConf conf;
  conf.m_dThreshold = 0.25;
  CFilterThresholdDlg d(conf, rec.hooks());
  d.show();
  // The first click is answered with no and must leave 0.25 in the field; only the second may
  // bring the default 0.001.
  m.service.answer(IDNO);
  click(&d, 3000);
  EXPECT_EQ(ctl<QLineEdit>(&d, 1000)->text(), "0.25");
  m.service.answer(IDYES);
  click(&d, 3000);
  EXPECT_EQ(ctl<QLineEdit>(&d, 1000)->text(), "0.001");
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_conf.m_dThreshold, 0.001);
}

TEST(FilterPitchSmoothDlg, AComboChangeRefreshesAtOnceATypedValueOnlyWithAenderung) {
  Messages m;
  PreviewRecorder rec;
  CFilterPitchSmoothDlgConf conf;
  conf.m_nWindow = 0;
  CFilterPitchSmoothDlg d(conf, rec.hooks());
  d.show();
  EXPECT_EQ(ctl<QComboBox>(&d, 1000)->itemText(1), "Gauß");
  click(&d, 2000);
  // Forgets the modes from switching the preview on, so that only the effect of the following
  // steps is compared.
  rec.modes.clear();
  setText(&d, 1001, "2.5");
  EXPECT_EQ(d.m_conf.m_dHalfSize, 0.5);  // typed, not yet taken
  ctl<QComboBox>(&d, 1000)->setCurrentIndex(1);
  // A refresh goes through 0 and then 2, that is, off and on again with the new settings.
  EXPECT_EQ(rec.modes, (std::vector<int>{0, 2}));
  EXPECT_EQ(d.m_conf.m_nWindow, 1);
  // The refresh takes over every field.
  EXPECT_EQ(d.m_conf.m_dHalfSize, 2.5);
  // Without the change shown, a combo change leaves the preview alone.
  click(&d, 2002);
  // After the click on 2002 the change is no longer previewed, so the next combo change must add
  // no mode at all.
  rec.modes.clear();
  ctl<QComboBox>(&d, 1000)->setCurrentIndex(0);
  EXPECT_TRUE(rec.modes.empty());
  grabTo(d, "FilterPitchSmoothDlg.png");
}

TEST(FilterForeBackgroundDlg, LeftRectangleUsesTheLeftSidedFilter) {
  PreviewRecorder rec;
  CFilterForeBackgroundDlgConf conf;
  conf.m_nWindow = 0;
  conf.m_nHalfSize = 2;
  CFilterForeBackgroundDlg d(conf, 1, 5, rec.hooks());
  d.show();
  EXPECT_EQ(ctl<QComboBox>(&d, 1002)->itemText(0), "Rechteck (linksseitig)");
  const CWaveSpectrum source = randomSpectrum();
  CWaveSpectrum work;
  work.setSampleCount(1);
  work.copyFormat(source);
  rec.callback(4, source, work);
  // Starts as a copy of the source sample, so it has the right size before the filter fills it.
  CSpecSample expected = source.getSample(4);
  source.getForeBackgroundPastSample(1, 4, 2, true, expected);
  EXPECT_EQ(codes(work.getSample(0)), codes(expected));
  // Gauss with the window type one below the combo index.
  ctl<QComboBox>(&d, 1002)->setCurrentIndex(2);
  click(&d, 1001);
  // Copied before OK, because closing the dialog can replace the recorder's callback with an empty
  // one. The call below still works as the dialog object itself lives on.
  const CPreviewCallback callback = rec.callback;
  ASSERT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_conf.m_nWindow, 2);
  EXPECT_EQ(d.m_conf.m_nIsolate, 1);
  callback(4, source, work);
  // Combo index 2 becomes window type 1 here, since index 0 is taken by the left-sided rectangle,
  // which has its own function.
  source.getForeBackgroundSample(1, 5, 4, 2, 1, 2.0, false, expected);
  EXPECT_EQ(codes(work.getSample(0)), codes(expected));
}

TEST(FilterHarmNoiseDlgs, ValueRangesDifferBetweenTheMethods) {
  Messages m;
  PreviewRecorder rec;
  CFilterHarmNoiseMinMaxDlg a(CFilterHarmNoiseDlgConf{}, rec.hooks());
  a.show();
  // The same 50 goes into the same field id of both dialogs: the first accepts it, the second
  // allows only -1 to 1.
  setText(&a, 1003, "50");
  EXPECT_TRUE(pressOk(a));
  CFilterHarmNoisePeakDlg b(CFilterHarmNoisePeakDlgConf{}, rec.hooks());
  b.show();
  EXPECT_EQ(ctl<QLineEdit>(&b, 1003)->text(), "0.3");
  setText(&b, 1003, "50");
  EXPECT_FALSE(pressOk(b));
  EXPECT_EQ(m.texts().back(), "Geben Sie bitte eine Zahl zwischen -1 und 1 ein.");
  grabTo(b, "FilterHarmNoisePeakDlg.png");
}

TEST(FilterEditProfileDlg, TheActualStateHasNoTargetWavesAndOneOptionIsNeeded) {
  Messages m;
  CFilterEditProfileDlg d;
  // This name marks the actual state. It has to be set before show(), which fills the label and
  // locks the target wave option.
  d.m_strProfileName = "[Ist-Zustand]";
  d.show();
  EXPECT_EQ(ctl<QLabel>(&d, 1000)->text(), "[Ist-Zustand].");
  EXPECT_FALSE(ctl(&d, 1012)->isEnabled());
  EXPECT_FALSE(d.m_bTargetWaveLines);
  // The third option is locked and off, so these two clicks leave nothing to apply and OK must
  // refuse.
  click(&d, 1010);
  click(&d, 1011);
  EXPECT_FALSE(pressOk(d));
  EXPECT_EQ(m.texts(), std::vector<std::string>{"Es muss zumindest eine Option gewählt sein, die angewendet werden soll."});
  click(&d, 1011);
  EXPECT_TRUE(pressOk(d));
  EXPECT_FALSE(d.m_bFreqBoxes);
  EXPECT_TRUE(d.m_bToneBoxes);
}

TEST(FilterMaskDlg, CompilationRefusesBadFieldsWithTheFocusOnThem) {
  Messages m;
  PreviewRecorder rec;
  const CWaveSpectrum spec = randomSpectrum();
  CFilterMaskDlg d(CFilterMaskDlgConf{}, &spec, 0, 5, rec.hooks());
  d.show();
  d.activateWindow();
  // The checks below use the application-wide focus widget, which exists only when the window is
  // active.
  QApplication::setActiveWindow(&d);
  struct Case {
    int field;
    QString text;
    const char* message;
    int focus;
  };
  const Case cases[] = {
      {1043, "x", "Ungültiger Maskenwert.", 1043},
      {1100, "0", "Ungültiger Divisor. Bitte Wert > 0 angeben.", 1100},
  };
  for (const Case& c : cases) {
    setText(&d, c.field, c.text);
    rec.modes.clear();
    click(&d, 2000);
    EXPECT_EQ(rec.modes, std::vector<int>{0});
    EXPECT_EQ(m.texts().back(), c.message);
    EXPECT_EQ(QApplication::focusWidget(), ctl(&d, c.focus)) << c.field;
    // Puts a valid value back, so that the next case fails only on its own field. The divisor
    // 0.001 left by the last round is the one expected from the kernel further down.
    setText(&d, c.field, c.field == 1100 ? "0.001" : "");
  }
  // Field 1300 is the upper one and must not be smaller. 2000 over 3000 is refused, while 3000
  // over 3000 below is accepted, so equal limits are allowed.
  setText(&d, 1301, "3000");
  setText(&d, 1300, "2000");
  EXPECT_FALSE(d.compileMask());
  EXPECT_EQ(m.texts().back(), "Ungültige Frequenzwerte. Wert im oberen Feld muss >= als der im unteren Feld sein.");
  EXPECT_EQ(QApplication::focusWidget(), ctl(&d, 1300));
  setText(&d, 1300, "3000");
  setText(&d, 1042, "1");  // the lowest row, first column
  ASSERT_TRUE(d.compileMask());
  EXPECT_EQ(d.m_kernel.getValue(), 0.001);
  // One weight per frequency bin of the spectrum.
  EXPECT_EQ(d.m_vWeights.size(), 33u);
  // The callback is the mask filter on one sample.
  click(&d, 2000);
  CWaveSpectrum work;
  work.setSampleCount(1);
  work.copyFormat(spec);
  rec.callback(3, spec, work);
  CSpecSample expected;
  // The range 0 to 5 is the one given to the constructor; kernel and weights are those the dialog
  // compiled, so only the path through the callback is being compared.
  spec.getFilterMaskSample(0, 5, 3, d.m_kernel, 0, &d.m_vWeights, expected);
  EXPECT_EQ(codes(work.getSample(0)), codes(expected));
  grabTo(d, "FilterMaskDlg.png");
}

TEST(FilterMorphDlg, EntriesMustLieInTheUnitRangeAndTheDefaultCompilesToThreeRows) {
  Messages m;
  CFilterMorphDlg d(CFilterMorphDlgConf{});
  d.show();
  ASSERT_TRUE(d.compileMask());
  const auto& rows = d.m_kernel.rows();
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& r : rows) EXPECT_EQ(r, std::vector<double>{1.0});
  // Row 1 of three is the middle one, so the default mask covers one row on either side of the bin
  // being calculated.
  EXPECT_EQ(d.m_kernel.getRowOrigin(), 1);
  EXPECT_EQ(d.m_kernel.getColumnOrigin(), 0);
  setText(&d, 1000, "1.5");
  EXPECT_FALSE(pressOk(d));
  EXPECT_EQ(m.texts().back(), "Ungültiger Maskenwert. Muss im Bereich 0.0 .. 1.0 liegen.");
  setText(&d, 1000, "0.5");
  grabTo(d, "FilterMorphDlg.png");
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_conf.m_grid[0][6], "0.5");
  // The entry in the top row of the grid enlarges the compiled kernel from three rows to five.
  EXPECT_EQ(d.m_kernel.rows().size(), 5u);
}

// ---- Equaliser ------------------------------------------------------------------

struct EqFixture : ::testing::Test {
  Messages m;
  // Declared before the dialog because members are destroyed in reverse order and the dialog's
  // hooks point into the recorder.
  PreviewRecorder rec;
  CFilterEqualizerDlg d{CFilterEqualizerDlgConf{}, 440.0, rec.hooks()};
  CEqualizerGraph* g = nullptr;
  int beeps = 0;
  void SetUp() override {
    d.resize(900, 600);
    d.show();
    g = d.graph();
    // The size has just been set, so the layout is calculated here before any test turns pitches
    // and levels into pixels.
    g->layoutGraph();
    g->onBeep = [this] { ++beeps; };
  }
  // The position follows the node's present level, so ask again after the node has moved. The
  // pitch must have a node; otherwise the level stays at the 0 it starts with here.
  QPoint node(int pitch) {
    double l = 0;
    d.m_eq.getPointLevel(pitch, l);
    return {g->pitchX(pitch), g->levelToY(l)};
  }
  void move(QPoint p) { QTest::mouseMove(g, p); }
};

TEST_F(EqFixture, RightClicksAddAndRemoveNodesExceptTheEnds) {
  ASSERT_GT(g->colWidth(), 0);
  EXPECT_EQ(g->levelLo(), -3);
  const QPoint free(g->pitchX(60), g->levelToY(10.0));
  QTest::mouseClick(g, Qt::RightButton, {}, free);
  EXPECT_TRUE(d.m_eq.hasPoint(60));
  // Same column, away from the node: a beep and no second node.
  move(QPoint(free.x(), g->levelToY(-20.0)));
  QTest::mouseClick(g, Qt::RightButton, {}, QPoint(free.x(), g->levelToY(-20.0)));
  EXPECT_EQ(beeps, 1);
  std::vector<int32_t> pitches;
  std::vector<double> levels;
  d.m_eq.getPoints(pitches, levels);
  // The two end nodes, 12 and 144, exist from the start, and the points come back in rising order
  // of pitch.
  EXPECT_EQ(pitches, (std::vector<int32_t>{12, 60, 144}));
  // The first node stays; the middle one goes.
  move(node(12));
  // Removing an end node is refused with a beep, which makes two together with the one above.
  QTest::mouseClick(g, Qt::RightButton, {}, node(12));
  EXPECT_EQ(beeps, 2);
  move(node(60));
  QTest::mouseClick(g, Qt::RightButton, {}, node(60));
  EXPECT_FALSE(d.m_eq.hasPoint(60));
  // The selection must not go on naming a node that no longer exists.
  EXPECT_EQ(g->selectedPitch(), CEqualizerGraph::kNone);
}

TEST_F(EqFixture, DragsKeepTheFirstNodesPitchAndSkipOccupiedColumns) {
  d.m_eq.setPoint(50, 0.0);
  d.m_eq.setPoint(52, 0.0);
  // The first node only moves up and down.
  const QPoint first = node(12);
  move(first);
  QTest::mousePress(g, Qt::LeftButton, {}, first);
  move(QPoint(g->pitchX(20), g->levelToY(10.0)));
  QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(g->pitchX(20), g->levelToY(10.0)));
  double l = 0;
  ASSERT_TRUE(d.m_eq.getPointLevel(12, l));
  // The level is read back from a whole pixel row, so it can miss 10 by a fraction of a dB.
  EXPECT_NEAR(l, 10.0, 0.5);
  EXPECT_FALSE(d.m_eq.hasPoint(20));

  // Node 50 dragged onto 52's column: nothing; on to 54: it moves there.
  const QPoint start = node(50);
  move(start);
  QTest::mousePress(g, Qt::LeftButton, {}, start);
  move(QPoint(g->pitchX(51), start.y()));
  EXPECT_TRUE(d.m_eq.hasPoint(51));
  move(QPoint(g->pitchX(52), start.y()));
  // At the occupied column the dragged node waits at 51, its last free place, and node 52 is not
  // overwritten.
  EXPECT_TRUE(d.m_eq.hasPoint(51));
  EXPECT_TRUE(d.m_eq.hasPoint(52));
  move(QPoint(g->pitchX(54), start.y()));
  EXPECT_TRUE(d.m_eq.hasPoint(54));
  EXPECT_FALSE(d.m_eq.hasPoint(51));
  EXPECT_TRUE(d.m_eq.hasPoint(52));
  // Below the graph: the lowest level, shown as silenced.
  move(QPoint(g->pitchX(54), g->graphBase() + 20));
  ASSERT_TRUE(d.m_eq.getPointLevel(54, l));
  EXPECT_EQ(l, -30.0);
  // The frequency follows from pitch 69 = 440 Hz: 440 * 2^((54 - 69) / 12) = 185.0 Hz. At the
  // lowest level the text adds "= 0" for silence.
  EXPECT_EQ(ctl<QLabel>(&d, 1001)->text(), "Knoten:   Tonhöhe = 54, Frq = 185.0 Hz:   Wert = -30.0 dB = 0");
  // The 0 dB line: exactly 0.0, without a sign.
  move(QPoint(g->pitchX(54), g->levelToY(0.0)));
  ASSERT_TRUE(d.m_eq.getPointLevel(54, l));
  EXPECT_EQ(l, 0.0);
  // The comparison above would also accept a negative zero, so the text is what proves that no
  // minus sign is shown.
  EXPECT_TRUE(ctl<QLabel>(&d, 1001)->text().endsWith("Wert = 0.0 dB"));
  QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(g->pitchX(54), g->levelToY(0.0)));
  grabTo(d, "FilterEqualizerDlg.png");
}

TEST_F(EqFixture, InterpolationRadiosRefreshAPreviewedChange) {
  click(&d, 2000);
  rec.modes.clear();
  click(&d, 1010);
  EXPECT_EQ(d.m_eq.getInterpolMode(), 0);
  EXPECT_EQ(rec.modes, (std::vector<int>{0, 2}));
  CWaveSpectrum source = randomSpectrum(), work;
  work.setSampleCount(1);
  work.copyFormat(source);
  // Set after the preview was switched on: the callback has to read the dialog's present curve,
  // not a copy made earlier.
  d.m_eq.setPoint(60, 10.0);
  rec.callback(1, source, work);
  CWaveSpectrum expected = source;
  // Works in place on a copy and only on sample 1, so the result is at index 1 here and at index 0
  // in the work spectrum.
  d.m_eq.filterSpec(&expected, 1, 1, 440.0);
  EXPECT_EQ(codes(work.getSample(0)), codes(expected.getSample(1)));
}

TEST_F(EqFixture, ASavedCurveLoadsBackWithItsInterpolationAndNoSelection) {
  ScriptedFileDialogService files;
  // Takes the place of the real file dialogs. It is declared before the scope that installs it, so
  // it is still there when the scope ends.
  ScopedFileDialogService scope(files);
  const std::string path = std::string(QS_TEST_OUT_DIR) + "/curve.wequ";
  QDir().mkpath(QS_TEST_OUT_DIR);
  d.m_eq.setPoint(60, 6.0);
  click(&d, 1010);
  // Queued before the click, which opens the file dialog and needs the path at once.
  files.answer(path);
  click(&d, 1101);
  EXPECT_EQ(m.texts().back(), "Speichern erfolgreich.");
  // Back to the defaults, a node selected, then the file again.
  m.service.answer(IDYES);
  click(&d, 1102);
  // Shows that the node is really gone, so finding it later proves that it came from the file.
  EXPECT_FALSE(d.m_eq.hasPoint(60));
  move(node(12));
  // A selection must exist before loading; otherwise the last check would prove nothing.
  EXPECT_EQ(g->selectedPitch(), 12);
  files.answer(path);
  click(&d, 1100);
  EXPECT_TRUE(d.m_eq.hasPoint(60));
  EXPECT_EQ(d.m_eq.getInterpolMode(), 0);
  EXPECT_TRUE(ctl<QRadioButton>(&d, 1010)->isChecked());
  EXPECT_EQ(g->selectedPitch(), CEqualizerGraph::kNone);
}

TEST(FilterDialogs, EachNamesItsTemplateForHelp) {
  // The hooks stay unset and the dialogs are never shown, so the ids must already be there after
  // construction.
  CSpectrumPreviewHooks none;
  const CWaveSpectrum spec = randomSpectrum();
  // Declared after the spectrum, so the mask dialog, which receives a pointer to it, is destroyed
  // first.
  std::vector<std::pair<std::unique_ptr<QDialog>, int>> dialogs;
  dialogs.emplace_back(std::make_unique<CFilterThresholdDlg>(CFilterThresholdDlgConf{}, none), 424);
  dialogs.emplace_back(std::make_unique<CFilterEqualizerDlg>(CFilterEqualizerDlgConf{}, 440.0, none), 425);
  dialogs.emplace_back(std::make_unique<CFilterForeBackgroundDlg>(CFilterForeBackgroundDlgConf{}, 0, 1, none), 428);
  dialogs.emplace_back(std::make_unique<CFilterPitchSmoothDlg>(CFilterPitchSmoothDlgConf{}, none), 429);
  dialogs.emplace_back(std::make_unique<CFilterHarmNoiseMinMaxDlg>(CFilterHarmNoiseDlgConf{}, none), 430);
  dialogs.emplace_back(std::make_unique<CFilterHarmNoisePeakDlg>(CFilterHarmNoisePeakDlgConf{}, none), 431);
  dialogs.emplace_back(std::make_unique<CFilterResolutionDlg>(CFilterResolutionDlgConf{}, nullptr, none), 432);
  dialogs.emplace_back(std::make_unique<CFilterMaskDlg>(CFilterMaskDlgConf{}, &spec, 0, 1, none), 433);
  dialogs.emplace_back(std::make_unique<CFilterMorphDlg>(CFilterMorphDlgConf{}), 434);
  dialogs.emplace_back(std::make_unique<CFilterEditProfileDlg>(), 436);
  for (auto& [dlg, id] : dialogs) EXPECT_EQ(dlg->property("helpId").toInt(), id) << dlg->windowTitle().toStdString();
  // Its title as the manual's heading of that topic has it.
  EXPECT_EQ(dialogs[2].first->windowTitle(), "Filter: Vordergrund/Hintergrund");
}

}  // namespace
