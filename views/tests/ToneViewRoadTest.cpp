// The tone view as a user first sees it: a sound file made into a project
// through the program's own road, then the view switched to the keyboard
// and to the staves, each grabbed to a picture.
#include "app/tests/AppFixture.h"

#include "app/Anwendung.h"
#include "app/NewProjectDlg.h"
#include "app/ProgramImages.h"
#include "app/WelcomeDlg.h"
#include "audio/SoundServices.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/ui/SpecCreateDlg.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/panes/SpektrumWindows.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Runs the program on a folder tree of its own, makes a project from a generated wave and counts
// pixels of the tone view in two display modes. SetUp supplies the program's files.
// answerNewProject has to come before initInstance, which opens the wave and so brings up the
// dialogs it answers. The frame taken from the application afterwards is what onlyWindow searches
// for the project window.
class ToneViewRoad : public RunningProgramTest {
 protected:
  void SetUp() override {
    makeFolders("tone-view-road");
    for (const char* f : {"Sound-Demo", "Tutorial", "Filter"}) fs::create_directories(root / "program" / f);
    ASSERT_TRUE(writeProgramImages(QString::fromStdString(folders.program)));
    // lexically_normal resolves the dots without touching the disk: a data folder /a/b/c/d gives
    // /a/resources.
    const fs::path resources = (fs::path(QS_TEST_DATA_DIR) / "../../../resources").lexically_normal();
    for (const char* db : {"InstrumentDB0.cfg", "RecogProfileDB0.cfg"})
      fs::copy_file(resources / db, root / "program" / db);
    for (const char* click : {"program/Metronome1.wav", "program/MetronomeX.wav"}) writeWav(click, false, 44100, 0.05);
  }
  void TearDown() override {
    // Closed first, so the program ends with the sound services it ran with; the two settings
    // reset below live outside the fixture and would carry over to a later test.
    RunningProgramTest::closeProgram();
    docOptions().showFirstFrame = nullptr;
    replaceSoundServices(nullptr);
  }

  // The question about the sound file: a new project with the recognition
  // preset, its spectrum made with the dialog's settings.
  void answerNewProject() {
    // Each handler is set before the click that leads to its dialog, because a modal dialog would
    // otherwise wait with nothing to answer it.
    onModal<COpenWaveDlg>([](COpenWaveDlg* d) {
      onModal<CNewProjectAssistDlg>([](CNewProjectAssistDlg* a) {
        click(a, 1020);
        if (a->m_express) click(a, 1040);
        onModal<CSpecCreateDlg>([](CSpecCreateDlg* s) { click(s, IDOK); });
        click(a, IDOK);
      });
      click(d, 1020);
    });
  }

  CSpektrumRahmen* onlyWindow() const {
    CSpektrumRahmen* found = nullptr;
    for (QMdiSubWindow* s : frame->mdiArea()->subWindowList())
      if (auto* w = qobject_cast<CSpektrumRahmen*>(s->widget())) {
        // A second project window gives null, just as none does, so callers never get an arbitrary
        // one.
        if (found) return nullptr;
        found = w;
      }
    return found;
  }
};

// Alpha is forced to opaque on both sides, so only red, green and blue count: 0x00FFFFC8 and
// 0xFFFFFFC8 match.
int countPixels(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) | 0xFF000000u) == (colour | 0xFF000000u);
  return n;
}

TEST_F(ToneViewRoad, KeyboardAndStavesOfANewProjectAreDrawn) {
  answerNewProject();
  useCaptureSound();
  app = std::make_unique<CAnwendung>(folders);
  installSpektrumWindows(*app);
  ASSERT_TRUE(app->initInstance({writeWav("a440.wav", false, 8000, 1.0)}));
  frame = app->frame();
  QApplication::processEvents();
  // An ASSERT that fails inside a helper or handler only leaves that function, so the test has to
  // stop here itself.
  ASSERT_FALSE(HasFatalFailure());
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr) << (messages.shown().empty() ? "" : messages.shown()[0].text);
  CSpektrumAnsicht* view = window->getAnsicht();
  window->keyWindow()->resize(900, 700);
  QApplication::processEvents();

  struct Mode {
    int command;
    const char* picture;
    int background;
  };
  const Mode modes[] = {{40018, "tone-view-keyboard", 0}, {40019, "tone-view-staves", 1}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.picture);
    view->setFocus();
    frame->commandAction(m.command)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(view->model().m_viewMode, 1);
    EXPECT_EQ(view->model().m_toneBackground, m.background);
    // Middle C in the middle of the view.
    const int keyTop = (108 - 60) * view->model().getToneKeyHeight();
    // Rows run down from note 108, so middle C, note 60, starts 48 rows below the top. With rows
    // of 10 pixels and a view 600 high, 480 - 300 scrolls to 180.
    view->verticalScrollBar()->setValue(std::max(0, keyTop - view->viewport()->height() / 2));
    QApplication::processEvents();
    const QImage picture = view->viewport()->grab().toImage();
    grab(view->viewport(), m.picture);
    EXPECT_TRUE(fs::exists(fs::path(QS_TEST_OUT_DIR) / (std::string(m.picture) + ".png")));
    const int middleC = countPixels(picture, qRgb(255, 255, 200));
    const int blackKeys = countPixels(picture, qRgb(230, 230, 230));
    if (m.background == 0) {
      EXPECT_GT(middleC, 0) << "middle C's key";
      EXPECT_GT(blackKeys, 0) << "black keys and separators";
    } else {
      EXPECT_EQ(middleC, 0) << "no keyboard behind the staves";
      int dark = 0;
      // Staff lines run across the view, so one pixel column is enough; the check below needs at
      // least five dark pixels, as many as a staff has lines.
      for (int y = 0; y < picture.height(); ++y) dark += qGray(picture.pixel(20, y)) < 128;
      EXPECT_GT(dark, 4) << "staff lines across the view";
    }
  }
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
}

}  // namespace
