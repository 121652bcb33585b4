/*
 * Carries out the commands that set, tap, edit, delete and automatically derive the bar lines of a
 * spectrum document. Each command first checks its preconditions and shows a message or returns
 * false while the document is still unchanged. It then pushes an undo step, alters the document
 * and ends in barLinesChanged, which rebuilds what depends on the lines. Dialogs and playback are
 * reached through the hooks in barLineHooks, so a command whose dialog hook is not set returns
 * false. The range commands rely on m_fixedBarLines being sorted by sample.
 */
#include "views/spectrum/model/BarLineCommands.h"

#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumSettings.h"
#include "documents/SpektrumUndo.h"
#include "documents/WaveDok.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <algorithm>

namespace {

constexpr int kHintAll = 79;
constexpr const char* kViewOffHint =
    "Verwenden Sie den Dialog 'Ansicht / Taktstriche und Taktschläge', um dies zu ändern.";

constexpr const char* kAutoNeedsTwoLines =
    "Damit automatische Taktstriche gesetzt werden können, müssen im Spektrum mindestens 2 feste Taktstriche "
    "vorhanden sein, die den Rhythmus vorgeben. Setzen Sie zwei feste Taktstriche (Taste T oder Mitklopfen); die "
    "automatischen Taktstriche folgen dann von selbst.";

void refuse(const std::string& text) { AfxMessageBox(text, MB_OK | MB_ICONERROR); }

bool barLinesShown(const CSpectrumViewModel& view) { return view.m_barLineView[0] != 0; }

// Without a settings record the dialogs work on records of this session.
CSpektrumSettings& barLineSettingsRecord() {
  static CSpektrumSettings fallback;
  const auto& get = barLineHooks().settings;
  CSpektrumSettings* s = get ? get() : nullptr;
  return s ? *s : fallback;
}

// At least 1, because barLinePropertiesCommand uses the result as the upper bound of a clamp that
// starts at 1.
int numeratorOf(const CSpektrumDok& doc) { return std::max(1, static_cast<int>(doc.m_notationConfig.timeSignature.numerator)); }

// The line under the pointer, when it may be acted on.
CFixedBarLine* hitLine(CSpectrumViewModel& view) {
  // Null without a document, during a drag, or when the index lies outside the list. The pointer
  // leads into the vector, so inserting or erasing lines can invalidate it.
  CSpektrumDok* doc = view.document();
  if (!doc || view.m_barLineHit < 0 || view.m_barLineDragging) return nullptr;
  if (view.m_barLineHit >= static_cast<int>(doc->m_fixedBarLines.size())) return nullptr;
  return &doc->m_fixedBarLines[static_cast<size_t>(view.m_barLineHit)];
}

// Called before m_fixedBarLines is touched, since the undo step is built from the document as it
// stands at that moment.
void pushBarLineStep(CSpektrumDok& doc, const char* title) {
  notifyDocViews(&doc);
  docUndoCache().pushStep(new CSpektrumUndoBarLines(&doc, title));
}

}  // namespace

CBarLineHooks& barLineHooks() {
  static CBarLineHooks hooks;
  return hooks;
}

// Converts beat indices, counted from 0, to a new number of beats per bar and returns how many
// lines were dropped. Counts of zero or less, or equal counts, change nothing.
int adaptBarLinesToNumerator(std::vector<CFixedBarLine>& lines, int oldCount, int newCount) {
  if (oldCount <= 0 || newCount <= 0 || oldCount == newCount) return 0;
  const size_t before = lines.size();
  if (newCount % oldCount == 0) {
    // Finer division: from 2 to 4 beats the factor is 2, so beat 1 becomes beat 2 and no line is
    // lost.
    for (CFixedBarLine& b : lines) b.beat *= newCount / oldCount;
    return 0;
  }
  if (oldCount % newCount == 0) {
    const int f = oldCount / newCount;
    // Coarser division: from 4 to 2 beats f is 2, so beats 1 and 3 have no counterpart and go,
    // while 0 and 2 become 0 and 1. The erasing must come before the division, which would
    // otherwise round beat 3 to 1.
    std::erase_if(lines, [f](const CFixedBarLine& b) { return b.beat % f != 0; });
    for (CFixedBarLine& b : lines) b.beat /= f;
  } else {
    // Neither count divides the other: beats keep their index if it still exists. From 4 to 3 only
    // beat 3 is dropped; from 3 to 4 beats 0 to 2 all stay.
    std::erase_if(lines, [newCount](const CFixedBarLine& b) { return b.beat >= newCount; });
  }
  return static_cast<int>(before - lines.size());
}

// Gives the half-open index range [first, last) of the lines whose sample lies in from..to, both
// ends included. With lines at 10, 20 and 30, the range 10..20 yields 0 and 2. If nothing matches,
// first equals last.
void barLinesInRange(const std::vector<CFixedBarLine>& lines, int from, int to, int& first, int& last) {
  const auto lo = std::lower_bound(lines.begin(), lines.end(), from,
                                   [](const CFixedBarLine& b, int v) { return b.sample < v; });
  const auto hi =
      std::upper_bound(lo, lines.end(), to, [](int v, const CFixedBarLine& b) { return v < b.sample; });
  first = static_cast<int>(lo - lines.begin());
  last = static_cast<int>(hi - lines.begin());
}

