/*
 * Drives the assistant's step window through a real controller and checks what its pages, buttons,
 * links and step circles do. The fixture copies images into a temporary folder and puts callbacks
 * in place of the environment and the view services; many of them append a line to calls. A test
 * acts on the window and then compares that list, the step now shown or the messages asked. The
 * view services outlast a single test, so they are set anew before it and emptied after it. Moving
 * to another step can replace the window, which is why tests fetch it again.
 */
#include "app/AssistCtrl.h"
#include "app/AssistPages.h"
#include "app/AssistWnd.h"
#include "app/HelpWnd.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

// Needs only to differ from null; the callbacks below ignore the view they are given.
CSpektrumAnsicht* fakeView() { return reinterpret_cast<CSpektrumAnsicht*>(uintptr_t(0x4000)); }

// A program folder with the assistant's images and symbols; a spy in place
// of the view, its document and its frame.
class AssistWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir dir(folder.path());
    dir.mkpath("Images");
    dir.mkpath("Symbols");
    const QDir src(QS_IMAGES_DIR);
    for (const QString& f : src.entryList({"Image*.png"})) QFile::copy(src.filePath(f), dir.filePath("Images/" + f));
    for (const char* f : {"poolButtonsAssist.png", "buttonMetrTempoCurve.png"})
      QFile::copy(src.filePath(f), dir.filePath(QString("Symbols/") + f));
    ctrl = std::make_unique<CAssistCtrl>(dir.filePath("Images").toStdString());
    CAssistEnvironment env;
    env.screens = [] { return std::vector<CAssistScreen>{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}}; };
    env.clientArea = [] { return QRect(100, 150, 1200, 700); };
    env.soundOptions = [this] { calls.push_back("sound"); };
    env.showHelpTopic = [this](const std::string& t, int mode) { calls.push_back("help " + t + " " + std::to_string(mode)); };
    env.closeHintOff = &hintOff;
    env.closeDialog = [this](int& dontShow) {
      ++closeAsked;
      dontShow = closeTick;
      return closeOk;
    };
    ctrl->setEnvironment(env);
    // Emptied before it is filled, so a service not set here stays unset instead of keeping an
    // earlier value.
    CAssistViewServices& s = assistViewServices();
    s = {};
    s.runCommand = [this](CSpektrumAnsicht*, int id) {
      calls.push_back("cmd " + std::to_string(id));
      // The two toggles act out the view's state, so that tempoCurveShown and metronomeOn answer
      // as they would after the command.
      if (id == 40039) tempoCurve = !tempoCurve;
      if (id == 40088) metronome = !metronome;
    };
    s.setToneViewMode = [this](CSpektrumAnsicht*, int staff) { calls.push_back("mode " + std::to_string(staff)); };
    s.showZoomSliders = [this](CSpektrumAnsicht*) { calls.push_back("zoom"); };
    s.configureVoice = [this](CSpektrumAnsicht*, int v, int m) {
      calls.push_back("voice " + std::to_string(v) + " " + std::to_string(m));
    };
    s.tempoCurveShown = [this](CSpektrumAnsicht*) { return tempoCurve; };
    s.metronomeOn = [this](CSpektrumAnsicht*) { return metronome; };
    s.preparePostProcessing = [this](CSpektrumAnsicht*, int p) { calls.push_back("prepare " + std::to_string(p)); };
    s.newToneProperties = [this](CSpektrumAnsicht*) { calls.push_back("newTone"); };
    s.firstVoiceColor = [](CSpektrumAnsicht*) { return std::optional<COLORREF>(0x00FF00); };
    s.storeStep = [this](CSpektrumAnsicht*, int sc, int ex, int st) {
      calls.push_back("store " + std::to_string(sc) + " " + std::to_string(ex) + " " + std::to_string(st));
    };
    s.clearShown = [this](CSpektrumAnsicht*) { calls.push_back("cleared"); };
    s.showPane2 = [this](CSpektrumAnsicht*, bool show) { calls.push_back(show ? "pane2 on" : "pane2 off"); };
  }
  void TearDown() override {
    // The controller goes first, while the services it may call on closing its window are still
    // set. They are emptied next, because their callbacks hold a pointer to this fixture.
    ctrl.reset();
    assistViewServices() = {};
  }

  // Steps 0 to 2 create a project and get no view; later ones get the fake one. Use the returned
  // window only until the next show, which may replace it.
  CAssistWnd* show(int script, int express, int step) {
    ctrl->showStep(script, express, step, step > 2 ? fakeView() : nullptr);
    return ctrl->getWnd();
  }
  CAssistStep shown() const { return *ctrl->shownStep(); }

  QTemporaryDir folder;
  std::unique_ptr<CAssistCtrl> ctrl;
  std::vector<std::string> calls;
  bool tempoCurve = false, metronome = false;
  int hintOff = 0, closeAsked = 0, closeTick = 0;
  bool closeOk = true;
  // Declared before scoped, which refers to it, so that scoped is destroyed first.
  ScriptedMessageService messages;
  ScopedMessageService scoped{messages};
};

