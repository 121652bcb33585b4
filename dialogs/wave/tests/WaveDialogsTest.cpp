/*
 * Drives the wave dialogs the way a user does, by typing into fields and clicking buttons, and
 * compares what the controls show, which message appears and what the record holds after OK.
 * Controls are found by numeric id through ctl(), and type() and click() send real events to them.
 * The fixture puts a scripted message service in place, so questions get prepared answers and
 * messages can be read back as text. Its okAfter() carries most tests: it shows the dialog, lets
 * the test act, presses OK and reports whether the dialog closed.
 */
#include "dialogs/wave/WaveDialogs.h"

#include "documents/WaveDok.h"
#include "platform/MessageService.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <memory>

namespace {

// Finds a control by id and type. A missing control, or one of another type, records a failure
// naming the id but does not end the test, and callers use the pointer at once, so pass only ids
// the dialog has.
template <class T = QWidget>
T* ctl(QWidget& d, int id) {
  T* w = d.findChild<T*>(ctlName(id));
  EXPECT_NE(w, nullptr) << id;
  return w;
}

QString text(QWidget& d, int id) { return ctl<QLineEdit>(d, id)->text(); }

// Replaces a field's text as the user types it.
void type(QWidget& d, int id, const QString& t) {
  // Key events make the field emit textEdited, which setText() does not, so the handlers for user
  // edits run. They run per key: typing 880 passes through 8 and 88 first.
  QLineEdit* e = ctl<QLineEdit>(d, id);
  e->setFocus();
  e->selectAll();
  // Clears the selection even when t is empty, where keyClicks() sends nothing and the old text
  // would stay.
  QTest::keyClick(e, Qt::Key_Delete);
  QTest::keyClicks(e, t);
}

// On the indicator's side: a radio button takes clicks on its indicator and
// text only, not on the whole width of its row.
void click(QWidget& d, int id) {
  QAbstractButton* b = ctl<QAbstractButton>(d, id);
  // Check boxes count here too, as their indicator sits at the same side; a push button is clicked
  // in its centre.
  const bool radio = qobject_cast<QRadioButton*>(b) || qobject_cast<QCheckBox*>(b);
  QTest::mouseClick(b, Qt::LeftButton, {}, radio ? QPoint(6, b->height() / 2) : b->rect().center());
}

bool checked(QWidget& d, int id) { return ctl<QAbstractButton>(d, id)->isChecked(); }

class WaveDialogsTest : public ::testing::Test {
 protected:
  // Must stand before scoped, which is built from it; members are destroyed in reverse order, so
  // the service outlives its scope.
  ScriptedMessageService messages;
  ScopedMessageService scoped{messages};

