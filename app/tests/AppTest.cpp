/*
 * Tests the shell from start to close on a fresh user folder, and its dialogs and file filters on
 * their own. The AppFixture tests create a CAnwendung, run initInstance and read from the scripted
 * services what the user would have been shown or asked; closing the frame writes the settings
 * that a next start reads. Modal dialogs block in exec(), so their input is queued beforehand with
 * QTimer::singleShot and runs in the dialog's event loop. Controls are found by the object name
 * "ctl" plus id.
 */
#include "app/tests/AppFixture.h"
#include "app/Anwendung.h"
#include "app/FrameHelpers.h"
#include "app/OptionDialogs.h"
#include "app/ProgramImages.h"
#include "app/WelcomeDlg.h"
#include "audio/SoundServices.h"
#include "documents/WaveDok.h"
#include "platform/Archive.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;


// The outer block ends the first program before the file checks and the next start, because only
// one may run at a time and the settings are written when the frame closes.
TEST_F(AppFixture, FirstStartShowsFourToolbarsAndWritesVersion17AtClose) {
  {
    CAnwendung app(folders);
    ASSERT_TRUE(app.initInstance({}));
    CRahmen* f = app.frame();
    EXPECT_TRUE(f->isMaximized());
    EXPECT_EQ(visibleToolbars(f), 4);
    for (int i : {0, 2, 7, 8}) EXPECT_TRUE(f->toolbar(i)->isVisibleTo(f)) << i;
    EXPECT_EQ(f->toolbar(2)->windowTitle(), "Bearbeiten");
    EXPECT_EQ(f->config().fileOpenFolder, folders.docs() + "/Beispiele");
    EXPECT_TRUE(fs::exists(folders.user() + "/Log"));
    // The fixture put a.txt into program/Sound-Demo/Song; finding it here shows the copy into the
    // user's documents under another folder name.
    EXPECT_TRUE(fs::exists(folders.docs() + "/Beispiele/Song/a.txt"));
    EXPECT_TRUE(fs::exists(folders.docs() + "/Lehrgang"));
    // The program folder here has no databases and no metronome.
    EXPECT_TRUE(shownContains(messages, "Die Instrument-Datenbank für die vordefinierten Instrumente "
                                        "wurde nicht gefunden"));
    EXPECT_TRUE(shownContains(messages, "Erkennungsprofil-Datenbank für die vordefinierten Profile"));
    EXPECT_TRUE(shownContains(messages, "Dadurch wird das Metronom nicht korrekt funktionieren."));
    EXPECT_EQ(f->metronome(0), nullptr);
    // A second start while the first runs is refused.
    messages.clear();
    {
      CAnwendung second(folders);
      EXPECT_FALSE(second.initInstance({}));
      ASSERT_EQ(messages.shown().size(), 1u);
      EXPECT_EQ(messages.shown()[0].text,
                "Das Programm ist bereits gestartet. Mehrmaliges Starten ist nicht möglich.");
    }
    f->showNormal();
    f->resize(1100, 500);
    grab(f, "main-window");
    EXPECT_TRUE(f->close());
  }
  std::ifstream in(configPath(), std::ios::binary);
  // The settings begin with the version as a 4-byte integer. Starting from 0 makes an unreadable
  // file fail the comparison.
  int32_t version = 0;
  in.read(reinterpret_cast<char*>(&version), 4);
  EXPECT_EQ(version, 17);
  EXPECT_TRUE(fs::exists(folders.user() + "/RecogProfileDB2.cfg"));

  // Second start: nothing copied again, even with a subfolder deleted; the
  // stored placement and toolbars come back.
  fs::remove_all(folders.docs() + "/Lehrgang");
  messages.clear();
  CAnwendung again(folders);
  ASSERT_TRUE(again.initInstance({}));
  EXPECT_FALSE(fs::exists(folders.docs() + "/Lehrgang"));
  EXPECT_TRUE(again.frame()->config().placementValid);
  EXPECT_EQ(visibleToolbars(again.frame()), 4);
  again.frame()->close();
}

