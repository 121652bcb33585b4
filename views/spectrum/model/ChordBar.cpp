/*
 * Works out which chord and which insert position the pointer stands for, which popup entries fit,
 * and carries out the chosen command. The selection from chordBarSelAt is graded by
 * chordSelectionKind and chordInsertInRange; chordPopupCommands filters the table by that grade,
 * chordCommandOf folds range entries onto their single-chord twins, and runChordCommand does the
 * work. Direct edits change only the document's chord symbols, after pushing an undo step;
 * chordsChanged then recalculates the chord list from which the next selection is read. The
 * clipboard belongs to the caller, while the preset for a new chord is one static object.
 */
#include "views/spectrum/model/ChordBar.h"

#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumUndo.h"
#include "documents/WaveDok.h"
#include "framework/BackgrWork.h"
#include "framework/NumericHelpers.h"
#include "platform/MessageService.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <algorithm>
#include <cmath>
#include <set>

const char* const kChordOccupiedError =
    "Fehler: An dieser Stelle ist bereits ein Akkord vorhanden. Bitte diesen zunächst löschen.";

namespace {

// 79 goes out after edits of the symbols, 75 after a recognition run, chord analysis included.
constexpr int kHintChords = 79;
constexpr int kHintTones = 75;

bool validSample(const CSpektrumDok& doc, int sample) { return sample >= 0 && sample < doc.getNumSamples(); }

// sampleEntry holds an entry index per sample, so no search is needed. A sample beyond it, or an
// index that fits no entry, gives -1.
int chordAt(const CSpektrumDok& doc, int sample) {
  const CChordList& list = doc.m_chordList;
  if (sample < 0 || static_cast<size_t>(sample) >= list.sampleEntry.size()) return -1;
  const int e = list.sampleEntry[static_cast<size_t>(sample)];
  return e >= 0 && e < list.getNumEntries() ? e : -1;
}

// Belongs after the last test or dialog that can stop the command and before the first change;
// earlier, a cancel would leave an empty step, later, the old symbols would be gone.
void pushChordStep(CSpektrumDok& doc, const std::string& title) {
  notifyDocViews(&doc);
  docUndoCache().pushStep(new CSpektrumUndoChords(&doc, title));
}

// The list is recalculated before the views are told, as they may read it. Entry indices and
// references taken before this call may no longer fit afterwards.
void chordsChanged(CSpektrumDok& doc, int hint) {
  doc.calcChordList();
  doc.setModified();
  doc.UpdateAllViews(nullptr, hint, nullptr);
}

// Expects the symbols in the order of lessByPosition and keeps it: with symbols at 100, 200 and
// 300, a new one at 250 goes in before 300. Nothing here prevents two symbols at one position;
// callers ask hasSymbolAt first.
void insertSymbol(std::vector<CChordSymbolEntry>& symbols, int position, const CChordSymbol& symbol) {
  CChordSymbolEntry e;
  e.position = position;
  e.symbol = symbol;
  const auto after = std::upper_bound(symbols.begin(), symbols.end(), e,
                                      [](const CChordSymbolEntry& a, const CChordSymbolEntry& b) {
                                        return lessByPosition(a, b);
                                      });
  symbols.insert(after, e);
}

bool hasSymbolAt(const std::vector<CChordSymbolEntry>& symbols, int position) {
  return std::any_of(symbols.begin(), symbols.end(), [&](const CChordSymbolEntry& e) { return e.position == position; });
}

// Packs the arguments, because a work function receives just one void pointer. It lives on the
// stack of runCognition, so the work has to be over when doBackgrWork returns.
struct CognStep1 {
  CToneCogn* cogn;
  int channel, first, last;
};
int cognStep1(void* arg, CBackgrWorkProt* prot) {
  auto* w = static_cast<CognStep1*>(arg);
  return w->cogn->toneCogn_step1(w->channel, w->first, w->last, prot);
}
struct CognStep3 {
  CToneCogn* cogn;
  int profile;
};
// The two vectors are only handed to step 3; their contents are dropped on return.
int cognStep3(void* arg, CBackgrWorkProt* prot) {
  auto* w = static_cast<CognStep3*>(arg);
  std::vector<int> starts, cells;
  return w->cogn->toneCogn_step3(w->profile, &starts, &cells, prot);
}

void chordWaitCursor(bool on) {
  if (chordBarHooks().waitCursor) chordBarHooks().waitCursor(on);
}

// Accompaniment (mode 1, 2) or chord analysis (3) over first..last.
bool runCognition(int mode, CSpektrumDok& doc, CSpectrumViewModel& view, int first, int last) {
  // Comes first because the channel and the recognition setup below are asked of the view. The
  // view stays in this mode even if a later step fails.
  view.setViewMode(1, -1);
  const int channel = view.getSingleChannel();
  std::string error;
  if (!view.initToneRecog(&error)) {
    AfxMessageBox(error, MB_OK | MB_ICONERROR);
    return false;
  }
  if (!view.initToneCogn()) return false;
  CognStep1 w1{&view.m_toneCogn, channel, first, last};
  // Giving up here costs nothing: the document is unchanged and no undo step exists yet.
  if (!doBackgrWork(cognStep1, &w1, "", "", {}, {}, nullptr, nullptr, 100)) return false;
  // A copy, so that whatever checkActiveVoices does to it stays out of the document's stored
  // parameters.
  CToneCognParam param = doc.m_toneCognParam;
  std::vector<int> existing, usable;
  // Voice 0 is left out. If voices 1 and 2 have names but only 2 is visible, existing is {1, 2}
  // and usable is {2}.
  for (int v = 1; v < CSpektrumDok::kVoices && static_cast<size_t>(v) < doc.m_voices.size(); ++v) {
    if (doc.m_voices[static_cast<size_t>(v)].name.empty()) continue;
    existing.push_back(v);
    if (isVoiceMidiVisible(doc.m_voices, view.m_voiceViewFlags, v)) usable.push_back(v);
  }
  param.checkActiveVoices(existing, usable, doc.m_notationConfig.timeSignature);
  chordWaitCursor(true);
  view.m_toneCogn.toneCogn_step2(mode, &param, nullptr, nullptr, nullptr, nullptr);
  notifyDocViews(&doc);
  // Analysis is recorded as a change of chords, the accompaniment modes as a change of tones over
  // an area.
  if (mode == 3) {
    docUndoCache().pushStep(new CSpektrumUndoChords(&doc, "Akkord(e) analysieren"));
  } else {
    // Starts as the chord range; the recognizer may adjust it, so the step is recorded for the
    // area it reports and not simply for first..last.
    int undoFirst = first, undoLast = last;
    view.m_toneCogn.toneCogn_step3_getUndoArea(&undoFirst, &undoLast);
    docUndoCache().pushStep(new CSpektrumUndoTones(
        &doc, mode == 1 ? "Begleitung(en) aussetzen" : "Begleitung(en) aussetzen (alle Akkordtöne)", undoFirst,
        undoLast, {}, false, true));
  }
  CognStep3 w3{&view.m_toneCogn, view.m_editProfile};
  {
    // The braces end this object's life before the chord list is recalculated and the views are
    // updated.
    CSpektrumDok::CEnteringTones entering(doc);
    doBackgrWork(cognStep3, &w3, "", "", {}, {}, nullptr, nullptr, 100);
  }
  // Runs whatever step 3 returned, since it may already have written something by then.
  chordsChanged(doc, kHintTones);
  chordWaitCursor(false);
  return true;
}

// One object for all documents, kept until the program ends; it starts as CChordSymbol(2, 0, 0).
CChordSymbol& rememberedNewChord() {
  static CChordSymbol symbol(2, 0, 0);
  return symbol;
}

}  // namespace