  // Opens the dialog, lets the test act and presses OK; true when it closed
  // with OK.
  bool okAfter(CWaveDlgBase& d, const std::function<void()>& act = {}) {
    // show() returns at once, where a modal loop would block until the dialog closed. The first
    // show also fills the controls from the record, so act already sees them filled.
    d.show();
    if (act) act();
    click(d, IDOK);
    // Taken before hide(), after which a refused dialog would look closed as well. Hiding it lets
    // the same dialog go through another pass.
    const bool closed = !d.isVisible() && d.result() == QDialog::Accepted;
    d.hide();
    return closed;
  }
  // Empty when nothing was shown, because back() needs at least one message.
  std::string lastMessage() const { return messages.shown().empty() ? "" : messages.shown().back().text; }
};

TEST_F(WaveDialogsTest, EveryDialogNamesItsHelpTopicAndCaption) {
  struct Case {
    // A factory per case, since the constructors take different arguments and one class appears
    // twice, with 407 and 408 chosen by its flag.
    std::function<std::unique_ptr<CWaveDlgBase>()> make;
    int id;
    const char* caption;
  } cases[] = {
      {[] { return std::make_unique<CWaveExportDlg>(); }, 174, "Wave-Export"},
      {[] { return std::make_unique<CWavePasteDlg>(true); }, 178, "Pool-Signal einfügen"},
      {[] { return std::make_unique<CMarkedRangeDlg>(); }, 179, "Markierter Bereich"},
      {[] { return std::make_unique<CWaveVolumeDlg>(); }, 183, "Lautstärke"},
      {[] { return std::make_unique<CWaveChannelMixDlg>(); }, 185, "Stereokanäle abmischen"},
      {[] { return std::make_unique<CWaveDCOffsetDlg>(); }, 186, "DC-Anteil hinzufügen"},
      {[] { return std::make_unique<CWaveAddSignalDlg>(440.0); }, 187, "Signal hinzufügen"},
      {[] { return std::make_unique<CWaveNoiseDlg>(); }, 188, "Rauschen hinzufügen"},
      {[] { return std::make_unique<CWavePoolChannelFormatDlg>(false); }, 407, "Format: Mono -> Stereo"},
      {[] { return std::make_unique<CWavePoolChannelFormatDlg>(true); }, 408, "Format: Stereo -> Mono"},
      {[] { return std::make_unique<CWavePoolPropDlg>(); }, 406, "Eigenschaften Wave-Pool"},
  };
  for (const Case& c : cases) {
    auto d = c.make();
    // An unset property converts to 0, so a dialog without a help topic fails here.
    EXPECT_EQ(d->property("helpId").toInt(), c.id);
    EXPECT_EQ(d->windowTitle().toStdString(), c.caption);
    for (int id : {int(IDOK), int(IDCANCEL), int(IDHELP)}) EXPECT_NE(d->findChild<QPushButton*>(ctlName(id)), nullptr);
  }
}

TEST_F(WaveDialogsTest, FieldsOutOfRangeOrEmptyKeepTheDialogOpenWithTheGermanMessage) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CWaveDlgBase>()> make;
    int field;
    const char* typed;
    const char* message;
  } cases[] = {
      {"empty factor", [] { return std::make_unique<CWaveVolumeDlg>(); }, 1000, "", "Geben Sie bitte eine Zahl ein."},
      {"negative factor", [] { return std::make_unique<CWaveVolumeDlg>(); }, 1000, "-1",
       "Geben Sie bitte eine Zahl zwischen 0 und 1000000 ein."},
      {"DC beyond 1", [] { return std::make_unique<CWaveDCOffsetDlg>(); }, 1000, "1.5",
       "Geben Sie bitte eine Zahl zwischen -1 und 1 ein."},
      {"no noise", [] { return std::make_unique<CWaveNoiseDlg>(); }, 1000, "0",
       "Geben Sie bitte eine Zahl zwischen 1e-06 und 1 ein."},
      {"101 partials", [] { return std::make_unique<CWaveAddSignalDlg>(440.0); }, 1050, "101",
       "Geben Sie bitte eine ganze Zahl zwischen 1 und 100 ein."},
      {"a mix factor that is no number", [] { return std::make_unique<CWaveChannelMixDlg>(); }, 1002, "x",
       "Geben Sie bitte eine Zahl ein."},
      {"rate 5 Hz", [] { return std::make_unique<CWavePoolPropDlg>(); }, 1002, "5",
       "Geben Sie bitte eine ganze Zahl zwischen 10 und 100000 ein."},
      {"paste volume", [] { return std::make_unique<CWavePasteDlg>(true); }, 1011, "2e6",
       "Geben Sie bitte eine Zahl zwischen 0 und 1000000 ein."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The service lives as long as the test, so without this a case that showed nothing would be
    // compared with the message of the case before.
    messages.clear();
    auto d = c.make();
    EXPECT_FALSE(okAfter(*d, [&] {
      if (c.field == 1011) click(*d, 1003);  // the volumes take input in mode 3 only
      type(*d, c.field, c.typed);
    }));
    EXPECT_EQ(lastMessage(), c.message);
  }
}

