/*
 * Runs step 2 of the recognition: it turns the sustain values of the range nFirst to nLast into
 * notes per active voice, together with chords. toneCogn_step2() copies the parameters into a run
 * state, works out bars, beats and empty tracks, and hands that state to the bass, accompaniment
 * and melody phases in turn. Afterwards it marks notes with their chord roles, decides whether the
 * chords count, and copies the results out. bassPhase() finds one bass tone per span between chord
 * changes, using mapRange() to turn beat positions into samples.
 */
#include "analysis/BeatList.h"
#include "analysis/ChordList.h"
#include "analysis/CognNoteFields.h"
#include "analysis/ToneCognRun.h"
#include "framework/Error.h"

#include <algorithm>
#include <cmath>

namespace {
// Keys of a pitch area's corners, kept on the keyboard.
int clampStep2Key(int k) { return std::clamp(k, 21, 108); }
}  // namespace

void CToneCogn::toneCogn_step2(int mode, const CToneCognParam* parameters,
                               std::vector<int>* outVoiceIds,
                               std::vector<std::vector<CRecogNote>>* outNotes,
                               int* outChordsValid, std::vector<CCognChord>* outChords) {
  if (!bInit) fatalError("CToneCogn::toneCogn_step2 - Not init");
  if (!parameters) fatalError("CToneCogn::toneCogn_step2 - No parameters specified");
  if (nLast < nFirst) {
    // No step 1 has run: there is no range to work on.
    voiceIds.clear();
    voiceNotes.clear();
    chords.clear();
    bChordsValid = 0;
    if (outVoiceIds) outVoiceIds->clear();
    if (outNotes) outNotes->clear();
    if (outChordsValid) *outChordsValid = 0;
    if (outChords) outChords->clear();
    return;
  }
  Step2Run run;
  run.mode = mode;
  run.params = *parameters;
  const int numVoices = run.params.getNumVoices();
  // Modes 1 and 2 leave only accompaniment voices active, and mode 3 leaves none. This changes the
  // run's copy, not the caller's parameters.
  for (int v = 0; v < numVoices && v < int(run.params.vbActive.size()); ++v) {
    if ((mode == 1 || mode == 2) && run.params.vVoices[v].nType != CToneCognVoice::accompaniment)
      run.params.vbActive[v] = 0;
    if (mode == 3) run.params.vbActive[v] = 0;
  }

  // The lower limit of 1 prevents a division by zero. In 3/4 a beat is 0.25 and a bar 0.75 long.
  const int num = std::max(1, timeSig.numerator);
  const int den = std::max(1, timeSig.denominator);
  run.beatLen = 1.0 / den;
  run.barLen = double(num) / den;
  run.firstBar = int(std::trunc(beatList->getBeatPos(0, nFirst, timeSig) / run.barLen));
  run.lastBar = int(std::trunc(beatList->getBeatPos(0, nLast, timeSig) / run.barLen));
  // Bar 2 in 3/4 starts at beat 2 * 0.75 / 0.25 = 6. The end beat is the one that closes the last
  // bar, capped at the last beat in the list.
  run.firstBarBeat = std::max(0, int(std::trunc(run.firstBar * run.barLen / run.beatLen)));
  run.endBeat = std::min(beatList->getNumBeats() - 1,
                         int(std::trunc(run.lastBar * run.barLen / run.beatLen)) + num);
  beatList->getSubdivisionSamples(run.firstBarBeat, run.endBeat, timeSig, run.sampleTimes);

  voiceIds.clear();
  voiceNotes.clear();
  chords.clear();
  bChordsValid = 0;
  // Results are stored densely, without inactive voices: if voices 0 and 2 of three are active,
  // group becomes 0, -1, 1.
  run.group.assign(numVoices, -1);
  for (int v = 0; v < numVoices; ++v) {
    if (!run.isActive(v)) continue;
    run.group[v] = int(voiceIds.size());
    voiceIds.push_back(v < int(run.params.vnScoreVoice.size()) ? run.params.vnScoreVoice[v] : 0);
    voiceNotes.emplace_back();
  }
  const int n = nLast - nFirst + 1;
  run.bassTrack.assign(n, -1);
  run.chordTrack.assign(n, -1);
  for (auto& t : run.groupTracks) t.assign(n, -1);

  bassPhase(run);
  accompPhase(run);
  melodyPhase(run);

  // Must come before the chords can be cleared below, because chordTrack holds indices into them.
  // A note that starts outside the range or where no chord is keeps its role unchanged.
  for (int v = 0; v < numVoices; ++v) {
    const int type = run.params.vVoices[v].nType;
    if (run.group[v] < 0 || type == CToneCognVoice::melody) continue;
    for (CRecogNote& note : voiceNotes[run.group[v]]) {
      const int i = note.start - nFirst;
      if (i < 0 || i >= n || run.chordTrack[i] < 0) continue;
      chordRole(note) = chords[run.chordTrack[i]].symbol.getToneRole(key.fifths, note.pitch);
    }
  }

  // Mode 3 delivers chords although no voice is active. Otherwise they are kept only if voice 1 is
  // active and the mode is neither 1 nor 2.
  if (mode == 3)
    bChordsValid = 1;
  else if (!run.isActive(1) || mode == 1 || mode == 2)
    chords.clear();
  else
    bChordsValid = 1;

  if (outVoiceIds) *outVoiceIds = voiceIds;
  if (outNotes) *outNotes = voiceNotes;
  if (outChordsValid) *outChordsValid = bChordsValid;
  if (outChords) *outChords = chords;
}

