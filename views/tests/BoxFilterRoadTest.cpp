// Boxes, filters and sound edits of a project made from a sound file, the
// way a user reaches them: menus, dialogs answered, undo from the edit menu.
#include "views/tests/SpectrumRoadFixture.h"

#include "audio/WaveSpectrum.h"
#include "dialogs/spectrum/FilterDlgs.h"
#include "dialogs/spectrum/SpectrumViewDlgs.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

namespace {

class BoxFilterRoad : public SpectrumRoad {
 protected:
  CSpektrumAnsicht* view = nullptr;
  CSpektrumDok* doc = nullptr;

  void open() {
    answerRoad(true, 0);
    startProgram({writeWav("boxes.wav", true, 8000, 1.0)});
    CSpektrumRahmen* window = onlyWindow();
    ASSERT_NE(window, nullptr);
    view = window->getAnsicht();
    doc = view->GetDocument();
    ASSERT_TRUE(doc && doc->m_pSpectrum[0]);
  }
  QAction* command(int id) {
    spectrumCommandsOf(frame->mdiArea())->updateUi();
    return frame->findChild<QAction*>(QStringLiteral("cmd%1").arg(id));
  }
  bool run(int id) {
    QAction* a = command(id);
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    return true;
  }
  void mark(int first, int last) {
    CSpectrumViewModel& m = view->model();
    m.m_rangeMarkOn = true;
    m.m_rangeStart = first;
    m.m_rangeEnd = last;
  }
  // Every level and phase code of both channels.
  std::vector<uint8_t> content() const {
    std::vector<uint8_t> v;
    for (int c = 0; c < doc->m_nNumChan; ++c) {
      const CWaveSpectrum& s = *doc->m_pSpectrum[c];
      for (int i = 0; i < s.getSampleCount(); ++i)
        for (int k = 0; k < s.getFrqCount(); ++k) {
          v.push_back(s.getSample(i)[k].amplCode);
          v.push_back(s.getSample(i)[k].phaseCode);
        }
    }
    return v;
  }
};

TEST_F(BoxFilterRoad, BoxesFromTheMenuFollowTheViewAndTheMarkedRange) {
  open();
  CSpectrumViewModel& m = view->model();
  EXPECT_EQ(m.m_viewMode, 0);
  EXPECT_EQ(command(40095)->shortcut(), QKeySequence("Ctrl+B"));
  EXPECT_EQ(command(40096)->shortcut(), QKeySequence("Ctrl+T"));
  EXPECT_EQ(command(40097)->shortcut(), QKeySequence("Ctrl+M"));
  EXPECT_TRUE(command(40095)->isEnabled());
  EXPECT_FALSE(command(40097)->isEnabled());
  const int profile = m.m_editProfile;
  auto& freq = doc->m_freqBoxes[size_t(profile)];
  ASSERT_TRUE(run(40096));
  ASSERT_EQ(freq[3].size(), 1u);
  ASSERT_TRUE(run(40095));
  ASSERT_EQ(freq[2].size(), 1u);

  view->setViewMode(true, -1);
  EXPECT_FALSE(command(40095)->isEnabled());
  EXPECT_TRUE(command(40097)->isEnabled());
  auto& tone = doc->m_toneBoxes[size_t(profile)];
  ASSERT_TRUE(run(40096));
  ASSERT_TRUE(run(40097));
  EXPECT_EQ(tone[2].size(), 1u);
  EXPECT_EQ(tone[3].size(), 1u);

  // The boxes of the marked range go, after the question.
  view->setViewMode(false, -1);
  const CSpecBoxHandle& box = freq[3][0];
  mark(box.first, box.end - 1);
  messages.answer(IDYES);
  ASSERT_TRUE(run(40103));
  EXPECT_TRUE(shown("aus der Frequenzansicht des Bearbeitungsprofils"));
  EXPECT_TRUE(freq[3].empty());
  EXPECT_TRUE(freq[2].empty());  // the same place and size
  EXPECT_EQ(tone[3].size(), 1u);
  ASSERT_TRUE(run(57643));
  EXPECT_EQ(freq[3].size(), 1u);
  EXPECT_EQ(freq[2].size(), 1u);
}

TEST_F(BoxFilterRoad, ThresholdAndVolumeThroughTheirDialogsAreUndoneByteForByte) {
  open();
  CSpectrumViewModel& m = view->model();
  const int n = doc->getNumSamples();
  ASSERT_GT(n, 20);
  mark(5, 15);
  const std::vector<uint8_t> original = content();
  const CWaveSpectrum left = *doc->m_pSpectrum[0];

  // The threshold: its preview shows the change through the view.
  bool previewed = false;
  onModal<CFilterThresholdDlg>([&](CFilterThresholdDlg* d) {
    d->findChild<QLineEdit*>(ctlName(1000))->setText("0.01");
    click(d, 2000);
    // The view shows the marked range through the dialog's filter.
    CSpecSample filtered, plain;
    m.getSpecSample(7, filtered, true);
    m.getSpecSample(7, plain, false);
    int differs = 0;
    for (int k = 0; k < plain.getSize(); ++k) differs += filtered[k].amplCode != plain[k].amplCode;
    previewed = m.m_previewOn && differs > 0;
    click(d, IDOK);
  });
  ASSERT_TRUE(run(40106));
  EXPECT_TRUE(previewed);
  EXPECT_FALSE(m.m_previewOn);
  EXPECT_FALSE(m.m_previewDialog);
  EXPECT_EQ(frame->config().spectrumSettings.m_filterThreshold.m_dThreshold, 0.01);
  const CWaveSpectrum& now = *doc->m_pSpectrum[0];
  int silenced = 0;
  for (int i = 0; i < n; ++i)
    for (int k = 1; k < now.getFrqCount(); ++k) {
      const double was = decodeLevel(left.getSample(i)[k].amplCode);
      const double is = decodeLevel(now.getSample(i)[k].amplCode);
      if (i < 5 || i > 15 || was >= 0.01) {
        EXPECT_EQ(is, was) << i << " " << k;
      } else {
        EXPECT_EQ(is, 0.0) << i << " " << k;
        ++silenced;
      }
    }
  EXPECT_GT(silenced, 0);
  ASSERT_TRUE(run(57643));
  EXPECT_TRUE(content() == original);

  // The volume: the range twice as loud, then undone.
  onModal<CVolumeDlg>([](CVolumeDlg* d) {
    d->findChild<QLineEdit*>(ctlName(1000))->setText("2");
    click(d, IDOK);
  });
  ASSERT_TRUE(run(40048));
  CSpecSample louder = left.getSample(10);
  louder.scaleAmpl(2.0);
  for (int k = 0; k < now.getFrqCount(); ++k) {
    EXPECT_EQ(now.getSample(10)[k].amplCode, louder[k].amplCode) << k;
    EXPECT_EQ(now.getSample(16)[k].amplCode, left.getSample(16)[k].amplCode) << k;
  }
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Lautstärke");
  ASSERT_TRUE(run(57643));
  EXPECT_TRUE(content() == original);
}

TEST_F(BoxFilterRoad, TimeStretchDoublesTheDurationAndUndoRestoresTheRate) {
  open();
  const double rate = doc->m_pSpectrum[0]->getSampleRate();
  const std::vector<uint8_t> original = content();
  onModal<CTimeStretchDlg>([](CTimeStretchDlg* d) {
    d->findChild<QLineEdit*>(ctlName(1000))->setText("2");
    click(d, IDOK);
  });
  // A project whose content stays in the recovery file gives that up first.
  messages.answer(IDYES);
  const bool outside = doc->m_bContentOutside;
  ASSERT_TRUE(run(40054));
  EXPECT_EQ(shown("Die gewünschte Änderung erfordert das Aufheben der Bindung"), outside);
  EXPECT_DOUBLE_EQ(doc->m_pSpectrum[0]->getSampleRate(), rate / 2.0);
  EXPECT_FALSE(doc->m_bContentOutside);
  // The stretched project is saved and opens again with its new rate.
  const std::string saved = (root / "stretched.fspec").string();
  ASSERT_TRUE(doc->OnSaveDocument(saved));
  {
    CSpektrumDok again;
    ASSERT_TRUE(again.OnOpenDocument(saved));
    EXPECT_DOUBLE_EQ(again.m_pSpectrum[0]->getSampleRate(), rate / 2.0);
    EXPECT_EQ(again.getNumSamples(), doc->getNumSamples());
  }
  const std::string title = docUndoCache().getUndoText(doc);
  EXPECT_EQ(title.rfind("Time-Stretching", 0), 0u) << title;
  ASSERT_TRUE(run(57643));
  EXPECT_DOUBLE_EQ(doc->m_pSpectrum[0]->getSampleRate(), rate);
  EXPECT_TRUE(content() == original);
}

// Each modal dialog that shows while this lives is cancelled; the class
// name of the last one.
struct CancelDialogs {
  QTimer timer;
  QString seen;
  CancelDialogs() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!d || !d->isVisible()) return;
      seen = QString::fromLatin1(d->metaObject()->className());
      d->reject();
    });
    timer.start();
  }
};

