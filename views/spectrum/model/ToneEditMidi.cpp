// MIDI-note operations on the marked tones: values and times from the
// current wave line, rhythmic durations, quantisation and alignment.
#include "analysis/BeatList.h"
#include "analysis/RhythmQuantization.h"
#include "analysis/ScoreContent.h"
#include "analysis/model/Rational.h"
#include "documents/SpektrumVoice.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "recognition/ToneRecog.h"
#include "views/spectrum/model/ToneEditSupport.h"

#include <algorithm>
#include <map>

using namespace toneedit;

namespace {

// Edits the MIDI side of the marked tones in three ways: dispatched operations, quantisation to
// the beat grid, and alignment to the note under the mouse. Velocity and pitch are written
// straight into the notes between an undo step and a view update. Time changes are first collected
// in two lists, starts and ends, that run parallel to the tones, and are then handed to
// applyToneTimes, which clamps them, moves the cells and restores the marks. Ends are inclusive
// samples throughout, so an end derived from a beat position is that sample minus one. Beat-based
// work needs a beat list and stops with a message when it is empty.
const char* const kOutside =
    "Die Lageveränderung an der/den Midi-Note(n) kann nicht vorgenommen werden, da Noten über die zeitliche "
    "Grenzen der Dokumentdatei hinaus gehen würden.";
const char* const kNoBeatsDuration =
    "Damit die Rhythmusdauer einer Midi-Note gesetzt werden kann, müssen im Spektrum mindestens 2 feste "
    "Taktstriche vorhanden sein, die den Rhythmus vorgeben.";
const char* const kNoBeatsQuantize =
    "Damit eine Midi-Note quantisiert werden kann, müssen im Spektrum mindestens 2 feste Taktstriche vorhanden "
    "sein, die den Rhythmus vorgeben.";

// The segment list parallel to tones: the view's when they are its marked
// tones, else from the table.
std::vector<CToneRange> segmentsOf(CSpectrumViewModel& view, const std::vector<CToneRange>& tones) {
  // Entry i belongs to tones[i]; quantizeMidiNotes indexes both lists with the same i, so no tone
  // may be skipped here.
  std::vector<CToneRange> segs;
  for (const CToneRange& tone : tones) segs.push_back(segmentOf(table(view), tone));
  return segs;
}

// The grid a note is quantised with: its own, or its voice's.
int noteGrid(const CSpektrumDok& doc, const CToneNote& note) {
  // The note's own grid wins unless it holds globalByte, which defers to the voice. A voice index
  // beyond the document's voices falls back to 8.
  if (note.display.grid != CNoteDisplayConf::globalByte) return note.display.grid;
  if (note.voice < doc.m_voices.size()) return doc.m_voices[note.voice].notation.display.grid;
  return 8;
}

}  // namespace