TEST_F(WaveDialogsTest, MarkedRangeOpensEmptyAndWantsItsEndsInOrder) {
  CMarkedRangeDlg d;
  EXPECT_FALSE(okAfter(d, [&] {
    EXPECT_EQ(text(d, 1000), "");
    EXPECT_EQ(text(d, 1001), "");
  }));
  EXPECT_EQ(lastMessage(), "Geben Sie bitte eine Zahl ein.");
  EXPECT_FALSE(okAfter(d, [&] {
    type(d, 1000, "2.5");
    type(d, 1001, "1");
  }));
  EXPECT_EQ(lastMessage(), "Der linke Wert muss immer <= als der rechte sein.");
  // The style also carries button bits; the mask leaves the icon alone.
  EXPECT_EQ(messages.shown().back().style & MB_ICONMASK, unsigned(MB_ICONERROR));
  // Equal ends are a range.
  EXPECT_TRUE(okAfter(d, [&] { type(d, 1001, "2,5"); }));
  // The left 2.5 was typed in the pass before and survived, as the controls are filled on the
  // first show only. The right one came from "2,5", so a decimal comma is read like a point.
  EXPECT_EQ(d.m_start, 2.5);
  EXPECT_EQ(d.m_end, 2.5);

  CMarkedRangeDlg filled;
  // The record has to be set before show(), which copies it into the fields.
  filled.m_start = 0.000143;
  filled.m_end = 1.25;
  filled.show();
  // Small times keep their digits; with three decimals this start would read 0.000.
  EXPECT_EQ(text(filled, 1000), "0.000143");
  EXPECT_EQ(text(filled, 1001), "1.25");
}

TEST_F(WaveDialogsTest, PasteWithoutARangeNeverMixes) {
  CWavePasteDlg d(false);
  // Asks for the mode that needs a range. The dialog falls back to mode 0, whose radio is 1000,
  // and OK writes that 0 back.
  d.m_conf.m_nMode = 3;
  d.m_conf.m_nOverflow = 1;
  EXPECT_TRUE(okAfter(d, [&] {
    EXPECT_FALSE(ctl(d, 1003)->isEnabled());
    EXPECT_TRUE(checked(d, 1000));
    for (int id : {1010, 1011, 1020, 1021}) EXPECT_FALSE(ctl(d, id)->isEnabled()) << id;
  }));
  EXPECT_EQ(d.m_conf.m_nMode, 0);

  // With a range the mix radio enables the volumes at once.
  CWavePasteDlg r(true);
  EXPECT_TRUE(okAfter(r, [&] {
    EXPECT_FALSE(ctl(r, 1010)->isEnabled());
    click(r, 1003);
    EXPECT_TRUE(ctl(r, 1010)->isEnabled());
    EXPECT_TRUE(ctl(r, 1021)->isEnabled());
    type(r, 1010, "0.5");
    // The overflow radios start at 1020, so 1021 stores 1.
    click(r, 1021);
  }));
  EXPECT_EQ(r.m_conf.m_nMode, 3);
  EXPECT_EQ(r.m_conf.m_dOldFactor, 0.5);
  EXPECT_EQ(r.m_conf.m_nOverflow, 1);
}

TEST_F(WaveDialogsTest, StandardValuesComeBackOnlyOnYes) {
  CWaveVolumeDlg d;
  d.m_conf.m_dFactor = 3.0;
  d.m_conf.m_nOverflow = 0;
  d.show();
  // The answer is prepared before the click, because the question is asked and answered while the
  // click is handled.
  messages.answer(IDNO);
  click(d, 3000);
  EXPECT_EQ(text(d, 1000), "3");
  EXPECT_TRUE(checked(d, 1010));
  messages.answer(IDYES);
  click(d, 3000);
  EXPECT_EQ(text(d, 1000), "1");
  EXPECT_TRUE(checked(d, 1011));
  // Cancel keeps the record as it came.
  d.m_conf.m_dFactor = 3.0;
  // The field still reads 1 from the defaults while the record holds 3, so a Cancel that copied
  // the fields back would show up as 1.
  click(d, IDCANCEL);
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(d.m_conf.m_dFactor, 3.0);

  // Without a range the paste defaults keep mode 3 away, too.
  CWavePasteDlg p(false);
  p.show();
  messages.answer(IDYES);
  click(p, 3000);
  EXPECT_TRUE(checked(p, 1000));
}

