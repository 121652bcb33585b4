/*
 * Tests the commands on marked tones: times, clipboard, new tones, MIDI-note operations, wave-line
 * operations and the menu commands with their enabling. The Tones fixture builds a small project,
 * and add() puts tones into its table and marks them. Dialogs, clipboard and settings are reached
 * through the global toneEditHooks, so a test answers a dialog by setting a lambda before it runs
 * the command. Outcomes are read from the tone table, the marks, the message texts and the undo
 * cache, whose steps undoSteps() takes back while counting.
 */
#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumSettings.h"
#include "documents/tests/ScopedUndoSettings.h"
#include "framework/FastMath.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/tests/TestProject.h"
#include "views/spectrum/model/ToneEdit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace {

using modeltest::Line;

// A mono project of 100 samples a second, voices 0 to 2 named and shown as
// MIDI notes, the tone view on; tones are added by the tests.
struct Tones {
  CSpektrumDok doc;
  CSpectrumViewModel model;
  ScriptedMessageService messages;
  ScopedMessageService scope{messages};
  // Stands in for the tone clipboard through the hook, so tests can read copied notes or place
  // their own for pasting.
  std::vector<CToneClipNote> clip;
  // Receives the values of the dialogs, which lets tests check what is remembered for the next
  // time.
  CSpektrumSettings settings;

  explicit Tones(int samples = 500) {
    modeltest::sizeProject(doc, samples, 1);
    doc.m_voices.assign(14, {});
    for (int v = 0; v < 3; ++v) {
      doc.m_voices[static_cast<size_t>(v)].name = "Stimme " + std::to_string(v);
      doc.m_voices[static_cast<size_t>(v)].displayMode = 2;
    }
    model.setDocument(&doc);
    model.resetState();
    model.m_viewMode = 1;
    model.m_rangeMarkOn = false;
    toneEditHooks() = {};
    // The lambdas hold this and hand out addresses of members, so the destructor has to remove
    // them. A second fixture in the same test takes the hooks over: finish commands on the first
    // before building it, and set dialog hooks only after.
    toneEditHooks().toneClipboard = [this] { return &clip; };
    toneEditHooks().settings = [this] { return &settings; };
  }
  ~Tones() {
    docUndoCache().clearDoc(&doc);
    toneEditHooks() = {};
  }
  CToneTable& table() { return *doc.toneTable(); }

  // A tone active over s0 .. s0 + length - 1, its cells also covering its
  // lines. Returns the first cell; the tone starts at the earliest sample.
  int add(int s0, int length, int pitch = 60, int voice = 0, std::vector<Line> lines = {}, bool mark = true) {
    // A line that begins before s0 makes the tone start earlier: with s0 = 100 and a line from 95
    // the tone is found and marked at 95, and the tests then address it there.
    int first = s0;
    const int c0 = modeltest::insertTone(table(), s0, length, pitch, voice, lines, 2, first);
    if (mark) model.setToneMarked(first, c0, true);
    return c0;
  }
  CToneNote* note(int s, int c = 0) { return table().getCell(s, c).note; }
  // The active segment of the tone with a cell at (s, c).
  std::pair<int, int> segment(int s, int c = 0) {
    // Goes from any cell to the whole chain first and looks for the active part from its first
    // cell. The two differ where a wave line reaches beyond the note or was left behind when the
    // note moved.
    CToneRange r{s, c, s, c};
    table().getToneRange(s, c, r);
    CToneRange seg = r;
    table().findActiveSegment(r[0], r[1], seg);
    return {seg[0], seg[2]};
  }
  std::vector<double> pitches(int s, int c, int k, int from, int to) {
    // Cell indices belong to a sample, so the tone's cell at from is looked up first. Entry 0 of
    // the result is the pitch at from.
    std::vector<double> v;
    table().getWavePitchCurve(from, table().getCellAt(s, c, from), to, k, v);
    return v;
  }
  // Bars of four beats every `spacing` samples from sample 0.
  void addBeats(int spacing, int count) {
    // At a spacing of 25 a bar is 100 samples, which makes a quarter 25 samples in the rhythm
    // tests.
    for (int i = 0; i < count; ++i) {
      CBeatEntry b;
      b.sample = i * spacing;
      b.beat = i % 4;
      b.bar = i / 4;
      doc.m_beatList.beats.push_back(b);
    }
  }
  std::string lastMessage() const {
    const auto shown = messages.shown();
    return shown.empty() ? std::string() : shown.back().text;
  }
  // Takes the steps back as it counts; afterwards the table holds the state before the first of
  // them.
  int undoSteps() {
    int n = 0;
    while (docUndoCache().canUndo(&doc) && docUndoCache().undo(&doc)) ++n;
    return n;
  }
};

auto flat(double p) {
  return [p](int) { return p; };
}

// Whole texts, compared for equality: the two refusals differ only in what the beats are needed
// for.
const std::string kNoBeatsDuration =
    "Damit die Rhythmusdauer einer Midi-Note gesetzt werden kann, müssen im Spektrum mindestens 2 feste "
    "Taktstriche vorhanden sein, die den Rhythmus vorgeben.";
const std::string kNoBeatsQuantize =
    "Damit eine Midi-Note quantisiert werden kann, müssen im Spektrum mindestens 2 feste Taktstriche vorhanden "
    "sein, die den Rhythmus vorgeben.";

}  // namespace

