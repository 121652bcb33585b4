// The score under the spectrum as a new user meets it: a scale made here is
// recognised through the program's own road, bar lines are set, and the
// staff pane shows the notes; chords come from its popup.
#include "views/tests/SpectrumRoadFixture.h"
#include "views/spectrum/SpectrumCommands.h"
#include "framework/UndoCache.h"
#include "framework/ui/CoolMDIFrameWnd.h"

#include "analysis/ui/ChordEditDlg.h"
#include "analysis/ui/MusicFont.h"
#include "audio/MidiOutDevice.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "dialogs/recognition/ToeneExtraktDlg.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "recognition/ToneTable.h"
#include "framework/ui/GdiTools.h"
#include "views/panes/SpektrumNoten.h"
#include "views/spectrum/model/StaffPaneLayout.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <cmath>

namespace {

class StaffPaneRoad : public SpectrumRoad {
 protected:
  CSpektrumRahmen* window = nullptr;
  CSpektrumAnsicht* view = nullptr;
  CSpektrumDok* doc = nullptr;
  CSpektrumNoten* noten = nullptr;

  void TearDown() override {
    chordBarHooks() = {};
    SpectrumRoad::TearDown();
  }
  // The program started on the sound file as a new project.
  void open(const std::string& wav) {
    answerRoad(true, 0);
    startProgram({wav});
    window = onlyWindow();
    ASSERT_NE(window, nullptr);
    view = window->getAnsicht();
    doc = view->GetDocument();
    noten = window->getNoten();
    ASSERT_NE(noten, nullptr);
  }
};

// C4 D4 E4 F4 G4, half a second each after a quarter second of silence.
std::string writeScale(const std::filesystem::path& folder) {
  return writeToneSequence(folder, "scale.wav", {60, 62, 64, 65, 67});
}

TEST_F(StaffPaneRoad, RecognisedTonesReadAsNotesAndChordsComeFromThePopup) {
  open(writeScale(root));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(computeCarpet(*doc));

  // Without bar lines the pane asks for them.
  noten->viewport()->repaint();
  EXPECT_TRUE(noten->headPoints().empty());

  messages.clear();
  messages.answer(IDOK);
  onModal<CToeneExtraktDlg>([](CToeneExtraktDlg* d) { click(d, IDOK); });
  frame->findChild<QAction*>("cmd40060")->trigger();
  ASSERT_GT(doc->toneTable()->getNumNotes(), 3);

  // Bar lines at the first tone and two seconds later: 4/4 at 120 beats a
  // minute, so each tone lasts a quarter.
  const double period = doc->m_pSpectrum[0]->getSamplePeriod();
  const int bar = static_cast<int>(std::lround(2.0 / period));
  const int first = static_cast<int>(std::lround(0.25 / period));
  doc->m_fixedBarLines = {{first, 0, 0}, {first + bar, 0, 0}};
  doc->calcBeatList();
  doc->calcChordList();
  doc->UpdateAllViews(nullptr, 0, nullptr);
  QApplication::processEvents();
  noten->viewport()->repaint();
  grab(noten, "staff-pane-scale");
  ASSERT_GT(noten->layout().count(), 0);
  EXPECT_GE(noten->headPoints().size(), 5u);
  // The heads rise with the scale, left to right.
  std::vector<CStaffPoint> heads = noten->headPoints();
  std::sort(heads.begin(), heads.end(), [](const CStaffPoint& a, const CStaffPoint& b) { return a.x < b.x; });
  EXPECT_GT(heads.front().y, heads.back().y);

  // A new chord on the chord bar at the second beat.
  const int beat = first + bar / 4;
  const QPoint inBar(noten->sampleToX(beat) + 2, 10);
  ASSERT_LT(inBar.x(), noten->viewport()->width());
  QTest::mouseMove(noten->viewport(), QPoint(inBar.x(), 60));
  QTest::mouseMove(noten->viewport(), inBar);
  ASSERT_GE(noten->chordSel().insertPos, 0);
  noten->OnContextMenu(noten->viewport()->mapToGlobal(inBar));
  ASSERT_NE(noten->chordPopup(), nullptr);
  QAction* add = noten->chordPopup()->findChild<QAction*>("cmd40199");
  ASSERT_NE(add, nullptr);
  EXPECT_NE(frame->menuSupport().recordOf(add), nullptr) << "drawn as the program's menus are";
  bool dialogShown = false;
  onModal<CChordEditDlg>([&](CChordEditDlg* d) {
    dialogShown = true;
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Neuer Akkord"));
    click(d, IDOK);
  });
  add->trigger();
  EXPECT_TRUE(dialogShown);
  ASSERT_EQ(doc->m_chordSymbols.size(), 1u);
  EXPECT_EQ(doc->m_chordSymbols[0].symbol, CChordSymbol(2, 0, 0));
  EXPECT_TRUE(doc->IsModified());

  // Played through the recording MIDI sink from the popup.
  auto backend = std::make_unique<CMidiRecordingBackend>();
  CMidiRecordingBackend* sink = backend.get();
  CMidiOutDevice device(std::move(backend));
  device.setDeviceName("Aufnahme");
  chordBarHooks().midiDevice = [&] { return &device; };
  chordBarHooks().playWait = [](int) {};
  QTest::mouseMove(noten->viewport(), QPoint(inBar.x(), 60));
  QTest::mouseMove(noten->viewport(), inBar);
  ASSERT_EQ(noten->chordSel().hoveredChord, 0);
  noten->OnContextMenu(noten->viewport()->mapToGlobal(inBar));
  QAction* play = noten->chordPopup()->findChild<QAction*>("cmd40185");
  ASSERT_NE(play, nullptr);
  play->trigger();
  int noteOns = 0;
  for (const auto& m : sink->messages()) noteOns += m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0;
  EXPECT_EQ(noteOns, 4);  // the bass and three chord tones

  noten->viewport()->repaint();
  grab(noten, "staff-pane-chord");

  // The chord analysed from the carpet, then its accompaniment set: each an
  // undo step of its own that the edit menu takes back.
  const auto popupCommand = [&](int id) {
    QTest::mouseMove(noten->viewport(), QPoint(inBar.x(), 60));
    QTest::mouseMove(noten->viewport(), inBar);
    ASSERT_GE(noten->chordSel().hoveredChord, 0);
    noten->OnContextMenu(noten->viewport()->mapToGlobal(inBar));
    // With the range marked over the chord the popup offers the range entry.
    QAction* a = noten->chordPopup()->findChild<QAction*>(QStringLiteral("cmd%1").arg(id));
    if (!a) a = noten->chordPopup()->findChild<QAction*>(QStringLiteral("cmd%1").arg(id + 1));
    ASSERT_NE(a, nullptr) << id;
    a->trigger();
  };
  messages.clear();
  popupCommand(40190);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Akkord(e) analysieren");
  EXPECT_FALSE(doc->m_chordSymbols.empty());
  popupCommand(40186);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Begleitung(en) aussetzen");
  const int notesWithAccompaniment = doc->toneTable()->getNumNotes();
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  frame->findChild<QAction*>("cmd57643")->trigger();
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Akkord(e) analysieren");
  EXPECT_LE(doc->toneTable()->getNumNotes(), notesWithAccompaniment);
  EXPECT_TRUE(messages.shown().empty());
}

// Pixels of the header box that carry ink of the staff colour: a quarter of
// the way from the background to the colour or more, so that the thin
// strokes of a glyph count; the staff lines' rows left out.
std::vector<bool> inkOf(const QImage& image, const QRect& box, QColor background, QColor ink,
                        const std::vector<int>& lineRows) {
  const auto distance = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  const int quarter = distance(background, ink) / 4;
  std::vector<bool> out;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const bool line = std::find(lineRows.begin(), lineRows.end(), y) != lineRows.end();
      out.push_back(!line && distance(image.pixelColor(x, y), background) > quarter);
    }
  return out;
}

