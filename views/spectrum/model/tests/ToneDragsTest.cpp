/*
 * Exercises mouse drags on marked tones, the presses that precede them and the click insertion of
 * notes, with no window and no real MIDI port. The Drags fixture owns document, view model and
 * recorder. A drag runs in a fixed order: hover() sets tone and hit code, begin() presses, move()
 * follows the pointer and finishToneDrag commits or cancels. Pitch and time shifts gather in the
 * model, and the tests read the table's new values after finishing. Results are checked through
 * the marks, the table, the undo cache, the status text and the recorded note messages.
 */
#include "analysis/model/TimeSignature.h"
#include "audio/MidiOutDevice.h"
#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/tests/TestProject.h"
#include "views/spectrum/model/ToneDrags.h"
#include "views/spectrum/model/ToneEdit.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using modeltest::Line;

// A mono project of 100 samples a second, voices 0 to 2 named, shown as
// MIDI notes and playing on channels 0 to 2; the tone view with keys of 10
// pixels; the MIDI output recorded.
struct Drags {
  // Members are destroyed from the bottom up, so midi, which was given the raw device pointer,
  // goes before device, and the model goes before the document it shows. Keep this order when
  // adding members.
  CSpektrumDok doc;
  CSpectrumViewModel model;
  ScriptedMessageService messages;
  ScopedMessageService scope{messages};
  // Not owned: it points into the backend that device holds, and is valid only as long as device
  // lives.
  CMidiRecordingBackend* sink = nullptr;
  std::unique_ptr<CMidiOutDevice> device;
  std::unique_ptr<CMidiChannelState> midi;
  static constexpr int kKey = 10;

  explicit Drags(int samples = 500) {
    modeltest::sizeProject(doc, samples, 1);
    doc.m_voices.assign(14, {});
    for (int v = 0; v < 3; ++v) {
      CSpektrumVoice& voice = doc.m_voices[static_cast<size_t>(v)];
      voice.name = "Stimme " + std::to_string(v);
      voice.displayMode = 2;
      voice.midiChannel = v;
    }
    model.setDocument(&doc);
    model.resetState();
    model.m_viewMode = 1;
    model.m_rangeMarkOn = false;
    model.m_keyHeightKeyboard = kKey;
    // The hooks are global, so they are reset here and in the destructor; otherwise a hook set by
    // one test would reach into the next.
    toneEditHooks() = {};
    auto backend = std::make_unique<CMidiRecordingBackend>();
    // The raw pointer must be taken before the move in the next line, which leaves the unique_ptr
    // empty.
    sink = backend.get();
    device = std::make_unique<CMidiOutDevice>(std::move(backend));
    device->setDeviceName("Aufnahme");
    device->open();
    // Opening may already have sent messages. The tests compare whole lists of note-ons, so the
    // record has to start empty.
    sink->take();
    midi = std::make_unique<CMidiChannelState>(device.get());
  }
  ~Drags() {
    // The cache is asked by document address. The destructor body runs before the members are
    // destroyed, so the steps go while doc still exists.
    docUndoCache().clearDoc(&doc);
    toneEditHooks() = {};
  }
  CToneTable& table() { return *doc.toneTable(); }

