// The holistic dialog's window layout taken through Ctrl+R, context help on
// every pane, strip button and dialog, and the assistant's script 0 walked
// through its step window's buttons to the export.
#include "views/tests/SpectrumRoadFixture.h"

#include "app/AssistPages.h"
#include "app/AssistWnd.h"
#include "app/HelpWnd.h"
#include "dialogs/export/ExportDialogs.h"
#include "dialogs/recognition/ToneCognDlg.h"
#include "dialogs/recognition/ToneCognPages.h"
#include "dialogs/spectrum/BoxDlgs.h"
#include "dialogs/spectrum/FilterDlgs.h"
#include "dialogs/spectrum/NewSpectrumDlgs.h"
#include "dialogs/spectrum/NotationDlg.h"
#include "dialogs/spectrum/PlaybackDlgs.h"
#include "dialogs/spectrum/SettingsDlgs.h"
#include "dialogs/spectrum/SpectrumViewDlgs.h"
#include "dialogs/tones/MidiNoteDlgs.h"
#include "dialogs/tones/WaveEditDlgs.h"
#include "dialogs/voices/VoicesDlgs.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "framework/PythonRunner.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "views/panes/ButtonPoolWnd.h"
#include "views/panes/SpektrumAmplDiagr.h"
#include "views/panes/SpektrumKlav.h"
#include "views/panes/SpektrumNoten.h"
#include "views/panes/SpektrumRegelung.h"
#include "views/panes/SpektrumSkala.h"
#include "views/spectrum/CognWindowLayout.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/CognPreview.h"

#include <QAction>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <filesystem>
#include <functional>
#include <set>

