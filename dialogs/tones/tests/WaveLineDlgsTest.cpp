/*
 * Tests the dialogs that edit a tone's wave line: how the scope and the channels are worked out,
 * and then the fields of each operation. A small project builds tones directly in the document's
 * tone table, with or without a wave line in a given profile. The ranges returned for these tones
 * go to setContext, which has to run before show(). Afterwards the tests change controls by id,
 * press OK and read the resulting area, channels and m_conf, while the previews are judged by
 * counting red pixels.
 */
#include "dialogs/tones/WaveLineDlgs.h"
#include "documents/SpektrumDok.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "platform/MessageService.h"
#include "recognition/ToneNote.h"
#include "recognition/ToneTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace dlgtest;
using namespace dlgtest::common;

// A project whose tone table holds tones made in the test.
struct Project {
  CSpektrumDok doc;
  // The tone table keeps its own channel and sample counts, so the channel count is set on both
  // document and table. The tests' ranges have to fit into the 600 samples.
  Project(int channels = 2) {
    doc.m_nNumChan = channels;
    doc.toneTable()->setNumChan(channels);
    doc.toneTable()->setNumSamples(600);
  }
  // A tone over first..last, with a wave line in profile k when asked.
  CToneRange tone(int first, int last, bool withLine, int k = 0) {
    CToneTable& t = *doc.toneTable();
    CToneNote* note = t.addNote();
    note->hasWave[k] = withLine ? 1 : 0;
    // Both ends belong to the tone, so 100 to 200 needs 101 cells. They all point to the same
    // note, which makes them one tone.
    std::vector<CTableTone> cells(static_cast<size_t>(last - first + 1));
    for (CTableTone& c : cells) {
      c.note = note;
      if (withLine) c.levelCodes[k][0] = c.levelCodes[k][1] = 200;
    }
    // The table chooses the cell index and reports it through the pointer. Other tones in the same
    // samples can give the tone another index at its end, so the last cell is looked up with
    // getCellAt: here {100, 0, 200, 1}.
    int firstCell = -1;
    t.insertTone(cells, first, &firstCell);
    return {first, firstCell, last, t.getCellAt(first, firstCell, last)};
  }
};

QStringList items(QComboBox* c) {
  QStringList l;
  for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
  return l;
}

// ---- scope and channels ------------------------------------------------------

TEST(ToneWaveScope, OneToneOffersTheSectionOnlyWhenTheRangeCutsIt) {
  // entries and areas belong together row by row: the area at position i is what the combo's row i
  // would edit.
  struct Case {
    bool marked;
    int first, last;
    QStringList entries;
    std::vector<CToneRange> areas;
  };
  Project p;
  p.tone(120, 300, false);  // another tone in the same samples moves the cell indices
  const CToneRange t = p.tone(100, 200, true);
  // The tone is the second cell from sample 120 on: the section's first
  // cell is found by following the tone, not taken from its start.
  ASSERT_EQ(t, (CToneRange{100, 0, 200, 1}));
  const CToneRange whole{100, 0, 200, 1};
  // A section is offered when the marked range cuts the tone. 150 to 400 is clipped to 150 to 200
  // and starts at cell 1, since the other tone takes cell 0 from sample 120 on; 110 to 119 lies
  // before that and stays in cell 0. A range around the whole tone, a single sample, a range
  // beside the tone or no marking leaves just the complete tone.
  const std::vector<Case> cases = {
      {true, 150, 400, {"Markierten Ton (Ausschnitt)", "Markierten Ton (vollständig)"}, {{150, 1, 200, 1}, whole}},
      {true, 110, 119, {"Markierten Ton (Ausschnitt)", "Markierten Ton (vollständig)"}, {{110, 0, 119, 0}, whole}},
      {true, 50, 400, {"Markierten Ton (vollständig)"}, {whole}},
      {true, 150, 150, {"Markierten Ton (vollständig)"}, {whole}},
      {false, 150, 400, {"Markierten Ton (vollständig)"}, {whole}},
      {true, 300, 400, {"Markierten Ton (vollständig)"}, {whole}},
  };
  for (const Case& c : cases) {
    CToneWaveTuneDlg d;
    d.setContext(&p.doc, c.marked, c.first, c.last, {t}, 0, false, 0, 1);
    d.show();
    auto* combo = ctl<QComboBox>(&d, 1000);
    EXPECT_EQ(items(combo), c.entries) << c.first;
    EXPECT_EQ(d.m_vScopeAreas, c.areas) << c.first;
    EXPECT_EQ(combo->isEnabled(), c.entries.size() > 1) << c.first;
    EXPECT_TRUE(pressOk(d));
    EXPECT_EQ(d.m_area, c.areas[0]);
    // The scope value is not the combo's row: 0 is the section and 1 the complete tone, so the
    // single entry in row 0 still gives 1.
    EXPECT_EQ(d.m_nScope, c.entries.size() > 1 ? 0 : 1);
  }
}