bool underlined(QWidget* w) { return w && w->font().underline(); }

}  // namespace

TEST_F(AssistWndTest, EveryPageBuildsWithItsControlsAndIsGrabbed) {
  const QString out = QString(QS_TEST_OUT_DIR) + "/assistant";
  QDir().mkpath(out);
  int pages = 0;
  for (int script = 0; script < 4; ++script)
    for (int step = 0; step < ctrl->stepCount(script); ++step) {
      // The first five steps are looked at once, with script 0. That leaves 16 pages from script 0
      // and 13 - 5 = 8, 14 - 5 = 9 and 17 - 5 = 12 from the others, the 45 expected at the end.
      if (step < 5 && script > 0) continue;
      CAssistWnd* w = show(script, 0, step);
      ASSERT_TRUE(w);
      const CAssistPage* page = assistPage(w->templateId());
      ASSERT_TRUE(page) << w->templateId();
      ++pages;
      SCOPED_TRACE(w->templateId());
      EXPECT_EQ(static_cast<QLabel*>(w->control(assistHeadingId))->text().toStdString(),
                "Schritt " + std::to_string(step + 1) + ": " + ctrl->getStepName(script, step));
      EXPECT_EQ(w->height(), CAssistWnd::fromUnits(0, 0, 196, page->height).height());
      QWidget* heading = w->control(assistHeadingId);
      EXPECT_LE(QFontMetrics(heading->font()).horizontalAdvance(static_cast<QLabel*>(heading)->text()),
                heading->width());
      for (const CAssistControl& c : page->controls)
        if (c.id) {
          EXPECT_TRUE(w->control(c.id)) << c.id;
        }
      // Each command button sits at its placeholder.
      ASSERT_EQ(w->pool().buttons().size(), page->buttons.size());
      // Each pair in the page table holds the placeholder control's id first and the button's id
      // second. Button ids count from 1, bitmap numbers from 0.
      for (size_t i = 0; i < page->buttons.size(); ++i) {
        const auto& b = w->pool().buttons()[i];
        EXPECT_EQ(b.id, page->buttons[i].second);
        EXPECT_EQ(b.bitmapNumber, b.id - 1);
        EXPECT_EQ(QPoint(b.x, b.y), w->control(page->buttons[i].first)->pos());
      }
      // The page's texts end above the separator over the buttons.
      const int separator = CAssistWnd::fromUnits(0, page->height - 29, 0, 0).y();
      for (const CAssistControl& c : page->controls)
        if (QWidget* ctl = c.id ? w->control(c.id) : nullptr) {
          EXPECT_LE(ctl->geometry().bottom(), separator) << c.id;
        }
      for (QLabel* l : w->findChildren<QLabel*>())
        if (l->objectName().isEmpty()) {
          EXPECT_LE(l->geometry().bottom(), separator) << l->text().toStdString();
        }
      for (int id : page->links) {
        EXPECT_TRUE(underlined(w->control(id))) << id;
        EXPECT_GE(w->control(id)->width(), w->control(id)->sizeHint().width()) << id;
      }
      for (int id : page->bold) EXPECT_EQ(w->control(id)->font().weight(), QFont::Bold) << id;
      const auto& colours = w->ctrlColors();
      for (int id : page->red) {
        // ids and textColors run in parallel: the position found in one is the index into the
        // other. The assertion stops the test before a missing id could be used as an index.
        auto it = std::find(colours.ids().begin(), colours.ids().end(), id);
        ASSERT_NE(it, colours.ids().end()) << id;
        EXPECT_EQ(colours.textColors()[size_t(it - colours.ids().begin())], CAssistWnd::red);
      }
      // XXX in a page's text stands for a part filled in at run time, so it must be gone from the
      // label. The control is looked up only if its text holds XXX.
      for (const CAssistControl& c : page->controls)
        EXPECT_FALSE(c.text.find("XXX") != std::string::npos &&
                     static_cast<QLabel*>(w->control(c.id))->text().contains("XXX"));
      EXPECT_TRUE(w->grab().save(out + QString("/page%1.png").arg(w->templateId())));
    }
  EXPECT_EQ(pages, 45);
  EXPECT_TRUE(ctrl->getWnd()->pool().isInitialised());
}

