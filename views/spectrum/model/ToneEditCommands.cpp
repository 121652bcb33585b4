// The commands of the tone menu, the tone popup and the voice popup on the
// marked tones or the one tone under the mouse.
#include "documents/SpektrumSettings.h"
#include "documents/SpektrumVoice.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "platform/MessageService.h"
#include "views/spectrum/model/RecognitionCommands.h"
#include "views/spectrum/model/ToneEditSupport.h"

#include <algorithm>
#include <cstdio>
#include <map>

using namespace toneedit;

namespace {

// Command ids of the tone menu and its popups. The code leans on their order: hasToneEditCommand
// tests the two blocks 40127..40153 and 40400..40413 by their ends, and a voice id minus
// kVoiceFirst is the voice index, so 40405 means voice 5. A new id must stay inside a block or
// that test must be widened.
enum {
  kMarkRange = 40127, kMarkVoices = 40128, kVoicesMarked = 40129, kVoicesTone = 40130, kVelocity = 40131,
  kPitch = 40132, kAlignStart = 40133, kAlignEnd = 40134, kQuantize = 40135, kQuantizeTone = 40136,
  kQuantizeStart = 40137, kQuantizeStartTone = 40138, kNoteDisplay = 40139, kWaveAmpl = 40140,
  kWavePitch = 40141, kWaveDuplicate = 40142, kWaveDelete = 40143, kWaveDeleteTone = 40144,
  kWaveEditProps = 40145, kSplit = 40146, kSplitTone = 40147, kUnite = 40148, kDuplicate = 40149,
  kDuplicateTone = 40150, kDelete = 40151, kDeleteTone = 40152, kNewToneProps = 40153,
  kVoiceFirst = 40400, kVoiceLast = 40413,
};

bool markedBounds(const CSpectrumViewModel& view, int& first, int& last) {
  return boundsOf(view.m_markedTones, first, last);
}

// The popup's one tone, clearing the popup's flag whatever happens.
bool takeContextTone(CSpectrumViewModel& view, CToneRange& tone) {
  // The flag is read before the next line clears it, and contextTone is asked only while it is
  // set. Calling this twice for one popup therefore yields false the second time.
  const bool ok = view.m_contextToneOnly && contextTone(view, tone);
  view.m_contextToneOnly = false;
  return ok;
}

// The tones a command of the tone view works on: the popup's tone, or the
// marked tones. False where there are none.
bool commandTones(CSpectrumViewModel& view, bool contextTone, std::vector<CToneRange>& tones) {
  CToneRange tone{};
  // The popup's flag is taken before the view is checked, so a refused popup command still uses it
  // up. A command on the marked tones leaves the flag alone.
  const bool hasTone = contextTone && takeContextTone(view, tone);
  if (!isToneView(view) || (contextTone && !hasTone) || (!contextTone && view.m_markedTones.empty())) return false;
  tones = contextTone ? std::vector<CToneRange>{tone} : view.m_markedTones;
  return true;
}

// commandTones, and the undo step over their samples named after one tone
// or several.
bool beginToneCommand(CSpectrumViewModel& view, bool contextTone, const char* oneName, const char* manyName,
                      std::vector<CToneRange>& tones) {
  if (!commandTones(view, contextTone, tones)) return false;
  int first = 0, last = 0;
  boundsOf(tones, first, last);
  // The undo step is recorded here, so callers must change the table only after this returns true,
  // and must not push a second step.
  pushToneUndo(view, contextTone ? oneName : manyName, first, last, {});
  return true;
}

std::string rangeText(double lo, double hi) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "[%.1f - %.1f]", lo, hi);
  return buf;
}

// The tone's first cell after a walk from any of its cells.
CToneRange fullRange(const CToneTable& t, const CToneRange& tone) {
  CToneRange r = tone;
  t.getToneRange(tone[0], tone[1], r);
  return r;
}

}  // namespace

