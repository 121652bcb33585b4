// Recognised notes dragged and inserted with the mouse in a real spectrum
// window, and taken back through the edit menu.
#include "views/tests/SpectrumRoadFixture.h"

#include "audio/MidiOutDevice.h"
#include "audio/SoundServices.h"
#include "dialogs/recognition/ToeneExtraktDlg.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/RecognitionCommands.h"

#include <QAction>
#include <QImage>
#include <QStatusBar>

namespace {

// Recognises three tones in a real window, then drives the view's own drag methods with computed
// pointer positions and checks the tone table, the marks, the status bar and the undo text. Each
// test calls recognisedProject first, because the position and lookup helpers use the view and
// document it sets. A drag is opened by a press or an insertion, moved, then ended, and the edit
// shows in the table after that. Menu command 57643 then takes the edit back.
class ToneDragsRoad : public SpectrumRoad {
 protected:
  // C4 E4 G4 recognised from the menu.
  void recognisedProject() {
    view = startRecognised("drag.wav", {60, 64, 67});
    // A failed assertion leaves only this method, so each test asks HasFatalFailure before it
    // touches view or doc.
    ASSERT_NE(view, nullptr);
    doc = view->GetDocument();
    view->setViewMode(true, 0);
  }
  void trigger(int id) { triggerCommand(id); }
  // The first cell of the first tone of the pitch.
  std::pair<int, int> toneOf(int pitch) const {
    const CToneTable& t = *doc->toneTable();
    // Samples are searched in time order and cells that merely continue a tone are skipped, so the
    // earliest start wins. Without a match the pair is {-1, -1}, which callers must rule out
    // before indexing the table.
    for (int s = 0; s < t.getNumSamples(); ++s)
      for (int c = 0; c < t.getSample(s).getNumTones(); ++c)
        if (t.isToneStart(s, c) && t.getCell(s, c).note->midiPitch == pitch) return {s, c};
    return {-1, -1};
  }
  // The client point over a sample at the middle of a pitch's key row.
  QPoint pointAt(int sample, int pitch) const {
    const CSpectrumViewModel& m = view->model();
    const int k = m.getToneKeyHeight();
    // Rows count upwards from pitch 21 at the bottom of the content, while y grows downwards. With
    // k = 10, pitch 64 gives 43 * 10 + 5 = 435, so the point lies 436 pixels above the content's
    // lower edge before scrolling is subtracted.
    const int row = (pitch - 21) * k + k / 2;
    const QPoint scroll = view->getScrollPosition();
    // The division drops the remainder: at 4 samples per pixel, samples 40 to 43 share x = 10.
    // Tests therefore compare with the sample posAt returns, not the one passed in.
    return {sample / m.m_samplesPerPixel - scroll.x(), m.contentHeight() - row - 1 - scroll.y()};
  }
  CMousePos posAt(QPoint p) const { return view->mousePos(p.x(), p.y()); }

