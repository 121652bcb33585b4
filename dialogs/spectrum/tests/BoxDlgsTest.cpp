/*
 * Drives the box property, multi-transposition and duplication dialogs as a user would, finding
 * widgets by numeric id, and checks what ends up in the box or settings record. A pair dialog is
 * filled with fromBox(), shown, edited, confirmed with pressOk() and read back with toBox(), so a
 * value has to survive the whole trip through its text field. Rejected input is checked through
 * the text collected by Messages, which has to exist before the dialog can report anything.
 * Painted parts such as the swatch, the bridge diagram and the arrows are checked by sampling
 * pixels of a grabbed image. The multi-transposition tests share a fixture that turns key numbers
 * into mouse positions, so they follow the dialog's own layout.
 */
#include "dialogs/spectrum/BoxDlgs.h"
#include "documents/SpecBox.h"
#include "documents/SpektrumDok.h"
#include "framework/ui/GdiTools.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "platform/MessageService.h"
#include "recognition/OTProfileFormat.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace dlgtest;
using namespace dlgtest::common;

// ---- left/right dialogs ------------------------------------------------------

TEST(BoxPairDlgs, EachKindHasItsCaptionAndColour) {
  // The factory is a function rather than a ready dialog, so only one dialog exists at a time and
  // each is destroyed before the next is made.
  struct Case {
    std::function<CBaseDialog*()> make;
    int resource;
    QString caption;
    uint32_t argb;
  };
  const std::vector<Case> cases = {
      {[] { return new CIsolBoxFrqDlg; }, 413, "Eigenschaften Isolierbox", 0x3700FF00},
      {[] { return new CVolBoxFrqDlg; }, 414, "Eigenschaften Lautstärkebox", 0x37FF0000},
      {[] { return new CBridgeBoxDlg; }, 415, "Eigenschaften Brückenbox", 0x23FF00FF},
      {[] { return new CTransBoxFrqDlg; }, 416, "Eigenschaften Transponier-Box", 0x7DFFCC00},
      {[] { return new CIsolBoxToneDlg; }, 417, "Eigenschaften Isolierbox", 0x3700FF00},
      {[] { return new CVolBoxToneDlg; }, 418, "Eigenschaften Lautstärkebox", 0x37FF0000},
      {[] { return new CTransBoxToneDlg; }, 419, "Eigenschaften Transponierbox", 0x7DFFCC00},
      {[] { return new CMultiTransBoxDlg; }, 420, "Eigenschaften Multitransponierbox", 0x3700FFFF},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CBaseDialog> d(c.make());
    d->show();
    EXPECT_EQ(d->windowTitle(), c.caption);
    EXPECT_EQ(d->property("helpId").toInt(), c.resource);
    // The swatch's inside is the colour blended over the dialog's background.
    QWidget* swatch = ctl(d.get(), 1000);
    // The middle pixel is sampled because it is farthest from any frame drawn around the swatch.
    const QImage img = swatch->grab().toImage();
    const QColor bg = d->palette().color(QPalette::Window);
    const QColor got = img.pixelColor(img.width() / 2, img.height() / 2);
    // The top byte is the opacity. For 0x37FF0000 it is 55, so a = 55 / 255 = 0.216; on a
    // background of 240 the expected red is 0.784 * 240 + 0.216 * 255 = 243 and the expected blue
    // 0.784 * 240 = 188. The tolerance of 2 absorbs rounding in the painting. Green is not
    // compared.
    const double a = (c.argb >> 24) / 255.0;
    EXPECT_NEAR(got.red(), (1 - a) * bg.red() + a * ((c.argb >> 16) & 0xFF), 2) << c.resource;
    EXPECT_NEAR(got.blue(), (1 - a) * bg.blue() + a * (c.argb & 0xFF), 2) << c.resource;
  }
}

