// Tone times, new tones and the tone clipboard, and what the tone-editing
// files share.
#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpektrumSettings.h"
#include "documents/SpektrumVoice.h"
#include "documents/WaveDok.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneRecog.h"
#include "views/spectrum/model/ToneEditSupport.h"

#include <algorithm>

// Supplies the helpers that frame a tone edit, and on top of them moves tones in time, inserts a
// tone from the drawn curve, and copies and pastes notes. The edits follow one order: check the
// view, record an undo step over the affected samples, change the table, update the views, then
// mark the result anew. Marks come last because changing the table can give a tone another cell
// index. A tone is addressed by its first sample and cell, and its later cells are reached through
// their next links. The hooks returned here connect the code to the application, and each one used
// is tested before it is called.
CToneEditHooks& toneEditHooks() {
  static CToneEditHooks hooks;
  return hooks;
}

namespace toneedit {

// This is the guard for table() and samplePeriod(), which dereference the document, the table and
// the first spectrum without testing them.
bool usable(const CSpectrumViewModel& view) {
  const CSpektrumDok* doc = view.document();
  return doc && doc->toneTable() && doc->m_pSpectrum[0];
}

bool isToneView(const CSpectrumViewModel& view) { return view.m_viewMode == 1 && usable(view); }

void stop(const std::string& text) { AfxMessageBox(text, MB_OK | MB_ICONERROR); }

// Returns the application's settings through the hook, or a static instance when there is no hook
// or it yields null. The reference is therefore valid in either case, and values stored in the
// fallback last until the program ends.
CSpektrumSettings& settings() {
  static CSpektrumSettings own;
  const auto& hook = toneEditHooks().settings;
  CSpektrumSettings* s = hook ? hook() : nullptr;
  return s ? *s : own;
}

// Only the first sample and cell of each range go into the reference; the end of the range is
// dropped.
std::vector<CToneRef> refsOf(const std::vector<CToneRange>& tones) {
  std::vector<CToneRef> refs;
  refs.reserve(tones.size());
  for (const CToneRange& t : tones) refs.emplace_back(t[0], t[1]);
  return refs;
}

bool isCell(const CToneTable& t, int s, int c) {
  // The sample is tested before getSample(s) is reached, so the short-circuit order matters.
  return s >= 0 && s < t.getNumSamples() && c >= 0 && c < t.getSample(s).getNumTones();
}

// Yields null for an address that is no cell of the table, so callers can pass ranges that may be
// out of date and test the result.
CToneNote* noteOf(CSpectrumViewModel& view, const CToneRange& tone) {
  CToneTable& t = table(view);
  return isCell(t, tone[0], tone[1]) ? t.getCell(tone[0], tone[1]).note : nullptr;
}

CToneRange segmentOf(const CToneTable& t, const CToneRange& tone) {
  CToneRange r = tone;
  t.getToneRange(tone[0], tone[1], r);
  // seg starts as the whole tone, which is what the caller gets if findActiveSegment leaves it
  // untouched.
  CToneRange seg = r;
  t.findActiveSegment(r[0], r[1], seg);
  return seg;
}

// The step arrives as a raw pointer from new and is passed on to the undo cache; it is not freed
// here.
void pushUndo(CSpectrumViewModel& view, CUndoStep* step) {
  notifyDocViews(view.document());
  docUndoCache().pushStep(step);
}

void pushToneUndo(CSpectrumViewModel& view, const std::string& title, int first, int last,
                  const std::vector<CToneRange>& tones, bool keepMarks) {
  pushUndo(view, new CSpektrumUndoTones(view.document(), title, first, last, refsOf(tones), keepMarks, false));
}

void pushNoteUndo(CSpectrumViewModel& view, const std::string& title, const std::vector<CToneRange>& tones) {
  pushUndo(view, new CSpektrumUndoMidiNotes(view.document(), title, refsOf(tones)));
}

void finish(CSpectrumViewModel& view, int hint) {
  CSpektrumDok* doc = view.document();
  doc->setModified();
  doc->UpdateAllViews(nullptr, hint, nullptr);
  view.invalidateView(false, false);
  if (toneEditHooks().repaintOtherViews) toneEditHooks().repaintOtherViews();
}

bool contextTone(const CSpectrumViewModel& view, CToneRange& tone) {
  if (!usable(view) || view.m_toneHit != 1 || view.m_toneDragging) return false;
  const CToneTable& t = *view.document()->toneTable();
  const int s = view.m_hoverTone[0], c = view.m_hoverTone[1];
  if (!isCell(t, s, c) || view.findMarkedTone(s, c) >= 0) return false;
  // The output is written only after the checks have passed. It begins as a single cell, and
  // findToneEnd then fills in the last sample and its cell.
  tone = {s, c, s, c};
  t.findToneEnd(s, c, &tone[2], &tone[3]);
  return true;
}

bool boundsOf(const std::vector<CToneRange>& tones, int& first, int& last) {
  if (tones.empty()) return false;
  // The ranges need not be sorted, so both limits are searched. With an empty list first and last
  // are left as they were.
  first = tones[0][0];
  last = tones[0][2];
  for (const CToneRange& r : tones) {
    first = std::min(first, r[0]);
    last = std::max(last, r[2]);
  }
  return true;
}

void markOnly(CSpectrumViewModel& view, const std::vector<CToneRange>& tones) {
  view.clearMarkedTones();
  for (const CToneRange& r : tones) view.setToneMarked(r[0], r[1], true);
}

double samplePeriod(const CSpectrumViewModel& view) { return view.document()->m_pSpectrum[0]->getSamplePeriod(); }

}  // namespace toneedit