  CSpektrumAnsicht* view = nullptr;
  CSpektrumDok* doc = nullptr;
};

TEST_F(ToneDragsRoad, ANoteDraggedUpTwoSemitonesSoundsAndTheMenuUndoesIt) {
  recognisedProject();
  ASSERT_FALSE(HasFatalFailure());
  CSpectrumViewModel& m = view->model();
  const auto [s, c] = toneOf(64);
  ASSERT_GE(s, 0);
  auto* sink = dynamic_cast<CMidiRecordingBackend*>(&frame->soundServices()->getMidiDevice().backend());
  ASSERT_NE(sink, nullptr);
  // Messages recorded up to here are taken out, since the note lists at the end are compared
  // whole.
  sink->take();

  // E4 in sight; the pointer on it, which the hover marks as a MIDI note.
  view->scrollToPosition(QPoint(std::max(0, s / m.m_samplesPerPixel - 20),
                                std::max(0, m.contentHeight() - (64 - 21) * m.getToneKeyHeight() -
                                                view->viewport()->height() / 2)));
  // Recognition can leave tones marked; the press must end with exactly one.
  m.clearMarkedTones();
  const QPoint press = pointAt(s + 5, 64);
  const CMousePos at = posAt(press);
  ASSERT_EQ(at.pitch, 64);
  // No mouse move is sent, so the hit kind and the tone under the pointer are set by hand before
  // the press.
  m.m_toneHit = 1;
  m.m_hoverTone = {s, c};
  view->pressTone(at);
  ASSERT_TRUE(m.m_toneDragging);
  ASSERT_EQ(m.m_markedTones.size(), 1u);
  EXPECT_EQ(view->viewport()->cursor().shape(), Qt::SizeVerCursor);
  // The feedback follows two keys up, over the note's time.
  const CToneRange seg = m.m_markedToneSegs[0];
  const int k = m.getToneKeyHeight();
  const QRect target = QRect(QPoint(pointAt(seg[0], 66).x(), pointAt(seg[0], 66).y() - k / 2),
                     QPoint(pointAt(seg[2], 66).x(), pointAt(seg[0], 66).y() + k / 2)) &
                     view->viewport()->rect();
  // The rectangle is clipped to the viewport; an empty or tiny cut would make the image comparison
  // meaningless.
  ASSERT_GT(target.width(), 4);
  ASSERT_GT(target.height(), 2);
  // Grabbed after the press, so that a difference comes from the move and not from the marking.
  const QImage before = view->viewport()->grab().toImage().copy(target);
  // One key is k pixels high, so 2 * k upwards turns 64 into 66.
  view->moveToneDrag(posAt(press - QPoint(0, 2 * k)));
  EXPECT_EQ(m.m_dragPitch, 2);
  EXPECT_NE(view->viewport()->grab().toImage().copy(target), before);
  EXPECT_TRUE(frame->statusBar()->currentMessage().startsWith(QStringLiteral("Midi-Note: Ton = 66 (fis/ges).")))
      << frame->statusBar()->currentMessage().toStdString();
  view->endToneDrag(false);
  EXPECT_FALSE(m.m_toneDragging);
  EXPECT_EQ(doc->toneTable()->getCell(s, c).note->midiPitch, 66);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Midi-Noten bearbeiten");
  // E4 sounded, then F#4 in its place, and both fell silent.
  std::vector<int> on, off;
  // The mask 0xE0 lets through status bytes 0x80 to 0x9F, note-off and note-on of every channel. A
  // note-on with velocity 0 counts as off: 0x90 64 0 lands in the off list.
  for (const auto& msg : sink->messages())
    if (msg.size() == 3 && (msg[0] & 0xE0) == 0x80) ((msg[0] & 0xF0) == 0x90 && msg[2] > 0 ? on : off).push_back(msg[1]);
  EXPECT_EQ(on, (std::vector<int>{64, 66}));
  EXPECT_EQ(off, (std::vector<int>{64, 66}));

  trigger(57643);
  EXPECT_EQ(doc->toneTable()->getCell(s, c).note->midiPitch, 64);
  messages.answer(IDNO);
}

TEST_F(ToneDragsRoad, AVClickInsertsANoteThatFollowsThePointerUntilReleased) {
  recognisedProject();
  ASSERT_FALSE(HasFatalFailure());
  CSpectrumViewModel& m = view->model();
  m.m_newToneByRhythm = false;
  // A fixed length instead of one from the rhythm; the length check after the drag relies on these
  // 0.2 seconds.
  m.m_newToneSeconds = 0.2;
  // The first named voice plays the new note.
  while (doc->m_voices[static_cast<size_t>(m.m_newToneVoice)].name.empty()) ++m.m_newToneVoice;
  const double period = doc->m_pSpectrum[0]->getSamplePeriod();
  const int sample = static_cast<int>(0.3 / period);
  const QPoint click = pointAt(sample, 90);
  // The insertion opens the drag itself, so no press follows.
  view->insertNoteByClick(posAt(click), true, false);
  ASSERT_TRUE(m.m_toneDragging);
  ASSERT_EQ(m.m_markedTones.size(), 1u);
  // Copied, because the mark is read anew after the drag and this start sample is still needed
  // once both steps are undone.
  const CToneRange inserted = m.m_markedTones[0];
  EXPECT_EQ(inserted[0], posAt(click).sample);
  EXPECT_TRUE(frame->statusBar()->currentMessage().startsWith(QStringLiteral("Neue Midi-Note: Ton = 90 (fis/ges)")));
  // Dragged a key lower at once.
  view->moveToneDrag(posAt(click + QPoint(0, m.getToneKeyHeight())));
  view->endToneDrag(false);
  const CToneRange& moved = m.m_markedTones[0];
  EXPECT_EQ(doc->toneTable()->getCell(moved[0], moved[1]).note->midiPitch, 89);
  // Both segment ends are inclusive, hence the + 1: with a period of 0.01 s the note has 20
  // samples and its ends lie 19 apart.
  EXPECT_EQ(m.m_markedToneSegs[0][2] - m.m_markedToneSegs[0][0] + 1, static_cast<int>(std::lround(0.2 / period)));

  // Insertion and drag are separate undo steps: the first undo uncovers the insertion's text, the
  // second removes the note.
  trigger(57643);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Neuen Ton einfügen");
  trigger(57643);
  const CToneTable& t = *doc->toneTable();
  for (int c = 0; c < t.getSample(inserted[0]).getNumTones(); ++c)
    for (int pitch : {89, 90}) EXPECT_NE(t.getCell(inserted[0], c).note->midiPitch, pitch);
  messages.answer(IDNO);
}

TEST_F(ToneDragsRoad, TheActualWaveLinesEndDraggedRightIsTracedFurtherAndUndone) {
  recognisedProject();
  ASSERT_FALSE(HasFatalFailure());
  CSpectrumViewModel& m = view->model();
  CToneTable& t = *doc->toneTable();
  auto [s, c] = toneOf(60);
  ASSERT_GE(s, 0);
  // C4's actual wave line over its segment but the last 10 samples, taken
  // from the spectrum.
  CToneRange seg{s, c, s, c};
  // A range holds start sample, start cell, end sample, end cell; seg[0] and seg[2] are thus the
  // times.
  t.findActiveSegment(s, c, seg);
  ASSERT_GT(seg[2] - seg[0], 30);
  t.setWaveLine(s, c, 0, seg[0], seg[2] - 10, &s, &c, nullptr);
  // The recogniser must be set up before the loop uses it to fill amplitudes.
  ASSERT_TRUE(m.initToneRecog());
  // A tone's cell index can change from sample to sample, so the walk follows next instead of
  // keeping one index.
  for (int x = seg[0], cell = t.getCellAt(s, c, x); x <= seg[2] - 10; ++x) {
    t.getCell(x, cell).pitchCodes[0] = encodeRange16(3, 60.0);
    m.m_toneRecog.setToneTableOTAmpl(0, 0, x, cell, 0, 1, 1);
    cell = t.getCell(x, cell).next;
  }
  view->setEditProfile(0);
  CToneRange area{};
  t.getNoteProfileArea(s, c, 0, area);
  // Kept to show later that extending the line leaves its old beginning unchanged.
  const uint16_t firstPitch = t.getCell(area[0], area[1]).pitchCodes[0];

  m.clearMarkedTones();
  m.m_toneHit = 6;
  m.m_hoverTone = {s, c};
  // The press lies on the line's last sample, the end that is to be dragged.
  CMousePos press = posAt(pointAt(area[2], 60));
  press.shift = true;
  view->pressTone(press);
  ASSERT_TRUE(m.m_toneDragging);
  EXPECT_EQ(view->viewport()->cursor().shape(), Qt::SizeHorCursor);
  CMousePos to = posAt(pointAt(area[2] + 6 * m.m_samplesPerPixel, 60));
  to.shift = true;
  view->moveToneDrag(to);
  // Taken from the two converted positions, since rounding to pixels decides how many samples the
  // move really spans.
  const int shift = to.sample - press.sample;
  ASSERT_GT(shift, 0);
  EXPECT_EQ(m.m_dragWaveEndShift, shift);
  EXPECT_TRUE(frame->statusBar()->currentMessage().startsWith(QStringLiteral("Wave-Verlauf: t0 = ")));
  view->endToneDrag(false);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Wave-Verläufe bearbeiten");

  ASSERT_EQ(m.m_markedTones.size(), 1u);
  CToneRange now{};
  t.getNoteProfileArea(m.m_markedTones[0][0], m.m_markedTones[0][1], 0, now);
  EXPECT_EQ(now[0], area[0]);
  EXPECT_EQ(now[2], area[2] + shift);
  EXPECT_EQ(t.getCell(now[0], now[1]).pitchCodes[0], firstPitch);  // the old span keeps its data
  // The added cells follow the tone in the carpet, measured from it.
  for (int x = area[2] + 1, cell = t.getCellAt(now[0], now[1], x); x <= now[2]; ++x) {
    // A negative index would mean the tone has no cell here, so the test stops before reading one.
    ASSERT_GE(cell, 0);
    const CTableTone& added = t.getCell(x, cell);
    EXPECT_TRUE(added.isPresent(0)) << x;
    EXPECT_NEAR(decodeRange16(3, added.pitchCodes[0]), 60.0, 0.5) << x;
    cell = added.next;
  }

  // After the undo the tone is looked up by s and c again, its place before the drag.
  trigger(57643);
  t.getNoteProfileArea(s, c, 0, now);
  EXPECT_EQ(now[2], area[2]);
  messages.answer(IDNO);
}

}  // namespace