// Both damaged files must be set aside as .bak instead of being lost. The messages are checked for
// both, the kept content for the profile database.
TEST_F(AppFixture, DamagedUserDatabaseIsKeptAsBackup) {
  fs::create_directories(folders.user());
  std::ofstream(folders.user() + "/RecogProfileDB2.cfg") << "kaputt";
  // An empty instrument database, but of a version the program never wrote.
  const int32_t instrWords[2] = {-1, 0};
  std::ofstream(folders.user() + "/InstrumentDB2.cfg", std::ios::binary)
      .write(reinterpret_cast<const char*>(instrWords), sizeof instrWords);
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  EXPECT_TRUE(shownContains(messages, "Die bisherige Datei bleibt als '" + folders.user() +
                                          "/RecogProfileDB2.cfg.bak' erhalten."));
  EXPECT_TRUE(shownContains(messages, "Die bisherige Datei bleibt als '" + folders.user() +
                                          "/InstrumentDB2.cfg.bak' erhalten."));
  app.frame()->close();
  std::ifstream in(folders.user() + "/RecogProfileDB2.cfg.bak");
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "kaputt");
}

// Cancel must stop the close as a whole: the settings file stays unwritten, which also shows that
// the start alone does not create it. Only the second close, with the flag cleared, writes it.
TEST_F(AppFixture, ClosingWithModifiedDocumentAndCancelWritesNothing) {
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  auto doc = std::make_unique<CWaveDok>();
  doc->SetTitle("Probe");
  doc->SetModifiedFlag(true);
  CDocument* d = app.waveTemplate()->AddDocument(std::move(doc));
  messages.clear();
  messages.answer(IDCANCEL);
  EXPECT_FALSE(app.frame()->close());
  EXPECT_TRUE(shownContains(messages, "Änderungen in Probe speichern?"));
  EXPECT_FALSE(fs::exists(configPath()));
  d->SetModifiedFlag(false);
  EXPECT_TRUE(app.frame()->close());
  EXPECT_TRUE(fs::exists(configPath()));
}

TEST_F(AppFixture, CommandLineFileThatFailsIsReportedAndStartGoesOn) {
  CAnwendung app(folders);
  // The test creates neither file. The failure is only reported: initInstance still returns true
  // and the frame is shown.
  ASSERT_TRUE(app.initInstance({(root / "song.tspec").string(), (root / "missing.wavp").string()}));
  EXPECT_TRUE(shownContains(messages, "Fehler: Ungültiges Dateiformat"));
  EXPECT_TRUE(app.frame()->isVisible());
  app.frame()->close();
}