// ---- Tone times, new tones and the clipboard ----------------------------------

TEST(ToneTimes, RecordOnlyThenApplyIsOneStepAndKeepsOtherMarks) {
  Tones p;
  p.add(10, 10, 60, 0, {{1, 10, 19, flat(60.0)}});
  p.add(50, 10);
  // A copy of the first mark, since applying the times changes m_markedTones itself.
  const std::vector<CToneRange> list = {p.model.m_markedTones[0]};
  // With the last argument 0 and a text, the step is recorded and the tone stays where it is. The
  // second call, with 1 and an empty text, moves it without recording again, so the two together
  // make one step.
  applyToneTimes(p.model, list, {5}, {14}, "Verschieben", 0);
  EXPECT_EQ(p.segment(10), std::make_pair(10, 19));
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Verschieben");
  applyToneTimes(p.model, list, {5}, {14}, "", 1);
  // The chain grew to the left; the cells right of the new end stay with
  // their wave line, inactive.
  EXPECT_EQ(p.segment(5), std::make_pair(5, 14));
  CToneRange r{};
  p.table().getToneRange(5, 0, r);
  EXPECT_EQ(r[2], 19);
  EXPECT_TRUE(p.table().getCell(19, 0).isPresent(1));
  ASSERT_EQ(p.model.m_markedTones.size(), 2u);
  // The mark follows the tone to its new first sample, and the tone that was not in the list keeps
  // its own.
  EXPECT_EQ(p.model.m_markedTones[0][0], 5);
  EXPECT_EQ(p.model.m_markedTones[1][0], 50);
  EXPECT_EQ(p.undoSteps(), 1);
  EXPECT_EQ(p.segment(10), std::make_pair(10, 19));
}

// Times are in seconds from the first copied note: 100, 150 and 200 become 0, 0.5 and 1. The end
// is exclusive, so 10 samples give 0.1 s.
TEST(ToneClipboard, CopyStoresRelativeTimesAndPasteKeepsWhatFits) {
  Tones p(400);
  p.add(100, 10, 60, 1, {{1, 100, 109, flat(60.0)}});
  p.add(150, 10, 62, 1);
  p.add(200, 10, 64, 2);
  copyMarkedTones(p.model);
  ASSERT_EQ(p.clip.size(), 3u);
  const double starts[] = {0.0, 0.5, 1.0};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(p.clip[i].start, starts[i], 1e-9);
    EXPECT_NEAR(p.clip[i].end, starts[i] + 0.1, 1e-9);
  }
  EXPECT_EQ(p.clip[0].note.hasWave[1], 0);
  EXPECT_EQ(p.clip[2].note.voice, 2);

  // Near the end: the last note would reach sample 409 and stays out.
  p.model.m_markLine = 300;
  EXPECT_TRUE(pasteMidiNotes(p.model));
  EXPECT_EQ(p.lastMessage(), "Da die Datei zeitlich nicht genug Platz bietet, konnten nicht alle Midi-Noten aus "
                             "der Zwischenablage eingefügt werden.");
  ASSERT_EQ(p.model.m_markedTones.size(), 2u);
  EXPECT_EQ(p.segment(300, p.model.m_markedTones[0][1]), std::make_pair(300, 309));
  EXPECT_EQ(p.note(350, p.model.m_markedTones[1][1])->midiPitch, 62);
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Töne einfügen");

  // Even the first note would end at 404, so nothing fits and the result is false.
  p.model.m_markLine = 395;
  EXPECT_FALSE(pasteMidiNotes(p.model));
  EXPECT_EQ(p.lastMessage(), "Es konnte keine Midi-Note aus der Zwischenablage eingefügt werden, da die Datei "
                             "zeitlich nicht genug Platz bietet.");
  p.clip[0].note.voice = 5;  // a slot without a voice
  // At sample 0 there is room for all, so the refusal can only come from the voice. One note with
  // an unusable voice stops the whole paste.
  p.model.m_markLine = 0;
  EXPECT_FALSE(pasteMidiNotes(p.model));
  EXPECT_EQ(p.lastMessage().rfind("Die Midi-Noten in der Zwischenablage können nicht eingefügt werden", 0), 0u);
  // Of the three pastes only the first changed the table, and only it left a step.
  EXPECT_EQ(p.undoSteps(), 1);
  EXPECT_EQ(p.table().getSample(300).getNumTones(), 0);
}

TEST(ToneClipboard, AClipNoteShorterThanASampleBecomesOneSample) {
  Tones p(400);
  // 0.001 s is a tenth of a sample, which would leave an empty note without the minimum of one
  // sample.
  p.clip.push_back({0.0, 0.001, CToneNote(nullptr)});
  p.model.m_markLine = 20;
  EXPECT_TRUE(pasteMidiNotes(p.model));
  EXPECT_EQ(p.segment(20), std::make_pair(20, 20));
}

