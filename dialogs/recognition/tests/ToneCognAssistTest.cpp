/*
 * Checks the step-by-step assistant of CToneCognDlg: its page tables, its step window and the
 * blinking frame that points at controls of the dialog. Hovering a hot word in the step window
 * passes a CToneCognAssistStepId to the dialog, which brings up the page of that voice type and
 * marks the control over the following ticks. Going to another step builds a new window and
 * deletes the old one later, so pointers from wnd() must be fetched again. The fixture fills the
 * global assistant environment and ticks by hand, which puts cursor state and blink phase under
 * the test's control.
 */
#include "analysis/ui/AccompHarmRhythmControl.h"
#include "analysis/ui/BassBeatAreaControl.h"
#include "analysis/ui/PitchAreaControl.h"
#include "dialogs/recognition/ToneCognAssist.h"
#include "dialogs/recognition/ToneCognDlg.h"
#include "dialogs/recognition/ToneCognPages.h"
#include "dialogs/recognition/tests/CognTestHost.h"
#include "framework/ui/tests/DialogTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>

namespace {

using Id = CToneCognAssistStepId;

// Objects given to deleteLater() wait for the event loop. Sending the DeferredDelete events here
// destroys them at a point the test chooses, so it can look at a window before and after.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

struct CognAssistTest : ::testing::Test {
  CognTestHost host;
  std::unique_ptr<CToneCognDlg> dlg;
  // Empty means that the cursor cannot be read, a third state beside inside and outside.
  std::optional<bool> cursorInside = false;
  bool layoutOption = true;

  void SetUp() override {
    CToneCognDlg::resetRemembered();
    CToneCognAssistSteps::resetSharedPosition();
    // The environment is global and some of its lambdas capture this fixture, so TearDown has to
    // clear it before the fixture dies.
    CToneCognAssistEnvironment& env = toneCognAssistEnvironment();
    env = {};
    env.imageFolder = [] { return std::string(QS_IMAGES_DIR); };
    env.previewLayout = [this] { return layoutOption; };
    env.cursorInside = [this](const CToneCognAssistStepWnd&) { return cursorInside; };
    env.background = [](int w, int h) {
      QPixmap p(w, h);
      p.fill(QColor(235, 243, 251));
      return p;
    };
  }
  void TearDown() override {
    // The dialog and the windows waiting for deletion go first, while the environment they may
    // still call is in place.
    dlg.reset();
    flushDeletes();
    toneCognAssistEnvironment() = {};
  }