TEST(BoxPairDlgs, InterpolationCopiesTheLeftFieldAndOffLeavesTheRightValue) {
  Messages m;
  CFreqIsolBox box;
  // The two values differ so that the copy made by switching interpolation on can be told from the
  // box's own right value.
  box.factor[0] = 0.5;
  box.factor[1] = 3.0;
  CIsolBoxFrqDlg d;
  d.fromBox(box);
  d.show();
  EXPECT_FALSE(ctl(&d, 2010)->isVisible());
  EXPECT_FALSE(ctl(&d, 3010)->isVisible());
  // Switching interpolation on shows the right field with the left value, 0.5, and not with the
  // 3.0 stored in the box.
  click(&d, 4000);
  EXPECT_TRUE(ctl(&d, 2010)->isVisible());
  EXPECT_EQ(textOf(&d, 2010), "0.5");
  // The 7 is typed and then hidden again by the second click, which makes it a value that must not
  // reach the box.
  setText(&d, 2010, "7");
  click(&d, 4000);
  EXPECT_FALSE(ctl(&d, 2010)->isVisible());
  setText(&d, 1010, "2");
  EXPECT_TRUE(pressOk(d));
  // Writing into the box that was loaded, not a fresh one, is what makes the untouched right value
  // visible: it must still be 3.0, neither the copied 0.5 nor the typed 7.
  d.toBox(box);
  EXPECT_EQ(box.n, 0);
  EXPECT_DOUBLE_EQ(box.factor[0], 2.0);
  EXPECT_DOUBLE_EQ(box.factor[1], 3.0);  // hidden: not taken
  EXPECT_TRUE(m.texts().empty());
}

// Each of the box's pairs shows in its own row and comes back into its own
// field, both values in interpolation mode.
template <class Dlg, class Box>
void expectPairsCarried(std::initializer_list<double (Box::*)[2]> fields) {
  Messages m;
  Box box;
  // With n = 1 the right fields count as well, so both halves of a pair are carried.
  box.n = 1;
  // The first pair is 0.25 and 0.75, the second 0.375 and 0.875, the third 0.5 and 1.0. All six
  // differ, so swapped rows or sides are noticed. They are exact in binary and short in decimal,
  // so the trip through text loses nothing, and they stay within 0 to 1, the narrowest range a
  // field here accepts.
  double v = 0.25;
  for (auto f : fields) {
    (box.*f)[0] = v;
    (box.*f)[1] = v + 0.5;
    v += 0.125;
  }
  Dlg d;
  d.fromBox(box);
  d.show();
  // The order of the list is the order of the rows: field number row belongs to ids 1010 + row on
  // the left and 2010 + row on the right. A new field has to be listed at its row's place.
  int row = 0;
  for (auto f : fields) {
    EXPECT_EQ(textOf(&d, 1010 + row), QString::number((box.*f)[0])) << d.windowTitle().toStdString() << row;
    EXPECT_EQ(textOf(&d, 2010 + row), QString::number((box.*f)[1])) << d.windowTitle().toStdString() << row;
    ++row;
  }
  ASSERT_TRUE(pressOk(d)) << d.windowTitle().toStdString();
  // A fresh box, so a field that toBox() forgets keeps its default instead of the value put in
  // above.
  Box back;
  d.toBox(back);
  EXPECT_EQ(back.n, 1);
  for (auto f : fields) {
    EXPECT_EQ((back.*f)[0], (box.*f)[0]) << d.windowTitle().toStdString();
    EXPECT_EQ((back.*f)[1], (box.*f)[1]) << d.windowTitle().toStdString();
  }
  EXPECT_TRUE(m.texts().empty());
}

TEST(BoxPairDlgs, EveryPairGoesToItsRowAndBackToItsField) {
  // Box is named explicitly because it has to match the member pointers in the list. The boxes
  // with three pairs cover rows 0 to 2, those with one pair only row 0.
  expectPairsCarried<CIsolBoxFrqDlg, CFreqIsolBox>({&CFreqIsolBox::factor});
  expectPairsCarried<CVolBoxFrqDlg, CFreqVolumeBox>({&CFreqVolumeBox::factor});
  expectPairsCarried<CIsolBoxToneDlg, CToneIsolBox>({&CToneIsolBox::factor});
  expectPairsCarried<CTransBoxFrqDlg, CFreqTransposeBox>(
      {&CFreqTransposeBox::semitones, &CFreqTransposeBox::oldFactor, &CFreqTransposeBox::newFactor});
  expectPairsCarried<CVolBoxToneDlg, CToneVolumeBox>({&CToneVolumeBox::factor, &CToneVolumeBox::compensation});
  expectPairsCarried<CTransBoxToneDlg, CToneTransposeBox>(
      {&CToneTransposeBox::semitones, &CToneTransposeBox::oldFactor, &CToneTransposeBox::newFactor});
}