// Hooks may be unset: without editChord the commands 40184 and 40199 return false, without
// playChord 40185 still returns true but plays nothing.
CChordBarHooks& chordBarHooks() {
  static CChordBarHooks hooks;
  return hooks;
}

// The two results are found one after the other, and an early return hands back what is known so
// far. A selection can therefore have a hovered chord but no insert position, or the reverse.
CChordBarSel chordBarSelAt(const CSpektrumDok& doc, int sample) {
  CChordBarSel sel;
  if (!validSample(doc, sample)) return sel;
  const CChordList& chords = doc.m_chordList;
  if (chords.getNumEntries() > 0) sel.hoveredChord = chordAt(doc, sample);
  const CBeatList& beats = doc.m_beatList;
  if (beats.getNumBeats() < 1) return sel;
  const CTimeSignature& ts = doc.m_notationConfig.timeSignature;
  const double p = beats.getBeatPos(0, sample, ts);
  // The grid is half of one denominator unit, and the max keeps a denominator of 0 from dividing
  // by zero. With denominator 4 the step is 0.125; position 2.30 is 18.4 steps, rounds to 18 and
  // snaps to 2.25.
  const double step = 0.5 / std::max(1, static_cast<int>(ts.denominator));
  const double snapped = std::round(p / step) * step;
  const int s = beats.getSampleOfBeatPos(0, snapped, ts);
  // Rounding can carry the position past the end of the project, so the sample is tested again.
  if (!validSample(doc, s)) return sel;
  if (chords.getNumEntries() > 0) {
    const int e = chordAt(doc, s);
    // The place is taken if a chord begins exactly here; a position further inside a chord remains
    // open.
    if (e >= 0 && chords.entries[static_cast<size_t>(e)].firstSample == s) return sel;
  }
  if (sel.hoveredChord >= 0) {
    const CChordListEntry& h = chords.entries[static_cast<size_t>(sel.hoveredChord)];
    // The snapped position must stay within the chord under the pointer. With a chord on
    // 1000..1999 and the pointer at 1950, a snap to 2100 gives no insert position.
    if (s < h.firstSample || s > h.lastSample) return sel;
  }
  sel.insertPos = s;
  return sel;
}

