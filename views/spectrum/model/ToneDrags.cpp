// Dragging MIDI notes and wave lines; inserting a MIDI note by click.
#include "views/spectrum/model/ToneDrags.h"

#include "analysis/BeatList.h"
#include "analysis/model/TimeSignature.h"
#include "audio/MidiOutDevice.h"
#include "audio/PitchMath.h"
#include "documents/SpektrumVoice.h"
#include "documents/WaveDok.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "platform/MessageService.h"
#include "recognition/OTProfileFormat.h"
#include "recognition/ToneRecog.h"
#include "views/spectrum/model/ToneEditSupport.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

using namespace toneedit;

namespace {

// Codes written with one range must be read back with the same one, so every pitch encode and
// decode in this file passes this constant.
constexpr int kPitchCodeRange = 3;

// Clamps without the precondition lo <= hi of std::clamp: lo wins.
template <typename T>
T limit(T v, T lo, T hi) {
  // The upper bound is applied first, so the lower one has the last word: limit(5, 3, 1) gives
  // min(5, 1) = 1, then max(3, 1) = 3. The clicks and drags below count on that when a span is
  // empty or reversed.
  return std::max(lo, std::min(v, hi));
}

// Kind 1 moves a whole note, 2 its start and 3 its end. Kinds 4, 5 and 6 do the same for a wave
// line. The kind is read from m_toneHit at the start, during and at the end of a drag, so it must
// not change in between.
bool isMidiKind(int kind) { return kind >= 1 && kind <= 3; }
bool isWaveKind(int kind) { return kind >= 4 && kind <= 6; }

// An index outside the document's voice list gives nullptr, which callers must test.
const CSpektrumVoice* voiceOf(const CSpektrumDok& doc, int v) {
  return v >= 0 && v < static_cast<int>(doc.m_voices.size()) ? &doc.m_voices[static_cast<size_t>(v)] : nullptr;
}

// Each marked note whose voice plays MIDI, with its key at the shift.
template <typename F>
void forEachSoundingNote(CSpectrumViewModel& view, int shift, F f) {
  // The shift passed in decides which keys are reached, so a note falls silent only if it is
  // called with the shift it was sounded with. Keys outside 0..127 are skipped: pitch 100 in a
  // voice shifted by 24, dragged up by 5, would be key 129 and is left out.
  if (!usable(view)) return;
  const CSpektrumDok& doc = *view.document();
  for (const CToneRange& r : view.m_markedTones) {
    const CToneNote* note = noteOf(view, r);
    const CSpektrumVoice* voice = note ? voiceOf(doc, note->voice) : nullptr;
    if (!voice || !voice->midiOn) continue;
    const int key = note->midiPitch + voice->midiPitchShift + shift;
    if (key < 0 || key > 127) continue;
    f(*note, *voice, key);
  }
}

int velocityOf(const CSpectrumViewModel& view, const CToneNote& note) {
  return view.m_playUniformVolume ? getUniformMidiVelocity() : note.velocity;
}

// The marked notes sound at their pitch + shift, each set up as its voice
// plays.
void soundNotes(CSpectrumViewModel& view, CMidiChannelState* midi, int shift) {
  if (!midi) return;
  // Without a document nothing will sound, as forEachSoundingNote returns early; the fallback just
  // keeps the pointer from being read.
  const double stdPitch = view.document() ? view.document()->m_dStdPitch : 440.0;
  forEachSoundingNote(view, shift, [&](const CToneNote& note, const CSpektrumVoice& voice, int key) {
    const int ch = voice.midiChannel;
    // Velocity 0 ends whatever still sounds on this key before the channel's settings change under
    // it.
    midi->setNote(ch, key, 0, 0);
    midi->setVolume(ch, voice.midiVolume);
    midi->setPan(ch, voice.pan);
    midi->setTuning(ch, stdPitch);
    midi->setProgram(ch, voice.midiProgram);
    midi->setExpression(ch, 127);
    midi->setPitchBendRange(ch, 2);
    // 8192 is the centre of the 14-bit pitch wheel, so a bend left on the channel does not detune
    // the preview.
    midi->setPitchBend(ch, 8192);
    midi->setNote(ch, key, velocityOf(view, note), 0);
  });
}

// The shift must be the one the notes sound at now, that is m_dragPitch before it is overwritten
// or reset.
void silenceNotes(CSpectrumViewModel& view, CMidiChannelState* midi, int shift) {
  if (!midi) return;
  forEachSoundingNote(view, shift, [&](const CToneNote&, const CSpektrumVoice& voice, int key) {
    midi->setNote(voice.midiChannel, key, 0, 0);
  });
}

std::string noteName(int pitch) { return getNoteName(pitch); }

// ---- MIDI notes ----

bool followMidiDrag(CSpectrumViewModel& view, int sample, int row, bool ctrl, bool shift, CMidiChannelState* midi,
                    std::string& status) {
  const int kind = view.m_toneHit;
  // The key height is a divisor below, so it is kept at 1 or more.
  const int k = std::max(1, view.getToneKeyHeight());
  const int n = view.getNumSamples();
  int pitch = 0, startShift = 0, endShift = 0;
  // Only a whole-note drag lets Ctrl switch between moving and copying on the way; dragging a
  // start or end keeps the value set by beginToneDrag, which is false for those kinds.
  bool copy = view.m_dragCopy;
  if (kind == 1) {
    // Rows count from the bottom, so upward is positive. Integer division drops the rest towards
    // zero: with 8 pixels per key, 7 rows either way are still 0 and 8 rows are one semitone.
    pitch = (row - view.m_dragStartRow) / k;
    // Without Shift both time shifts stay 0 and the note moves in pitch alone.
    if (shift) startShift = endShift = sample - view.m_dragStartSample;
    copy = ctrl;
  } else if (kind == 2) {
    startShift = sample - view.m_dragStartSample;
  } else {
    endShift = sample - view.m_dragStartSample;
  }
  // The marks and their segments are read in parallel, so only entries present in both take part.
  const size_t count = std::min(view.m_markedTones.size(), view.m_markedToneSegs.size());
  // One common shift must suit all marked notes, so each note narrows it further. Dragging pitches
  // 100 and 105 up by 10 gives 8 after the first note and 3 after the second, which takes the
  // higher one exactly to 108.
  for (size_t i = 0; i < count; ++i) {
    if (const CToneNote* note = noteOf(view, view.m_markedTones[i]))
      pitch = limit(pitch, 21 - note->midiPitch, 108 - note->midiPitch);
    // A segment holds its first sample at index 0 and its last at index 2, both inclusive.
    const int a = view.m_markedToneSegs[i][0], b = view.m_markedToneSegs[i][2];
    if (kind == 2) {
      // The start may move up to the last sample but not past it, so one sample remains: for
      // 100..149 a shift of 80 becomes 49. The end is held the same way against the start below.
      startShift = limit(startShift, -a, b - a);
    } else if (kind == 3) {
      endShift = limit(endShift, a - b, n - 1 - b);
    } else if (shift) {
      // Both ends share one shift, which keeps the length. With 1000 samples, a note at 100..149
      // may move by -100 to 850.
      startShift = endShift = limit(startShift, -a, n - 1 - b);
    }
  }
  // The sound changes only when the pitch does, so moving in time does not retrigger the notes.
  // The old keys must be silenced while m_dragPitch still names them. The channels keep the setup
  // from soundNotes, so only the keys are sent.
  if (pitch != view.m_dragPitch && midi) {
    silenceNotes(view, midi, view.m_dragPitch);
    forEachSoundingNote(view, pitch, [&](const CToneNote& note, const CSpektrumVoice& voice, int key) {
      midi->setNote(voice.midiChannel, key, velocityOf(view, note), 0);
    });
  }
  // The comparison has to come before the fields are overwritten, otherwise it would never report
  // a change.
  const bool changed = pitch != view.m_dragPitch || startShift != view.m_dragStartShift ||
                       endShift != view.m_dragEndShift || copy != view.m_dragCopy;
  view.m_dragPitch = pitch;
  view.m_dragStartShift = startShift;
  view.m_dragEndShift = endShift;
  view.m_dragCopy = copy;

  const double period = samplePeriod(view);
  if (view.m_markedTones.size() == 1 && !view.m_markedToneSegs.empty()) {
    const CToneNote* note = noteOf(view, view.m_markedTones[0]);
    const int p = (note ? note->midiPitch : 60) + pitch;
    // The end is inclusive, hence the + 1 in the durations shown below.
    const int a = view.m_markedToneSegs[0][0] + startShift, b = view.m_markedToneSegs[0][2] + endShift;
    if (kind == 1 && !shift)
      status = fmt::sprintf("Midi-Note: Ton = %d (%s).     Umschalt-Taste verwenden, um die Note auch nach "
                            "links/rechts zu verschieben. Strg-Taste zum Kopieren.",
                            p, noteName(p));
    else if (kind == 1)
      status = fmt::sprintf("Midi-Note: Ton = %d (%s), t0 = %.3f s, t1 = %.3f s, Dauer = %.3f s.     Strg-Taste "
                            "zum Kopieren.",
                            p, noteName(p), a * period, b * period, (b - a + 1) * period);
    else
      status = fmt::sprintf("Midi-Note: t0 = %.3f s, t1 = %.3f s, Dauer = %.3f s", a * period, b * period,
                            (b - a + 1) * period);
  } else if (kind == 2) {
    status = fmt::sprintf("Midi-Noten: t0-Änderung = %.3f s", startShift * period);
  } else if (kind == 3) {
    status = fmt::sprintf("Midi-Noten: t1-Änderung = %.3f s", endShift * period);
  } else if (!shift) {
    status = fmt::sprintf("Midi-Noten: Tonverschiebung = %d Halbtöne.     Umschalt-Taste verwenden, um die Noten "
                          "auch nach links/rechts zu verschieben. Strg-Taste zum Kopieren.",
                          pitch);
  } else {
    status = fmt::sprintf("Midi-Noten: Tonverschiebung = %d Halbtöne, Zeitverschiebung = %.3f s.     Strg-Taste "
                          "zum Kopieren.",
                          pitch, startShift * period);
  }
  return changed;
}

bool finishMidiDrag(CSpectrumViewModel& view, bool cancel, CMidiChannelState* midi) {
  view.m_toneDragging = false;
  const bool moved = view.m_dragPitch != 0 || view.m_dragStartShift != 0 || view.m_dragEndShift != 0;
  // The notes are silenced on every way out, cancelled or not, and before the reset of m_dragPitch
  // below, which tells which keys are on.
  silenceNotes(view, midi, view.m_dragPitch);
  bool changed = false;
  if (moved && !cancel && usable(view) && !view.m_markedTones.empty()) {
    // The edits address the notes through a copy of the marks taken beforehand, so changes to the
    // view's own list do not disturb the loops.
    const std::vector<CToneRange> marked = view.m_markedTones;
    std::vector<int> starts, ends;
    for (size_t i = 0; i < marked.size(); ++i) {
      // A mark without a stored segment gets its segment from the table, so starts and ends have
      // one entry for each mark.
      const CToneRange seg =
          i < view.m_markedToneSegs.size() ? view.m_markedToneSegs[i] : segmentOf(table(view), marked[i]);
      starts.push_back(seg[0] + view.m_dragStartShift);
      ends.push_back(seg[2] + view.m_dragEndShift);
    }
    if (!view.m_dragCopy) {
      // Times are applied in two phases with the pitch change between them. The undo title goes
      // with phase 0; phase 1 passes an empty one. Keep this order so that the drag stays one undo
      // step.
      applyToneTimes(view, marked, starts, ends, "Midi-Noten bearbeiten", 0);
      for (const CToneRange& r : marked)
        if (CToneNote* note = noteOf(view, r)) note->midiPitch = static_cast<uint8_t>(note->midiPitch + view.m_dragPitch);
      applyToneTimes(view, marked, starts, ends, "", 1);
    } else {
      CToneTable& t = table(view);
      // Only the copies alter the table, so the undo range spans their new places, from the
      // earliest start to the latest end, and not the originals.
      const int first = *std::min_element(starts.begin(), starts.end());
      const int last = *std::max_element(ends.begin(), ends.end());
      pushToneUndo(view, "Midi-Noten kopieren", first, last, {});
      std::vector<CToneRange> copies;
      for (size_t i = 0; i < marked.size(); ++i) {
        const CToneNote* source = noteOf(view, marked[i]);
        if (!source) continue;
        // The source is read after this call, so the code relies on existing notes keeping their
        // address when the table gets another one.
        CToneNote* note = t.addNote();
        *note = *source;
        note->midiPitch = static_cast<uint8_t>(note->midiPitch + view.m_dragPitch);
        // A copy is a plain MIDI note: the wave flags taken over from the source are cleared,
        // since the cells built below carry no wave lines.
        std::fill(std::begin(note->hasWave), std::end(note->hasWave), uint8_t{0});
        note->resetToneAttr(0);
        CTableTone cell;
        cell.note = note;
        cell.active = 1;
        // One cell per sample, all pointing to the same note. The end is inclusive, so 200..249
        // needs 50 cells.
        std::vector<CTableTone> cells(static_cast<size_t>(ends[i] - starts[i] + 1), cell);
        int c0 = -1;
        t.insertTone(cells, starts[i], &c0);
        // insertTone reports the column c0 it chose, and the mark uses it for both the first and
        // the last sample.
        copies.push_back({starts[i], c0, ends[i], c0});
      }
      finish(view, 0x0F);
      // The marks pass from the originals to the copies, so a following drag moves the copies.
      markOnly(view, copies);
    }
    changed = true;
  } else if (!moved && !cancel && view.m_dragToggleMark) {
    // The press left a marked tone marked because a drag could follow. Only now, released without
    // any shift, does the Ctrl-press take the mark away.
    view.setToneMarked(view.m_hoverTone[0], view.m_hoverTone[1], false);
  }
  // Cleared last, since the commit above reads these fields throughout.
  view.m_dragPitch = view.m_dragStartShift = view.m_dragEndShift = 0;
  view.m_dragCopy = false;
  view.invalidateView(false, false);
  return changed;
}

// ---- Wave lines ----

bool followWaveDrag(CSpectrumViewModel& view, int sample, int row, bool ctrl, bool shift, std::string& status) {
  const int kind = view.m_toneHit;
  const int k = std::max(1, view.getToneKeyHeight());
  const int n = view.getNumSamples();
  double pitch = 0.0;
  int startShift = 0, endShift = 0;
  if (kind == 5) {
    startShift = sample - view.m_dragStartSample;
  } else if (kind == 6) {
    endShift = sample - view.m_dragStartSample;
  } else {
    pitch = static_cast<double>(row - view.m_dragStartRow) / k;
    // Wave lines snap to whole semitones unless Ctrl is held: 13 rows at 8 pixels per key are
    // 1.625, which becomes 2, or stays 1.625 with Ctrl.
    if (!ctrl) pitch = std::round(pitch);
    if (shift) startShift = endShift = sample - view.m_dragStartSample;
  }
  for (const CToneRange& area : view.m_dragWaveAreas) {
    // A first sample of -1 stands for a marked tone without a line in the edited profile, which
    // must not restrict the others.
    if (area[0] < 0) continue;
    const int a = area[0], b = area[2];
    // The limits are those of the MIDI drag: at least one sample stays, and nothing leaves the
    // spectrum. In a pitch drag without Shift the time shift is 0, which lies inside its limits
    // and so stays 0.
    if (kind == 5) startShift = limit(startShift, -a, b - a);
    else if (kind == 6) endShift = limit(endShift, a - b, n - 1 - b);
    else startShift = endShift = limit(startShift, -a, n - 1 - b);
  }
  const bool changed = pitch != view.m_dragWavePitch || startShift != view.m_dragWaveStartShift ||
                       endShift != view.m_dragWaveEndShift;
  view.m_dragWavePitch = pitch;
  view.m_dragWaveStartShift = startShift;
  view.m_dragWaveEndShift = endShift;

  const double period = samplePeriod(view);
  if (view.m_markedTones.size() == 1 && !view.m_dragWaveAreas.empty()) {
    const int a = view.m_dragWaveAreas[0][0] + startShift, b = view.m_dragWaveAreas[0][2] + endShift;
    if (kind == 4 && !shift)
      status = fmt::sprintf("Wave-Verlauf: Tonverschiebung = %.2f Halbtöne.     Strg-Taste verwenden für feinere "
                            "Auflösung. Umschalt-Taste verwenden, um den Verlauf auch nach links/rechts zu "
                            "verschieben.",
                            pitch);
    else if (kind == 4)
      status = fmt::sprintf("Wave-Verlauf: Tonverschiebung = %.2f Halbtöne, t0 = %.3f s, t1 = %.3f s, Dauer = %.3f s",
                            pitch, a * period, b * period, (b - a + 1) * period);
    else
      status = fmt::sprintf("Wave-Verlauf: t0 = %.3f s, t1 = %.3f s, Dauer = %.3f s", a * period, b * period,
                            (b - a + 1) * period);
  } else if (kind == 5) {
    status = fmt::sprintf("Wave-Verläufe: t0-Änderung = %.3f s", startShift * period);
  } else if (kind == 6) {
    status = fmt::sprintf("Wave-Verläufe: t1-Änderung = %.3f s", endShift * period);
  } else if (!shift) {
    status = fmt::sprintf("Wave-Verläufe: Tonverschiebung = %.2f Halbtöne.     Strg-Taste verwenden für feinere "
                          "Auflösung. Umschalt-Taste verwenden, um die Verläufe auch nach links/rechts zu "
                          "verschieben.",
                          pitch);
  } else {
    status = fmt::sprintf("Wave-Verläufe: Tonverschiebung = %.2f Halbtöne, Zeitverschiebung = %.3f s", pitch,
                          startShift * period);
  }
  return changed;
}

// A missing line and a negative decoded level both count as 0, so interpolating towards a gap
// fades out and ratios never turn negative.
double presentLevel(const CTableTone& cell, int k, int chan) {
  return cell.isPresent(k) ? std::max(0.0, decodeLevel(cell.levelCodes[k][chan])) : 0.0;
}

COTStructure structureOf(const CTableTone& cell, int k) {
  COTStructure s;
  cell.otCodes[k].decode(s);
  return s;
}

// The index of a pitch on the scale, inside it.
int scaleIndex(const COTProfileFormat& scale, double pitch) {
  // Pitches beyond the scale are held at its first or last index, so the result can be used as a
  // starting point for tracing.
  return std::clamp(static_cast<int>(scale.getIndex(pitch, false)), 0, scale.numPitches - 1);
}

// The actual wave line's cells of the new span outside the old one: pitch
// from overtone lines traced from the old span's edge into them, levels and
// structure measured from the spectrum.
void extendActualLine(CSpectrumViewModel& view, const COTProfileFormat& scale, const std::vector<CTableTone>& old,
                      int toneFirst, int a, int b, int a2, int b2, int s0, int c0) {
  // If recognition cannot be set up, the added cells stay as the caller left them.
  if (!view.initToneRecog()) return;
  CToneTable& t = table(view);
  const CToneRecog& recog = view.m_toneRecog;
  const int chans = t.getNumChan();
  // Takes an absolute sample, while old starts at the tone's first sample: with toneFirst 100,
  // sample 130 is old[30]. The sample must lie inside the old tone.
  auto oldPitch = [&](int s) { return decodeRange16(kPitchCodeRange, old[static_cast<size_t>(s - toneFirst)].pitchCodes[0]); };
  // Pitch codes per added sample.
  std::vector<std::pair<int, uint16_t>> added;
  for (int side : {-1, 1}) {
    const int edge = side < 0 ? a : b;
    // A side that stayed or was shortened has no new cells to trace.
    if ((side < 0 && a2 >= a) || (side > 0 && b2 <= b)) continue;
    const int i0 = scaleIndex(scale, oldPitch(edge));
    int hint = CToneRecog::noPitchHint;
    // The hint continues the line's slope past the edge: index 400 at the edge and 398 one sample
    // further in give 402. A line of a single sample has no inner neighbour, so it keeps
    // noPitchHint.
    if (b > a) hint = 2 * i0 - scaleIndex(scale, oldPitch(edge - side));
    std::vector<std::vector<COTLine>> lines;
    // Tracing runs only outwards from the old edge, to a2 on the left or b2 on the right, and the
    // slope hint is given for that direction alone.
    if (side < 0)
      recog.buildOTLines(a, a2, a, i0, false, lines, hint, CToneRecog::noPitchHint);
    else
      recog.buildOTLines(b, b, b2, i0, false, lines, CToneRecog::noPitchHint, hint);
    // Where no line is found, this side gets no pitches and the other side is still tried.
    if (lines.empty() || lines[0].empty()) continue;
    const COTLine& line = lines[0][0];
    const std::vector<COTLinePoint>& points = side < 0 ? line.left : line.right;
    for (size_t j = 0; j < points.size(); ++j) {
      // Point 0 is the neighbour of the edge, so j + 1 steps outwards: a - 1, a - 2 on the left, b
      // + 1, b + 2 on the right.
      const int s = edge + side * static_cast<int>(j + 1);
      added.emplace_back(s, encodeRange16(kPitchCodeRange, line.refPitch + points[j].pitch));
    }
  }
  // A tone may change column from sample to sample; each cell's next names the column at the
  // following sample, and a negative one ends the tone.
  for (int s = s0, c = c0; c >= 0 && s < t.getNumSamples(); ++s) {
    CTableTone& cell = t.getCell(s, c);
    const int next = cell.next;
    // Only samples the tracing reached are written and measured, so the restored old span is left
    // untouched.
    for (const auto& [sample, code] : added)
      if (sample == s) {
        cell.pitchCodes[0] = code;
        view.m_toneRecog.setToneTableOTAmpl(0, chans - 1, s, c, 0, 1, 1);
      }
    c = next;
  }
}

// A target line's old span resampled onto the new one; relative to the
// actual line where the tone has one.
void resampleTargetLine(CSpectrumViewModel& view, const std::vector<CTableTone>& old, int toneFirst, int k, int a,
                        int b, int a2, int b2, int s0, int c0) {
  CToneTable& t = table(view);
  const CTableTone& head = t.getCell(s0, c0);
  // Decided once from the note at the head of the walk; whether a given sample is scaled also
  // depends on the actual line being present there.
  const bool relative = head.note && head.note->hasWave[0];
  const int chans = t.getNumChan();
  const int len = b - a + 1, len2 = b2 - a2 + 1;
  // Here o counts from the start of the old line, not of the tone, hence the offset a - toneFirst.
  auto oldCell = [&](int o) -> const CTableTone& { return old[static_cast<size_t>(a + o - toneFirst)]; };
  // An actual value of 0 gives ratio 1, which avoids the division by zero and makes the target
  // equal to the actual line at that point.
  auto ratio = [](double v, double actual) { return actual == 0.0 ? 1.0 : v / actual; };
  for (int s = s0, c = c0; c >= 0 && s <= b2; ++s) {
    CTableTone& cell = t.getCell(s, c);
    const int next = cell.next;
    if (s >= a2) {
      // Maps the new span linearly onto the old one, first sample to first and last to last. With
      // 50 old and 99 new samples, offset 49 gives 49 * 49 / 98 = 24.5, halfway between old
      // samples 24 and 25. A new span of one sample would divide by zero and takes the old middle
      // instead.
      const double x = len2 == 1 ? (len - 1) / 2.0 : static_cast<double>(s - a2) * (len - 1) / (len2 - 1);
      const int o0 = std::clamp(static_cast<int>(std::floor(x)), 0, len - 1);
      // At the last old sample there is no right neighbour, so it is paired with itself.
      const int o1 = std::min(o0 + 1, len - 1);
      const double f = x - o0;
      auto lerp = [f](double v0, double v1) { return v0 * (1.0 - f) + v1 * f; };
      // Relative to the actual line only where it is present at the new
      // sample: elsewhere nothing scales the ratio back.
      const bool scaled = relative && cell.isPresent(0);
      // When scaled, the ratio of target to actual is interpolated and then applied to the actual
      // level at the new sample: ratios 0.5 and 0.7 at the midpoint give 0.6, so an actual level
      // of 40 yields 24. Edits thus keep their relation to the actual line.
      for (int ch = 0; ch < chans; ++ch) {
        const CTableTone &c0l = oldCell(o0), &c1l = oldCell(o1);
        double v;
        if (scaled)
          v = lerp(ratio(presentLevel(c0l, k, ch), presentLevel(c0l, 0, ch)),
                   ratio(presentLevel(c1l, k, ch), presentLevel(c1l, 0, ch))) *
              presentLevel(cell, 0, ch);
        else
          v = lerp(presentLevel(c0l, k, ch), presentLevel(c1l, k, ch));
        cell.levelCodes[k][ch] = encodeLevel(v);
      }
      // The structure is treated like the levels, component by component. Interpolating and
      // scaling do not keep its norm, so it is normalised before encoding.
      const COTStructure s0v = structureOf(oldCell(o0), k), s1v = structureOf(oldCell(o1), k);
      const COTStructure a0v = structureOf(oldCell(o0), 0), a1v = structureOf(oldCell(o1), 0);
      const COTStructure now = structureOf(cell, 0);
      COTStructure out;
      for (int i = 0; i < COTStructure::count; ++i)
        out[i] = scaled ? lerp(ratio(s0v[i], a0v[i]), ratio(s1v[i], a1v[i])) * now[i] : lerp(s0v[i], s1v[i]);
      cell.otCodes[k].encode(COTStructure::normalizeNorm(out));
      // Pitch is interpolated as it stands, not relative to the actual line, so the target's
      // course is stretched or squeezed in time only.
      const double p = lerp(decodeRange16(kPitchCodeRange, oldCell(o0).pitchCodes[k]),
                            decodeRange16(kPitchCodeRange, oldCell(o1).pitchCodes[k]));
      cell.pitchCodes[k] = encodeRange16(kPitchCodeRange, p);
    }
    c = next;
  }
}

bool finishWaveDrag(CSpectrumViewModel& view, bool cancel) {
  view.m_toneDragging = false;
  const double pitch = view.m_dragWavePitch;
  const int startShift = view.m_dragWaveStartShift, endShift = view.m_dragWaveEndShift;
  // The drag state is taken into locals and cleared before the first return, so a cancelled or
  // empty drag leaves nothing behind.
  const std::vector<CToneRange> areas = view.m_dragWaveAreas;
  view.m_dragWaveAreas.clear();
  view.m_dragWavePitch = 0.0;
  view.m_dragWaveStartShift = view.m_dragWaveEndShift = 0;
  view.invalidateView(false, false);
  if (cancel || (pitch == 0.0 && startShift == 0 && endShift == 0) || !usable(view)) return false;
  const int k = view.m_editProfile;
  if (k < 0 || k >= CToneNote::numProfiles) return false;

  int lo = 0, hi = 0;
  // The undo range starts with the marked tones' own bounds and grows to the lines' new ends, as a
  // stretched line can reach beyond its tone.
  view.getMarkedTonesBounds(lo, hi);
  for (const CToneRange& area : areas)
    if (area[0] >= 0) {
      lo = std::min(lo, area[0] + startShift);
      hi = std::max(hi, area[2] + endShift);
    }
  pushToneUndo(view, "Wave-Verläufe bearbeiten", lo, hi, view.m_markedTones);

  CToneTable& t = table(view);
  const size_t count = std::min(areas.size(), view.m_markedTones.size());
  // All tones are copied before the first one is edited, because the loop below rewrites cells
  // whose old contents it still needs. firsts gives the sample each copy begins at.
  std::vector<std::vector<CTableTone>> copies(count);
  std::vector<int> firsts(count, 0);
  for (size_t i = 0; i < count; ++i)
    if (areas[i][0] >= 0) {
      firsts[i] = view.m_markedTones[i][0];
      t.getToneCells(view.m_markedTones[i][0], view.m_markedTones[i][1], copies[i]);
    }
  COTProfileFormat scale;
  scale.initToneScala(21, 108, 10, view.document()->m_dStdPitch);

  for (size_t i = 0; i < count; ++i) {
    const CToneRange& area = areas[i];
    if (area[0] < 0) continue;
    const int a = area[0], b = area[2], a2 = a + startShift, b2 = b + endShift;
    const bool timeChanged = a2 != a || b2 != b;
    CToneRange& tone = view.m_markedTones[i];
    if (timeChanged) {
      int s = -1, c = -1;
      // tone refers to an entry of the list passed here, so the call may alter entries but must
      // not resize the list. The head of the tone can move, which is why s and c come back and the
      // end is looked up anew. A negative s means there is no tone to go on with.
      t.setWaveLine(tone[0], tone[1], k, a2, b2, &s, &c, &view.m_markedTones);
      if (s < 0) continue;
      tone = {s, c, s, c};
      t.findToneEnd(s, c, &tone[2], &tone[3]);
    }
    CToneRange now = tone;
    t.getNoteProfileArea(tone[0], tone[1], k, now);
    // For the actual line, samples shared by the old and new span get their old values back, and
    // only the rest is traced. Moving 100..149 to 90..139 restores 100..139 and traces 90..99; the
    // line is not shifted along, because it describes the sound at fixed times.
    if (timeChanged && k == 0) {
      for (int s = now[0], c = now[1]; c >= 0 && s <= now[2]; ++s) {
        CTableTone& cell = t.getCell(s, c);
        if (s >= a && s <= b) {
          const CTableTone& from = copies[i][static_cast<size_t>(s - firsts[i])];
          cell.levelCodes[0][0] = from.levelCodes[0][0];
          cell.levelCodes[0][1] = from.levelCodes[0][1];
          cell.pitchCodes[0] = from.pitchCodes[0];
          cell.otCodes[0] = from.otCodes[0];
        }
        c = cell.next;
      }
      extendActualLine(view, scale, copies[i], firsts[i], a, b, a2, b2, now[0], now[1]);
    } else if (timeChanged) {
      // Other profiles are edited targets, so their whole course moves or stretches with the new
      // span.
      resampleTargetLine(view, copies[i], firsts[i], k, a, b, a2, b2, now[0], now[1]);
    }
    // The pitch shift comes after the time edit, so it also covers samples that were just added or
    // resampled.
    if (pitch != 0.0)
      for (int s = now[0], c = now[1]; c >= 0 && s <= now[2]; ++s) {
        CTableTone& cell = t.getCell(s, c);
        cell.pitchCodes[k] = encodeRange16(kPitchCodeRange, decodeRange16(kPitchCodeRange, cell.pitchCodes[k]) + pitch);
        c = cell.next;
      }
  }
  // The marks, with the new heads and ends, are saved before finish and set again after it, so the
  // edited tones stay selected.
  const std::vector<CToneRange> marked = view.m_markedTones;
  finish(view, 0x0B);
  markOnly(view, marked);
  return true;
}

}  // namespace