TEST(BoxPairDlgs, RangesPerValueWithTheInterpolatedFieldsChecked) {
  // One entry puts one text into one field of an otherwise default dialog, so a refusal can only
  // come from that field. The same row may have different limits in different dialogs: -1 is
  // refused as a volume factor in the frequency view, while -5 is accepted in the tone view.
  struct Case {
    std::function<CBoxPairDlgBase*()> make;
    bool interp;
    int id;
    const char* text;
    std::string message;  // empty: accepted
  };
  const std::string factorRange = "Geben Sie bitte eine Zahl zwischen 0 und 100000 ein.";
  const std::vector<Case> cases = {
      {[] { return new CVolBoxFrqDlg; }, false, 1010, "-1", factorRange},
      {[] { return new CVolBoxFrqDlg; }, true, 2010, "100001", factorRange},
      {[] { return new CTransBoxFrqDlg; }, true, 2010, "-24", ""},
      {[] { return new CTransBoxFrqDlg; }, false, 1011, "-0.5", factorRange},
      {[] { return new CTransBoxFrqDlg; }, false, 1010, "abc", "Geben Sie bitte eine Zahl ein."},
      {[] { return new CVolBoxToneDlg; }, false, 1010, "-5", ""},
      {[] { return new CVolBoxToneDlg; }, true, 2011, "1.5", "Geben Sie bitte eine Zahl zwischen 0 und 1 ein."},
      {[] { return new CTransBoxToneDlg; }, false, 1011, "-3", ""},
      {[] { return new CTransBoxToneDlg; }, false, 1012, "-1", factorRange},
  };
  for (const Case& c : cases) {
    // Created anew for each case, so the comparison below also proves that exactly one message
    // appeared.
    Messages m;
    std::unique_ptr<CBoxPairDlgBase> d(c.make());
    // Set before show(), so that the right column takes part from the start without a click on the
    // interpolation box.
    d->m_bInterp = c.interp ? 1 : 0;
    d->show();
    setText(d.get(), c.id, c.text);
    EXPECT_EQ(pressOk(*d), c.message.empty()) << c.id << " " << c.text;
    if (!c.message.empty()) {
      EXPECT_EQ(m.texts(), std::vector<std::string>{c.message});
      // After a refusal the focus has to be on the offending field. The widget's own focusWidget()
      // is asked, which does not depend on the window being active.
      EXPECT_EQ(d->focusWidget(), ctl(d.get(), c.id));
    }
  }
}

TEST(BoxPairDlgs, ToneTranspositionCarriesTheFormantCorrection) {
  CToneTransposeBox box;
  box.n = 1;
  // Only the right value is set; the left one is typed later, so each side is seen to arrive from
  // a different source.
  box.semitones[1] = 2.0;
  box.formantCorrection = 0;
  CTransBoxToneDlg d;
  d.fromBox(box);
  d.show();
  EXPECT_TRUE(ctl(&d, 2010)->isVisible());
  EXPECT_EQ(textOf(&d, 2010), "2");
  // Toggles the correction from the box's 0 to 1.
  click(&d, 1013);
  setText(&d, 1010, "-12");
  EXPECT_TRUE(pressOk(d));
  d.toBox(box);
  EXPECT_EQ(box.formantCorrection, 1);
  EXPECT_DOUBLE_EQ(box.semitones[0], -12.0);
  EXPECT_DOUBLE_EQ(box.semitones[1], 2.0);
  saveShot(d, "box-transpose-tone.png");
}

// ---- bridge ------------------------------------------------------------------

