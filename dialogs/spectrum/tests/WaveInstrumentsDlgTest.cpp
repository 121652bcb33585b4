/*
 * Runs the wave instrument dialog on a database built in the test and checks the dialog's
 * selection, mark and status text as well as what ends up in the database. hook() replaces sound
 * and name entry with lambdas that record into the fixture, and has to come before show(), because
 * showing already selects and plays an instrument. Name answers wait in a queue and message
 * answers in the Messages object, both set ahead of the click that needs them. Later steps in a
 * test often start from the selection or mark left by earlier ones, so their order matters.
 */
#include "dialogs/spectrum/WaveInstrumentsDlg.h"
#include "audio/SpecSample.h"
#include "audio/ui/Claviature.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "platform/MessageService.h"
#include "recognition/InstrDatabase.h"
#include "recognition/WaveInstrument.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace dlgtest;

using dlgtest::common::Messages;

QStringList items(QComboBox* c) {
  QStringList l;
  for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
  return l;
}

// A database made in the test; "Flöte" has tones at keys 30..40 and 50, the
// predefined "Klavier [Std]" at 10..12.
struct InstrumentsFixture : ::testing::Test {
  CInstrDatabase db;
  Messages m;
  std::vector<QString> started;   // what the keyboard was asked to play
  std::deque<QString> names;      // answers of the name dialogs
  std::vector<int> nameDialogs;