// Gives -1 without a chord, 1 when the hovered chord lies wholly in the marked range, otherwise 0.
// A chord on 100..300 with the range 100..250 is 0, because its end sticks out.
int chordSelectionKind(const CSpektrumDok& doc, const CSpectrumViewModel& view, const CChordBarSel& sel) {
  if (sel.hoveredChord < 0 || sel.hoveredChord >= doc.m_chordList.getNumEntries()) return -1;
  const CChordListEntry& e = doc.m_chordList.entries[static_cast<size_t>(sel.hoveredChord)];
  return view.hasMarkedRange() && e.firstSample >= view.m_rangeStart && e.lastSample <= view.m_rangeEnd ? 1 : 0;
}

// Lets the analysis run over a marked range even when no chord is under the pointer. Both range
// ends count as inside.
bool chordInsertInRange(const CSpectrumViewModel& view, const CChordBarSel& sel) {
  return view.hasMarkedRange() && sel.insertPos >= 0 && view.m_rangeStart <= sel.insertPos &&
         sel.insertPos <= view.m_rangeEnd;
}

// chordPopupCommands returns the ids in the order of this table. A new entry is offered in all
// states unless a rule there removes it, and it needs a case in runChordCommand to do anything.
const std::vector<CChordPopupEntry>& chordPopupTable() {
  static const std::vector<CChordPopupEntry> table = {
      {40184, "A&kkord bearbeiten...\tB", "Bearbeitet diesen Akkord", false},
      {40185, "Akkord &vorspielen\tV", "Spielt diesen Akkord vor", true},
      {40186, "&Begleitung(en) aussetzen\tS",
       "Setzt die Begleitungsstimme(n) gemäß diesem Akkord aus (unter Verwendung der aktuellen "
       "Erkennungsparameter)",
       false},
      {40187, "Bereich: &Begleitung(en) aussetzen\tS",
       "Setzt die Begleitungsstimme(n) gemäß den Akkorden im markierten Bereich aus (unter Verwendung der "
       "aktuellen Erkennungsparameter)",
       false},
      {40188, "Be&gleitung(en) aussetzen (alle Akkordtöne)\tD",
       "Wie oben, aber setzt alle im Akkord enthaltenen Töne komplett aus. Der Schwellwert in den "
       "Erkennungsparametern wird ignoriert.",
       false},
      {40189, "Bereich: Be&gleitung(en) aussetzen (alle Akkordtöne)\tD",
       "Wie oben, aber setzt alle in den Akkorden enthaltene Töne komplett aus. Der Schwellwert in den "
       "Erkennungsparametern wird ignoriert.",
       true},
      {40190, "Akkord anal&ysieren\tA",
       "Analysiert diesen Akkord aus dem Tonteppich (unter Verwendung der Erkennungsparameter von Stimmen B1 und "
       "Ba1)",
       false},
      {40191, "Bereich: Akkorde anal&ysieren\tA",
       "Analysiert die Akkorde im markierten Bereich aus dem Tonteppich (unter Verwendung der "
       "Erkennungsparameter von Stimmen B1 und Ba1)",
       true},
      {40192, "Akkord &ausschneiden\tStrg+X",
       "Schneidet diesen Akkord aus und legt ihn in der (internen) Zwischenablage ab", false},
      {40193, "Bereich: Akkorde &ausschneiden\tStrg+X",
       "Schneidet die Akkorde im markierten Bereich aus und legt sie in der (internen) Zwischenablage ab", false},
      {40194, "Akkord &kopieren\tStrg+C", "Kopiert diesen Akkord in die (interne) Zwischenablage", false},
      {40195, "Bereich: Akkorde &kopieren\tStrg+C",
       "Kopiert die Akkorde im markierten Bereich in die (interne) Zwischenablage", false},
      {40196, "Akkord(e) &einfügen\tStrg+V",
       "Fügt ab der aktuellen Position bzw. ab dem aktuellen Akkordbeginn alle Akkord(e) aus der (internen) "
       "Zwischenablage ein. Ggf. zunächst neuen Akkord erstellen, um an seiner Position einzufügen.",
       false},
      {40197, "Akkord &löschen\tEntf", "Löscht diesen Akkord", false},
      {40198, "Bereich: Akkorde &löschen\tEntf", "Löscht die Akkorde im markierten Bereich", true},
      {40199, "&Neuer Akkord...\tN", "Fügt an der aktuellen Position einen neuen Akkord ein", false},
  };
  return table;
}