TEST(BridgeBoxDlg, TheRampRunsBetweenTheTwoPercentagesAndAReversedPairIsRefused) {
  Messages m;
  CBridgeBoxDlg d;
  // The dialog's members are set directly here, and toBox() at the end shows that they travel to
  // from and to.
  d.m_dFrom = 30;
  d.m_dTo = 70;
  d.show();
  QWidget* diagram = ctl(&d, 1012);
  const QImage img = diagram->grab().toImage();
  const int w = img.width(), h = img.height();
  // The percentage is spread over the columns 1 to w - 2, leaving one column free at either side.
  // With w = 203, 30 % gives 1 + 200 * 0.3 = 61 and 70 % gives 141.
  const int x1 = CBridgeBoxDlg::diagramX(0, w, 30), x2 = CBridgeBoxDlg::diagramX(0, w, 70);
  EXPECT_EQ(x1, 1 + std::lround((w - 3) * 0.3));
  const QColor pen = toQColor(paletteColors[6]);
  // The samples lie five pixels outside the transition, so rounding at its ends does not matter.
  // Rows 1 and h - 2 are the highest and lowest rows inside a one-pixel border.
  EXPECT_EQ(img.pixelColor(x1 - 5, h - 2), pen);  // low before the transition
  EXPECT_NE(img.pixelColor(x1 - 5, 1), pen);
  EXPECT_EQ(img.pixelColor(x2 + 5, 1), pen);      // high after it
  EXPECT_NE(img.pixelColor(x2 + 5, h - 2), pen);
  EXPECT_NE(img.pixelColor((x1 + x2) / 2, h - 2), pen);  // the ramp between
  // The bridge colour blended over white as background.
  const int a = 0x23;
  // With a = 35 this is (255, 220, 255): red and blue are full in both colours, and green falls to
  // 255 * 220 / 255 = 220.
  EXPECT_EQ(img.pixelColor(2, h / 2), QColor((255 * (255 - a) + 255 * a) / 255, (255 * (255 - a)) / 255,
                                             (255 * (255 - a) + 255 * a) / 255));
  saveShot(d, "box-bridge.png");

  setText(&d, 1010, "x");  // no number: no step drawn
  const QImage none = diagram->grab().toImage();
  EXPECT_NE(none.pixelColor(x2 + 5, 1), pen);

  // Both numbers are within 0 to 100, so only their order can be the reason for the refusal.
  setText(&d, 1010, "80");
  setText(&d, 1011, "20");
  EXPECT_FALSE(pressOk(d));
  EXPECT_EQ(m.texts(), std::vector<std::string>{"Die linke Zahl muss <= als die rechte sein."});
  // The style also holds button bits, so it is masked down to the icon before comparing.
  EXPECT_EQ(m.service.shown().back().style & MB_ICONMASK, unsigned(MB_ICONERROR));
  // 101 is above the left 80, so the order is right and the range message has to appear instead.
  setText(&d, 1011, "101");
  EXPECT_FALSE(pressOk(d));
  EXPECT_EQ(m.texts().back(), "Geben Sie bitte eine Zahl zwischen 0 und 100 ein.");
  // Equal ends are allowed: the comparison is <=, which gives a transition of no width.
  setText(&d, 1011, "80");
  EXPECT_TRUE(pressOk(d));
  CFreqBridgeBox box;
  d.toBox(box);
  EXPECT_DOUBLE_EQ(box.from, 80);
  EXPECT_DOUBLE_EQ(box.to, 80);
}

// ---- multi-transposition -----------------------------------------------------