using namespace toneedit;

// Gives tones[i] the inclusive time range starts[i]..ends[i]. Mode -1 records the undo step and
// applies the times, mode 0 only records, and another mode such as 1 only applies, so that a
// caller can change the notes between the two steps. Lists of unequal length are ignored.
void applyToneTimes(CSpectrumViewModel& view, const std::vector<CToneRange>& tones, const std::vector<int>& starts,
                    const std::vector<int>& ends, const std::string& title, int mode) {
  if (tones.empty() || !usable(view) || starts.size() != tones.size() || ends.size() != tones.size()) return;
  CToneTable& t = table(view);
  if (mode == -1 || mode == 0) {
    int lo = starts[0], hi = ends[0];
    for (size_t i = 0; i < tones.size(); ++i) {
      CToneRange r = tones[i];
      t.getToneRange(tones[i][0], tones[i][1], r);
      // The undo range must cover both the old and the new place. A tone moved from 100..200 to
      // 250..350 needs 100..350, or its old cells would not be covered.
      lo = std::min({lo, r[0], starts[i], ends[i]});
      hi = std::max({hi, r[2], starts[i], ends[i]});
    }
    pushToneUndo(view, title, lo, hi, mode == 0 ? tones : std::vector<CToneRange>{});
  }
  if (mode == 0) return;
  // The loop below reads each tone's address from this copy and not from tones. setToneTimes
  // receives the list as well, so it can correct the entries of other tones when cells shift.
  std::vector<CToneRange> copy = tones;
  std::vector<size_t> markedAt;
  // Marked tones that are not being moved are appended, so that their addresses are tracked too.
  // With tones A, B and marks B, C the copy becomes A, B, C and markedAt becomes 1, 2.
  for (const CToneRange& m : view.m_markedTones) {
    size_t j = 0;
    while (j < copy.size() && (copy[j][0] != m[0] || copy[j][1] != m[1])) ++j;
    if (j == copy.size()) copy.push_back(m);
    markedAt.push_back(j);
  }
  const int last = t.getNumSamples() - 1;
  for (size_t i = 0; i < tones.size(); ++i) {
    const int a = std::clamp(starts[i], 0, last);
    // The end is clamped from the new start upwards, so a tone keeps at least one sample. With a
    // last sample of 999, a wish for 950..1200 becomes 950..999.
    const int b = std::clamp(ends[i], a, last);
    int s = -1, c = -1;
    t.setToneTimes(copy[i][0], copy[i][1], a, b, &s, &c, &copy);
    copy[i][0] = s;
    copy[i][1] = c;
  }
  CSpektrumDok* doc = view.document();
  doc->setModified();
  doc->UpdateAllViews(nullptr, 0x0B, nullptr);
  // The old marks name addresses from before the move, so they are dropped and set again from the
  // tracked copy. An entry whose sample is negative has no place in the table and stays unmarked.
  view.clearMarkedTones();
  for (size_t j : markedAt)
    if (copy[j][0] >= 0) view.setToneMarked(copy[j][0], copy[j][1], true);
  view.invalidateView(false, false);
  if (toneEditHooks().repaintOtherViews) toneEditHooks().repaintOtherViews();
}