  CToneCognDlg& open(int variant = -1, bool guided = false) {
    CToneCognDlgConf conf;
    conf.m_bExtended = 1;
    dlg = std::make_unique<CToneCognDlg>(host, -1, CToneCognParam(), conf);
    dlg->m_nAssistStep = variant;
    dlg->m_bOpenAssistant = guided;
    // Leaves room on the left, where the step window is placed.
    dlg->move(700, 120);
    dlg->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    // The test ticks the blink itself.
    for (QTimer* t : dlg->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) t->stop();
    // On a slow machine the timer may have ticked while the window was
    // exposed: every test starts from the off phase.
    if (highlight().blinkOn()) dlg->assistTick();
    return *dlg;
  }
  // assistSteps() becomes null when the dialog closes, so this and wnd() need an open dialog.
  CToneCognAssistSteps& steps() { return *dlg->assistSteps(); }
  CToneCognAssistStepWnd* wnd() { return dlg->assistSteps()->wnd(); }
  CToneCognAssistHighlight& highlight() { return *dlg->assistHighlight(); }
  // Ticks until the step shows in its on phase.
  void showStep(Id id) {
    // Four ticks suffice from either phase. Starting from off it takes three: on with the old
    // step, off with the new one taking over, on again. The ASSERT below leaves just this helper;
    // the calling test goes on.
    dlg->setCurrentStep(id);
    for (int i = 0; i < 4 && !(highlight().shown() == id && highlight().blinkOn()); ++i) dlg->assistTick();
    ASSERT_TRUE(highlight().shown() == id && highlight().blinkOn());
  }
  CToneCognPage* activePage() { return qobject_cast<CToneCognPage*>(dlg->sheet()->currentWidget()); }
};

// Gives holder coordinates, because the frame is a child of the holder and its geometry is
// compared with these rectangles.
QRect rectIn(QWidget* c, QWidget* holder) { return QRect(c->mapTo(holder, QPoint(0, 0)), c->size()); }

// ---- The lists and their pages -------------------------------------------------

TEST(CognAssistPages, EachListHasItsStepsWithTheirHotWordsHintsAndPictures) {
  // The vectors have one entry per step. A step without pictures has no key in the map and counts
  // as an empty list.
  struct List {
    int variant, base;
    std::vector<const char*> titles;
    std::vector<int> hot, green;
    std::map<int, std::vector<std::string>> pictures;
    std::set<int> noCollapse;
  };
  const std::vector<List> lists = {
      {-1, 600,
       {"Einführung", "Vorschau", "Melodie (zunächst grob)", "Ensemble", "Bass", "Begleitung (1)", "Begleitung (2)",
        "Melodie (Feineinstellung)", "Abschluss"},
       {1, 3, 3, 1, 5, 7, 2, 3, 1},
       {0, 0, 0, 0, 0, 0, 0, 0, 0},
       {{4, {"ImageToneCognAssistBass0.png"}}},
       {}},
      {0, 620,
       {"Einführung", "Vorschau", "Melodie (1)", "Melodie (2)", "Ensemble", "Bass (1)", "Bass (2)", "Begleitung (1)",
        "Begleitung (2)", "Begleitung (3)", "Melodie (3)", "Abschluss"},
       {1, 3, 2, 3, 1, 4, 3, 6, 2, 0, 1, 1},
       {1, 0, 2, 4, 2, 10, 8, 4, 13, 10, 1, 0},
       {{2, {"ImageToneCognAssistQs0Mel0.png"}},
        {5, {"ImageToneCognAssistQs0Bass0.png", "ImageToneCognAssistQs0Bass1.png"}},
        {6, {"ImageToneCognAssistQs0Bass2.png"}},
        {9, {"ImageToneCognAssistQs0Acc0.png"}}},
       {9}},
      {1, 640,
       {"Einführung", "Vorschau", "Melodie (zunächst grob)", "Ensemble", "Bass", "Begleitung (1)", "Begleitung (2)",
        "Begleitung (3)", "Melodie (Feineinstellung)", "Abschluss"},
       {1, 3, 3, 1, 6, 5, 0, 0, 2, 1},
       {1, 0, 3, 2, 6, 2, 13, 12, 2, 0},
       {{4, {"ImageToneCognAssistQs1Bass0.png"}},
        {6, {"ImageToneCognAssistQs1Acc0.png"}},
        {7, {"ImageToneCognAssistQs1Acc1.png"}}},
       {6, 7}},
  };
  for (const List& l : lists) {
    ASSERT_EQ(toneCognAssistStepCount(l.variant), static_cast<int>(l.titles.size()));
    for (int s = 0; s < static_cast<int>(l.titles.size()); ++s) {
      SCOPED_TRACE(::testing::Message() << "variant " << l.variant << " step " << s);
      const CToneCognAssistPage* p = toneCognAssistPage(l.variant, s);
      ASSERT_NE(p, nullptr);
      // Template ids run on from the base: step 11 of variant 0 is 620 + 11 = 631.
      EXPECT_EQ(p->templateId, l.base + s);
      EXPECT_EQ(toneCognAssistTemplate(l.variant, s), l.base + s);
      EXPECT_EQ(p->title, l.titles[size_t(s)]);
      // Each hot word of the table is a word of the text, once.
      std::vector<int> words;
      for (const CToneCognAssistBlock& b : p->blocks)
        for (const CToneCognAssistRun& r : b.runs)
          if (r.id) words.push_back(r.id);
      // The ids found in the text must match the table in number and order: the first word is
      // 2000, the next 2001. A word that occurs twice would make the counts differ.
      ASSERT_EQ(static_cast<int>(p->hotWords.size()), l.hot[size_t(s)]);
      ASSERT_EQ(words.size(), p->hotWords.size());
      for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(words[i], 2000 + int(i));
        EXPECT_EQ(p->hotWords[i].first, 2000 + int(i));
        // Kind 6 is exempt from both voice checks below, since it exists with a voice and without
        // one: {6, -1} is a control of the dialog, {6, 2} one of a page.
        const Id t = p->hotWords[i].second;
        EXPECT_TRUE(t.m_nKind >= 1 && t.m_nKind <= 20) << t.m_nKind;
        // The dialog's own controls have no voice; the pages' have one.
        if (t.m_nKind <= 5) {
          EXPECT_EQ(t.m_nVoiceType, -1);
        } else if (t.m_nKind > 6) {
          EXPECT_TRUE(t.m_nVoiceType >= 0 && t.m_nVoiceType <= 2);
        }
      }
      EXPECT_EQ(static_cast<int>(p->green.size()), l.green[size_t(s)]);
      for (size_t i = 0; i < p->green.size(); ++i) EXPECT_EQ(p->green[i], 3000 + int(i));
      std::vector<std::string> files;
      for (const auto& [id, file] : p->pictures) {
        EXPECT_EQ(id, 2500 + int(files.size()));
        EXPECT_TRUE(QFileInfo::exists(QString(QS_IMAGES_DIR "/") + QString::fromStdString(file))) << file;
        files.push_back(file);
      }
      const auto it = l.pictures.find(s);
      EXPECT_EQ(files, it == l.pictures.end() ? std::vector<std::string>{} : it->second);
      EXPECT_EQ(p->autoCollapse, l.noCollapse.count(s) == 0);
    }
  }
  // An unknown variant has 0 steps. The first list has steps 0 to 8, so 9 is one past its end and
  // gives null.
  EXPECT_EQ(toneCognAssistStepCount(2), 0);
  EXPECT_EQ(toneCognAssistPage(-1, 9), nullptr);
}