CTonePress pressHoveredTone(CSpectrumViewModel& view, bool ctrl, bool shift, bool& toggle) {
  toggle = false;
  const int kind = view.m_toneHit;
  // Wave line ends need Shift. The refusal comes before any mark is touched, so the selection
  // stays as it was.
  if ((kind == 5 || kind == 6) && !shift) {
    AfxMessageBox("Verwenden Sie die Umschalt-Taste, um die Grenzen des Wave-Verlaufs zu bearbeiten.",
                  MB_OK | MB_ICONINFORMATION);
    return CTonePress::refused;
  }
  const int s = view.m_hoverTone[0], c = view.m_hoverTone[1];
  if (view.findMarkedTone(s, c) >= 0) {
    // The tone stays marked for now, so that a Ctrl-drag can copy it; the caller hands toggle on
    // to beginToneDrag, and the release decides.
    toggle = ctrl;
    return CTonePress::wasMarked;
  }
  if (!ctrl) view.clearMarkedTones();
  view.setToneMarked(s, c, true);
  return CTonePress::markedNow;
}

// The marks must be settled before this, by pressHoveredTone for instance, since the areas are
// built from them and the notes sounded are the marked ones.
void beginToneDrag(CSpectrumViewModel& view, int sample, int row, bool toggle, bool ctrl, CMidiChannelState* midi) {
  const int kind = view.m_toneHit;
  view.m_dragStartSample = sample;
  view.m_dragStartRow = row;
  view.m_toneDragging = true;
  view.m_dragToggleMark = kind == 1 && toggle;
  view.m_dragCopy = kind == 1 && ctrl;
  if (isWaveKind(kind)) {
    // One area for each mark, in the same order, so finishWaveDrag can pair them by index. Tones
    // without a line in the edited profile keep -1 and are skipped from then on.
    view.m_dragWaveAreas.assign(view.m_markedTones.size(), CToneRange{-1, -1, -1, -1});
    const int k = view.m_editProfile;
    if (usable(view) && k >= 0 && k < CToneNote::numProfiles)
      for (size_t i = 0; i < view.m_markedTones.size(); ++i) {
        const CToneRange& tone = view.m_markedTones[i];
        const CToneNote* note = noteOf(view, tone);
        if (!note || !note->hasWave[k]) continue;
        CToneRange area = tone;
        table(view).getNoteProfileArea(tone[0], tone[1], k, area);
        view.m_dragWaveAreas[i] = area;
      }
    view.m_dragWavePitch = 0.0;
    view.m_dragWaveStartShift = view.m_dragWaveEndShift = 0;
  } else {
    view.m_dragPitch = view.m_dragStartShift = view.m_dragEndShift = 0;
    // Sounded at shift 0, matching the m_dragPitch just set, so the first pitch change silences
    // the right keys.
    if (isMidiKind(kind)) soundNotes(view, midi, 0);
  }
}