  // A tone active over s0 .. s0 + length - 1, its cells also covering its
  // lines; marked unless told. Returns its first cell.
  int add(int s0, int length, int pitch = 60, int voice = 0, std::vector<Line> lines = {}, bool mark = true) {
    // insertTone gets the variable first, not s0, because a wave line may begin before the tone
    // does; the mark is then set at the sample left in it. The last argument, 90, is the velocity
    // the copy test expects.
    int first = s0;
    const int c0 = modeltest::insertTone(table(), s0, length, pitch, voice, lines, 1, first, 90);
    if (mark) model.setToneMarked(first, c0, true);
    return c0;
  }
  // The index counts marked tones, not cells of the table, and at() throws if fewer are marked. A
  // commit can replace the marks, so the same index may name a different tone afterwards.
  const CToneNote& note(size_t marked) {
    const CToneRange& r = model.m_markedTones.at(marked);
    return *table().getCell(r[0], r[1]).note;
  }
  // First and last active sample, both inclusive: a tone of 20 samples from 100 gives (100, 119).
  std::pair<int, int> segment(size_t marked) {
    const CToneRange& r = model.m_markedToneSegs.at(marked);
    return {r[0], r[2]};
  }
  // Hover on a marked tone's first cell with a hit code.
  void hover(size_t marked, int hit) {
    model.m_hoverTone = {model.m_markedTones.at(marked)[0], model.m_markedTones.at(marked)[1]};
    model.m_toneHit = hit;
  }
  // The pointer moved by samples and pixel rows from the press at (200, 300).
  bool move(int ds, int dr, bool ctrl = false, bool shift = false) {
    // The offsets count from the press and do not add up over calls: move(-500, 0) followed by
    // move(80, 0) means 80 samples to the right. A positive dr raises the pitch. The result tells
    // whether this call changed the drag.
    std::string status;
    const bool changed = followToneDrag(model, 200 + ds, 300 + dr, ctrl, shift, midi.get(), status);
    this->status = status;
    return changed;
  }
  // Has to press at the same point that move() counts from.
  void begin(bool toggle = false, bool ctrl = false) { beginToneDrag(model, 200, 300, toggle, ctrl, midi.get()); }
  // Note-ons (velocity > 0) and note-offs of the record, as (channel, key).
  std::vector<std::pair<int, int>> notes(bool on) {
    std::vector<std::pair<int, int>> out;
    for (const auto& m : sink->messages()) {
      // The mask 0xE0 leaves 0x80 for both note-off (0x80) and note-on (0x90) on any channel,
      // while a controller (0xB0) gives 0xA0 and is skipped.
      if (m.size() != 3 || (m[0] & 0xE0) != 0x80) continue;
      // By the MIDI standard a note-on with velocity 0 is a note-off, and it is counted as one
      // here.
      const bool isOn = (m[0] & 0xF0) == 0x90 && m[2] > 0;
      if (isOn == on) out.emplace_back(m[0] & 0x0F, m[1]);
    }
    return out;
  }
  std::string lastMessage() const {
    const auto shown = messages.shown();
    return shown.empty() ? std::string() : shown.back().text;
  }
  // Undoes as it counts, so the document is back at its first recorded state afterwards. Check the
  // edited values before the call and the restored ones after it.
  int undoSteps() {
    int n = 0;
    while (docUndoCache().canUndo(&doc) && docUndoCache().undo(&doc)) ++n;
    return n;
  }
  // k is the wave line. Pitches are stored as 16-bit codes, which is why the results are compared
  // with a tolerance.
  double pitchAt(int s, int c, int k) { return decodeRange16(3, table().getCell(s, c).pitchCodes[k]); }

  std::string status;
};

auto flat(double p) {
  return [p](int) { return p; };
}

}  // namespace

