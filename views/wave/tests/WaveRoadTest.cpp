// The program's road from a sound file to a wave window, as a user takes it:
// the main window, "Datei öffnen", the question answered with the wave pool.
#include "views/wave/tests/WaveRoadFixture.h"

#include "framework/ui/QtFileDialogService.h"
#include "testsupport/AllocFailure.h"
#include "views/spectrum/SpectrumCommands.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QSlider>
#include <QStatusBar>
#include <QTest>

#include <set>

namespace {

// Datei > Speichern unter through the real file dialog, its proposed name
// taken with Enter: the folder the dialog showed and the names it proposed.
void saveAsTakingTheProposedName(CRahmen* frame, QString& shown, QStringList& proposed) {
  onModal<QFileDialog>([&](QFileDialog* d) {
    shown = d->directory().absolutePath();
    proposed = d->selectedFiles();
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    QTest::keyClick(name, Qt::Key_Return);
  });
  frame->updateCommandUi();
  frame->commandAction(57603)->trigger();
}

TEST_F(WaveRoad, ASoundFileOpenedAsPoolShowsItsWaveWindow) {
  startProgram();
  const std::string path = writeWav("road.wav", true, 8000, 0.8);
  dialogs.answer(path);
  // "Wave-Datei öffnen": "Wave-Pool".
  onModal<COpenWaveDlg>([](COpenWaveDlg* d) { click(d, 1021); });
  app->onFileOpen();
  ASSERT_FALSE(HasFatalFailure());
  QApplication::processEvents();

  const auto pools = app->waveTemplate()->getDocuments();
  ASSERT_EQ(pools.size(), 1u) << (messages.shown().empty() ? "" : messages.shown()[0].text);
  const auto windows = waveWindows();
  ASSERT_EQ(windows.size(), 1u);
  CWaveRahmen* window = windows[0];
  CWaveAnsicht* view = window->getAnsicht();
  auto* sub = qobject_cast<QMdiSubWindow*>(window->keyWindow());
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->isVisible());
  EXPECT_EQ(frame->mdiArea()->activeSubWindow(), sub);
  EXPECT_EQ(view->GetDocument(), pools[0]);
  EXPECT_EQ(sub->windowTitle().toStdString(), pools[0]->GetTitle());
  EXPECT_EQ(view->numChannels(), 2);
  EXPECT_EQ(view->sampleCount(), 6400);
  EXPECT_EQ(window->getRegelung()->width(), 61);
  EXPECT_GT(view->viewport()->width(), 200);
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;

  // The window's commands stand in the main window's menus and reach it.
  CSpectrumCommands* commands = waveCommandsOf(frame->mdiArea());
  ASSERT_NE(commands, nullptr);
  EXPECT_TRUE(commands->entriesShown());
  view->setFocus();
  ASSERT_TRUE(commands->route(57642));
  EXPECT_EQ(view->model().m_selEnd, 6399);
  EXPECT_TRUE(commands->route(40043));
  EXPECT_TRUE(view->model().m_grid1s);
  // Enter plays from the start, Esc stops.
  QApplication::setActiveWindow(frame);
  view->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_TRUE(view->isPlaying()) << (messages.shown().empty() ? "" : messages.shown().back().text);
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(view->isPlaying());
  // Zooming tells the status bar.
  window->getRegelung()->slider()->setValue(-3);
  EXPECT_EQ(frame->statusBar()->currentMessage(), QString("Anzahl Samples pro Pixel: 3"));
  grab(frame, "wave-road");
}

TEST_F(WaveRoad, ASavedPoolReopensWithItsWindowState) {
  startProgram();
  frame->config().misc.m_bRestoreViewSettings = 1;
  frame->syncDocOptions();
  const std::string wav = writeWav("state.wav", true, 8000, 2.0);
  onModal<COpenWaveDlg>([](COpenWaveDlg* d) { click(d, 1021); });
  ASSERT_NE(app->openDocumentFile(wav), nullptr);
  QApplication::processEvents();
  ASSERT_EQ(waveWindows().size(), 1u);
  CWaveAnsicht* view = waveWindows()[0]->getAnsicht();
  view->setSamplesPerPixel(13, true);
  view->setChannelMode(2);
  view->onCommand(40045);
  view->onCommand(40090);
  view->model().m_selStart = 100;
  view->model().m_selEnd = 900;
  view->scrollTo(200, 0);
  auto* doc = view->GetDocument();
  const std::string pool = (root / "state.wavp").string();
  ASSERT_TRUE(doc->OnSaveDocument(pool));
  doc->OnCloseDocument();
  QApplication::processEvents();
  ASSERT_TRUE(waveWindows().empty());

  ASSERT_NE(app->openDocumentFile(pool), nullptr);
  QApplication::processEvents();
  ASSERT_EQ(waveWindows().size(), 1u);
  CWaveRahmen* window = waveWindows()[0];
  view = window->getAnsicht();
  EXPECT_EQ(view->model().m_samplesPerPixel, 13);
  EXPECT_EQ(window->getRegelung()->slider()->value(), -13);
  EXPECT_EQ(view->model().m_channelMode, 2);
  EXPECT_TRUE(view->model().m_grid001s);
  EXPECT_FALSE(view->model().m_followPlayback);
  EXPECT_EQ(view->model().m_selStart, 100);
  EXPECT_EQ(view->model().m_selEnd, 900);
  EXPECT_EQ(view->getScrollPosition().x(), 200);
  EXPECT_EQ(view->sampleCount(), 16000);
}