// Turns the curve drawn with the mouse into a tone of the chosen voice, with wave lines or as a
// plain MIDI note. It runs only while m_newToneState is 0 and sets it to -1 at once, so the state
// is used up even when a later check fails.
bool insertTone(CSpectrumViewModel& view, bool withWaveLines) {
  if (!isToneView(view) || view.m_newToneState != 0) return false;
  view.m_newToneState = -1;
  view.invalidateView(false, false);
  const bool recogReady = view.initToneRecog();
  CSpektrumDok* doc = view.document();
  const int voice = view.m_newToneVoice;
  // A voice with an empty name counts as invalid, just like an index out of range.
  if (voice < 0 || voice >= static_cast<int>(doc->m_voices.size()) ||
      doc->m_voices[static_cast<size_t>(voice)].name.empty()) {
    stop("Der Ton kann nicht eingefügt werden, da die gewünschte Stimme ungültig ist. Verwenden Sie den Dialog "
         "'Eigenschaften neuer Ton', um eine andere Stimme zu wählen.");
    return false;
  }
  if (!isVoiceMidiVisible(doc->m_voices, view.m_voiceViewFlags, voice)) {
    stop("Der Ton kann nicht eingefügt werden, da die gewünschte Stimme im Moment nicht midi-sichtbar ist. "
         "Verwenden Sie den Dialog 'Stimmen', um die Sichtbarkeit zu verändern, oder verwenden Sie den Dialog "
         "'Eigenschaften neuer Ton', um Töne einer anderen Stimme einzufügen.");
    return false;
  }
  if (view.m_newToneLines.empty() || view.m_newToneLines.back().empty()) return false;
  const COTLine& line = view.m_newToneLines.back().front();
  CToneTable& t = table(view);
  // The line extends to both sides of the anchor: anchor 500 with 20 points left and 30 right
  // covers samples 480..530.
  const int first = view.m_newToneAnchor - static_cast<int>(line.left.size());
  const int last = view.m_newToneAnchor + static_cast<int>(line.right.size());
  if (first < 0 || last >= t.getNumSamples() || first > last) return false;
  std::vector<double> curve;
  for (int s = first; s <= last; ++s) {
    const int d = s - view.m_newToneAnchor;
    // Both sides are indexed outwards from the anchor: d = -1 reads left[0], d = 1 reads right[0],
    // and d = 0 is the centre.
    const COTLinePoint& p = d == 0 ? line.centre : d < 0 ? line.left[static_cast<size_t>(-d - 1)]
                                                         : line.right[static_cast<size_t>(d - 1)];
    curve.push_back(line.refPitch + p.pitch);
  }
  pushToneUndo(view, withWaveLines ? "Neuen Ton einfügen (Y/X)" : "Neuen Ton einfügen (Y/V)", first, last, {});
  const int k = view.m_editProfile;
  CToneNote* note = t.addNote();
  note->voice = static_cast<uint8_t>(voice);
  // The line is stored in profile 0 and in the edited profile; if k is 0 they are the same.
  if (withWaveLines) {
    note->hasWave[0] = 1;
    note->hasWave[k] = 1;
  }
  CTableTone cell;
  cell.note = note;
  cell.active = 1;
  if (withWaveLines)
    for (int line2 : {0, k}) cell.levelCodes[line2][0] = cell.levelCodes[line2][1] = encodeLevel(0.0);
  // One template cell is repeated for each sample, so the whole tone shares a single note.
  std::vector<CTableTone> cells(curve.size(), cell);
  if (withWaveLines)
    for (size_t i = 0; i < curve.size(); ++i) {
      const uint16_t code = encodeRange16(3, std::clamp(curve[i], -150.0, 150.0));
      cells[i].pitchCodes[0] = cells[i].pitchCodes[k] = code;
    }
  // The MIDI pitch comes from the drawn curve in both variants, before the clamping that applies
  // to the stored wave pitch.
  note->midiPitch = static_cast<uint8_t>(getMidiPitchFromCurve(curve));
  int c0 = -1;
  t.insertTone(cells, first, &c0);
  if (withWaveLines) {
    const int chans = t.getNumChan();
    // The cell index can differ from sample to sample, so the tone is followed through next, and a
    // negative index ends the walk.
    for (int s = first, c = c0; s <= last && c >= 0; ++s) {
      // The measured levels and overtones go into profile 0 first and are then copied to profile
      // k, so the two lines start out equal. Without a ready recogniser the levels keep their
      // initial value.
      if (recogReady) view.m_toneRecog.setToneTableOTAmpl(0, chans - 1, s, c, 0, 1, 1);
      CTableTone& cl = t.getCell(s, c);
      if (k != 0) {
        cl.levelCodes[k][0] = cl.levelCodes[0][0];
        cl.levelCodes[k][1] = cl.levelCodes[0][1];
        cl.otCodes[k] = cl.otCodes[0];
      }
      c = cl.next;
    }
    std::vector<double> ampl;
    // The velocity is derived from the amplitudes just filled in, so this has to follow the loop.
    t.getWaveAmplCurve(first, c0, last, 0, -1, ampl);
    note->velocity = static_cast<uint8_t>(calcMidiVelocity(doc->m_toneExtractParam, ampl));
  } else {
    // Without a wave line there is no amplitude to measure, so the preset velocity is used. The
    // lower limit is 1 because MIDI treats a note-on with velocity 0 as a note-off.
    note->velocity = static_cast<uint8_t>(std::clamp(view.m_newToneVelocity, 1, 127));
  }
  finish(view, 0x0B);
  // markOnly reads just the first sample and cell of a range, so the last cell given here is a
  // mere placeholder.
  markOnly(view, {{first, c0, last, c0}});
  return true;
}