bool followToneDrag(CSpectrumViewModel& view, int sample, int row, bool ctrl, bool shift, CMidiChannelState* midi,
                    std::string& status) {
  status.clear();
  if (!view.m_toneDragging || !usable(view)) return false;
  if (isMidiKind(view.m_toneHit)) return followMidiDrag(view, sample, row, ctrl, shift, midi, status);
  if (isWaveKind(view.m_toneHit)) return followWaveDrag(view, sample, row, ctrl, shift, status);
  return false;
}

bool finishToneDrag(CSpectrumViewModel& view, bool cancel, CMidiChannelState* midi) {
  if (!view.m_toneDragging) return false;
  if (isWaveKind(view.m_toneHit)) return finishWaveDrag(view, cancel);
  return finishMidiDrag(view, cancel, midi);
}

int noteInsertionGridDenominator(int subdivision, const CTimeSignature& ts) {
  // Values below 1 are raised to 1, so the remainder never divides by 0. For 3/8 and a subdivision
  // of 4, 3 * 4 = 12 is not a multiple of 8; doubled to 8, 24 is, and the result is 8. The bound
  // ends the loop where doubling can never fit, as with 4/3.
  int q = std::max(1, subdivision);
  const long long num = std::max(1, ts.numerator), den = std::max(1, ts.denominator);
  // A bar of num/den whole notes holds num * q / den steps of 1/q.
  while (q < 1024 && (num * q) % den != 0) q *= 2;
  return q;
}