  void SetUp() override {
    // Names ending in this postfix count as predefined. The lock is lifted while the instruments
    // are added and then set again, so the tests meet "Klavier [Std]" in its protected state.
    db.setPredefPostfix(" [Std]");
    db.setPredefEntriesEditable(true);
    db.addInstrument("Flöte");
    db.addInstrument("Klavier [Std]");
    db.setPredefEntriesEditable(false);
    // Works despite the lock, because define() writes to the instrument object directly and not
    // through the dialog.
    define("Flöte", {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 50});
    define("Klavier [Std]", {10, 11, 12});
  }
  void define(const std::string& name, const std::vector<int>& keys) {
    CWaveInstrument* w = db.getInstrument(name);
    for (int k : keys) {
      // A key value of 1 means that the key has a tone, 0 that it has none; the marking and
      // deleting tests rely on this.
      w->setKeyValue(k, 1);
      std::vector<double> ampl(CWaveInstrument::keyFrqCount, 0.0);
      // One peak per key, ten entries further for each key: key 30 has it at 320, key 50 at 520.
      // keyFrqCount must be larger than the highest index used, as operator[] doesn't check.
      ampl[static_cast<size_t>(20 + k * 10)] = 0.08;
      w->getKeyRecord(k).setAmpl(ampl);
      w->getKeyOTStructure(k)[0] = 0.1;
      w->getKeyOTStructure(k)[3] = 0.03;
    }
  }
  void hook(CWaveInstrumentsDlg& d) {
    // The lambdas hold the fixture's this pointer. That works because the dialogs are locals of
    // the test body and are gone before the fixture is.
    d.m_hooks.startKeyboardSound = [this](CClaviature&, QWidget*, const QString& n) { started.push_back(n); };
    d.m_hooks.askName = [this](int id, QString& n) {
      nameDialogs.push_back(id);
      // An empty queue acts like Cancel in the name dialog. Each answer is used once, so a test
      // needs one name for each dialog it wants to confirm.
      if (names.empty()) return false;
      n = names.front();
      names.pop_front();
      return true;
    };
  }
  // The middle of the key's column, away from its borders: with a key width of 10, key 36 gives x
  // = 365.
  QPoint keyPoint(CWaveInstrumentsDlg& d, int key) { return {key * d.keyWidth() + d.keyWidth() / 2, 20}; }
  void move(QWidget* w, QPoint p) {
    // Sent straight to the widget, so the real mouse pointer plays no part. The left button is
    // reported as held even for moves that only hover.
    QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
};

TEST_F(InstrumentsFixture, AnEmptyDatabaseSelectsNothingAndDisablesTheButtons) {
  CInstrDatabase empty;
  empty.setPredefPostfix(" [Std]");
  CWaveInstrumentsDlg d(&empty);
  hook(d);
  d.show();
  EXPECT_EQ(d.windowTitle(), "Wave-Instrumente");
  EXPECT_EQ(ctl<QComboBox>(&d, 1000)->count(), 0);
  EXPECT_EQ(d.m_pInstrument, nullptr);
  // These four buttons act on the selected instrument and are useless without one; button 1001
  // creates a new one and stays enabled.
  for (int id : {1002, 1003, 1004, 1011}) EXPECT_FALSE(ctl(&d, id)->isEnabled()) << id;
  EXPECT_TRUE(ctl(&d, 1001)->isEnabled());
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(d.keyboard().isSoundMode());
}

TEST_F(InstrumentsFixture, OpeningSelectsTheFirstInstrumentAndPlaysIt) {
  CWaveInstrumentsDlg d(&db);
  hook(d);
  d.show();
  EXPECT_EQ(items(ctl<QComboBox>(&d, 1000)), (QStringList{"Flöte", "Klavier [Std]"}));
  EXPECT_EQ(d.m_strInstrument, "Flöte");
  EXPECT_EQ(d.m_pInstrument, db.getInstrument("Flöte"));
  // Exactly one entry: opening must start the sound once, not again for each step of filling the
  // list.
  EXPECT_EQ(started, std::vector<QString>{"Flöte"});
  auto* list = ctl<QComboBox>(&d, 1000);
  list->setCurrentIndex(1);
  // setCurrentIndex() doesn't emit activated, which Qt reserves for a choice by the user, so the
  // test emits it itself.
  emit list->activated(1);
  EXPECT_EQ(d.m_strInstrument, "Klavier [Std]");
  EXPECT_EQ(started.back(), "Klavier [Std]");
  for (int id : {1002, 1003, 1004, 1011}) EXPECT_TRUE(ctl(&d, id)->isEnabled()) << id;
  // The tone area: keyboard 4 k at the bottom, 16 overtone rows above it.
  const int k = d.keyWidth();
  // The 88 keys share the width in whole pixels: 881 pixels give (881 - 1) / 88 = 10 per key. At a
  // height of 400 the keyboard then starts at 400 - 4 * 10 = 360, and rows 5 high leave 360 - 16 *
  // 5 = 280 for the spectrum.
  EXPECT_EQ(k, (d.toneArea()->width() - 1) / 88);
  EXPECT_EQ(d.keyboardTop(), d.toneArea()->height() - 4 * k);
  EXPECT_EQ(d.spectrumHeight(), d.keyboardTop() - 16 * d.overtoneRowHeight());
  QDir().mkpath(QS_TEST_OUT_DIR);
  // The piano chosen above has tones only at keys 10 to 12. The pixel check at key 30 needs the
  // flute back.
  d.selectInstrument("Flöte");
  EXPECT_TRUE(d.grab().toImage().save(QS_TEST_OUT_DIR "/wave-instruments.png"));
  // A key with a tone is drawn white in its column, one without is not.
  const QImage img = d.toneArea()->grab().toImage();
  EXPECT_EQ(img.pixelColor(30 * k + k / 2, 3), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(45 * k + k / 2, 3), QColor(234, 242, 251));
}

TEST_F(InstrumentsFixture, NewRenameDuplicateAndTheirRefusals) {
  CWaveInstrumentsDlg d(&db);
  hook(d);
  d.show();
  names = {"Geige"};
  click(&d, 1001);
  EXPECT_EQ(nameDialogs, std::vector<int>{488});
  EXPECT_EQ(d.m_strInstrument, "Geige");
  EXPECT_EQ(ctl<QComboBox>(&d, 1000)->currentText(), "Geige");
  EXPECT_EQ(db.getNumInstruments(), 3);

  names = {"Flöte"};  // exists: the database's own text, nothing changes
  click(&d, 1002);
  // The name is asked for first and the database refuses it afterwards, so the refused attempt
  // still adds a 489 to nameDialogs.
  EXPECT_EQ(m.texts(), std::vector<std::string>{"Fehler: Ein Instrument mit dem neuen Namen existiert schon."});
  EXPECT_EQ(m.service.shown().back().style & MB_ICONMASK, unsigned(MB_ICONERROR));
  EXPECT_EQ(d.m_strInstrument, "Geige");

  names = {"Bratsche"};
  click(&d, 1002);
  EXPECT_EQ(d.m_strInstrument, "Bratsche");
  EXPECT_FALSE(db.exists("Geige"));

  d.selectInstrument("Flöte");
  names = {"Flöte 2"};
  click(&d, 1003);
  // One dialog for each click so far: new, the refused rename, the successful rename, duplicate.
  EXPECT_EQ(nameDialogs, (std::vector<int>{488, 489, 489, 490}));
  EXPECT_EQ(d.m_strInstrument, "Flöte 2");
  // Key 50 has a tone only in the flute, so the copy took over the tones and not just the name.
  EXPECT_EQ(d.m_pInstrument->getKeyValue(50), 1);

  // The queue is empty by now, so askName returns false. The count stays at four: the two from the
  // fixture, "Bratsche" and "Flöte 2".
  click(&d, 1001);  // cancelled: nothing
  EXPECT_EQ(db.getNumInstruments(), 4);
}

TEST_F(InstrumentsFixture, DeletingAsksAndTheLastOneLeavesAnEmptyList) {
  CWaveInstrumentsDlg d(&db);
  hook(d);
  d.show();
  m.service.answer(IDNO);
  click(&d, 1004);
  EXPECT_EQ(m.texts(), std::vector<std::string>{"Soll das Instrument 'Flöte' wirklich gelöscht werden?"});
  EXPECT_EQ(m.service.shown().back().style, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
  EXPECT_TRUE(db.exists("Flöte"));
  m.service.answer(IDYES);
  click(&d, 1004);
  EXPECT_FALSE(db.exists("Flöte"));
  // After a deletion the dialog moves on to a remaining instrument, so the next click on the
  // button already concerns the piano.
  EXPECT_EQ(d.m_strInstrument, "Klavier [Std]");
  m.service.answer(IDYES);  // predefined: the database refuses
  click(&d, 1004);
  EXPECT_EQ(m.texts().back(), "Fehler: Löschen nicht möglich, da es sich um ein vordefiniertes Instrument handelt.");
  EXPECT_EQ(d.m_strInstrument, "Klavier [Std]");
  // Lifting the lock lets the same deletion succeed, which empties the list and leads to the state
  // with no instrument and disabled buttons.
  db.setPredefEntriesEditable(true);
  m.service.answer(IDYES);
  click(&d, 1004);
  EXPECT_EQ(ctl<QComboBox>(&d, 1000)->count(), 0);
  EXPECT_EQ(d.m_pInstrument, nullptr);
  for (int id : {1002, 1003, 1004, 1011}) EXPECT_FALSE(ctl(&d, id)->isEnabled()) << id;
}

TEST_F(InstrumentsFixture, MarkingTonesWithClicksShiftAndDrags) {
  CWaveInstrumentsDlg d(&db);
  hook(d);
  d.show();
  QWidget* area = d.toneArea();
  QTest::mouseClick(area, Qt::LeftButton, {}, keyPoint(d, 36));
  EXPECT_TRUE(d.m_bMarked);
  EXPECT_EQ(d.m_nMarkFirst, 36);
  EXPECT_EQ(d.m_nMarkLast, 36);
  // The status shows the key index plus 21: key 36 is tone 57, and key 39 further down is 60.
  EXPECT_EQ(d.m_strStatus, "Markierter Tonbereich: 57 (a) - 57 (a)");
  // Shift-click left of the mark: from its last key to the clicked one.
  QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, keyPoint(d, 32));
  EXPECT_EQ(d.m_nMarkFirst, 32);
  EXPECT_EQ(d.m_nMarkLast, 36);
  // Dragging over keys without tones stops at the last key with one.
  QTest::mousePress(area, Qt::LeftButton, {}, keyPoint(d, 34));
  EXPECT_FALSE(d.m_bMarked);  // a click inside the mark removes it...
  move(area, keyPoint(d, 46));
  EXPECT_TRUE(d.m_bMarked);  // ...a drag from it keeps one
  // The drag starts at 34 and aims at 46. Keys 41 to 49 have no tone, so the mark ends at 40 and
  // does not jump to the tone at 50.
  EXPECT_EQ(d.m_nMarkFirst, 34);
  EXPECT_EQ(d.m_nMarkLast, 40);
  move(area, QPoint(-100, 20));  // clamped to key 0, then back to a tone
  // Key 34 stays the fixed end while the other one changes sides. From key 0 the first key with a
  // tone is 30, so the mark is 30 to 34.
  EXPECT_EQ(d.m_nMarkFirst, 30);
  EXPECT_EQ(d.m_nMarkLast, 34);
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(-100, 20));
  // A single marked key clicked once: the mark goes.
  QTest::mouseClick(area, Qt::LeftButton, {}, keyPoint(d, 50));
  // Key 50 lies outside the old mark, so a plain click replaces the mark. The second click hits
  // the mark itself and removes it.
  EXPECT_EQ(d.m_nMarkFirst, 50);
  QTest::mouseClick(area, Qt::LeftButton, {}, keyPoint(d, 50));
  EXPECT_FALSE(d.m_bMarked);
  EXPECT_EQ(d.m_strStatus, "");
  // Hovering names the tone.
  move(area, keyPoint(d, 39));
  EXPECT_EQ(d.m_strStatus, "Ton = 60 (c).");
  move(area, keyPoint(d, 45));
  EXPECT_EQ(d.m_strStatus, "");
}

