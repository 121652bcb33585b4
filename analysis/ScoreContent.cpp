/*
 * Builds the chords of one voice from either the tone table or a list of preview notes. Both ways
 * collect the tones into parallel vectors, where one index means the same tone throughout, and
 * then share one path: sample positions become musical times, times become fractions on the grid,
 * missing spellings are taken from the chord list, and the chords are created. The spelling step
 * has to follow the quantising because it looks up chords at the quantised start.
 */
#include "analysis/ScoreContent.h"

#include "analysis/BeatList.h"
#include "analysis/ChordBuilding.h"
#include "analysis/ChordList.h"
#include "analysis/ChordSymbol.h"
#include "analysis/CognNoteFields.h"
#include "analysis/RhythmQuantization.h"
#include "analysis/model/NotationConfig.h"
#include "analysis/model/VoiceNotation.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "recognition/RecogNote.h"
#include "recognition/ToneTable.h"

#include <algorithm>
#include <string>

namespace {
// The index test must come first, as the bar-line test reads both beats. A bar line is a beat
// whose number within the bar is 0; who names the caller in the message.
void checkBarBeats(const CBeatList& beats, int firstBeat, int lastBeat, const char* who) {
  if (firstBeat < 0 || lastBeat >= beats.getNumBeats() || lastBeat <= firstBeat)
    fatalError(std::string(who) + " - Invalid beat indices");
  if (beats.beats[firstBeat].beat != 0 || beats.beats[lastBeat].beat != 0)
    fatalError(std::string(who) + " - Beats must be bar lines");
}

// alterations is changed in place: entries still 0 may be filled from the chord list before the
// chords are created.
void quantizeAndBuild(const CBeatList& beats, int firstBeat, int lastBeat,
                      const CChordList* chordList, double sampleDuration,
                      const CNotationConfig& config, const CVoiceNotation& voiceNotation,
                      const std::vector<int32_t>& starts, const std::vector<int32_t>& ends,
                      const std::vector<int32_t>& pitches, std::vector<int32_t>& alterations,
                      const std::vector<CToneNote*>& notes, std::vector<CMusicChord>& chords) {
  const CTimeSignature& ts = config.timeSignature;
  std::vector<double> sampleTimes, startTimes, endTimes;
  // sampleTimes must reach the sample of the last beat itself, because a clipped end may lie
  // exactly there; getToneRhythmTimes ends the program on a sample without a time.
  beats.getSubdivisionSamples(firstBeat, lastBeat, ts, sampleTimes);
  getToneRhythmTimes(starts, ends, beats.beats[firstBeat].sample, sampleTimes, startTimes,
                     endTimes);
  std::vector<CFraction> Q, E;
  quantizeToneRhythmTimes(beats, firstBeat, lastBeat, starts, ends, startTimes, endTimes, notes,
                          ts, voiceNotation.display, sampleDuration, Q, E);
  if (chordList)
    addToneChordAlteration(*chordList, firstBeat, Q, pitches, ts, config, alterations);
  createChords(beats, firstBeat, lastBeat, Q, E, pitches, alterations, notes, ts, config,
               config.alterations, chords);
}
}  // namespace

void extractTableTones(const CBeatList& beats, int firstBeat, int lastBeat,
                       const CToneTable* table, int voice, std::vector<int32_t>& starts,
                       std::vector<int32_t>& ends, std::vector<int32_t>& pitches,
                       std::vector<int32_t>& alterations, std::vector<CToneNote*>& notes,
                       std::vector<int32_t>* cells) {
  checkBarBeats(beats, firstBeat, lastBeat, "extractTableTones");
  if (!table) fatalError("extractTableTones - No tone table specified");
  const int lastSample = beats.beats[lastBeat].sample;
  int s0 = 0, s1 = 0;
  // Limits the scan to samples that exist in the table. With lastSample - 1 a tone starting on the
  // closing bar line is left to the range that begins there.
  intersectRanges(beats.beats[firstBeat].sample, lastSample - 1, 0, table->getNumSamples() - 1,
                  &s0, &s1);
  starts.clear();
  ends.clear();
  pitches.clear();
  alterations.clear();
  notes.clear();
  if (cells) cells->clear();
  for (int s = s0; s <= s1; ++s) {
    const int count = table->getSample(s).getNumTones();
    for (int c = 0; c < count; ++c) {
      const CTableTone& cell = table->getCell(s, c);
      // A tone fills cells in many samples; taking it only at its start cell lists it once. Tones
      // already sounding at the first beat are therefore left out.
      if (!cell.note || cell.note->voice != voice || !table->isToneStart(s, c)) continue;
      // The note ends with the active run; a wave line running on past it
      // does not lengthen it.
      CToneRange run = {s, c, s, c};
      table->findActiveSegment(s, c, run);
      const int e = run[2];
      starts.push_back(s);
      if (cells) cells->push_back(c);
      // e is the last sample of the run, so the end is one more: a run from 10 to 19 ends at 20,
      // or at 15 if the last beat lies there.
      ends.push_back(std::min(e + 1, lastSample));
      pitches.push_back(cell.note->midiPitch);
      // A 0 here leaves the spelling open for addToneChordAlteration.
      alterations.push_back(cell.note->preferredNotation);
      notes.push_back(cell.note);
    }
  }
}