TEST(NewTone, PendingToneIsInsertedMarkedOrRefusedForItsVoice) {
  Tones p;
  // State 0 makes the tone pending. The sizes 2 and 3 to the left and right of the anchor 100 give
  // samples 98 to 103.
  auto pend = [&p] {
    p.model.m_newToneState = 0;
    p.model.m_newToneAnchor = 100;
    COTLine line;
    line.refPitch = 64.0;
    line.setLRSize(2, 3);
    p.model.m_newToneLines = {std::vector<COTLine>(16, line)};
  };
  pend();
  p.model.m_newToneVoice = 7;
  EXPECT_FALSE(insertTone(p.model, false));
  EXPECT_EQ(p.lastMessage().rfind("Der Ton kann nicht eingefügt werden, da die gewünschte Stimme ungültig ist.", 0),
            0u);
  // A refusal also drops the pending tone, so it has to be set up again for the second attempt.
  EXPECT_EQ(p.model.m_newToneState, -1);
  pend();
  p.model.m_newToneVoice = 1;
  p.model.m_newToneVelocity = 90;
  EXPECT_TRUE(insertTone(p.model, false));
  EXPECT_EQ(p.segment(98), std::make_pair(98, 103));
  EXPECT_EQ(p.note(98)->midiPitch, 64);
  EXPECT_EQ(p.note(98)->velocity, 90);
  EXPECT_EQ(p.note(98)->voice, 1);
  ASSERT_EQ(p.model.m_markedTones.size(), 1u);
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Neuen Ton einfügen (Y/V)");
}

// ---- MIDI-note operations -----------------------------------------------------

TEST(MidiNoteOps, RhythmicDurationsFollowTheBeatsAndRefineTheGrid) {
  Tones p;
  p.add(100, 3);
  handleToneMidiOp(p.model, 22);
  EXPECT_EQ(p.lastMessage(), kNoBeatsDuration);
  EXPECT_FALSE(docUndoCache().canUndo(&p.doc));

  p.addBeats(25, 20);
  // Op, whole-note duration, the end and the note's grid after (the voice
  // shows eighths: 255 keeps following it).
  struct Case {
    int op, end, grid;
  } cases[] = {{19, 124, 255}, {20, 112, 255}, {22, 102, 32}};
  for (const Case& c : cases) {
    handleToneMidiOp(p.model, c.op);
    EXPECT_EQ(p.segment(100).second, c.end) << c.op;
    EXPECT_EQ(p.note(100)->display.grid, c.grid) << c.op;
  }
  // The refused first attempt left no step, and the three operations left one each.
  EXPECT_EQ(p.undoSteps(), 3);
  EXPECT_EQ(p.note(100)->display.grid, 255);
  EXPECT_EQ(p.segment(100).second, 102);
}

TEST(MidiNoteOps, ATooShortBeatGivesAOneSampleNote) {
  Tones p;
  p.add(100, 5);
  // A quarter of 2 samples makes a thirty-second a quarter of a sample, and the note must still
  // not vanish.
  p.addBeats(2, 200);
  handleToneMidiOp(p.model, 22);
  EXPECT_EQ(p.segment(100), std::make_pair(100, 100));
}

TEST(MidiNoteOps, StartAndDurationFromTheWaveLine) {
  Tones p;
  p.add(100, 10, 60, 0, {{1, 95, 112, flat(60.0)}});
  // Op 15 moves the note to the start of the line and keeps its length: 100..109 becomes 95..104.
  handleToneMidiOp(p.model, 15);
  EXPECT_EQ(p.segment(95), std::make_pair(95, 104));
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  p.model.clearMarkedTones();
  // The tone's first cell is at 95, where the line begins, even though the note is active only
  // from 100.
  p.model.setToneMarked(95, 0, true);
  handleToneMidiOp(p.model, 16);
  // Op 16 keeps the start and takes the length of the line: 95..112 are 18 samples, so the note
  // ends at 117.
  EXPECT_EQ(p.segment(95), std::make_pair(100, 117));

  // Moved past the last sample: refused, nothing recorded.
  Tones q(120);
  // The note has 19 samples and would move from 100 to 102, ending at 120, while the last sample
  // is 119.
  q.add(100, 19, 60, 0, {{1, 102, 105, flat(60.0)}});
  handleToneMidiOp(q.model, 15);
  EXPECT_EQ(q.lastMessage().rfind("Die Lageveränderung an der/den Midi-Note(n) kann nicht vorgenommen werden", 0),
            0u);
  EXPECT_FALSE(docUndoCache().canUndo(&q.doc));
}

TEST(MidiNoteOps, ValuesFromTheWaveLineSkipTonesWithoutItButRecordThem) {
  Tones p;
  p.add(100, 10, 60, 0, {{1, 100, 109, flat(62.3)}});
  p.add(200, 10, 60);
  handleToneMidiOp(p.model, 14);
  EXPECT_EQ(p.note(100)->midiPitch, 62);
  EXPECT_EQ(p.note(200)->midiPitch, 60);
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Midi-Tonhöhe aus Wave-Verlauf");
  // Changed by hand, outside any command. That undo brings back 60 shows that the tone without a
  // line was stored in the step too, though the operation left it alone.
  p.note(200)->midiPitch = 70;
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_EQ(p.note(100)->midiPitch, 60);
  EXPECT_EQ(p.note(200)->midiPitch, 60);
}