// With keys of 10 pixels the shift is cut toward zero: 9 and -9 pixels give 0 and 25 pixels give
// 2. The transposition of 12 affects only the sound, 60 being heard as 72 and 62 as 74, while the
// stored pitch becomes 62.
TEST(NoteDrag, UpTwoSemitonesSoundsCommitsAsOneStepAndUndoes) {
  Drags p;
  p.doc.m_voices[0].midiPitchShift = 12;
  p.add(100, 20, 60);
  p.hover(0, 1);
  p.begin();
  EXPECT_TRUE(p.model.m_toneDragging);
  EXPECT_EQ(p.notes(true), (std::vector<std::pair<int, int>>{{0, 72}}));  // with the voice's transposition
  EXPECT_FALSE(p.move(3, Drags::kKey - 1));                              // less than a key: nothing
  EXPECT_FALSE(p.move(3, -(Drags::kKey - 1)));
  EXPECT_TRUE(p.move(3, 2 * Drags::kKey + 5));
  EXPECT_EQ(p.model.m_dragPitch, 2);
  EXPECT_EQ(p.model.m_dragStartShift, 0);  // no time shift without Shift
  EXPECT_EQ(p.status, "Midi-Note: Ton = 62 (d).     Umschalt-Taste verwenden, um die Note auch nach "
                      "links/rechts zu verschieben. Strg-Taste zum Kopieren.");
  EXPECT_EQ(p.notes(true), (std::vector<std::pair<int, int>>{{0, 72}, {0, 74}}));
  EXPECT_TRUE(finishToneDrag(p.model, false, p.midi.get()));
  EXPECT_FALSE(p.model.m_toneDragging);
  // 72 was silenced when the pitch changed, 74 by finishing the drag.
  EXPECT_EQ(p.notes(false), (std::vector<std::pair<int, int>>{{0, 72}, {0, 74}}));
  EXPECT_EQ(p.note(0).midiPitch, 62);
  // The pointer was also 3 samples to the right, yet the times stay since Shift was not held.
  EXPECT_EQ(p.segment(0), std::make_pair(100, 119));
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Midi-Noten bearbeiten");
  EXPECT_EQ(p.undoSteps(), 1);
  EXPECT_EQ(p.table().getCell(100, 0).note->midiPitch, 60);
}

// Pitches run from 21 to 108. Upward the note at 100 leaves room for 108 - 100 = 8, downward the
// one at 60 leaves 21 - 60 = -39, and the whole group stops there, so the intervals between the
// notes survive.
TEST(NoteDrag, TheHighestAndLowestMarkedNotesLimitTheShiftForAll) {
  Drags p;
  p.add(100, 20, 100);
  p.add(150, 20, 60, 1);
  p.hover(0, 1);
  p.begin();
  p.move(0, 20 * Drags::kKey);
  EXPECT_EQ(p.model.m_dragPitch, 8);
  // rfind with position 0 can match only at the very start, so this compares the beginning of the
  // text and ignores the hints behind it.
  EXPECT_EQ(p.status.rfind("Midi-Noten: Tonverschiebung = 8 Halbtöne.", 0), 0u);
  p.move(0, -50 * Drags::kKey);
  EXPECT_EQ(p.model.m_dragPitch, -39);
  // Each voice sounds on its own channel.
  EXPECT_EQ(p.notes(true).back(), std::make_pair(1, 21));
}

// The samples run from 0 to 299. To the left the note at 100 allows -100; to the right the one
// ending at 279 allows 299 - 279 = 20, which is 0.200 s at 100 samples a second.
TEST(NoteDrag, ShiftMovesInTimeWithinTheSamples) {
  Drags p(300);
  p.add(100, 20, 60);
  p.add(250, 30, 64, 0);
  p.hover(0, 1);
  p.begin();
  p.move(-500, 0, false, true);
  EXPECT_EQ(p.model.m_dragStartShift, -100);
  EXPECT_EQ(p.model.m_dragEndShift, -100);
  p.move(80, 0, false, true);
  EXPECT_EQ(p.model.m_dragStartShift, 20);  // the later note ends at the last sample
  EXPECT_EQ(p.status, "Midi-Noten: Tonverschiebung = 0 Halbtöne, Zeitverschiebung = 0.200 s.     Strg-Taste zum "
                      "Kopieren.");
  finishToneDrag(p.model, false, p.midi.get());
  EXPECT_EQ(p.segment(0), std::make_pair(120, 139));
  EXPECT_EQ(p.segment(1), std::make_pair(270, 299));
  EXPECT_EQ(p.undoSteps(), 1);
}