// Copies the notes with times in seconds relative to the earliest one. The clipboard is replaced
// only when at least one note was collected, so a failed copy keeps the old content.
void copyMarkedTones(CSpectrumViewModel& view) {
  const auto& hook = toneEditHooks().toneClipboard;
  std::vector<CToneClipNote>* clip = hook ? hook() : nullptr;
  if (!clip || view.m_markedTones.empty() || !usable(view)) return;
  const double period = samplePeriod(view);
  std::vector<CToneClipNote> notes;
  for (size_t i = 0; i < view.m_markedTones.size() && i < view.m_markedToneSegs.size(); ++i) {
    const CToneNote* source = noteOf(view, view.m_markedTones[i]);
    if (!source) continue;
    const CToneRange& seg = view.m_markedToneSegs[i];
    CToneClipNote n;
    n.start = seg[0] * period;
    // The inclusive last sample becomes an exclusive end time. At a period of 0.01 s, samples
    // 100..149 give 1.00 to 1.50 s, a length of exactly 50 samples.
    n.end = (seg[2] + 1) * period;
    n.note = *source;
    // The copy is detached from its table and loses its wave flags, since the clipboard carries
    // notes without the cells that hold the wave data.
    n.note.table = nullptr;
    std::fill(std::begin(n.note.hasWave), std::end(n.note.hasWave), uint8_t{0});
    n.note.resetToneAttr(0);
    notes.push_back(n);
  }
  if (notes.empty()) return;
  // After the shift the earliest note starts at 0: starts of 1.0 and 1.5 s become 0 and 0.5 s.
  double origin = notes[0].start;
  for (const CToneClipNote& n : notes) origin = std::min(origin, n.start);
  for (CToneClipNote& n : notes) {
    n.start -= origin;
    n.end -= origin;
  }
  *clip = std::move(notes);
}