// The reference is the hovered tone, 50..59, which need not be marked. Aligned to its end,
// 200..209 moves to 50..59. The 80 samples of 100..179 would have to begin at -20, so that note is
// cut to 0..59.
TEST(MidiNoteOps, AlignedEndsMoveNotesBeforeTheReferenceNeverBelowZero) {
  Tones p;
  p.add(50, 10, 60, 0, {}, false);
  p.add(200, 10);
  p.add(100, 80);
  p.model.m_hoverTone = {50, 0};
  EXPECT_FALSE(alignMidiNotes(p.model, true));  // the note is not hit
  p.model.m_toneHit = 1;
  EXPECT_TRUE(alignMidiNotes(p.model, true));
  EXPECT_EQ(p.segment(p.model.m_markedTones[0][0], p.model.m_markedTones[0][1]), std::make_pair(50, 59));
  EXPECT_EQ(p.segment(p.model.m_markedTones[1][0], p.model.m_markedTones[1][1]), std::make_pair(0, 59));
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Midi-Noten Ende ausrichten");
  // Now the starts are aligned: 0..59 has its start set to 50 while its end stays at 59.
  EXPECT_TRUE(alignMidiNotes(p.model, false));
  EXPECT_EQ(p.segment(p.model.m_markedTones[0][0], p.model.m_markedTones[0][1]), std::make_pair(50, 59));
  EXPECT_EQ(p.segment(p.model.m_markedTones[1][0], p.model.m_markedTones[1][1]), std::make_pair(50, 59));
}

// Both starts, 101 and 103, snap to the beat at 100. Equal voice and pitch would then leave two
// notes on top of each other, so they become one that reaches to the later end, 130.
TEST(MidiNoteOps, StartOnlyQuantisationMergesRepeatedNotes) {
  Tones p;
  p.add(101, 10, 60, 1);
  p.add(103, 28, 60, 1);
  EXPECT_FALSE(quantizeMidiNotes(p.model, p.model.m_markedTones, true));
  EXPECT_EQ(p.lastMessage(), kNoBeatsQuantize);
  p.addBeats(25, 40);
  // Copied because the quantisation rewrites the marks while it works on the list.
  const std::vector<CToneRange> tones = p.model.m_markedTones;
  EXPECT_TRUE(quantizeMidiNotes(p.model, tones, true));
  ASSERT_EQ(p.model.m_markedTones.size(), 2u);
  // Both marks remain and report the merged length.
  for (const CToneRange& r : p.model.m_markedTones) EXPECT_EQ(p.segment(r[0], r[1]), std::make_pair(100, 130));
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Midi-Noten Beginn quantisieren");
  EXPECT_EQ(p.undoSteps(), 1);
}

// ---- Wave-line operations -----------------------------------------------------

TEST(WaveLineOps, ScopesOfOneToneFollowTheMarkedRange) {
  Tones p;
  p.add(100, 101, 60, 0, {{1, 100, 200, flat(60.0)}});
  struct Case {
    bool range;
    int from, to;
    std::vector<int> scopes;
    int sectionFirst, sectionLast;
  } cases[] = {{false, 0, 0, {1}, 0, 0}, {true, 150, 400, {0, 1}, 150, 200}, {true, 50, 400, {1}, 0, 0}};
  for (const Case& c : cases) {
    p.model.m_rangeMarkOn = c.range;
    p.model.m_rangeStart = c.from;
    p.model.m_rangeEnd = c.to;
    std::vector<int> scopes;
    std::vector<CToneRange> areas;
    getToneWaveScopes(p.model, 1, scopes, areas);
    EXPECT_EQ(scopes, c.scopes) << c.from;
    if (scopes.size() == 2) {
      EXPECT_EQ(areas[0][0], c.sectionFirst);
      EXPECT_EQ(areas[0][2], c.sectionLast);
    }
    // The areas run parallel to the scopes, with the whole line last.
    EXPECT_EQ(areas.back()[0], 100);
    EXPECT_EQ(areas.back()[2], 200);
  }
}

TEST(WaveLineOps, AllMarkedTonesSkipTheOneWithoutTheLineInOneUndoStep) {
  Tones p;
  p.add(100, 10, 60, 0, {{1, 100, 109, flat(60.0), 0.25}});
  p.add(200, 10, 60, 0, {{2, 200, 209, flat(60.0), 0.25}});
  p.add(300, 10, 60, 0, {{1, 300, 309, flat(60.0), 0.25}});
  CToneWaveDlgRequest seen;
  toneEditHooks().toneWave = [&seen](CToneWaveDlgRequest& r) {
    // Copied before the answer is written, so seen keeps the request as the dialog would have
    // received it.
    seen = r;
    r.amplScale.m_dRelative[0] = 2.0;
    return true;
  };
  EXPECT_TRUE(handleToneWaveOp(p.model, 25));
  ASSERT_EQ(seen.scopes, std::vector<int>{2});
  EXPECT_EQ(seen.areas[0][0], 100);
  EXPECT_EQ(seen.areas[0][2], 309);
  EXPECT_EQ(seen.dialogId, 450);
  EXPECT_NEAR(p.table().getCell(105, 0).getWaveAmpl(1, 0), 0.5, 0.02);
  EXPECT_NEAR(p.table().getCell(305, 0).getWaveAmpl(1, 0), 0.5, 0.02);
  EXPECT_NEAR(p.table().getCell(205, 0).getWaveAmpl(2, 0), 0.25, 0.02);
  // The factor entered is kept in the settings.
  EXPECT_DOUBLE_EQ(p.settings.m_toneWaveAmplScale.m_dRelative[0], 2.0);
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Wave-Verlauf - Ampl skalieren");
  EXPECT_EQ(p.undoSteps(), 1);
  EXPECT_NEAR(p.table().getCell(305, 0).getWaveAmpl(1, 0), 0.25, 0.02);
  // A cancelled dialog changes nothing.
  toneEditHooks().toneWave = [](CToneWaveDlgRequest&) { return false; };
  EXPECT_FALSE(handleToneWaveOp(p.model, 25));
  EXPECT_FALSE(docUndoCache().canUndo(&p.doc));
}