namespace {

class HoliLeftRoad : public SpectrumRoad {
 protected:
  void SetUp() override {
    SpectrumRoad::SetUp();
    installHelpPages();
  }
  // Carpet and two bar lines, as the recognition needs them.
  void prepareForRecognition(CSpektrumDok* doc) {
    ASSERT_TRUE(computeCarpet(*doc));
    twoFixedBarLines(*doc);
  }
};

// Ctrl+R with the layout option: the panes the preview does not need go,
// the main window is maximised and the dialog sits at its right edge with
// the spectrum ending beside it; the keyboard row follows the options menu
// as wide as the staff headers; every close gives the old layout back.
TEST_F(HoliLeftRoad, CtrlRArrangesTheWindowsForThePreviewAndCancelRestoresThem) {
  answerRoad(true, 0);
  startProgram({writeWav("lied.wav", false, 8000, 1.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  prepareForRecognition(window->getAnsicht()->GetDocument());
  frame->showNormal();
  QApplication::processEvents();
  ASSERT_EQ(frame->config().misc.m_bRecogPreviewLayout, 1);
  const bool shownBefore[3] = {window->isPaneShown(CSpektrumRahmen::paneRegelung),
                               window->isPaneShown(CSpektrumRahmen::paneSkala),
                               window->isPaneShown(CSpektrumRahmen::paneKlav)};
  const int column0 = window->outerSplitter()->sizes().value(0);
  bool checked = false;
  onModal<CToneCognDlg>([&](CToneCognDlg* d) {
    checked = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->isMaximized(); }));
    EXPECT_FALSE(window->isPaneShown(CSpektrumRahmen::paneRegelung));
    EXPECT_FALSE(window->isPaneShown(CSpektrumRahmen::paneKlav));
    const QRect main = frame->frameGeometry(), dlg = d->frameGeometry();
    EXPECT_EQ(dlg.right(), main.right() - 10);
    EXPECT_EQ(dlg.top(), main.top() + 15);
    const int left = window->getRegelung()->mapToGlobal(QPoint(0, 0)).x();
    // The spectrum ends 10 pixels before the dialog, unless its panes need more.
    EXPECT_EQ(window->outerSplitter()->sizes().value(0),
              std::max(dlg.left() - left - 10, window->rowSplitter()->minimumSizeHint().width()));
    // "Zeige Klaviatur / Vorzeichnung" off hides the scale pane (this
    // small screen leaves the spectrum no room to show it again).
    if (!d->m_conf.m_bShowKeyboard) d->onCommand(40912);
    d->onCommand(40912);
    EXPECT_FALSE(window->isPaneShown(CSpektrumRahmen::paneSkala));
    click(d, 1200);
  });
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  frame->findChild<QAction*>("cmd40062")->trigger();
  ASSERT_TRUE(checked);
  EXPECT_FALSE(frame->isMaximized());
  EXPECT_EQ(window->isPaneShown(CSpektrumRahmen::paneRegelung), shownBefore[0]);
  EXPECT_EQ(window->isPaneShown(CSpektrumRahmen::paneSkala), shownBefore[1]);
  EXPECT_EQ(window->isPaneShown(CSpektrumRahmen::paneKlav), shownBefore[2]);
  EXPECT_EQ(window->outerSplitter()->sizes().value(0), column0);

  // The keyboard row as wide as the staff headers, where there is room.
  showCognKeyboardRow(*window, false);
  EXPECT_FALSE(window->isPaneShown(CSpektrumRahmen::paneSkala));
  showCognKeyboardRow(*window, true);
  EXPECT_EQ(window->paneSize(CSpektrumRahmen::paneSkala), std::max(1, window->getNoten()->calcStaffHeaderWidth() - 10));
  messages.answer(IDNO);
}

// The staff pane's buttons while the holistic dialog narrows the column
// left of the spectrum to the staff headers: a button shows its whole
// text or does not show ("Notendarstellung..." read "tendarstellung").
TEST_F(HoliLeftRoad, TheStaffPaneButtonsKeepTheirTextsWholeBesideTheHolisticDialog) {
  answerRoad(true, 0);
  startProgram({writeWav("lied.wav", false, 8000, 1.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  prepareForRecognition(window->getAnsicht()->GetDocument());
  CSpektrumNoten* noten = window->getNoten();
  // The room the style leaves a button's text.
  auto textRoom = [](const QPushButton* b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    return b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
  };
  auto expectWholeTexts = [&] {
    for (QPushButton* b : {noten->voicesButton(), noten->noteDisplayButton()})
      if (b->isVisible()) {
        EXPECT_GE(textRoom(b), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();
        EXPECT_LE(b->geometry().right(), noten->getViewOffset() - 2) << b->text().toStdString();
      }
  };
  bool checked = false;
  onModal<CToneCognDlg>([&](CToneCognDlg* d) {
    checked = true;
    // This screen leaves the spectrum beside the dialog no room; a wider
    // one leaves it the room it has here.
    const QList<int> outer = window->outerSplitter()->sizes();
    window->outerSplitter()->setSizes({500, outer.value(0) + outer.value(1) - 500});
    // The keyboard row on: the column as wide as the staff headers.
    if (d->m_conf.m_bShowKeyboard) d->onCommand(40912);
    d->onCommand(40912);
    QApplication::processEvents();
    EXPECT_FALSE(window->isPaneShown(CSpektrumRahmen::paneRegelung));
    ASSERT_TRUE(window->isPaneShown(CSpektrumRahmen::paneSkala));
    ASSERT_LT(noten->getViewOffset(), 200);
    expectWholeTexts();
    EXPECT_TRUE(noten->voicesButton()->isVisible());
    grab(window, "holistic-staff-pane-buttons");
    click(d, 1200);
  });
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  frame->findChild<QAction*>("cmd40062")->trigger();
  ASSERT_TRUE(checked);
  // With the column back both show, whole.
  QApplication::processEvents();
  EXPECT_TRUE(noten->voicesButton()->isVisible());
  EXPECT_TRUE(noten->noteDisplayButton()->isVisible());
  expectWholeTexts();
  messages.answer(IDNO);
}

// The holistic preview brings the pitch range of the current page's voice
// into sight, and leaves the view alone while the range is in sight.
TEST_F(HoliLeftRoad, ThePreviewScrollsToTheRangeOfTheCurrentVoice) {
  answerRoad(true, 0);
  startProgram({writeWav("lied.wav", false, 8000, 1.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  if (view->model().setViewMode(1, 0)) view->invalidateView(true, true);
  QApplication::processEvents();
  view->scrollToLowest();
  const int lowest = view->getScrollPosition().y();
  ASSERT_GT(lowest, 0);
  CCognPreview& p = view->model().m_cognPreview;
  p.clear();
  p.voices = {1};
  p.currentVoice = 0;
  p.ranges = {{96, 97, 99, 100, 96, 100, 0, 0}};
  // The tone-by-tone preview does not scroll.
  view->model().m_cognPreviewItem = 0;
  view->scrollToCognPreviewItem();
  EXPECT_EQ(view->getScrollPosition().y(), lowest);
  view->model().m_cognPreviewItem = 1;
  view->scrollToCognPreviewItem();
  const int h = view->model().getToneKeyHeight();
  const int top = (108 - 100) * h + h / 2, foot = (108 - 96) * h + h / 2;
  const int y = view->getScrollPosition().y();
  EXPECT_LT(y, lowest);
  EXPECT_LE(y, top);
  EXPECT_GT(y + view->viewport()->height(), foot);
  view->scrollToPosition(QPoint(0, std::max(0, top - 5)));
  const int inSight = view->getScrollPosition().y();
  view->scrollToCognPreviewItem();
  EXPECT_EQ(view->getScrollPosition().y(), inSight);
  view->model().m_cognPreviewItem = -1;
  p.clear();
}

// Shift+F1, then a click on a pane or a button of a switch strip: the
// pane's or the button's command's written page.
TEST_F(HoliLeftRoad, ShiftF1OnEveryPaneAndStripButtonOpensAWrittenPage) {
  answerRoad(true, 0);
  startProgram({writeWav("lied.wav", false, 8000, 1.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  frame->showMaximized();
  for (int pane = 0; pane <= CSpektrumRahmen::paneKlav; ++pane) window->showPane(pane, true);
  QApplication::processEvents();

  struct Pane {
    QWidget* widget;
    const char* topic;
  } panes[] = {{window->getRegelung(), "tut_ctrlWindow"},
               {window->getSkala(), "ref_scaleWindow"},
               {window->getNoten(), "ref_noteWindow"},
               {window->getKlav(), "ref_botMultifctWindow"},
               {window->getAmplDiagr(), "ref_riMultifctWindow"},
               {window->getAnsicht()->viewport(), "ref_spec_gui"}};
  for (const Pane& p : panes) {
    ASSERT_TRUE(p.widget->isVisible()) << p.topic;
    // Below the strips in the top left corners.
    const QPoint at(p.widget->width() - 8, p.widget->height() - 8);
    EXPECT_TRUE(showsTopic(shiftF1(p.widget, at), p.topic, helpPages())) << p.topic;
    EXPECT_TRUE(noHelpShown()) << p.topic;
  }

  int buttons = 0;
  for (CButtonPoolWnd* strip : window->findChildren<CButtonPoolWnd*>()) {
    if (!strip->isVisible()) continue;
    std::set<int> seen;
    for (int y = 0; y < strip->height(); y += 3)
      for (int x = 0; x < strip->width(); x += 3) {
        const int id = strip->pool().getButtonAt(x, y);
        if (id < 0 || !seen.insert(id).second) continue;
        ++buttons;
        const std::string topic = CHelpSystem::topicOf(CButtonPoolWnd::helpBase + unsigned(id), false);
        EXPECT_FALSE(topic.empty()) << id;
        EXPECT_TRUE(showsTopic(shiftF1(strip, QPoint(x, y)), QString::fromStdString(topic), helpPages())) << id;
        EXPECT_TRUE(noHelpShown()) << id;
      }
  }
  EXPECT_GE(buttons, 10);
  messages.answer(IDNO);
}

// F1 in a dialog of each class shows the topic of its template.
TEST_F(HoliLeftRoad, F1InEveryDialogClassShowsItsTopic) {
  answerRoad(true, 0);
  startProgram({writeWav("lied.wav", false, 8000, 1.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumDok* doc = window->getAnsicht()->GetDocument();
  CHelpSystem* help = frame->helpSystem();
  ASSERT_NE(help, nullptr);
  QWidget* parent = frame;
  using Make = std::function<QDialog*()>;
  const std::vector<std::pair<const char*, Make>> dialogs_ = {
      {"CMidiExportDlg", [&] { return new CMidiExportDlg(parent); }},
      {"CNoteExportDlg", [&] { return new CNoteExportDlg(parent); }},
      {"CChordSymbolExportDlg", [&] { return new CChordSymbolExportDlg(parent); }},
      {"CToneWaveEditPropDlg", [&] { return new CToneWaveEditPropDlg(parent); }},
      {"CNoteViewToneDlg", [&] { return new CNoteViewToneDlg(parent); }},
      {"CVoiceOptionsDlg", [&] { return new CVoiceOptionsDlg(parent); }},
      {"CToneViewBackgroundDlg", [&] { return new CToneViewBackgroundDlg(parent); }},
      {"CTimeStretchDlg", [&] { return new CTimeStretchDlg(parent); }},
      {"CTuningDetectDlg", [&] { return new CTuningDetectDlg(parent); }},
      {"CKeyDetectDlg", [&] { return new CKeyDetectDlg(parent); }},
      {"CMarkerNextDlg", [&] { return new CMarkerNextDlg(parent); }},
      {"CTempoDlg", [&] { return new CTempoDlg(parent); }},
      {"CEditProfilesDlg", [&] { return new CEditProfilesDlg(parent); }},
      {"CWavePoolCreateDlg", [&] { return new CWavePoolCreateDlg(parent); }},
      {"CWavePoolCreateToneDlg", [&] { return new CWavePoolCreateToneDlg(parent); }},
      {"CFixMarkLineDlg", [&] { return new CFixMarkLineDlg(parent); }},
      {"CFilterEditProfileDlg", [&] { return new CFilterEditProfileDlg(parent); }},
      {"CNoteViewDlg", [&] { return new CNoteViewDlg(parent); }},
      {"CChannelSepHintDlg", [&] { return new CChannelSepHintDlg(parent); }},
      {"CCarpetHintDlg", [&] { return new CCarpetHintDlg(parent); }},
      {"CCarpetSuccessDlg", [&] { return new CCarpetSuccessDlg(parent); }},
      {"CBridgeBoxDlg", [&] { return new CBridgeBoxDlg(parent); }},
      {"CMultiTransBoxDlg", [&] { return new CMultiTransBoxDlg(parent); }},
      {"CToneCognAbortDlg", [&] { return new CToneCognAbortDlg(parent); }},
      {"CToneCognApplyDlg", [&] { return new CToneCognApplyDlg({"Melodie"}, parent); }},
      {"CToneCognVoiceDeleteDlg", [&] { return new CToneCognVoiceDeleteDlg({"M1", "M2"}, parent); }},
      {"CVoicesDlg", [&] { return new CVoicesDlg(doc, parent); }},
      {"CVoiceMarkDlg", [&] { return new CVoiceMarkDlg(*doc, parent); }},
      {"CNewTonePropDlg", [&] { return new CNewTonePropDlg(*doc, parent); }},
      {"CToneWaveDuplicateDlg", [&] { return new CToneWaveDuplicateDlg(*doc, 0, parent); }},
  };
  for (const auto& [name, make] : dialogs_) {
    std::unique_ptr<QDialog> d(make());
    const int res = CHelpSystem::dialogResourceId(d.get());
    const std::string topic = CHelpSystem::topicOf(0x20000 + static_cast<unsigned long>(res), false);
    EXPECT_FALSE(topic.empty()) << name << " " << res;
    messages.clear();
    bool shown = false;
    onModal<QDialog>([&](QDialog* modal) {
      QWidget* focus = QApplication::focusWidget();
      QTest::keyClick(focus && focus->window() == modal ? focus : modal, Qt::Key_F1);
      shown = showsTopic(help->getHelpWindow(), QString::fromStdString(topic), helpPages());
      modal->reject();
    });
    d->exec();
    EXPECT_TRUE(shown) << name << " " << topic;
    EXPECT_TRUE(noHelpShown()) << name;
  }
  messages.answer(IDNO);
}

QPushButton* wndButton(CAssistWnd* w, int id) { return qobject_cast<QPushButton*>(w->control(id)); }

// Clicks the page's picture button that runs command number n.
bool clickPoolButton(CAssistWnd* w, int n) {
  for (const auto& b : w->pool().buttons())
    if (b.id == n && b.visible) {
      QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(b.x + 5, b.y + 5));
      return true;
    }
  return false;
}

// A newcomer's road: "Ganzheitliche Erkennung" from a new project, every
// step reached with "Weiter >>", the recognition and both exports started
// from the pictures of their steps, the dialogs answered with their
// defaults.
TEST_F(HoliLeftRoad, ScriptZeroRunsThroughItsStepWindowToTheExport) {
  startProgram({});
  CSpektrumRahmen* window = newProjectFromMenu(writeWav("lied.wav", false, 8000, 1.0));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(window, nullptr);
  CSpektrumDok* doc = window->getAnsicht()->GetDocument();
  prepareForRecognition(doc);
  CAssistCtrl& assist = frame->assistCtrl();
  ASSERT_NE(assist.getWnd(), nullptr);
  ASSERT_EQ(assist.getWnd()->step(), 3);
  auto next = [&] {
    QTest::mouseClick(wndButton(assist.getWnd(), assistNextId), Qt::LeftButton);
    QApplication::processEvents();
    return assist.getWnd() ? assist.getWnd()->step() : -1;
  };
  while (assist.getWnd() && assist.getWnd()->templateId() != 511) ASSERT_GT(next(), 3);

  // "Tonerkennung": the holistic dialog with its defaults and OK.
  bool recognised = false;
  onModal<CToneCognDlg>([&](CToneCognDlg* d) {
    recognised = true;
    click(d, IDOK);
  });
  messages.answer(IDOK);
  ASSERT_TRUE(clickPoolButton(assist.getWnd(), 29));
  QApplication::processEvents();
  EXPECT_TRUE(recognised);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Ganzheitliche Tonerkennung");
  ASSERT_NE(assist.getWnd(), nullptr);

  while (assist.getWnd() && assist.getWnd()->templateId() != 517) ASSERT_GT(next(), 9);
  CAssistWnd* w = assist.getWnd();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(wndButton(w, assistNextId)->isEnabled());

  // "Export": the MIDI file and the score with the default answers.
  fs::create_directories(root / "out");
  const std::string mid = (root / "out" / "lied.mid").string();
  onModal<CMidiExportDlg>([](CMidiExportDlg* d) { click(d, IDOK); });
  dialogs.answer(mid);
  messages.clear();
  messages.answer(IDOK);
  ASSERT_TRUE(clickPoolButton(w, 18));
  QApplication::processEvents();
  EXPECT_TRUE(fs::exists(mid));
  ASSERT_FALSE(messages.shown().empty());
  EXPECT_EQ(messages.shown().back().text, "Export erfolgreich durchgeführt.");

  setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, ""});
  const std::string xml = (root / "out" / "lied.xml").string();
  onModal<CNoteExportDlg>([](CNoteExportDlg* d) { click(d, IDOK); });
  dialogs.answer(xml);
  messages.answer(IDOK);
  ASSERT_NE(assist.getWnd(), nullptr);
  ASSERT_TRUE(clickPoolButton(assist.getWnd(), 25));
  QApplication::processEvents();
  setPythonPathsForTest({});
  EXPECT_EQ(messages.shown().back().text, "Export erfolgreich durchgeführt.");
  EXPECT_TRUE(fs::exists(xml));
  messages.answer(IDNO);
}

}  // namespace