int insertTappedBarLines(CSpektrumDok& doc, const std::vector<CFixedBarLine>& tapped, bool replace, int from,
                         int to) {
  auto& lines = doc.m_fixedBarLines;
  // The old lines go first, so that they cannot make findBarLineInsertPos turn down a tapped line
  // close to them.
  if (replace) {
    int first = 0, last = 0;
    barLinesInRange(lines, from, to, first, last);
    lines.erase(lines.begin() + first, lines.begin() + last);
  }
  int inserted = 0;
  for (const CFixedBarLine& t : tapped) {
    // Looked up anew for each line, because every insertion shifts the positions behind it. A
    // negative result means there is no room here; that line is skipped and not counted.
    const int p = doc.findBarLineInsertPos(t.sample);
    if (p < 0) continue;
    lines.insert(lines.begin() + p, t);
    ++inserted;
  }
  return inserted;
}

// The lists are recalculated before the views are updated, so that they do not redraw with beats
// and chords of the old lines.
void barLinesChanged(CSpektrumDok& doc) {
  doc.calcBeatList();
  doc.calcChordList();
  doc.setModified();
  doc.UpdateAllViews(nullptr, kHintAll);
}

bool newFixedBarLineCommand(CSpectrumViewModel& view) {
  CSpektrumDok* doc = view.document();
  if (!doc || !doc->m_pSpectrum[0]) return false;
  const std::string cannot = "Ein neuer fester Taktstrich kann im Moment nicht gesetzt werden, da ";
  if (view.m_markLine < 0) {
    refuse(cannot + "kein Zeit-Sample markiert ist.");
    return false;
  }
  if (!barLinesShown(view)) {
    refuse(cannot + "die Ansicht für Taktstriche ausgeschaltet ist. " + kViewOffHint);
    return false;
  }
  const int p = doc->findBarLineInsertPos(view.m_markLine);
  if (p < 0) {
    refuse("An dieser Stelle kann kein neuer fester Taktstrich eingefügt werden, da dort (oder in unmittelbarer "
           "Nähe) bereits einer vorhanden ist. Löschen oder verschieben Sie ggf. den existierenden Taktstrich.");
    return false;
  }
  pushBarLineStep(*doc, "Neuer fester Taktstrich");
  doc->m_fixedBarLines.insert(doc->m_fixedBarLines.begin() + p, CFixedBarLine{view.m_markLine, 0, 0});
  barLinesChanged(*doc);
  view.host().mousePositionChanged();
  return true;
}

bool tapBarLinesCommand(CSpectrumViewModel& view) {
  CSpektrumDok* doc = view.document();
  if (!doc || !doc->m_pSpectrum[0]) return false;
  const CBarLineHooks& hooks = barLineHooks();
  if (hooks.stopPlayback) hooks.stopPlayback(view);
  if (!barLinesShown(view)) {
    refuse("Diese Funktion kann im Moment nicht verwendet werden, da die Ansicht für Taktstriche ausgeschaltet ist. " +
           std::string(kViewOffHint));
    return false;
  }
  // Without a marked range the command ends here, before any playback setting has been altered
  // that would need restoring.
  if (!view.ensureMarkedRange()) return false;

  // Playback while tapping: the mix of both channels, the actual profile,
  // no boxes, metronome or following, plain sound.
  const int channelDisplay = view.m_channelDisplay, profile = view.m_editProfile;
  const bool freqBoxes = view.m_playFreqBoxes, toneBoxes = view.m_playToneBoxes;
  const bool metronome = view.m_metronome, follow = view.m_followPlay;
  const int soundMode = view.m_soundMode;
  // Saved although nothing here sets it, so that a stretch changed during tapping does not outlast
  // the command.
  const double stretch = view.m_timeStretch;
  if (doc->m_nNumChan == 2) view.setChannelDisplayMode(1);
  view.setEditProfile(0);
  view.m_playFreqBoxes = view.m_playToneBoxes = view.m_metronome = view.m_followPlay = false;
  view.m_soundMode = 0;

  CSpektrumSettings& settings = barLineSettingsRecord();
  CBarLineTapDlgConf conf = settings.m_barLineTap;
  std::vector<CFixedBarLine> tapped;
  // A missing hook counts as a cancelled dialog. The result is only kept in ok, as the view
  // settings must be restored before any return.
  const bool ok = hooks.tap && hooks.tap(view, conf, tapped);
  if (ok) settings.m_barLineTap = conf;
  view.setChannelDisplayMode(channelDisplay);
  view.setEditProfile(profile);
  view.m_playFreqBoxes = freqBoxes;
  view.m_playToneBoxes = toneBoxes;
  view.m_metronome = metronome;
  view.m_followPlay = follow;
  view.m_soundMode = soundMode;
  view.m_timeStretch = stretch;
  if (!ok) return false;
  if (tapped.empty()) {
    refuse("Es wurde kein einziger fester Taktstrich definiert.");
    return false;
  }

  const int from = std::min(view.m_rangeStart, view.m_rangeEnd), to = std::max(view.m_rangeStart, view.m_rangeEnd);
  int first = 0, last = 0;
  barLinesInRange(doc->m_fixedBarLines, from, to, first, last);
  bool replace = false;
  // The user is asked only if fixed lines already lie in the range. Cancelling discards the tapped
  // lines, with no undo step pushed and the document's lines untouched.
  if (last > first) {
    CBarLineInsertDlgConf insert = settings.m_barLineInsert;
    if (!hooks.insert || !hooks.insert(insert)) return false;
    settings.m_barLineInsert = insert;
    replace = insert.m_nMode == 0;
  }
  pushBarLineStep(*doc, "Feste Taktstriche klopfen");
  insertTappedBarLines(*doc, tapped, replace, from, to);
  barLinesChanged(*doc);
  return true;
}