TEST(NoteDrag, CtrlDuringTheDragCopiesAndTheCopiesAreMarked) {
  Drags p;
  p.add(100, 20, 60, 0, {{1, 100, 119, flat(60.0)}});
  p.hover(0, 1);
  p.begin();
  EXPECT_FALSE(p.model.m_dragCopy);
  EXPECT_TRUE(p.move(30, 3 * Drags::kKey, true, true));
  EXPECT_TRUE(p.model.m_dragCopy);
  // The pointer has not moved, but the Ctrl state is read anew on each move and its change alone
  // counts as a change of the drag.
  EXPECT_TRUE(p.move(30, 3 * Drags::kKey, false, true));  // released again: a move
  EXPECT_FALSE(p.model.m_dragCopy);
  EXPECT_TRUE(p.move(30, 3 * Drags::kKey, true, true));
  finishToneDrag(p.model, false, p.midi.get());
  // The original stays; the copy, without wave lines, is the marked one.
  EXPECT_EQ(p.table().getCell(100, 0).note->midiPitch, 60);
  ASSERT_EQ(p.model.m_markedTones.size(), 1u);
  EXPECT_EQ(p.segment(0), std::make_pair(130, 149));
  EXPECT_EQ(p.note(0).midiPitch, 63);
  EXPECT_EQ(p.note(0).hasWave[1], 0);
  EXPECT_EQ(p.note(0).velocity, 90);
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Midi-Noten kopieren");
  EXPECT_EQ(p.undoSteps(), 1);
  // Undo has removed the copy at 130 to 149, so sample 140 is empty, while the original still
  // covers sample 110.
  EXPECT_EQ(p.table().getSample(140).getNumTones(), 0);
  EXPECT_EQ(p.table().getSample(110).getNumTones(), 1);
}

// Hit code 2 drags the starts and 3 the ends of all marked notes together. The note 100..100 has
// no room to shrink, so it holds starts back from moving right and ends from moving left, although
// the hovered note 150..169 could still give way.
TEST(NoteDrag, StartAndEndDragsStopAtTheNoteAndTheSamples) {
  Drags p(300);
  p.add(100, 1, 60);  // a one-sample note
  p.add(150, 20, 62);
  p.hover(1, 2);
  p.begin(false, true);
  EXPECT_FALSE(p.model.m_dragCopy);  // only a move copies
  p.move(50, 0);
  EXPECT_EQ(p.model.m_dragStartShift, 0);  // the one-sample note's start cannot pass its end
  p.move(-500, 0);
  EXPECT_EQ(p.model.m_dragStartShift, -100);
  EXPECT_EQ(p.status, "Midi-Noten: t0-Änderung = -1.000 s");
  // Cancelled, so that the end drag below begins with the same two notes.
  finishToneDrag(p.model, true, p.midi.get());

  p.hover(1, 3);
  p.begin();
  p.move(500, 0);
  // The last sample is 299 and the later note ends at 169, which leaves 130.
  EXPECT_EQ(p.model.m_dragEndShift, 130);  // the later note reaches the last sample
  p.move(-500, 0);
  EXPECT_EQ(p.model.m_dragEndShift, 0);
  EXPECT_EQ(p.undoSteps(), 0);
}

TEST(NoteDrag, OneNotesEndDragShowsItsTimesAndCommits) {
  Drags p;
  p.add(100, 20, 60);
  p.hover(0, 3);
  p.begin();
  p.move(-5, 0);
  // The end is 119 - 5 = 114, shown as 1.140 s. The duration counts both end samples, 100 to 114
  // being 15 samples or 0.150 s.
  EXPECT_EQ(p.status, "Midi-Note: t0 = 1.000 s, t1 = 1.140 s, Dauer = 0.150 s");
  finishToneDrag(p.model, false, p.midi.get());
  EXPECT_EQ(p.segment(0), std::make_pair(100, 114));
}