struct MultiTransFixture : ::testing::Test {
  // gtest builds a new fixture for each test, so the shifts and the marked range start from the
  // dialog's defaults every time.
  Messages m;
  CMultiTransBoxDlg d;
  QWidget* area = nullptr;
  void SetUp() override {
    d.show();
    area = d.drawingArea();
  }
  // The middle of a key's column at height y of the area.
  QPoint keyPoint(int key, int y) const { return {10 + (key - 21) * d.keyWidth() + d.keyWidth() / 2, y}; }
  // Three pixels above the lower end of the key, in the upper keyboard, where a drag begins.
  QPoint upperKey(int key) const { return keyPoint(key, d.upperKeyboardTop() + d.keyLength() - 3); }
  QPoint lowerKey(int key) const { return keyPoint(key, d.lowerKeyboardTop() + d.keyLength() - 3); }
  // The event is sent straight to the area with the left button held, so it arrives synchronously
  // and may even lie outside the widget, which the clamping test needs.
  void move(QPoint p) {
    QMouseEvent e(QEvent::MouseMove, p, area->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &e);
  }
  // The key must be 21 to 108; a smaller one would turn into a huge index through the cast.
  double shift(int key) const { return d.m_vShifts[static_cast<size_t>(key - 21)]; }
  // Fills the set fields and presses the button. Index 0 to 11 of the combo box is key modulo 12,
  // index 12 stands for all keys.
  void setAll(int lo, int hi, int pitchClass, const char* value) {
    setText(&d, 1021, QString::number(lo));
    setText(&d, 1022, QString::number(hi));
    ctl<QComboBox>(&d, 1020)->setCurrentIndex(pitchClass);
    setText(&d, 1023, value);
    click(&d, 1024);
  }
};

TEST_F(MultiTransFixture, SetGivesEveryKeyOfTheRangeAndPitchClassItsShift) {
  auto* classes = ctl<QComboBox>(&d, 1020);
  EXPECT_EQ(classes->count(), 13);
  EXPECT_EQ(classes->itemText(1), "cis/des");
  EXPECT_EQ(classes->itemText(12), "[alle]");
  // Both ends belong to the range: twelve keys change, and 59 and 72 stay at 0.
  setAll(60, 71, 12, "-1.5");
  for (int key = 21; key <= 108; ++key) EXPECT_EQ(shift(key), key >= 60 && key <= 71 ? -1.5 : 0.0) << key;
  // Each arrow ends one and a half keys lower, halfway down the black keys.
  COTProfileFormat scale;
  // The expected positions come from the scale class with one key width per semitone, so the
  // arrows are compared with a calculation outside the dialog.
  scale.initToneScala(21, 108, d.keyWidth(), 440.0);
  for (int key = 60; key <= 71; ++key) {
    EXPECT_EQ(d.arrowEnd(key).x(), 10 + scale.getIndex(key - 1.5, false)) << key;
    EXPECT_EQ(d.arrowEnd(key).y(), d.lowerKeyboardTop() + static_cast<int>(std::lround(0.66 * d.keyLength())) / 2);
  }
  // Integer arithmetic: with a key width of 15 the distance is 45 / 2 = 22 pixels.
  EXPECT_EQ(d.anchor(60).x() - d.arrowEnd(60).x(), d.keyWidth() * 3 / 2);
  saveShot(d, "box-multi-transpose.png");

  setAll(21, 108, 4, "2");  // "e": only the e keys
  // Key 64 is 5 * 12 + 4 and already had -1.5 from the first call. The result 2.0, not 0.5, shows
  // that setting replaces a shift and does not add to it.
  EXPECT_EQ(shift(64), 2.0);
  EXPECT_EQ(shift(28), 2.0);
  EXPECT_EQ(shift(76), 2.0);
  EXPECT_EQ(shift(77), 0.0);
  EXPECT_EQ(shift(65), -1.5);  // other pitch classes keep theirs
  EXPECT_TRUE(pressOk(d));
  CToneMultiTransposeBox box;
  d.toBox(box);
  // The contents of the set fields are stored along with the shifts. The value is kept as the
  // typed text, not as a number.
  EXPECT_EQ(box.setFrom, 21);
  EXPECT_EQ(box.setTo, 108);
  EXPECT_EQ(box.setMode, 4);
  EXPECT_EQ(box.setValue, "2");
  EXPECT_EQ(box.shifts[64 - 21], 2.0);
}

