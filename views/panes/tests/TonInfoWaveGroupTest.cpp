/*
 * Tests the wave group, which has three diagrams with separators, buttons and a scroll bar and
 * which paints and takes the mouse through a host widget. PlainPanel is such a host, and the
 * WaveGroup fixture fills the document with tones. A test calls addTone(), then layout() with the
 * tones to mark, and after that sends mouse events or looks at rendered pixels. The group works on
 * settings that the context points to and writes the results of drags and buttons back there, so a
 * test that changes a setting itself calls layout() again before it goes on.
 */
#include "SpektrumWindowFixture.h"

#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "framework/FastMath.h"
#include "framework/UndoCache.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/panes/TonInfoWaveGroup.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

namespace {

// A plain panel that paints the group and hands it its mouse.
class PlainPanel : public QWidget {
 public:
  PlainPanel() {
    resize(300, 560);
    group = std::make_unique<CTonInfoWaveGroup>(this);
  }
  // Paints into an image instead of on the screen, so that tests can compare pixels; paintEvent()
  // shows the same picture. The group gets both the painter and the image behind it.
  QImage render() {
    QImage image(size(), QImage::Format_RGB32);
    image.fill(QColor(235, 243, 251));
    QPainter p(&image);
    group->paint(p, image);
    return image;
  }
  std::unique_ptr<CTonInfoWaveGroup> group;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, render()); }
  void mousePressEvent(QMouseEvent* e) override { group->mousePress(e); }
  void mouseMoveEvent(QMouseEvent* e) override { group->mouseMove(e); }
  void mouseReleaseEvent(QMouseEvent* e) override { group->mouseRelease(e); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { group->mouseDoubleClick(e); }
};

// 1000 spectrum samples at 100 per second in stereo; the tones get a wave
// line in the view's edit profile at level 0.5 and the given pitch.
class WaveGroup : public SpektrumWindow {
 protected:
  WaveGroup() {
    for (auto& spec : doc->m_pSpectrum) {
      spec->setFFTFrqs(8000, 8);
      spec->init(1000, 5);
      spec->setSampleRate(100.0);
    }
    doc->toneTable()->setNumSamples(1000);
    doc->toneTable()->setNumChan(2);
    doc->m_pToneCarpet->setNumChan(2);
    doc->m_pToneCarpet->setNumSamples(1000);
    view->model().m_rangeMarkOn = false;
    view->model().m_playCursor = -1;
    view->model().m_markLine = -1;
    view->model().initToneRecog();
    // On top inside the main window: the offscreen cursor moves reach the
    // top-level window under them.
    panel.setParent(&main);
    panel.setGeometry(0, 0, 300, 560);
    panel.show();
    panel.raise();
    // This only counts: the group's call for a new layout changes nothing until the test calls
    // layout() itself.
    group().relayout = [this] { ++relayouts; };
  }

  CTonInfoWaveGroup& group() { return *panel.group; }
  int k() const { return view->model().m_editProfile; }

  // Inserts a tone and returns its range as first sample, cell index there and last sample, so a
  // start of 100 and a length of 50 cover 100 to 149. Without a wave line the cells name their
  // note but get no level or pitch for the edit profile.
  CToneRange addTone(int s0, int length, bool wave, double pitch = 60.0) {
    CToneNote* note = doc->toneTable()->addNote();
    note->midiPitch = 60;
    note->hasWave[k()] = wave;
    std::vector<CTableTone> cells(static_cast<size_t>(length));
    for (CTableTone& c : cells) {
      c.note = note;
      if (wave) {
        c.levelCodes[k()][0] = c.levelCodes[k()][1] = encodeLevel(0.5);
        c.pitchCodes[k()] = encodeRange16(3, pitch);
      }
    }
    int first = -1;
    doc->toneTable()->insertTone(cells, s0, &first);
    return {s0, first, s0 + length - 1, -1};
  }