TEST_F(WaveDialogsTest, AddSignalCouplesFrequencyAndPitch) {
  CWaveAddSignalDlg d(440.0);
  d.m_conf.m_dFrequency = 220.0;
  EXPECT_TRUE(okAfter(d, [&] {
    // Opening computes the pitch of the authoritative frequency.
    EXPECT_EQ(text(d, 1021), "57");
    type(d, 1020, "440");
    EXPECT_EQ(text(d, 1021), "69.000");
    type(d, 1020, "0.0001");  // too low: the pitch stays
    EXPECT_EQ(text(d, 1021), "69.000");
    type(d, 1021, "60");
    // 440 * 2^((60 - 69) / 12) = 261.6256, shown with three decimals.
    EXPECT_EQ(text(d, 1020), "261.626");
    click(d, 1011);
    // A shape other than sine has no partials.
    click(d, 1002);
    EXPECT_FALSE(ctl(d, 1050)->isEnabled());
    EXPECT_FALSE(ctl(d, 1051)->isEnabled());
    // An AM amplitude equal to the amplitude is allowed.
    type(d, 1030, "0.25");
    type(d, 1060, "0.25");
  }));
  EXPECT_EQ(d.m_conf.m_nShape, 2);
  EXPECT_EQ(d.m_conf.m_nPeriodInput, 1);
  EXPECT_EQ(d.m_conf.m_dPitch, 60.0);
  // The tolerance is finer than the field's text: 261.626 would miss it by about 0.0004, so the
  // record must hold the frequency computed from the pitch, not the rounded display.
  EXPECT_NEAR(d.m_conf.m_dFrequency, 261.6255653, 1e-6);
  EXPECT_EQ(d.m_conf.m_dAMAmplitude, 0.25);

  // Another standard pitch moves the pitch of the same frequency.
  CWaveAddSignalDlg shifted(442.0);
  shifted.show();
  type(shifted, 1020, "442");
  // Measured against 440 the same frequency would give 69.079.
  EXPECT_EQ(text(shifted, 1021), "69.000");
}

TEST_F(WaveDialogsTest, AddSignalRefusesModulationsDeeperThanTheSignal) {
  struct Case {
    int field;
    const char* typed;
    const char* message;
  } cases[] = {
      {1060, "0.2", "Bitte geben Sie eine AM-Amplitude ein, die nicht größer als die Amplitude des Signals ist."},
      {1063, "500", "Bitte geben Sie eine FM-Amplitude ein, die nicht größer als die Frequenz des Signals ist."},
  };
  for (const Case& c : cases) {
    CWaveAddSignalDlg d(440.0);
    messages.clear();
    // Only the modulation field is typed, so the cases rest on a default amplitude below 0.2 and a
    // default frequency below 500.
    EXPECT_FALSE(okAfter(d, [&] { type(d, c.field, c.typed); }));
    EXPECT_EQ(lastMessage(), c.message);
  }
}

TEST_F(WaveDialogsTest, SwappingChannelsKeepsTheOverflowMode) {
  CWaveChannelMixDlg d;
  EXPECT_TRUE(okAfter(d, [&] {
    click(d, 1011);
    type(d, 1000, "0.3");
    click(d, 1004);
    // The button sets the fixed factors 0, 1, 1, 0; the typed 0.3 is dropped, not moved to another
    // field.
    EXPECT_EQ(text(d, 1000), "0");
    EXPECT_EQ(text(d, 1001), "1");
    EXPECT_EQ(text(d, 1002), "1");
    EXPECT_EQ(text(d, 1003), "0");
    EXPECT_TRUE(checked(d, 1011));
  }));
  EXPECT_EQ(d.m_conf.m_dA, 0.0);
  EXPECT_EQ(d.m_conf.m_dB, 1.0);
  EXPECT_EQ(d.m_conf.m_nOverflow, 1);
  // Negative factors are allowed.
  CWaveChannelMixDlg neg;
  EXPECT_TRUE(okAfter(neg, [&] { type(neg, 1001, "-1"); }));
  EXPECT_EQ(neg.m_conf.m_dB, -1.0);
}

