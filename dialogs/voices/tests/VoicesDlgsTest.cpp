/*
 * Drives the two voice dialogs through their controls, found by numeric id, and checks what they
 * store, refuse and enable. The tests put the voices into the dialog's members before show(),
 * because showing is what fills the controls. A scripted message service stands in for the message
 * boxes: it records text and style and supplies the answers, so a refusal can be checked without a
 * user. A refused accept() leaves the dialog visible, while an accepted one sets the result and
 * leaves the edited voices in the dialog's own copy.
 */
#include "dialogs/voices/VoicesDlgs.h"

#include "documents/SpektrumDok.h"
#include "framework/ui/BaseDialog.h"
#include "platform/MessageService.h"
#include "recognition/ToneTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Matches object name and widget type together, so an id that belongs to another kind of widget
// gives null. The callers dereference the result directly.
template <typename W>
W* ctl(QWidget& d, int id) {
  return d.findChild<W*>(ctlName(id));
}

// Entry 0 is the standard voice, entries 1 to 5 are named, and 6 to 13 keep their defaults, which
// the tests use as rows without a name. The size matches CVoicesDlg::kRows.
std::vector<CSpektrumVoice> someVoices() {
  std::vector<CSpektrumVoice> v(14);
  v[0].name = "[Standardstimme]";
  const char* names[] = {"Sopran", "Alt", "Tenor", "Bass", "Klavier"};
  for (int i = 1; i <= 5; ++i) {
    v[static_cast<size_t>(i)].name = names[i - 1];
    // Stored channels count from 0 and the options dialog shows them from 1, so Tenor's 3 is what
    // a user types as 4.
    v[static_cast<size_t>(i)].midiChannel = i;
  }
  return v;
}

// Checks only that a picture could be taken and written; its content is not compared with
// anything.
void saveShot(QWidget& w, const char* name) {
  const QImage shot = w.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QStringLiteral(QS_TEST_OUT_DIR) + "/" + name));
}

}  // namespace

TEST(VoiceOptionsDlg, StandardVoiceCaptionAndChecksOnOk) {
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  CVoiceOptionsDlg d;
  d.m_voices = someVoices();
  d.m_nVoice = 0;
  d.m_nFocusHint = -2;
  // Counted from 0, so the typed channel "10" is the one that collides with it.
  d.m_nGeneralMidiChannel = 9;
  d.show();
  EXPECT_EQ(d.windowTitle(), "Optionen [Standardstimme]");
  EXPECT_FALSE(ctl<QCheckBox>(d, 1403)->isEnabled());
  saveShot(d, "VoiceOptionsDlg.png");

  // The first four cases keep the rest at index 0, so only the channel can be refused. The last
  // one has a valid channel and gets as far as the check of rest against grid.
  struct Case {
    const char* channel;
    int restIndex, gridIndex;
    std::string message;
    int focus;
  };
  const Case cases[] = {
      {"0", 0, 3, "Ungültiger Midi-Kanal.", 1302},
      {"17", 0, 3, "Ungültiger Midi-Kanal.", 1302},
      {"x", 0, 3, "Ungültiger Midi-Kanal.", 1302},
      {"10", 0, 3, "Der gewünschte Midi-Kanal ist bereits als allgemeiner Midi-Kanal reserviert", 1302},
      // A sixteenth rest with an eighth grid.
      {"16", 5, 3, "Die kleinste Pause darf nicht kleiner sein als das Quantisierungsraster.", 1411},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    messages.clear();
    ctl<QLineEdit>(d, 1302)->setText(c.channel);
    ctl<QComboBox>(d, 1411)->setCurrentIndex(c.restIndex);
    ctl<QComboBox>(d, 1410)->setCurrentIndex(c.gridIndex);
    d.accept();
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(messages.shown().size(), 1u);
    // rfind() with position 0 is a prefix test, so the message may go on after the expected text.
    EXPECT_EQ(messages.shown()[0].text.rfind(c.message, 0), 0u) << messages.shown()[0].text;
    EXPECT_EQ(messages.shown()[0].style, unsigned(MB_OK | MB_ICONERROR));
    EXPECT_EQ(d.focusWidget(), d.findChild<QWidget*>(ctlName(c.focus)));
  }
  // Channel 16 is stored as 15; no rest passes with any grid.
  messages.clear();
  ctl<QLineEdit>(d, 1302)->setText("16");
  ctl<QComboBox>(d, 1411)->setCurrentIndex(0);
  ctl<QComboBox>(d, 1410)->setCurrentIndex(0);
  d.accept();
  EXPECT_TRUE(messages.shown().empty());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.m_voices[0].midiChannel, 15);
  EXPECT_EQ(d.m_voices[0].notation.display.smallestRest, 0);
  // The stored grid is not the list index: index 0 gives 1 here, while index 0 of the rest list is
  // stored as 0.
  EXPECT_EQ(d.m_voices[0].notation.display.grid, 1);
}