TEST_F(InstrumentsFixture, DeletingMarkedTones) {
  CWaveInstrumentsDlg d(&db);
  hook(d);
  d.show();
  click(&d, 1011);
  // rfind with position 0 can match only at the start, so this compares the beginning of the
  // message and leaves the rest open.
  EXPECT_EQ(m.texts().back().rfind("Es sind im Moment keine Töne zum Löschen markiert.", 0), 0u);

  QWidget* area = d.toneArea();
  QTest::mousePress(area, Qt::LeftButton, {}, keyPoint(d, 33));
  move(area, keyPoint(d, 35));
  QTest::mouseRelease(area, Qt::LeftButton, {}, keyPoint(d, 35));
  m.service.answer(IDNO);
  click(&d, 1011);
  EXPECT_EQ(m.texts().back(), "Sind Sie sicher, dass Sie alle markierten Töne löschen wollen?");
  EXPECT_EQ(d.m_pInstrument->getKeyValue(34), 1);
  m.service.answer(IDYES);
  click(&d, 1011);
  // The whole marked range is cleared with both ends, while the neighbours 32 and 36 keep their
  // tones. The mark goes too, as it would now cover keys without tones.
  for (int k : {33, 34, 35}) EXPECT_EQ(d.m_pInstrument->getKeyValue(k), 0) << k;
  EXPECT_EQ(d.m_pInstrument->getKeyValue(32), 1);
  EXPECT_EQ(d.m_pInstrument->getKeyValue(36), 1);
  EXPECT_FALSE(d.m_bMarked);

  d.selectInstrument("Klavier [Std]");
  QTest::mouseClick(area, Qt::LeftButton, {}, keyPoint(d, 11));
  ASSERT_TRUE(d.m_bMarked);
  const size_t before = m.texts().size();
  click(&d, 1011);
  // Exactly one more message: a predefined instrument is refused at once, without asking for
  // confirmation first.
  EXPECT_EQ(m.texts().size(), before + 1);
  EXPECT_EQ(m.texts().back(),
            "Das aktuelle Instrument ist ein vordefiniertes, das nicht geändert werden kann. Wenn Sie möchten, "
            "können Sie es zunächst duplizieren und dann bearbeiten.");
  EXPECT_EQ(d.m_pInstrument->getKeyValue(11), 1);
}

TEST(NameInputDlg, CaptionsAndTheTypedName) {
  struct Case {
    int id;
    QString caption;
  };
  // The id passed to the constructor picks the caption; these are the same ids that the instrument
  // dialog hands to askName.
  for (const Case& c : std::vector<Case>{{488, "Neues Instrument"},
                                         {489, "Instrument umbenennen"},
                                         {490, "Instrument duplizieren"}}) {
    CNameInputDlg d(c.id);
    d.show();
    EXPECT_EQ(d.windowTitle(), c.caption);
    EXPECT_EQ(ctl<QLineEdit>(&d, 1000)->text(), "");
    QTest::keyClicks(ctl<QLineEdit>(&d, 1000), "Oboe");
    EXPECT_TRUE(pressOk(d));
    // Read after OK has closed the dialog, the way a caller gets the name.
    EXPECT_EQ(d.m_strName, "Oboe");
  }
}

}  // namespace