TEST_F(WaveDialogsTest, ChannelFormatOffersTheModesOfItsDirection) {
  CWavePoolChannelFormatDlg mono(true);
  mono.m_conf.m_nMode = 3;
  EXPECT_TRUE(okAfter(mono, [&] {
    EXPECT_TRUE(checked(mono, 1003));
    click(mono, 1001);
  }));
  EXPECT_EQ(mono.m_conf.m_nMode, 1);
  // The explanatory text is the one control with a colour of its own.
  EXPECT_EQ(mono.ctrlColors().ids(), std::vector<int>{10000});

  CWavePoolChannelFormatDlg stereo(false);
  // Uses findChild directly, because ctl() would record a failure for the null expected here.
  EXPECT_EQ(stereo.findChild<QWidget*>(ctlName(1003)), nullptr);
  EXPECT_TRUE(okAfter(stereo, [&] { click(stereo, 1002); }));
  EXPECT_EQ(stereo.m_conf.m_nMode, 2);
}

TEST_F(WaveDialogsTest, PropertiesShowTheImportStateAndCoupleTheTuning) {
  struct Case {
    const char* name;
    std::string src;
    // kWholeFile means unchanged, -1 changed and 1 reduced to mono. The last case also has -1, yet
    // its status stays empty because there is no source name to compare with.
    int derive;
    const char* status;
  } cases[] = {
      {"identical", "a.wav", CWaveDok::kWholeFile, "Pool- und Importinhalt sind identisch"},
      {"changed", "a.wav", -1, "Pool und Importinhalt sind NICHT mehr identisch"},
      {"to mono", "a.wav", 1, "Pool- und Importinhalt sind identisch, lediglich Formatänderung von Stereo zu Mono"},
      {"no file", "", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CWavePoolPropDlg d;
    d.m_props.channelFormat = 1;
    d.m_props.size = 1234;
    d.m_props.sampleRate = 22050;
    d.m_props.stdPitch = 440.0;
    d.m_props.srcName = c.src;
    d.m_props.srcFolder = "/musik";
    d.m_props.deriveMode = c.derive;
    d.show();
    EXPECT_EQ(text(d, 1020).toStdString(), c.src.empty() ? "[Keine]" : c.src);
    EXPECT_EQ(text(d, 1023).toStdString(), c.status);
    EXPECT_TRUE(ctl<QLineEdit>(d, 1023)->isReadOnly());
    EXPECT_EQ(ctl<QComboBox>(d, 1000)->currentText(), "Stereo");
    EXPECT_EQ(text(d, 1001), "1234");
    // Semitones count from 440 Hz, so 440 gives 0.00, 880 gives 12.00 and 220 gives -12.00.
    EXPECT_EQ(text(d, 1011), "0.00");
  }
  CWavePoolPropDlg d;
  d.m_props.stdPitch = 440.0;
  EXPECT_TRUE(okAfter(d, [&] {
    type(d, 1010, "0.5");  // below 1 Hz: the semitones stay
    EXPECT_EQ(text(d, 1011), "0.00");
    type(d, 1010, "880");
    EXPECT_EQ(text(d, 1011), "12.00");
    type(d, 1011, "-12");
    EXPECT_EQ(text(d, 1010), "220.000");
    // The spin's up arrow raises by a semitone.
    ctl<QAbstractSpinBox>(d, 1012)->stepUp();
    // stepUp() reaches the dialog as a negative delta, which raises -12 to -11; 440 * 2^(-11 / 12)
    // is then 233.082.
    EXPECT_EQ(text(d, 1011), "-11.00");
    EXPECT_EQ(text(d, 1010), "233.082");
    ctl<QComboBox>(d, 1000)->setCurrentIndex(0);
    type(d, 1001, "99");
  }));
  // Here the record takes the displayed, rounded number: the exact 233.0819 would fall outside
  // this tolerance.
  EXPECT_NEAR(d.m_props.stdPitch, 233.082, 1e-9);
  EXPECT_EQ(d.m_props.channelFormat, 0);
  EXPECT_EQ(d.m_props.size, 99);
}

TEST_F(WaveDialogsTest, ExportChoosesTheSampleWidth) {
  CWaveExportDlg d;
  EXPECT_TRUE(okAfter(d, [&] {
    EXPECT_TRUE(checked(d, 1001));
    click(d, 1000);
  }));
  // The radio ids are 1000 plus the stored value, so 1000 gives 0.
  EXPECT_EQ(d.m_conf.m_nSampleWidth, 0);
}

}  // namespace