// Every page as a window: its words where they can be read, its hot words
// framed in red apart from each other, its hints green; grabbed to a PNG.
TEST_F(CognAssistTest, EveryPageBuildsAndIsGrabbed) {
  const QDir out(QString(QS_TEST_OUT_DIR) + "/cognassist");
  QDir().mkpath(out.path());
  for (int variant : {-1, 0, 1}) {
    // The list also works without a dialog, so the pages can be built on their own.
    CToneCognAssistSteps list(nullptr, variant);
    for (int s = 0; s < list.stepCount(); ++s) {
      SCOPED_TRACE(::testing::Message() << "variant " << variant << " step " << s);
      list.gotoStep(s);
      CToneCognAssistStepWnd* w = list.wnd();
      ASSERT_NE(w, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
      EXPECT_EQ(w->windowTitle(), "Assistent ganzheitliche Tonerkennung");
      EXPECT_EQ(dlgtest::ctl<QLabel>(w, 1020)->text(),
                QString("Schritt %1: %2").arg(s + 1).arg(QString::fromStdString(list.title(s))));
      // Back is 1000 and next is 1001; each is disabled at its end of the list.
      EXPECT_EQ(dlgtest::ctl(w, 1000)->isEnabled(), s > 0);
      EXPECT_EQ(dlgtest::ctl(w, 1001)->isEnabled(), s < list.stepCount() - 1);
      EXPECT_EQ(static_cast<int>(w->stepRects().size()), list.stepCount());
      EXPECT_EQ(w->hotWordIds().size(), w->page()->hotWords.size());
      const QImage image = w->grab().toImage();
      image.save(out.filePath(QString("page%1.png").arg(w->templateId())));
      for (size_t i = 0; i < w->hotWordIds().size(); ++i) {
        const QRect f = w->hotWordFrame(i);
        EXPECT_TRUE(w->rect().contains(f)) << w->hotWordIds()[i];
        // Each frame is tested against those before it, which covers all pairs.
        for (size_t j = 0; j < i; ++j) EXPECT_FALSE(f.intersects(w->hotWordFrame(j))) << i << " " << j;
        // The pixel in the middle of the frame's top edge has to be reddish. Widget coordinates
        // are used on the grabbed image, which fits a device pixel ratio of 1.
        const QColor edge = image.pixelColor(f.center().x(), f.top());
        EXPECT_GT(edge.red(), 150);
        EXPECT_LT(edge.green(), 120);
      }
      for (int id : w->page()->green) {
        auto* l = dlgtest::ctl<QLabel>(w, id);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(0, 128, 0));
        EXPECT_TRUE(w->rect().contains(l->geometry()));
      }
      for (const auto& [id, file] : w->page()->pictures) {
        QWidget* place = dlgtest::ctl(w, id);
        ASSERT_NE(place, nullptr);
        EXPECT_GT(place->height(), 10);
      }
    }
  }
}