TEST_F(AppFixture, StoredPlacementIsUsedOnlyOnAPresentScreen) {
  struct Case {
    int32_t version, showCmd, left, top;
    bool applied, maximised;
  };
  const Case cases[] = {
      {17, 1, 10, 10, true, false},
      {17, 2, 10, 10, true, true},      // minimised opens maximised
      {17, 1, 90000, 90000, false, true},  // screen gone
      {15, 1, 10, 10, false, true},     // older placements are not restored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.showCmd);
    fs::create_directories(folders.user());
    // Each round writes the file anew, because closing the frame in the round before stored that
    // window's own settings.
    CAppConfig cfg(folders.user());
    // Eleven ints, 44 bytes, in the layout of a Windows WINDOWPLACEMENT: length, flags, show
    // command, minimised and maximised position, then the normal rectangle, here 500 wide and 400
    // high.
    cfg.placement = {44, 0, c.showCmd, 0, 0, -1, -1, c.left, c.top, c.left + 500, c.top + 400};
    CMemFile mem;
    CArchive ar(mem, CArchive::store);
    cfg.store(ar);
    std::vector<uint8_t> bytes = mem.data();
    // The version comes first, low byte first, and 15 and 17 both fit into that byte, so changing
    // it alone is enough.
    bytes[0] = static_cast<uint8_t>(c.version);
    // The tail that stays is 4 * 4 + 44 + 8 = 68 bytes long, so the int cut out begins 72 bytes
    // before the end. Without the cut everything behind it would be read 4 bytes off in the older
    // layout.
    if (c.version < 17) {
      // Version 15 has no new-project flag: drop that int (before 5 ints
      // and the placement and position at the end).
      bytes.erase(bytes.end() - (4 * 4 + 44 + 8 + 4), bytes.end() - (4 * 4 + 44 + 8));
    }
    std::ofstream(configPath(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    CAnwendung app(folders);
    ASSERT_TRUE(app.initInstance({}));
    // Version 15 loads as ok too; only its placement is passed over.
    EXPECT_EQ(app.frame()->configLoad(), ConfigLoad::ok);
    EXPECT_EQ(app.frame()->isMaximized(), c.maximised);
    // A maximised window takes its width from the screen, so the stored 500 can be checked only on
    // a normal one.
    if (c.applied && !c.maximised) {
      EXPECT_EQ(app.frame()->geometry().width(), 500);
    }
    app.frame()->close();
  }
}

TEST_F(AppFixture, ArrangeToolbarsPutsVisibleOnesFirst) {
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  CRahmen* f = app.frame();
  QApplication::processEvents();  // the maximised width
  for (int i = 0; i < CRahmen::toolbarCount; ++i) f->toolbar(i)->setVisible(i == 0 || i == 7);
  f->arrangeToolbars();
  // Lets the layout settle before the positions are read.
  QApplication::processEvents();
  EXPECT_LT(f->toolbar(0)->x(), f->toolbar(7)->x());
  EXPECT_EQ(visibleToolbars(f), 2);
  f->close();
}

TEST_F(AppFixture, WelcomeOpenProjectRunsFileOpenWithTheProgramsFilter) {
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  CRahmen* f = app.frame();
  QApplication::processEvents();  // the welcome posted at start, with no dialog set
  // A remembered filter that must not win: the request below has to carry 2, not 4.
  f->config().fileOpenFilterIndex = 4;
  f->runWelcomeDialog = [f] {
    QTimer::singleShot(0, [] {
      auto* d = qobject_cast<CWelcomeDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      grab(d, "welcome");
      d->findChild<QCheckBox*>("ctl1030")->setChecked(true);
      // The third button ends the dialog with 1023 - 18 = 1005, which showWelcome answers by
      // opening the file dialog.
      QTest::mouseClick(d->findChild<QPushButton*>("ctl1023"), Qt::LeftButton);
    });
    return runWelcome(*f);
  };
  dialogs.answerCancel();
  f->showWelcome();
  ASSERT_EQ(dialogs.requests().size(), 1u);
  EXPECT_EQ(dialogs.requests()[0].filterIndex, 2);
  EXPECT_EQ(dialogs.requests()[0].initialFolder, folders.docs() + "/Beispiele");
  EXPECT_EQ(f->config().misc.m_bHintOff[CMiscOptions::hintWelcome], 1);
  // Switched off: the next start shows nothing.
  dialogs.clear();
  // If the dialog came up again, the click queued in the callback would open the file dialog and
  // leave a request behind.
  f->showWelcome();
  EXPECT_TRUE(dialogs.requests().empty());
  f->close();
}

// The welcome dialog of a first start is modal before the frame's menus
// get their first update: the menu bar behind it is already the whole one.
TEST_F(AppFixture, TheFirstWelcomeStandsBeforeTheWholeMenuBar) {
  auto shownMenus = [](CRahmen* f) {
    QStringList titles;
    for (QAction* a : f->menuBar()->actions())
      if (a->menu() && a->isVisible()) titles << a->text();
    return titles;
  };
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  CRahmen* f = app.frame();
  QStringList during;
  bool asked = false;
  // Still in time after initInstance, because the welcome is only posted there and runs once
  // events are processed below.
  f->runWelcomeDialog = [&] {
    asked = true;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<CWelcomeDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      during = shownMenus(f);
      d->reject();
    });
    return runWelcome(*f);
  };
  // Runs the event loop until the callback has read the menus, and gives up after a time limit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return asked && during.size() > 0; }));
  EXPECT_TRUE(during.contains("&Hilfe")) << during.join(", ").toStdString();
  // Does by hand the update that had not yet come while the dialog stood; the list of menus must
  // be the same before and after it.
  f->refreshCommandUi();
  EXPECT_EQ(during.join(", ").toStdString(), shownMenus(f).join(", ").toStdString());
  f->close();
}