// Dispatches on op: 13 takes velocity and 14 pitch from the wave line, 15 takes the start and 16
// the length from it, and 17 to 22 set a rhythmic duration. An op outside 13 to 22 is a fatal
// error, while a wrong view or an empty marking simply does nothing.
void handleToneMidiOp(CSpectrumViewModel& view, int op) {
  if (op < 13 || op > 22) fatalError("CSpektrumAnsicht::handleToneMidiOp - Invalid operation");
  if (!isToneView(view) || view.m_markedTones.empty()) return;
  CSpektrumDok* doc = view.document();
  CToneTable& t = table(view);
  const int k = view.m_editProfile;
  // A copy is needed because applyToneTimes clears and rebuilds the view's marked list while it
  // still works from the list passed in.
  const std::vector<CToneRange> marked = view.m_markedTones;
  if (op == 13 || op == 14) {
    pushNoteUndo(view, op == 13 ? "Midi-Lautstärke aus Wave-Verlauf" : "Midi-Tonhöhe aus Wave-Verlauf", marked);
    for (const CToneRange& tone : marked) {
      CToneNote* note = noteOf(view, tone);
      // Tones without a wave line in the edited profile are skipped and keep their velocity and
      // pitch.
      if (!note || !note->hasWave[k]) continue;
      CToneRange area = tone;
      t.getNoteProfileArea(tone[0], tone[1], k, area);
      std::vector<double> curve;
      if (op == 13) {
        t.getWaveAmplCurve(area[0], area[1], area[2], k, -1, curve);
        note->velocity = static_cast<uint8_t>(calcMidiVelocity(doc->m_toneExtractParam, curve));
      } else {
        t.getWavePitchCurve(area[0], area[1], area[2], k, curve);
        note->midiPitch = static_cast<uint8_t>(getMidiPitchFromCurve(curve));
      }
    }
    finish(view, 0x0F);
    return;
  }
  const int lastSample = t.getNumSamples() - 1;
  std::vector<int> starts, ends;
  if (op == 15 || op == 16) {
    for (const CToneRange& tone : marked) {
      const CToneRange seg = segmentOf(t, tone);
      int s = seg[0], e = seg[2];
      const CToneNote* note = noteOf(view, tone);
      // A tone without a wave line in this profile keeps its segment times. With a segment
      // 100..149 and a wave area 120..180, op 15 gives 120..169 (same length, new start) and op 16
      // gives 100..160 (same start, new length).
      if (note && note->hasWave[k]) {
        CToneRange area = tone;
        t.getNoteProfileArea(tone[0], tone[1], k, area);
        if (op == 15) {
          // The end is computed first because it needs the old start, which the next line
          // overwrites.
          e = area[0] + (e - s);
          s = area[0];
        } else {
          e = s + (area[2] - area[0]);
        }
      }
      starts.push_back(s);
      ends.push_back(e);
    }
    // The check runs over the whole list before any undo step or change, so one note outside the
    // document cancels the operation for all of them.
    for (size_t i = 0; i < starts.size(); ++i)
      if (starts[i] < 0 || ends[i] > lastSample) {
        stop(kOutside);
        return;
      }
    applyToneTimes(view, marked, starts, ends,
                   op == 15 ? "Midi-Beginn von Wave-Verlauf" : "Midi-Dauer von Wave-Verlauf", -1);
    return;
  }
  const CBeatList& beats = doc->m_beatList;
  if (beats.getNumBeats() == 0) {
    stop(kNoBeatsDuration);
    return;
  }
  static constexpr double kDurations[] = {1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125};
  // The table runs from op 17 at 1.0 down to op 22 at 0.03125, halving each time; op 19 gives
  // 0.25.
  const double d = kDurations[op - 17];
  const CTimeSignature& ts = doc->m_notationConfig.timeSignature;
  for (const CToneRange& tone : marked) {
    const int s = segmentOf(t, tone)[0];
    const double p = beats.getBeatPos(0, s, ts);
    starts.push_back(s);
    // The end is the sample just before the beat position p + d: if that position falls on sample
    // 500, the note ends at 499. The outer max keeps at least one sample, and the inner min keeps
    // the end inside the table.
    ends.push_back(std::max(s, std::min(beats.getSampleOfBeatPos(0, p + d, ts) - 1, lastSample)));
  }
  // Mode 0 only records the undo step. It must come before the loop below, which changes the
  // notes' grid; the call with mode 1 then moves the tones without recording a second step.
  applyToneTimes(view, marked, starts, ends, "Rhythmusdauer Midi-Note", 0);
  for (const CToneRange& tone : marked) {
    CToneNote* note = noteOf(view, tone);
    if (!note) continue;
    const int grid = noteGrid(*doc, *note);
    // A duration finer than the grid refines the note's grid to fit it. For d = 0.03125 and grid
    // 16, 0.03125 < 0.0625 holds and the grid becomes 32; for d = 0.25 and grid 8 nothing changes.
    // The test for grid > 0 keeps the division valid.
    if (grid > 0 && d < 1.0 / grid) note->display.grid = static_cast<uint8_t>(roundToInt(1.0 / d));
  }
  applyToneTimes(view, marked, starts, ends, "", 1);
}