  // Lays the group out as the panel does for these marked tones.
  void layout(const std::vector<CToneRange>& marked, int spp = 1) {
    ctx.doc = doc.get();
    ctx.view = view;
    ctx.marked = marked;
    ctx.editProfile = k();
    ctx.usable = true;
    ctx.samplesPerPixel = spp;
    ctx.keyHeight = cfg.m_nKeyHeight;
    ctx.waveCount = 0;
    for (const CToneRange& t : marked)
      if (doc->toneTable()->getCell(t[0], t[1]).note->hasWave[k()]) ++ctx.waveCount;
    // Exactly one marked tone, and it has a wave line. Two marked tones of which one has a line do
    // not count as a single wave.
    ctx.singleWave = marked.size() == 1 && ctx.waveCount == 1;
    ctx.rangeOn = view->model().m_rangeMarkOn;
    ctx.rangeFirst = view->model().m_rangeStart;
    ctx.rangeLast = view->model().m_rangeEnd;
    // Pointers, not copies: the group writes a dragged intensity, a dragged section height and a
    // button's mode into these fixture members, where the tests read them.
    ctx.config = &cfg;
    ctx.sectionHeights = &heights;
    ctx.freehandModes = &modes;
    ctx.enterings = doc->toneEnterings();
    bottom = group().layout(ctx, 10, panel.width());
  }

  double ampl(int s, const CToneRange& t, int chan = 0) const {
    // A tone's cells can have a different index in each sample, so the index at s is looked up
    // from the one at the tone's start.
    const int c = doc->toneTable()->getCellAt(t[0], t[1], s);
    return decodeLevel(doc->toneTable()->getCell(s, c).levelCodes[k()][chan]);
  }
  int levelCode(int s, const CToneRange& t, int chan = 0) const {
    const int c = doc->toneTable()->getCellAt(t[0], t[1], s);
    return doc->toneTable()->getCell(s, c).levelCodes[k()][chan];
  }
  double pitch(int s, const CToneRange& t) const {
    const int c = doc->toneTable()->getCellAt(t[0], t[1], s);
    // The 3 must be the same as in addTone(), or the pitch would be decoded on another scale than
    // it was encoded on.
    return decodeRange16(3, doc->toneTable()->getCell(s, c).pitchCodes[k()]);
  }
  int steps() const { return docUndoCache().getStepCount(doc.get()); }

  // Panel x of a sample and y inside a diagram (fraction from its top).
  int xOf(int s) { return group().sampleToX(s); }
  int yIn(int d, double f) {
    const QRect r = group().diagramRect(d);
    // 0 is the top row and 1 the last row inside, hence height - 1; at a height of 51 a fraction
    // of 0.5 is row 25.
    return r.top() + int(f * (r.height() - 1));
  }
  void press(QPoint p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mousePress(&panel, b, m, p);
  }
  void move(QPoint p) { QTest::mouseMove(&panel, p); }
  void release(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseRelease(&panel, b, {}, p); }

  // Its Qt parent is the main window, but the fixture owns it. As a member of the derived class it
  // is destroyed before main and leaves main's list of children, so it is not deleted twice.
  PlainPanel panel;
  CTonInfoWaveContext ctx;
  CDiagrammKonfig cfg;
  std::array<int, 3> heights{100, 100, 100};
  std::array<int, 3> modes{0, 0, 0};
  int relayouts = 0;
  int bottom = 0;
};

// -2 means that there is no button with this id, -1 that it is hidden. Otherwise it is the
// button's state: the tests expect 2 where there is no wave line to work on, 0 where the button
// can be used and 1 for a mode that is switched on.
int poolState(CTonInfoWaveGroup& g, int op) {
  for (const CButtonPoolButton& b : g.pool().buttons())
    if (b.id == op) return b.visible ? b.state : -1;
  return -2;
}

bool isRed(QRgb c) { return qRed(c) > 150 && qGreen(c) < 80 && qBlue(c) < 80; }