TEST_F(MultiTransFixture, SetRefusesABadRangeOrValueAndEnterInTheFieldsSets) {
  struct Case {
    const char *lo, *hi, *value;
    std::string message;
    int focus;
  };
  // 59 is below its lower end, and 20 and 109 lie one key outside the keyboard. All three range
  // errors put the focus on the lower field, even when the upper one is wrong.
  const std::vector<Case> cases = {
      {"60", "59", "1", "Ungültige Eingabe in den Feldern 'Tonbereich'.", 1021},
      {"20", "60", "1", "Ungültige Eingabe in den Feldern 'Tonbereich'.", 1021},
      {"60", "109", "1", "Ungültige Eingabe in den Feldern 'Tonbereich'.", 1021},
      {"60", "62", "eins", "Ungültige Eingabe im Feld 'Verschiebungswert'.", 1023},
  };
  for (const Case& c : cases) {
    // Clearing first lets the comparison require exactly one message per case.
    m.service.clear();
    setText(&d, 1021, c.lo);
    setText(&d, 1022, c.hi);
    setText(&d, 1023, c.value);
    click(&d, 1024);
    EXPECT_EQ(m.texts(), std::vector<std::string>{c.message}) << c.lo << c.hi << c.value;
    EXPECT_EQ(d.focusWidget(), ctl(&d, c.focus));
  }
  // No refused attempt may have changed a shift, not even for the valid part of its range.
  for (int key = 21; key <= 108; ++key) ASSERT_EQ(shift(key), 0.0);

  m.service.clear();
  setText(&d, 1021, "70");
  setText(&d, 1022, "72");
  setText(&d, 1023, "0.5");
  ctl(&d, 1023)->setFocus();
  QTest::keyClick(ctl(&d, 1023), Qt::Key_Return);
  EXPECT_TRUE(d.isVisible());  // Enter in the fields sets, it does not close
  EXPECT_EQ(shift(71), 0.5);
  EXPECT_TRUE(m.texts().empty());
  // From this control Enter closes the dialog as accepted, in contrast to the entry fields.
  ctl(&d, 1030)->setFocus();
  QTest::keyClick(ctl(&d, 1030), Qt::Key_Return);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(MultiTransFixture, DraggingAnArrowSetsTheShiftAndAClickOnItsStartDeletesIt) {
  QTest::mousePress(area, Qt::LeftButton, {}, upperKey(60));
  // Halfway between the lower end of the upper keyboard and the top of the lower one, where no
  // target key is hit.
  move(QPoint(upperKey(60).x(), (d.upperKeyboardTop() + d.keyLength() + d.lowerKeyboardTop()) / 2));
  EXPECT_EQ(shift(60), 0.0);  // between the keyboards: no shift yet
  move(lowerKey(67));
  QTest::mouseRelease(area, Qt::LeftButton, {}, lowerKey(67));
  // The shift is the target key minus the start key: 67 - 60 = 7.
  EXPECT_EQ(shift(60), 7.0);
  EXPECT_EQ(CMultiTransBoxDlg::shiftLabel(shift(60)), "+ 7.0");
  // The label has the sign, a blank and one decimal. -1.25 is an exact tie in binary, and the
  // expected text goes to the even digit, 1.2, not 1.3.
  EXPECT_EQ(CMultiTransBoxDlg::shiftLabel(-1.25), "- 1.2");
  EXPECT_EQ(CMultiTransBoxDlg::shiftLabel(-1.5), "- 1.5");
  const QImage img = area->grab().toImage();
  img.save(QS_TEST_OUT_DIR "/box-multi-arrow.png");
  const QPoint a = d.anchor(60), b = d.arrowEnd(60);
  // The middle of the arrow lies between its two ends, away from the start and the arrowhead.
  EXPECT_EQ(img.pixelColor((a + b) / 2), QColor(255, 0, 0));
  // A click on the arrow's start removes it.
  QTest::mouseClick(area, Qt::LeftButton, {}, upperKey(60));
  EXPECT_EQ(shift(60), 0.0);
}

TEST_F(MultiTransFixture, TheMarkingStripSetsAndShiftExtendsTheRange) {
  setText(&d, 1021, "60");
  setText(&d, 1022, "71");
  EXPECT_EQ(d.m_nRangeLo, 60);  // typed ranges are read at once
  EXPECT_EQ(d.m_nRangeHi, 71);
  const int y = 12;
  // A shift click keeps the end farther from the click: 80 is 20 keys from 60 and 9 from 71, so 60
  // stays.
  QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, keyPoint(80, y));
  EXPECT_EQ(d.m_nRangeLo, 60);
  EXPECT_EQ(d.m_nRangeHi, 80);
  EXPECT_EQ(textOf(&d, 1022), "80");
  // 50 is 10 keys from 60 but 30 from 80, so this time the upper end stays and the range becomes
  // 50 to 80.
  QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, keyPoint(50, y));
  EXPECT_EQ(d.m_nRangeLo, 50);  // 80 is the farther end
  EXPECT_EQ(d.m_nRangeHi, 80);
  // A press without shift starts a new range at 40. Dragging to the left makes 40 its upper end,
  // so the two ends have to be put in order.
  QTest::mousePress(area, Qt::LeftButton, {}, keyPoint(40, y));
  move(keyPoint(30, y));
  move(QPoint(-50, y));  // clamped at the lowest key
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(-50, y));
  EXPECT_EQ(d.m_nRangeLo, 21);
  EXPECT_EQ(d.m_nRangeHi, 40);
  EXPECT_EQ(textOf(&d, 1021), "21");
}