TEST_F(AssistWndTest, ModeDependentControls) {
  // In normal mode 2000 is hidden and 2001 moves up into its place, so no gap is left.
  CAssistWnd* w = show(0, 0, 0);
  EXPECT_TRUE(w->control(2000)->isHidden());
  EXPECT_EQ(w->control(2001)->y(), w->control(2000)->y());
  w = show(0, 1, 0);
  EXPECT_FALSE(w->control(2000)->isHidden());

  w = show(2, 0, 1);
  EXPECT_TRUE(static_cast<QLabel*>(w->control(2001))->text().contains("\"Midi-Erkennung, Ton für Ton\""));
  w = show(1, 1, 2);
  for (int id : {2000, 2002, 2003, 2004, 2005}) EXPECT_TRUE(w->control(id)->isHidden()) << id;
  EXPECT_EQ(w->control(2001)->y(), CAssistWnd::fromUnits(0, 80, 0, 0).y());
  EXPECT_EQ(w->control(2001)->y(), w->control(2000)->y());
  EXPECT_TRUE(w->windowTitle().endsWith(" (Expressmodus)"));

  w = show(2, 0, 12);
  EXPECT_TRUE(static_cast<QLabel*>(w->control(2011))->text().contains("Notenerkennung, Ton für Ton"));

  w = show(3, 0, 12);
  EXPECT_TRUE(w->control(2022)->isHidden());
  w = show(3, 1, 12);
  EXPECT_FALSE(w->control(2022)->isHidden());
  QTest::mouseClick(static_cast<QPushButton*>(w->control(2022)), Qt::LeftButton);
  EXPECT_EQ(shown(), (CAssistStep{3, 0, 12, fakeView()}));
  // The list was not cleared in this test, so it also shows that the show calls above recorded
  // nothing. Leaving express mode switches the pane on first and then stores the step with mode 0.
  EXPECT_EQ(calls, (std::vector<std::string>{"pane2 on", "store 3 0 12"}));
}