// The press only notes in toggle that the mark may have to go. The unmarking waits for
// finishToneDrag, because a Ctrl-press on a marked note may also become a copying drag.
TEST(NotePress, MarksFollowCtrlAndACtrlClickOnAMarkedNoteUnmarksIt) {
  Drags p;
  p.add(100, 20, 60);
  p.add(150, 20, 62);
  p.add(200, 20, 64, 0, {}, false);
  // Starts as true to show that a plain press clears it.
  bool toggle = true;
  // A plain press on a marked note keeps all marks.
  p.hover(1, 1);
  EXPECT_EQ(pressHoveredTone(p.model, false, false, toggle), CTonePress::wasMarked);
  EXPECT_FALSE(toggle);
  EXPECT_EQ(p.model.m_markedTones.size(), 2u);
  // A Ctrl-press on it, released unmoved, unmarks it.
  EXPECT_EQ(pressHoveredTone(p.model, true, false, toggle), CTonePress::wasMarked);
  EXPECT_TRUE(toggle);
  p.begin(toggle, true);
  // Half a key is no move, so finishing reports no edit and takes the hovered note, the one at
  // 150, out of the marks.
  EXPECT_FALSE(p.move(0, Drags::kKey / 2, true));
  EXPECT_FALSE(finishToneDrag(p.model, false, p.midi.get()));
  ASSERT_EQ(p.model.m_markedTones.size(), 1u);
  EXPECT_EQ(p.model.m_markedTones[0][0], 100);
  // An unmarked note: with Ctrl added, without it alone.
  p.model.m_hoverTone = {200, 0};
  EXPECT_EQ(pressHoveredTone(p.model, true, false, toggle), CTonePress::markedNow);
  EXPECT_EQ(p.model.m_markedTones.size(), 2u);
  // Unmarked again so that the plain press below meets an unmarked note while the one at 100 is
  // still marked and has to give way.
  p.model.setToneMarked(200, 0, false);
  EXPECT_EQ(pressHoveredTone(p.model, false, false, toggle), CTonePress::markedNow);
  ASSERT_EQ(p.model.m_markedTones.size(), 1u);
  EXPECT_EQ(p.model.m_markedTones[0][0], 200);
  EXPECT_EQ(p.undoSteps(), 0);
}

TEST(NotePress, WaveLineBoundsNeedShift) {
  Drags p;
  p.add(100, 20, 60, 0, {{1, 100, 119, flat(60.0)}});
  // Hit codes 5 and 6 are the two ends of the wave line. The messages are cleared in each pass, so
  // the text found belongs to this hit code.
  for (int hit : {5, 6}) {
    p.messages.clear();
    p.hover(0, hit);
    bool toggle = false;
    EXPECT_EQ(pressHoveredTone(p.model, false, false, toggle), CTonePress::refused);
    EXPECT_EQ(p.lastMessage(), "Verwenden Sie die Umschalt-Taste, um die Grenzen des Wave-Verlaufs zu bearbeiten.");
    EXPECT_EQ(pressHoveredTone(p.model, false, true, toggle), CTonePress::wasMarked);
  }
}

TEST(NoteDrag, CancelRestoresAndRecordsNothing) {
  Drags p;
  p.add(100, 20, 60);
  p.hover(0, 1);
  p.begin();
  // Pitch, time and copy flag all differ from the start here, so the cancel has each of them to
  // reset. The drag sounds 65, five keys above 60.
  p.move(40, 5 * Drags::kKey, true, true);
  EXPECT_FALSE(finishToneDrag(p.model, true, p.midi.get()));
  EXPECT_EQ(p.model.m_dragPitch, 0);
  EXPECT_FALSE(p.model.m_dragCopy);
  EXPECT_EQ(p.note(0).midiPitch, 60);
  EXPECT_EQ(p.segment(0), std::make_pair(100, 119));
  EXPECT_FALSE(docUndoCache().canUndo(&p.doc));
  EXPECT_EQ(p.notes(false).back(), std::make_pair(0, 65));  // the moved note falls silent
}