bool pasteMidiNotes(CSpectrumViewModel& view) {
  const auto& hook = toneEditHooks().toneClipboard;
  const std::vector<CToneClipNote>* clip = hook ? hook() : nullptr;
  if (!isToneView(view) || !clip || clip->empty() || view.m_markLine < 0) return false;
  CSpektrumDok* doc = view.document();
  // The voices are checked before anything is changed, so a single note of an invisible voice
  // rejects the whole paste.
  for (const CToneClipNote& n : *clip)
    if (!isVoiceMidiVisible(doc->m_voices, view.m_voiceViewFlags, n.note.voice)) {
      stop("Die Midi-Noten in der Zwischenablage können nicht eingefügt werden, da einige von ihnen einer Stimme "
           "angehören, die in dieser Datei nicht vorhanden oder nicht midi-sichtbar ist. Verwenden Sie den Dialog "
           "'Stimmen', um dies zu ändern.");
      return false;
    }
  const double period = samplePeriod(view);
  CToneTable& t = table(view);
  struct Placed {
    const CToneClipNote* clip;
    int first, last;
  };
  std::vector<Placed> kept;
  for (const CToneClipNote& n : *clip) {
    const int first = roundToInt(n.start / period) + view.m_markLine;
    // This reverses the conversion made when copying. With a period of 0.01 s and the mark line at
    // 200, a note from 0 to 0.5 s covers 200..249. The max keeps one sample for a note shorter
    // than the period.
    const int last = std::max(first, roundToInt(n.end / period) + view.m_markLine - 1);
    // A note that does not fit completely is left out, not shortened; the message at the end
    // reports it.
    if (last < t.getNumSamples() && first >= 0) kept.push_back({&n, first, last});
  }
  if (kept.empty()) {
    stop("Es konnte keine Midi-Note aus der Zwischenablage eingefügt werden, da die Datei zeitlich nicht genug "
         "Platz bietet.");
    return false;
  }
  int hi = kept[0].last;
  for (const Placed& p : kept) hi = std::max(hi, p.last);
  // The undo range can begin at the mark line because clipboard times are never negative, so no
  // pasted note starts before it.
  pushToneUndo(view, "Töne einfügen", view.m_markLine, hi, {});
  std::vector<CToneRange> pasted;
  for (const Placed& p : kept) {
    CToneNote* note = t.addNote();
    *note = p.clip->note;
    // The assignment above also copied the clipboard's null table pointer, so the link to this
    // table has to be set again.
    note->table = &t;
    CTableTone cell;
    cell.note = note;
    cell.active = 1;
    std::vector<CTableTone> cells(static_cast<size_t>(p.last - p.first + 1), cell);
    int c0 = -1;
    t.insertTone(cells, p.first, &c0);
    pasted.push_back({p.first, c0, p.last, c0});
  }
  finish(view, 0x0F);
  markOnly(view, pasted);
  if (kept.size() < clip->size())
    AfxMessageBox("Da die Datei zeitlich nicht genug Platz bietet, konnten nicht alle Midi-Noten aus der "
                  "Zwischenablage eingefügt werden.",
                  MB_OK | MB_ICONINFORMATION);
  return true;
}

// The leading :: is needed because inside the class the member of the same name hides the free
// function.
void CSpectrumViewModel::copyMarkedTones() { ::copyMarkedTones(*this); }
void CSpectrumViewModel::pasteMidiNotes() { ::pasteMidiNotes(*this); }
void CSpectrumViewModel::deleteMarkedTones() { ::deleteTonesCommand(*this, false); }