TEST_F(AssistWndTest, EachButtonRunsItsViewCommand) {
  // Maps each button number to the line its callback records. 1 and 2 set the view mode and 26
  // shows the zoom sliders; the others run a command by id.
  const std::map<int, std::string> expected = {
      {1, "mode 0"},    {2, "mode 1"},    {3, "cmd 40065"},  {4, "cmd 40072"},  {5, "cmd 40073"},
      {6, "cmd 40074"}, {7, "cmd 40076"}, {8, "cmd 40075"},  {9, "cmd 40024"},  {10, "cmd 40158"},
      {11, "cmd 40159"}, {12, "cmd 40122"}, {13, "cmd 40060"}, {14, "cmd 40077"}, {15, "cmd 40079"},
      {16, "cmd 40081"}, {17, "cmd 40137"}, {18, "cmd 40004"}, {19, "cmd 40064"}, {20, "cmd 40061"},
      {21, "cmd 40127"}, {22, "cmd 40128"}, {23, "cmd 40083"}, {24, "cmd 40084"}, {25, "cmd 40005"},
      {26, "zoom"},      {27, "cmd 40067"}, {28, "cmd 40125"}, {29, "cmd 40062"}, {30, "cmd 40080"},
      {31, "cmd 40160"}, {32, "cmd 40126"}};
  CAssistWnd* w = show(0, 0, 3);
  for (const auto& [n, call] : expected) {
    calls.clear();
    w->onButtonPoolCommand(n);
    EXPECT_EQ(calls, std::vector<std::string>{call}) << n;
  }
  // A real click on the first button of page 505.
  calls.clear();
  const auto& b = w->pool().buttons()[0];
  // The click goes to the window itself, 5 pixels inside the button's corner, as the pool's
  // buttons are found by position.
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(b.x + 5, b.y + 5));
  EXPECT_EQ(calls, std::vector<std::string>{"mode 0"});
  // Shift+F1 on a button: the help of the command it runs.
  EXPECT_EQ(w->helpCommandAt(QPoint(b.x + 5, b.y + 5)), 40701u);
  EXPECT_EQ(w->helpCommandAt(QPoint(1, 1)), 0u);
  EXPECT_EQ(w->helpData(), 0x20000ul + 505);
  // While a button is held down, helpData names that button's command, 0x10000 plus 40701;
  // otherwise it names the page, 0x20000 plus template 505.
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(b.x + 5, b.y + 5));
  EXPECT_EQ(w->helpData(), 0x10000ul + 40701);
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(1, 1));
  for (unsigned n = 1; n <= 32; ++n) EXPECT_NE(CHelpSystem::topicOf(0x10000 + 40700 + n, false), "") << n;
  // Without a view, nothing.
  calls.clear();
  // Step 1 has no view, so the same button number that ran a command above must record nothing.
  show(0, 0, 1)->onButtonPoolCommand(4);
  EXPECT_TRUE(calls.empty());
}

TEST_F(AssistWndTest, PushButtonsAndLinks) {
  // Metronome on, tempo curve off: the curve goes on, the metronome stays.
  metronome = true;
  CAssistWnd* w = show(0, 0, 7);
  // It shows only its symbol: a screen reader still names it.
  EXPECT_EQ(w->control(2000)->accessibleName().toStdString(), "Tempokurve und Metronom");
  // One button serves two toggles. With the curve off and the metronome on, only 40039 is sent,
  // since sending 40088 too would switch the metronome off. Now both are on, so the second click
  // sends both commands and switches both off.
  QTest::mouseClick(static_cast<QPushButton*>(w->control(2000)), Qt::LeftButton);
  EXPECT_EQ(calls, std::vector<std::string>{"cmd 40039"});
  EXPECT_TRUE(tempoCurve && metronome);
  calls.clear();
  QTest::mouseClick(static_cast<QPushButton*>(w->control(2000)), Qt::LeftButton);
  EXPECT_EQ(calls, (std::vector<std::string>{"cmd 40039", "cmd 40088"}));
  calls.clear();
  QTest::mouseClick(static_cast<QPushButton*>(w->control(2010)), Qt::LeftButton);
  EXPECT_EQ(calls, std::vector<std::string>{"sound"});

  calls.clear();
  w = show(0, 0, 13);
  QTest::mouseClick(static_cast<QPushButton*>(w->control(2014)), Qt::LeftButton);
  QTest::mouseClick(static_cast<QPushButton*>(w->control(2015)), Qt::LeftButton);
  w->onLinkClicked(2050);
  EXPECT_EQ(calls, (std::vector<std::string>{"prepare 1", "prepare 0", "help tut_toneCognMelBass 1"}));

  calls.clear();
  w = show(2, 0, 12);
  w->onLinkClicked(2001);
  w->onLinkClicked(2012);
  EXPECT_EQ(calls, (std::vector<std::string>{"voice 0 -2", "help tut-recog 0"}));

  show(1, 0, 5)->onLinkClicked(2000);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text,
            "Dies ist nur ein Bild. Verwenden Sie den echten Profilwahlschalter (linker Fensterbereich).");

  show(0, 0, 11)->onLinkClicked(2007);
  EXPECT_EQ(shown(), (CAssistStep{0, 0, 15, fakeView()}));
  show(2, 0, 6)->onLinkClicked(2010);
  EXPECT_EQ(shown(), (CAssistStep{2, 0, 10, fakeView()}));
}