// ---- The dialog's frame ---------------------------------------------------------

// Each step frames its control, on the page of its voice type.
TEST_F(CognAssistTest, StepsFrameTheControlTheyName) {
  open();
  struct Row {
    Id id;
    int ctl;  // 0: the special places of 4 and 12 to 15
  };
  const std::vector<Row> rows = {
      {{1, -1}, 1110}, {{2, -1}, 1111}, {{3, -1}, 1120}, {{4, -1}, 0},   {{5, -1}, 1003}, {{6, -1}, 1001},
      {{6, 2}, 3000},  {{7, 1}, 1100},  {{8, 0}, 1106},  {{11, 0}, 1105}, {{12, 1}, 0},    {{13, 1}, 0},
      {{14, 2}, 0},    {{15, 2}, 0},    {{16, 1}, 1210}, {{17, 0}, 1390}, {{18, 2}, 1300}, {{6, 0}, 3000},
      {{19, 1}, 1303}, {{19, 2}, 1303}, {{20, 2}, 1401},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "kind " << r.id.m_nKind << " voice " << r.id.m_nVoiceType);
    showStep(r.id);
    // The same control id occurs on several pages (3000 and 1303 here), so the search is limited
    // to the page of the step's voice. Steps with voice -1 belong to the dialog itself.
    QWidget* holder = dlg.get();
    if (r.id.m_nVoiceType >= 0) {
      ASSERT_NE(activePage(), nullptr);
      EXPECT_EQ(activePage()->voiceType(), r.id.m_nVoiceType);
      holder = activePage();
    }
    QRect expected;
    if (r.ctl) {
      expected = rectIn(dlgtest::ctl(holder, r.ctl), holder);
    } else if (r.id.m_nKind == 4) {
      // Kind 4 frames two controls at once: the united rectangle of 1130 and 1131, grown by 2
      // pixels on each side.
      expected = (rectIn(dlgtest::ctl(dlg.get(), 1130), dlg.get()) | rectIn(dlgtest::ctl(dlg.get(), 1131), dlg.get()))
                     .adjusted(-2, -2, 2, 2);
    } else if (r.id.m_nKind == 12 || r.id.m_nKind == 13) {
      CAccompHarmRhythmControl* a = activePage()->accompControl();
      ASSERT_NE(a, nullptr);
      const QRect all = rectIn(a, holder);
      // One control serves two steps: the strip on top is kind 12, what remains below it is kind
      // 13. With a height of 0 the first frame would be empty, hence the check.
      const int strip = a->getHarmStripHeight();
      ASSERT_GT(strip, 0);
      expected = r.id.m_nKind == 12 ? QRect(all.topLeft(), QSize(all.width(), strip))
                                    : all.adjusted(0, strip, 0, 0);
    } else {
      // Kinds 14 and 15 are bassControl(0) and bassControl(1).
      ASSERT_NE(activePage()->bassControl(r.id.m_nKind - 14), nullptr);
      expected = rectIn(activePage()->bassControl(r.id.m_nKind - 14), holder);
    }
    CToneCognAssistFrame* f = highlight().visibleFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->parentWidget(), holder);
    EXPECT_EQ(f->framed(), expected);
    // The frame widget is 2 pixels larger on each side than what it frames: a control of 100 by 20
    // gets a widget of 104 by 24.
    EXPECT_EQ(f->geometry(), expected.adjusted(-2, -2, 2, 2));
    // Clicks must pass through the frame to the control below it.
    EXPECT_TRUE(f->testAttribute(Qt::WA_TransparentForMouseEvents));
  }
}