// Strg+Alt+F1 ... F11 switch to a text console on Linux desktops: the
// filters' entries name the keys with Umschalt, and both keys run them.
TEST_F(BoxFilterRoad, TheFilterKeysReachTheProgramAndTheMenusNameThem) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  mark(5, 15);
  CSpectrumCommands* set = spectrumCommandsOf(frame->mdiArea());
  std::vector<int> routed;
  QObject::connect(set, &CSpectrumCommands::commandRouted, frame, [&routed](int id) { routed.push_back(id); });
  const int ids[] = {40106, 40107, 40110, 40111, 40112, 40113, 40114, 40115, 40116, 40118, 40120};
  int opened = 0;
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(ids[i]);
    QAction* a = command(ids[i]);
    ASSERT_NE(a, nullptr);
    const Qt::Key f = Qt::Key(Qt::Key_F1 + i);
    EXPECT_TRUE(a->text().endsWith(QStringLiteral("\tStrg+Umschalt+Alt+F%1").arg(i + 1))) << a->text().toStdString();
    EXPECT_EQ(a->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | f),
                                                   QKeySequence(Qt::CTRL | Qt::ALT | f)}));
    // In "Filter" and in "Spektrum" -> "Bereich: Filter".
    int menus = 0;
    for (QObject* o : a->associatedObjects()) menus += qobject_cast<QMenu*>(o) ? 1 : 0;
    EXPECT_EQ(menus, 2);
    if (!a->isEnabled()) continue;
    for (const Qt::KeyboardModifiers keys : {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier,
                                             Qt::ControlModifier | Qt::AltModifier}) {
      // The offscreen platform gives the window no activation back after a
      // dialog; the user's window has it.
      frame->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
      view->setFocus();
      routed.clear();
      CancelDialogs cancel;
      QTest::keyClick(view, f, keys);
      QApplication::processEvents();
      EXPECT_EQ(routed, std::vector<int>{ids[i]}) << keys.toInt();
      if (!cancel.seen.isEmpty()) ++opened;
    }
  }
  // The threshold, the equalizer and more opened their dialogs.
  EXPECT_GE(opened, 4);
}

}  // namespace