TEST_F(WaveGroup, DiagramsExplainWhyTheyShowNoWaveLine) {
  const CToneRange a = addTone(100, 50, true), b = addTone(200, 50, false), c = addTone(300, 50, true);
  layout({});
  EXPECT_EQ(group().diagramMessage(), QString());
  EXPECT_EQ(poolState(group(), 25), 2);
  layout({b});
  EXPECT_EQ(group().diagramMessage(), QStringLiteral("[Ton hat keinen Wave-Verlauf]"));
  EXPECT_EQ(poolState(group(), 25), 2);
  layout({a, b, c});
  EXPECT_EQ(group().diagramMessage(), QStringLiteral("[2/3 Töne haben Wave-Verlauf]"));
  // Operations run on the marked wave lines; free-hand needs exactly one.
  EXPECT_EQ(poolState(group(), 25), 0);
  EXPECT_EQ(poolState(group(), 30), 2);
  layout({a});
  EXPECT_EQ(group().diagramMessage(), QString());
  EXPECT_EQ(poolState(group(), 30), 0);
  EXPECT_EQ(poolState(group(), 31), 0);
  EXPECT_FALSE(group().scrollBar()->isHidden());
  // bottom() is the last row inside the scroll bar, so + 1 reaches the first row below it; another
  // 70 pixels follow.
  EXPECT_EQ(bottom, group().scrollBar()->geometry().bottom() + 1 + 10 + 20 + 10 + 20 + 10);
}

TEST_F(WaveGroup, SectionOf79HidesItsDiagramAnd80ShowsIt) {
  const CToneRange a = addTone(100, 50, true);
  struct Case {
    int height;
    bool shown;
  };
  for (const Case c : {Case{79, false}, Case{80, true}, Case{18, false}}) {
    // The outer sections take the tested height and the middle one stays at 100 for comparison:
    // buttons 23 and 39 go with the outer diagrams while 25 stays. A section keeps its height even
    // when its diagram is hidden.
    heights = {c.height, 100, c.height};
    layout({a});
    for (int d : {0, 2}) {
      EXPECT_EQ(group().diagramShown(d), c.shown) << c.height;
      EXPECT_EQ(group().separatorY(d) - group().labelTop(d), c.height);
    }
    EXPECT_TRUE(group().diagramShown(1));
    EXPECT_EQ(poolState(group(), 23) >= 0, c.shown) << c.height;
    EXPECT_EQ(poolState(group(), 39) >= 0, c.shown) << c.height;
    EXPECT_GE(poolState(group(), 25), 0);
  }
}

TEST_F(WaveGroup, SeparatorDragStopsAt18AndLaysOutOnceOnRelease) {
  const CToneRange a = addTone(100, 50, true);
  layout({a});
  const int sepY = group().separatorY(1);
  const int x = panel.width() / 2;
  move(QPoint(x, sepY + 1));
  ASSERT_TRUE(group().cursor().has_value());
  EXPECT_EQ(group().cursor()->shape(), Qt::SizeVerCursor);
  press(QPoint(x, sepY + 1));
  EXPECT_TRUE(group().interactionActive());
  move(QPoint(x, sepY - 30));
  // The separator was taken one pixel below its line and that offset is kept: the mouse at sepY -
  // 30 means a line at sepY - 31.
  EXPECT_EQ(group().dragFeedbackY(), sepY - 31);
  move(QPoint(x, sepY - 500));
  // Stopped at the smallest section, 18 pixels below the top of the label. The stored height stays
  // 100 during the drag and changes on release, together with the one call for a new layout.
  EXPECT_EQ(group().dragFeedbackY(), group().labelTop(1) + 18);
  EXPECT_EQ(relayouts, 0);
  EXPECT_EQ(heights[1], 100);
  release(QPoint(x, sepY - 500));
  EXPECT_EQ(heights[1], 18);
  EXPECT_EQ(relayouts, 1);
  EXPECT_FALSE(group().interactionActive());

  // Cancelled, nothing is stored.
  layout({a});
  const int sep0 = group().separatorY(0);
  press(QPoint(x, sep0));
  move(QPoint(x, sep0 + 40));
  group().cancelMode();
  // The mouse button is still down after cancelMode(), so its release must find no drag left to
  // finish.
  release(QPoint(x, sep0 + 40));
  EXPECT_EQ(heights[0], 100);
  EXPECT_EQ(relayouts, 1);
}