// Starts from the full table and strikes out what does not fit. With kind 0, an empty clipboard
// and an insert position, 40184, 40185, 40186, 40188, 40190, 40192, 40194, 40197 and 40199 remain.
std::vector<int> chordPopupCommands(int kind, bool inRange, bool clipboardFilled, bool hasInsert) {
  std::set<int> gone;
  if (kind == -1) gone.insert({40184, 40185});
  if (kind != 0) gone.insert({40186, 40188, 40192, 40194, 40197});
  if (kind != 1) {
    gone.insert({40187, 40189, 40193, 40195, 40198});
    if (kind == 0) gone.insert(40191);
    if (kind == -1) {
      // Without a hovered chord, 40191 is the one range command that can remain, provided the
      // insert position lies in the range.
      gone.insert(40190);
      if (!inRange) gone.insert(40191);
    }
  }
  if (kind == 1) gone.insert(40190);
  if (!clipboardFilled) gone.insert(40196);
  if (!hasInsert) gone.insert(40199);
  std::vector<int> ids;
  for (const CChordPopupEntry& e : chordPopupTable())
    if (!gone.count(e.id)) ids.push_back(e.id);
  return ids;
}

// Range ids can be folded because runChordCommand tells one chord from a range by the selection,
// not by the id. It has no cases for the range ids, so this mapping must come first. Foreign ids
// give 0.
int chordCommandOf(int id) {
  switch (id) {
    case 40187: return 40186;
    case 40189: return 40188;
    case 40191: return 40190;
    case 40193: return 40192;
    case 40195: return 40194;
    case 40198: return 40197;
  }
  return id >= 40184 && id <= 40199 ? id : 0;
}