// Pixels over key height give the shift: 37 pixels are 3.7 with Ctrl and round to 4 without it,
// and -25 pixels are -2.5 and round to -3. For wave lines Ctrl means fractions, not copying.
TEST(WaveDrag, CtrlGivesFractionalShiftsAndTheCommitMovesTheLine) {
  Drags p;
  const int c0 = p.add(100, 20, 60, 0, {{1, 100, 119, flat(60.0)}});
  p.add(150, 20, 62);  // no line: moves nothing, limits nothing
  p.hover(0, 4);
  p.begin();
  ASSERT_EQ(p.model.m_dragWaveAreas.size(), 2u);
  EXPECT_EQ(p.model.m_dragWaveAreas[0], (CToneRange{100, c0, 119, c0}));
  // The areas run parallel to the marked tones; -1 stands for a tone that has no such line.
  EXPECT_EQ(p.model.m_dragWaveAreas[1][0], -1);
  p.move(0, 37, true);
  EXPECT_DOUBLE_EQ(p.model.m_dragWavePitch, 3.7);
  p.move(0, 37);
  EXPECT_DOUBLE_EQ(p.model.m_dragWavePitch, 4.0);
  p.move(0, -25);
  EXPECT_DOUBLE_EQ(p.model.m_dragWavePitch, -3.0);  // half away from zero
  // Back to the fractional shift, which the commit then turns 60.0 into 63.7 with.
  p.move(0, 37, true);
  EXPECT_EQ(p.status.rfind("Wave-Verläufe: Tonverschiebung = 3.70 Halbtöne.", 0), 0u);
  EXPECT_TRUE(finishToneDrag(p.model, false, p.midi.get()));
  EXPECT_NEAR(p.pitchAt(110, c0, 1), 63.7, 0.01);
  EXPECT_TRUE(p.notes(true).empty());  // wave lines do not sound
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Wave-Verläufe bearbeiten");
  EXPECT_EQ(p.model.m_markedTones.size(), 2u);
  EXPECT_EQ(p.undoSteps(), 1);
  EXPECT_NEAR(p.pitchAt(110, c0, 1), 60.0, 0.01);
}

TEST(WaveDrag, ATargetLineStretchesItsCurveAndKeepsItsRatioToTheActualLine) {
  Drags p;
  // The actual line is louder before sample 120 than after it.
  const int c0 = p.add(100, 30, 60, 0,
                       {{0, 100, 129, flat(60.0), 0.2}, {1, 100, 109, [](int s) { return 60.0 + (s - 100); }, 0.4}});
  for (int s = 112; s <= 129; ++s) p.table().getCell(s, c0).levelCodes[0][0] = encodeLevel(0.1);
  p.hover(0, 6);
  p.begin();
  p.move(50, 0, false, true);
  // The line would end at 109 + 50 = 159, past the note's end at 129: the note does not limit its
  // wave line.
  EXPECT_EQ(p.model.m_dragWaveEndShift, 50);
  p.move(9, 0, false, true);
  EXPECT_EQ(p.status, "Wave-Verlauf: t0 = 1.000 s, t1 = 1.180 s, Dauer = 0.190 s");
  finishToneDrag(p.model, false, p.midi.get());
  const CToneRange& tone = p.model.m_markedTones[0];
  CToneRange area{};
  p.table().getNoteProfileArea(tone[0], tone[1], 1, area);
  EXPECT_EQ(area[0], 100);
  EXPECT_EQ(area[2], 118);
  // A tone need not have the same cell index at each sample, so getCellAt looks it up for the
  // sample asked for.
  const auto cell = [&](int s) -> const CTableTone& {
    return p.table().getCell(s, p.table().getCellAt(tone[0], tone[1], s));
  };
  // Ten points over nineteen samples: every second one is an old point.
  EXPECT_NEAR(decodeRange16(3, cell(100).pitchCodes[1]), 60.0, 0.01);
  // The old 9 steps spread over 18 samples, so sample 101 lies halfway between the old points 60
  // and 61.
  EXPECT_NEAR(decodeRange16(3, cell(101).pitchCodes[1]), 60.5, 0.01);
  EXPECT_NEAR(decodeRange16(3, cell(118).pitchCodes[1]), 69.0, 0.01);
  EXPECT_FALSE(cell(119).isPresent(1));
  // Twice the actual line, also where that is quieter.
  EXPECT_NEAR(cell(105).getWaveAmpl(1, 0), 0.4, 0.02);
  // Sample 115 had no target line before. Its level comes from the ratio: 2 times the actual 0.1.
  EXPECT_NEAR(cell(115).getWaveAmpl(1, 0), 0.2, 0.02);
  EXPECT_EQ(p.undoSteps(), 1);
  p.table().getNoteProfileArea(100, c0, 1, area);
  EXPECT_EQ(area[2], 109);
}