TEST_F(WaveGroup, ScrollBarOnlyForToneWiderThanTheDiagrams) {
  const CToneRange shortTone = addTone(100, 20, true), longTone = addTone(200, 700, true);
  layout({shortTone});
  EXPECT_FALSE(group().scrollBar()->isEnabled());
  EXPECT_EQ(group().scrollPos(), 0);
  // A margin of 15 pixels lies before the tone's first sample.
  EXPECT_EQ(group().xToSample(group().diagramRect(1).left() + 15), 100);

  layout({longTone}, 2);
  ASSERT_TRUE(group().scrollBar()->isEnabled());
  const int width = group().diagramRect(1).width();
  // 700 samples at 2 per pixel are 350 pixels, plus 15 of margin on each side. A diagram 280
  // pixels wide would leave 100 to scroll.
  EXPECT_EQ(group().scrollBar()->maximum(), 350 + 30 - width);
  const int x = group().diagramRect(1).left() + 40;
  const int before = group().xToSample(x);
  group().scrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(group().scrollPos(), 1);
  // One scroll step is one pixel, which is two samples at this scale.
  EXPECT_EQ(group().xToSample(x), before + 2);
  group().scrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(group().scrollPos(), 350 + 30 - width);
  group().scrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(group().scrollPos(), 350 + 30 - width - 1);
  group().scrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  group().scrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  // A page is the diagram's width less one pixel, cut off at the end of the scroll range.
  EXPECT_EQ(group().scrollPos(), std::min(350 + 30 - width, width - 1));
}

TEST_F(WaveGroup, PitchIntensityZeroRemovesOnlyTheBackground) {
  const CToneRange a = addTone(100, 100, true, 60.0);
  // Carpet cells over the semitone of MIDI 62 along the tone.
  for (int s = 100; s < 200; ++s)
    for (int step = (62 - 21) * 10; step < (63 - 21) * 10; ++step) {
      // Pitch steps are tenths of a semitone counted from MIDI 21, so MIDI 62 fills steps 410 to
      // 419.
      CToneCarpetCell cell;
      cell.pitchIndex = int16_t(step);
      cell.level[0] = cell.level[1] = encodeLevel(0.9);
      doc->m_pToneCarpet->getSample(s).getCells().push_back(cell);
    }
  cfg.m_nBackground = 0;
  cfg.m_nKeyHeight = 12;
  heights = {100, 100, 200};
  layout({a});
  const QRect r = group().diagramRect(2);
  const int x = xOf(150);
  QImage with = panel.render();
  cfg.m_dPitchIntensity = 0.0;
  layout({a});
  QImage without = panel.render();
  saveTestImage(with, "waveGroupPitchBackground");
  saveTestImage(without, "waveGroupPitchNoBackground");

  // The curve stays, in red, in the same row.
  int curveY = -1;
  for (int y = r.top(); y < r.bottom() && curveY < 0; ++y)
    if (isRed(without.pixel(x, y))) curveY = y;
  ASSERT_GE(curveY, 0);
  EXPECT_TRUE(isRed(with.pixel(x, curveY)));
  // Semitone lines stay: some rows of one grey across the diagram in both.
  int lines = 0, differing = 0;
  // left + 5 lies in the margin before the tone, where the carpet got no cells, so dark grey in
  // this column comes from the semitone lines.
  for (int y = r.top() + 1; y < r.bottom() - 14; ++y) {
    const QRgb c = without.pixel(r.left() + 5, y);
    if (qRed(c) < 200 && qRed(c) == qGreen(c)) {
      ++lines;
      EXPECT_LT(qRed(with.pixel(r.left() + 5, y)), 200) << y;
    }
  }
  EXPECT_GE(lines, 3);
  // The carpet darkens the rows of MIDI 62 only with an intensity.
  for (int y = r.top(); y < r.bottom() - 14; ++y)
    if (qGray(with.pixel(x, y)) + 60 < qGray(without.pixel(x, y))) ++differing;
  // A semitone is 12 pixels high here, and at least 9 of these rows must be clearly darker with
  // the carpet behind them.
  EXPECT_GE(differing, 9);
}