namespace {
// One operation with its record set by set, on the one marked tone's whole
// line.
void runWaveOp(Tones& p, int op, const std::function<void(CToneWaveDlgRequest&)>& set, int choice = -1) {
  toneEditHooks().toneWave = [&](CToneWaveDlgRequest& r) {
    set(r);
    // choice is an index into scopes. A negative one picks the last entry, the whole line; 0 picks
    // the section if a marked range offers one. It is set after set(), so it overrides a choice
    // made there.
    r.choice = choice < 0 ? static_cast<int>(r.scopes.size()) - 1 : choice;
    return true;
  };
  handleToneWaveOp(p.model, op);
}
}  // namespace

// Scaling to an absolute 0.5 needs the ratio to the present level, and a level of 0 has none.
TEST(WaveLineOps, AbsoluteScalingOfASilentCurveKeepsIt) {
  Tones p;
  p.add(100, 10, 60, 0, {{1, 100, 109, flat(60.0), 0.0}});
  runWaveOp(p, 25, [](CToneWaveDlgRequest& r) {
    r.amplScale.m_nMode = 1;
    r.amplScale.m_dAbsolute[0] = 0.5;
  });
  EXPECT_DOUBLE_EQ(p.table().getCell(105, 0).getWaveAmpl(1, 0), 0.0);
}

// The line moves by the distance of its mean from the nearest semitone, if that exceeds the
// tolerance. 60.504 is 0.496 from 61: it moves at tolerance 0 and stays at 0.5. 60.2 is 0.2 off
// and moves at 0.1; 59.7 is 0.3 off and stays at 0.35.
TEST(WaveLineOps, TuningMovesTheMeanOntoASemitoneBeyondTheTolerance) {
  struct Case {
    double mean, tolerance, after;
  };
  // 60.5 itself is not a pitch code: the nearest codes above it stand for
  // a mean of half a semitone.
  const Case cases[] = {{60.504, 0.0, 61.0}, {60.504, 0.5, 60.504}, {60.2, 0.1, 60.0}, {59.7, 0.35, 59.7}};
  for (const Case& c : cases) {
    Tones p;
    p.add(100, 10, 60, 0, {{1, 100, 109, flat(c.mean)}});
    // The dialog answers with a scope code and its area.
    runWaveOp(p, 37, [&c](CToneWaveDlgRequest& r) {
      r.tune.m_dThreshold = c.tolerance;
      r.scope = 1;
      r.area = r.areas.back();
    });
    EXPECT_NEAR(p.pitches(100, 0, 1, 104, 104)[0], c.after, 0.01) << c.mean << " " << c.tolerance;
  }
}

TEST(WaveLineOps, SmoothingASectionUsesTheNeighboursOutsideIt) {
  // A pitch step at sample 120; the section starts at it.
  auto step = [](int s) { return s < 120 ? 60.0 : 64.0; };
  Tones p;
  p.add(100, 41, 60, 0, {{1, 100, 140, step}});
  p.model.m_rangeMarkOn = true;
  p.model.m_rangeStart = 120;
  p.model.m_rangeEnd = 140;
  auto smooth = [](CToneWaveDlgRequest& r) {
    r.smooth.m_nWindow = 0;
    // In seconds: 0.03 are 3 samples to each side, so sample 120 takes in neighbours from before
    // the step.
    r.smooth.m_dHalfSize = 0.03;
  };
  runWaveOp(p, 33, smooth, 0);
  // The same samples alone.
  Tones q;
  // Without samples before 120 the curve is 64 throughout and smoothing leaves it there. The
  // contrast shows that the lower value in the section comes from its neighbours.
  q.add(120, 21, 60, 0, {{1, 120, 140, step}});
  runWaveOp(q, 33, smooth);
  const double inSection = p.pitches(100, 0, 1, 120, 120)[0];
  const double alone = q.pitches(120, 0, 1, 120, 120)[0];
  EXPECT_LT(inSection, 63.5);
  EXPECT_NEAR(alone, 64.0, 0.01);
  EXPECT_NEAR(p.pitches(100, 0, 1, 119, 119)[0], 60.0, 0.01);  // outside: untouched
}