// The pitch ranges are marked in their own control, blinking, not framed.
TEST_F(CognAssistTest, PitchRangeStepsMarkTheRangeInThePage) {
  open();
  // Kind 9 marks area 0 and kind 10 marks area 1, which is kind - 9 below; -1 means no mark.
  for (auto [kind, voice] : {std::pair{9, 0}, std::pair{10, 2}, std::pair{10, 1}}) {
    showStep({kind, voice});
    CPitchAreaControl* c = activePage()->pitchAreaControl();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(activePage()->voiceType(), voice);
    EXPECT_EQ(c->markedArea(), kind - 9);
    EXPECT_EQ(highlight().visibleFrame(), nullptr);
    dlg->assistTick();
    EXPECT_EQ(c->markedArea(), -1);
  }
  // A step elsewhere must leave no mark behind, neither on the current page nor on the others.
  showStep({1, -1});
  for (CToneCognPage* p : dlg->pages()) EXPECT_EQ(p->pitchAreaControl()->markedArea(), -1);
}

// The frame is on every other tick; a new step takes over only while the
// frame is off, so no frame is left behind.
TEST_F(CognAssistTest, TheFrameBlinksAndMovesWithTheStep) {
  open();
  dlg->setCurrentStep({1, -1});
  dlg->assistTick();  // on, but the old step (none) still shows
  EXPECT_EQ(highlight().visibleFrame(), nullptr);
  dlg->assistTick();  // off: the step takes over
  EXPECT_TRUE(highlight().shown() == Id(1, -1));
  const QRect play = rectIn(dlgtest::ctl(dlg.get(), 1110), dlg.get());
  // Recording starts right after an off tick, so the first of the four phases is on.
  std::vector<bool> phases;
  for (int i = 0; i < 4; ++i) {
    dlg->assistTick();
    phases.push_back(highlight().visibleFrame() != nullptr);
  }
  EXPECT_EQ(phases, (std::vector<bool>{true, false, true, false}));
  dlg->assistTick();
  ASSERT_NE(highlight().visibleFrame(), nullptr);
  EXPECT_EQ(highlight().visibleFrame()->framed(), play);
  // Asked while on: the frame stays on the play button until its off tick.
  dlg->setCurrentStep({3, -1});
  EXPECT_TRUE(highlight().shown() == Id(1, -1));
  dlg->assistTick();
  EXPECT_EQ(highlight().visibleFrame(), nullptr);
  dlg->assistTick();
  ASSERT_NE(highlight().visibleFrame(), nullptr);
  EXPECT_EQ(highlight().visibleFrame()->framed(), rectIn(dlgtest::ctl(dlg.get(), 1120), dlg.get()));
  // Nothing named: no frame at all.
  dlg->setCurrentStep({});
  for (int i = 0; i < 4; ++i) {
    dlg->assistTick();
    EXPECT_EQ(highlight().visibleFrame(), nullptr);
  }
}

// ---- The step window with its dialog ----------------------------------------------

TEST_F(CognAssistTest, AssistantButtonOpensAndClosesTheStepWindow) {
  open();
  EXPECT_FALSE(steps().IsStepWndShown());
  EXPECT_FALSE(dlgtest::ctl(dlg.get(), 1002)->toolTip().isEmpty());
  dlgtest::click(dlg.get(), 1002);
  ASSERT_TRUE(steps().IsStepWndShown());
  // A QPointer turns null when its widget is destroyed, which tells hidden from deleted below.
  QPointer<CToneCognAssistStepWnd> w = wnd();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->templateId(), 600);
  // Usable while the dialog is modal: a window of the dialog.
  EXPECT_TRUE(w->isWindow());
  EXPECT_EQ(w->parentWidget(), dlg.get());
  dlgtest::click(dlg.get(), 1002);
  EXPECT_FALSE(steps().IsStepWndShown());
  EXPECT_FALSE(w.isNull());
  EXPECT_FALSE(w->isVisible());
  flushDeletes();
  EXPECT_TRUE(w.isNull());
  dlgtest::click(dlg.get(), 1002);
  EXPECT_TRUE(steps().IsStepWndShown());
}

TEST_F(CognAssistTest, AGuidedDialogOpensTheListOfItsExampleSong) {
  open(1, true);
  // The guided dialog opens the window without a click, possibly some time after it is shown, so
  // the test waits for it while processing events.
  ASSERT_TRUE(QTest::qWaitFor([&] { return steps().IsStepWndShown(); }, 60000));
  EXPECT_EQ(wnd()->templateId(), 640);
  EXPECT_EQ(steps().stepCount(), 10);
}