TEST_F(AppFixture, SharedFrameOperations) {
  QImage img(4, 4, QImage::Format_RGB32);
  img.fill(Qt::red);
  // One blue pixel in a red 4 x 4 image shows which part of it a background pixel comes from. It
  // is saved before the program starts.
  img.setPixel(0, 0, qRgb(0, 0, 255));
  fs::create_directories(root / "program/Images");
  img.save(QString::fromStdString((root / "program/Images/ImageBackgr.png").string()));
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  CRahmen* f = app.frame();
  EXPECT_EQ(f->createBackgroundBitmap(0, 0).size(), QSize(1, 1));
  // Smaller than the image: its top-left part unscaled.
  EXPECT_EQ(f->createBackgroundBitmap(1, 1).toImage().pixel(0, 0), qRgb(0, 0, 255));
  // Larger: the whole image stretched, so the blue corner covers 2 x 2.
  const QImage big = f->createBackgroundBitmap(8, 8).toImage();
  // From 4 to 8 pixels each source pixel covers 2 x 2: (1, 1) falls into source (0, 0), blue, and
  // (5, 5) into (2, 2), red.
  EXPECT_EQ(big.pixel(1, 1), qRgb(0, 0, 255));
  EXPECT_EQ(big.pixel(5, 5), qRgb(255, 0, 0));

  EXPECT_EQ(f->clipboardAction(1)->data().toInt(), 40007);
  // The same actions serve several views: afterwards action 1 carries another command number.
  f->updateViewToolbarButtons(1);
  EXPECT_EQ(f->clipboardAction(1)->data().toInt(), 40010);
  EXPECT_EQ(f->clipboardAction(2)->text(), "Töne einfügen");

  CWaveDok doc;
  EXPECT_EQ(CRahmen::makeDisplayName(&doc, "Neu"), "Neu");
  doc.SetTitle("Song");
  // An empty path leaves the title alone; a real one is added in brackets.
  CRahmen::setDocTitleFromPath(&doc, "");
  EXPECT_EQ(doc.GetTitle(), "Song");
  CRahmen::setDocTitleFromPath(&doc, "/a/b.wav");
  EXPECT_EQ(doc.GetTitle(), "Song (/a/b.wav)");
  f->close();
}

TEST(InfoDialogs, NewWindowFlagAndReadOnlyInfoText) {
  CNewWindowDlg n;
  n.show();
  // A mouse click and not setChecked, because this dialog listens to clicked, which setChecked
  // does not emit.
  QTest::mouseClick(n.findChild<QCheckBox*>("ctl1000"), Qt::LeftButton);
  EXPECT_EQ(n.m_bDontShow, 1);
  CInfoTextDlg i("Kopf", "Zeile 1\nZeile 2");
  auto* e = i.findChild<QPlainTextEdit*>("ctl1001");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->isReadOnly());
  EXPECT_EQ(e->font().family(), "Courier New");
  EXPECT_EQ(i.findChild<QLabel*>("ctl1000")->text(), "Kopf");
  i.show();
  grab(&i, "info-text");
  for (int id : {1020, 1021}) {
    COpenWaveDlg w;
    // Button 1020 must end the dialog with 1000 and 1021 with 1001.
    QTimer::singleShot(0, [&w, id] { QTest::mouseClick(w.findChild<QPushButton*>(ctlName(id)), Qt::LeftButton); });
    EXPECT_EQ(w.exec(), id - 20);
  }
  grab(&n, "new-window");
}