// The end is one sample before posB, so neighbouring spans don't share a sample.
bool CToneCogn::mapRange(double posA, double posB, int& a, int& b) const {
  a = beatList->getSampleOfBeatPos(0, posA, timeSig);
  b = beatList->getSampleOfBeatPos(0, posB, timeSig) - 1;
  return clipRange(a, b);
}

// A limit of the range that is not an end of the spectrum doesn't cut a span but rejects it: with
// nFirst at 100, the span 90 to 120 fails, while with nFirst at 0, -5 to 20 becomes 0 to 20.
bool CToneCogn::clipRange(int& a, int& b) const {
  if (b < a || b < nFirst || a > nLast) return false;
  // The bar lines run on past both ends of the spectrum (sample 0 is centred
  // after audio time 0): a span cut by an end of the spectrum keeps the part
  // that is there, else a piece would lose its first and last chords.
  if (a < nFirst && nFirst == 0) a = 0;
  if (b > nLast && nLast == m_source->getNumSamples() - 1) b = nLast;
  return a >= nFirst && b <= nLast;
}

// Row 0 belongs to key 21 and column 0 to sample nFirst. The caller must keep a and e within the
// range and e not below a, or the index or the division fails.
double CToneCogn::meanSustain(int key, int a, int e) const {
  const std::vector<float>& row = keySustain[key - 21];
  double sum = 0.0;
  for (int s = a; s <= e; ++s) sum += row[s - nFirst];
  return sum / (e - a + 1);
}

void CToneCogn::bassPhase(Step2Run& run) {
  const int numVoices = run.params.getNumVoices();
  for (int v = 0; v < numVoices; ++v) {
    CToneCognVoice& voice = run.params.vVoices[v];
    if (voice.nType != CToneCognVoice::bass) continue;
    const bool active = run.isActive(v);
    // A first bass voice is worked out even when inactive, because its tones still fill bassTrack.
    if (!active && !voice.bFirst) continue;
    const CPitchAreaConfig& area = voice._pitchArea();
    const double thr = voice._dThr();
    const std::vector<double>& changes = voice.bassSection.bassChanges.bounds;
    const std::vector<double>& attacks = voice.bassSection.bassAttacks.bounds;
    std::vector<CRecogNote> L;
    for (int bar = run.firstBar; bar <= run.lastBar; ++bar) {
      const double barPos = bar * run.barLen;
      // No pitch is carried into a new bar, so a tone is never held over the bar line.
      int P = -1;
      for (size_t ci = 0; ci + 1 < changes.size(); ++ci) {
        int a = 0, b = 0;
        if (!mapRange(barPos + changes[ci] * run.beatLen,
                      barPos + changes[ci + 1] * run.beatLen, a, b))
          continue;
        // Leaves the last nSustainWin samples out of the mean, but keeps at least sample a when
        // the span is shorter than that.
        const int e = std::max(a, b - nSustainWin);
        std::vector<int> keys;
        std::vector<double> values;
        for (int k = clampStep2Key(area.a); k <= clampStep2Key(area.d); ++k) {
          const double avg = meanSustain(k, a, e);
          // The weight only decides whether a key passes the threshold; the value kept for the
          // velocity is the unweighted mean.
          if (avg * area.getWeight(k) >= thr) {
            keys.push_back(k);
            values.push_back(avg);
          }
        }
        removeSemitoneNeighbours(keys, values);
        // At most one key goes on to the translation, the first that is left after the semitone
        // neighbours are removed.
        keys.resize(std::min<size_t>(keys.size(), 1));
        values.resize(keys.size());
        std::vector<int> outKeys;
        std::vector<double> outValues;
        translateTonesPitchArea(area, keys, values, outKeys, outValues);
        // A span without a tone breaks the chain, so the same pitch after it starts a new note.
        if (outKeys.empty()) {
          P = -1;
          continue;
        }
        const int pitch = outKeys[0];
        std::vector<double> subs = {changes[ci]};
        for (double r : attacks)
          if (changes[ci] < r && r < changes[ci + 1]) subs.push_back(r);
        subs.push_back(changes[ci + 1]);
        // A span whose start is not an attack may prolong the previous note. With changes 0, 2, 4
        // and attacks 0, 1, the first span gives notes at 0 and 1; if the pitch stays, the span
        // from 2 only extends the second note to 4. The comparison is exact, so both lists must
        // hold the identical value for a match.
        const bool held =
            std::find(attacks.begin(), attacks.end(), changes[ci]) == attacks.end();
        for (size_t j = 0; j + 1 < subs.size(); ++j) {
          // Both ends are kept within the clipped span, since the unclipped positions may lie
          // beyond the spectrum.
          const int a2 = std::max(
              a, beatList->getSampleOfBeatPos(0, barPos + subs[j] * run.beatLen, timeSig));
          const int b2 = std::min(
              b, beatList->getSampleOfBeatPos(0, barPos + subs[j + 1] * run.beatLen, timeSig) - 1);
          if (b2 < a2) continue;
          if (j == 0 && held && pitch == P && !L.empty()) {
            L.back().end = b2;
            continue;
          }
          CRecogNote note;
          note.start = a2;
          note.end = b2;
          note.pitch = pitch;
          note.velocity = calcVelocity(voice, outValues[0]);
          L.push_back(note);
        }
        P = pitch;
      }
    }
    // Has to run before the notes are moved out of L below. If several bass voices are marked
    // first, later ones overwrite earlier ones where they overlap.
    if (voice.bFirst)
      for (const CRecogNote& note : L)
        for (int s = std::max(note.start, nFirst); s <= std::min(note.end, nLast); ++s)
          run.bassTrack[s - nFirst] = note.pitch;
    if (active) voiceNotes[run.group[v]] = std::move(L);
  }
}