// ---- duplication -------------------------------------------------------------

TEST(BoxDuplicateDlgs, TheTargetAvoidsTheCurrentProfile) {
  CSpektrumDok doc;
  doc.m_profileNames = {"Ist", "P1", "P2", "P3", "P4", "P5"};
  struct Case {
    int current, stored, expected;
  };
  // A stored target equal to the current profile is replaced by 1, or by 0 if 1 is itself the
  // current one: 1 gives 0, 3 gives 1, 0 gives 1. The last case keeps its 5 because it differs
  // from the current 3.
  for (const Case& c : std::vector<Case>{{1, 1, 0}, {3, 3, 1}, {0, 0, 1}, {3, 5, 5}}) {
    CBoxDuplicateDlg d(doc, c.current);
    d.m_conf.m_nTargetProfile = c.stored;
    d.show();
    EXPECT_EQ(d.windowTitle(), "Box in anderes Profil duplizieren");
    EXPECT_EQ(ctl<QLabel>(&d, 1010)->text(), QString::fromStdString(doc.m_profileNames[size_t(c.current)]));
    auto* combo = ctl<QComboBox>(&d, 1020);
    // Six profiles give five entries because the current one is left out. Entry positions
    // therefore differ from profile numbers, and the checks compare names and the stored number,
    // not the combo index.
    EXPECT_EQ(combo->count(), 5);
    EXPECT_EQ(combo->currentText(), QString::fromStdString(doc.m_profileNames[size_t(c.expected)]));
    EXPECT_TRUE(pressOk(d));
    EXPECT_EQ(d.m_conf.m_nTargetProfile, c.expected) << c.current;
  }
}

TEST(BoxDuplicateDlgs, ManyBoxesNameTheViewAndDefaultsFollowTheSameRule) {
  Messages m;
  CSpektrumDok doc;
  doc.m_profileNames = {"Ist", "P1", "P2", "P3", "P4", "P5"};
  for (int mode : {0, 1}) {
    CBoxesDuplicateDlg d(doc, 1, mode);
    d.m_conf.m_nTargetProfile = 4;
    d.show();
    EXPECT_EQ(d.windowTitle(), "Boxen in anderes Profil duplizieren");
    EXPECT_EQ(ctl<QLabel>(&d, 1000)->text(),
              mode == 1 ? "Von allen Boxen (Tonansicht) im markierten Bereich des Profils"
                        : "Von allen Boxen (Frequenzansicht) im markierten Bereich des Profils");
    EXPECT_EQ(ctl<QComboBox>(&d, 1020)->currentText(), "P4");
    // The answer has to be waiting before the click, since the click itself asks the question.
    m.service.answer(IDYES);
    click(&d, 3000);
    EXPECT_EQ(ctl<QComboBox>(&d, 1020)->currentText(), "Ist");  // default 1 is the current one
    // P5 is looked up by name because leaving out profile 1 moves the later entries one place
    // forward.
    ctl<QComboBox>(&d, 1020)->setCurrentIndex(ctl<QComboBox>(&d, 1020)->findText("P5"));
    EXPECT_TRUE(pressOk(d));
    EXPECT_EQ(d.m_conf.m_nTargetProfile, 5);
  }
}

}  // namespace