TEST(ToneWaveScope, AllMarkedTonesCoverOnlyTonesWithTheWaveLine) {
  Project p;
  const CToneRange a = p.tone(50, 80, false, 2);
  const CToneRange b = p.tone(100, 150, true, 2);
  const CToneRange c = p.tone(120, 260, true, 2);
  CToneWaveAmplSmoothDlg d;
  // The tones were made with their line in profile 2, so the same profile has to be passed here.
  // Tone a has no line there, and the area therefore starts at 100 and not at 50; its end, 260,
  // comes from c.
  d.setContext(&p.doc, false, 0, 0, {a, b, c}, 2, true, 0, 1);
  d.show();
  auto* combo = ctl<QComboBox>(&d, 1000);
  EXPECT_EQ(items(combo), QStringList{"Alle markierten Töne"});
  EXPECT_FALSE(combo->isEnabled());
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_nScope, CToneWaveBaseDlg::scopeAllTones);
  EXPECT_EQ(d.m_area[0], 100);
  EXPECT_EQ(d.m_area[2], 260);
}

TEST(ToneWaveScope, ChannelsFollowTheProjectAndTheShownChannels) {
  // choice is what setContext is told, visible is what the user then sees. They differ for mono,
  // where a choice is allowed but there is nothing to choose.
  struct Case {
    int channels;
    bool choice;  // the dialog offers it (the pitch dialogs do not)
    int shownFirst, shownLast;
    int pick;  // -1: leave the preselection
    bool visible;
    QString preselected;
    int first, last;
  };
  const std::vector<Case> cases = {
      {1, true, 0, 0, -1, false, "", 0, 0},      // mono: no choice, channel 0
      {2, true, 0, 0, -1, true, "L", 0, 0},      // left shown
      {2, true, 1, 1, -1, true, "R", 1, 1},      // right shown
      {2, true, 0, 1, -1, true, "L & R", 0, 1},  // both shown
      {2, true, 0, 0, 2, true, "L", 1, 1},       // the user picks "R"
      {2, false, 0, 0, -1, false, "", 0, 1},     // without choice: every channel
  };
  for (const Case& c : cases) {
    // The channel count is fixed when the project is made, so each case needs its own project and
    // tone.
    Project p(c.channels);
    const CToneRange t = p.tone(10, 40, true);
    CToneWaveAmplFluctDlg d;
    d.setContext(&p.doc, false, 0, 0, {t}, 0, c.choice, c.shownFirst, c.shownLast);
    d.show();
    auto* combo = ctl<QComboBox>(&d, 1002);
    EXPECT_EQ(combo->isVisible(), c.visible);
    EXPECT_EQ(ctl(&d, 1001)->isVisible(), c.visible);
    if (c.visible) {
      EXPECT_EQ(items(combo), (QStringList{"L & R", "L", "R"}));
      EXPECT_EQ(combo->currentText(), c.preselected);
    }
    // pick is a row of "L & R", "L", "R". Row 2 is therefore channel 1 alone, and both results
    // become 1.
    if (c.pick >= 0) combo->setCurrentIndex(c.pick);
    EXPECT_TRUE(pressOk(d));
    EXPECT_EQ(d.m_nFirstChannel, c.first) << c.channels << c.shownFirst;
    EXPECT_EQ(d.m_nLastChannel, c.last) << c.channels << c.shownFirst;
  }
}