TEST(WaveLineOps, FormantCorrectionNeedsATargetLine) {
  Tones p;
  p.add(100, 10, 60, 0, {{0, 100, 109, flat(60.0)}, {1, 100, 109, flat(60.0)}});
  p.model.m_editProfile = 0;
  int shown = 0;
  toneEditHooks().toneWave = [&shown](CToneWaveDlgRequest&) { return ++shown > 0; };
  EXPECT_FALSE(handleToneWaveOp(p.model, 23));
  EXPECT_EQ(p.lastMessage(), "Formantkorrektur kann nur auf einem Soll-Wave-Verlauf ausgeführt werden.");
  EXPECT_EQ(shown, 0);
  // Without wave line 0 nothing changes, but the step is recorded.
  Tones q;
  q.add(100, 10, 60, 0, {{1, 100, 109, flat(60.0)}});
  // Taken by value before the operation, to be compared code by code afterwards.
  const COTStructureCode before = q.table().getCell(104, 0).otCodes[1];
  runWaveOp(q, 23, [](CToneWaveDlgRequest&) {});
  EXPECT_EQ(docUndoCache().getUndoText(&q.doc), "Wave-Verlauf - Formantkorrektur");
  EXPECT_TRUE(std::equal(std::begin(before.m_codes), std::end(before.m_codes),
                         std::begin(q.table().getCell(104, 0).otCodes[1].m_codes)));
}

// ---- Commands -------------------------------------------------------------------

TEST(ToneCommands, VelocityIsScaledOrShiftedWithinOneTo127) {
  struct Case {
    int mode;
    double factor;
    int offset, before, after;
  } cases[] = {{0, 0.0, 0, 80, 1}, {1, 1.0, 200, 80, 127}, {0, 2.0, 0, 100, 127}, {1, 1.0, -10, 3, 1},
               {0, 0.5, 0, 81, 41}};
  for (const Case& c : cases) {
    Tones p;
    p.add(100, 10);
    p.note(100)->velocity = static_cast<uint8_t>(c.before);
    toneEditHooks().midiNoteVolume = [&c](CMidiNoteVolumeDlgConf& conf) {
      conf.m_nMode = c.mode;
      conf.m_dFactor = c.factor;
      conf.m_nOffset = c.offset;
      return true;
    };
    EXPECT_TRUE(midiNoteVolumeCommand(p.model));
    EXPECT_EQ(p.note(100)->velocity, c.after) << c.mode << " " << c.factor << " " << c.offset;
    EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Lautstärke von Midi-Noten ändern");
  }
}

// 105 + 5 = 110 lies above 108. The first note alone could go to 65, but the range is checked for
// all marked notes before one is changed.
TEST(ToneCommands, APitchShiftLeavingTheRangeChangesNoNote) {
  Tones p;
  p.add(100, 10, 60);
  p.add(200, 10, 105);
  toneEditHooks().midiNotePitch = [](CMidiNotePitchDlgConf& conf) {
    conf.m_nShift = 5;
    return true;
  };
  EXPECT_FALSE(midiNotePitchCommand(p.model));
  EXPECT_EQ(p.lastMessage(), "Die Tonhöhenveränderung an der/den Midi-Note(n) kann nicht vorgenommen werden, da "
                             "dabei ungültige Tonhöhen (außerhalb von 21 - 108) entstehen würden.");
  EXPECT_EQ(p.note(100)->midiPitch, 60);
  // The shift is remembered although the command was refused.
  EXPECT_EQ(p.settings.m_midiNotePitch.m_nShift, 5);
  EXPECT_FALSE(docUndoCache().canUndo(&p.doc));
  p.model.setToneMarked(200, 0, false);
  EXPECT_TRUE(midiNotePitchCommand(p.model));
  EXPECT_EQ(p.note(100)->midiPitch, 65);
}

// A duplicate goes one semitone up, 107 to 108. At 108 there is no key above, so it goes down to
// 107. The marks pass to the duplicates and the originals keep their pitch.
TEST(ToneCommands, DuplicatesLieASemitoneApartBelowTheTop) {
  Tones p;
  p.add(100, 10, 108);
  p.add(200, 10, 107);
  EXPECT_TRUE(duplicateTonesCommand(p.model, false));
  ASSERT_EQ(p.model.m_markedTones.size(), 2u);
  EXPECT_EQ(p.note(100, p.model.m_markedTones[0][1])->midiPitch, 107);
  EXPECT_EQ(p.note(200, p.model.m_markedTones[1][1])->midiPitch, 108);
  EXPECT_EQ(p.note(100, 0)->midiPitch, 108);
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Töne duplizieren");
}