TEST(WelcomeDlg, QuickStartMenuChoiceEndsWithItsResult) {
  CWelcomeDlg d;
  // Two event loops are nested here. The first timer runs in the dialog's loop and clicks the
  // button, whose handler then blocks in the menu's exec(). The second timer therefore has to be
  // started before the click, and fires in the menu's loop 50 ms later.
  auto openMenuAndPress = [&d](Qt::Key first, Qt::Key second) {
    QTimer::singleShot(0, [&d, first, second] {
      QTimer::singleShot(50, [&d, first, second] {
        auto* menu = d.findChild<QMenu*>("quickStartMenu");
        ASSERT_NE(menu, nullptr);
        // The third entry carries 1000 + 2 = 1002, the result expected after Return.
        menu->setActiveAction(menu->actions()[2]);
        QTest::keyClick(menu, first);
        if (second == Qt::Key_Escape) {
          EXPECT_TRUE(d.isVisible());  // no choice: the dialog stays
          d.reject();
        }
      });
      QTest::mouseClick(d.findChild<QPushButton*>("ctl1020"), Qt::LeftButton);
      if (second == Qt::Key_Escape) return;
    });
  };
  openMenuAndPress(Qt::Key_Return, Qt::Key_Return);
  EXPECT_EQ(d.exec(), 1002);
  openMenuAndPress(Qt::Key_Escape, Qt::Key_Escape);
  EXPECT_EQ(d.exec(), QDialog::Rejected);
}

TEST(FrameHelpers, SoundExtensionsAndFileOpenFilter) {
  for (const char* e : {".wav", ".WMV", ".Mp3"}) EXPECT_TRUE(isSoundFileExtension(e)) << e;
  // ".wavp" begins like ".wav" but is not a sound file, so the whole extension has to match; upper
  // and lower case are equal.
  for (const char* e : {".wavp", "", ".tspec"}) EXPECT_FALSE(isSoundFileExtension(e)) << e;
  const FileOpenFilter f = buildFileOpenFilter(
      {{"Wave-Pool-Dateien (*.wavp)", ".wavp"}, {"Spektrum-Dateien (*.fspec)", ".fspec"}},
      "quintor sonolab");
  EXPECT_EQ(f.filter,
            "Alle ladbaren Dateien (*.wavp;*.fspec;*.wav;*.mp3;*.wma;*.wmv)|*.wavp;*.fspec;*.wav;*.mp3;*.wma;*.wmv|"
            "Alle quintor sonolab-Dateien (*.wavp;*.fspec)|*.wavp;*.fspec|"
            "Alle Sounds (*.wav;*.mp3;*.wma;*.wmv)|*.wav;*.mp3;*.wma;*.wmv|"
            "Wave-Pool-Dateien (*.wavp)|*.wavp|Spektrum-Dateien (*.fspec)|*.fspec|"
            "WAV-PCM-Dateien (*.wav)|*.wav|MP3-Dateien (*.mp3)|*.mp3|"
            "Windows-Media-Audio (*.wma)|*.wma|Windows-Media-Video (*.wmv)|*.wmv||");
  // One extension for each filter entry: 3 collective ones, the 2 passed in and 4 for sounds.
  EXPECT_EQ(f.defaultExts.size(), 9u);
  // An index outside 0 to 8 goes to the last entry, a negative one as well.
  EXPECT_EQ(clampFilterIndex(-1, 9), 8);
  EXPECT_EQ(clampFilterIndex(9, 9), 8);
  EXPECT_EQ(clampFilterIndex(3, 9), 3);
}

TEST(OptionDialogs, SoundDialogMendsUnknownDeviceAndChecksChannel) {
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  CSoundOptions o;
  // This device is not in the list given to the dialog; "[Standardgerät]" has to replace it in the
  // box and, after accept, in the options.
  o.m_waveDevice = "Weg";
  o.m_nMetronomeVolume = 0;
  CSoundOptionsDlg d(o, {"[Standardgerät]", "Karte"}, {"[Midi-Mapper]"}, true);
  d.show();
  EXPECT_EQ(d.findChild<QComboBox*>("ctl1000")->currentText(), "[Standardgerät]");
  EXPECT_EQ(d.findChild<QLabel*>("ctl1061")->text(), "+0 dB");
  EXPECT_EQ(d.findChild<QLabel*>("ctl1002")->text(), "-5 dB");
  grab(&d, "options-sound");
  // Channel 3 is refused: accept() reports it and leaves the dialog open.
  d.findChild<QLineEdit*>("ctl1013")->setText("3");
  d.accept();
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(shownContains(messages, "Der allgemeine Midi-Kanal kann nur geändert werden"));
  // Channel 16 will pass, but now 0 lies below the other field's range of 1 to 500.
  d.findChild<QLineEdit*>("ctl1022")->setText("0");
  d.findChild<QLineEdit*>("ctl1013")->setText("16");
  messages.clear();
  d.accept();
  EXPECT_TRUE(shownContains(messages, "Geben Sie bitte eine ganze Zahl zwischen 1 und 500 ein."));
  d.findChild<QLineEdit*>("ctl1022")->setText("20");
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.m_options.m_waveDevice, "[Standardgerät]");
  EXPECT_EQ(d.m_options.m_nTimerPeriod, 20);
}