double overlap(const std::vector<bool>& a, const std::vector<bool>& b) {
  int both = 0, either = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either ? static_cast<double>(both) / either : 0.0;
}

// The clef and key signature of each staff in the pane look as the music
// font's own glyphs do when Qt's text drawing sets them alone: flats and
// sharps, treble and bass clef.
TEST_F(StaffPaneRoad, ClefsAndKeySignaturesAreTheMusicFontsGlyphs) {
  open(writeWav("keys.wav", false, 8000, 2.0));
  ASSERT_FALSE(HasFatalFailure());
  window->showPane(CSpektrumRahmen::paneNoten, true);
  window->resize(1000, 900);
  // Two staves: the first shown voice in the treble clef, a second one in
  // the bass clef, both drawn in black.
  doc->m_notationConfig.colourIntensity = 0;
  std::vector<int> shown;
  for (int v = 1; v < static_cast<int>(doc->m_voices.size()) && shown.size() < 2; ++v) {
    if (doc->m_voices[static_cast<size_t>(v)].name.empty()) doc->m_voices[static_cast<size_t>(v)].name = "Stimme " + std::to_string(v);
    view->model().m_voiceViewFlags[static_cast<size_t>(v)].shown = 1;
    shown.push_back(v);
  }
  ASSERT_EQ(shown.size(), 2u);
  doc->m_voices[static_cast<size_t>(shown[0])].notation.clef = CMusicClef(CMusicClef::treble, 0);
  doc->m_voices[static_cast<size_t>(shown[1])].notation.clef = CMusicClef(CMusicClef::bass, 0);

  CFont musicFont;
  for (const auto& [fifths, name] : {std::pair{-4, "f-minor"}, std::pair{3, "a-major"}}) {
    doc->m_notationConfig.key = CMusicKey(fifths, fifths < 0 ? 1 : 0);
    doc->UpdateAllViews(nullptr, 0, nullptr);
    QApplication::processEvents();
    noten->scrollToPosition(QPoint(0, 0));
    const QImage image = noten->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    grab(noten, std::string("staff-pane-key-") + name);
    const CStaffPaneLayout& layout = noten->layout();
    const int L = layout.lineDist;
    createMusicFont(&musicFont, L);
    const QFont font = musicFont.font();
    const QFontMetrics metrics(font);
    int checked = 0;
    for (int s = 0; s < layout.count(); ++s) {
      const int voice = layout.voices[static_cast<size_t>(s)];
      if (std::find(shown.begin(), shown.end(), voice) == shown.end()) continue;
      const int y = layout.staffY[static_cast<size_t>(s)];
      ASSERT_LT(y + 6 * L, image.height()) << "staff " << s << " below the pane";
      const CStaffHeaderPlace place = placeStaffHeader(*doc, voice, layout.headerX, L);
      ASSERT_EQ(place.accidentalX.size(), static_cast<size_t>(std::abs(fifths)));
      char clefChar = 0, octChar = 0;
      int clefPos = 0, octPos = 0;
      doc->m_voices[static_cast<size_t>(voice)].notation.clef.getDrawInfo(clefChar, clefPos, octChar, octPos);
      // The same header drawn by Qt's text drawing, glyph by glyph.
      const QColor background = toQColor(CSpektrumNoten::kHeaderColour);
      const QColor ink = toQColor(staffColourOf(*doc, voice));
      QImage reference(image.size(), QImage::Format_RGB32);
      reference.fill(background);
      {
        QPainter p(&reference);
        p.setFont(font);
        p.setPen(ink);
        const auto glyph = [&](int x, int pos, char c) {
          const QString text(QChar(static_cast<ushort>(static_cast<unsigned char>(c))));
          p.drawText(QPointF(x - metrics.horizontalAdvance(text) / 2, y - (L / 2) * pos), text);
        };
        glyph(place.clefX, clefPos, clefChar);
        for (size_t j = 0; j < place.accidentalX.size(); ++j)
          glyph(place.accidentalX[j], place.accidentalPos[j], place.accidental);
      }
      std::vector<int> lineRows;
      for (int j = -2; j <= 2; ++j) lineRows.push_back(y + j * L);
      // The clef from right of the system line at the header's start, the
      // accidentals up to the last one; the time signature follows further
      // right.
      const int left = layout.headerX + 1, split = place.clefX + (8 * L) / 5, right = place.accidentalX.back() + L;
      // Drawn without antialiasing the key signatures overlap the glyphs alone
      // by a half or less (a flat loses its stem); the clefs share their box
      // with the system line and are compared looser.
      const QRect clefBox(left, y - 6 * L, split - left, 12 * L), keyBox(split, y - 6 * L, right - split, 12 * L);
      EXPECT_GT(overlap(inkOf(image, keyBox, background, ink, lineRows), inkOf(reference, keyBox, background, ink, lineRows)),
                0.75)
          << name << ", staff " << s << ", key signature";
      EXPECT_GT(overlap(inkOf(image, clefBox, background, ink, lineRows), inkOf(reference, clefBox, background, ink, lineRows)),
                0.5)
          << name << ", staff " << s << ", clef";
      ++checked;
    }
    EXPECT_EQ(checked, 2) << name;
  }
  messages.answer(IDNO);
}