TEST(ToneWaveScopeDeathTest, OpeningWithoutContextOrWaveLineEndsTheProgram) {
  // In this style the test binary is started again for each death test instead of going on in a
  // forked copy, which suits a process where Qt may already run threads. The dying statement runs
  // in the child, and its error output must match the given text.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        CToneWaveTuneDlg d;
        d.show();
      },
      "Op-functionality not init");
  // Here the context is set, but the tone was made without a wave line, so no tone is left to work
  // on.
  EXPECT_DEATH(
      {
        Project p;
        const CToneRange t = p.tone(10, 20, false);
        CToneWaveTuneDlg d;
        d.setContext(&p.doc, false, 0, 0, {t}, 0, false, 0, 0);
        d.show();
      },
      "There is no tone with profile");
}

// ---- the operations' fields ---------------------------------------------------

struct WaveDlgFixture : ::testing::Test {
  // The dialogs get a pointer to this project's document, so it has to live longer than the
  // dialogs opened in a test.
  Project p;
  CToneRange t;
  Messages m;
  void SetUp() override { t = p.tone(100, 200, true); }
  // Opens a dialog on tone t without a marked range, with channel choice allowed and both channels
  // shown. t must have a wave line in the given profile, or opening ends the program; a test for
  // another profile replaces t first.
  void open(CToneWaveBaseDlg& d, int profile = 0) {
    d.setContext(&p.doc, false, 0, 0, {t}, profile, true, 0, 1);
    d.show();
  }
};

TEST_F(WaveDlgFixture, InterpolationCopiesTheLeftFieldAndHidesTheRightOneAgain) {
  CToneWaveAmplScaleDlg d;
  // The test types other numbers only, so finding 3.0 after OK shows that the hidden right field
  // was not read, although it held 2.
  d.m_conf.m_dRelative[1] = 3.0;
  open(d);
  EXPECT_EQ(d.windowTitle(), "Wave-Verlauf: Ampl skalieren");
  EXPECT_FALSE(ctl(&d, 1130)->isVisible());
  EXPECT_FALSE(ctl(&d, 1230)->isVisible());
  setText(&d, 1030, "0.5");
  click(&d, 1010);
  EXPECT_TRUE(ctl(&d, 1130)->isVisible());
  EXPECT_TRUE(ctl(&d, 1231)->isVisible());
  EXPECT_EQ(textOf(&d, 1130), "0.5");
  setText(&d, 1130, "2");
  click(&d, 1010);  // off again: only the left value is taken
  EXPECT_FALSE(ctl(&d, 1130)->isVisible());
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_conf.m_bInterp, 0);
  EXPECT_DOUBLE_EQ(d.m_conf.m_dRelative[0], 0.5);
  EXPECT_DOUBLE_EQ(d.m_conf.m_dRelative[1], 3.0);
}

// Ids 1030 and 1130 are the left and right relative fields, 1031 and 1131 the absolute ones.
// Interpolation is switched on beforehand so that the right fields take part.
TEST_F(WaveDlgFixture, AbsoluteModeSwitchesTheEnabledPairAndChecksOnlyIt) {
  CToneWaveAmplScaleDlg d;
  d.m_conf.m_bInterp = 1;
  open(d);
  EXPECT_TRUE(ctl(&d, 1030)->isEnabled());
  EXPECT_FALSE(ctl(&d, 1031)->isEnabled());
  click(&d, 1021);
  EXPECT_FALSE(ctl(&d, 1030)->isEnabled());
  EXPECT_FALSE(ctl(&d, 1130)->isEnabled());
  EXPECT_TRUE(ctl(&d, 1031)->isEnabled());
  EXPECT_TRUE(ctl(&d, 1131)->isEnabled());
  setText(&d, 1030, "nonsense");  // disabled: not checked
  setText(&d, 1131, "1.5");
  EXPECT_FALSE(pressOk(d));
  EXPECT_EQ(m.texts(), std::vector<std::string>{"Geben Sie bitte eine Zahl zwischen 0 und 1 ein."});
  EXPECT_EQ(d.focusWidget(), ctl(&d, 1131));
  setText(&d, 1131, "0.25");
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_conf.m_nMode, 1);
  EXPECT_DOUBLE_EQ(d.m_conf.m_dAbsolute[1], 0.25);
  // The disabled relative field held "nonsense", and its default stays in place.
  EXPECT_DOUBLE_EQ(d.m_conf.m_dRelative[0], 1.0);
}