// A temp cleaner took the undo folder: the next command still runs, and
// one German box says that its step could not be stored, and why.
TEST(ToneCommands, AnUndoFolderGoneIsToldOnceWithTheReason) {
  const std::filesystem::path folder = std::filesystem::path(QS_TEST_OUT_DIR) / "tone-undo-folder-gone";
  // Leftovers of an earlier run would otherwise decide which files exist.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // Declared before the fixture so that it is destroyed after it: the document has gone by the
  // time the settings are put back.
  ScopedUndoSettings files(1000, 1000, folder.string());
  Tones p;
  docUndoCache().unregisterDoc(&p.doc);
  // Registered anew, so that the document's undo steps begin under the settings made above.
  docUndoCache().registerDoc(&p.doc, true);
  p.add(100, 10, 60);
  p.add(200, 10, 62);
  ASSERT_TRUE(duplicateTonesCommand(p.model, false));
  ASSERT_EQ(docUndoCache().getStepCount(&p.doc), 1);
  std::filesystem::remove_all(folder);
  // Cleared, so that the flag found below must come from the second command, the one whose step is
  // lost.
  p.doc.SetModifiedFlag(false);
  EXPECT_TRUE(duplicateTonesCommand(p.model, false));
  // Two tones became four, and since the marks passed to the two duplicates, the second run adds
  // two more.
  EXPECT_EQ(p.table().getNumNotes(), 6);
  EXPECT_TRUE(p.doc.IsModified());
  // The earlier step went with the folder, so it is dropped too and undo has nothing left.
  EXPECT_EQ(docUndoCache().getStepCount(&p.doc), 0);
  ASSERT_EQ(p.messages.shown().size(), 1u);
  EXPECT_EQ(p.messages.shown()[0].text,
            "Fehler: Der Rückgängig-Schritt 'Töne duplizieren' konnte nicht gespeichert werden. Die Datei '" +
                (folder / "UndoFile0002.bin").string() +
                "' kann nicht angelegt werden. Die Datei oder ihr Ordner ist nicht mehr vorhanden.\n\n"
                "Die bisherigen Rückgängig-Schritte dieses Dokuments wurden verworfen.");
  docUndoCache().unregisterDoc(&p.doc);
  // Registered again because the fixture's destructor still clears the document's steps.
  docUndoCache().registerDoc(&p.doc, false);
}

// The sample at the marking line becomes the first of the right part. With the line at 129,
// 120..129 splits into 120..128 and the single sample 129, and 100..129 splits likewise, which
// makes four marked parts.
TEST(ToneCommands, SplitAtTheMarkingLine) {
  Tones p;
  p.add(100, 10);  // 100..109
  p.add(120, 10);  // 120..129
  p.add(100, 30, 70);  // 100..129
  p.model.m_markLine = 129;  // the last sample of the second and third
  EXPECT_TRUE(splitTonesCommand(p.model, false));
  // The first ends before the line: left unsplit and unmarked.
  EXPECT_EQ(p.segment(100, 0), std::make_pair(100, 109));
  ASSERT_EQ(p.model.m_markedTones.size(), 4u);
  EXPECT_EQ(p.segment(129, p.model.m_markedTones[1][1]), std::make_pair(129, 129));
  EXPECT_EQ(p.segment(120, p.model.m_markedTones[0][1]), std::make_pair(120, 128));

  Tones q;
  q.add(100, 10);
  // A split here would leave nothing on the left, so the tone stays whole. The command still
  // returns true and takes away the mark.
  q.model.m_markLine = 100;  // the first sample
  EXPECT_TRUE(splitTonesCommand(q.model, false));
  EXPECT_EQ(q.segment(100), std::make_pair(100, 109));
  EXPECT_TRUE(q.model.m_markedTones.empty());
}

// Only tones equal in both voice and pitch are joined, here 100..119 and 130..149; the one at
// pitch 64 is left out. The united tone spans the gap and carries the velocity 100 that was set on
// the second.
TEST(ToneCommands, UniteJoinsEqualVoiceAndPitchBridgingTheGap) {
  Tones p;
  p.add(100, 20, 60, 1, {{1, 100, 119, flat(60.0)}});
  p.add(130, 20, 60, 1, {{1, 130, 149, flat(61.0)}});
  p.add(100, 20, 64, 1);
  p.note(130)->velocity = 100;
  EXPECT_TRUE(uniteTonesCommand(p.model));
  ASSERT_EQ(p.model.m_markedTones.size(), 1u);
  const CToneRange r = p.model.m_markedTones[0];
  EXPECT_EQ(p.segment(r[0], r[1]), std::make_pair(100, 149));
  CToneNote* united = p.note(r[0], r[1]);
  EXPECT_EQ(united->velocity, 100);
  ASSERT_TRUE(united->hasWave[1]);
  // Entry i is sample 100 + i, so the gap is v[20] to v[29]; v[25], in its middle, must lie
  // clearly between 60 and 61.
  const std::vector<double> v = p.pitches(r[0], r[1], 1, 100, 149);
  EXPECT_NEAR(v[0], 60.0, 0.01);
  EXPECT_NEAR(v[49], 61.0, 0.01);
  // The gap 120..129 blends from 60 to 61.
  EXPECT_NEAR(v[20], 60.0, 0.01);
  EXPECT_NEAR(v[29], 61.0, 0.01);
  EXPECT_GT(v[25], 60.2);
  EXPECT_LT(v[25], 60.8);
  for (int s = 120; s <= 129; ++s) EXPECT_TRUE(p.table().getCell(s, p.table().getCellAt(r[0], r[1], s)).isPresent(1));
  // The third tone stays, unmarked; the two are gone.
  EXPECT_EQ(p.table().getSample(110).getNumTones(), 2);
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Töne vereinen");
  EXPECT_EQ(p.undoSteps(), 1);
  // Undo has split the tones again: at 135 only the second of them sounds.
  EXPECT_EQ(p.table().getSample(135).getNumTones(), 1);

  Tones q;
  q.add(100, 20, 60, 1);
  q.add(130, 20, 61, 1);
  // Pitches 60 and 61 differ, so no two marked tones belong together and the command refuses.
  EXPECT_FALSE(uniteTonesCommand(q.model));
  EXPECT_EQ(q.lastMessage().rfind("Bei dieser Funktion werden alle unter den markierten Tönen vereint", 0), 0u);
}