void extractPreviewTones(const CBeatList& beats, int firstBeat, int lastBeat,
                         const std::vector<CRecogNote>& preview, std::vector<int32_t>& starts,
                         std::vector<int32_t>& ends, std::vector<int32_t>& pitches,
                         std::vector<int32_t>& alterations) {
  checkBarBeats(beats, firstBeat, lastBeat, "extractPreviewTones");
  const int firstSample = beats.beats[firstBeat].sample;
  const int lastSample = beats.beats[lastBeat].sample;
  starts.clear();
  ends.clear();
  pitches.clear();
  alterations.clear();
  // The notes are not sorted here, yet the quantiser compares neighbours, so the preview has to be
  // stored by ascending start.
  for (const CRecogNote& n : preview) {
    if (n.start < firstSample || n.start > lastSample - 1) continue;
    starts.push_back(n.start);
    ends.push_back(std::min(n.end + 1, lastSample));
    pitches.push_back(n.pitch);
    alterations.push_back(chordRole(n));
  }
}

void getToneRhythmTimes(const std::vector<int32_t>& starts, const std::vector<int32_t>& ends,
                        int firstSample, const std::vector<double>& sampleTimes,
                        std::vector<double>& startTimes, std::vector<double>& endTimes) {
  if (starts.size() != ends.size()) fatalError("getToneRhythmTimes - Invalid vector sizes");
  startTimes.resize(starts.size());
  endTimes.resize(ends.size());
  auto at = [&](int s) {
    // The index is relative to firstSample, so a sample before it turns negative and is caught by
    // the check below.
    const long i = long(s) - firstSample;
    if (i < 0 || i >= long(sampleTimes.size()))
      fatalError("getToneRhythmTimes - Sample outside the sample times");
    return sampleTimes[i];
  };
  for (size_t i = 0; i < starts.size(); ++i) {
    startTimes[i] = at(starts[i]);
    endTimes[i] = at(ends[i]);
  }
}

void addToneChordAlteration(const CChordList& chordList, int firstBeat,
                            const std::vector<CFraction>& Q,
                            const std::vector<int32_t>& pitches, const CTimeSignature& ts,
                            const CNotationConfig& config, std::vector<int32_t>& alterations) {
  if (firstBeat < 0) fatalError("addToneChordAlteration - Invalid beat0 index");
  if (pitches.size() != Q.size() || alterations.size() != Q.size())
    fatalError("addToneChordAlteration - Invalid vector sizes");
  // Q counts from the first beat of the range, the chord list from beat 0. The offset in whole
  // notes joins them: beat 8 with denominator 4 gives 2.0.
  const double offset = double(firstBeat) / ts.denominator;
  for (size_t i = 0; i < Q.size(); ++i) {
    // A spelling set on the note itself has priority over the chord.
    if (alterations[i] != 0) continue;
    const int entry = chordList.findEntry(Q[i].toDouble() + offset);
    // A negative entry means no chord lies over the start, and the alteration stays 0.
    if (entry >= 0)
      alterations[i] = chordList.entries[entry].symbol.getToneRole(config.key.fifths, pitches[i]);
  }
}

void buildVoiceContent(const CBeatList& beats, int firstBeat, int lastBeat,
                       const CChordList* chordList, const CToneTable* table,
                       double sampleDuration, int voice, const CNotationConfig& config,
                       const CVoiceNotation& voiceNotation, std::vector<CMusicChord>& chords) {
  checkBarBeats(beats, firstBeat, lastBeat, "buildVoiceContent");
  if (!table) fatalError("buildVoiceContent - No tone table specified");
  std::vector<int32_t> starts, ends, pitches, alterations;
  std::vector<CToneNote*> notes;
  extractTableTones(beats, firstBeat, lastBeat, table, voice, starts, ends, pitches,
                    alterations, notes);
  quantizeAndBuild(beats, firstBeat, lastBeat, chordList, sampleDuration, config,
                   voiceNotation, starts, ends, pitches, alterations, notes, chords);
}

void buildPreviewContent(const CBeatList& beats, int firstBeat, int lastBeat,
                         const std::vector<CRecogNote>& preview, double sampleDuration,
                         const CNotationConfig& config, const CVoiceNotation& voiceNotation,
                         std::vector<CMusicChord>& chords) {
  checkBarBeats(beats, firstBeat, lastBeat, "buildPreviewContent");
  std::vector<int32_t> starts, ends, pitches, alterations;
  extractPreviewTones(beats, firstBeat, lastBeat, preview, starts, ends, pitches, alterations);
  // The quantiser wants one note pointer per tone; with nulls it uses the voice's settings for
  // grid, triplets, chord distance and smallest rest.
  const std::vector<CToneNote*> notes(starts.size(), nullptr);
  // No chord list is passed, as the alterations already hold the chord roles of the preview notes.
  quantizeAndBuild(beats, firstBeat, lastBeat, nullptr, sampleDuration, config, voiceNotation,
                   starts, ends, pitches, alterations, notes, chords);
}