TEST(OptionDialogs, TransformDialogInformationTexts) {
  CTransformOptions o;
  // With 0 in place of a sample rate there is nothing to convert: one text stays empty, the other
  // gives general advice.
  CTransformOptionsDlg none(o, 0);
  EXPECT_EQ(none.findChild<QComboBox*>("ctl1002")->currentIndex(), 10);
  EXPECT_TRUE(none.findChild<QLabel*>("ctl1007")->text().isEmpty());
  EXPECT_TRUE(none.findChild<QLabel*>("ctl1008")->text().startsWith("Wenn Sie vor dem Öffnen"));
  CTransformOptionsDlg d(o, 44100);
  d.show();
  grab(&d, "options-transform");
  // 0.1 s at 44100 Hz are 4410 samples, and 4096 is the nearest power of two.
  EXPECT_EQ(d.findChild<QLabel*>("ctl1007")->text(),
            "Info: 0.1 s entsprechen beim aktuellen Wave-Pool einer Fenstergröße von 4096 Samples.");
  EXPECT_TRUE(d.findChild<QLabel*>("ctl1008")->text().contains("4096/2 + 1 = 2049"));
  // Input that is no number clears the explanation, so that no outdated one is left standing.
  d.findChild<QLineEdit*>("ctl1005")->setText("x");
  EXPECT_TRUE(d.findChild<QLabel*>("ctl1008")->text().isEmpty());
  // 44100 * 0.00004 = 1.764 samples, which lies nearer to 2 than to 1.
  EXPECT_EQ(nearestFftSize(44100, 0.00004), 2);
  EXPECT_EQ(nearestFftSize(1000, 0.006), 4);  // 6 lies between 4 and 8: the lower
}

TEST(OptionDialogs, MiscDialogEnablesLimitsByUndoKind) {
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  CMiscOptions o("/u");
  o.m_bHintOff[3] = 1;
  CMiscOptionsDlg d(o);
  d.show();
  // The fields follow the radio buttons at once: 1011 with 1013 opens field 1016 and closes 1014,
  // 1010 with 1012 does the reverse.
  d.findChild<QRadioButton*>("ctl1011")->setChecked(true);
  d.findChild<QRadioButton*>("ctl1013")->setChecked(true);
  EXPECT_FALSE(d.findChild<QLineEdit*>("ctl1014")->isEnabled());
  EXPECT_TRUE(d.findChild<QLineEdit*>("ctl1016")->isEnabled());
  d.findChild<QRadioButton*>("ctl1010")->setChecked(true);
  d.findChild<QRadioButton*>("ctl1012")->setChecked(true);
  EXPECT_TRUE(d.findChild<QLineEdit*>("ctl1014")->isEnabled());
  EXPECT_FALSE(d.findChild<QLineEdit*>("ctl1015")->isEnabled());
  EXPECT_FALSE(d.findChild<QLineEdit*>("ctl1016")->isEnabled());
  grab(&d, "options-misc");
  // Takes effect in the dialog's m_options right away, without accept().
  QTest::mouseClick(d.findChild<QPushButton*>("ctl1050"), Qt::LeftButton);
  EXPECT_EQ(d.m_options.m_bHintOff[3], 0);
  // Defaults after Yes, the folders included.
  d.findChild<QLineEdit*>("ctl1000")->setText("/anders");
  // Set before the click, whose handler asks the question. The default folder is built from the
  // "/u" given to CMiscOptions.
  messages.answer(IDYES);
  QTest::mouseClick(d.findChild<QPushButton*>("ctl1070"), Qt::LeftButton);
  EXPECT_EQ(d.findChild<QLineEdit*>("ctl1000")->text(), "/u/ContentCache");
}