void markTonesInRangeCommand(CSpectrumViewModel& view) {
  if (!isToneView(view)) return;
  // Without a marked range the whole recording from sample 0 to the last one is used, but only
  // after the user confirms it.
  int first = 0, last = view.getNumSamples() - 1;
  if (view.hasMarkedRange()) {
    // The range may have been dragged from right to left, so its ends are put in order first.
    first = std::min(view.m_rangeStart, view.m_rangeEnd);
    last = std::max(view.m_rangeStart, view.m_rangeEnd);
  } else if (AfxMessageBox("Diese Funktion markiert alle Töne im markierten Zeitbereich, im Moment ist aber kein "
                           "markierter Zeitbereich vorhanden. Möchten Sie alle Töne markieren?",
                           MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
    return;
  }
  // 21 to 108 are the MIDI pitches of the piano's keys, so no tone in that span is left out by
  // pitch. The null pointer means no filter by voice.
  view.markTonesInRange(first, last, 21, 108, nullptr);
  view.invalidateView(false, false);
}

void markVoicesCommand(CSpectrumViewModel& view) {
  if (!isToneView(view)) return;
  CSpektrumDok* doc = view.document();
  std::vector<int32_t> available(CSpektrumViewState::kVoices, 0);
  bool any = false;
  // Collects the voices whose MIDI notes are visible. The dialog receives them as 0 or 1 per
  // voice, and with none at all the command ends with a message before a range is asked for.
  for (int v = 0; v < CSpektrumViewState::kVoices; ++v)
    if (isVoiceMidiVisible(doc->m_voices, view.m_voiceViewFlags, v)) available[static_cast<size_t>(v)] = 1, any = true;
  if (!any) {
    stop("Diese Funktion kann im Moment nicht eingesetzt werden, da keine einzige Stimme mit sichtbaren Midi-Noten "
         "vorhanden ist. Ändern Sie diesen Zustand mit Hilfe des Dialogs 'Stimmen'.");
    return;
  }
  if (!view.ensureMarkedRange()) return;
  // The dialog edits a copy, and the settings take it over only on OK, so a cancelled dialog
  // leaves the stored record as it was.
  CVoiceMarkDlgConf conf = settings().m_voiceMark;
  const auto& dialog = toneEditHooks().voiceMark;
  if (!dialog || !dialog(*doc, conf, available)) return;
  settings().m_voiceMark = conf;
  std::vector<bool> filter(CSpektrumViewState::kVoices, false);
  // The stored voice list may be shorter than kVoices. Voices beyond its end stay false and are
  // not marked.
  for (size_t v = 0; v < filter.size() && v < conf.m_vVoices.size(); ++v) filter[v] = conf.m_vVoices[v] != 0;
  const int lo = conf.m_bPitchFilter ? conf.m_nLowestPitch : 21;
  const int hi = conf.m_bPitchFilter ? conf.m_nHighestPitch : 108;
  view.markTonesInRange(std::min(view.m_rangeStart, view.m_rangeEnd), std::max(view.m_rangeStart, view.m_rangeEnd),
                        lo, hi, &filter);
  view.invalidateView(false, false);
}

bool changeToneVoice(CSpectrumViewModel& view, int voice) {
  CToneRange tone{};
  // The flag must be saved before takeContextTone clears it, because it decides below between the
  // popup's tone and the marked tones.
  const bool context = view.m_contextToneOnly;
  const bool hasTone = takeContextTone(view, tone);
  if (!isToneView(view) || voice < 0 || voice >= CSpektrumViewState::kVoices) return false;
  CSpektrumDok* doc = view.document();
  // A voice can be assigned only if it exists in the document and has a name; an index inside
  // kVoices alone is not enough.
  if (voice >= static_cast<int>(doc->m_voices.size()) || doc->m_voices[static_cast<size_t>(voice)].name.empty())
    return false;
  if (context) {
    // When the popup's tone can no longer be found the command stops here instead of falling back
    // to the marked tones, which the user did not choose.
    if (!hasTone) return false;
    CToneNote* note = noteOf(view, tone);
    if (!note) return false;
    pushUndo(view, new CSpektrumUndoToneVoice(doc, "Stimme von Ton ändern", note));
    note->voice = static_cast<uint8_t>(voice);
  } else {
    if (view.m_markedTones.empty()) return false;
    pushNoteUndo(view, "Stimme von Tönen ändern", view.m_markedTones);
    for (const CToneRange& r : view.m_markedTones)
      if (CToneNote* note = noteOf(view, r)) note->voice = static_cast<uint8_t>(voice);
  }
  finish(view, 0x0F);
  return true;
}

bool midiNoteVolumeCommand(CSpectrumViewModel& view) {
  if (!isToneView(view) || view.m_markedTones.empty()) return false;
  CMidiNoteVolumeDlgConf conf = settings().m_midiNoteVolume;
  const auto& dialog = toneEditHooks().midiNoteVolume;
  if (!dialog || !dialog(conf)) return false;
  settings().m_midiNoteVolume = conf;
  pushNoteUndo(view, "Lautstärke von Midi-Noten ändern", view.m_markedTones);
  for (const CToneRange& r : view.m_markedTones) {
    CToneNote* note = noteOf(view, r);
    if (!note) continue;
    // Mode 0 scales and rounds, other modes add the offset. The result is held to 1..127 before it
    // goes into a byte: velocity 80 times 1.7 is 136 and becomes 127, while 10 with offset -20 is
    // -10 and becomes 1. Zero is kept out because MIDI reads a note-on with velocity 0 as
    // note-off.
    const double v = conf.m_nMode == 0 ? static_cast<double>(roundToInt(note->velocity * conf.m_dFactor))
                                       : static_cast<double>(note->velocity) + conf.m_nOffset;
    note->velocity = static_cast<uint8_t>(std::clamp(v, 1.0, 127.0));
  }
  finish(view, 0x0F);
  return true;
}

bool midiNotePitchCommand(CSpectrumViewModel& view) {
  if (!isToneView(view) || view.m_markedTones.empty()) return false;
  CMidiNotePitchDlgConf conf = settings().m_midiNotePitch;
  const auto& dialog = toneEditHooks().midiNotePitch;
  if (!dialog || !dialog(conf)) return false;
  settings().m_midiNotePitch = conf;
  // All notes are checked before the undo step and the first change, so the shift applies to every
  // note or to none. Pitch 100 shifted by 12 gives 112, which is above 108 and rejects the whole
  // command.
  for (const CToneRange& r : view.m_markedTones)
    if (const CToneNote* note = noteOf(view, r)) {
      // The sum is formed in a wide type so that a large shift cannot wrap round and slip through
      // the range check.
      const long long p = static_cast<long long>(note->midiPitch) + conf.m_nShift;
      if (p < 21 || p > 108) {
        stop("Die Tonhöhenveränderung an der/den Midi-Note(n) kann nicht vorgenommen werden, da dabei ungültige "
             "Tonhöhen (außerhalb von 21 - 108) entstehen würden.");
        return false;
      }
    }
  pushNoteUndo(view, "Tonhöhe von Midi-Noten ändern", view.m_markedTones);
  for (const CToneRange& r : view.m_markedTones)
    if (CToneNote* note = noteOf(view, r)) note->midiPitch = static_cast<uint8_t>(note->midiPitch + conf.m_nShift);
  finish(view, 0x0F);
  return true;
}

bool toneNoteDisplayCommand(CSpectrumViewModel& view) {
  if (!isToneView(view) || view.m_markedTones.empty()) return false;
  std::vector<CToneNote*> notes;
  for (const CToneRange& r : view.m_markedTones)
    if (CToneNote* note = noteOf(view, r)) notes.push_back(note);
  if (notes.empty()) return false;
  // The order of this array must match CToneDisplayFields: grid, smallest rest, triplets,
  // preferred notation. The write-back below uses the same indices.
  auto valuesOf = [](const CToneNote& n) {
    return std::array<int, 4>{n.display.grid, n.display.smallestRest, n.display.triplets, n.preferredNotation};
  };
  CToneDisplayFields fields;
  const std::array<int, 4> first = valuesOf(*notes[0]);
  // Each field starts with the first note's value and becomes mixed as soon as one note differs.
  // Grids 1, 1 and 2 give value 1 with mixed set.
  for (size_t f = 0; f < 4; ++f) {
    fields[f].value = first[f];
    for (const CToneNote* n : notes) fields[f].mixed = fields[f].mixed || valuesOf(*n)[f] != first[f];
  }
  const auto& dialog = toneEditHooks().noteDisplay;
  if (!dialog || !dialog(fields)) return false;
  pushNoteUndo(view, "Notendarstellung", view.m_markedTones);
  // A field the dialog returns as mixed is skipped, so each note keeps its own value there; the
  // others are set alike on all notes.
  for (CToneNote* n : notes) {
    if (!fields[0].mixed) n->display.grid = static_cast<uint8_t>(fields[0].value);
    if (!fields[1].mixed) n->display.smallestRest = static_cast<uint8_t>(fields[1].value);
    if (!fields[2].mixed) n->display.triplets = static_cast<uint8_t>(fields[2].value);
    if (!fields[3].mixed) n->preferredNotation = static_cast<int16_t>(fields[3].value);
  }
  finish(view, 0x0F);
  return true;
}

bool duplicateWaveLinesCommand(CSpectrumViewModel& view) {
  if (!isToneView(view) || view.m_markedTones.empty()) return false;
  const int k = view.m_editProfile;
  CToneWaveDuplicateDlgConf conf = settings().m_toneWaveDuplicate;
  const auto& dialog = toneEditHooks().waveDuplicate;
  if (!dialog || !dialog(*view.document(), conf, k)) return false;
  settings().m_toneWaveDuplicate = conf;
  // The stored profile number is forced into the valid range because it indexes hasWave and the
  // code arrays of every cell below.
  const int src = std::clamp(static_cast<int>(conf.m_nSourceProfile), 0, CToneNote::numProfiles - 1);
  int first = 0, last = 0;
  markedBounds(view, first, last);
  pushToneUndo(view, "Wave-Verläufe duplizieren", first, last, view.m_markedTones);
  CToneTable& t = table(view);
  // A working copy of the marks. It is handed to each table call that may move cells, so that the
  // entries still to come point to the right cells.
  std::vector<CToneRange> list = view.m_markedTones;
  // A line copied onto itself stays as it is.
  for (size_t i = 0; i < list.size() && src != k; ++i) {
    if (list[i][0] < 0) continue;
    CToneNote* note = noteOf(view, list[i]);
    if (!note) continue;
    int s = -1, c = -1;
    if (note->hasWave[src]) {
      CToneRange area = list[i];
      // The source line's area gives the first and last sample for the target line, so the line in
      // profile k covers the same stretch as the one in src.
      t.getNoteProfileArea(list[i][0], list[i][1], src, area);
      t.setWaveLine(list[i][0], list[i][1], k, area[0], area[2], &s, &c, &list);
      if (s < 0) continue;
      // Walks the tone cell by cell: next is the cell index in the following sample, so sample and
      // index advance together, and a negative index ends the tone.
      for (int ss = s, cc = c; cc >= 0; ++ss) {
        CTableTone& cell = t.getCell(ss, cc);
        // Only cells with a level in the source profile are copied. The others keep what
        // setWaveLine put there.
        if (decodeLevel(cell.levelCodes[src][0]) >= 0.0) {
          cell.levelCodes[k][0] = cell.levelCodes[src][0];
          cell.levelCodes[k][1] = cell.levelCodes[src][1];
          cell.pitchCodes[k] = cell.pitchCodes[src];
          cell.otCodes[k] = cell.otCodes[src];
        }
        cc = cell.next;
      }
    } else {
      // A tone without a line in the source profile loses its line in the current one, so that
      // both profiles agree afterwards.
      t.deleteWaveLine(list[i][0], list[i][1], k, &s, &c, &list);
    }
    // The table call may have changed the tone's first cell, so its new position replaces the old
    // one. A start of -1 means nothing is left of the tone, and the filter below drops it from the
    // marks.
    list[i][0] = s;
    list[i][1] = c;
  }
  finish(view, 0x0B);
  std::vector<CToneRange> kept;
  for (const CToneRange& r : list)
    if (r[0] >= 0) kept.push_back(r);
  markOnly(view, kept);
  return true;
}

bool deleteWaveLinesCommand(CSpectrumViewModel& view, bool contextTone) {
  std::vector<CToneRange> tones;
  if (!commandTones(view, contextTone, tones)) return false;
  CToneTable& t = table(view);
  const int k = view.m_editProfile;
  std::vector<CToneRange> marked = view.m_markedTones;
  if (contextTone) {
    const CToneRange& tone = tones[0];
    pushToneUndo(view, "Wave-Verlauf löschen", tone[0], tone[2], {tone});
    // The tone's own new position is not needed here, hence the null pointers; the marks are still
    // passed so that they follow any moved cells.
    t.deleteWaveLine(tone[0], tone[1], k, nullptr, nullptr, &marked);
  } else {
    int first = 0, last = 0;
    markedBounds(view, first, last);
    pushToneUndo(view, "Wave-Verläufe löschen", first, last, marked);
    for (size_t i = 0; i < marked.size(); ++i) {
      // An entry with a negative start no longer has a tone and must not be used as a cell
      // address.
      if (marked[i][0] < 0) continue;
      int s = -1, c = -1;
      t.deleteWaveLine(marked[i][0], marked[i][1], k, &s, &c, &marked);
      marked[i][0] = s;
      marked[i][1] = c;
    }
  }
  finish(view, 0x0B);
  std::vector<CToneRange> kept;
  for (const CToneRange& r : marked)
    if (r[0] >= 0) kept.push_back(r);
  markOnly(view, kept);
  return true;
}

bool waveEditPropertiesCommand(CSpectrumViewModel& view) {
  if (!isToneView(view) || view.m_markedTones.empty()) return false;
  std::vector<CToneNote*> notes;
  for (const CToneRange& r : view.m_markedTones)
    if (CToneNote* note = noteOf(view, r)) notes.push_back(note);
  if (notes.empty()) return false;
  CWaveEditPropRequest request;
  request.suppressFactor = notes[0]->suppressFactor;
  request.holeCompFactor = notes[0]->holeCompFactor;
  const bool several = notes.size() > 1;
  if (several) {
    // Lowest and highest value of both factors over all notes. Factors -5.0 and -3.0 are shown as
    // "[-5.0 - -3.0]".
    double sLo = notes[0]->suppressFactor, sHi = sLo, hLo = notes[0]->holeCompFactor, hHi = hLo;
    for (const CToneNote* n : notes) {
      sLo = std::min(sLo, n->suppressFactor);
      sHi = std::max(sHi, n->suppressFactor);
      hLo = std::min(hLo, n->holeCompFactor);
      hHi = std::max(hHi, n->holeCompFactor);
    }
    request.suppressText = rangeText(sLo, sHi);
    request.holeText = rangeText(hLo, hHi);
  }
  const auto& dialog = toneEditHooks().waveEditProps;
  if (!dialog || !dialog(request, several)) return false;
  pushNoteUndo(view, "Eigenschaften Wave-Bearbeitung", view.m_markedTones);
  for (CToneNote* n : notes) {
    // With one note both texts are empty from the start, so both values are written. With several,
    // a text left standing keeps each note's own factor.
    if (request.suppressText.empty()) n->suppressFactor = request.suppressFactor;
    if (request.holeText.empty()) n->holeCompFactor = request.holeCompFactor;
  }
  finish(view, 0x0F);
  return true;
}

bool splitTonesCommand(CSpectrumViewModel& view, bool contextTone) {
  CToneRange tone{};
  // The popup's tone is taken before the mark line is checked, so the flag is cleared even when
  // there is no line to split at.
  const bool hasTone = contextTone && takeContextTone(view, tone);
  const int L = view.m_markLine;
  if (!isToneView(view) || L < 0) return false;
  CToneTable& t = table(view);
  if (contextTone) {
    if (!hasTone) return false;
    const CToneRange seg = segmentOf(t, tone);
    // The line sample becomes the first one of the right half, so it must lie after the start and
    // may equal the end. For a segment 100..200 a line at 101 or 200 splits, while one at 100
    // would leave the left half empty.
    if (!(seg[0] < L && L <= seg[2])) return false;
    const std::vector<CToneRange> marked = view.m_markedTones;
    pushToneUndo(view, "Ton trennen", tone[0], tone[2], {tone});
    t.splitTone(tone[0], tone[1], L, nullptr);
    finish(view, 0x0B);
    markOnly(view, marked);
    return true;
  }
  if (view.m_markedTones.empty()) return false;
  int first = 0, last = 0;
  markedBounds(view, first, last);
  const std::vector<CToneRange> marked = view.m_markedTones;
  const std::vector<CToneRange> segs = view.m_markedToneSegs;
  pushToneUndo(view, "Töne trennen", first, last, marked);
  std::vector<CToneRange> halves;
  for (size_t i = 0; i < marked.size(); ++i) {
    // m_markedToneSegs runs parallel to the marked tones. Where it is shorter, the segment is
    // worked out from the table.
    const CToneRange seg = i < segs.size() ? segs[i] : segmentOf(t, marked[i]);
    if (!(seg[0] < L && L <= seg[2])) continue;
    const CToneRange r = fullRange(t, marked[i]);
    int c = -1;
    t.splitTone(r[0], r[1], L, &c);
    halves.push_back(r);
    // The right half begins at sample L in the cell that splitTone returned; that one cell stands
    // for both ends of the entry. Tones the line misses are not added, so they are unmarked
    // afterwards.
    halves.push_back({L, c, L, c});
  }
  finish(view, 0x0B);
  markOnly(view, halves);
  return true;
}

bool uniteTonesCommand(CSpectrumViewModel& view) {
  if (!isToneView(view) || view.m_markedTones.empty()) return false;
  CToneTable& t = table(view);
  const std::vector<CToneRange> marked = view.m_markedTones;
  std::vector<CToneRange> segs;
  for (size_t i = 0; i < marked.size(); ++i)
    segs.push_back(i < view.m_markedToneSegs.size() ? view.m_markedToneSegs[i] : segmentOf(t, marked[i]));
  std::vector<std::vector<size_t>> groups;
  // Maps voice and pitch to a place in groups, which keeps the order in which the pairs first
  // appear. Marked tones with voice 0 and pitches 60, 60 and 64 give the groups {0, 1} and {2},
  // and only the first is united.
  std::map<std::pair<int, int>, size_t> groupOf;
  for (size_t i = 0; i < marked.size(); ++i) {
    const CToneNote* note = noteOf(view, marked[i]);
    if (!note) continue;
    const auto key = std::make_pair(static_cast<int>(note->voice), static_cast<int>(note->midiPitch));
    auto it = groupOf.find(key);
    if (it == groupOf.end()) {
      groupOf[key] = groups.size();
      groups.push_back({i});
    } else {
      groups[it->second].push_back(i);
    }
  }
  if (std::none_of(groups.begin(), groups.end(), [](const auto& g) { return g.size() >= 2; })) {
    stop("Bei dieser Funktion werden alle unter den markierten Tönen vereint, die die gleiche Midi-Tonhöhe und die "
         "gleiche Stimme besitzen. Eine solche Konstellation ist im Moment aber nicht vorhanden.");
    return false;
  }
  // Kept as a flag and not as a condition: the tones can be united without the recogniser, but
  // gaps then get only a pitch.
  const bool recogReady = view.initToneRecog();
  int first = 0, last = 0;
  markedBounds(view, first, last);
  pushToneUndo(view, "Töne vereinen", first, last, {});
  const int chans = t.getNumChan();
  std::vector<CToneRange> created, members;
  for (const auto& g : groups) {
    if (g.size() < 2) continue;
    size_t loudest = g[0];
    // The new tone spans from the earliest start to the latest end of its members. The comparison
    // for the loudest is strict, so among equal velocities the earlier member supplies the note's
    // properties.
    int s0 = segs[g[0]][0], s1 = segs[g[0]][2];
    for (size_t i : g) {
      if (noteOf(view, marked[i])->velocity > noteOf(view, marked[loudest])->velocity) loudest = i;
      s0 = std::min(s0, segs[i][0]);
      s1 = std::max(s1, segs[i][2]);
      members.push_back(marked[i]);
    }
    CToneNote* note = t.addNote();
    *note = *noteOf(view, marked[loudest]);
    // The assignment above overwrote the whole new note, so its table is set again and its wave
    // flags are cleared; the lines are built afresh below for each profile.
    note->table = &t;
    std::fill(std::begin(note->hasWave), std::end(note->hasWave), uint8_t{0});
    CTableTone cell;
    cell.note = note;
    cell.active = 1;
    int c0 = -1;
    // One identical active cell per sample, both ends included: 500..699 makes 200 cells. c0
    // receives the index of the first one.
    t.insertTone(std::vector<CTableTone>(static_cast<size_t>(s1 - s0 + 1), cell), s0, &c0);
    for (int k = 0; k < CToneNote::numProfiles; ++k) {
      std::vector<int> starts, ends;
      // Runs parallel to starts and ends and leads back to the marked tone, because members
      // without a line in this profile are skipped. The numbers in cutMembers index this list, not
      // marked.
      std::vector<size_t> who;
      for (size_t i : g) {
        const CToneNote* m = noteOf(view, marked[i]);
        if (!m->hasWave[k]) continue;
        CToneRange area = marked[i];
        t.getNoteProfileArea(marked[i][0], marked[i][1], k, area);
        starts.push_back(area[0]);
        ends.push_back(area[2]);
        who.push_back(i);
      }
      if (who.empty()) continue;
      const int a0 = *std::min_element(starts.begin(), starts.end());
      const int a1 = *std::max_element(ends.begin(), ends.end());
      int ns = -1, nc = -1;
      t.setWaveLine(s0, c0, k, a0, a1, &ns, &nc, nullptr);
      // setWaveLine reports the tone's first cell anew. Both values must be taken over, since the
      // later lookups and the next profile start from them.
      s0 = ns;
      c0 = nc;
      std::vector<bool> covered(static_cast<size_t>(a1 - a0 + 1), false);
      std::vector<int> cutStarts, cutEnds;
      std::vector<std::vector<int>> cutMembers;
      // Cuts the members' lines into stretches with the same members throughout. Lines over
      // 100..200 and 150..300 overlap in 150..200, where the louder one is chosen; outside it only
      // one line is available.
      getIntersectAreas(starts, ends, cutStarts, cutEnds, cutMembers);
      for (size_t p = 0; p < cutStarts.size(); ++p) {
        if (cutMembers[p].empty()) continue;
        // The loudest member over the stretch gives its codes.
        size_t best = 0;
        // Starts below any possible sum, so that even a silent member is chosen over none and best
        // always names a member of this stretch.
        double bestSum = -1.0;
        for (int m : cutMembers[p]) {
          const CToneRange& r = marked[who[static_cast<size_t>(m)]];
          double sum = 0.0;
          for (int ch = 0; ch < chans; ++ch) {
            std::vector<double> v;
            const int c = t.getCellAt(r[0], r[1], cutStarts[p]);
            if (c < 0) continue;
            t.getWaveAmplCurve(cutStarts[p], c, cutEnds[p], k, ch, v);
            // Negative amplitudes count as zero so that they do not reduce a member's sum over the
            // channels.
            for (double x : v) sum += std::max(0.0, x);
          }
          if (sum > bestSum) bestSum = sum, best = static_cast<size_t>(m);
        }
        const CToneRange& r = marked[who[best]];
        for (int s = cutStarts[p]; s <= cutEnds[p]; ++s) {
          // Cell indices hold for one sample only, so both tones are looked up again at each step.
          // A sample missing in either is skipped, stays uncovered and is treated as a gap below.
          const int from = t.getCellAt(r[0], r[1], s), to = t.getCellAt(s0, c0, s);
          if (from < 0 || to < 0) continue;
          const CTableTone& a = t.getCell(s, from);
          CTableTone& b = t.getCell(s, to);
          b.levelCodes[k][0] = a.levelCodes[k][0];
          b.levelCodes[k][1] = a.levelCodes[k][1];
          b.pitchCodes[k] = a.pitchCodes[k];
          b.otCodes[k] = a.otCodes[k];
          covered[static_cast<size_t>(s - a0)] = true;
        }
      }
      // Gaps between the members: the pitch blends from the left neighbour
      // to the right one, the rest is measured from the spectrum.
      for (int s = a0; s <= a1; ++s) {
        if (covered[static_cast<size_t>(s - a0)]) continue;
        int g1 = s;
        while (g1 + 1 <= a1 && !covered[static_cast<size_t>(g1 + 1 - a0)]) ++g1;
        // The neighbours just outside the gap s..g1. At either end of the line one of them is
        // missing, and the pitch of the other is then held over the whole gap.
        const int lc = s > a0 ? t.getCellAt(s0, c0, s - 1) : -1, rc = g1 < a1 ? t.getCellAt(s0, c0, g1 + 1) : -1;
        const double left = lc >= 0 ? decodeRange16(3, t.getCell(s - 1, lc).pitchCodes[k]) : 0.0;
        const double right = rc >= 0 ? decodeRange16(3, t.getCell(g1 + 1, rc).pitchCodes[k]) : left;
        for (int x = s; x <= g1; ++x) {
          const int c = t.getCellAt(s0, c0, x);
          if (c < 0) continue;
          const double f = getAreaF(s, g1, x);
          // The blend is limited to -150..150 before it is encoded. The factor f is the position
          // of x within the gap.
          t.getCell(x, c).pitchCodes[k] = encodeRange16(3, std::clamp(lerp(lc >= 0 ? left : right, right, f), -150.0, 150.0));
          if (recogReady) view.m_toneRecog.setToneTableOTAmpl(0, chans - 1, x, c, k, 1, 1);
        }
        // Continues after the gap; the loop's own step then moves to g1 + 1.
        s = g1;
      }
    }
    created.push_back({s0, c0, s0, c0});
  }
  // Members go last: they gave the new tones their lines. The list keeps
  // the new tones' and the remaining members' cells valid.
  std::vector<CToneRange> ranges = members;
  ranges.insert(ranges.end(), created.begin(), created.end());
  // The members stand first in the list and the new tones behind them. The loop and the assignment
  // below both rely on removeTone updating entries in place: with two members and one new tone,
  // entries 0 and 1 are removed and entry 2 is marked.
  for (size_t i = 0; i < members.size(); ++i) t.removeTone(ranges[i][0], ranges[i][1], &ranges);
  created.assign(ranges.begin() + static_cast<std::ptrdiff_t>(members.size()), ranges.end());
  finish(view, 0x0B);
  markOnly(view, created);
  return true;
}

bool duplicateTonesCommand(CSpectrumViewModel& view, bool contextTone) {
  std::vector<CToneRange> tones;
  if (!beginToneCommand(view, contextTone, "Ton duplizieren", "Töne duplizieren", tones)) return false;
  CToneTable& t = table(view);
  std::vector<CToneRange> copies;
  for (const CToneRange& r0 : tones) {
    const CToneRange r = fullRange(t, r0);
    int c = -1;
    t.duplicateTone(r[0], r[1], &c);
    CToneNote* note = t.getCell(r[0], c).note;
    // The copy starts at the same sample as its original and is moved by a semitone to tell them
    // apart. It goes up, 60 to 61, except at the top, where 108 becomes 107 and stays within
    // range.
    note->midiPitch = static_cast<uint8_t>(note->midiPitch > 107 ? note->midiPitch - 1 : note->midiPitch + 1);
    copies.push_back({r[0], c, r[0], c});
  }
  finish(view, 0x0F);
  markOnly(view, copies);
  return true;
}

bool deleteTonesCommand(CSpectrumViewModel& view, bool contextTone) {
  std::vector<CToneRange> tones;
  if (!beginToneCommand(view, contextTone, "Ton löschen", "Töne löschen", tones)) return false;
  CToneTable& t = table(view);
  std::vector<CToneRange> marked = view.m_markedTones;
  // One list keeps the tones still to go and the marks valid.
  std::vector<CToneRange> ranges = tones;
  ranges.insert(ranges.end(), marked.begin(), marked.end());
  for (size_t i = 0; i < tones.size(); ++i) {
    // The entry is read from ranges and not from tones, because earlier removals may have moved
    // its cells.
    const CToneRange r = fullRange(t, ranges[i]);
    t.removeTone(r[0], r[1], &ranges);
  }
  marked.assign(ranges.begin() + static_cast<std::ptrdiff_t>(tones.size()), ranges.end());
  finish(view, 0x0B);
  // Deleting the popup's tone keeps the other marks, at their updated positions. Deleting the
  // marked tones leaves nothing to mark.
  if (contextTone) markOnly(view, marked);
  else view.clearMarkedTones();
  return true;
}

bool newTonePropertiesCommand(CSpectrumViewModel& view) {
  if (!isToneView(view)) return false;
  // The values must follow the field order of CNewToneProps. They are only the view's presets for
  // tones still to come, so no undo step is recorded.
  CNewToneProps props{view.m_newToneVoice, view.m_newToneVelocity, view.m_newToneByRhythm, view.m_newToneSeconds,
                      view.m_newToneRhythm};
  const auto& dialog = toneEditHooks().newToneProps;
  if (!dialog || !dialog(*view.document(), props)) return false;
  view.m_newToneVoice = props.voice;
  view.m_newToneVelocity = props.velocity;
  view.m_newToneByRhythm = props.byRhythm;
  view.m_newToneSeconds = props.seconds;
  view.m_newToneRhythm = props.rhythm;
  return true;
}

bool hasToneEditCommand(int id) { return (id >= kMarkRange && id <= kNewToneProps) || (id >= kVoiceFirst && id <= kVoiceLast); }

bool doToneEditCommand(CSpectrumViewModel& view, int id) {
  if (!hasToneEditCommand(id)) return false;
  CToneRange tone{};
  switch (id) {
    case kMarkRange: markTonesInRangeCommand(view); break;
    case kMarkVoices: markVoicesCommand(view); break;
    case kVoicesMarked:
      if (isToneView(view) && !view.m_markedTones.empty()) recognizeVoices(view, view.m_markedTones);
      break;
    case kVoicesTone:
      // The popup's tone is taken first so that its flag is cleared even if the view then turns
      // out to be unsuitable.
      if (takeContextTone(view, tone) && isToneView(view)) recognizeVoices(view, {tone});
      break;
    case kVelocity: midiNoteVolumeCommand(view); break;
    case kPitch: midiNotePitchCommand(view); break;
    case kAlignStart: alignMidiNotes(view, false); break;
    case kAlignEnd: alignMidiNotes(view, true); break;
    case kQuantize: quantizeMidiNotes(view, view.m_markedTones, false); break;
    case kQuantizeStart: quantizeMidiNotes(view, view.m_markedTones, true); break;
    case kQuantizeTone:
    case kQuantizeStartTone:
      if (takeContextTone(view, tone)) quantizeMidiNotes(view, {tone}, id == kQuantizeStartTone);
      break;
    case kNoteDisplay: toneNoteDisplayCommand(view); break;
    case kWaveAmpl:
    case kWavePitch:
      // The wave-line dialogs are not opened while tones are being entered, the same condition
      // that updateToneEditCommand uses to grey them out.
      if (!view.document() || !view.document()->isEnteringTones()) handleToneWaveOp(view, id == kWaveAmpl ? 25 : 32);
      break;
    case kWaveDuplicate: duplicateWaveLinesCommand(view); break;
    case kWaveDelete: deleteWaveLinesCommand(view, false); break;
    case kWaveDeleteTone: deleteWaveLinesCommand(view, true); break;
    case kWaveEditProps: waveEditPropertiesCommand(view); break;
    case kSplit: splitTonesCommand(view, false); break;
    case kSplitTone: splitTonesCommand(view, true); break;
    case kUnite: uniteTonesCommand(view); break;
    case kDuplicate: duplicateTonesCommand(view, false); break;
    case kDuplicateTone: duplicateTonesCommand(view, true); break;
    case kDelete: deleteTonesCommand(view, false); break;
    case kDeleteTone: deleteTonesCommand(view, true); break;
    case kNewToneProps: newTonePropertiesCommand(view); break;
    // Only the voice ids are left here, since the test at the top has turned away everything else.
    default: changeToneVoice(view, id - kVoiceFirst); break;
  }
  // True says that the id belongs to the tone menu, not that anything changed: a cancelled or
  // refused command also ends here.
  return true;
}

bool updateToneEditCommand(const CSpectrumViewModel& view, int id, bool& enabled) {
  if (!hasToneEditCommand(id)) return false;
  const bool tone = isToneView(view);
  const bool marked = tone && !view.m_markedTones.empty();
  // The flag is only read here, never cleared, so asking for the state does not use up the popup's
  // tone before its command runs.
  const bool context = tone && view.m_contextToneOnly;
  switch (id) {
    case kMarkRange:
    case kMarkVoices:
    case kNewToneProps: enabled = tone; break;
    case kVoicesTone:
    case kQuantizeTone:
    case kQuantizeStartTone:
    case kWaveDeleteTone:
    case kDuplicateTone:
    case kDeleteTone: enabled = context; break;
    case kWaveAmpl:
    case kWavePitch:
      // Besides marked tones this needs at least one that counts for the profile being edited. The
      // test for the tone view comes first, so the document is not touched in other views.
      enabled = tone && !view.document()->isEnteringTones() && view.countMarkedTonesFlagged(view.m_editProfile) > 0;
      break;
    case kSplit: enabled = marked && view.m_markLine >= 0; break;
    case kSplitTone: enabled = context && view.m_markLine >= 0; break;
    case kAlignStart:
    // Aligning needs a reference note under the mouse, and it is held back during a drag.
    case kAlignEnd: enabled = marked && view.m_toneHit == 1 && !view.m_toneDragging; break;
    // The voice ids need only a tone view, since they serve the popup's tone as well as the marked
    // ones; changeToneVoice itself refuses when there is neither. The remaining ids need marked
    // tones.
    default: enabled = id >= kVoiceFirst ? tone : marked; break;
  }
  return true;
}