// Playback that scrolls the view takes the staff pane along: the pane draws
// the stretch the view shows, not the one it showed before.
TEST_F(StaffPaneRoad, ThePaneFollowsTheViewThatPlaybackScrolls) {
  open(writeWav("follow.wav", false, 8000, 12.0));
  ASSERT_FALSE(HasFatalFailure());
  window->showPane(CSpektrumRahmen::paneNoten, true);
  const double period = doc->m_pSpectrum[0]->getSamplePeriod();
  doc->m_fixedBarLines = {{0, 0, 0}, {static_cast<int>(std::lround(1.0 / period)), 0, 0}};
  doc->calcBeatList();
  doc->UpdateAllViews(nullptr, 0, nullptr);
  CSpectrumViewModel& m = view->model();
  view->setSamplesPerPixel(1);
  m.m_followPlay = true;
  view->scrollToPosition(QPoint(0, 0));
  QApplication::processEvents();
  noten->viewport()->repaint();
  ASSERT_EQ(noten->drawnViewScrollX(), 0);
  ASSERT_GT(view->getHorzScrollLimit(), 0);

  // Played from near the view's right edge: the first ticks scroll it.
  QAction* fromCursor = frame->findChild<QAction*>("cmd40073");
  QAction* stop = frame->findChild<QAction*>("cmd40076");
  ASSERT_TRUE(fromCursor && stop);
  m.m_playCursor = view->viewport()->width() - 3;
  fromCursor->trigger();
  ASSERT_EQ(m.m_playMode, 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->getScrollPosition().x() > 0; }, 20000));
  const bool followed = QTest::qWaitFor([&] { return noten->drawnViewScrollX() > 0; }, 60000);
  stop->trigger();
  EXPECT_TRUE(followed) << "the pane still draws the view's first stretch";
  messages.answer(IDNO);
}

}  // namespace