// A field whose value differs between the tones is shown as mixed, and it is written only if the
// dialog clears that flag. Field 0, the grid, stays mixed, so 8 and 16 survive; field 2, the
// triplets, is set to 0 for both.
TEST(ToneCommands, NoteDisplayWritesOnlyTheFieldsTheUserSet) {
  Tones p;
  p.add(100, 10);
  p.add(200, 10);
  p.note(100)->display.grid = 8;
  p.note(200)->display.grid = 16;
  CToneDisplayFields shown;
  toneEditHooks().noteDisplay = [&shown](CToneDisplayFields& f) {
    shown = f;
    f[2] = {false, 0};
    return true;
  };
  EXPECT_TRUE(toneNoteDisplayCommand(p.model));
  EXPECT_TRUE(shown[0].mixed);
  EXPECT_FALSE(shown[2].mixed);
  EXPECT_EQ(p.note(100)->display.grid, 8);
  EXPECT_EQ(p.note(200)->display.grid, 16);
  EXPECT_EQ(p.note(100)->display.triplets, 0);
  EXPECT_EQ(p.note(200)->display.triplets, 0);
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Notendarstellung");
}

TEST(ToneCommands, VoiceChangesNeedANamedSlotAndThePopupsTone) {
  Tones p;
  p.add(100, 10);
  p.add(200, 10, 60, 0, {}, false);
  // Slot 5 exists among the 14 voices but has no name.
  EXPECT_FALSE(changeToneVoice(p.model, 5));
  EXPECT_TRUE(changeToneVoice(p.model, 2));
  EXPECT_EQ(p.note(100)->voice, 2);
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Stimme von Tönen ändern");
  // The popup on the unmarked tone: only that one, and only while it is hit.
  p.model.m_contextToneOnly = true;
  p.model.m_hoverTone = {200, 0};
  EXPECT_FALSE(changeToneVoice(p.model, 1));
  // The flag holds for one command and is cleared even when that command fails, so it is set again
  // below.
  EXPECT_FALSE(p.model.m_contextToneOnly);
  p.model.m_contextToneOnly = true;
  p.model.m_toneHit = 1;
  EXPECT_TRUE(changeToneVoice(p.model, 1));
  EXPECT_EQ(p.note(200)->voice, 1);
  EXPECT_EQ(p.note(100)->voice, 2);
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Stimme von Ton ändern");
}

// Removing cell 1 moves the tone at cell 2 down to cell 1. The marks have to follow, or the second
// one would point to the wrong tone or to none.
TEST(ToneCommands, DeletingThePopupsToneKeepsTheMarks) {
  Tones p;
  p.add(100, 10);
  p.add(100, 10, 62, 0, {}, false);  // cell 1 of the same samples
  p.add(100, 10, 64);                // cell 2: its index drops
  p.model.m_contextToneOnly = true;
  p.model.m_toneHit = 1;
  p.model.m_hoverTone = {100, 1};
  EXPECT_TRUE(deleteTonesCommand(p.model, true));
  ASSERT_EQ(p.model.m_markedTones.size(), 2u);
  EXPECT_EQ(p.note(100, p.model.m_markedTones[1][1])->midiPitch, 64);
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Ton löschen");
  // Without the popup flag the marked tones go, both at once, as a step of its own.
  EXPECT_TRUE(deleteTonesCommand(p.model, false));
  EXPECT_TRUE(p.model.m_markedTones.empty());
  EXPECT_EQ(p.table().getSample(105).getNumTones(), 0);
  EXPECT_EQ(p.undoSteps(), 2);
  EXPECT_EQ(p.table().getSample(105).getNumTones(), 3);
}

// The return value says whether the command id belongs to this handler, and on receives whether it
// is enabled. on is carried from call to call, so the expected values alternate where possible to
// show that it was really written.
TEST(ToneCommands, UpdateHandlersFollowTheViewAndTheMarks) {
  Tones p;
  bool on = true;
  p.model.m_viewMode = 0;
  EXPECT_TRUE(updateToneEditCommand(p.model, 40127, on));
  EXPECT_FALSE(on);
  p.model.m_viewMode = 1;
  updateToneEditCommand(p.model, 40127, on);
  EXPECT_TRUE(on);
  updateToneEditCommand(p.model, 40151, on);
  EXPECT_FALSE(on);
  p.add(100, 10, 60, 0, {{1, 100, 109, flat(60.0)}});
  updateToneEditCommand(p.model, 40151, on);
  EXPECT_TRUE(on);
  updateToneEditCommand(p.model, 40146, on);
  EXPECT_FALSE(on);  // no marking line
  updateToneEditCommand(p.model, 40152, on);
  EXPECT_FALSE(on);  // the popup was not opened
  updateToneEditCommand(p.model, 40140, on);
  EXPECT_TRUE(on);
  p.model.m_editProfile = 2;
  updateToneEditCommand(p.model, 40140, on);
  EXPECT_FALSE(on);
  // An id that is not handled here; on has no meaning after this call.
  EXPECT_FALSE(updateToneEditCommand(p.model, 40154, on));
}