// Quantises voice by voice and writes the results back to the given tones. With startOnly the ends
// stay where they were, apart from the corrections needed once the starts have moved. False means
// that nothing was changed.
bool quantizeMidiNotes(CSpectrumViewModel& view, const std::vector<CToneRange>& tones, bool startOnly) {
  if (!isToneView(view) || tones.empty()) return false;
  CSpektrumDok* doc = view.document();
  const CBeatList& beats = doc->m_beatList;
  if (beats.getNumBeats() == 0) {
    stop(kNoBeatsQuantize);
    return false;
  }
  CToneTable& t = table(view);
  const int lastSample = t.getNumSamples() - 1;
  const std::vector<CToneRange> segs = segmentsOf(view, tones);
  int lo = segs[0][0], hi = segs[0][2];
  bool voiceUsed[CSpektrumViewState::kVoices] = {};
  // -1 stands for a tone without a note or with a voice index of kVoices or more; the voice loop
  // never matches it.
  std::vector<int> voiceOf(tones.size(), -1);
  for (size_t i = 0; i < tones.size(); ++i) {
    lo = std::min(lo, segs[i][0]);
    hi = std::max(hi, segs[i][2]);
    if (const CToneNote* note = noteOf(view, tones[i]); note && note->voice < CSpektrumViewState::kVoices) {
      voiceUsed[note->voice] = true;
      voiceOf[i] = note->voice;
    }
  }
  // The lists start out with the current segment times, so a tone for which the quantiser returns
  // no match keeps its place.
  std::vector<int> starts, ends;
  for (const CToneRange& seg : segs) {
    starts.push_back(seg[0]);
    ends.push_back(seg[2]);
  }
  int fb = 0, lb = -1;
  view.getBeatRangeAround(lo, hi, fb, lb);
  // The quantiser works between bar lines only.
  while (fb > 0 && beats.beats[static_cast<size_t>(fb)].beat != 0) --fb;
  while (lb > fb && beats.beats[static_cast<size_t>(lb)].beat != 0) --lb;
  // At least one full bar is needed: two different beats that both have beat number 0. Otherwise
  // the voice loop is skipped and the lists still hold the segment times.
  const bool quantisable = lb > fb && beats.beats[static_cast<size_t>(fb)].beat == 0;
  const CTimeSignature& ts = doc->m_notationConfig.timeSignature;
  std::vector<double> sampleTimes;
  if (quantisable) beats.getSubdivisionSamples(fb, lb, ts, sampleTimes);
  for (int v = 0; quantisable && v < CSpektrumViewState::kVoices; ++v) {
    if (!voiceUsed[v]) continue;
    std::vector<int32_t> vStarts, vEnds, pitches, alterations, cells;
    std::vector<CToneNote*> notes;
    // The extraction is given the voice and the beat range but not the tones to quantise, so its
    // results have to be matched back to them further down.
    extractTableTones(beats, fb, lb, &t, v, vStarts, vEnds, pitches, alterations, notes, &cells);
    if (vStarts.empty()) continue;
    std::vector<double> startTimes, endTimes;
    getToneRhythmTimes(vStarts, vEnds, beats.beats[static_cast<size_t>(fb)].sample, sampleTimes, startTimes,
                       endTimes);
    const CNoteDisplayConf& display =
        v < static_cast<int>(doc->m_voices.size()) ? doc->m_voices[static_cast<size_t>(v)].notation.display
                                                  : CNoteDisplayConf();
    std::vector<CFraction> Q, E;
    quantizeToneRhythmTimes(beats, fb, lb, vStarts, vEnds, startTimes, endTimes, notes, ts, display,
                            samplePeriod(view), Q, E);
    for (size_t i = 0; i < tones.size(); ++i) {
      if (voiceOf[i] != v) continue;
      for (size_t j = 0; j < vStarts.size(); ++j) {
        // The start sample alone is not enough, since several notes of a chord can start on the
        // same sample; the cell index tells them apart.
        if (vStarts[j] != segs[i][0] || cells[j] != segs[i][1]) continue;
        starts[i] = std::clamp(beats.getSampleOfBeatPos(fb, Q[j].toDouble(), ts), 0, lastSample);
        // Quantised positions count from beat fb, the same base that getSampleOfBeatPos gets here.
        // With startOnly the old end is kept, and the next line raises it to the new start if the
        // start has moved past it.
        const int end = startOnly ? segs[i][2] : beats.getSampleOfBeatPos(fb, E[j].toDouble(), ts) - 1;
        ends[i] = std::max(starts[i], std::min(end, lastSample));
        break;
      }
    }
  }
  if (startOnly) {
    // Notes of one voice and pitch that land on the same start all take the longer end: ends of
    // 500 and 700 both become 700.
    for (size_t i = 0; i < tones.size(); ++i)
      for (size_t j = i + 1; j < tones.size(); ++j) {
        if (voiceOf[i] != voiceOf[j] || starts[i] != starts[j]) continue;
        const CToneNote* a = noteOf(view, tones[i]);
        const CToneNote* b = noteOf(view, tones[j]);
        if (!a || !b || a->midiPitch != b->midiPitch) continue;
        ends[i] = ends[j] = std::max(ends[i], ends[j]);
      }
    // A note is cut off just before the next given note of the same voice and pitch. If one covers
    // 1000..2000 and the other starts at 1500, the first ends at 1499. Only later starts count, so
    // an end never falls below its own start.
    for (size_t i = 0; i < tones.size(); ++i)
      for (size_t j = 0; j < tones.size(); ++j) {
        if (i == j || voiceOf[i] != voiceOf[j]) continue;
        const CToneNote* a = noteOf(view, tones[i]);
        const CToneNote* b = noteOf(view, tones[j]);
        if (!a || !b || a->midiPitch != b->midiPitch) continue;
        if (starts[j] > starts[i] && starts[j] <= ends[i]) ends[i] = starts[j] - 1;
      }
  }
  applyToneTimes(view, tones, starts, ends, startOnly ? "Midi-Noten Beginn quantisieren" : "Midi-Noten quantisieren",
                 -1);
  return true;
}