// The selection must stem from the current chord list, since its index is used on that list. True
// does not imply a change: copying and playing return it too.
bool runChordCommand(int id, CSpektrumDok& doc, CSpectrumViewModel& view, std::vector<CChordClip>& clipboard,
                     const CChordBarSel& sel) {
  const CTimeSignature& ts = doc.m_notationConfig.timeSignature;
  const double step = 1.0 / std::max(1, static_cast<int>(ts.denominator));
  const int kind = chordSelectionKind(doc, view, sel);
  const bool inRange = chordInsertInRange(view, sel);
  const CChordList& list = doc.m_chordList;
  std::vector<int> affected;
  // The marked range is the default, which the analysis uses when no chord is hovered; kind 0
  // narrows it to that chord.
  int first = view.m_rangeStart, last = view.m_rangeEnd;
  if (kind == 0) {
    affected.push_back(sel.hoveredChord);
    first = list.entries[static_cast<size_t>(sel.hoveredChord)].firstSample;
    last = list.entries[static_cast<size_t>(sel.hoveredChord)].lastSample;
  } else if (kind == 1) {
    for (int i = 0; i < list.getNumEntries(); ++i) {
      const CChordListEntry& e = list.entries[static_cast<size_t>(i)];
      if (e.firstSample >= view.m_rangeStart && e.lastSample <= view.m_rangeEnd) affected.push_back(i);
    }
  }
  const bool hovered = sel.hoveredChord >= 0 && sel.hoveredChord < list.getNumEntries();
  switch (id) {
    case 40184: {
      if (!hovered || !chordBarHooks().editChord) return false;
      const int index = list.entries[static_cast<size_t>(sel.hoveredChord)].symbolIndex;
      // An entry may have no symbol behind it, and then there is nothing to edit.
      if (index < 0 || static_cast<size_t>(index) >= doc.m_chordSymbols.size()) return false;
      // The dialog edits a copy, so a cancel leaves both the symbol and the undo stack alone.
      CChordSymbol symbol = doc.m_chordSymbols[static_cast<size_t>(index)].symbol;
      if (!chordBarHooks().editChord(symbol, "Akkord bearbeiten", 660)) return false;
      pushChordStep(doc, "Akkord bearbeiten");
      doc.m_chordSymbols[static_cast<size_t>(index)].symbol = symbol;
      chordsChanged(doc, kHintChords);
      return true;
    }
    case 40185:
      if (!hovered) return false;
      if (chordBarHooks().playChord) chordBarHooks().playChord(list.entries[static_cast<size_t>(sel.hoveredChord)].symbol);
      return true;
    case 40186:
    case 40188:
      if (kind < 0) return false;
      return runCognition(id == 40186 ? 1 : 2, doc, view, first, last);
    case 40190:
      if (!(kind >= 0 || inRange)) return false;
      return runCognition(3, doc, view, first, last);
    case 40192:
    case 40194:
    case 40197: {
      if (kind < 0) return false;
      // Cut and copy fill the clipboard, delete leaves its contents alone. Copy then ends before
      // an undo step is pushed.
      if (id != 40197) {
        clipboard.clear();
        const double origin = affected.empty() ? 0.0 : list.entries[static_cast<size_t>(affected.front())].start;
        for (int i : affected) {
          const CChordListEntry& e = list.entries[static_cast<size_t>(i)];
          // Offsets count in denominator units from the first chord. At denominator 4, a chord
          // starting 0.5 later gets offset 2; pasted at denominator 8, it lands 0.25 later.
          clipboard.push_back({(e.start - origin) / step, e.symbol});
        }
      }
      if (id == 40194) return true;
      pushChordStep(doc, id == 40192 ? "Akkord(e) ausschneiden" : "Akkord(e) löschen");
      list.eraseSymbolsInSampleRange(doc.m_chordSymbols, first, last);
      chordsChanged(doc, kHintChords);
      return true;
    }
    case 40196: {
      if (clipboard.empty() || !sel.any() || doc.m_beatList.getNumBeats() == 0) return false;
      double origin = hovered ? list.entries[static_cast<size_t>(sel.hoveredChord)].start : 0.0;
      if (sel.insertPos >= 0) {
        const double q = doc.m_beatList.getBeatPos(0, sel.insertPos, ts);
        // Close behind the start of the hovered chord, pasting begins at that start and so
        // replaces the chord. At denominator 4 with a chord at 3.0, position 3.25 still pastes at
        // 3.0, but 3.5 pastes at 3.5.
        if (!hovered || q - origin >= 2 * step) origin = q;
      }
      const int n = doc.getNumSamples();
      std::vector<int> samples;
      for (const CChordClip& c : clipboard) {
        int s = doc.m_beatList.getSampleOfBeatPos(0, origin + c.offset * step, ts);
        // Keeps the samples ascending without duplicates: two chords that both fall on 500 go to
        // 500 and 501.
        s = samples.empty() ? std::max(0, s) : std::max(samples.back() + 1, s);
        // Only the tail is cut off, so samples[i] still belongs to clipboard[i].
        if (s >= n) break;
        samples.push_back(s);
      }
      // Nothing lands inside the project: nothing changes.
      if (samples.empty()) return false;
      pushChordStep(doc, "Akkord(e) einfügen");
      list.eraseSymbolsStartingInSampleRange(doc.m_chordSymbols, samples.front(), samples.back());
      // A position that still carries a symbol after the erasing keeps it, and the pasted chord is
      // left out.
      for (size_t i = 0; i < samples.size(); ++i)
        if (!hasSymbolAt(doc.m_chordSymbols, samples[i])) insertSymbol(doc.m_chordSymbols, samples[i], clipboard[i].chord);
      chordsChanged(doc, kHintChords);
      return true;
    }
    case 40199: {
      if (sel.insertPos < 0) return false;
      // Looks at the symbols themselves, whereas chordBarSelAt went by the list's entries. It
      // comes before the dialog, so no input is lost.
      if (hasSymbolAt(doc.m_chordSymbols, sel.insertPos)) {
        AfxMessageBox(kChordOccupiedError, MB_OK | MB_ICONERROR);
        return false;
      }
      // A reference, so the dialog writes straight into the remembered chord and the next new
      // chord starts from it. A hovered chord replaces the preset, even if the dialog is then
      // cancelled.
      CChordSymbol& symbol = rememberedNewChord();
      if (hovered) symbol = list.entries[static_cast<size_t>(sel.hoveredChord)].symbol;
      if (!chordBarHooks().editChord || !chordBarHooks().editChord(symbol, "Neuer Akkord", 661)) return false;
      pushChordStep(doc, "Neuer Akkord");
      insertSymbol(doc.m_chordSymbols, sel.insertPos, symbol);
      chordsChanged(doc, kHintChords);
      return true;
    }
  }
  return false;
}