TEST_F(AssistWndTest, StepCirclesAndNavigation) {
  // Circle 2 in an open project.
  CAssistWnd* w = show(0, 0, 5);
  // The link id is the step's index counted from 0: id 1 is step 1, a creation step. The refusal
  // leaves the same window in place.
  w->onLinkClicked(1);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, "Dieser Schritt ist nachträglich nicht mehr erreichbar.");
  EXPECT_EQ(ctrl->getWnd(), w);

  // Circle 5 in express mode of script 1: No keeps all, Yes leaves express mode.
  messages.clear();
  w = show(1, 1, 3);
  // The answer has to be set before the click, because the question is asked and answered inside
  // onLinkClicked. Step 5 is not in script 1's express list, hence the question.
  messages.answer(IDNO);
  w->onLinkClicked(4 + 1);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_NE(messages.shown()[0].text.find("Expressmodus des Assistenten nicht verfügbar"), std::string::npos);
  EXPECT_EQ(ctrl->getWnd(), w);
  messages.answer(IDYES);
  w->onLinkClicked(5);
  EXPECT_EQ(shown(), (CAssistStep{1, 0, 5, fakeView()}));

  // Another script keeps the step when it has it, else step 3.
  for (auto [from, to, expectStep] : {std::tuple{15, 1, 3}, {7, 1, 7}, {16, 2, 3}}) {
    w = show(from == 16 ? 3 : 0, 0, from);
    auto* box = static_cast<QComboBox*>(w->control(assistScriptBoxId));
    box->setCurrentIndex(to);
    // The test passes the choice on itself, as it calls the window's command handler right after
    // setting the index.
    w->onCommand(assistScriptBoxId);
    EXPECT_EQ(shown().script, to);
    EXPECT_EQ(shown().step, expectStep) << from;
  }

  for (int s = 0; s < 4; ++s) {
    w = show(s, 0, 3);
    // Step 3 is the first that can be reached again, so Back is off there although steps 0 to 2
    // exist.
    EXPECT_FALSE(w->control(assistBackId)->isEnabled()) << s;
    EXPECT_TRUE(w->control(assistNextId)->isEnabled()) << s;
    w = show(s, 0, ctrl->stepCount(s) - 1);
    EXPECT_TRUE(w->control(assistBackId)->isEnabled()) << s;
    EXPECT_FALSE(w->control(assistNextId)->isEnabled()) << s;
  }
  // The loop above ended on script 3's last step 16, so Back leads to 15.
  QTest::mouseClick(static_cast<QPushButton*>(ctrl->getWnd()->control(assistBackId)), Qt::LeftButton);
  EXPECT_EQ(shown().step, 15);
  // Back in express mode skips what express mode lacks.
  w = show(1, 1, 7);
  QTest::mouseClick(static_cast<QPushButton*>(w->control(assistBackId)), Qt::LeftButton);
  EXPECT_EQ(shown().step, 4);
}