bool barLinePropertiesCommand(CSpectrumViewModel& view) {
  CFixedBarLine* line = hitLine(view);
  const auto& dialog = barLineHooks().properties;
  if (!line || !dialog) return false;
  CSpektrumDok& doc = *view.document();
  const int numerator = numeratorOf(doc);
  // The dialog counts beats from 1, the document from 0. With numerator 4, an entry of 6 is
  // clamped to 4 and stored as 3.
  int beat = line->beat + 1, fitting = line->exact;
  if (!dialog(beat, fitting, numerator)) return false;
  // The line is fetched again by index, since the pointer from hitLine would dangle if the vector
  // were reallocated in the meantime.
  const size_t index = static_cast<size_t>(view.m_barLineHit);
  pushBarLineStep(doc, "Taktstricheigenschaften");
  CFixedBarLine& changed = doc.m_fixedBarLines[index];
  changed.beat = std::clamp(beat, 1, numerator) - 1;
  changed.exact = fitting ? 1 : 0;
  barLinesChanged(doc);
  return true;
}

bool deleteBarLineCommand(CSpectrumViewModel& view) {
  if (!hitLine(view)) return false;
  CSpektrumDok& doc = *view.document();
  pushBarLineStep(doc, "Festen Taktstrich löschen");
  doc.m_fixedBarLines.erase(doc.m_fixedBarLines.begin() + view.m_barLineHit);
  // The index named the deleted line.
  view.m_barLineHit = -1;
  barLinesChanged(doc);
  return true;
}

bool deleteBarLinesInRangeCommand(CSpectrumViewModel& view) {
  CSpektrumDok* doc = view.document();
  if (!doc || !doc->m_pSpectrum[0]) return false;
  if (!barLinesShown(view)) {
    refuse("Feste Taktstriche können im Moment nicht gelöscht werden, da die Ansicht für Taktstriche "
           "ausgeschaltet ist. " +
           std::string(kViewOffHint));
    return false;
  }
  if (!view.ensureMarkedRange()) return false;
  if (AfxMessageBox("Sollen wirklich alle festen Taktstriche im markierten Bereich gelöscht werden?",
                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
    return false;
  int first = 0, last = 0;
  barLinesInRange(doc->m_fixedBarLines, std::min(view.m_rangeStart, view.m_rangeEnd),
                  std::max(view.m_rangeStart, view.m_rangeEnd), first, last);
  // An empty range ends here, so that no undo step is pushed for a deletion that removes nothing.
  if (last <= first) return false;
  pushBarLineStep(*doc, "Feste Taktstriche löschen");
  doc->m_fixedBarLines.erase(doc->m_fixedBarLines.begin() + first, doc->m_fixedBarLines.begin() + last);
  barLinesChanged(*doc);
  return true;
}

bool autoBarLinesCommand(CSpectrumViewModel& view) {
  CSpektrumDok* doc = view.document();
  const auto& dialog = barLineHooks().autoBarLines;
  if (!doc || !doc->m_pSpectrum[0] || !dialog) return false;
  view.initToneRecog();
  // The dialog edits a copy, so cancelling leaves the document's configuration as it was.
  CBarLineAutoConf conf = doc->m_barLineAutoConf;
  bool rerun = false;
  if (!dialog(conf, rerun)) return false;
  notifyDocViews(doc);
  // This command has its own kind of undo step instead of pushBarLineStep, and it too is pushed
  // before analyzeRhythm receives the new configuration.
  docUndoCache().pushStep(new CSpektrumUndoBarLineAuto(doc, "Einstellungen automatische Taktstriche"));
  doc->analyzeRhythm(&view.m_toneRecog, rerun, conf);
  barLinesChanged(*doc);
  // Both divisions start from two fixed bar lines: without them the beat
  // list stays empty, and the user is told instead of seeing nothing.
  if (doc->m_fixedBarLines.size() < 2)
    AfxMessageBox(kAutoNeedsTwoLines, MB_OK | MB_ICONINFORMATION);
  return true;
}