bool insertNoteByClickAt(CSpectrumViewModel& view, int sample, int row, bool quantised, std::string& status) {
  status.clear();
  // All refusals come before the first change, so a false result leaves the document and its undo
  // history as they were.
  if (!isToneView(view)) return false;
  CSpektrumDok* doc = view.document();
  const int v = view.m_newToneVoice;
  const CSpektrumVoice* voice = voiceOf(*doc, v);
  if (!voice || voice->name.empty()) {
    stop("Der Ton kann nicht eingefügt werden, da die gewünschte Stimme ungültig ist. Verwenden Sie den Dialog "
         "'Eigenschaften neuer Ton', um eine andere Stimme zu wählen.");
    return false;
  }
  if (!isVoiceMidiVisible(doc->m_voices, view.m_voiceViewFlags, v)) {
    stop("Der Ton kann nicht eingefügt werden, da die gewünschte Stimme im Moment nicht midi-sichtbar ist. "
         "Verwenden Sie den Dialog 'Stimmen', um die Sichtbarkeit zu verändern, oder verwenden Sie den Dialog "
         "'Eigenschaften neuer Ton', um Töne einer anderen Stimme einzufügen.");
    return false;
  }
  const CBeatList& beats = doc->m_beatList;
  const bool byRhythm = view.m_newToneByRhythm;
  if (byRhythm && beats.getNumBeats() == 0) {
    stop("Der Ton kann nicht eingefügt werden, da seine Länge als Rhythmusdauer angegeben ist, im Moment im "
         "Spektrum aber kein Rhythmus definiert ist. Dies ist erst der Fall, wenn mindestens 2 feste Taktstriche "
         "gesetzt sind. Verwenden Sie den Dialog 'Eigenschaften neuer Ton', um die Tondauer in Sekunden anzugeben, "
         "oder geben Sie im Spektrum einen Rhythmus vor.");
    return false;
  }
  if (quantised && beats.getNumBeats() == 0) {
    stop("Ein quantisierter Ton kann nur eingefügt werden, wenn im Spektrum mindestens 2 feste Taktstriche "
         "vorhanden sind, die den Rhythmus vorgeben.");
    return false;
  }
  const CTimeSignature& ts = doc->m_notationConfig.timeSignature;
  const int rhythm = std::max(1, view.m_newToneRhythm);
  const int voiceGrid = voice->notation.display.grid;
  int q = voiceGrid;
  // The grid must be at least as fine as the note to be inserted: a voice grid of 8 with a rhythm
  // of 16 works on 16.
  if (byRhythm && q <= rhythm) q = rhythm;
  const double grid = 1.0 / noteInsertionGridDenominator(q, ts);
  const int last = view.getNumSamples() - 1;
  if (last < 0) return false;
  // Rounds a sample's position in whole notes to the nearest grid step: on a grid of 1/8, 0.30 is
  // 2.4 steps and becomes 0.25.
  auto snap = [&](int s) { return std::round(beats.getBeatPos(0, s, ts) / grid) * grid; };

  int start = limit(sample, 0, last);
  double startPos = 0.0;
  if (quantised) {
    // The start is recomputed from the snapped position, which is also kept so that the end is
    // measured from the exact grid point and not from a rounded sample.
    startPos = snap(start);
    start = limit(beats.getSampleOfBeatPos(0, startPos, ts), 0, last);
  } else if (byRhythm) {
    startPos = beats.getBeatPos(0, start, ts);
  }
  int end;
  if (byRhythm) {
    // The end is the sample before the next note of this length would start, so consecutive notes
    // do not overlap. The lower limit start guarantees at least one sample.
    end = limit(beats.getSampleOfBeatPos(0, startPos + 1.0 / rhythm, ts) - 1, start, last);
  } else {
    const double period = samplePeriod(view);
    // The end is inclusive: 0.5 s at 0.01 s per sample is 50 samples, so the last one is start +
    // 49.
    end = limit(start + roundToInt(view.m_newToneSeconds / period) - 1, start, last);
    // A short note can snap back to its own start; the lower limit then leaves it one sample long.
    if (quantised) end = limit(beats.getSampleOfBeatPos(0, snap(end), ts) - 1, start, last);
  }

  // The bottom row belongs to pitch 21: row 85 at 8 pixels per key is 10 keys up, so 31. Clicks
  // above the top key are held at 108.
  const int pitch = std::clamp(row / std::max(1, view.getToneKeyHeight()) + 21, 21, 108);
  CToneTable& t = table(view);
  pushToneUndo(view, "Neuen Ton einfügen", start, end, {});
  CToneNote* note = t.addNote();
  note->voice = static_cast<uint8_t>(v);
  note->midiPitch = static_cast<uint8_t>(pitch);
  // Velocity 0 would mean note-off in MIDI, so the lowest allowed is 1.
  note->velocity = static_cast<uint8_t>(std::clamp(view.m_newToneVelocity, 1, 127));
  // The note gets its own display grid only when it is finer than its voice's grid; 255 is the
  // most the byte can hold.
  if (byRhythm && rhythm > voiceGrid) note->display.grid = static_cast<uint8_t>(std::min(rhythm, 255));
  CTableTone cell;
  cell.note = note;
  cell.active = 1;
  const std::vector<CTableTone> cells(static_cast<size_t>(end - start + 1), cell);
  int c0 = -1;
  t.insertTone(cells, start, &c0);
  doc->setModified();
  doc->UpdateAllViews(nullptr, 0x0B, nullptr);

  const double period = samplePeriod(view);
  status = fmt::sprintf("Neue Midi-Note: Ton = %d (%s), Lautstärke = %d/%d, t0 = %.3f s, Dauer = %.3f s, Stimme = %s",
                        pitch, noteName(pitch), voice->midiVolume, note->velocity, start * period,
                        (end - start + 1) * period, voice->name);
  // The state is left as if the pointer were over the new note, so a press finds it marked and a
  // drag of kind 1 can begin at once.
  view.m_toneHit = 1;
  view.m_hoverTone = {start, c0};
  markOnly(view, {{start, c0, end, c0}});
  view.invalidateView(false, false);
  if (toneEditHooks().repaintOtherViews) toneEditHooks().repaintOtherViews();
  return true;
}