TEST_F(WaveDlgFixture, PitchShiftTakesAnyNumberAndHasNoChannelChoice) {
  CToneWavePitchShiftDlg d;
  open(d);
  // open() allows a channel choice, but this dialog doesn't show it. Both channels of the stereo
  // project are then edited, hence the last channel 1 below.
  EXPECT_FALSE(ctl(&d, 1002)->isVisible());
  EXPECT_EQ(textOf(&d, 1031), "60");
  setText(&d, 1030, "-12.5");
  EXPECT_TRUE(pressOk(d));
  EXPECT_DOUBLE_EQ(d.m_conf.m_dRelative[0], -12.5);
  EXPECT_EQ(d.m_nLastChannel, 1);
  saveShot(d, "wave-pitch-shift.png");
}

TEST_F(WaveDlgFixture, FromSpectrumNeedsAnOptionAndWarnsOnATargetProfile) {
  // The fixture's tone has its line in profile 0, so a tone with a line in profile 2 takes its
  // place before the dialog opens.
  t = p.tone(300, 400, true, 2);
  CToneWaveFromSpecDlg d;
  open(d, 2);
  EXPECT_TRUE(ctl(&d, 1100)->isVisible());
  // Both options start switched on, so these two clicks clear them. The later click on 1011 brings
  // back the amplitude alone.
  click(&d, 1010);
  click(&d, 1011);
  EXPECT_FALSE(pressOk(d));
  EXPECT_EQ(m.texts(), std::vector<std::string>{"Mindestens eine Option muss aktiv sein."});
  click(&d, 1011);
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_conf.m_bOTStructure, 0);
  EXPECT_EQ(d.m_conf.m_bAmplitude, 1);

  t = p.tone(300, 400, true, 0);
  CToneWaveFromSpecDlg actual;
  open(actual, 0);
  EXPECT_FALSE(ctl(&actual, 1100)->isVisible());
}

// The operation's fields are made after the buttons below them; Tab goes
// from the scope and channels to the fields, and only then to
// "Standardwerte..." and OK.
TEST_F(WaveDlgFixture, TabReachesTheFieldsBeforeTheButtons) {
  CToneWaveFromSpecDlg d;
  open(d);
  d.activateWindow();
  // Keyboard focus needs an active window, and activation arrives later through the event loop, so
  // the test waits for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  QStringList order;
  // Notes the focused control first and then sends Tab to it. The order starts at the channels,
  // 1002, because the scope combo holds a single entry and is disabled. The second condition ends
  // the loop if nothing has the focus.
  for (int i = 0; i < 5 && QApplication::focusWidget(); ++i) {
    order << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(order.join(' ').toStdString(), "ctl1002 ctl1010 ctl1011 ctl3000 ctl1");
}

TEST_F(WaveDlgFixture, DefaultsComeBackAfterYes) {
  // Both dialogs share their fields through the base class, so one loop covers them. They have no
  // parent, and the loop deletes them itself.
  CToneWaveSmoothDlgBase* dialogs[] = {new CToneWaveAmplSmoothDlg, new CToneWavePitchSmoothDlg};
  for (CToneWaveSmoothDlgBase* d : dialogs) {
    d->m_conf.m_nWindow = 0;
    d->m_conf.m_dHalfSize = 7.0;
    open(*d);
    EXPECT_EQ(ctl<QComboBox>(d, 1010)->currentText(), "Rechteck");
    // Answering No must leave the changed values alone, so 7 is still there; Yes then brings back
    // the defaults.
    m.service.answer(IDNO);
    click(d, 3000);
    EXPECT_EQ(textOf(d, 1011), "7");
    m.service.answer(IDYES);
    click(d, 3000);
    EXPECT_EQ(ctl<QComboBox>(d, 1010)->currentText(), "Gauß");
    EXPECT_EQ(textOf(d, 1011), "0.1");
    delete d;
  }
  CToneWaveFormantDlg formant;  // explanation only: no defaults
  open(formant);
  // findChild returns null for a control that doesn't exist, which is the result wanted here.
  EXPECT_EQ(formant.findChild<QWidget*>(ctlName(3000)), nullptr);
  EXPECT_TRUE(pressOk(formant));
}

TEST_F(WaveDlgFixture, TuneThresholdIsRangeChecked) {
  CToneWaveTuneDlg d;
  open(d);
  setText(&d, 1010, "1.5");
  EXPECT_FALSE(pressOk(d));
  EXPECT_EQ(m.texts(), std::vector<std::string>{"Geben Sie bitte eine Zahl zwischen 0 und 1 ein."});
  setText(&d, 1010, "0.5");
  EXPECT_TRUE(pressOk(d));
  EXPECT_DOUBLE_EQ(d.m_conf.m_dThreshold, 0.5);
}

// ---- vibrato -----------------------------------------------------------------

int redPixels(QWidget* w) {
  // grab() paints the widget as it is now, so the count follows the latest field values. Only pure
  // red counts: pixels blended at the curve's edge are left out, which is why the tests compare
  // with a rough lower limit and not an exact number.
  const QImage img = w->grab().toImage();
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) == QColor(255, 0, 0)) ++n;
  return n;
}