// Back, next and the circles make a new window; the old one, whose handler
// runs, goes only afterwards.
TEST_F(CognAssistTest, NavigationReplacesTheWindowAndDeletesTheOldOneLater) {
  open(0);
  dlgtest::click(dlg.get(), 1002);
  QPointer<CToneCognAssistStepWnd> first = wnd();
  EXPECT_FALSE(dlgtest::ctl(first, 1000)->isEnabled());
  dlgtest::click(first, 1001);
  ASSERT_EQ(wnd()->step(), 1);
  EXPECT_FALSE(first.isNull());
  EXPECT_FALSE(first->isVisible());
  flushDeletes();
  EXPECT_TRUE(first.isNull());
  // A circle: its link area, clicked where the user clicks.
  const CRect c = wnd()->stepRects()[11];
  dlgtest::moveInto(wnd(), QPoint(c.left + c.width() / 2, c.top + c.height() / 2));
  QTest::mouseClick(wnd(), Qt::LeftButton, {}, QPoint(c.left + c.width() / 2, c.top + c.height() / 2));
  ASSERT_EQ(wnd()->step(), 11);
  EXPECT_EQ(wnd()->templateId(), 631);
  EXPECT_FALSE(dlgtest::ctl(wnd(), 1001)->isEnabled());
  dlgtest::click(wnd(), 1000);
  EXPECT_EQ(wnd()->step(), 10);
  // Escape closes the window, as the close box does.
  QPointer<CToneCognAssistStepWnd> last = wnd();
  QTest::keyClick(last, Qt::Key_Escape);
  EXPECT_FALSE(steps().IsStepWndShown());
  flushDeletes();
  EXPECT_TRUE(last.isNull());
  // The step belongs to the list and not to the window, so it survives the closing, and the next
  // window opens on it.
  EXPECT_EQ(steps().currentStep(), 10);
  dlgtest::click(dlg.get(), 1002);
  EXPECT_EQ(wnd()->step(), 10);
}

TEST_F(CognAssistTest, FirstPlacedBesideTheDialogThenWhereTheUserLeftIt) {
  open();
  dlgtest::click(dlg.get(), 1002);
  const QRect d = dlg->frameGeometry(), w = wnd()->frameGeometry();
  // right() is the last pixel inside a QRect, hence the + 1. The gap is 10 pixels: for a dialog at
  // x = 700 the window's last pixel is 689.
  EXPECT_EQ(w.right() + 1, d.left() - 10);
  EXPECT_EQ(w.top(), d.top());
  // The place the user chose has to carry over to the new window that the next click builds.
  wnd()->move(40, 60);
  dlgtest::click(wnd(), 1001);
  EXPECT_EQ(wnd()->pos(), QPoint(40, 60));
  // Hidden and shown again in the same run: the same place.
  dlgtest::click(dlg.get(), 1002);
  dlgtest::click(dlg.get(), 1002);
  EXPECT_EQ(wnd()->pos(), QPoint(40, 60));
}

// Without room left of the dialog the window stays on the screen, over the
// dialog's edge, its top still beside the dialog's.
TEST_F(CognAssistTest, WithoutRoomBesideTheDialogTheWindowStaysOnTheScreen) {
  open();
  const QRect screen = dlg->screen()->availableGeometry();
  // With 20 pixels to the left of the dialog the window cannot fit beside it, so it is held at the
  // screen's edge and overlaps the dialog.
  dlg->move(screen.left() + 20, 120);
  dlgtest::click(dlg.get(), 1002);
  const QRect w = wnd()->frameGeometry();
  EXPECT_TRUE(screen.contains(w)) << w.x();
  EXPECT_EQ(w.left(), screen.left());
  EXPECT_EQ(w.top(), dlg->frameGeometry().top());
}

TEST_F(CognAssistTest, WithoutTheLayoutOptionTheWindowStaysWhereItWasCreated) {
  layoutOption = false;
  open();
  dlgtest::click(dlg.get(), 1002);
  EXPECT_NE(wnd()->frameGeometry().right() + 1, dlg->frameGeometry().left() - 10);
  // Without the option no place is remembered either; x keeps the marker noPosition.
  EXPECT_EQ(CToneCognAssistSteps::sharedPosition().x(), CToneCognAssistSteps::noPosition);
}