// The reference is the MIDI note under the mouse; each marked note gets its start or, with end
// set, its end placed on the same sample.
bool alignMidiNotes(CSpectrumViewModel& view, bool end) {
  if (!isToneView(view) || view.m_markedTones.empty() || view.m_toneHit != 1 || view.m_toneDragging) return false;
  CToneTable& t = table(view);
  if (!isCell(t, view.m_hoverTone[0], view.m_hoverTone[1])) return false;
  const CToneRange ref = segmentOf(t, {view.m_hoverTone[0], view.m_hoverTone[1], 0, 0});
  const int R = end ? ref[2] : ref[0];
  const int lastSample = t.getNumSamples() - 1;
  const std::vector<CToneRange> marked = view.m_markedTones;
  std::vector<int> starts, ends;
  for (size_t i = 0; i < marked.size(); ++i) {
    // The view's cached segment is used where it exists, else the table is asked.
    const CToneRange seg = i < view.m_markedToneSegs.size() ? view.m_markedToneSegs[i] : segmentOf(t, marked[i]);
    int s = seg[0], e = seg[2];
    if (!end) {
      // Normally only the start moves, but if the reference lies past the note's end the whole
      // note shifts. For 100..150, a reference of 120 gives 120..150 and one of 200 gives
      // 200..250. The end must be set while s still holds the old start.
      if (R > e) e = std::min(R + (e - s), lastSample);
      s = R;
    } else {
      // This mirrors the case above: for 300..350, a reference of 320 gives 300..320 and one of
      // 200 gives 150..200, with the start held at 0 or more.
      if (R < s) s = std::max(0, R - (e - s));
      e = R;
    }
    starts.push_back(s);
    ends.push_back(e);
  }
  applyToneTimes(view, marked, starts, ends, end ? "Midi-Noten Ende ausrichten" : "Midi-Noten Beginn ausrichten",
                 -1);
  return true;
}