// A recognition's worker that enters tones moves the cells the group's
// indices name (here the tone goes): while it runs and after it, until the
// group is laid out anew, no cell is read by an old index.
TEST_F(WaveGroup, AfterAnEnteringNoCellIsReadByItsOldIndex) {
  const CToneRange a = addTone(100, 100, true, 60.0);
  heights = {100, 100, 200};
  modes[1] = 1;
  layout({a});
  const auto curvePixels = [&] {
    const QImage image = panel.render();
    const QRect r = group().diagramRect(2);
    int red = 0;
    for (int y = r.top(); y < r.bottom(); ++y)
      if (isRed(image.pixel(xOf(150), y))) ++red;
    return red;
  };
  ASSERT_GT(curvePixels(), 0);
  CToneTable& table = *doc->toneTable();
  {
    CSpektrumDok::CEnteringTones entering(*doc);
    // The tone is still in the table at this point; the running entering alone keeps the group
    // from reading it.
    EXPECT_EQ(curvePixels(), 0);
    table.removeTone(a[0], a[1], nullptr);
  }
  // The entering has ended with its scope, but the context still holds the old indices, so nothing
  // may be drawn before the next layout().
  EXPECT_EQ(curvePixels(), 0);
  // A free-hand stroke over the old tone stores nothing.
  const int before = steps();
  press(QPoint(xOf(140), yIn(1, 0.5)));
  move(QPoint(xOf(160), yIn(1, 0.5)));
  release(QPoint(xOf(160), yIn(1, 0.5)));
  EXPECT_EQ(steps(), before);
  const CToneRange b = addTone(100, 100, true, 60.0);
  layout({b});
  EXPECT_GT(curvePixels(), 0);
}

TEST_F(WaveGroup, OvertoneSumsAreAskedForTheVisibleRangeOnceAndThenDrawn) {
  const CToneRange a = addTone(100, 60, true);
  cfg.m_nBackground = 1;
  heights = {100, 100, 140};
  layout({a});
  CToneEigCache& cache = group().eigCache();
  ASSERT_TRUE(cache.core().isInitialised());
  // Laying out alone asks for no sums. Painting does, and they are worked out while the test goes
  // on, hence the wait.
  EXPECT_EQ(cache.core().countProfiles(), 0);
  panel.render();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !cache.isCalculating(); }));
  const QRect r = group().diagramRect(2);
  const int first = group().xToSample(r.left()), last = group().xToSample(r.left() + r.width() - 1);
  // This is the visible range, not the tone's: with 15 pixels of margin at one sample per pixel it
  // starts at 85, before the tone at 100.
  EXPECT_EQ(cache.core().countProfiles(), last - first + 1);
  EXPECT_TRUE(cache.hasProfile(first));
  EXPECT_TRUE(cache.hasProfile(last));
  // Everything present: the next paint asks for nothing.
  panel.render();
  EXPECT_FALSE(cache.isCalculating());
  EXPECT_EQ(cache.core().countProfiles(), last - first + 1);
  // Without intensity there is no cache at all.
  cfg.m_dPitchIntensity = 0.0;
  layout({a});
  panel.render();
  EXPECT_FALSE(cache.isCalculating());
}

TEST_F(WaveGroup, FreehandDrawingChangesTheAmplitudeInOneUndoStep) {
  const CToneRange a = addTone(100, 60, true);
  // 100 pixels stand for an amplitude of 1.0, so a point 37 rows above the diagram's last row
  // means 0.37.
  cfg.m_dAmplPixels = 100.0;
  modes[1] = 1;
  layout({a});
  const int y = yIn(1, 0.5);
  const int before = steps();
  press(QPoint(xOf(110), y));
  for (int s = 111; s <= 130; ++s) move(QPoint(xOf(s), y));
  // A point between the first and the last is ignored.
  move(QPoint(xOf(120), yIn(1, 0.0)));
  release(QPoint(xOf(130), y));
  // The whole stroke with its 21 moves makes a single undo step.
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(docUndoCache().getUndoText(doc.get()), "Wave-Verlauf - Ampl Frei-Hand-Zeichnen");
  const QRect r = group().diagramRect(1);
  const double drawn = (r.top() + r.height() - 1 - y) / 100.0;
  for (int s = 110; s <= 130; ++s) {
    // One stroke sets both channels. Levels are stored as codes, so a value comes back rounded,
    // hence the tolerance.
    EXPECT_NEAR(ampl(s, a, 0), drawn, 0.02) << s;
    EXPECT_NEAR(ampl(s, a, 1), drawn, 0.02) << s;
  }
  EXPECT_NEAR(ampl(109, a), 0.5, 0.01);
  EXPECT_NEAR(ampl(131, a), 0.5, 0.01);
  EXPECT_TRUE(doc->IsModified());

  // Undo puts the curve back.
  ASSERT_TRUE(docUndoCache().undo(doc.get()));
  EXPECT_NEAR(ampl(120, a), 0.5, 0.01);
}