// A pool opened from a WAV file as "Neuer Wave-Pool" is titled with the
// file's path. Datei > Speichern in the program's own file dialogs: the
// proposal is a file name that Enter keeps, written in the folder the
// dialog shows; the window takes that name and the file reopens.
TEST_F(WaveRoad, APoolOpenedFromAWavIsSavedUnderTheProposedNameAndReopens) {
  startProgram();
  std::filesystem::create_directories(root / "Beispiele");
  const std::string wav = writeWav("Beispiele/scale_chords.wav", false, 8000, 0.5);
  QtFileDialogService qtDialogs(false);
  qtDialogs.setDefaultFolder(folders.documents);
  ScopedFileDialogService scope(qtDialogs);
  onModal<QFileDialog>([&wav](QFileDialog* d) {
    d->selectFile(QString::fromStdString(wav));
    static_cast<QDialog*>(d)->accept();  // QFileDialog's own accept
  });
  onModal<COpenWaveDlg>([](COpenWaveDlg* d) { click(d, 1021); });
  frame->commandAction(57601)->trigger();
  QApplication::processEvents();
  ASSERT_EQ(waveWindows().size(), 1u);
  CDocument* pool = waveWindows()[0]->getAnsicht()->GetDocument();
  EXPECT_EQ(pool->GetTitle(), "Wave1 (" + wav + ")");

  QString shown;
  QStringList proposed;
  saveAsTakingTheProposedName(frame, shown, proposed);
  const std::filesystem::path saved = root / "Beispiele" / "Wave1 (scale_chords.wav).wavp";
  EXPECT_EQ(shown.toStdString(), (root / "Beispiele").string());
  EXPECT_EQ(proposed, QStringList{QString::fromStdString(saved.string())});
  EXPECT_EQ(pool->GetPathName(), saved.string());
  EXPECT_EQ(qobject_cast<QMdiSubWindow*>(waveWindows()[0]->keyWindow())->windowTitle().toStdString(),
            saved.filename().string());
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(root / "Beispiele"))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"scale_chords.wav", saved.filename().string()}));

  pool->OnCloseDocument();
  QApplication::processEvents();
  ASSERT_TRUE(waveWindows().empty());
  ASSERT_NE(app->openDocumentFile(saved.string()), nullptr);
  QApplication::processEvents();
  ASSERT_EQ(waveWindows().size(), 1u);
  EXPECT_EQ(waveWindows()[0]->getAnsicht()->sampleCount(), 4000);
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
}

// A WAV named on the command line, as a file manager starts the program,
// opened as a pool: Datei > Speichern unter shows the WAV's own folder, not
// the examples the dialogs start in, and proposes a name that saves even
// where the WAV's name is long (244 bytes): cut to fit, its ".wav)" whole.
TEST_F(WaveRoad, APoolOpenedFromTheCommandLineIsSavedBesideItsWavUnderTheProposedName) {
  useCaptureSound();
  std::filesystem::create_directories(folders.examples());
  std::filesystem::create_directories(root / "Aufnahmen");
  const std::string wav = writeWav("Aufnahmen/" + std::string(240, 'w') + ".wav", false, 8000, 0.5);
  QtFileDialogService qtDialogs(false);
  qtDialogs.setDefaultFolder(folders.examples());  // as main() does
  ScopedFileDialogService scope(qtDialogs);
  app = std::make_unique<CAnwendung>(folders);
  installWaveWindows(*app);
  onModal<COpenWaveDlg>([](COpenWaveDlg* d) { click(d, 1021); });
  ASSERT_TRUE(app->initInstance({wav}));
  frame = app->frame();
  frame->config().misc.m_bHintOff[CMiscOptions::hintWelcome] = 1;
  QApplication::processEvents();
  ASSERT_EQ(waveWindows().size(), 1u) << (messages.shown().empty() ? "" : messages.shown()[0].text);
  CDocument* pool = waveWindows()[0]->getAnsicht()->GetDocument();

  QString shown;
  QStringList proposed;
  saveAsTakingTheProposedName(frame, shown, proposed);
  const std::string name = "Wave1 (" + std::string(238, 'w') + ".wav).wavp";
  ASSERT_EQ(name.size(), 255u);
  const std::filesystem::path saved = root / "Aufnahmen" / name;
  EXPECT_EQ(shown.toStdString(), (root / "Aufnahmen").string());
  EXPECT_EQ(proposed, QStringList{QString::fromStdString(saved.string())});
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
  EXPECT_EQ(pool->GetPathName(), saved.string());
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(root / "Aufnahmen"))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{std::filesystem::path(wav).filename().string(), name}));
}