// The window shrinks to its button row while the cursor is in the dialog,
// and keeps its height where the page wants it whole.
TEST_F(CognAssistTest, TheWindowShrinksWhileTheCursorIsInTheDialog) {
  open(0);
  dlgtest::click(dlg.get(), 1002);
  CToneCognAssistStepWnd* w = wnd();
  const int full = w->height();
  EXPECT_EQ(w->fullHeight(), full);
  // Control 1010 is where the window is cut off: its y is the height that remains.
  EXPECT_EQ(w->collapsedHeight(), dlgtest::ctl(w, 1010)->y());
  // Created with the cursor counted inside: no change until it leaves.
  cursorInside = true;
  w->onTimer();
  EXPECT_EQ(w->height(), full);
  // Shrinking needs the change from outside to inside. A window that merely starts with the cursor
  // inside keeps its full height.
  cursorInside = false;
  w->onTimer();
  EXPECT_EQ(w->height(), full);
  cursorInside = true;
  w->onTimer();
  EXPECT_EQ(w->height(), w->collapsedHeight());
  // The next button must stay within reach in the shrunken window.
  EXPECT_TRUE(dlgtest::ctl(w, 1001)->geometry().bottom() < w->height());
  EXPECT_FALSE(w->expanded());
  // An unreadable cursor keeps the state.
  cursorInside.reset();
  w->onTimer();
  EXPECT_EQ(w->height(), w->collapsedHeight());
  cursorInside = false;
  w->onTimer();
  EXPECT_EQ(w->height(), full);

  // Step 9 of the first example song stays whole.
  steps().gotoStep(9);
  w = wnd();
  // Outside is set first and inside second, the order that shrank the page above; otherwise an
  // unchanged height would prove nothing.
  cursorInside = false;
  w->onTimer();
  cursorInside = true;
  w->onTimer();
  EXPECT_EQ(w->height(), w->fullHeight());
  EXPECT_FALSE(w->autoCollapse());
}

// Hovering a hot word names its control to the dialog; leaving the word or
// the window names none.
TEST_F(CognAssistTest, HotWordsNameTheirControlAndLeavingResetsIt) {
  open();
  dlgtest::click(dlg.get(), 1002);
  steps().gotoStep(2);  // melody: preset 6/0, pitch range 9/0, threshold 7/0
  CToneCognAssistStepWnd* w = wnd();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  ASSERT_EQ(w->hotWordIds().size(), 3u);
  const QPoint word = dlgtest::ctl(w, 2002)->geometry().center();
  dlgtest::moveInto(w, word);
  // Hot words are indexed in text order from id 2000, so 2002 is index 2, the threshold 7/0.
  EXPECT_EQ(w->highlight(), 2);
  EXPECT_TRUE(highlight().requested() == Id(7, 0));
  showStep({7, 0});
  EXPECT_EQ(activePage()->voiceType(), 0);
  // The frame of a word reaches 3 pixels beyond it.
  const QRect f = w->hotWordFrame(0);
  // The top left pixel still belongs to the frame. One pixel further left names nothing, which is
  // the id {0, -1}.
  w->hoverAt(QPoint(f.left(), f.top()));
  EXPECT_TRUE(highlight().requested() == Id(6, 0));
  w->hoverAt(QPoint(f.left() - 1, f.top()));
  EXPECT_TRUE(highlight().requested() == Id(0, -1));
  // Hovers the word again so that the leave event has something to reset.
  w->hoverAt(word);
  EXPECT_TRUE(highlight().requested() == Id(7, 0));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(w, &leave);
  EXPECT_EQ(w->highlight(), -1);
  EXPECT_TRUE(highlight().requested() == Id(0, -1));
}

TEST_F(CognAssistTest, ClosingTheDialogTakesTheStepWindowAlong) {
  open();
  dlgtest::click(dlg.get(), 1002);
  QPointer<CToneCognAssistStepWnd> w = wnd();
  // A hot word is hovered while the dialog closes, so the closing happens with a control still
  // requested.
  w->hoverAt(dlgtest::ctl(w, 2000)->geometry().center());
  dlgtest::click(dlg.get(), 1200);
  EXPECT_FALSE(dlg->isVisible());
  // The dialog object still exists here, held by the fixture; its assistant is already gone.
  EXPECT_EQ(dlg->assistSteps(), nullptr);
  flushDeletes();
  EXPECT_TRUE(w.isNull());
}

}  // namespace