TEST(NoteInsertion, TheGridIsHalvedUntilABarHoldsWholeSteps) {
  struct Case {
    int subdivision, numerator, denominator, expected;
  };
  for (const Case& c : {Case{4, 3, 4, 4}, Case{4, 5, 8, 8}, Case{4, 7, 16, 16}, Case{8, 4, 4, 8}, Case{2, 3, 4, 4},
                        Case{4, 4, 6, 1024}}) {
    CTimeSignature ts;
    ts.numerator = c.numerator;
    ts.denominator = c.denominator;
    EXPECT_EQ(noteInsertionGridDenominator(c.subdivision, ts), c.expected)
        << c.subdivision << " " << c.numerator << "/" << c.denominator;
  }
}

namespace {

// Beats of a bar of `numerator` every 40 samples.
void addBeats(CSpektrumDok& doc, int numerator, int denominator) {
  doc.m_notationConfig.timeSignature.numerator = numerator;
  doc.m_notationConfig.timeSignature.denominator = denominator;
  // Beats and bars count from 0. The 14 beats reach from sample 0 to 520 and so span the default
  // 500 samples.
  for (int i = 0; i < 14; ++i) {
    CBeatEntry b;
    b.sample = i * 40;
    b.beat = i % numerator;
    b.bar = i / numerator;
    doc.m_beatList.beats.push_back(b);
  }
}

}  // namespace

// In 5/8 a beat is an eighth of 40 samples, so 110 / 40 = 2.75 rounds to the third eighth, sample
// 120, and a quarter lasts 80 samples. On a grid of quarters the note would have started at 80.
// Row 395 is key 39, and 21 + 39 = 60.
TEST(NoteInsertion, BSnapsTheStartToTheHalvedGridAndTheDragStartsOnTheNewNote) {
  Drags p;
  addBeats(p.doc, 5, 8);
  p.doc.m_voices[1].notation.display.grid = 4;
  p.model.m_newToneVoice = 1;
  p.model.m_newToneVelocity = 70;
  p.model.m_newToneByRhythm = true;
  p.model.m_newToneRhythm = 4;
  p.add(300, 10, 60);  // marked before
  std::string status;
  // Sample 110 is 2.75 eighths: the grid of an eighth, not of a quarter.
  ASSERT_TRUE(insertNoteByClickAt(p.model, 110, 39 * Drags::kKey + 5, true, status));
  ASSERT_EQ(p.model.m_markedTones.size(), 1u);
  EXPECT_EQ(p.segment(0), std::make_pair(120, 199));  // a quarter from the third eighth
  EXPECT_EQ(p.note(0).midiPitch, 60);
  EXPECT_EQ(p.note(0).voice, 1);
  EXPECT_EQ(p.note(0).velocity, 70);
  EXPECT_EQ(p.note(0).display.grid, CNoteDisplayConf::globalByte);  // the voice's grid is fine enough
  EXPECT_EQ(status, "Neue Midi-Note: Ton = 60 (c), Lautstärke = 80/70, t0 = 1.200 s, Dauer = 0.800 s, Stimme = "
                    "Stimme 1");
  // The insertion leaves hover and hit code as if the pointer were on the new note, which lets
  // begin() follow without a press.
  EXPECT_EQ(p.model.m_toneHit, 1);
  EXPECT_EQ(p.model.m_hoverTone[0], 120);
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Neuen Ton einfügen");
  // It can be dragged at once.
  p.begin();
  p.move(0, Drags::kKey);
  finishToneDrag(p.model, false, p.midi.get());
  EXPECT_EQ(p.note(0).midiPitch, 61);
  // One step for the insertion and one for the drag.
  EXPECT_EQ(p.undoSteps(), 2);
  EXPECT_EQ(p.table().getSample(150).getNumTones(), 0);
}