// A pool too large for the memory left, beside one that is open: the box
// says memory ran out, not that the file is damaged, and the open pool and
// its window stay as they were.
TEST_F(WaveRoad, APoolTooLargeForTheMemoryLeftIsRefusedAsSuchAndTheOpenOnesStay) {
  startProgram();
  const std::string large = (root / "gross.wavp").string();
  {
    CWaveDok doc;
    ASSERT_TRUE(doc.OnNewDocument());
    doc.m_nNumChan = 1;
    doc.m_pPool[0]->setSize(2000000);
    ASSERT_TRUE(doc.OnSaveDocument(large));
  }
  openAsPool(writeWav("offen.wav", false, 8000, 0.5));
  ASSERT_EQ(waveWindows().size(), 1u);
  CWaveRahmen* open = waveWindows()[0];
  CDocument* before = open->getAnsicht()->GetDocument();
  messages.clear();
  {
    allocfail::SizeScope noLargeBlocks(4u << 20);
    EXPECT_EQ(app->openDocumentFile(large), nullptr);
    EXPECT_GT(allocfail::sizeFailures(), 0);
  }
  QApplication::processEvents();
  ASSERT_EQ(messages.shown().size(), 1u);
  const std::string text = messages.shown()[0].text;
  EXPECT_NE(text.find("nicht genügend Arbeitsspeicher"), std::string::npos) << text;
  EXPECT_EQ(text.find("Dateiformat"), std::string::npos) << text;
  EXPECT_EQ(app->waveTemplate()->getDocuments(), std::vector<CDocument*>{before});
  ASSERT_EQ(waveWindows().size(), 1u);
  EXPECT_EQ(waveWindows()[0], open);
  EXPECT_EQ(open->getAnsicht()->sampleCount(), 4000);
  EXPECT_FALSE(before->IsModified());

  // With the memory back, it opens.
  ASSERT_NE(app->openDocumentFile(large), nullptr);
  QApplication::processEvents();
  EXPECT_EQ(waveWindows().size(), 2u);
}

}  // namespace

// F1 in the wave window and Shift+F1 on its panes show the wave window's
// pages: the control pane its own, the view the window's.
TEST_F(WaveRoad, HelpInTheWaveWindowShowsItsPages) {
  const std::filesystem::path pages = root / "program/Doc/qntSonolab-2-de";
  std::filesystem::create_directories(pages.parent_path());
  std::filesystem::copy((std::filesystem::path(QS_TEST_DATA_DIR) / "../../../../resources/help").lexically_normal(),
                        pages, std::filesystem::copy_options::recursive);
  startProgram();
  dialogs.answer(writeWav("help.wav", false, 8000, 0.5));
  onModal<COpenWaveDlg>([](COpenWaveDlg* d) { click(d, 1021); });
  app->onFileOpen();
  QApplication::processEvents();
  ASSERT_EQ(waveWindows().size(), 1u);
  CWaveRahmen* window = waveWindows()[0];
  CWaveAnsicht* view = window->getAnsicht();
  CHelpSystem* help = frame->helpSystem();
  ASSERT_NE(help, nullptr);

  QApplication::setActiveWindow(frame);
  view->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
  messages.clear();
  QTest::keyClick(view, Qt::Key_F1);
  EXPECT_TRUE(showsTopic(help->getHelpWindow(), "ref_pool_gui", pages));

  // Shift+F1: direct help, then a click on the pane.
  QAction* direct = frame->findChild<QAction*>("cmd57669");
  ASSERT_NE(direct, nullptr);
  const struct {
    QWidget* widget;
    QPoint at;
    const char* topic;
  } clicks[] = {{window->getRegelung(), QPoint(40, 4), "ref_pool_ctrlWindow"},
                {view->viewport(), QPoint(50, 50), "ref_pool_gui"}};
  for (const auto& c : clicks) {
    direct->trigger();
    QTest::mouseClick(c.widget, Qt::LeftButton, {}, c.at);
    EXPECT_TRUE(showsTopic(help->getHelpWindow(), c.topic, pages)) << c.topic;
  }
  for (const auto& m : messages.shown()) ADD_FAILURE() << m.text;
}