TEST(VoiceOptionsDlg, ChannelOfAnotherVoiceOnlyWithTheCheck) {
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  // The messages are not cleared between the two passes, so the single message found after the
  // loop shows that the pass without the check stayed silent.
  for (int check : {0, 1}) {
    CVoiceOptionsDlg d;
    d.m_voices = someVoices();
    d.m_nVoice = 2;
    d.m_bCheckChannel = check;
    d.show();
    EXPECT_EQ(d.windowTitle(), "Optionen Stimme 'Alt'");
    ctl<QLineEdit>(d, 1302)->setText("4");  // Tenor's
    d.accept();
    // A refused dialog is still open and has set no result, so result() returns its initial value,
    // which equals Rejected.
    EXPECT_EQ(d.result(), check ? QDialog::Rejected : QDialog::Accepted);
  }
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, "Fehler: Der angegebene Midi-Kanal ist mit dem von Stimme 'Tenor' identisch. "
                                      "Bitte ändern.");
}

TEST(VoiceOptionsDlg, SoundSwitchesEnableTheirControls) {
  CVoiceOptionsDlg d;
  d.m_voices = someVoices();
  d.m_nVoice = 1;
  d.show();
  ctl<QCheckBox>(d, 1331)->click();
  // The click toggles whatever state the voice came with, so the state is read back and not
  // assumed.
  const bool asMidi = ctl<QCheckBox>(d, 1331)->isChecked();
  EXPECT_EQ(ctl<QCheckBox>(d, 1333)->isEnabled(), asMidi);
  ctl<QCheckBox>(d, 1300)->click();
  EXPECT_FALSE(ctl<QCheckBox>(d, 1300)->isChecked());
  EXPECT_FALSE(ctl<QLineEdit>(d, 1320)->isEnabled());
  // With 1300 off, 1333 must be disabled whatever 1331 says.
  EXPECT_FALSE(ctl<QCheckBox>(d, 1333)->isEnabled());
}

namespace {

// The dialogs keep a plain pointer to doc, so each test declares the fixture before its dialog and
// it is destroyed after it.
struct VoicesFixture {
  CSpektrumDok doc;
  VoicesFixture() {
    doc.m_voices = someVoices();
    doc.toneTable()->setNumSamples(10);
  }
  void addToneOf(int voice) {
    CToneNote* note = doc.toneTable()->addNote();
    note->voice = static_cast<uint8_t>(voice);
    // Both cells point to the same note, which makes them one tone of the given voice.
    std::vector<CTableTone> cells(2);
    for (CTableTone& c : cells) c.note = note;
    int first = -1;
    doc.toneTable()->insertTone(cells, 3, &first);
  }
};

}  // namespace

TEST(VoicesDlg, ClearingANameDisablesItsRowAndOkChecksItsTones) {
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  // The same edit runs twice: with a tone of voice 5 in the document OK must be refused, without
  // one it must go through.
  for (bool tones : {true, false}) {
    SCOPED_TRACE(tones);
    VoicesFixture f;
    if (tones) f.addToneOf(5);
    messages.clear();
    CVoicesDlg d(&f.doc);
    d.m_voices = f.doc.m_voices;
    d.m_voiceFlags.assign(14, {});
    d.show();
    if (tones) saveShot(d, "VoicesDlg.png");
    ctl<QLineEdit>(d, 1005)->clear();
    // The last two digits of an id are the row, so these are the other controls of row 5; 1604
    // below belongs to row 4 and must not be affected.
    for (int id : {1105, 1205, 1305, 1505, 1605}) EXPECT_FALSE(d.findChild<QWidget*>(ctlName(id))->isEnabled());
    EXPECT_TRUE(ctl<QPushButton>(d, 1604)->isEnabled());
    QTest::mouseClick(ctl<QPushButton>(d, IDOK), Qt::LeftButton);
    if (tones) {
      ASSERT_EQ(messages.shown().size(), 1u);
      EXPECT_EQ(messages.shown()[0].text.rfind("Fehler: Die 5. Stimme 'Klavier' wurde entfernt, aber es existieren "
                                               "in der Datei noch Töne dieser Stimme.",
                                               0),
                0u);
      EXPECT_TRUE(d.isVisible());
    } else {
      EXPECT_TRUE(messages.shown().empty());
      EXPECT_EQ(d.result(), QDialog::Accepted);
      EXPECT_TRUE(d.m_voices[5].name.empty());
    }
  }
}

TEST(VoicesDlg, NamesAndChannelsMustDiffer) {
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  VoicesFixture f;
  CVoicesDlg d(&f.doc);
  d.m_voices = f.doc.m_voices;
  d.show();
  ctl<QLineEdit>(d, 1002)->setText("Sopran");
  d.accept();
  d.m_voices[3].midiChannel = 1;
  // Rewrites the controls from the members, so the new name has to be typed after this call or it
  // would be overwritten.
  d.exchange(true);
  ctl<QLineEdit>(d, 1002)->setText("Mezzo");
  d.accept();
  ASSERT_EQ(messages.shown().size(), 2u);
  EXPECT_EQ(messages.shown()[0].text, "Fehler: Der Name 'Sopran' wurde für zwei Stimmen verwendet. Bitte ändern.");
  EXPECT_EQ(messages.shown()[1].text,
            "Fehler: Der Midi-Kanal von Stimme 'Sopran' und 'Tenor' ist identisch. Bitte ändern.");
  EXPECT_TRUE(d.isVisible());
}