TEST_F(WaveDlgFixture, VibratoPreviewDrawsOnlyTheAxesForUnusableValues) {
  for (bool pitch : {false, true}) {
    CToneWaveVibratoDlg d(pitch);
    open(d);
    EXPECT_EQ(d.windowTitle(), pitch ? "Wave-Verlauf: Tonhöhen-Vibrato hinzufügen"
                                     : "Wave-Verlauf: Ampl-Vibrato hinzufügen");
    EXPECT_EQ(ctl<QLabel>(&d, 1320)->text(), pitch ? "Halbtöne" : "%");
    QWidget* preview = ctl(&d, 1030);
    EXPECT_GT(redPixels(preview), 50);
    EXPECT_TRUE(d.previewHasCurve());
    if (!pitch) saveShot(d, "wave-ampl-vibrato.png");
    // Zero, text that is no number and a negative frequency each remove the curve while typing,
    // without OK being pressed.
    for (const char* f : {"0", "abc", "-2"}) {
      setText(&d, 1021, f);
      EXPECT_EQ(redPixels(preview), 0) << f;
      EXPECT_FALSE(d.previewHasCurve());
    }
    // A usable frequency is put back first, so that the zero amplitude is the sole reason for the
    // empty preview.
    setText(&d, 1021, "3");
    setText(&d, 1020, "0");
    EXPECT_EQ(redPixels(preview), 0);
    click(&d, 1010);  // the right amplitude alone carries the curve
    setText(&d, 1120, "5");
    EXPECT_GT(redPixels(preview), 50);
  }
}

TEST_F(WaveDlgFixture, VibratoTakesTheControlsAndRefusesAZeroFrequencyOnOk) {
  CToneWaveVibratoDlg d(false);
  open(d);
  ctl<QComboBox>(&d, 1023)->setCurrentIndex(2);
  ctl<QSlider>(&d, 1024)->setValue(40);
  EXPECT_EQ(ctl<QLabel>(&d, 1025)->text(), "40 %");
  // In the preview a zero frequency merely hides the curve, but OK must refuse it. The dialog
  // stays open and takes 6.5 afterwards.
  setText(&d, 1021, "0");
  EXPECT_FALSE(pressOk(d));
  EXPECT_EQ(m.texts(), std::vector<std::string>{"Geben Sie bitte eine Zahl zwischen 0.001 und 1000 ein."});
  setText(&d, 1021, "6.5");
  setText(&d, 1022, "90");
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(d.conf().m_nForm, 2);
  EXPECT_EQ(d.conf().m_nSmoothing, 40);
  EXPECT_DOUBLE_EQ(d.conf().m_dFrequency, 6.5);
  EXPECT_DOUBLE_EQ(d.conf().m_dPhase, 90.0);
}

