/*
 * These tests run the bar line commands (new, delete, properties, tapping, automatic lines) and
 * the note display command, which renumbers beats when the bar counter changes. A test writes
 * pointer, mark and range state straight into the view model, answers dialogs through hook
 * functions and message boxes through a scripted service, then calls the command. It reads the
 * result from the document's fixed lines, the shown messages and the undo cache. Hooks and undo
 * cache are reached through global functions, so the fixture has to reset them around each
 * project.
 */
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumSettings.h"
#include "framework/BackgrWork.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/BarLineCommands.h"
#include "views/spectrum/model/NoteDisplayCommand.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/tests/TestProject.h"

#include <gtest/gtest.h>

namespace {

// 200 samples of 10 ms: 0.1 s are 10 samples.
struct BarProject {
  CSpektrumDok doc;
  CSpectrumViewModel model;
  CSpektrumSettings settings;
  ScriptedMessageService messages;
  // Declared after messages, which it refers to, and so destroyed before it.
  ScopedMessageService scope{messages};
  explicit BarProject(int channels = 1) {
    modeltest::sizeProject(doc, 200, channels);
    model.setDocument(&doc);
    model.resetState();
    // Comes after resetState() so that the reset cannot overwrite it. With 0 here the new line
    // command refuses to work.
    model.m_barLineView[0] = 1;
    // Replaces the whole set of hooks, so the settings hook has to be assigned after this line,
    // not before.
    barLineHooks() = {};
    barLineHooks().settings = [this] { return &settings; };
  }
  // The hooks capture this fixture and locals of the test by reference, so they must not outlive
  // it. The undo cache is addressed by the document's pointer, so its steps are cleared while the
  // document still exists.
  ~BarProject() {
    barLineHooks() = {};
    noteDisplayHooks() = {};
    docUndoCache().clearDoc(&doc);
  }
  // Writes the document directly and records no undo step, so a later canUndo() speaks only of the
  // command under test. The members of a line are its sample, its beat counted from 0 and the
  // fitting value.
  void lines(std::vector<CFixedBarLine> l) { doc.m_fixedBarLines = std::move(l); }
  std::vector<int> samples() const {
    std::vector<int> s;
    for (const CFixedBarLine& b : doc.m_fixedBarLines) s.push_back(b.sample);
    return s;
  }
  std::vector<int> beats() const {
    std::vector<int> s;
    for (const CFixedBarLine& b : doc.m_fixedBarLines) s.push_back(b.beat);
    return s;
  }
  // Gives an empty string when no box was shown, so a test can also compare against silence.
  std::string lastMessage() const { return messages.shown().empty() ? "" : messages.shown().back().text; }
};

// Searching backwards from position 0 can match only at the very start, so the rest of a long
// message is not scanned.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// When one counter is a multiple of the other, beats are scaled: for 4 -> 2, beats 0 and 2 become
// 0 and 1, while 1 and 3 have no whole counterpart and go. Otherwise beats keep their number and
// those not below the new counter are dropped, as beat 3 is for 4 -> 3.
TEST(BarLines, BeatNumbersFollowANewBarCounter) {
  struct Case {
    int from, to;
    std::vector<int> before, after;
    int deleted;
  };
  const Case cases[] = {
      {4, 2, {0, 1, 2, 3}, {0, 1}, 2},  // beats 0 and 2 stay as 0 and 1
      {2, 4, {0, 1, 0, 1}, {0, 2, 0, 2}, 0},
      {4, 3, {0, 1, 2, 3}, {0, 1, 2}, 1},
      {3, 4, {0, 1, 2}, {0, 1, 2}, 0},
      {6, 4, {0, 3, 4, 5}, {0, 3}, 2},  // neither a multiple: beats from 4 go
      {4, 4, {0, 3}, {0, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    std::vector<CFixedBarLine> lines;
    for (size_t i = 0; i < c.before.size(); ++i) lines.push_back({int(i) * 20, c.before[i], 0});
    // The function changes the list in place and returns how many lines it removed, so the beats
    // are collected only after this call.
    EXPECT_EQ(adaptBarLinesToNumerator(lines, c.from, c.to), c.deleted);
    std::vector<int> beats;
    for (const CFixedBarLine& b : lines) beats.push_back(b.beat);
    EXPECT_EQ(beats, c.after);
  }
}

TEST(BarLines, NewLineKeepsATenthOfASecondAndIsUndone) {
  BarProject p;
  p.lines({{50, 0, 0}});
  // The marked sample is checked before the hidden bar lines.
  p.model.m_markLine = -1;
  p.model.m_barLineView[0] = 0;
  EXPECT_FALSE(newFixedBarLineCommand(p.model));
  EXPECT_TRUE(startsWith(p.lastMessage(), "Ein neuer fester Taktstrich kann im Moment nicht gesetzt werden, da kein "
                                          "Zeit-Sample markiert ist."));
  // With a sample marked, the hidden bar lines are the only obstacle left, and the message changes
  // accordingly.
  p.model.m_markLine = 80;
  EXPECT_FALSE(newFixedBarLineCommand(p.model));
  EXPECT_NE(p.lastMessage().find("die Ansicht für Taktstriche ausgeschaltet ist"), std::string::npos);
  p.model.m_barLineView[0] = 1;
  // Exactly 0.1 s away on either side: refused; one sample farther: set.
  for (int s : {60, 40}) {
    p.model.m_markLine = s;
    EXPECT_FALSE(newFixedBarLineCommand(p.model)) << s;
    EXPECT_TRUE(startsWith(p.lastMessage(), "An dieser Stelle kann kein neuer fester Taktstrich eingefügt werden"));
  }
  // None of the four refusals above may leave an undo step behind.
  EXPECT_FALSE(docUndoCache().canUndo(&p.doc));
  // 50 - 39 = 11 samples, or 0.11 s, just beyond the refused distance.
  p.model.m_markLine = 39;
  EXPECT_TRUE(newFixedBarLineCommand(p.model));
  // The new line stands before the one at 50, not at the end: the list stays ordered by sample.
  EXPECT_EQ(p.samples(), (std::vector<int>{39, 50}));
  EXPECT_TRUE(p.doc.IsModified());
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Neuer fester Taktstrich");
  EXPECT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_EQ(p.samples(), (std::vector<int>{50}));
}

TEST(BarLines, RangeDeletionAsksAndRecordsOnlyWhatItDeletes) {
  BarProject p;
  p.lines({{10, 0, 0}, {40, 0, 0}, {70, 0, 0}, {100, 0, 0}});
  p.model.m_rangeMarkOn = true;
  // The range 41..69 fits exactly between the lines at 40 and 70, so it holds none. The question
  // still comes, but even Yes then returns false and records no step.
  p.model.m_rangeStart = 41;
  p.model.m_rangeEnd = 69;
  p.messages.answer(IDYES);
  EXPECT_FALSE(deleteBarLinesInRangeCommand(p.model));
  ASSERT_EQ(p.messages.shown().size(), 1u);
  // The second button, No, is the default, so pressing Enter by habit deletes nothing.
  EXPECT_EQ(p.messages.shown()[0].style, unsigned(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
  EXPECT_FALSE(docUndoCache().canUndo(&p.doc));
  // No: nothing; yes: both ends of the range count.
  p.model.m_rangeStart = 40;
  p.model.m_rangeEnd = 70;
  p.messages.answer(IDNO);
  EXPECT_FALSE(deleteBarLinesInRangeCommand(p.model));
  p.messages.answer(IDYES);
  EXPECT_TRUE(deleteBarLinesInRangeCommand(p.model));
  EXPECT_EQ(p.samples(), (std::vector<int>{10, 100}));
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Feste Taktstriche löschen");
  docUndoCache().undo(&p.doc);
  EXPECT_EQ(p.samples(), (std::vector<int>{10, 40, 70, 100}));
}

TEST(BarLines, LineUnderThePointer) {
  BarProject p;
  p.lines({{10, 0, 0}, {50, 1, 0}});
  // The hit is an index into the fixed lines, here the line at sample 50.
  p.model.m_barLineHit = 1;
  int shownBeat = 0, shownMax = 0;
  // Takes the place of the properties dialog: it notes what it was offered, then changes beat and
  // fitting through the references. Returning true means OK.
  barLineHooks().properties = [&](int& beat, int& fitting, int numerator) {
    shownBeat = beat;
    shownMax = numerator;
    beat = 4;
    fitting = 1;
    return true;
  };
  // While the line is dragged both commands do nothing.
  p.model.m_barLineDragging = true;
  EXPECT_FALSE(barLinePropertiesCommand(p.model));
  EXPECT_FALSE(deleteBarLineCommand(p.model));
  // Still the initial 0, so the dialog was not even opened during the drag.
  EXPECT_EQ(shownBeat, 0);
  p.model.m_barLineDragging = false;
  EXPECT_TRUE(barLinePropertiesCommand(p.model));
  // The dialog counts beats from 1 and the document from 0: stored beat 1 is offered as 2, and the
  // 4 entered comes back as 3.
  EXPECT_EQ(shownBeat, 2);
  EXPECT_EQ(shownMax, 4);
  EXPECT_EQ(p.doc.m_fixedBarLines[1], (CFixedBarLine{50, 3, 1}));
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Taktstricheigenschaften");
  EXPECT_TRUE(deleteBarLineCommand(p.model));
  EXPECT_EQ(p.samples(), (std::vector<int>{10}));
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Festen Taktstrich löschen");
  // Steps are taken back newest first: this one restores the deleted line with its edited values,
  // the next one restores the old beat and fitting.
  docUndoCache().undo(&p.doc);
  docUndoCache().undo(&p.doc);
  EXPECT_EQ(p.doc.m_fixedBarLines[1], (CFixedBarLine{50, 1, 0}));
}

TEST(BarLines, TappedLinesReplaceOrJoinTheRangesLines) {
  struct Case {
    int mode;
    std::vector<int> after;
  };
  // Old lines at 50 and 90 in the range 40..120, one outside at 150; taps
  // at 45, 60, 95 and 110.
  const Case cases[] = {{0, {45, 60, 95, 110, 150}}, {1, {50, 65, 90, 110, 150}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    BarProject p;
    p.lines({{50, 0, 0}, {90, 0, 0}, {150, 0, 0}});
    p.model.m_rangeMarkOn = true;
    p.model.m_rangeStart = 40;
    p.model.m_rangeEnd = 120;
    // In mode 1 the old lines win: the taps at 45 and 95 lie 5 samples from 50 and 90 and are
    // dropped, while 65 and 110 are at least 15 away and join. In mode 0 the taps replace 50 and
    // 90. The line at 150 is outside the range and stays in both modes.
    const std::vector<CFixedBarLine> taps = c.mode == 0
        ? std::vector<CFixedBarLine>{{45, 0, 0}, {60, 1, 0}, {95, 0, 0}, {110, 1, 0}}
        : std::vector<CFixedBarLine>{{45, 0, 0}, {65, 1, 0}, {95, 0, 0}, {110, 1, 0}};
    barLineHooks().tap = [&](CSpectrumViewModel&, CBarLineTapDlgConf& conf, std::vector<CFixedBarLine>& out) {
      conf.m_nLatency = 77;
      out = taps;
      return true;
    };
    int asked = 0;
    barLineHooks().insert = [&](CBarLineInsertDlgConf& conf) {
      ++asked;
      conf.m_nMode = c.mode;
      return true;
    };
    EXPECT_TRUE(tapBarLinesCommand(p.model));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(p.samples(), c.after);
    // The records go back into the settings on OK.
    EXPECT_EQ(p.settings.m_barLineTap.m_nLatency, 77);
    EXPECT_EQ(p.settings.m_barLineInsert.m_nMode, c.mode);
    EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Feste Taktstriche klopfen");
    // A single step covers both the removed and the added lines.
    docUndoCache().undo(&p.doc);
    EXPECT_EQ(p.samples(), (std::vector<int>{50, 90, 150}));
  }
}

TEST(BarLines, TappingRestoresThePlaybackStateWhateverTheAnswer) {
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    // Two channels, so that the mix shown while tapping differs from the single display chosen
    // below.
    BarProject p(2);
    p.model.m_rangeMarkOn = true;
    p.model.m_rangeStart = 0;
    p.model.m_rangeEnd = 100;
    p.model.m_channelDisplay = 3;
    p.model.m_editProfile = 2;
    p.model.m_metronome = true;
    p.model.m_soundMode = 2;
    p.model.m_timeStretch = 1.5;
    int stopped = 0;
    barLineHooks().stopPlayback = [&](CSpectrumViewModel&) { ++stopped; };
    barLineHooks().tap = [&](CSpectrumViewModel& v, CBarLineTapDlgConf& conf, std::vector<CFixedBarLine>&) {
      // While tapping: the mix of both channels, the actual profile, no
      // boxes, metronome or following, plain sound.
      EXPECT_EQ(v.m_channelDisplay, 1);
      EXPECT_EQ(v.m_editProfile, 0);
      EXPECT_FALSE(v.m_playFreqBoxes || v.m_playToneBoxes || v.m_metronome || v.m_followPlay);
      EXPECT_EQ(v.m_soundMode, 0);
      // Changed from inside the dialog, so the 1.5 expected later must come from a value the
      // command saved beforehand.
      v.m_timeStretch = 0.5;
      conf.m_nLatency = 5;
      return ok;
    };
    // False in both turns: one is cancelled, the other is confirmed without a single tapped line.
    EXPECT_FALSE(tapBarLinesCommand(p.model));
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(p.model.m_channelDisplay, 3);
    EXPECT_EQ(p.model.m_editProfile, 2);
    // The test switches on only the metronome itself; the other three flags are on from the
    // model's starting state.
    EXPECT_TRUE(p.model.m_playFreqBoxes && p.model.m_playToneBoxes && p.model.m_metronome && p.model.m_followPlay);
    EXPECT_EQ(p.model.m_soundMode, 2);
    EXPECT_EQ(p.model.m_timeStretch, 1.5);
    // The changed record is kept on OK even though no line came of it; after a cancel the default
    // of 40 remains.
    EXPECT_EQ(p.settings.m_barLineTap.m_nLatency, ok ? 5 : 40);
    // OK without a tapped line says so.
    EXPECT_EQ(p.lastMessage(), ok ? "Es wurde kein einziger fester Taktstrich definiert." : "");
    EXPECT_FALSE(docUndoCache().canUndo(&p.doc));
  }
}

TEST(BarLines, EvenAutomaticBarLinesAreStoredWithoutAnalysis) {
  BarProject p;
  p.lines({{10, 0, 0}, {110, 0, 0}});
  p.doc.calcBeatList();
  CBarLineAutoConf shown;
  barLineHooks().autoBarLines = [&](CBarLineAutoConf& conf, bool& rerun) {
    shown = conf;
    // With adaptToSound at 0 the rerun request below has no effect: the beat list is filled
    // without any rhythm curve being computed.
    conf.adaptToSound = 0;
    conf.maxTempoChangeBars = 33;
    rerun = true;
    return true;
  };
  const CBarLineAutoConf before = p.doc.m_barLineAutoConf;
  EXPECT_TRUE(autoBarLinesCommand(p.model));
  // The dialog starts from the document's own configuration, not from defaults in the settings.
  EXPECT_EQ(shown, before);
  EXPECT_EQ(p.doc.m_barLineAutoConf.maxTempoChangeBars, 33);
  EXPECT_TRUE(p.doc.m_rhythmCurves.empty() || p.doc.m_rhythmCurves[0].empty());
  EXPECT_FALSE(p.doc.m_beatList.beats.empty());
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Einstellungen automatische Taktstriche");
  docUndoCache().undo(&p.doc);
  EXPECT_EQ(p.doc.m_barLineAutoConf, before);
  // Cancel changes nothing.
  barLineHooks().autoBarLines = [](CBarLineAutoConf& conf, bool&) { return conf.adaptToSound = 0, false; };
  EXPECT_FALSE(autoBarLinesCommand(p.model));
  EXPECT_FALSE(docUndoCache().canUndo(&p.doc));
}

TEST(BarLines, AutomaticBarLinesWithoutTwoFixedLinesSaySo) {
  const std::string hint =
      "Damit automatische Taktstriche gesetzt werden können, müssen im Spektrum mindestens 2 feste Taktstriche "
      "vorhanden sein, die den Rhythmus vorgeben.";
  for (size_t count : {0u, 1u, 2u}) {
    BarProject p;
    std::vector<CFixedBarLine> all{{10, 0, 0}, {110, 0, 0}};
    // Cuts the two lines down to none, one or both, so only the last turn has a pair to work
    // between.
    all.resize(count);
    p.lines(all);
    barLineHooks().autoBarLines = [](CBarLineAutoConf& conf, bool&) { return conf.adaptToSound = 0, true; };
    EXPECT_TRUE(autoBarLinesCommand(p.model));
    EXPECT_EQ(p.doc.m_beatList.beats.empty(), count < 2) << count;
    EXPECT_EQ(startsWith(p.lastMessage(), hint), count < 2) << count;
    // The settings are kept all the same.
    EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Einstellungen automatische Taktstriche");
  }
}

// Going from 4 to 2 removes beats 1 and 3, at samples 30 and 70, and renumbers beat 2 as 1. The
// counter and the lines must change in one undo step, or undo would leave beats that do not match
// the counter.
TEST(NoteDisplay, ANewBarCounterAdaptsTheBeatLinesAndUndoBringsThemBack) {
  BarProject p;
  p.lines({{10, 0, 0}, {30, 1, 0}, {50, 2, 0}, {70, 3, 0}});
  noteDisplayHooks().dialog = [](CNotationConfig& n, CNoteViewConf&, CStaffViewConf& staff) {
    n.timeSignature.numerator = 2;
    staff.rowCount = 3;
    return true;
  };
  EXPECT_TRUE(noteDisplayCommand(p.model));
  EXPECT_EQ(p.samples(), (std::vector<int>{10, 50}));
  EXPECT_EQ(p.beats(), (std::vector<int>{0, 1}));
  EXPECT_EQ(p.doc.m_staffViewConf.rowCount, 3);
  ASSERT_EQ(p.messages.shown().size(), 1u);
  EXPECT_EQ(p.messages.shown()[0].text,
            "Der Taktzähler wurde umgesetzt. Dabei konnten 2 feste Schlagstriche nicht angepasst werden und "
            "mussten gelöscht werden.");
  EXPECT_EQ(p.messages.shown()[0].style, unsigned(MB_OK | MB_ICONINFORMATION));
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Notendarstellung konfigurieren");
  docUndoCache().undo(&p.doc);
  EXPECT_EQ(p.doc.m_notationConfig.timeSignature.numerator, 4);
  EXPECT_EQ(p.beats(), (std::vector<int>{0, 1, 2, 3}));
  // 2/4 -> 4/4 doubles silently.
  p.messages.clear();
  // Set directly in the document, so that the command sees 2 as the old counter and scales beat 1
  // to 1 * 4 / 2 = 2. No line is lost, hence no message.
  p.doc.m_notationConfig.timeSignature.numerator = 2;
  p.lines({{10, 0, 0}, {30, 1, 0}});
  noteDisplayHooks().dialog = [](CNotationConfig& n, CNoteViewConf&, CStaffViewConf&) {
    n.timeSignature.numerator = 4;
    return true;
  };
  EXPECT_TRUE(noteDisplayCommand(p.model));
  EXPECT_EQ(p.beats(), (std::vector<int>{0, 2}));
  EXPECT_TRUE(p.messages.shown().empty());
}