TEST_F(AssistWndTest, StepStripFactors) {
  // Client 294 pixels wide, the strip anchor at x 15 and 16 pixels high.
  CAssistWnd* w = show(1, 0, 3);  // 13 steps: stepX 20, d round(16) = 16
  ASSERT_EQ(w->stepRects().size(), 13u);
  // The first circle starts at the anchor's x 15 and is 16 wide, to 31; the second starts one
  // stepX later, at 35. With 17 steps the last starts at 255 and, 13 wide, ends at 268, inside the
  // 294 pixels.
  EXPECT_EQ(w->stepRects()[0], CRect(15, 70, 31, 86));
  EXPECT_EQ(w->stepRects()[1].left, 35);
  w = show(3, 0, 3);  // 17 steps: stepX 15, d round(15 / 1.15) = 13
  ASSERT_EQ(w->stepRects().size(), 17u);
  EXPECT_EQ(w->stepRects()[0], CRect(15, 70, 28, 83));
  EXPECT_EQ(w->stepRects()[16].left, 15 + 16 * 15);
  EXPECT_EQ(w->tooltips()->textAt(w, 16, 71), "Schritt 1: Wave-Datei auswählen");
}

TEST_F(AssistWndTest, MissingImagesDrawNothing) {
  // A second controller whose image folder does not exist. The window must still open, and the
  // middle of the logo and of control 2011 must show the plain background colour.
  CAssistCtrl bare((folder.path() + "/nowhere/Images").toStdString());
  bare.showStep(0, 0, 6, fakeView());
  CAssistWnd* w = bare.getWnd();
  ASSERT_TRUE(w);
  const QImage shot = w->grab().toImage();
  const QRect logo = w->control(assistLogoId)->geometry();
  const QRect bar = w->control(2011)->geometry();
  EXPECT_EQ(shot.pixelColor(logo.center()), QColor(235, 243, 251));
  EXPECT_EQ(shot.pixelColor(bar.center()), QColor(235, 243, 251));
}

TEST_F(AssistWndTest, ClosingAsksOnceUnlessSwitchedOff) {
  // Three rounds: a refused close keeps the window and records nothing; an accepted one with the
  // box ticked sets hintOff and records cleared; after that the window closes without asking, so
  // closeAsked stays at 2.
  closeOk = false;
  show(0, 0, 4)->reject();
  EXPECT_EQ(closeAsked, 1);
  EXPECT_TRUE(ctrl->getWnd());
  closeOk = true;
  closeTick = 1;
  ctrl->getWnd()->reject();
  EXPECT_EQ(closeAsked, 2);
  EXPECT_FALSE(ctrl->getWnd());
  EXPECT_EQ(hintOff, 1);
  EXPECT_EQ(calls, std::vector<std::string>{"cleared"});
  show(0, 0, 4)->reject();
  EXPECT_EQ(closeAsked, 2);
  EXPECT_FALSE(ctrl->getWnd());
}

// The script box keeps its 112 units: a title longer than that is cut, in
// the list too, and shown whole as its tooltip.
TEST_F(AssistWndTest, TheScriptBoxCutsLongTitlesToItsWidth) {
  const QFont original = QApplication::font();
  // 0 keeps the font as it is; 14 points is meant to make long titles too wide.
  for (int pointSize : {0, 14}) {
    QFont big = original;
    if (pointSize) big.setPointSize(pointSize);
    QApplication::setFont(big);
    CAssistWnd* w = show(2, 0, 3);
    auto* box = static_cast<QComboBox*>(w->control(assistScriptBoxId));
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    // The width the style leaves for text, without the arrow and frame, which is what a title has
    // to fit into.
    const int room = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box).width();
    int cut = 0;
    for (int s = 0; s < CAssistCtrl::scriptCount; ++s) {
      const QString full = QString::fromStdString(ctrl->scriptTitle(s));
      const QString text = box->itemText(s);
      EXPECT_LE(box->fontMetrics().horizontalAdvance(text), room) << s;
      EXPECT_EQ(box->itemData(s, Qt::ToolTipRole).toString(), full);
      // A title that fits must stand unchanged; the others are counted, so that the large font is
      // shown to have cut at least one.
      if (box->fontMetrics().horizontalAdvance(full) <= room) {
        EXPECT_EQ(text, full);
      } else {
        ++cut;
      }
    }
    EXPECT_EQ(box->currentIndex(), 2);
    if (pointSize) {
      EXPECT_GT(cut, 0) << "a large font cuts the long titles";
    }
  }
  // The font belongs to the whole application, so it is put back for the tests that follow.
  QApplication::setFont(original);
}