// ---- trill -------------------------------------------------------------------

TEST_F(WaveDlgFixture, TrillRefusesWhatDoesNotParseWithItsMessages) {
  // A focus of 0 marks an error that concerns the fields together, so no single control is
  // expected to have the focus.
  struct Case {
    const char *start, *middle, *end, *repeats;
    std::string message;
    int focus;
  };
  // In the first case the middle part is valid, but it is repeated 0 times and start and end are
  // empty, so no section is left. Empty start and end are not errors by themselves. The others try
  // a letter, an empty element between commas, a foreign separator and a negative count.
  const std::vector<Case> cases = {
      {"", "0, 2", "", "0", "Ungültige Eingabe: Es muss insgesamt zumindest ein Zeitabschnitt definiert werden.", 0},
      {"x", "0, 2", "", "1", "Ungültige Eingabe im Feld 'Anfang'.", 1010},
      {"1", "0, ,2", "", "1", "Ungültige Eingabe im Feld 'Mitte'.", 1011},
      {"1", "0, 2", "2;", "1", "Ungültige Eingabe im Feld 'Ende'.", 1012},
      {"1", "0, 2", "", "-1", "Geben Sie bitte eine ganze Zahl zwischen 0 und 1000000 ein.", 1013},
  };
  for (const Case& c : cases) {
    CToneWavePitchTrillDlg d;
    open(d);
    m.service.clear();
    setText(&d, 1010, c.start);
    setText(&d, 1011, c.middle);
    setText(&d, 1012, c.end);
    setText(&d, 1013, c.repeats);
    EXPECT_FALSE(pressOk(d)) << c.message;
    EXPECT_EQ(m.texts(), std::vector<std::string>{c.message});
    if (c.focus) {
      EXPECT_EQ(d.focusWidget(), ctl(&d, c.focus)) << c.message;
    }
  }
}

TEST_F(WaveDlgFixture, TrillRateOnlyWithTheFixedRateAndThePreviewFollows) {
  CToneWavePitchTrillDlg d;
  open(d);
  EXPECT_FALSE(ctl(&d, 1030)->isEnabled());  // default: fit to the wave line
  QWidget* preview = ctl(&d, 1040);
  EXPECT_TRUE(d.previewHasCurve());
  saveShot(d, "wave-trill.png");
  // With the rate fitted to the wave line this field is disabled, so the 0 does not stop OK.
  setText(&d, 1030, "0");  // disabled: ignored
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_conf.m_nSpeedMode, 1);

  CToneWavePitchTrillDlg fixed;
  open(fixed);
  // Button 1020 chooses the fixed rate, stored as speed mode 0. The rate field now counts, and 0
  // both empties the preview and stops OK.
  click(&fixed, 1020);
  EXPECT_TRUE(ctl(&fixed, 1030)->isEnabled());
  setText(&fixed, 1030, "0");
  EXPECT_EQ(redPixels(ctl(&fixed, 1040)), 0);
  EXPECT_FALSE(pressOk(fixed));
  EXPECT_EQ(m.texts().back(), "Geben Sie bitte eine Zahl zwischen 0.001 und 1000 ein.");
  setText(&fixed, 1030, "8");
  setText(&fixed, 1011, "0, 0");
  setText(&fixed, 1012, "");
  EXPECT_EQ(redPixels(ctl(&fixed, 1040)), 0);  // every shift 0
  setText(&fixed, 1012, "1, -1");
  EXPECT_GT(redPixels(ctl(&fixed, 1040)), 20);
  EXPECT_TRUE(pressOk(fixed));
  EXPECT_EQ(fixed.m_conf.m_nSpeedMode, 0);
  EXPECT_DOUBLE_EQ(fixed.m_conf.m_dFrequency, 8.0);
  // The section is stored as the text that was typed, not as parsed numbers.
  EXPECT_EQ(fixed.m_conf.m_strEnd, "1, -1");
  (void)preview;
}

}  // namespace