TEST_F(WaveGroup, FreehandAmplitudeClampsAtBothEnds) {
  const CToneRange a = addTone(100, 60, true);
  // An amplitude of 1.0 spans 10 pixels: the top is far above the table.
  cfg.m_dAmplPixels = 10.0;
  modes[1] = 1;
  layout({a});
  press(QPoint(xOf(110), yIn(1, 0.0)));
  move(QPoint(xOf(115), yIn(1, 0.0)));
  release(QPoint(xOf(115), yIn(1, 0.0)));
  // The codes stop at 255 at the top and, further down, at 127 for an amplitude of 0, instead of
  // running past the table.
  for (int s = 110; s <= 115; ++s) EXPECT_EQ(levelCode(s, a), 255) << s;

  // A line drawn to below the axis writes the code of 0 there.
  modes[1] = 2;
  layout({a});
  const QRect r = group().diagramRect(1);
  press(QPoint(xOf(120), yIn(1, 0.9)));
  // The line ends 40 pixels below the diagram: the drag goes on outside it, and the last sample is
  // still set.
  move(QPoint(xOf(130), r.bottom() + 40));
  release(QPoint(xOf(130), r.bottom() + 40));
  EXPECT_EQ(levelCode(130, a), 127);
  EXPECT_EQ(docUndoCache().getUndoText(doc.get()), "Wave-Verlauf - Ampl Frei-Hand-Linie");
}

TEST_F(WaveGroup, FreehandLineInOneSampleTakesTheMeanAndStopsAtTheToneEnd) {
  const CToneRange a = addTone(100, 30, true, 60.0);
  cfg.m_nKeyHeight = 10;
  modes[2] = 2;
  heights = {100, 100, 200};
  layout({a});
  const int y1 = yIn(2, 0.3), y2 = yIn(2, 0.7);
  auto line = [&](int s, int from, int to) {
    press(QPoint(xOf(s), from));
    move(QPoint(xOf(s), to));
    release(QPoint(xOf(s), to));
  };
  // The first two lines set samples 110 and 111 to the pitches of y1 and y2. The third runs
  // straight down within sample 112, where one value has to stand for both ends, so it becomes
  // their mean.
  line(110, y1, y1);
  line(111, y2, y2);
  line(112, y1, y2);
  EXPECT_GT(pitch(110, a), pitch(111, a) + 1.0);
  EXPECT_NEAR(pitch(112, a), (pitch(110, a) + pitch(111, a)) / 2.0, 0.01);
  EXPECT_NEAR(pitch(109, a), 60.0, 1e-3);
  EXPECT_NEAR(pitch(113, a), 60.0, 1e-3);

  // Drawing on beyond the tone's end changes its samples up to the last.
  modes[2] = 1;
  layout({a});
  const int y = yIn(2, 0.2);
  // The tone covers 100 to 129, so 31 of the drawn samples lie beyond its end; 129 must still get
  // the stroke's pitch.
  press(QPoint(xOf(120), y));
  for (int s = 121; s <= 160; ++s) move(QPoint(xOf(s), y));
  release(QPoint(xOf(160), y));
  EXPECT_GT(pitch(129, a), 60.5);
  EXPECT_NEAR(pitch(129, a), pitch(120, a), 1e-2);
  EXPECT_NEAR(pitch(119, a), 60.0, 1e-3);
}