TEST(NoteInsertion, VInsertsAtThePointerForSecondsAndBOn34UsesQuarters) {
  Drags p;
  p.model.m_newToneByRhythm = false;
  p.model.m_newToneSeconds = 0.3;
  std::string status;
  ASSERT_TRUE(insertNoteByClickAt(p.model, 113, 50 * Drags::kKey, false, status));
  // 0.3 s are 30 samples, 113 to 142, with no snapping to beats. Row 500 is key 50, so the pitch
  // is 21 + 50 = 71.
  EXPECT_EQ(p.segment(0), std::make_pair(113, 142));
  EXPECT_EQ(p.note(0).midiPitch, 71);
  ASSERT_TRUE(insertNoteByClickAt(p.model, 490, 50 * Drags::kKey, false, status));
  EXPECT_EQ(p.segment(0), std::make_pair(490, 499));  // clamped to the samples

  // Quarters of 40 samples: at 3.125 quarters the third.
  addBeats(p.doc, 3, 4);
  p.doc.m_voices[0].notation.display.grid = 4;
  p.model.m_newToneByRhythm = true;
  p.model.m_newToneRhythm = 4;
  ASSERT_TRUE(insertNoteByClickAt(p.model, 125, 0, true, status));
  EXPECT_EQ(p.segment(0), std::make_pair(120, 159));
  EXPECT_EQ(p.note(0).midiPitch, 21);
  // A sixteenth is finer than the voice's grid: the grid follows it and
  // the note keeps it.
  p.model.m_newToneRhythm = 16;
  ASSERT_TRUE(insertNoteByClickAt(p.model, 125, 0, true, status));
  // A sixteenth is 10 samples here, and 125 / 10 = 12.5 rounds up to 13, sample 130. The voice's
  // own grid of quarters would have given 120.
  EXPECT_EQ(p.segment(0), std::make_pair(130, 139));
  EXPECT_EQ(p.note(0).display.grid, 16);
}

// Each case spoils one condition on a fresh fixture. The third asks for a length in rhythm without
// quantising, the fourth quantises in a project that has no beats.
TEST(NoteInsertion, RefusalsChangeNothing) {
  struct Case {
    std::function<void(Drags&)> setUp;
    bool quantised;
    const char* start;
  };
  const Case cases[] = {
      {[](Drags& d) { d.model.m_newToneVoice = 5; }, false,
       "Der Ton kann nicht eingefügt werden, da die gewünschte Stimme ungültig ist."},
      {[](Drags& d) { d.doc.m_voices[0].displayMode = 0; }, false,
       "Der Ton kann nicht eingefügt werden, da die gewünschte Stimme im Moment nicht midi-sichtbar ist."},
      {[](Drags& d) { d.model.m_newToneByRhythm = true; }, false,
       "Der Ton kann nicht eingefügt werden, da seine Länge als Rhythmusdauer angegeben ist"},
      {[](Drags& d) { d.model.m_newToneByRhythm = false; }, true,
       "Ein quantisierter Ton kann nur eingefügt werden, wenn im Spektrum mindestens 2 feste Taktstriche"},
  };
  for (const Case& c : cases) {
    Drags d;
    c.setUp(d);
    std::string status;
    EXPECT_FALSE(insertNoteByClickAt(d.model, 100, 100, c.quantised, status));
    EXPECT_EQ(d.lastMessage().rfind(c.start, 0), 0u) << d.lastMessage();
    EXPECT_EQ(d.table().getSample(100).getNumTones(), 0);
    EXPECT_FALSE(docUndoCache().canUndo(&d.doc));
  }
}