TEST(VoicesDlg, AllAndNoneSetNamedRowsOfTheirColumn) {
  VoicesFixture f;
  CVoicesDlg d(&f.doc);
  d.m_voices = f.doc.m_voices;
  d.m_voiceFlags.assign(14, {});
  // Starting from 0 everywhere, a 1 can only come from the buttons clicked below.
  for (CVoiceViewFlags& v : d.m_voiceFlags) v.recognitionOn = v.shown = 0;
  d.show();
  QTest::mouseClick(ctl<QPushButton>(d, 2001), Qt::LeftButton);  // "alle" Erkennung
  QTest::mouseClick(ctl<QPushButton>(d, 2003), Qt::LeftButton);  // "alle" Anzeige
  d.exchange(false);
  // The standard voice is left out of the recognition column but takes part in the display column.
  EXPECT_EQ(d.m_voiceFlags[0].recognitionOn, 0);
  EXPECT_EQ(d.m_voiceFlags[0].shown, 1);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(d.m_voiceFlags[static_cast<size_t>(k)].recognitionOn, 1);
  EXPECT_EQ(d.m_voiceFlags[6].recognitionOn, 0);
  EXPECT_EQ(d.m_voiceFlags[6].shown, 0);
  QTest::mouseClick(ctl<QPushButton>(d, 2000), Qt::LeftButton);  // "keine"
  d.exchange(false);
  EXPECT_EQ(d.m_voiceFlags[3].recognitionOn, 0);
  EXPECT_EQ(d.m_voiceFlags[3].shown, 1);
}

TEST(VoicesDlg, CancelAsksOnlyAfterAnOptionsDialogEndedWithOk) {
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  VoicesFixture f;
  {
    // A typed name alone does not count as a change worth asking about, so Cancel closes at once.
    CVoicesDlg d(&f.doc);
    d.m_voices = f.doc.m_voices;
    d.show();
    ctl<QLineEdit>(d, 1001)->setText("Diskant");
    QTest::mouseClick(ctl<QPushButton>(d, IDCANCEL), Qt::LeftButton);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_FALSE(d.isVisible());
  }
  CVoicesDlg d(&f.doc);
  d.m_voices = f.doc.m_voices;
  d.m_openOptions = [](std::vector<CSpektrumVoice>& v, int k) {
    v[static_cast<size_t>(k)].midiVolume = 99;
    v[1].midiVolume = 1;  // not the row's: dropped
    return true;
  };
  d.show();
  QTest::mouseClick(ctl<QPushButton>(d, 1603), Qt::LeftButton);
  EXPECT_EQ(d.m_voices[3].midiVolume, 99);
  // Still the default volume: only row 3 is taken over from the copy that the options dialog
  // worked on.
  EXPECT_EQ(d.m_voices[1].midiVolume, 80);
  // The answer has to be in place before the click, because the question is asked and answered
  // within it.
  messages.answer(IDNO);
  QTest::mouseClick(ctl<QPushButton>(d, IDCANCEL), Qt::LeftButton);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].style, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
  EXPECT_TRUE(d.isVisible());
  messages.answer(IDYES);
  QTest::mouseClick(ctl<QPushButton>(d, IDCANCEL), Qt::LeftButton);
  EXPECT_FALSE(d.isVisible());
}

// A name is bound where it is typed or pasted: with the longest
// transposition it stays within the 1000 characters a score's staff may be
// named, and the score export converts it.
TEST(VoicesDlg, NamesAreBoundWhereTheyAreEntered) {
  VoicesFixture f;
  CVoicesDlg d(&f.doc);
  d.m_voices = f.doc.m_voices;
  d.m_voiceFlags.assign(14, {});
  d.show();
  QLineEdit* name = ctl<QLineEdit>(d, 1006);
  name->setFocus();
  QTest::keyClicks(name, QString(kMaxVoiceNameChars + 20, QChar(u'x')));
  EXPECT_EQ(name->text(), QString(kMaxVoiceNameChars, QChar(u'x')));
  name->selectAll();
  // Replaces the selected text. The euro sign is one QChar but three bytes in UTF-8, so this shows
  // that the limit counts characters and not bytes.
  name->insert(QString(kMaxVoiceNameChars, QChar(0x20AC)) + "yz");
  EXPECT_EQ(name->text(), QString(kMaxVoiceNameChars, QChar(0x20AC)));
  d.exchange(false);
  CSpektrumVoice& v = d.m_voices[6];
  EXPECT_EQ(QString::fromStdString(v.name), QString(kMaxVoiceNameChars, QChar(0x20AC)));
  v.notation.transposition = -128;
  // Exactly 1000, so a name limit only one character higher would already exceed the bound.
  EXPECT_EQ(QString::fromStdString(v.getNameWithTransposition()).size(), 1000);
}