TEST_F(WaveGroup, AnUnstorableStepIsToldOnceAndTheDrawingStillHappens) {
  const CToneRange a = addTone(100, 60, true);
  modes[1] = 1;
  layout({a});
  docUndoCache().unregisterDoc(doc.get());
  docUndoCache().configure(-1, -1, "");  // undo off
  docUndoCache().registerDoc(doc.get(), false);
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  for (int s : {110, 130}) {
    press(QPoint(xOf(s), yIn(1, 0.5)));
    move(QPoint(xOf(s + 5), yIn(1, 0.5)));
    release(QPoint(xOf(s + 5), yIn(1, 0.5)));
    // The stroke is stored although no undo step can be kept; the level was 0.5 before. Over both
    // strokes the message comes once.
    EXPECT_LT(ampl(s + 2, a), 0.45);
  }
  EXPECT_EQ(steps(), 0);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_NE(messages.shown()[0].text.find("konnte nicht gespeichert werden"), std::string::npos);
  docUndoCache().unregisterDoc(doc.get());
  // The undo cache is shared by the tests, so undo is switched on again for those that follow.
  docUndoCache().configure(50000, -1, "");
  docUndoCache().registerDoc(doc.get(), false);
}

TEST_F(WaveGroup, CancelDropsADrawing) {
  const CToneRange a = addTone(100, 60, true);
  modes[1] = 1;
  layout({a});
  const int before = steps();
  press(QPoint(xOf(110), yIn(1, 0.1)));
  move(QPoint(xOf(120), yIn(1, 0.1)));
  group().cancelMode();
  release(QPoint(xOf(120), yIn(1, 0.1)));
  EXPECT_EQ(steps(), before);
  EXPECT_NEAR(ampl(115, a), 0.5, 0.01);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(WaveGroup, IntensityDragClampsAndStoresZeroAtTheBottom) {
  const CToneRange a = addTone(100, 60, true);
  layout({a});
  const QPoint start(xOf(120), yIn(2, 0.5));
  press(start, {}, Qt::RightButton);
  EXPECT_EQ(group().cursor()->shape(), Qt::PointingHandCursor);
  // Dragging down raises the intensity and dragging up lowers it, between 0 and 10000. The lower
  // end must be exactly 0, because that value turns the background off.
  move(start + QPoint(0, 30));
  EXPECT_GT(cfg.m_dPitchIntensity, 20.0);
  move(start + QPoint(0, 5000));
  EXPECT_DOUBLE_EQ(cfg.m_dPitchIntensity, 10000.0);
  move(start - QPoint(0, 5000));
  EXPECT_EQ(cfg.m_dPitchIntensity, 0.0);
  release(start, Qt::RightButton);
  EXPECT_FALSE(group().interactionActive());
  EXPECT_DOUBLE_EQ(cfg.m_dOvertoneIntensity, 20.0);
}

TEST_F(WaveGroup, ClicksMarkRangesMovePlayCursorAndFixTheLine) {
  const CToneRange a = addTone(100, 60, true);
  layout({a});
  CSpectrumViewModel& v = view->model();
  const int y = yIn(0, 0.5);
  press(QPoint(xOf(110), y));
  move(QPoint(xOf(130), y));
  release(QPoint(xOf(130), y));
  EXPECT_TRUE(v.m_rangeMarkOn);
  EXPECT_EQ(v.m_rangeStart, 110);
  EXPECT_EQ(v.m_rangeEnd, 130);
  // Both ends belong to the range: 110 to 130 are 21 samples, which make 0.210 s at 100 per
  // second.
  EXPECT_EQ(status(), QStringLiteral("Bereich: 1.100 s - 1.300 s (Länge = 0.210 s)"));
  // A click into the range without moving removes it.
  press(QPoint(xOf(120), y));
  release(QPoint(xOf(120), y));
  EXPECT_FALSE(v.m_rangeMarkOn);
  // A click outside marks one sample.
  press(QPoint(xOf(140), y));
  release(QPoint(xOf(140), y));
  EXPECT_TRUE(v.m_rangeMarkOn);
  EXPECT_EQ(v.m_rangeStart, 140);
  EXPECT_EQ(v.m_rangeEnd, 140);

  // Alt moves the play cursor.
  press(QPoint(xOf(125), y), Qt::AltModifier);
  // The release carries no Alt, so the modifier of the press decides what the click does.
  release(QPoint(xOf(125), y));
  EXPECT_EQ(v.m_playCursor, 125);
  EXPECT_EQ(v.m_rangeStart, 140);

  // F fixes the marking line instead of marking.
  view->keyState().setDown('F', true);
  const bool fixed = v.m_markLineFixed;
  press(QPoint(xOf(150), y));
  release(QPoint(xOf(150), y));
  view->keyState().setDown('F', false);
  EXPECT_NE(v.m_markLineFixed, fixed);
  EXPECT_EQ(v.m_rangeStart, 140);
}

TEST_F(WaveGroup, HoverShowsTimesAndMovesTheMarkingLine) {
  const CToneRange a = addTone(100, 60, true, 60.0);
  layout({a});
  dlgtest::moveInto(&panel, QPoint(xOf(110), yIn(1, 0.5)));
  // Sample 110 is 10 samples into the tone and 110 from the start of the project: 0.100 s and
  // 1.100 s.
  EXPECT_TRUE(status().startsWith(QStringLiteral("t (Ton) = 0.100 s, t (abs) = 1.100 s, Ampl = "))) << status().toStdString();
  EXPECT_EQ(view->model().m_markLine, 110);
  EXPECT_EQ(group().cursor()->shape(), Qt::CrossCursor);
  const QRect r = group().diagramRect(0);
  // The lowest row of this diagram belongs to the first overtone. The expected level goes through
  // encode and decode as the stored one did, so both carry the same rounding.
  move(QPoint(xOf(111), r.bottom()));
  // The structure's first overtone at full level, scaled by the tone's.
  EXPECT_TRUE(status().endsWith(QString::asprintf("1. Oberton (Grundton):   Ampl = %.4f", decodeLevel(encodeLevel(0.5)))))
      << status().toStdString();
  move(QPoint(xOf(112), yIn(2, 0.5)));
  EXPECT_TRUE(status().contains(QStringLiteral("Ton = "))) << status().toStdString();
  EXPECT_TRUE(status().contains(QStringLiteral(" Hz")));
}

TEST_F(WaveGroup, FreehandButtonsSwitchTheModesAndTheCursor) {
  const CToneRange a = addTone(100, 60, true);
  layout({a});
  auto clickOp = [&](int op) {
    // Clicks just inside the button with this id. With no such button nothing is clicked, and the
    // checks on the modes fail.
    for (const CButtonPoolButton& b : group().pool().buttons())
      if (b.id == op) {
        const QPoint p(b.x + 5, b.y + 5);
        press(p);
        release(p);
      }
  };
  clickOp(30);
  EXPECT_EQ(modes[1], 1);
  EXPECT_EQ(poolState(group(), 30), 1);
  EXPECT_EQ(poolState(group(), 31), 0);
  // The two modes of one diagram exclude each other, and a second click on the active one switches
  // it off. The pitch diagram keeps a mode of its own, as button 38 shows.
  clickOp(31);
  EXPECT_EQ(modes[1], 2);
  EXPECT_EQ(poolState(group(), 30), 0);
  EXPECT_EQ(poolState(group(), 31), 1);
  move(QPoint(xOf(110), yIn(1, 0.5)));
  ASSERT_TRUE(group().cursor().has_value());
  EXPECT_EQ(group().cursor()->shape(), Qt::BitmapCursor);
  clickOp(31);
  EXPECT_EQ(modes[1], 0);
  clickOp(38);
  EXPECT_EQ(modes[2], 1);
  EXPECT_EQ(modes[1], 0);
}

TEST_F(WaveGroup, ButtonsCallThePanel) {
  const CToneRange a = addTone(100, 60, true);
  int waveEdit = 0, diagrams = 0;
  group().onWaveEditProperties = [&] { ++waveEdit; };
  group().onDiagramConfig = [&] { ++diagrams; };
  layout({});
  auto* b1711 = panel.findChild<QPushButton*>(QStringLiteral("ctl1711"));
  auto* b1712 = panel.findChild<QPushButton*>(QStringLiteral("ctl1712"));
  ASSERT_TRUE(b1711 && b1712);
  // Without a marked tone there is no wave line whose properties could be edited, but the diagrams
  // can still be configured.
  EXPECT_FALSE(b1711->isEnabled());
  EXPECT_TRUE(b1712->isEnabled());
  QTest::mouseClick(b1712, Qt::LeftButton);
  EXPECT_EQ(diagrams, 1);
  layout({a});
  QTest::mouseClick(b1711, Qt::LeftButton);
  EXPECT_EQ(waveEdit, 1);
  saveTestImage(panel.render(), "waveGroupOneTone");
}

}  // namespace
